// The state, volume, area and iterating game-entity actions: hide's fade
// steps and the end of its entity, volume abilities, areas, tags,
// obstacles, land, signals, casualty reports, windows, the runs over
// places and volumes with their saved progress, and the load errors.
#include "tests/entity/InteractionFixture.h"

#include "core/XRnd.h"
#include "data/eSDLWriter.h"
#include "entity/extenders/eBurning.h"
#include "units/extenders/eVitalityExtender.h"
#include "entity/interaction/eDamageEffectDesc.h"
#include "entity/extenders/eLandExtender.h"
#include "entity/physics/ePlacement.h"
#include "entity/eStatsCause.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneSignal.h"
#include "scene/eSceneState.h"

#include <gtest/gtest.h>

using namespace InteractionTest;

namespace {

// {where}: records the info's volume name and position.
class eWhere : public Interaction::eAction
{
public:
    // Writes one token per run: the volume's name, or "-" when the info has no volume, then "@x,z"
    // if a position is set. The y is left out and int() cuts fractions toward zero, so a room
    // "east" at (0, 0, 10) gives "east@0,10". The tests compare these strings in order, so a
    // change of format here breaks their expectations.
    void Execute(Interaction::eInfo& info) override
    {
        std::string text = info.Has(Interaction::eInfo::BitVolume) ? info.volumeName.Str() : "-";
        if (info.Has(Interaction::eInfo::BitPosition))
            text += "@" + std::to_string(int(info.position.x)) + "," + std::to_string(int(info.position.z));
        Ran().push_back(text);
    }
};
// Kept as a global so that SetUp can register the same object again before each test.
Interaction::ActionRegistration g_where{"where", &Interaction::MakeAction<eWhere>};

// A game entity that counts as an actor.
class eActorLike : public eGameEntity
{
public:
    // Adds the actor bit to whatever kind bits the base constructor set. This is what separates it
    // from the plain entities of Make and Spawn, whose stat_notify reports nothing.
    eActorLike() { m_kind |= KindActor; }
};

std::vector<Scene::Stats::eEvent>& Reported()
{
    // A function-local static, because the lambda SetUp installs captures nothing and needs
    // somewhere reachable to push to. It outlives a single test, so SetUp clears it, as it does
    // Signals().
    static std::vector<Scene::Stats::eEvent> events;
    return events;
}

std::vector<Scene::eSignalRecord>& Signals()
{
    static std::vector<Scene::eSignalRecord> signals;
    return signals;
}

// Three rooms along x on bone "b" (at z 10) and a cellar on the top bone.
const char kHouse[] = R"({game_entity {Props "house"} {Skeleton {Bone "top" {Bone "b" {Position 0 0 10}}}}
    {Volume "west" {Bone "b"} {Position 0 0 0} {Box 10 10 10} {Tags "west" "room"}}
    {Volume "mid" {Bone "b"} {Position 40 0 0} {Box 10 10 10} {Tags "mid" "room"}}
    {Volume "east" {Bone "b"} {Position 80 0 0} {Box 10 10 10} {Tags "east" "room"}}
    {Volume "cellar" {Bone "top"} {Position 60 0 -5} {Box 10 10 4}}})";

class StateActions : public eFixture
{
protected:
    // The base fixture comes first, then the registrations the set files and prototypes here rely
    // on: {where}, burning, vitality and the land extenders. A test that loads {where} or an
    // {Extender "land"} depends on this having run.
    void SetUp() override
    {
        eFixture::SetUp();
        Interaction::RegisterAction(g_where);
        Entity::RegisterBurning();
        Actor::RegisterVitality();
        Entity::RegisterLandExtenders();
        Reported().clear();
        Signals().clear();
        // The event is copied into the list, so the tests can look at it after the action has
        // returned.
        Scene::Stats::StatsServices().notify = [](Scene::Stats::eEvent& event) { Reported().push_back(event); };
    }
    // Puts back the global state the tests change: the stats hooks, the current cause, the signal
    // receiver, the started flag and the random streams. Anything else a test here sets globally
    // should be reset too, or it leaks into the next test.
    void TearDown() override
    {
        Scene::Stats::StatsServices() = Scene::Stats::eStatsServices();
        Scene::Stats::CurrentCause().Clear();
        Scene::SetSignalReceiver(nullptr);
        Scene::SetStarted(false);
        XRnd::ResetAll();
        eFixture::TearDown();
        Entity::ReleaseLandExtenders();
    }
    // Runs the handler's calls as they fall due, one update per due time.
    static bool RunNextCall(eGameEntity& entity)
    {
        // Returns false, without touching the clock, when the entity is dead, has no handler or
        // has no call pending. Loops can therefore use the result as their end condition, and a
        // test can assert false to prove that nothing is left to run.
        Interaction::eEntityHandler* handler = entity.GetInteraction();
        if (entity.IsDead() || !handler || handler->Calls().empty())
            return false;
        // Relies on the first call being the earliest. The max keeps the clock from going
        // backwards when that call is already overdue, as with a handler loaded from a save while
        // the clock has moved on.
        eQuantControl::Instance().SetGameTime(std::max(handler->Calls()[0].due, ::GetGameTime()));
        handler->Update();
        return true;
    }
    static uint16_t Flags(eGameEntity& entity, const char* volume)
    {
        // The lookup result is used without a null check, so the name must be one the entity's
        // prototype defines.
        return entity.GetVolumes().FindByName(eTag(volume))->GetFlags();
    }
};

} // namespace

