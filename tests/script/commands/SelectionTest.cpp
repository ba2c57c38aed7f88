// The mission selector and its engines: the selector's text form and
// summaries, its sources, the standard engine's criteria, the advanced
// engine's groups and the amount and shuffle draws.
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/commands/eHelperSelectionTerms.h"

#include "core/XRnd.h"
#include "TestSupport.h"
#include "core/eEventMessage.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperZones.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eSquad.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eZoneShapes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eSceneQuant.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include "io/eRepository.h"
#include "io/eResourceName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include <string>
#include <vector>

namespace {

using namespace Helper;
using namespace Helper::Selection;

// Saves the server and folds each run of blanks, tabs and line ends into one blank, so that
// expected strings don't depend on layout. "{tag t}\n\t{zone z}\n" comes back as "{tag t} {zone
// z}". A blank between two closing braces survives, so expectations must spell it out.
std::string SaveText(DDA::eServer& server)
{
    IO::eMemoryStream stream(256);
    {
        // The scope ends the writer before the stream's bytes are read below.
        eSDLWriter writer(stream);
        DDA::SaveAll(server, writer);
        writer.Close();
    }
    std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // One line of blank-separated tokens, whatever the writer's layout.
    std::string flat;
    // A blank is held back until a further character follows it. Trailing whitespace is dropped
    // that way, and leading whitespace because flat is still empty then.
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = !flat.empty();
            continue;
        }
        if (blank)
            flat += ' ';
        blank = false;
        flat += c;
    }
    return flat;
}

// Reads the text into an object that may already hold state, and does not clear it first. Loading
// "{group}" twice into one advanced selector leaves it with two groups.
void LoadText(DDA::eServer& server, const std::string& text)
{
    // eSDLSource marks the string as the text itself. A reader built from a plain std::string
    // takes it as a repository path, as the mission file test further down does.
    eSDLReader reader(eSDLSource{text});
    DDA::Load(server, reader);
}

std::string Summary(const eSelector& selector)
{
    EditorText text;
    selector.AppendSummary(text);
    return text.Text();
}

// Base fixture for the selection tests. It registers what selectors need and keeps the placed
// actors alive, so tests can work with bare pointers until TearDown.
class Selection : public ActorTest::eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        RegisterMissionHelpers();
        eEventMessage(1008).Send();
        RegisterSelectionKinds();
        // Starts each test from reset generators, so draws made by an earlier test cannot shift
        // its results.
        XRnd::ResetAll();
    }
    void TearDown() override
    {
        // Zones and actors go first, while everything they were set up with is still registered.
        // The remaining steps undo SetUp in reverse order.
        Zones().Clear();
        actors.clear();
        ReleaseSelectionKinds();
        eEventMessage(1010).Send();
        ReleaseMissionHelpers();
        Scene::ReleaseSceneIds();
        eActorFixture::TearDown();
    }

    // Makes an active, operatable actor and enters it in the scene's id table. The returned
    // pointer is borrowed: the fixture's list holds the reference. The player is the stored
    // number, which is one below the number used in selector texts, so player 3 here is matched by
    // "{player 4}".
    eActor* Placed(uint16_t id, float x, float y, uint8_t player = 0, const char* tag = nullptr)
    {
        eRefPtr<eActor> actor = MakeActor(false);
        actor->SetActorId(id);
        Scene::SetActorById(id, actor.Get());
        actor->Placement().T = Vector3(x, y, 0);
        actor->SetPlayer(player);
        actor->SetOperatable(true);
        // Id, position, player and the operatable flag are in place before the created message is
        // sent; the tags are set after it.
        actor->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
        if (tag) {
            eTags tags;
            tags.Add(tag);
            actor->SetTags(tags);
        }
        actors.push_back(actor);
        return actor.Get();
    }

    // Adds a round zone under a name that selector texts can use. Zones() takes ownership on
    // Adopt, so the caller must not delete the result, and it dies when TearDown clears the zones.
    eZone* Circle(const char* name, float x, float y, float radius)
    {
        eZoneCircle* zone = new eZoneCircle();
        zone->radius = radius;
        zone->SetPosition(Vector3(x, y, 0));
        Zones().Adopt(zone);
        zone->SetName(eTag(name));
        return zone;
    }

    // Turns a list into ids, keeping order and repeats so that both can be checked. An entity that
    // is not an actor becomes 0, which is why actors mixed with other entities should have ids
    // above 0.
    static std::vector<uint16_t> Ids(const eEntityList& list)
    {
        std::vector<uint16_t> ids;
        for (eGameEntity* entity : list)
            ids.push_back(eActor::Cast(entity) ? eActor::Cast(entity)->GetActorId() : uint16_t(0));
        return ids;
    }

    // Holds the references behind the pointers that Placed returns.
    std::vector<eRefPtr<eActor>> actors;
};

// ---- the selector's text form and summaries --------------------------------

TEST_F(Selection, SelectorTextFormsAndSummaries)
{
    // One round trip: the selector starts with defaultSource, reads a text, and is then checked
    // for its source number, its saved text and its summary.
    struct Case
    {
        int defaultSource;
        const char* read;
        int source;
        const char* written;
        const char* summary;
    };
    // The source is written when it differs from the default, so "{source local}" saves as nothing
    // over default 1 but as "{source standart}" over default 3. ignore_captured_by_user is on by
    // default and therefore saved just when 0. An unknown source name gives -1 and a summary
    // without even the brackets.
    const Case cases[] = {
        {1, "", 1, "", "[]"},
        {1, "{source local}", 1, "", "[]"},
        {3, "{source local}", 1, "{source standart}", "[]"},
        {1, "{source waypoint}", 3, "{source waypoint}", "[W]"},
        {1, "{source current}", 4, "{source current}", "[C]"},
        {1, "{source advanced}", 2, "{source advanced}", "[Adv]"},
        {1, "{ignore_captured_by_user 0}", 1, "{ignore_captured_by_user 0}", "[]"},
        {1, "{ignore_captured_by_user 1}", 1, "", "[]"},
        {1, "{tag patrol}", 1, "{tag patrol}", "[\"patrol\"]"},
        {1, "{source bogus}", -1, "{source -1}", ""},
    };
    for (const Case& c : cases) {
        eSelector selector;
        selector.Init(eSelector::KindActors, c.defaultSource);
        LoadText(selector, c.read);
        EXPECT_EQ(selector.GetSource(), c.source) << c.read;
        // Sources 1 and 2 work through an engine object. Waypoint, current and an unknown source
        // have none, so GetEngine must be checked for null.
        EXPECT_EQ(selector.GetEngine() != nullptr, c.source == 1 || c.source == 2) << c.read;
        EXPECT_EQ(SaveText(selector), c.written) << c.read;
        EXPECT_EQ(Summary(selector), c.summary) << c.read;
    }
}

