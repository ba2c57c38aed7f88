// The twenty condition terms: their registry order, and each family's
// answers over the running demo mission, read from the mission text form
// as a designer writes them.
#include "../../scene_battle/SceneFixture.h"

#include "core/XRnd.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/extenders/eMineExtender.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "script/mission/eHelperZones.h"
#include "script/commands/eConditionTermKinds.h"
#include "script/commands/eScriptContext.h"
#include "script/commands/eTermCamera.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperTasks.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// Makes a term by its registered name and hands it to the caller, who owns it. An empty text is
// not read at all, so the term keeps the values it was constructed with; otherwise the text is
// loaded over them. The name must be a registered one, since the new term is used without a check.
std::unique_ptr<eTerm> MakeTerm(const std::string& name, const std::string& text)
{
    std::unique_ptr<eTerm> term(CreateTerm(name.c_str()));
    if (!text.empty()) {
        eSDLReader reader(eSDLSource{text});
        DDA::Load(*term, reader);
    }
    return term;
}

// As a conditional statement tests its term: start, then one evaluation.
bool Answer(eTerm& term, eScriptContext context = eScriptContext())
{
    // The start comes first because some terms do their work in it: "rand" makes its draw and
    // "signal" has its zone listen. Clearing the evaluated state lets one term be asked again
    // after the scene has changed, as the sight tests do.
    term.OnStart();
    term.ClearEvaluated();
    return term.Value(context);
}

class eDemoTerms : public SceneTest::eShippedFixture
{
protected:
    // The started demo's Red walker, tagged "lost_walker" so that a term
    // can name him alone (Blue's records hold other Red units too).
    eActor* StartWithTheWalkerNamed()
    {
        // The demo is started here, so a test that calls this helper does not start it itself. The
        // walker exists only after that, and a null result is left for the test to assert.
        StartDemo();
        eActor* walker = eActor::Cast(Scene::FindEntityById(0x8012));
        if (walker) {
            // The tags are copied, extended and set back as a whole, so the walker keeps the ones
            // the mission gave him.
            eTags named = walker->GetTags();
            named.Insert(eTag("lost_walker"));
            walker->SetTags(named);
        }
        return walker;
    }
};

} // namespace

TEST_F(eDemoTerms, TheRegistryListsTheTwentyTermsInTheEditorsOrder)
{
    StartDemo();
    const std::vector<std::string> expected = {"camera", "entities", "near", "crew", "linked", "see_enemy", "see_actors",
                                               "arrival", "inventory", "event", "trigger", "rand", "signal", "task",
                                               "difficulty", "cmp_i", "mined", "waypoint_canmove", "side", "mod"};
    std::vector<std::string> listed;
    // The entries form a linked list that ends in null. Comparing whole vectors fails on a
    // missing, an extra or a misplaced term alike.
    for (const eTermEntry* entry = FirstTermEntry(); entry; entry = entry->next)
        listed.push_back(entry->name);
    EXPECT_EQ(listed, expected);
    for (const std::string& name : expected) {
        // Ties each entry to its class: the term made under a name must report that same name.
        std::unique_ptr<eTerm> term(CreateTerm(name.c_str()));
        EXPECT_EQ(term->GetName(), name);
    }
}