// The rows fit a step of 100 ms and at least 16 steps. {hide 2} makes 20 steps: 256 / 20 = 12 per
// step, and 255 / 12 needs 22 steps to reach 0. {hide 1} would have only 10, so it takes 16 steps
// of 1000 / 16 = 62 ms. {hide 60} makes 600 steps, where 256 / 600 is 0 and is raised to 1, hence
// 255 steps.
TEST_F(StateActions, HideFadesInStepsOfItsTimeAndTheEntityGoesOneStepAfterNothingIsLeft)
{
    // 256 / steps off the opacity each step; from 25.6 s on at least 1, so
    // such an entity fades too instead of calling for ever.
    struct eRow
    {
        const char* action;
        int amount;
        int interval;
        int stepsToZero;
    } rows[] = {
        {"{hide 1}", 16, 62, 16},   {"{hide 2}", 12, 100, 22}, {"{hide}", 12, 100, 22},
        {"{hide 3}", 8, 100, 32},   {"{hide 1.6}", 16, 100, 16}, {"{hide 25.6}", 1, 100, 255},
        {"{hide 60}", 1, 100, 255}, {"{hide 100000000}", 1, 100, 255},
    };
    for (const eRow& row : rows) {
        SCOPED_TRACE(row.action);
        Load(std::string(R"({"generic" {on "go" )") + row.action + "}}");
        eRefPtr<eGameEntity> entity = Entity("post", "\"post\"");
        eQuantControl::Instance().SetGameTime(1000);
        // The event only starts the fade: the stored mode switches to 1 at once, but the opacity
        // is still 255 until the first call falls due.
        Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
        EXPECT_EQ(entity->GetStoredOpacityMode(), 1);
        EXPECT_EQ(entity->GetOpacity(), 255);
        int steps = 0, expected = 255;
        // Opacity is tested before the call is run. In the other order the loop would also run the
        // call that destroys the entity, and the step count would be one too high.
        while (entity->GetOpacity() > 0 && RunNextCall(*entity)) {
            ++steps;
            // The last step is usually a partial one, so it is held at 0. With 12 per step, 21
            // steps leave 3, and step 22 goes to 0 rather than -9.
            expected = std::max(expected - row.amount, 0);
            ASSERT_EQ(entity->GetOpacity(), expected) << "step " << steps;
            // Holds on the step that reaches 0 as well: one more call is still pending then, and
            // that call destroys the entity.
            ASSERT_EQ(entity->GetInteraction()->Calls()[0].due - ::GetGameTime(), row.interval);
        }
        EXPECT_EQ(steps, row.stepsToZero);
        EXPECT_FALSE(entity->IsDead());
        ASSERT_TRUE(RunNextCall(*entity));
        EXPECT_TRUE(entity->IsDead());
        // Drops this row's actions so the next row's Load starts from an empty set.
        Interaction::ClearInteractions();
    }
}

TEST_F(StateActions, AFadeSavedHalfWayGoesOnFromItsOpacityAfterTheLoad)
{
    Load(R"({"generic" {on "go" {hide 2}}})");
    eGameEntity* prototype = Define("post", "{game_entity {Props \"post\"}}");
    const auto written = [prototype](eGameEntity& entity) { return SavedGamePart(entity, prototype); };
    // Makes a fresh entity from the same prototype, reads the saved blocks into it and only then
    // spawns it, so Spawn sees the loaded state.
    const auto restored = [this, prototype](const std::string& text) {
        eRefPtr<eGameEntity> entity = Make(*prototype);
        Put("/save/post", text);
        eSDLReader reader(std::string("/save/post"));
        entity->LoadBlocks(reader);
        entity->Spawn();
        return entity;
    };
    eRefPtr<eGameEntity> entity = Make(*prototype);
    eQuantControl::Instance().SetGameTime(1000);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    for (int step = 0; step < 10; ++step)
        ASSERT_TRUE(RunNextCall(*entity));
    // Ten steps of 12 take 255 down to 135, the value the save has to carry.
    ASSERT_EQ(entity->GetOpacity(), 255 - 10 * 12);
    const std::string saved = written(*entity);
    EXPECT_NE(saved.find("{Fading 135}"), std::string::npos) << saved;

    eRefPtr<eGameEntity> loaded = restored(saved);
    EXPECT_EQ(loaded->GetStoredOpacityMode(), 1);
    EXPECT_EQ(loaded->GetOpacity(), 135);
    int steps = 0;
    while (loaded->GetOpacity() > 0 && RunNextCall(*loaded))
        ++steps;
    // 135 / 12 is 11.25, so twelve steps, the last one partial. A load that went back to 255 would
    // need 22.
    EXPECT_EQ(steps, 12) << "135 in steps of 12";
    ASSERT_TRUE(RunNextCall(*loaded));
    EXPECT_TRUE(loaded->IsDead());

    // Without a fade pending (a save from before, or an opacity another part
    // drives) nothing is written and the entity loads opaque.
    eRefPtr<eGameEntity> plain = Make(*prototype);
    // Sets the same mode and a partial opacity by hand, with no hide call behind them. This shows
    // that the pending fade, not the opacity value, decides whether "Fading" is written.
    plain->SetStoredOpacityMode(1);
    plain->SetOpacity(100);
    const std::string unfaded = written(*plain);
    EXPECT_EQ(unfaded.find("Fading"), std::string::npos) << unfaded;
    eRefPtr<eGameEntity> opaque = restored(unfaded);
    EXPECT_EQ(opaque->GetStoredOpacityMode(), 0);
    EXPECT_EQ(opaque->GetOpacity(), 255);
}