TEST_F(Selection, SwitchingTheSourceLosesTheEngineProperties)
{
    eSelector selector;
    selector.Init(eSelector::KindEntities, SourceStandart);
    // None of these three properties may survive the switches below.
    LoadText(selector, "{zone z} {tag t} {amount 3}");
    EXPECT_FALSE(selector.IsDefault());
    // The switch replaces the engine. The selector still counts as not default here because its
    // source now differs from the one given to Init.
    selector.SetSource(SourceAdvanced);
    EXPECT_FALSE(selector.IsDefault());
    // Back on the default source the engine is a fresh one, so there is nothing left to save.
    selector.SetSource(SourceStandart);
    EXPECT_TRUE(selector.IsDefault());
    EXPECT_EQ(SaveText(selector), "");
}

TEST_F(Selection, TheObsoleteEntitiesSectionIsReadAndWrittenUp)
{
    eSelector selector;
    selector.Init(eSelector::KindActors, SourceStandart);
    // The capture has to exist before the load, since the warning is logged while the text is
    // read.
    TestSupport::LogCapture capture;
    // The properties inside the old "entities" wrapper land in the same engine fields as unwrapped
    // ones.
    LoadText(selector, "{entities {zone z1} {tag t} {amount 2}}");
    size_t warnings = 0;
    // The comparison adds 1 for each log line that holds the text and 0 for the others.
    for (const auto& line : capture.Lines())
        warnings += line.text.find("Obsolete standart selector format. Resave mission (") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
    // The cast relies on the source still being SourceStandart, as set by Init.
    auto* engine = static_cast<eASE_Standart*>(selector.GetEngine());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->zone.Str(), "z1");
    EXPECT_EQ(engine->tag.Str(), "t");
    // The wrapper is gone after saving, and the properties come out in the writer's order, not in
    // the order they were read.
    EXPECT_EQ(SaveText(selector), "{amount 2} {tag t} {zone z1}");
}

TEST_F(Selection, CloneKeepsKindDefaultAndProperties)
{
    eSelector selector;
    // The default differs from the source that is read, so the clone must carry both. If it lost
    // the waypoint default, "{source standart}" would drop out of its saved text and the
    // comparison would fail.
    selector.Init(eSelector::KindActors, SourceWaypoint);
    LoadText(selector, "{source standart} {mids 4 5} {ignore_captured_by_user 0}");
    // The caller owns the clone.
    std::unique_ptr<eSelector> copy(selector.Clone());
    EXPECT_EQ(copy->GetKind(), eSelector::KindActors);
    EXPECT_EQ(copy->GetDefaultSource(), SourceWaypoint);
    EXPECT_EQ(SaveText(*copy), SaveText(selector));
}

// ---- the sources ------------------------------------------------------------

TEST_F(Selection, WaypointAndCurrentSourcesByContext)
{
    eActor* a = Placed(1, 0, 0);
    eActor* b = Placed(2, 10, 0);
    Actor::eSquad squad;
    // The members go in as 2, 1, so a result in squad order can be told from one in id order.
    squad.members.push_back({Actor::eSquad::MemberShares, b});
    squad.members.push_back({Actor::eSquad::MemberShares, a});
    int mark = 0;
    // The int merely lends a non-null address. Selection may test this pointer but must not read
    // through it.
    eWaypoint* waypoint = reinterpret_cast<eWaypoint*>(&mark);

    eSelector byWaypoint;
    byWaypoint.Init(eSelector::KindActors, SourceWaypoint);
    eScriptContext none;
    // This context has both an actor and a squad. The actor wins, so the result is 1 alone and not
    // the whole squad.
    eScriptContext forActor;
    forActor.waypoint = waypoint;
    forActor.actor = a;
    forActor.squad = &squad;
    eScriptContext forSquad;
    forSquad.waypoint = waypoint;
    forSquad.squad = &squad;
    // An actor without a waypoint is not enough for the waypoint source, which gives an empty list
    // here.
    eScriptContext noWaypoint;
    noWaypoint.actor = a;

    EXPECT_TRUE(byWaypoint.SelectActors(nullptr).empty());
    EXPECT_TRUE(byWaypoint.SelectActors(&none).empty());
    EXPECT_TRUE(byWaypoint.SelectActors(&noWaypoint).empty());
    EXPECT_EQ(Ids(byWaypoint.SelectActors(&forActor)), (std::vector<uint16_t>{1}));
    // With no actor in the context the whole squad is taken, in member order.
    EXPECT_EQ(Ids(byWaypoint.SelectEntities(&forSquad)), (std::vector<uint16_t>{2, 1}));

    eSelector current;
    current.Init(eSelector::KindActors, SourceCurrent);
    EXPECT_TRUE(current.SelectActors(&forSquad).empty()) << "nothing handed down";
    // The current source runs the selector found in the context, with that same context, so it
    // yields what the waypoint selector yields.
    forSquad.selector = &byWaypoint;
    EXPECT_EQ(Ids(current.SelectActors(&forSquad)), (std::vector<uint16_t>{2, 1}));

    // A handed-down "current" ends there, even when it is the same selector.
    eSelector handed;
    handed.Init(eSelector::KindActors, SourceCurrent);
    forSquad.selector = &handed;
    EXPECT_TRUE(current.SelectActors(&forSquad).empty());
    // A selector handed to itself would recurse without end if "current" were followed more than
    // one step.
    forSquad.selector = &current;
    EXPECT_TRUE(current.SelectActors(&forSquad).empty());
}