TEST_F(eDemoTerms, EachTermAnswersOverTheDemoAtItsStart)
{
    StartDemo();
    struct Case
    {
        const char* name;
        const char* text;
        bool expected;
        const char* why;
    };
    // No quant is run between StartDemo and these answers, so whatever the mission does 3 s in has
    // not happened yet. For "mined", one cell of seven is about 14 per cent: more than an infill
    // of 1, not more than 100, and too little when no infill is given and every cell must hold a
    // mine. For "inventory", "less" accepts an equal count, so one canteen passes with amount 1,
    // while "greater" is strict.
    const Case cases[] = {
        {"near", "{units {tag blue}} {near_to {tag supply}} {distance 10}", true, "Blue stands by the supply crate"},
        {"near", "{units {tag blue}} {near_to {tag supply}}", false, "distance 0 needs overlapping extents"},
        {"near", "{units {tag blue}} {near_to {tag patrol}} {distance 10}", false, "the patrol is far away"},
        {"linked", "", false, "unset selectors look at no link"},
        {"crew", "{vehicle 999} {units {tag blue}}", false, "no such vehicle"},
        {"event", "{id go}", false, "raised 3 s in"},
        {"event", "{id nothing}", false, "undeclared"},
        {"trigger", "{name start}", true, "on since the first check"},
        {"trigger", "{name alarm}", false, "the go event is 3 s away"},
        {"trigger", "{name nothing}", false, "no such trigger"},
        {"cmp_i", "{var \"wave$\"} {op \">=\"} {value \"0\"}", true, "wave starts at 0"},
        {"cmp_i", "{var \"wave$\"} {op \"<<=\"} {value \"0\"}", true, "equal counts for <<="},
        {"cmp_i", "{var \"nothing$\"} {op \">=\"} {value \"0\"}", false, "undeclared variable"},
        {"cmp_i", "", false, "two empty operands"},
        {"mined", "{player 1} {type antipersonnel} {zone mine} {infill \"1\"}", true, "Red's mine fills one cell of seven"},
        {"mined", "{player 1} {type antipersonnel} {zone mine} {infill \"100\"}", false, "infill 100 is never exceeded"},
        {"mined", "{player 1} {type antipersonnel} {zone mine}", false, "not every cell holds a mine"},
        {"mined", "{player 1} {zone mine} {infill \"1\"}", false, "no anti-tank mine"},
        {"mined", "{player 2} {type antipersonnel} {zone mine} {infill \"1\"}", false, "no mine of player 2"},
        {"mined", "{player 1} {type antipersonnel} {zone nowhere} {infill \"1\"}", false, "no such zone"},
        {"mod", "{name \"anything\"}", false, "no mods installed"},
        {"task", "{name hold}", false, "hold is not completed"},
        {"task", "{name hold} {state shown}", true, "hold is active"},
        {"task", "{name patrol} {state shown}", false, "patrol is hidden"},
        {"task", "{name missing} {state shown}", false, "no such objective"},
        {"inventory", "{selector {tag blue}} {item \"canteen\"} {compare less} {amount 1}", true, "one canteen: equal counts as less"},
        {"inventory", "{selector {tag blue}} {item \"canteen\"} {compare greater} {amount 1}", false, "not more than one"},
        {"inventory", "{selector {tag blue}} {item \"canteen\"} {compare greater}", true, "more than none"},
        {"inventory", "{selector {tag blue}} {item \"canteen\"} {compare equal} {amount 1}", true, "exactly one"},
        {"inventory", "{selector {tag blue}} {item \"bandage\"} {compare greater}", false, "nobody carries a bandage"},
        {"inventory", "{selector {tag blue}} {where fuel}", false, "a rifleman has no fuel"},
        {"entities", "{selector {tag blue}}", true, "the default count: more than 0"},
        {"entities", "{selector {tag blue}} {count {op \">\"} {value \"nothing$\"}}", false, "undeclared bound"},
        {"arrival", "", false, "a trigger's condition has nobody arriving"},
        {"waypoint_canmove", "{who {type squad} {squad nobody}}", false, "no such squad"},
        {"see_enemy", "{selector {tag blue}}", false, "nobody sensed at the start"},
    };
    for (const Case& c : cases) {
        // Each row gets a new term, so nothing one row has loaded or evaluated carries over to the
        // next.
        std::unique_ptr<eTerm> term = MakeTerm(c.name, c.text);
        EXPECT_EQ(Answer(*term), c.expected) << c.name << " " << c.text << ": " << c.why;
    }
    const Scene::eManager* manager = Scene::Manager();
    ASSERT_NE(manager, nullptr);
    // The level and the side are taken from the running manager rather than written out, so these
    // checks hold whichever ones the demo was started with.
    EXPECT_TRUE(Answer(*MakeTerm("difficulty", "{level \"" + manager->Difficulty().Str() + "\"}")));
    EXPECT_FALSE(Answer(*MakeTerm("difficulty", "{level \"impossible_level\"}")));
    EXPECT_TRUE(Answer(*MakeTerm("side", "{side \"" + manager->GetSide().Str() + "\"}")));
    EXPECT_FALSE(Answer(*MakeTerm("side", "{side \"no_side\"}")));

    // The convoy's driver in its cab, and a Blue rifleman on foot.
    uint16_t driver = 0, truck = 0, walker = 0;
    // The selectors below name units by id, but a linked actor knows its carrier only as a
    // pointer, so the inner loop goes through the actors again to find the carrier's id. The
    // carrier must be an actor and the one aboard a human. The first match is kept, and 0 stands
    // for none found.
    for (const auto& [id, actor] : Scene::ActorsById()) {
        eGameEntity* carrier = actor && actor->IsLinked() ? actor->GetCarrier() : nullptr;
        if (carrier && (actor->GetKind() & eEntity::KindHuman) && (carrier->GetKind() & eEntity::KindActor) && !driver)
            for (const auto& [carrierId, other] : Scene::ActorsById())
                if (other == carrier)
                    driver = id, truck = carrierId;
        if (actor && !actor->IsLinked() && actor->GetTags().Contains(eTag("blue")) && !walker)
            walker = id;
    }
    // The truck needs no check of its own, as its id is set in the same statement as the driver's.
    ASSERT_NE(driver, 0);
    ASSERT_NE(walker, 0);
    const std::string d = std::to_string(driver), t = std::to_string(truck), w = std::to_string(walker);
    struct Built
    {
        const char* name;
        std::string text;
        bool expected;
        const char* why;
    };
    // By default "crew" wants every named unit aboard: the driver alone passes, but the driver
    // with the walker is one of two and fails. With at_least_one the same pair passes.
    const Built linked[] = {
        {"linked", "{source {mids " + d + "}} {destination {mids " + t + "}}", true, "the driver sits in his truck"},
        {"linked", "{source {mids " + w + "}} {destination {mids " + t + "}}", false, "a rifleman on foot"},
        {"crew", "{vehicle " + t + "} {units {mids " + d + "}}", true, "the driver is the whole crew asked"},
        {"crew", "{vehicle " + t + "} {units {mids " + d + " " + w + "}}", false, "one of two aboard"},
        {"crew", "{vehicle " + t + "} {units {mids " + d + " " + w + "}} {at_least_one}", true, "one aboard suffices"},
    };
    for (const Built& c : linked) {
        std::unique_ptr<eTerm> term = MakeTerm(c.name, c.text);
        EXPECT_EQ(Answer(*term), c.expected) << c.name << " " << c.text << ": " << c.why;
    }
}