TEST_F(StateActions, HideDestroyingItsEntityInTheUpdateRunsNothingAfter)
{
    // Hide's last step and the probe's call fall due in the same update.
    Load(R"({"generic" {on "go" {hide 0} {delay 0.34 {probe "after"}}}})");
    eRefPtr<eGameEntity> entity = Entity("post", "\"post\"");
    eQuantControl::Instance().SetGameTime(1000);
    Interaction::eInfo(entity.Get()).RaiseMappedEvent("go");
    // {hide 0} fades by 16 at each 20 ms update: sixteen updates reach 0 and the seventeenth
    // destroys the entity, at 1000 + 17 * 20 = 1340. The probe's delay of 0.34 s is due at 1340
    // too. The loop stops on death, so the handler is not updated again afterwards.
    for (int i = 0; i < 17 && !entity->IsDead(); ++i) {
        eQuantControl::Instance().AdvanceTime();
        entity->GetInteraction()->Update();
    }
    EXPECT_TRUE(entity->IsDead());
    EXPECT_EQ(::GetGameTime(), 1340);
    // An empty record means the probe, though due in that same update, was dropped when the entity
    // died before it.
    EXPECT_EQ(Joined(), "");
}

TEST_F(StateActions, VolumeAbilitiesSwitchByNameAndAll)
{
    Load(R"({"generic"
        {on "hit" {volume disable BULLET Window}}
        {on "seal" {volumes "room" disable all}}
        {on "nothing" {volumes enable}}
        {on "open" {volumes "room mid" enable visible float nowounddecal}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    using V = Entity::eVolume;
    const uint16_t initial = V::kInitialFlags;
    // The window ability is not among the initial flags, so it is switched on here to give "hit"
    // something to take away.
    house->GetVolumes().FindByName(eTag("east"))->SetFlag(V::AbleWindow, true);

    Interaction::eInfo(house.Get()).RaiseMappedEvent("hit");
    EXPECT_EQ(Flags(*house, "east"), initial | 1u << V::AbleWindow) << "no volume in the event: nothing";
    // {volume ...} works on the volume carried by the event's info, so this time the info is given
    // one. The ability names in the action are in mixed case and still match.
    Interaction::eInfo hit(house.Get());
    hit.SetVolume(house->GetVolumes().FindByName(eTag("east")));
    hit.RaiseMappedEvent("hit");
    EXPECT_EQ(Flags(*house, "east"), initial & ~(1u << V::AbleBullet));

    // {volumes enable} names neither tags nor abilities and changes nothing; missing abilities do
    // not mean all of them.
    Interaction::eInfo(house.Get()).RaiseMappedEvent("nothing");
    EXPECT_EQ(Flags(*house, "west"), initial);
    Interaction::eInfo(house.Get()).RaiseMappedEvent("seal");
    for (const char* room : {"west", "mid", "east"})
        EXPECT_EQ(Flags(*house, room), 0u) << room;
    EXPECT_EQ(Flags(*house, "cellar"), initial) << "not a room";
    Interaction::eInfo(house.Get()).RaiseMappedEvent("open");
    // "seal" had cleared every flag of this room, so exactly the three abilities named by "open"
    // are set now. The tag string "room mid" is two tags, and "mid" is the one volume that has
    // both.
    EXPECT_EQ(Flags(*house, "mid"), 1u << V::AbleVisible | 1u << V::AbleFloat | 1u << V::AbleNoWoundDecal);
    EXPECT_EQ(Flags(*house, "west"), 0u) << "all tags must match";
}

TEST_F(StateActions, ForEachVolumeRunsNearestFirstEveryDelayAcrossSavesAndEnds)
{
    Load(R"({"house" {on "burn" {for_each_volume "room" 2 {where}}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    eQuantControl::Instance().SetGameTime(1000);
    Interaction::eInfo info(house.Get());
    // The volume in the info is where the distances are measured from. From "east" at x 80, "mid"
    // is 40 away and "west" 80, which gives the order east, mid, west.
    info.SetVolume(house->GetVolumes().FindByName(eTag("east")));
    info.RaiseMappedEvent("burn");
    // Each room at its bone's world position; the caller's info is left alone.
    EXPECT_EQ(Joined(), "east@0,10");
    EXPECT_EQ(info.volumeName, eTag("east"));
    EXPECT_FALSE(info.Has(Interaction::eInfo::BitPosition));

    // 2 s later the next, 4 s later the third, each from a saved game.
    std::string saved = Saved(*house->GetInteraction());
    // The number is the index of the last volume handled, followed by the names in sorted order.
    // Saving the order means a load does not have to sort again.
    EXPECT_NE(saved.find("\"volumes_queue\" 0 \"east\" \"mid\" \"west\""), std::string::npos) << saved;
    for (const char* expected : {"east@0,10,mid@0,10", "east@0,10,mid@0,10,west@0,10"}) {
        // Each pass loads into a new entity and replaces the old one, so the progress can come
        // from the saved text alone.
        eRefPtr<eGameEntity> loaded = Make(*prototype);
        LoadSaved(loaded->CreateInteractionHandler(), saved);
        house = loaded;
        ASSERT_EQ(house->GetInteraction()->Calls().size(), 1u);
        eQuantControl::Instance().SetGameTime(house->GetInteraction()->Calls()[0].due);
        // The calls are due at 3000 and 5000, whole multiples of the 2 s delay after the start at
        // 1000.
        EXPECT_EQ(::GetGameTime() % 2000, 1000);
        house->GetInteraction()->Update();
        EXPECT_EQ(Joined(), expected);
        // Saved again after the step, so the next pass starts from the advanced index; after the
        // last pass it holds index 2, checked below.
        saved = Saved(*house->GetInteraction());
    }
    EXPECT_EQ(::GetGameTime(), 5000);
    EXPECT_NE(saved.find("\"volumes_queue\" 2 \"east\""), std::string::npos) << saved;
    // One more call 2 s after the last room removes the queue and adds none.
    ASSERT_TRUE(RunNextCall(*house));
    EXPECT_EQ(::GetGameTime(), 7000);
    EXPECT_TRUE(house->GetInteraction()->GetItems().empty());
    EXPECT_TRUE(house->GetInteraction()->Calls().empty());
    EXPECT_EQ(Joined(), "east@0,10,mid@0,10,west@0,10");
}

TEST_F(StateActions, ForEachVolumeSortsFromTheEntityWithoutAVolumeAndUsesTheVolumeOnTheRoot)
{
    Load(R"({"house" {on "burn" {for_each_volume {where}}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    // Moved off the origin so that the recorded positions show world and not local coordinates.
    house->Placement().T = Vector3(70, 0, 0);
    house->UpdatePlacement(3, 0);
    Interaction::eInfo(house.Get()).RaiseMappedEvent("burn");
    // No tag: every volume; no delay: the next one at the next update.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RunNextCall(*house));
    // Sorted by the volumes' own world positions: from (70, 0, 0) west is 10 away, mid about 41,
    // cellar about 60 and east about 81. What gets recorded differs: rooms on bone "b" give the
    // bone's place, 70,10, while the cellar on the top bone gives its own, 70 + 60 and -5.
    EXPECT_EQ(Joined(), "west@70,10,mid@70,10,cellar@130,-5,east@70,10");
    // Four volumes need the event and three calls. This fourth call finds nothing left and
    // schedules no other, so the next attempt returns false.
    ASSERT_TRUE(RunNextCall(*house));
    EXPECT_FALSE(RunNextCall(*house));
}

TEST_F(StateActions, ForEachVolumeDrawsOneDelayPerStepAndSkipsAMissingVolume)
{
    Load(R"({"house" {on "burn" {for_each_volume "room" 2 0.5 {where}}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    Interaction::eEntityHandler& handler = house->CreateInteractionHandler();
    // Index -1 stands before the first name, so no volume has been handled yet. "gone" is not a
    // volume of the house, and the hand-written order is used as it stands.
    LoadSaved(handler, "{Datas {0 \"volumes_queue\" -1 \"west\" \"gone\" \"east\"}} {Calls {0 0}}");
    const uint32_t before = XRnd::Current().Count();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunNextCall(*house));
        // The second step, the one for "gone", runs no list but still draws its delay. The number
        // of draws thus depends on the length of the queue and not on which volumes exist, which
        // keeps the random stream in step.
        EXPECT_EQ(XRnd::Current().Count(), before + uint32_t(i) + 1) << "the delay after the last as well";
        const int wait = handler.Calls()[0].due - ::GetGameTime();
        // The arguments 2 and 0.5 are a delay and its spread in seconds: 2000 ms plus or minus
        // 500.
        EXPECT_GE(wait, 1500);
        EXPECT_LE(wait, 2500);
    }
    EXPECT_EQ(Joined(), "west@0,10,east@0,10");
    ASSERT_TRUE(RunNextCall(*house));
    // The call that removes the queue draws nothing, so the count stays at three for three names.
    EXPECT_EQ(XRnd::Current().Count(), before + 3);
    EXPECT_TRUE(handler.GetItems().empty());
}

TEST_F(StateActions, ForEachVolumeRunAgainFromItsOwnListRestartsAtTheNearestWithOneCallPending)
{
    // The list raises the event that started the run once more, mid-step:
    // the queue it stands on is replaced under it.
    Load(R"({"house" {on "burn" {for_each_volume "room" 2 {where} {if not "again" {set "again"} {call "burn"}}}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    eQuantControl::Instance().SetGameTime(1000);
    Interaction::eInfo info(house.Get());
    info.SetVolume(house->GetVolumes().FindByName(eTag("east")));
    info.RaiseMappedEvent("burn");
    // "east" appears twice: once from the outer run and once from the run nested in its list. The
    // "again" tag set before the call stops the nested list from calling a third time.
    EXPECT_EQ(Joined(), "east@0,10,east@0,10");
    Interaction::eEntityHandler& handler = *house->GetInteraction();
    // The outer run must not schedule its own next step once the nested run has replaced the
    // queue. With two calls pending the rooms would be stepped through at double pace.
    ASSERT_EQ(handler.Calls().size(), 1u);
    EXPECT_EQ(handler.Calls()[0].due, 3000);
    ASSERT_EQ(handler.GetItems().size(), 1u);
    EXPECT_NE(Saved(handler).find("\"volumes_queue\" 0 \"east\" \"mid\" \"west\""), std::string::npos)
        << Saved(handler);
    // The call from a fresh info sorts nothing: the queue's order holds.
    ASSERT_TRUE(RunNextCall(*house));
    ASSERT_TRUE(RunNextCall(*house));
    EXPECT_EQ(Joined(), "east@0,10,east@0,10,mid@0,10,west@0,10");
    EXPECT_EQ(::GetGameTime(), 5000);
    // The call at 7000, after the last room, clears up the queue exactly as in a run that was
    // never restarted.
    ASSERT_TRUE(RunNextCall(*house));
    EXPECT_TRUE(handler.GetItems().empty());
    EXPECT_TRUE(handler.Calls().empty());
}

TEST_F(StateActions, ForEachVolumeWithoutItsQueueWarnsAndStops)
{
    Load(R"({"house" {on "burn" {for_each_volume {where}}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    Interaction::eEntityHandler& handler = house->CreateInteractionHandler();
    TestSupport::LogCapture log;
    // A save without the queue, and one whose item is of another kind.
    LoadSaved(handler, "{Calls {0 0}}");
    ASSERT_TRUE(RunNextCall(*house));
    // A call whose queue is not in the save logs a warning and schedules nothing more, instead of
    // stopping the program or repeating the warning at every delay.
    EXPECT_TRUE(log.Contains("ForEachVolume data lost"));
    EXPECT_TRUE(handler.Calls().empty());
    EXPECT_EQ(Joined(), "");
    // Here the loading itself is fatal and names the saved file, whereas a missing queue is
    // noticed only when the call runs.
    EXPECT_FATAL(LoadSaved(handler, "{Datas {0 \"volumes_queue\" -2 \"west\"}}"), "/save/game.scn");
}

TEST_F(StateActions, ForEachLinkAndWithLinkedEntityRunOnTheOccupants)
{
    Load(R"({"generic" {on "all" {for_each_link {probe "occupant"}}}
                       {on "driver" {with_linked_entity "driver" {probe "driver"}}}
                       {on "nobody" {with_linked_entity "gunner" {probe "gunner"}}}
                       {on "clear" {for_each_link {delete} {probe "after"}} {probe "owner goes on"}}})");
    eGameEntity* prototype = Define("truck", R"({game_entity {Props "truck"} {Skeleton {Bone "seat"}}
        {Placer {Place "driver" {LinkBone "seat"}} {Place "commander" {LinkBone "seat"}} {Place "spare" {LinkBone "seat"}}}})");
    eRefPtr<eGameEntity> truck = Spawn(*prototype, Vector3(0, 0, 0));
    // With every place empty neither action has an entity to run on, so both pass silently.
    Interaction::eInfo(truck.Get()).RaiseMappedEvent("all");
    Interaction::eInfo(truck.Get()).RaiseMappedEvent("driver");
    EXPECT_EQ(Joined(), "") << "empty places";
    eGameEntity* crew = Define("crew", "{game_entity {Props \"crew\"}}");
    eRefPtr<eGameEntity> driver = Spawn(*crew, Vector3()), commander = Spawn(*crew, Vector3());
    // The places used are 0 and 2, which leaves the middle one empty, so the run over the links
    // also has to get past a gap.
    ASSERT_TRUE(truck->GetPlacer().LinkToPlace(driver.Get(), 0));
    ASSERT_TRUE(truck->GetPlacer().LinkToPlace(commander.Get(), 2));
    Interaction::eInfo(truck.Get()).RaiseMappedEvent("all");
    EXPECT_EQ(Joined(), "occupant,occupant");
    Ran().clear();
    Interaction::eInfo(truck.Get()).RaiseMappedEvent("driver");
    // "gunner" is not a place of the truck at all; like an empty place, it runs nothing.
    Interaction::eInfo(truck.Get()).RaiseMappedEvent("nobody");
    EXPECT_EQ(Joined(), "driver");

    // Each occupant's list ends at its own delete; the places it leaves are
    // passed over, the owner's list goes on.
    Ran().clear();
    Interaction::eInfo(truck.Get()).RaiseMappedEvent("clear");
    EXPECT_TRUE(driver->IsDead());
    EXPECT_TRUE(commander->IsDead());
    EXPECT_FALSE(truck->IsDead());
    EXPECT_EQ(Joined(), "owner goes on");
}

TEST_F(StateActions, TagsAreasObstaclesAndInactivity)
{
    Load(R"({"generic"
        {on "tag" {tags add "burnt roofless"} {tags remove "intact"}}
        {on "off" {area disable "door"}} {on "none" {area disable}} {on "on" {area enable}}
        {on "ruin" {change_obstacle "ruin"}} {on "keep" {change_obstacle}} {on "odd" {change_obstacle "odd"}}
        {on "sleep" {inactive}} {on "wake" {inactive 0}}})");
    // Stands in for the obstacle table: "hut" is 3, "ruin" is 7 and any other name gives 255. The
    // checks on GetObstacleId below read these numbers.
    Entity::GameEntityServices().obstacleClassId = [](const eTag& name) {
        return name == eTag("hut") ? uint8_t(3) : name == eTag("ruin") ? uint8_t(7) : uint8_t(255);
    };
    eGameEntity* prototype = Define("hut", R"({game_entity {Props "hut"} {Tag "intact"}
        {Area "door" {Circle2 {Center 0 0} {Radius 5}}}
        {Area "yard" {Circle2 {Center 0 0} {Radius 50}}}
        {ObstacleId "hut"} {ObstacleId "ruin" "ruin"}})");
    eRefPtr<eGameEntity> hut = Spawn(*prototype, Vector3(10, 10, 0));
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("tag");
    // Both added tags come from one string split at the space, and "intact" from the prototype is
    // gone.
    EXPECT_EQ(hut->GetTags().Join(' '), "burnt roofless");

    ASSERT_TRUE(hut->FindZone(eTag("door")) && hut->FindZone(eTag("yard")));
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("off");
    EXPECT_FALSE(hut->FindZone(eTag("door"))->IsActive());
    EXPECT_TRUE(hut->FindZone(eTag("yard"))->IsActive());
    // Without a name the area action covers every area of the entity: "yard" goes off here, and
    // "door" comes back with the plain enable below.
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("none");
    EXPECT_FALSE(hut->FindZone(eTag("yard"))->IsActive());
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("on");
    EXPECT_TRUE(hut->FindZone(eTag("door"))->IsActive());

    EXPECT_EQ(hut->GetObstacleId(), 3);
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("ruin");
    EXPECT_EQ(hut->GetObstacleId(), 7);
    TestSupport::LogCapture log;
    // Without a name the obstacle is left alone and nothing is logged. An unknown name logs a
    // warning that includes the entity's name and keeps the id at 7 as well.
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("keep");
    EXPECT_TRUE(log.Lines().empty());
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("odd");
    EXPECT_TRUE(log.Contains("Obstacle \"odd\" not defined in hut"));
    EXPECT_EQ(hut->GetObstacleId(), 7);

    // {inactive} without an argument switches on; the argument 0 switches it off again.
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("sleep");
    EXPECT_TRUE(hut->IsInactive());
    Interaction::eInfo(hut.Get()).RaiseMappedEvent("wake");
    EXPECT_FALSE(hut->IsInactive());
}

TEST_F(StateActions, StatNotifyReportsActorsToTheCollector)
{
    Load(R"({"generic" {on "die" {stat_notify die}} {on "burned" {stat_notify break burned}}
                       {on "leave" {stat_notify leave}}})");
    eGameEntity* prototype = Define("man", "{game_entity {Props \"man\"}}");
    // Built by hand because Make would give a plain game entity. CopyFrom then supplies the
    // contents of the prototype, and the actor bit set by the constructor remains.
    eRefPtr<eGameEntity> man = eRefPtr<eGameEntity>::Adopt(new eActorLike());
    man->CopyFrom(*prototype, eResource::AcquireCopy);
    eRefPtr<eGameEntity> post = Make(*prototype);
    eRefPtr<eGameEntity> shooter = Make(*prototype);
    eRefPtr<eGameEntity> arsonist = Make(*prototype);
    Scene::Stats::CurrentCause().kind = Scene::Stats::DamageBullet;
    Scene::Stats::CurrentCause().party.SetEntity(shooter.Get());
    // The argument true creates the burning state if the entity has none. Its heater differs from
    // the shooter on purpose, so the test can tell which of the two a report takes its party from.
    Entity::eBurning::OfEntity(man.Get(), true)->heater.SetEntity(arsonist.Get());
    eQuantControl::Instance().SetGameTime(600);

    Interaction::eInfo(post.Get()).RaiseMappedEvent("die");
    EXPECT_TRUE(Reported().empty()) << "only actors report";
    for (const char* event : {"die", "burned", "leave"})
        Interaction::eInfo(man.Get()).RaiseMappedEvent(event);
    ASSERT_EQ(Reported().size(), 3u);
    // A plain death takes kind and party from the scene's current cause. With "burned" the kind is
    // fire and the party is the entity's heater, and for this actor "break" is reported as type 3,
    // the same as "die". Leaving carries no cause at all.
    struct
    {
        int type, kind;
        eGameEntity* party;
    } expected[] = {{3, Scene::Stats::DamageBullet, shooter.Get()},
                    {3, Scene::Stats::DamageFire, arsonist.Get()},
                    {5, Scene::Stats::DamageNone, nullptr}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Reported()[i].type, expected[i].type);
        EXPECT_EQ(Reported()[i].kind, expected[i].kind);
        EXPECT_EQ(Reported()[i].entity, man.Get());
        EXPECT_EQ(Reported()[i].party.GetUnit(), expected[i].party);
        EXPECT_EQ(Reported()[i].time, 600);
    }
    // The "burned" report names the arsonist without writing him into the shared cause, which
    // later reports in the same scene may still need.
    EXPECT_EQ(Scene::Stats::CurrentCause().party.GetUnit(), shooter.Get()) << "the scene's cause stays";
}