// ---- the standard engine -----------------------------------------------------

TEST_F(Selection, StandardEngineCriteria)
{
    // Zone z reaches 100 around the origin, so 7, 12 and 10001 lie inside it and 5, at 500, lies
    // outside. Actors are placed as 7, 5, 12 to keep placement order apart from id order.
    Placed(7, 0, 0, 1, "patrol");
    Placed(5, 500, 0, 3, "patrol");
    Placed(12, 20, 0, 3);
    eActor* hidden = Placed(10001, 30, 0, 3);
    // Actor 10001 matches player and state in the cases below, yet stays out of each of those
    // results because it is inactive.
    hidden->SetInactive(true);
    Circle("z", 0, 0, 100);

    struct Case
    {
        const char* text;
        std::vector<uint16_t> ids;
    };
    // An amount alone is no criterion and selects nothing. Listed mids keep their order and
    // repeats, and unknown ones such as 99 are skipped. Tag results come in placement order (7,
    // 5), player and state results in id order (5, 7, 12). An unknown zone name empties the result
    // instead of being ignored.
    const std::vector<Case> cases = {
        {"{amount 2}", {}},
        {"{mids 7 7}", {7, 7}},
        {"{mids 7 7} {zone z}", {7, 7}},
        {"{mids 5 99 7}", {5, 7}},
        {"{tag patrol}", {7, 5}},
        {"{tag patrol} {zone z}", {7}},
        {"{zone nowhere}", {}},
        {"{tag patrol} {zone nowhere}", {}},
        {"{player 4}", {5, 12}},
        {"{player 4} {relation ally}", {5, 12}},
        {"{player 4} {relation enemy}", {7}},
        // A relation without a player counts as set yet is never tested.
        {"{player 4} {relation 2} {player 0}", {5, 7, 12}},
        {"{state operatable}", {5, 7, 12}},
        {"{state \"not operatable\"}", {}},
    };
    for (const Case& c : cases) {
        eSelector selector;
        selector.Init(eSelector::KindActors, SourceStandart);
        LoadText(selector, c.text);
        EXPECT_EQ(Ids(selector.SelectActors(nullptr)), c.ids) << c.text;
    }
}

TEST_F(Selection, StandardEngineTypeReadsTheGenericRecord)
{
    eActor* car = Placed(3, 0, 0);
    eActor* tagged = Placed(4, 0, 0, 0, "car");
    // The text "auto" is matched against the property "car" in the generic record. Actor 4 carries
    // "car" as a tag, which does not count as a type, so it is left out.
    car->GetGeneric().props.Add("car");
    (void)tagged;
    eSelector selector;
    selector.Init(eSelector::KindActors, SourceStandart);
    LoadText(selector, "{type auto}");
    EXPECT_EQ(Ids(selector.SelectActors(nullptr)), (std::vector<uint16_t>{3}));
    EXPECT_EQ(SaveText(selector), "{type auto}");
}

// ---- the advanced engine ----------------------------------------------------

TEST_F(Selection, AdvancedDefaultGathererTakesActorsInIdOrder)
{
    // Placed out of id order on purpose, so that the sorted result cannot come from placement
    // order.
    Placed(10001, 0, 0);
    Placed(5, 0, 0);
    Placed(12, 0, 0);
    eSelector selector;
    selector.Init(eSelector::KindActors, SourceStandart);
    // The source has to come first in the text: it swaps in the advanced engine, which then reads
    // the group. A group without a select part gathers the actors by itself.
    LoadText(selector, "{source advanced} {group}");
    EXPECT_EQ(Ids(selector.SelectActors(nullptr)), (std::vector<uint16_t>{5, 12, 10001}));
    EXPECT_EQ(SaveText(selector), "{source advanced} {group}");

    // Two groups gathering the same actors list each once.
    LoadText(selector, "{group}");
    EXPECT_EQ(Ids(selector.SelectActors(nullptr)), (std::vector<uint16_t>{5, 12, 10001}));
    // The summary shows one comma between two empty groups, which proves that the second load
    // added a group and did not replace the first.
    EXPECT_EQ(Summary(selector), "[,]");
}

TEST_F(Selection, AdvancedAmountShufflesThenCuts)
{
    for (uint16_t id = 1; id <= 5; ++id)
        Placed(id, 0, 0);
    eSelector selector;
    selector.Init(eSelector::KindActors, SourceAdvanced);
    LoadText(selector, "{group} {amount 3}");
    // Restore sets the generator's state and its draw count, so the count read afterwards covers
    // this one selection.
    XRnd::local.Restore(12345, 0);
    const std::vector<uint16_t> got = Ids(selector.SelectActors(nullptr));
    // Five actors make four draws. The cut to 3 has no spread and therefore needs no draw of its
    // own.
    EXPECT_EQ(XRnd::local.Count(), 4u) << "one draw per entry after the first, none for the cut";
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(Summary(selector), "[, (3)]");
}

// ---- amount and shuffle draws ------------------------------------------------