TEST_F(eDemoTerms, WaypointCanMoveForAMissingSquadWarnsAndIsFalse)
{
    StartDemo();
    // Capturing begins after the demo has started, so what is logged while it loads is not
    // searched. The text names no squad, hence the empty quotes in the expected warning.
    TestSupport::LogCapture log;
    std::unique_ptr<eTerm> term = MakeTerm("waypoint_canmove", "{who {type squad}}");
    EXPECT_FALSE(Answer(*term));
    EXPECT_TRUE(log.Contains("Squad \"\" not found"));
}

TEST_F(eDemoTerms, ArrivalTestsTheArrivingActor)
{
    StartDemo();
    std::unique_ptr<eTerm> term = MakeTerm("arrival", "{include {tag {tag blue}}}");
    eScriptContext context;
    const std::vector<eGameEntity*> blue = Scene::FindEntitiesByTag(eTag("blue"));
    const std::vector<eGameEntity*> red = Scene::FindEntitiesByTag(eTag("patrol"));
    ASSERT_FALSE(blue.empty());
    ASSERT_FALSE(red.empty());
    // One term is asked three times and only the actor in the context changes. A context left at
    // its defaults has nobody arriving and gives false.
    context.actor = dynamic_cast<eActor*>(blue.front());
    ASSERT_NE(context.actor, nullptr);
    EXPECT_TRUE(Answer(*term, context));
    context.actor = dynamic_cast<eActor*>(red.front());
    EXPECT_FALSE(Answer(*term, context)) << "a Red rifleman";
    EXPECT_FALSE(Answer(*term)) << "nobody arriving";
}