TEST_F(StateActions, SetHeaterLandAndSignals)
{
    Load(R"({"generic" {on "heat" {set_heater}} {on "off" {land off}} {on "on" {land on}}
                       {on "shout" {signal explosion 30} {kick_entity_manager}}})");
    eGameEntity* prototype = Define("shed", "{game_entity {Props \"shed\"} {Extender \"land\"}}");
    eRefPtr<eGameEntity> shed = Spawn(*prototype, Vector3(5, 6, 7));
    Entity::eLandExtender* land = Entity::eLandExtender::OfEntity(shed.Get());
    ASSERT_NE(land, nullptr);
    eRefPtr<eGameEntity> attacker = Make(*prototype);
    Interaction::eInfo(shed.Get()).RaiseMappedEvent("heat");
    // Asked with false, OfEntity only looks and creates nothing. With true the check would itself
    // make the burning state whose absence it tests.
    EXPECT_EQ(Entity::eBurning::OfEntity(shed.Get(), false), nullptr) << "no cause: nothing";
    Scene::Stats::CurrentCause().kind = Scene::Stats::DamageBlast;
    Scene::Stats::CurrentCause().party.SetEntity(attacker.Get());
    Interaction::eInfo(shed.Get()).RaiseMappedEvent("heat");
    ASSERT_NE(Entity::eBurning::OfEntity(shed.Get(), false), nullptr);
    // Once a cause is set, the action creates the burning state and makes the cause's party its
    // heater.
    EXPECT_EQ(Entity::eBurning::OfEntity(shed.Get(), false)->heater.GetUnit(), attacker.Get());

    Interaction::eInfo(shed.Get()).RaiseMappedEvent("off");
    EXPECT_FALSE(land->IsOn());
    Interaction::eInfo(shed.Get()).RaiseMappedEvent("on");
    EXPECT_TRUE(land->IsOn());
    Scene::SetStarted(true);
    Scene::SetSignalReceiver([](const Scene::eSignalRecord& record) { Signals().push_back(record); });
    Interaction::eInfo(shed.Get()).RaiseMappedEvent("shout");
    ASSERT_EQ(Signals().size(), 1u);
    EXPECT_EQ(Signals()[0].kind, Scene::SignalByName("explosion"));
    // The 30 in the action is in metres and arrives in world units, 20 to the metre: 30 * 20 =
    // 600.
    EXPECT_FLOAT_EQ(Signals()[0].strength, 600.0f);
    EXPECT_EQ(Signals()[0].position, Vector3(5, 6, 7));
    EXPECT_EQ(Signals()[0].source, static_cast<SoftLinkable*>(shed.Get()));
}