TEST_F(Selection, ShuffleAndCutFollowTheGenerator)
{
    // Keeps the six actors alive for the whole test while the lists are shuffled, copied and cut.
    std::vector<eRefPtr<eActor>> held;
    eEntityList list;
    for (int i = 0; i < 6; ++i) {
        held.push_back(MakeActor(false));
        held.back()->SetActorId(uint16_t(i));
        list.push_back(held.back().Get());
    }
    XRnd::local.Restore(1, 0);
    Shuffle(list);
    EXPECT_EQ(XRnd::local.Count(), 5u);
    // The exact order pins down both the generator and the way Shuffle uses its draws. Any change
    // to either one shows up here, even if the result is still a valid shuffle.
    EXPECT_EQ(Ids(list), (std::vector<uint16_t>{4, 5, 1, 2, 0, 3}));

    eEntityList one(list.begin(), list.begin() + 1);
    Shuffle(one);
    EXPECT_EQ(XRnd::local.Count(), 5u) << "a single entry takes no draw";

    struct Case
    {
        // The amount's centre and spread, then the entries left out of six and the draws taken.
        float centre, spread;
        size_t kept;
        uint32_t draws;
    };
    // A centre of 0 or 0.5, below one whole entry, means no limit and keeps all six. A centre of 9
    // is above the size and also keeps six. A spread above 0 costs one draw: 4 with spread 3
    // happens to keep 4 from this generator state.
    const Case cases[] = {
        {0.0f, 0.0f, 6, 0}, {0.5f, 0.0f, 6, 0}, {3.0f, 0.0f, 3, 0}, {9.0f, 0.0f, 6, 0}, {4.0f, 3.0f, 4, 1},
    };
    for (const Case& c : cases) {
        XRnd::local.Restore(7, 0);
        eAmount amount;
        amount.count.centre = c.centre;
        amount.count.spread = c.spread;
        // Cut shortens the list in place, so each case works on its own copy of the six.
        eEntityList copy = list;
        amount.Cut(copy);
        EXPECT_EQ(copy.size(), c.kept) << c.centre << " " << c.spread;
        EXPECT_EQ(XRnd::local.Count(), c.draws) << c.centre << " " << c.spread;
    }
}

} // namespace

// ---- filter terms, gatherers and the sort ------------------------------------

namespace {

// Adds a small mixed cast: actor 1 (player 1, tag a), actor 2 (player 2, tags a and b), actor 3
// (player 2, tag b) and an undiscovered crate with both tags that is not an actor. The crate shows
// which terms refuse plain entities.
class SelectionTerms : public Selection
{
protected:
    void SetUp() override
    {
        Selection::SetUp();
        a = Placed(1, 0, 0, 1, "a");
        ab = Placed(2, 50, 0, 2, "a");
        eTags both;
        both.Add("a");
        both.Add("b");
        ab->SetTags(both);
        Placed(3, 70, 0, 2, "b");
        // Adopt takes over the reference that came with new, so the crate is freed when this
        // pointer is reset.
        crate = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
        crate->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
        eTags tags;
        tags.Add("a");
        tags.Add("b");
        crate->SetTags(tags);
        crate->SetDiscovered(false);
    }
    void TearDown() override
    {
        // The crate lets go of its tags and is freed before the base TearDown releases the
        // registrations.
        crate->SetTags(eTags());
        crate.Reset();
        Selection::TearDown();
    }

    // Ids of what the advanced selector text selects among entities (a
    // non-actor shows as 0).
    std::vector<uint16_t> Run(const std::string& text, bool actorsOnly = false)
    {
        // A new selector for each call, because loading adds groups to those already there. The
        // ids are copied out before the selector and its list go away.
        eSelector selector;
        selector.Init(eSelector::KindEntities, SourceAdvanced);
        LoadText(selector, text);
        return Ids(actorsOnly ? selector.SelectActors(nullptr) : selector.SelectEntities(nullptr));
    }