// The draw is the generator's own step, recorded under no tag: the number
// kept is the top 24 bits of the new seed.
TEST_F(eDemoTerms, RandDrawsOneStepOfTheCurrentGenerator)
{
    StartDemo();
    auto* rand = static_cast<eTerm_rand*>(CreateTerm("rand"));
    // Owns the term, while the typed pointer beside it gives access to the value and the draw;
    // that pointer is valid only as long as this owner lives.
    std::unique_ptr<eTerm> owner(rand);
    XRnd& generator = XRnd::Current();
    struct Case
    {
        uint32_t seed;
        float value;
    };
    // Seed 0 steps to 715136305; without its low 8 bits that is 2793501, and divided by 2^24 it
    // gives a draw of about 0.167, so the value 0 answers false. Seed 1 draws about 0.666, above
    // 0.5, and is false too. Seed 0xFFFFFFFF draws nearly the same, but 0.99 is above it and
    // answers true.
    for (const Case& c : {Case{1u, 0.5f}, Case{0x12345678u, 0.5f}, Case{0xFFFFFFFFu, 0.99f}, Case{0u, 0.0f}}) {
        generator.SetSeed(c.seed);
        const uint32_t count = generator.Count();
        const int ring = XRndTagRing::Position();
        rand->value = c.value;
        rand->OnStart();
        // The product is meant to wrap at 32 bits, so both the seed and the constants must stay
        // unsigned 32-bit values.
        const uint32_t next = c.seed * 2147001325u + 715136305u;
        EXPECT_EQ(generator.Seed(), next);
        EXPECT_EQ(generator.Count(), count + 1);
        EXPECT_EQ(XRndTagRing::Position(), ring) << "no tag";
        EXPECT_FLOAT_EQ(rand->drawn, float(next >> 8) / 16777216.0f);
        rand->ClearEvaluated();
        eScriptContext context;
        EXPECT_EQ(rand->Value(context), c.value >= rand->drawn) << c.seed;
    }
    // A draw is 24 bits divided by 2^24 and so stays below 1, which means that a value of 1 passes
    // whatever was drawn.
    rand->value = 1.0f;
    rand->OnReset();
    rand->ClearEvaluated();
    eScriptContext context;
    EXPECT_TRUE(rand->Value(context)) << "the default is always true";
}