TEST_F(StateActions, BreakWindowInHoleRaisesTheNearestWindowOfTheBuilding)
{
    Load(R"({"generic" {on "in" {break_window_in_hole}}}
            {"house" {on "break_window" {where}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    eGameEntity* shell = Define("shell", "{game_entity {Props \"shell\"}}");
    eRefPtr<eGameEntity> grenade = Make(*shell);
    grenade->Placement().T = Vector3(30, 0, 10);
    Interaction::eInfo entered(grenade.Get());
    // Raised first without an effector, so there is no building to search, then with the house,
    // where no volume is a window yet. Neither does anything.
    entered.RaiseMappedEvent("in");
    entered.SetEffector(house.Get());
    entered.RaiseMappedEvent("in");
    EXPECT_EQ(Joined(), "") << "no window volume";
    // "west" and "mid" stand 30 and 10 away: mid; "east" as near as "west", later.
    for (const char* window : {"west", "mid", "east"})
        house->GetVolumes().FindByName(eTag(window))->SetFlag(Entity::eVolume::AbleWindow, true);
    entered.RaiseMappedEvent("in");
    // Now 40 from both "west" and "east", with "mid" no longer a window. The tie goes to "west",
    // the earlier volume in the prototype. The records have no "@" part because the raised event
    // carries a volume but no position.
    grenade->Placement().T = Vector3(40, 0, 10);
    house->GetVolumes().FindByName(eTag("mid"))->SetFlag(Entity::eVolume::AbleWindow, false);
    entered.RaiseMappedEvent("in");
    EXPECT_EQ(Joined(), "mid,west");
}

TEST_F(StateActions, LoadErrorsNameTheFileAndLine)
{
    const struct
    {
        const char* action;
        const char* message;
    } rows[] = {
        {"{volume open visible}", "invalid parameter"},
        {"{volume enable wings}", "invalid volume able"},
        {"{volumes \"room\" disable all roof}", "invalid volume able"},
        {"{area toggle}", "Invalid area action"},
        {"{tags swap \"a\"}", "Invalid tag operation"},
        {"{stat_notify vanish}", "invalid parameter"},
        {"{stat_notify die frozen}", "invalid parameter"},
        {"{land maybe}", "invalid parameter"},
        {"{signal whisper 10}", "Unknown signal"},
    };
    for (const auto& row : rows) {
        Put(Interaction::kEntityFile, std::string("{entities\n{\"generic\"\n{on \"go\"\n") + row.action + "}}}\n");
        Put(Interaction::kEffectsFile, kNoEffects);
        try {
            Interaction::LoadInteractions();
            // A fatal error is thrown as an exception in the tests, so reaching the next statement
            // means the bad action was accepted.
            ADD_FAILURE() << row.action;
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << row.action << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("/set/interaction_entity/entity.set\", line 4"),
                      std::string::npos)
                << e.what();
        }
        // Clears whatever was loaded before the error, so that one row cannot influence the next.
        Interaction::ClearInteractions();
    }
}

TEST_F(StateActions, ABlastAreaIsReadInMetresHeldInUnitsAndWrittenBack)
{
    // With 20 units to the metre, 1.5 and 3 become 30 and 60, and writing divides them back. The
    // second row shows that equal radii are accepted.
    const struct
    {
        const char* text;
        float r0, r1;
        const char* written;
    } rows[] = {{"{area 1.5 3}", 30, 60, "area 1.5 3"}, {"{area 1 1}", 20, 20, "area 1 1"}};
    for (const auto& row : rows) {
        Damage::eEffectDescBlastwave desc;
        eSDLReader reader(eSDLSource{row.text});
        desc.Load(reader);
        EXPECT_FLOAT_EQ(desc.r0, row.r0) << row.text;
        EXPECT_FLOAT_EQ(desc.r1, row.r1) << row.text;
        IO::eMemoryStream stream;
        eSDLWriter writer(stream);
        desc.Save(writer);
        // The writer is closed before the stream is read, so the text is complete. The string is
        // then built from pointer and length, since the stream's data need not end in a zero.
        ASSERT_TRUE(writer.Close());
        const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        EXPECT_NE(text.find(row.written), std::string::npos) << text;
    }
}

TEST_F(StateActions, UpdateVisibilityPatchMakesAPatchForAVisibleVolumeAndForcesTheUpdate)
{
    // Static because the hook's lambda captures nothing; cleared explicitly since it keeps its
    // contents if the test is repeated in one process.
    static std::vector<std::pair<const eGameEntity*, bool>> updates;
    updates.clear();
    Entity::GameEntityServices().updateVisibilityPatch = [](eGameEntity& entity, Entity::eVisibilityPatch&,
                                                            bool force) { updates.emplace_back(&entity, force); };
    Load(R"({"generic" {on "see" {update_visibility_patch}}})");
    eGameEntity* prototype = Define("house", kHouse);
    eRefPtr<eGameEntity> house = Make(*prototype);
    // Takes visibility from every volume, the cellar included, since a single visible one is
    // enough for a patch, as "mid" shows below.
    for (const std::unique_ptr<Entity::eVolume>& volume : house->GetVolumes().Items())
        volume->SetFlag(Entity::eVolume::AbleVisible, false);
    Interaction::eInfo(house.Get()).RaiseMappedEvent("see");
    EXPECT_EQ(house->GetVisibilityPatch(), nullptr) << "no visible volume, no patch";
    EXPECT_TRUE(updates.empty());
    house->GetVolumes().FindByName(eTag("mid"))->SetFlag(Entity::eVolume::AbleVisible, true);
    Interaction::eInfo(house.Get()).RaiseMappedEvent("see");
    ASSERT_NE(house->GetVisibilityPatch(), nullptr);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, house.Get());
    EXPECT_TRUE(updates[0].second) << "argument 1";
}