    eActor* a = nullptr;
    eActor* ab = nullptr;
    eRefPtr<eGameEntity> crate;
};

TEST_F(SelectionTerms, FilterTermsAsIncludeAndExclude)
{
    struct Case
    {
        const char* text;
        std::vector<uint16_t> ids;
    };
    // The group is left open so that further parts can be appended. The caller has to add the
    // closing brace.
    const std::string byTag = "{group {select {tag {tag a}} {tag {tag b}}}";
    // Both gatherers together offer 1, 2, the crate and 3. Include terms must all hold, so tags a
    // and b leave 2 and the crate. One matching exclude term is enough to drop an entity, so the
    // same two tags as excludes leave nothing. No one is on team red: including it empties the
    // list, excluding it changes nothing.
    const std::vector<Case> cases = {
        {"{group {select {tag {tag a}} {tag {tag b}}}}", {1, 2, 0, 3}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {tag {tag a}} {tag {tag b}}}}", {2, 0}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {exclude {tag {tag a}} {tag {tag b}}}}", {}},
        // Player 2 (text 3): actors only, the crate among them refused.
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {player {player 3}}}}", {2, 3}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {relation {relation ally} {player 2}}}}", {1}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {mids {mids 3 1}}}}", {1, 3}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {team {team red}}}}", {}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {exclude {team {team red}}}}", {1, 2, 0, 3}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {movement_type {type normal}}}}", {1, 2, 3}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {movement_type {type crawl}}}}", {}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {state {state operatable}}}}", {1, 2, 3}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {broken_components}}}", {1, 2, 3}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {order move}}}", {}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {cover}}}", {}},
        {"{group {select {tag {tag a}} {tag {tag b}}} {include {discovered}}}", {1, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.text), c.ids) << c.text;
    // Actors only: the tagged crate is offered and dropped.
    EXPECT_EQ(Run(byTag + "}", true), (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(SelectionTerms, StateNamesAndFilterSummary)
{
    eSF_State state;
    // Names match without regard to case, may come in any order, and an unknown one is dropped
    // without spoiling the others.
    LoadText(state, "{state \"linked Dead bogus\"}");
    EXPECT_EQ(state.states, (1u << eSF_State::Dead) | (1u << eSF_State::Linked));
    // Saving uses its own spelling and order, so "linked Dead" comes back as "dead linked".
    EXPECT_EQ(SaveText(state), "{state \"dead linked\"}");

    eSelector selector;
    selector.Init(eSelector::KindEntities, SourceAdvanced);
    LoadText(selector, "{group {select {mids {mids 1 2}} {tag {tag b}}} {include {zone {zone z1}}} {exclude {discovered}}}");
    // Gatherers are marked with *, include terms with + and exclude terms with -. The discovered
    // term has no text of its own, which leaves a bare minus.
    EXPECT_EQ(Summary(selector), "[*1 2 *\"b\" +Z:z1 -]");
}

TEST_F(SelectionTerms, GatherersListEachEntityOnceInGatheringOrder)
{
    // The mids give 3 and 1, with 99 skipped. Tag a then offers 1, 2 and the crate; 1 is already
    // listed and keeps its earlier place.
    EXPECT_EQ(Run("{group {select {mids {mids 3 99 1}} {tag {tag a}}}}"), (std::vector<uint16_t>{3, 1, 2, 0}));
    // Two groups: the second adds only what the first did not list.
    EXPECT_EQ(Run("{group {select {mids {mids 2}}}} {group {select {tag {tag a}}}}"), (std::vector<uint16_t>{2, 1, 0}));

    eSG_Id id;
    LoadText(id, "{id \"0x0012\"}");
    // Hexadecimal 12 is 16 + 2 = 18.
    EXPECT_EQ(id.id, 18);
    EXPECT_EQ(SaveText(id), "{id \"0x0012\"}");
    LoadText(id, "{id \"\"}");
    // An empty text means no id, and it is saved back as an empty text.
    EXPECT_EQ(id.id, eSG_Id::kNone);
    EXPECT_EQ(SaveText(id), "{id \"\"}");

    // Text that is no number selects nothing and says so, naming the text.
    for (const char* bad : {"zz", "0x", "12a", "0xg1", "-"}) {
        // Loads a valid id first, so kNone afterwards proves that the bad text cleared the old
        // value and did not just leave a fresh default.
        LoadText(id, "{id \"0x0012\"}");
        TestSupport::LogCapture capture;
        LoadText(id, std::string("{id \"") + bad + "\"}");
        // The text must be a number to its last character: "12a" is refused as a whole and not
        // read as 12.
        EXPECT_EQ(id.id, eSG_Id::kNone) << bad;
        size_t warnings = 0;
        for (const auto& line : capture.Lines())
            warnings += line.text.find(std::string("Bad entity id \"") + bad + "\"") != std::string::npos;
        EXPECT_EQ(warnings, 1u) << bad;
    }
    LoadText(id, "{id \"0X1F\"}");
    EXPECT_EQ(id.id, 31);
    LoadText(id, "{id \"70000\"}");
    // 70000 - 65536 = 4464, so the id becomes 4464 without being refused.
    EXPECT_EQ(id.id, 70000 & 0xffff) << "the low 16 bits are kept";
}

// The "zone_ex" term lists the owners of stored zones that meet the zone;
// a body box, which the storage lists by how far its cell's entries spread,
// counts only by its own box: a unit whose cell two long arms (owned by
// nobody) spread over the zone stays out, one whose box reaches in is listed.
TEST_F(SelectionTerms, TheZoneExTermTakesABodyByItsOwnBox)
{
    eSpatialStorage& storage = *Scene::GetSpatialStorage(0);
    storage.Init(Box3({-4096, -4096, -1000}, {4096, 4096, 1000}), 2000);
    eZone* pen = Circle("pen", 200, 200, 50);
    // The two arms cross at the origin and are 10 wide. Neither touches the pen, but together they
    // span -400 to 400 on both axes, which covers it.
    eBoundingHandler alongX(Vector3(-400, -5, 0), Vector3(400, 5, 30));
    eBoundingHandler alongY(Vector3(-5, -400, 0), Vector3(5, 400, 30));
    eSpatialArea armX(&storage, &alongX, eGameEntity::KindSensible, 0);
    eSpatialArea armY(&storage, &alongY, eGameEntity::KindSensible, 0);
    struct Case
    {
        float x, y; // the unit's spot, his box 10 each way; the pen 50 around (200, 200)
        bool arms;
        bool listed;
    };
    // The unit at 155 has its nearest corner at (165, 165), about 49.5 from the pen's centre, so
    // it is in. At 150 the corner is (160, 160), about 56.6 away: inside the square around the pen
    // but outside the circle. At y 262 the box starts 52 away and is out, at 255 it starts 45 away
    // and is in.
    const Case cases[] = {
        {0, 0, false, false},
        {0, 0, true, false},
        {155, 155, true, true},
        {150, 150, true, false},
        {200, 262, false, false},
        {200, 255, false, true},
    };
    // The ids start above those of the fixture's own actors. Each case places a new unit, and
    // earlier ones stay in the scene without a body in the storage.
    uint16_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << (c.arms ? " with" : " without") << " arms");
        eActor* unit = Placed(id, c.x, c.y);
        eBoundingHandler body(Vector3(c.x - 10, c.y - 10, 0), Vector3(c.x + 10, c.y + 10, 30));
        eSpatialArea bodyArea(&storage, &body, eGameEntity::KindBody, 0);
        // The term lists owners, so the area needs one for the unit to be found. The arms have
        // none and cannot appear in the result.
        bodyArea.m_owner = static_cast<eGameEntity*>(unit);
        bodyArea.Insert();
        if (c.arms) {
            armX.Insert();
            armY.Insert();
        }
        if (c.arms && c.x == 0) {
            // The fixture shows the fault: the storage itself lists the body.
            std::vector<eSpatialArea*> raw;
            // The probe is used to query and is not inserted. The const_cast is there because the
            // constructor takes a non-const area.
            eSpatialArea probe(&storage, const_cast<eBoundingArea*>(&pen->GetArea()), 0, 0xFFFFFFFFu);
            probe.QueryIntersecting(raw);
            EXPECT_NE(std::find(raw.begin(), raw.end(), &bodyArea), raw.end());
        }
        EXPECT_EQ(Run("{group {select {zone_ex {zone pen}}}}"), c.listed ? std::vector<uint16_t>{id} : std::vector<uint16_t>{});
        if (c.arms) {
            armX.Remove();
            armY.Remove();
        }
        // The area and its box are locals of this loop pass, so they must leave the storage before
        // the pass ends. The arms are taken out as well, so the next case starts without them.
        bodyArea.Remove();
        ++id;
    }
    storage.Clear();
}