// Over the subject records Blue's sensors really hold once the Red walker
// came into view: each detection kind and distance test, and the tag pair
// that marks the first observer and the one he sees.
TEST_F(eDemoTerms, SeeActorsReadsTheSensorsRecordedSubjects)
{
    using S = Actor::eSensorSubject;
    eActor* walker = StartWithTheWalkerNamed();
    ASSERT_NE(walker, nullptr);
    // The nearest Blue observer that noticed and sees him, from the records.
    const auto nearestSeer = [&]() {
        // A negative distance stands for nobody seeing him yet; the loop and the assertion below
        // rely on it.
        float best = -1.0f;
        for (const auto& [id, actor] : Scene::ActorsById()) {
            if (!actor || !actor->GetTags().Contains(eTag("blue")))
                continue;
            const S* s = actor->GetSensor().FindSubject(walker);
            if (s && s->Has(S::SF_NOTICED) && s->Has(S::SF_SEEN)) {
                const float d = (actor->GetPosition() - walker->GetPosition()).Length();
                if (best < 0.0f || d < best)
                    best = d;
            }
        }
        return best;
    };
    // The selectors come from text, but the detection and the distances are set straight on the
    // fields, so that they can be computed from where the walker is seen. A mode of -1 means no
    // distance test.
    const auto term = [](int detection, int mode, float first, float second) {
        auto owned = MakeTerm("see_actors", "{selector {tag blue}} {enemy {tag lost_walker}}");
        auto& t = static_cast<eTerm_see_actors&>(*owned);
        t.detection = detection;
        t.distanceMode = mode;
        t.firstDistance = first;
        t.secondDistance = second;
        return owned;
    };
    using T = eTerm_see_actors;
    EXPECT_FALSE(Answer(*term(T::Visible, -1, 0, 0))) << "nobody sensed at the start";
    const float z = walker->GetPosition().z;
    // Walks him 1.5 units a quant towards lower x, no further than x 2100, at a fixed y and at the
    // height he started from, until a Blue sees him. The limit of 1500 quants keeps the test from
    // running forever if nobody does.
    for (int q = 0; q < 50 * 30 && nearestSeer() < 0.0f; ++q) {
        Vector3& at = walker->Placement().T;
        at = Vector3(std::max(2100.0f, at.x - 1.5f), 1400.0f, z);
        // The position is written straight into the placement, so the rest of it has to be brought
        // up to date before the sensors run in the next quant.
        walker->UpdatePlacementAll();
        RunQuants(1);
    }
    // Positions are in units, 20 to the metre, and the term's distances are in metres. If nobody
    // saw him the result is negative and the next assertion stops the test.
    const float d = nearestSeer() / 20.0f;
    ASSERT_GT(d, 0.0f) << "Blue sees the walker";
    struct Case
    {
        int detection, mode;
        float first, second;
        bool expected;
        const char* why;
    };
    // The bounds are built from the measured distance, so the table holds wherever he was first
    // seen. With d at 40 m, nearer than 41 is true and nearer than 20 false, since nobody who sees
    // him stands closer than d. A range of 20 to 41 is true and 41 to 20 false. NearThan reads the
    // first distance, FarThan the second and InRange both.
    const Case cases[] = {
        {T::Visible, -1, 0, 0, true, "no distance test"},
        {T::Visible, T::NearThan, d + 1.0f, 0, true, "nearer than a metre past him"},
        {T::Visible, T::NearThan, d * 0.5f, 0, false, "he is further than half way"},
        {T::Visible, T::FarThan, 0, d * 0.5f, true, "further than half way"},
        {T::Visible, T::InRange, d * 0.5f, d + 1.0f, true, "inside the range"},
        {T::Visible, T::InRange, d + 1.0f, d * 0.5f, false, "min above max is never true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answer(*term(c.detection, c.mode, c.first, c.second)), c.expected) << c.why;
    // Located and recognised follow the records' own bits.
    bool located = false, recognised = false;
    // Every subject list of every Blue is searched and the bits are joined, because the term is
    // true as soon as one observer's record fits. The expected answers thus follow what the
    // sensors hold at this moment.
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetTags().Contains(eTag("blue")))
            for (int type = 0; type < Actor::eSensor::kTypes; ++type)
                for (const S* s : actor->GetSensor().Subjects(type))
                    if (s && s->actor == walker && s->Has(S::SF_NOTICED)) {
                        located |= s->Has(S::SF_POSITION);
                        recognised |= s->HasRelation(S::RF_CLASSIFIED);
                    }
    EXPECT_EQ(Answer(*term(T::Located, -1, 0, 0)), located);
    EXPECT_EQ(Answer(*term(T::Recognized, -1, 0, 0)), recognised);
    EXPECT_FALSE(Answer(*MakeTerm("see_actors", "{selector {tag patrol}} {enemy {tag lost_walker}} {detection visible}")))
        << "the far patrol does not see him";

    auto marking = term(T::Visible, -1, 0, 0);
    auto& pair = static_cast<eTerm_see_actors&>(*marking);
    pair.tagPair = true;
    pair.forSelector = eTag("spotter");
    pair.forEnemy = eTag("spotted");
    // Answering has a side effect here: with the tag pair on, a true answer puts one tag on the
    // observer and the other on the one he sees.
    ASSERT_TRUE(Answer(pair));
    EXPECT_TRUE(walker->GetTags().Contains(eTag("spotted")));
    int spotters = 0;
    for (const auto& [id, actor] : Scene::ActorsById())
        spotters += actor && actor->GetTags().Contains(eTag("spotter"));
    EXPECT_EQ(spotters, 1) << "only the first observer that sees him";
    const size_t tags = walker->GetTags().Size();
    ASSERT_TRUE(Answer(pair));
    EXPECT_EQ(walker->GetTags().Size(), tags) << "a tag it holds is not added twice";
}

// A unit removed at the end of a quant stays in the records of the sensors
// that knew him until each one's next pass, and the mission's conditions run
// before any of them at the start of the next quant: the sight terms skip
// such a record rather than answer from (or follow) the freed unit.
TEST_F(eDemoTerms, TheSightTermsSkipARecordWhoseUnitWasRemovedLastQuant)
{
    using S = Actor::eSensorSubject;
    eActor* walker = StartWithTheWalkerNamed();
    ASSERT_NE(walker, nullptr);
    // The blue records that make see_enemy true, of the walker and of anyone else.
    const auto enemyRecords = [&](bool ofWalker) {
        int n = 0;
        for (const auto& [id, actor] : Scene::ActorsById())
            if (actor && actor->GetTags().Contains(eTag("blue")))
                for (const S* s : actor->GetSensor().Subjects(1))
                    if (s->actor && s->HasRelation(S::RF_CLASSIFIED) && s->HasRelation(S::RF_THREAT) &&
                        s->Has(S::SF_NOTICED) && ((s->actor == walker) == ofWalker))
                        ++n;
        return n;
    };
    const float z = walker->GetPosition().z;
    // The same walk as in the test above, but it goes on until he is also classified and known as
    // a threat, which see_enemy asks for and merely seeing him does not give.
    for (int q = 0; q < 50 * 30 && enemyRecords(true) == 0; ++q) {
        Vector3& at = walker->Placement().T;
        at = Vector3(std::max(2100.0f, at.x - 1.5f), 1400.0f, z);
        walker->UpdatePlacementAll();
        RunQuants(1);
    }
    ASSERT_GT(enemyRecords(true), 0) << "Blue knows the walker for an enemy";
    // Any other known enemy would keep see_enemy true after the walker is gone, and the check at
    // the end would say nothing about his record.
    ASSERT_EQ(enemyRecords(false), 0) << "and nobody else";
    auto seeEnemy = MakeTerm("see_enemy", "{selector {tag blue}}");
    auto seeActors = MakeTerm("see_actors", "{selector {tag blue}} {enemy {tag lost_walker}}");
    // Both terms must be true while he lives, so that the change to false can come only from his
    // removal. The same two terms are asked again afterwards.
    ASSERT_TRUE(Answer(*seeEnemy));
    ASSERT_TRUE(Answer(*seeActors));

    // He is gone only once the quant has ended. From then on the walker pointer is stale and must
    // not be followed.
    walker->Destroy(1);
    RunQuants(1);
    ASSERT_EQ(Scene::FindEntityById(0x8012), nullptr) << "removed at the quant's end";
    int listed = 0;
    for (const auto& [id, actor] : Scene::ActorsById())
        if (actor && actor->GetTags().Contains(eTag("blue")))
            for (const S* s : actor->GetSensor().Subjects(1))
                listed += s->entity && !s->link.Get();
    ASSERT_GT(listed, 0) << "his records are still listed";
    EXPECT_FALSE(Answer(*seeEnemy));
    EXPECT_FALSE(Answer(*seeActors));
}

// A game saved after play began keeps each draw; the loaded game's start of
// play draws nothing where the saved one drew nothing, and the next draw
// after that is a new one again. A mission file never holds a draw.
TEST_F(eDemoTerms, RandKeepsItsDrawThroughASavedGame)
{
    StartDemo();
    // Writes a term as text into memory. The writer is closed and gone before the bytes are read
    // back, so the text is complete.
    const auto written = [](eTerm& term) {
        IO::eMemoryStream stream(256);
        {
            eSDLWriter writer(stream);
            DDA::SaveAll(term, writer);
            writer.Close();
        }
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    XRnd& generator = XRnd::Current();
    generator.SetSeed(0x0BADF00Du);
    std::unique_ptr<eTerm> saved = MakeTerm("rand", "{value 0.25}");
    saved->OnStart();
    const float drawn = static_cast<eTerm_rand&>(*saved).drawn;
    EXPECT_EQ(written(*saved).find("drawn"), std::string::npos) << "not in a mission file";
    std::string text;
    {
        // In this mode the draw is written along with the rest, as in a saved game. The mode lasts
        // for the block only, and the same one is needed again below to read the draw back.
        const eVarValueModeScope mode(2);
        text = written(*saved);
    }
    ASSERT_NE(text.find("drawn"), std::string::npos) << text;
    std::unique_ptr<eTerm> loaded;
    {
        const eVarValueModeScope mode(2);
        loaded = MakeTerm("rand", text);
    }
    auto& rand = static_cast<eTerm_rand&>(*loaded);
    // Taken after loading and before the start, so the comparison covers the start alone.
    const uint32_t seed = generator.Seed(), count = generator.Count();
    rand.OnStart();
    EXPECT_EQ(generator.Seed(), seed) << "the loaded game's start of play draws nothing";
    EXPECT_EQ(generator.Count(), count);
    // Compared exactly, not nearly: the text has to carry the float without loss.
    EXPECT_EQ(rand.drawn, drawn) << "to the bit";
    EXPECT_FLOAT_EQ(rand.value, 0.25f);
    // The loaded draw stands in for one start only; this second one steps the generator as usual.
    rand.OnStart();
    EXPECT_EQ(generator.Count(), count + 1) << "a later start draws again";
    // A saved game's text from outside the generator's range is held to it.
    {
        const eVarValueModeScope mode(2);
        loaded = MakeTerm("rand", "{drawn 99999999}");
    }
    EXPECT_LT(static_cast<eTerm_rand&>(*loaded).drawn, 1.0f);
}

// Two terms on one zone with "reset_signals": the first satisfied clears
// what the zone heard for the other too.
TEST_F(eDemoTerms, ASignalTermClearsTheZoneForTheOtherTerm)
{
    StartDemo();
    std::unique_ptr<eTerm> shot = MakeTerm("signal", "{zone mine} {signals \"shot\"}");
    std::unique_ptr<eTerm> hit = MakeTerm("signal", "{zone mine} {signals \"hit hit\"}");
    std::unique_ptr<eTerm> none = MakeTerm("signal", "{zone mine}");
    // All three start before a signal is offered, because it is the start that makes the zone
    // listen for the kinds they name.
    shot->OnStart();
    hit->OnStart();
    none->OnStart();
    eZone* zone = Zones().Find(eTag("mine"));
    ASSERT_NE(zone, nullptr);
    // A signal's kind is its bit number in the mask, so kinds 2 and 3 give 4 + 8 = 12. Masking
    // leaves aside whatever else the zone listens for.
    EXPECT_EQ(zone->GetListenMask() & ((1u << 2) | (1u << 3)), (1u << 2) | (1u << 3));
    for (int kind : {2, 3}) {
        Scene::eSignalRecord record;
        record.kind = kind;
        // The signal is placed at the zone's own position, so that the zone is sure to hear it.
        record.position = zone->GetPosition();
        Scene::OfferToListeners(record);
    }
    ASSERT_EQ(zone->GetReceivedMask() & ((1u << 2) | (1u << 3)), (1u << 2) | (1u << 3));
    eScriptContext context;
    // Asked first, while both signals are still held. It does not clear them, or the shot term
    // after it would find nothing.
    none->ClearEvaluated();
    EXPECT_FALSE(none->Value(context)) << "no signal names: never true";
    shot->ClearEvaluated();
    EXPECT_TRUE(shot->Value(context));
    // The whole mask goes from 12 to 0, not just the bit of the shot term, which is why the order
    // of these two terms decides their answers.
    EXPECT_EQ(zone->GetReceivedMask(), 0u);
    hit->ClearEvaluated();
    EXPECT_FALSE(hit->Value(context)) << "cleared by the shot term";
    std::string summary;
    hit->AppendSummary(summary);
    // The name was given twice in the text but appears once in the summary.
    EXPECT_EQ(summary, "[hit] Z:mine");
}