TEST_F(SelectionTerms, SortByEntityDistanceIsStableAndAmountCutsAfterIt)
{
    // Actor 30 stands at the origin and is the point measured from. The distances are 5, 10, 7 and
    // 10, so 21 and 23 tie.
    Placed(20, 5, 0);
    Placed(21, 10, 0);
    Placed(22, 7, 0);
    Placed(23, 10, 0);
    Placed(30, 0, 0);
    const std::string group = "{group {select {mids {mids 20 21 22 23}}}}";
    // The sort item is left open so that a mode can be appended before the closing brace.
    const std::string byEntity = "{sort {type entity} {entity {mids 30}}";
    // The tied pair stays 21, 23 here and in the nearest-first case below: the mode changes the
    // ranking but does not reverse equal entries.
    EXPECT_EQ(Run(group + byEntity + " {mode farthest}}"), (std::vector<uint16_t>{21, 23, 22, 20}));
    EXPECT_EQ(Run(group + byEntity + "}"), (std::vector<uint16_t>{20, 22, 21, 23}));
    // Without a context the inner selector finds no entity to measure from, and the gathering
    // order stays. An unknown waypoint in the next case has the same effect.
    EXPECT_EQ(Run(group + "{sort {type entity} {entity {source current}}}"), (std::vector<uint16_t>{20, 21, 22, 23}));
    EXPECT_EQ(Run(group + "{sort {type waypoint} {wpid nowhere}}"), (std::vector<uint16_t>{20, 21, 22, 23}));

    XRnd::local.Restore(5, 0);
    // A sort item without a type leaves the order alone, so the cut simply keeps the first two.
    EXPECT_EQ(Run(group + "{sort} {amount 2}"), (std::vector<uint16_t>{20, 21}));
    EXPECT_EQ(XRnd::local.Count(), 0u) << "a sort item stops the shuffle";

    eSelector selector;
    selector.Init(eSelector::KindEntities, SourceAdvanced);
    LoadText(selector, group + group + "{sort {type entity} {mode farthest}} {sort {type shuffle}} {amount 2 1}");
    // An amount of 2 with spread 1 is shown as its range, 1 to 3.
    EXPECT_EQ(Summary(selector), "[*20 21 22 23 , *20 21 22 23 , , sort (1 3)]");
    const std::string saved = SaveText(selector);
    EXPECT_EQ(saved.find("mode"), std::string::npos) << saved;
    EXPECT_NE(saved.find("{sort {type shuffle} }"), std::string::npos) << saved;
}

} // namespace

namespace {

// The inner selection of "inventory_items" runs an engine of its own in the
// middle of the outer group: what the outer group gathers afterwards still
// goes into the outer list and through the outer filter.
TEST_F(SelectionTerms, ANestedRunLeavesTheOuterListFlagAndFilter)
{
    // The inner group demands a team that nobody here has, so the nested run yields nothing.
    // Whatever appears in the results comes from the outer group's later gatherers.
    const std::string inner = "{inventory_items {from_entities {source advanced}"
                              " {group {select {tag {tag a}}} {include {team {team x}}}}}}";
    // Tag b offers 2, the crate and 3, and the outer exclude removes 3. Had the inner team filter
    // stayed in force, nothing would pass.
    EXPECT_EQ(Run("{group {select " + inner + " {tag {tag b}}} {exclude {mids {mids 3}}}}"),
              (std::vector<uint16_t>{2, 0}));
    // The outer run asks for actors, the inner one for entities. If the inner setting stuck, the
    // crate would show up as a 0.
    EXPECT_EQ(Run("{group {select " + inner + " {tag {tag b}}}}", true), (std::vector<uint16_t>{2, 3}));
    // Two nested levels, then the outer group goes on.
    const std::string twice = "{inventory_items {from_entities {source advanced} {group {select " + inner + "}}}}";
    EXPECT_EQ(Run("{group {select " + twice + " {mids {mids 1 3}}} {exclude {mids {mids 3}}}}"),
              (std::vector<uint16_t>{1}));
}

} // namespace

namespace {

// A mission read from a file: the obsolete section's warning names that
// file and the line, once, so the modder knows what to resave.
TEST_F(Selection, TheObsoleteSectionWarningNamesTheMissionFileAndLine)
{
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a string literal.
    char folder[] = "/tmp/selection_obsolete_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string disk = std::string(folder) + "/m.mi";
    std::ofstream(disk, std::ios::binary) << "\n\n{entities {tag t}\n {entities {zone z}}}\n";
    // Makes the file on disk readable under a repository path, and that path is the one the
    // warning has to show.
    IO::Repository::RegisterFile(disk, IO::RepositoryKey("/map/selection_obsolete/m.mi"));
    eSelector selector;
    selector.Init(eSelector::KindActors, SourceStandart);
    TestSupport::LogCapture capture;
    {
        eSDLReader reader(std::string("/map/selection_obsolete/m.mi"));
        DDA::Load(selector, reader);
    }
    std::vector<std::string> warnings;
    for (const auto& line : capture.Lines())
        if (line.text.find("Obsolete standart selector format. Resave mission") != std::string::npos)
            warnings.push_back(line.text);
    // An assertion that stops the test, because the next check reads the first element.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("/map/selection_obsolete/m.mi(3): "), std::string::npos) << warnings[0];
    // Properties from the outer and the nested section end up side by side in the one engine.
    EXPECT_EQ(SaveText(selector), "{tag t} {zone z}");
    std::filesystem::remove_all(folder);
}

} // namespace

namespace {

// The squad gatherer offers the members in the squad's order; an empty or
// unknown name offers nothing; a member already listed is kept once.
TEST_F(SelectionTerms, SquadGathererOffersMembersInSquadOrder)
{
    // The gatherer finds squads by name, so this one has to be registered and not just a local
    // object. Destroy at the end pairs with it.
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->name = eTag("sel_sq");
    squad->members.push_back({Actor::eSquad::MemberShares, ab});
    squad->members.push_back({Actor::eSquad::MemberShares, a});
    struct Case
    {
        const char* text;
        std::vector<uint16_t> ids;
    };
    // In the second row actor 1 is already listed when the squad offers 2 and 1, so the result is
    // 1, 2. In the third the exclude filter applies to squad members like to any others.
    const Case cases[] = {
        {"{group {select {squad {name sel_sq}}}}", {2, 1}},
        {"{group {select {mids {mids 1}} {squad {name sel_sq}}}}", {1, 2}},
        {"{group {select {squad {name sel_sq}}} {exclude {mids {mids 2}}}}", {1}},
        {"{group {select {squad {name nobody}}}}", {}},
        {"{group {select {squad}}}", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.text), c.ids) << c.text;
    Actor::eSquad::Destroy(squad);
}

// The with_item and entity_stuff terms keep their item tags, type and
// bounds through the text a clone goes through.
TEST_F(SelectionTerms, ItemTermsSurviveACloneThroughText)
{
    // "existance" is the spelling these texts use for the type, so it must stay as it is.
    const char* texts[] = {
        "{group {include {with_item {type amount} {item \"grenade\"} {min 2}}}}",
        "{group {include {with_item {type existance} {item \"rifle\"} {filled 1}}}}",
        "{group {include {with_item {type using} {item \"rifle\" \"weapon\"}}} {exclude {entity_stuff {id \"grenade\"}}}}",
    };
    for (const char* text : texts) {
        eSelector selector;
        // The default is the standard source, so the saved text has to name the advanced one for
        // the clone to get the right engine.
        selector.Init(eSelector::KindEntities, SourceStandart);
        LoadText(selector, std::string("{source advanced} ") + text);
        std::unique_ptr<eSelector> copy(selector.Clone());
        EXPECT_EQ(SaveText(*copy), SaveText(selector)) << text;
        EXPECT_EQ(Summary(*copy), Summary(selector)) << text;
        // Nothing here carries a box or lies in the world as an item.
        EXPECT_TRUE(copy->SelectEntities(nullptr).empty()) << text;
    }
    eSelector selector;
    selector.Init(eSelector::KindEntities, SourceAdvanced);
    LoadText(selector, texts[0]);
    // The summary shows the type and the item but not the lower bound.
    EXPECT_EQ(Summary(selector), "[+amount:grenade]");
}

} // namespace

namespace {

// In a quant the draws come from the synchronised generator: the standard
// engine's shuffle takes size - 1 steps and a spread amount one more; the
// local generator is untouched and no call-site tag is recorded.
TEST_F(Selection, AmountDrawsOnTheSynchronisedGenerator)
{
    for (uint16_t id = 1; id <= 5; ++id)
        Placed(id, float(id), 0, 0, "drawn");
    struct Case
    {
        const char* text;
        size_t kept;
        uint32_t draws;
    };
    // Five actors take four draws to shuffle, and a spread adds one. A sort item without a type
    // leaves just the spread's draw, and an amount of 0 neither shuffles nor cuts. A kept value of
    // 0 marks rows whose size depends on the draw: 3 with spread 1 gives 2 to 4, and 2 with spread
    // 1 gives 1 to 3.
    const Case cases[] = {
        {"{tag drawn} {amount 2}", 2, 4},
        {"{tag drawn} {amount 3 1}", 0, 5},
        {"{source advanced} {group {select {tag {tag drawn}}}} {amount 2}", 2, 4},
        {"{source advanced} {group {select {tag {tag drawn}}}} {sort {type shuffle}} {amount 2 1}", 0, 5},
        {"{source advanced} {group {select {tag {tag drawn}}}} {sort} {amount 2 1}", 0, 1},
        {"{source advanced} {group {select {tag {tag drawn}}}} {amount 0}", 5, 0},
    };
    for (const Case& c : cases) {
        eSelector selector;
        selector.Init(eSelector::KindActors, SourceStandart);
        LoadText(selector, c.text);
        // Both generators get a known state and a zero count, so a draw on the wrong one would
        // show.
        XRnd::synced.Restore(99, 0);
        XRnd::local.Restore(5, 0);
        // Stands in for running inside a quant: selection draws from whichever generator is
        // current.
        XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
        const int ring = XRndTagRing::Position();
        const size_t size = selector.SelectActors(nullptr).size();
        // Put back before any check runs, so that nothing after the selection draws from the
        // synchronised generator.
        XRnd::SetCurrent(previous);
        if (c.kept)
            EXPECT_EQ(size, c.kept) << c.text;
        else
            EXPECT_TRUE(size >= 1 && size <= 4) << c.text << " " << size;
        EXPECT_EQ(XRnd::synced.Count(), c.draws) << c.text;
        EXPECT_EQ(XRnd::local.Count(), 0u) << c.text;
        EXPECT_EQ(XRndTagRing::Position(), ring) << c.text;
    }
}

} // namespace

namespace {

// Real inventory boxes behind the item terms: kinds from a scratch tree,
// one box per actor through the inventory services.
class SelectionBoxes : public SelectionTerms
{
protected:
    void SetUp() override
    {
        SelectionTerms::SetUp();
        Stuff::RegisterStuffModule();
        Inventory::RegisterInventoryModule();
        // An entity without an entry gets null, which is how the tests model an actor with no
        // inventory.
        Inventory::InventoryServices().box = [](const eGameEntity& entity) -> Inventory::eBox* {
            auto it = Boxes().find(&entity);
            return it == Boxes().end() ? nullptr : it->second.Get();
        };
        // Keeps a reference to each registered entity, so it lives until TearDown clears the list.
        Entity::EntityServices().registerEntity = [](eEntity& entity) {
            Spawned().emplace_back(&entity);
            return true;
        };
        // The skeleton, entity and item definitions build on one another: bolt names this file and
        // the rifle names bolt. They must all be in place before LoadAll reads the item kinds. The
        // rifle is the one kind here with an entity of its own.
        Put("/mesh/t/item.bone", "{bone \"handle\"}");
        Define("bolt", "{game_entity {Skeleton \"/mesh/t/item.bone\"}}");
        Put("/set/stuff/grenade", "{item {Tag \"stackable\"} {Inventory {Size 1 1} {Weight 1}}}");
        Put("/set/stuff/water", "{item {Tag \"stackable\"}}");
        Put("/set/stuff/flask", "{item {Filling \"water\" 10} {Inventory {Size 1 2} {Weight 1}}}");
        Put("/set/stuff/rifle.weapon", "{item {Entity \"bolt\"} {Inventory {Size 4 1} {Weight 4}}}");
        Stuff::LoadAll();
    }
    void TearDown() override
    {
        // Boxes and spawned entities go before the item kinds are unloaded, since the items in
        // them refer to those kinds. The modules are then released in reverse order of
        // registration.
        Boxes().clear();
        Spawned().clear();
        Stuff::UnloadAll();
        Inventory::ResetInventoryServices();
        Inventory::ReleaseInventoryModule();
        Stuff::ReleaseStuffModule();
        Stuff::ResetFsmStates();
        SelectionTerms::TearDown();
    }
    // Static so that the service callbacks, which capture nothing, can reach it. It outlives a
    // single test, so TearDown has to empty it.
    static std::map<const eGameEntity*, eRefPtr<Inventory::eBox>>& Boxes()
    {
        static std::map<const eGameEntity*, eRefPtr<Inventory::eBox>> boxes;
        return boxes;
    }
    static std::vector<eRefPtr<eEntity>>& Spawned()
    {
        static std::vector<eRefPtr<eEntity>> spawned;
        return spawned;
    }
    // Gives the owner a new, empty box of 8 by 4 cells. A second call for the same owner replaces
    // the first box, and references to that one must no longer be used.
    static Inventory::eBox& BoxOf(eGameEntity& owner)
    {
        eRefPtr<Inventory::eBox>& box = Boxes()[&owner];
        box = eRefPtr<Inventory::eBox>::Adopt(new Inventory::eBox());
        box->SetSize(8, 4);
        box->SetStackWeight(100);
        box->SetOwner(&owner);
        return *box;
    }
    // Puts an item of the kind at a cell; the item as the box holds it.
    static Inventory::eItem* PutAt(Inventory::eBox& box, const char* kind, int amount, Inventory::eCell cell)
    {
        Inventory::eItem* item = new Inventory::eItem(eStuffObject(Stuff::FindStuff(std::string(kind)), amount));
        bool all = false;
        // Insert hands back whatever did not fit, and the unique_ptr frees it. The flag all says
        // whether the full amount went in; a test that puts an item on a taken or too small spot
        // fails here.
        std::unique_ptr<Inventory::eItem> left(Inventory::eLocation::AtBoxCell(&box, cell, amount).Insert(item, all));
        EXPECT_TRUE(all) << kind;
        return item;
    }
};

TEST_F(SelectionBoxes, WithItemLooksAtTheFirstMatchingCellOnly)
{
    eActor* three = Placed(40, 0, 0, 0, "box");
    eActor* splitOne = Placed(41, 0, 0, 0, "box");
    Placed(42, 0, 0, 0, "box"); // no box at all
    eActor* flasks = Placed(43, 0, 0, 0, "box");
    eActor* dryFlask = Placed(44, 0, 0, 0, "box");
    PutAt(BoxOf(*three), "grenade", 3, {0, 0});
    // The first grenade cell holds 1 and the second 5. With a minimum of 2 this actor is refused
    // although he carries 6, because the second cell is not looked at.
    Inventory::eBox& split = BoxOf(*splitOne);
    PutAt(split, "grenade", 1, {0, 0});
    PutAt(split, "grenade", 5, {2, 0});
    Inventory::eBox& wet = BoxOf(*flasks);
    PutAt(wet, "flask", 1, {0, 0});
    PutAt(wet, "water", 4, {3, 0});
    PutAt(BoxOf(*dryFlask), "flask", 1, {0, 0});

    struct Case
    {
        const char* include;
        std::vector<uint16_t> ids;
    };
    // Actor 40 has 3 in one cell and passes both minimums, while 41 passes just the minimum of 1.
    // With filled 1 the flask counts for 43, who also carries water, and not for 44, whose box
    // holds the flask alone. A grenade lying in a box is not in use, and a term without a type
    // matches nobody.
    const Case cases[] = {
        {"{with_item {type amount} {item \"grenade\"} {min 2}}", {40}},
        {"{with_item {type amount} {item \"grenade\"} {min 1}}", {40, 41}},
        {"{with_item {type existance} {item \"grenade\"}}", {40, 41}},
        {"{with_item {type existance} {item \"flask\"} {filled 1}}", {43}},
        {"{with_item {type existance} {item \"flask\"}}", {43, 44}},
        {"{with_item {type using} {item \"grenade\"}}", {}},
        {"{with_item {item \"grenade\"}}", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string("{group {select {tag {tag box}}} {include ") + c.include + "}}", true), c.ids)
            << c.include;
}

TEST_F(SelectionBoxes, InventoryItemsOffersTheWorldEntitiesOfEachBox)
{
    eActor* armed = Placed(50, 0, 0, 0, "owner");
    Placed(51, 0, 0, 0, "owner"); // no box
    Inventory::eBox& box = BoxOf(*armed);
    PutAt(box, "grenade", 2, {0, 0});
    Inventory::eItem* rifle = PutAt(box, "rifle", 1, {0, 1});
    // Fetches the rifle's world entity for its carrier before the selection runs, so that there is
    // one to find and compare with.
    eGameEntity* rifleEntity = rifle->GetEntity(armed);
    ASSERT_NE(rifleEntity, nullptr);

    eSelector selector;
    selector.Init(eSelector::KindEntities, SourceAdvanced);
    LoadText(selector, "{group {select {inventory_items {from_entities {tag owner}}}}}");
    // The result is held by reference, so the selector must stay alive while it is read.
    const eEntityList& found = selector.SelectEntities(nullptr);
    ASSERT_EQ(found.size(), 1u) << "the grenade has no world entity; the soldier without a box adds nothing";
    EXPECT_EQ(found[0], rifleEntity);
    // Another source of the inner selector gives nothing.
    eSelector current;
    // The inner selector's "current" has nothing handed down to it here, so no boxes are looked
    // into at all.
    current.Init(eSelector::KindEntities, SourceAdvanced);
    LoadText(current, "{group {select {inventory_items {from_entities {source current}}}}}");
    EXPECT_TRUE(current.SelectEntities(nullptr).empty());
}

} // namespace
