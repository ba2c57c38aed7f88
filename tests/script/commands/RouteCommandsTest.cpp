// The commands that send units and squads along waypoint routes: the
// approaches and checks of "actor_to_waypoint", squads made, started and
// dismissed, "waypoint" acting on the arriving unit or squad, and the emit
// rule that sends units let out on along a route, over units whose brains
// write down their resets.
#include "script/commands/eCmdRtFunction.h"
#include "script/commands/eHelperCommandActor.h"
#include "script/commands/eHelperCommandRoutes.h"

#include "TestSupport.h"
#include "ai/orders/eOrderEmit.h"
#include "core/XRnd.h"
#include "core/eEventMessage.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/eEntityInactive.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperWaypoint.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// Sets up the mission helpers with three waypoints and makes units whose calls are recorded. The
// tests build commands directly, fill in their fields and run them, then look at the brains'
// walkers, the squads and the log.
class RouteCommands : public ActorTest::eActorFixture
{
protected:
    // Scene ids, mission helpers and selection kinds are registered before the waypoints are read.
    // The random generators are reset so that each test starts from the same draws.
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        RegisterMissionHelpers();
        eEventMessage(1008).Send();
        Selection::RegisterSelectionKinds();
        XRnd::ResetAll();
        // "w1" at (1000, 0) and "w2" at (1000, 500) lead to each other, an endless loop. "end"
        // leads nowhere and dismisses the squad that reaches it.
        eSDLReader reader(eSDLSource{R"({waypoints
 {"w1" {position 1000 0 0} {transition "w2"}}
 {"w2" {position 1000 500 0} {transition "w1"}}
 {"end" {position 0 0 0} {commands {squad_dismiss}}}
})"});
        ReadSections(reader);
    }
    // Squads go first, while their members still exist; then the id map is emptied and the units
    // are released. The registrations are undone only after that.
    void TearDown() override
    {
        Actor::eSquad::DestroyAll();
        // The scene's id map outlives the test: no id may name a freed unit.
        for (const eRefPtr<eActor>& actor : actors)
            Scene::SetActorById(actor->GetActorId(), nullptr);
        actors.clear();
        Selection::ReleaseSelectionKinds();
        eEventMessage(1010).Send();
        ReleaseMissionHelpers();
        Scene::ReleaseSceneIds();
        // Keeps a player chosen by one test from reaching the next.
        Scene::SetCurrentPlayer(255);
        eActorFixture::TearDown();
    }
    // Makes a unit at (x, 0, 0) and enters it in the scene's id map, where "mids" selectors find
    // it. The fixture holds the reference, so the returned pointer is good until actors is
    // cleared. An id used twice in a test would replace the earlier unit in the map.
    eActor* Unit(uint16_t id, uint8_t player = 1, float x = 0.0f)
    {
        eRefPtr<eActor> actor = MakeActor(true);
        // The entity places itself: the recording chassis would keep it.
        chassis->places = false;
        actor->SetActorId(id);
        Scene::SetActorById(id, actor.Get());
        const Vector3 at(x, 0.0f, 0.0f);
        actor->SetTransform(&at, nullptr);
        actor->SetPlayer(player);
        actor->SetOperatable(true);
        // Sent last, when the id, the place and the owner are already set.
        actor->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
        actors.push_back(actor);
        return actor.Get();
    }
    // Fills a selector from script text, such as "{mids 1 2}" for the units with ids 1 and 2.
    static void Select(eSelector& selector, const char* text)
    {
        eSDLReader reader(eSDLSource{text});
        DDA::Load(selector, reader);
    }
    // Tells whether the recorded calls hold this reset at least once, which the tests take as the
    // sign of a unit put on a new route. The record is shared, so it has to be cleared just before
    // the action under test.
    static bool Reset263(const std::vector<std::string>& calls)
    {
        return std::count(calls.begin(), calls.end(), "brain.reset 263") > 0;
    }

    // Owns the units behind the raw pointers that Unit returns.
    std::vector<eRefPtr<eActor>> actors;
};

} // namespace

TEST_F(RouteCommands, ActorToWaypointSetsTheRouteAndPlacesTheUnitByItsApproach)
{
    struct Case
    {
        const char* name;
        const char* waypoint;
        int approach;
        // Also says whether the brain is reset and the walker gets its waypoint: a refused call
        // must leave both alone.
        bool result;
        // Where the unit stands right after the call: only the two teleports move it at once, to
        // "w1" at (1000, 0).
        float x, y;
        // Null leaves the log unchecked.
        const char* warning;
    };
    const Case cases[] = {
        {"walk", "w1", ApproachNone, true, 0, 0, nullptr},
        {"force: the unit stays and walks", "w1", ApproachForce, true, 0, 0, nullptr},
        {"teleport", "w1", ApproachTeleport, true, 1000, 0, nullptr},
        {"teleport & rotate", "w1", ApproachTeleportRotate, true, 1000, 0, nullptr},
        {"a missing waypoint", "gone", ApproachTeleport, false, 0, 0, "Waypoint gone not found"},
        {"no waypoint", "", ApproachNone, false, 0, 0, "ActorToWaypoint with unassigned waypoint"},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eActor* unit = Unit(id++);
        // Making the unit may have recorded calls of its own.
        ActorTest::Calls().clear();
        TestSupport::LogCapture log;
        EXPECT_EQ(ActorToWaypoint(unit, eRemapableId(c.waypoint), false, c.approach), c.result);
        EXPECT_EQ(unit->GetPosition().x, c.x);
        EXPECT_EQ(unit->GetPosition().y, c.y);
        const Helper::eWaypointIterator& walker = unit->GetBrain()->Walker();
        EXPECT_EQ(Reset263(ActorTest::Calls()), c.result);
        EXPECT_EQ(walker.to.Str(), c.result ? c.waypoint : "");
        if (c.result) {
            // The one transition of "w1".
            EXPECT_EQ(walker.next.Str(), "w2");
        }
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning)) << c.warning;
        }
    }
}

TEST_F(RouteCommands, ACloneNeedsAnInactivePrototypeAndTheTakenUnitBecomesActive)
{
    eActor* active = Unit(1);
    TestSupport::LogCapture log;
    eActor* asked = active;
    // The second argument asks for a clone, which is refused here because the unit is active.
    EXPECT_FALSE(PrepareActorForWaypoint(eRemapableId("w1"), true, nullptr, asked));
    EXPECT_TRUE(log.Contains("because it's not inactive"));

    eActor* hidden = Unit(2);
    // Sets both the inactive state and the "hidden" tag; sending the unit off must undo both.
    SetEntityInactive(hidden, true);
    EXPECT_TRUE(hidden->GetTags().Contains(eTag("hidden")));
    EXPECT_TRUE(ActorToWaypoint(hidden, eRemapableId("w1"), false, ApproachNone));
    EXPECT_FALSE(hidden->IsInactive());
    EXPECT_FALSE(hidden->GetTags().Contains(eTag("hidden")));
}

TEST_F(RouteCommands, SquadCreateNamesAnAiSidesSquadAndAddsToAnExistingOne)
{
    eActor* a = Unit(1, 1);
    eActor* b = Unit(2, 1);
    eCmd_squad_create create;
    // Units 3, 11 and 12 do not exist yet. Ids without a unit are passed over, so the same command
    // can run again later and pick up whoever has been made since.
    Select(create.selector, "{mids 1 2 3 11 12}");
    create.name = eTag("red");
    eScriptContext context;
    create.Execute(context);
    Actor::eSquad* red = Actor::eSquad::FindByName(eTag("red"));
    ASSERT_NE(red, nullptr);
    EXPECT_TRUE(red->IsMember(a));
    EXPECT_TRUE(red->IsMember(b));

    eActor* c = Unit(3, 1);
    // Units 1 and 2 are selected again together with the new one; the squad found by name takes in
    // the third.
    create.Execute(context);
    EXPECT_EQ(Actor::eSquad::FindByName(eTag("red")), red) << "the name is found, no second squad";
    EXPECT_TRUE(red->IsMember(c));

    // The local player's units: an unnamed squad, the name ignored.
    Actor::eSquad::DestroyAll();
    // The selector still lists ids 1 to 3, so they must be cleared before the units behind them
    // are released.
    for (const eRefPtr<eActor>& actor : actors)
        Scene::SetActorById(actor->GetActorId(), nullptr);
    actors.clear();
    // Units 11 and 12 belong to player 0, which makes them the local player's; the earlier ones
    // belonged to player 1.
    Scene::SetCurrentPlayer(0);
    Unit(11, 0);
    Unit(12, 0);
    create.Execute(context);
    EXPECT_EQ(Actor::eSquad::FindByName(eTag("red")), nullptr);
    ASSERT_EQ(Actor::eSquad::Count(), 1u);
    EXPECT_EQ(Actor::eSquad::GetByIndex(0)->members.size(), 2u);
}

TEST_F(RouteCommands, SquadToWaypointStartsTheNamedOrTheArrivingSquadWithItsMembersActive)
{
    eActor* a = Unit(1, 1);
    eActor* b = Unit(2, 1);
    // One member starts inactive, to show that sending the squad off makes it active.
    SetEntityInactive(b, true);
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->name = eTag("red");
    squad->AddMember(*a);
    squad->AddMember(*b);
    eCmd_squad_to_waypoint go;
    go.squad = eTag("red");
    go.waypoint = eRemapableId("w1");
    // An empty context is enough when the squad is named.
    eScriptContext none;
    go.Execute(none);
    EXPECT_EQ(squad->waypoint.CurrentName(), "w1");
    EXPECT_FALSE(b->IsInactive());

    // No name: the squad of the context, as in a waypoint's statements.
    go.squad = eTag();
    // Another waypoint than before, so that a command without effect would show.
    go.waypoint = eRemapableId("w2");
    eScriptContext arriving;
    // The squad is found through the membership of the arriving unit.
    arriving.actor = a;
    go.Execute(arriving);
    EXPECT_EQ(squad->waypoint.CurrentName(), "w2");
    go.squad = eTag("nobody");
    // The context still leads to the red squad, but a name that is given and not found does not
    // fall back to it.
    go.Execute(arriving);
    EXPECT_EQ(squad->waypoint.CurrentName(), "w2") << "an unknown name does nothing";
}

TEST_F(RouteCommands, TheWaypointCommandInAWaypointsStatementsActsOnTheArrivingUnit)
{
    eActor* arriving = Unit(1);
    eActor* other = Unit(2);
    // Both units walk the same route, so only the choice of unit can explain a difference between
    // them.
    for (eActor* unit : {arriving, other})
        ActorToWaypoint(unit, eRemapableId("w1"), false, ApproachNone);
    eCmd_waypoint command;
    // In waypoint mode the command takes its unit from the context. Mode and binding are set
    // before it executes.
    command.SetMode(Thread::ModeWaypoint);
    command.Bind();
    command.type = eCmd_waypoint::Suspend;
    eScriptContext context;
    context.actor = arriving;
    command.Execute(context);
    EXPECT_TRUE(arriving->GetBrain()->Walker().suspended);
    EXPECT_FALSE(other->GetBrain()->Walker().suspended) << "the selector is not asked";

    struct Case
    {
        int from;
        // The direction given to the command; -1 stands for none.
        int asked;
        // The waypoint the walker heads for afterwards. Stepping backward from "w1" leaves it
        // empty.
        const char* to;
        int direction;
    };
    // Resuming with the route's own direction only clears the suspension;
    // another direction steps once the new way.
    const Case cases[] = {
        {Waypoint::Forward, -1, "w1", Waypoint::Forward},
        {Waypoint::Forward, Waypoint::Forward, "w1", Waypoint::Forward},
        {Waypoint::Forward, Waypoint::Backward, "", Waypoint::Backward},
    };
    command.type = eCmd_waypoint::Resume;
    for (const Case& c : cases) {
        // Starts the route afresh, because the case before may have turned or moved the walker.
        ActorToWaypoint(arriving, eRemapableId("w1"), false, ApproachNone);
        arriving->GetBrain()->Walker().Suspend();
        command.direction = c.asked;
        command.Execute(context);
        const Helper::eWaypointIterator& walker = arriving->GetBrain()->Walker();
        EXPECT_FALSE(walker.suspended);
        EXPECT_EQ(walker.to.Str(), c.to) << c.asked;
        EXPECT_EQ(walker.direction, c.direction);
    }
}

TEST_F(RouteCommands, SquadsHoldAndGoOnThroughTheWaypointCommand)
{
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->name = eTag("red");
    squad->AddMember(*Unit(1));
    squad->AddMember(*Unit(2));
    eCmd_waypoint command;
    // Makes the command address a squad by name instead of selecting entities.
    command.who.type = Waypoint::eSelector::TypeSquad;
    command.who.squad = eTag("red");
    command.waypoint = eRemapableId("w1");
    eScriptContext none;
    // The type is left at its default here, which starts the route.
    command.Execute(none);
    EXPECT_EQ(squad->waypoint.CurrentName(), "w1");
    command.type = eCmd_waypoint::Suspend;
    command.Execute(none);
    // The hold is a number on the squad's own route: 1 after suspending, 0 again after resuming.
    EXPECT_EQ(squad->waypoint.hold, 1);
    command.type = eCmd_waypoint::Resume;
    command.direction = Waypoint::Backward;
    command.Execute(none);
    EXPECT_EQ(squad->waypoint.hold, 0);
    EXPECT_EQ(squad->waypoint.CurrentName(), "w1") << "a direction leaves the squad's route alone";

    TestSupport::LogCapture log;
    command.who.squad = eTag("blue");
    // Still a resume with a direction, now for a name that no squad has: the log must say so.
    command.Execute(none);
    EXPECT_TRUE(log.Contains("Squad \"blue\" not found"));
}

TEST_F(RouteCommands, MakeSquadGathersTheStartedUnitsUnderTheGivenName)
{
    Unit(1, 1);
    Unit(2, 1);
    eCmd_waypoint command;
    // With the type of who left at its default, the units come from this selector.
    Select(command.who.entities, "{mids 1 2}");
    command.waypoint = eRemapableId("w1");
    command.makeSquad = true;
    command.squadName = eTag("walkers");
    eScriptContext none;
    command.Execute(none);
    Actor::eSquad* squad = Actor::eSquad::FindByName(eTag("walkers"));
    ASSERT_NE(squad, nullptr);
    EXPECT_EQ(squad->members.size(), 2u);
    // The squad itself holds the route, not only its members.
    EXPECT_EQ(squad->waypoint.CurrentName(), "w1");

    // The selector still finds both units, but neither can be started towards a waypoint that does
    // not exist, and the squad is made of started units only.
    command.waypoint = eRemapableId("gone");
    command.squadName = eTag("nobody");
    TestSupport::LogCapture log;
    command.Execute(none);
    EXPECT_EQ(Actor::eSquad::FindByName(eTag("nobody")), nullptr) << "no unit started: no squad";
}

// Reaching "end" runs squad_dismiss from inside the squad's own step, so the squad loses its
// members, name and route while OnWaypointReached is still at work. The step has to finish on that
// emptied squad.
TEST_F(RouteCommands, AWaypointsStatementsThatDismissTheirOwnSquadEndItsStepSoundly)
{
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->name = eTag("red");
    squad->AddMember(*Unit(1));
    squad->AddMember(*Unit(2));
    squad->SetWaypoint("end");
    ASSERT_TRUE(squad->waypoint.HasCurrent());
    squad->OnWaypointReached();
    EXPECT_TRUE(squad->members.empty());
    EXPECT_TRUE(squad->name.IsEmpty());
    EXPECT_FALSE(squad->waypoint.HasCurrent());
    // A few more quants over all squads, to show that the emptied one does not upset later
    // updates.
    for (int i = 0; i < 3; ++i)
        Actor::eSquad::QuantAll();
}

// Applies one command to one unit per row. The first row settles the order: the tag is removed
// first and added after, so it remains. The other way round it would be gone.
TEST_F(RouteCommands, EntityStateChangesTagsFlagsAndTheInactiveStateInItsOrder)
{
    struct Case
    {
        const char* name;
        const char* add;
        const char* remove;
        // For this and the next field, -1 means leave as it is.
        int inactive;
        int impregnability;
        bool tagged;
        bool hidden;
        int impregnable;
    };
    const Case cases[] = {
        {"the same tag removed, then added again", "t", "t", -1, -1, true, false, 0},
        {"only impregnability", "", "", -1, 2, false, false, 2},
        {"inactive on: hidden with its tag", "", "", 1, -1, false, true, 0},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eActor* unit = Unit(id++);
        eTags tags;
        // Each unit starts with just this tag.
        tags.Add("t");
        unit->SetTags(tags);
        unit->SetImpregnability(0);
        eCmd_entity_state state;
        state.tagAdd = eTag(c.add);
        state.tagRemove = eTag(c.remove);
        state.inactive = c.inactive;
        state.impregnability = c.impregnability;
        eEntityTarget target;
        target.entity = unit;
        target.actor = unit;
        state.ExecuteForEntity(target);
        // A row that removes nothing keeps the starting tag, whatever its tagged field says. Rows
        // two and three have tagged false and an empty remove, so the tag is expected there as
        // well.
        EXPECT_EQ(unit->GetTags().Contains(eTag("t")), c.tagged || !*c.remove);
        EXPECT_EQ(unit->IsInactive(), c.hidden);
        // The state and the tag go together, as with SetEntityInactive.
        EXPECT_EQ(unit->GetTags().Contains(eTag("hidden")), c.hidden);
        EXPECT_EQ(unit->GetImpregnability(), c.impregnable);
    }
}

TEST_F(RouteCommands, MineStateOnAnEntityWithoutAMinePartWarnsByNameAndSkipsIt)
{
    eActor* unit = Unit(7);
    // No field needs setting: the missing mine part alone decides the outcome.
    eCmd_mine_state state;
    eEntityTarget target;
    target.entity = unit;
    TestSupport::LogCapture log;
    state.ExecuteForEntity(target);
    EXPECT_TRUE(log.Contains("without a mine part is skipped"));
    EXPECT_TRUE(log.Contains(eEntity::GetDebugName(unit)));
}

TEST_F(RouteCommands, EffectAndAnimateRefuseAnInactiveEntityByName)
{
    eActor* unit = Unit(7);
    SetEntityInactive(unit, true);
    eEntityTarget target;
    target.entity = unit;
    target.actor = unit;
    eCmd_effect effect;
    effect.effect = eTag("flash");
    eCmd_animate animate;
    animate.animation = eTag("wave");
    TestSupport::LogCapture log;
    // Each command must log its own refusal, with the name of the effect or animation and that of
    // the unit, so one capture serves both.
    effect.ExecuteForEntity(target);
    animate.ExecuteForEntity(target);
    EXPECT_TRUE(log.Contains("Can't call effect \"flash\" for inactive entity : " + eEntity::GetDebugName(unit)));
    EXPECT_TRUE(log.Contains("Can't run animation \"wave\" for inactive entity : " + eEntity::GetDebugName(unit)));
}

TEST_F(RouteCommands, AnimatePlaysWithItsFlagsAndSummarisesThem)
{
    struct Case
    {
        float speed;
        bool loop, resume;
        // Put together from parts: 0x1 to play, 0x100 for loop, 0x2 for resume, and 0x8 in place
        // of 0x1 at speed 0. Loop and resume at speed 2 give 0x103; at speed 0 they give 0x10A.
        uint32_t flags;
        const char* summary;
    };
    const Case cases[] = {
        {1.0f, false, false, 0x1, "\"wave\"1"},
        {0.5f, true, false, 0x101, "L \"wave\"0.5"},
        {2.0f, true, true, 0x103, "LR \"wave\"2"},
        // Speed 0 stops; loop and resume still add theirs.
        {0.0f, true, true, 0x10A, "S \"wave\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        eCmd_animate animate;
        animate.animation = eTag("wave");
        animate.speed = c.speed;
        animate.loop = c.loop;
        animate.resume = c.resume;
        // Read from the command's fields alone; no entity is involved.
        EXPECT_EQ(animate.PlayFlags(), c.flags);
        EditorText text;
        animate.AppendSummary(text);
        EXPECT_NE(text.Text().find(c.summary), std::string::npos) << "[" << text.Text() << "]";
    }
}

TEST_F(RouteCommands, WaitDrawsEachUnitsOwnLengthInsideTheRange)
{
    // Static, so that the lambda below can write to it without a capture. It outlives the test and
    // is therefore cleared first.
    static std::vector<float> waits;
    waits.clear();
    Actor::eBrainServices& services = Actor::BrainServices();
    // The brain services are shared by all brains. This copy puts them back at the end, or later
    // tests would get the recording wait.
    const Actor::eBrainServices kept = services;
    // Notes the length asked for and hands back a counting order in place of a real wait.
    services.wait = [](float seconds) -> eOrder* {
        waits.push_back(seconds);
        return new ActorTest::eCountOrder("wait");
    };
    eCmd_wait wait;
    {
        // "3 7" as a text: the range from the first number to the second.
        eSDLReader reader(eSDLSource{"{time \"3 7\"}"});
        DDA::Load(wait, reader);
    }
    // The range is kept as middle and half width: (3 + 7) / 2 = 5 and (7 - 3) / 2 = 2.
    EXPECT_EQ(wait.time.value, 5.0f);
    EXPECT_EQ(wait.time.spread, 2.0f);
    for (uint16_t id = 1; id <= 6; ++id) {
        eEntityTarget target;
        target.actor = Unit(id);
        target.entity = target.actor;
        wait.ExecuteForActor(target);
    }
    ASSERT_EQ(waits.size(), 6u);
    for (float w : waits) {
        // The draws lie in 5 plus or minus 2, with neither end reached.
        EXPECT_GT(w, 3.0f);
        EXPECT_LT(w, 7.0f);
    }
    EXPECT_NE(waits[0], waits[1]) << "a draw for each unit";
    // The ends of the generator's range stay strictly inside.
    const DDA::eRandomParameter unit{0.0f, 1.0f};
    // Middle 0 and spread 1 show the bare draw: the lowest bits stay above -1, the highest 24-bit
    // value stays below 1.
    EXPECT_GT(unit.FromBits(0), -1.0f);
    EXPECT_LT(unit.FromBits(0xFFFFFF), 1.0f);
    // Without a spread, the value itself and no draw.
    wait.time = DDA::eRandomParameter{4.0f, 0.0f};
    // Counted before the unit is made, so the equality below covers its making as well as the
    // wait.
    const uint32_t draws = XRnd::Current().Count();
    eEntityTarget target;
    target.actor = Unit(9);
    target.entity = target.actor;
    wait.ExecuteForActor(target);
    EXPECT_EQ(waits.back(), 4.0f);
    EXPECT_EQ(XRnd::Current().Count(), draws);
    services = kept;
}

TEST_F(RouteCommands, SquadStateSetsGuardAndMovementOnEveryMemberAndNoneChangesNothing)
{
    eActor* a = Unit(1, 1);
    eActor* b = Unit(2, 1);
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->name = eTag("red");
    squad->AddMember(*a);
    squad->AddMember(*b);
    eCmd_squad_state state;
    state.squad = eTag("red");
    eScriptContext none;
    // The whole settings word is compared, so a change to any part of it by the untouched command
    // would show.
    const uint32_t before = a->GetBrain()->settings;
    state.Execute(none);
    EXPECT_EQ(a->GetBrain()->settings, before) << "guard unset, mode and type none";

    // The three fields land in separate brain settings: guard 1 reads back as move mode 2, type 2
    // as stance code 2 and mode 6 as movement mode code 6.
    state.guard = 1;
    state.movementType = 2;
    state.movementMode = 6;
    state.Execute(none);
    for (eActor* unit : {a, b}) {
        EXPECT_EQ(unit->GetBrain()->MoveMode(), 2);
        EXPECT_EQ(unit->GetBrain()->StanceCode(), 2);
        EXPECT_EQ(unit->GetBrain()->MovementModeCode(), 6);
    }
    state.guard = 0;
    // With -1 for type and mode, this run changes the guard alone.
    state.movementType = -1;
    state.movementMode = -1;
    state.Execute(none);
    EXPECT_EQ(b->GetBrain()->MoveMode(), 0);
    EXPECT_EQ(b->GetBrain()->MovementModeCode(), 6) << "none leaves the mode";
    EditorText text;
    state.AppendSummary(text);
    EXPECT_NE(text.Text().find("red"), std::string::npos);
    // The mark of guard switched off.
    EXPECT_NE(text.Text().find("G-"), std::string::npos);
}

TEST_F(RouteCommands, SquadOperationsChangeMembersLeaderTaskAndName)
{
    eActor* a = Unit(1, 1);
    eActor* b = Unit(2, 1);
    eActor* c = Unit(3, 1);
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->name = eTag("red");
    squad->AddMember(*a);
    eScriptContext none;
    // Each call uses a fresh command on the same squad, so nothing but the squad carries over from
    // one step to the next. A null select leaves the selector as it was constructed.
    const auto run = [&none](int operation, const char* select) {
        eCmd_squad command;
        command.operation = operation;
        command.name = eTag("red");
        if (select)
            Select(command.selector, select);
        command.Execute(none);
    };
    run(eCmd_squad::Add, "{mids 2 3}");
    EXPECT_EQ(squad->members.size(), 3u);
    // Replaces the members, where Add extends them: of the three only unit 3 is left.
    run(eCmd_squad::Assign, "{mids 3}");
    ASSERT_EQ(squad->members.size(), 1u);
    EXPECT_EQ(squad->members.front().actor, c);
    // An empty selection makes the first member the leader.
    run(eCmd_squad::CommanderSet, "{mids 99}");
    EXPECT_EQ(squad->commander, c);
    // Unit 2 lost its place through the assignment, so being named leader has to bring it back
    // into the squad.
    run(eCmd_squad::CommanderSet, "{mids 2}");
    EXPECT_EQ(squad->commander, b);
    EXPECT_TRUE(squad->IsMember(b)) << "a leader joins";
    run(eCmd_squad::CommanderDrop, nullptr);
    EXPECT_EQ(squad->commander, nullptr);
    run(eCmd_squad::Exclude, "{mids 2}");
    EXPECT_FALSE(squad->IsMember(b));
    // Empties the squad but leaves it registered, so it can still be found by name until the name
    // itself is dropped.
    run(eCmd_squad::Dismiss, nullptr);
    EXPECT_TRUE(squad->members.empty());
    EXPECT_EQ(Actor::eSquad::FindByName(eTag("red")), squad) << "the name stays";
    run(eCmd_squad::DropName, nullptr);
    EXPECT_EQ(Actor::eSquad::FindByName(eTag("red")), nullptr);
    (void)a;
}

TEST_F(RouteCommands, SquadCommandsOfferTheWaypointSourceWhichSelectsTheArrivingUnitOnlyWithAContext)
{
    eActor* arriving = Unit(1, 1);
    // A bystander, there to show that the waypoint source picks the arriving unit and nobody else.
    Unit(2, 1);
    eCmd_squad_create create;
    eCmd_squad add;
    for (const eSelector* selector : {&create.selector, &add.selector})
        EXPECT_EQ(selector->offeredSources, 6 | 8) << "standart, advanced and waypoint";

    // "squad_create" selects without a context: a waypoint source finds nobody.
    Select(create.selector, "{source waypoint}");
    create.name = eTag("red");
    eScriptContext context;
    // The context is complete, with waypoint and unit. That "squad_create" still finds nobody is
    // due to the command, which does not pass it on to its selector.
    context.waypoint = Waypoints().Find(eRemapableId("w1"));
    ASSERT_NE(context.waypoint, nullptr);
    context.actor = arriving;
    create.Execute(context);
    EXPECT_EQ(Actor::eSquad::FindByName(eTag("red")), nullptr);

    // "squad" selects with it: the arriving unit joins.
    Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
    squad->name = eTag("red");
    add.operation = eCmd_squad::Add;
    add.name = eTag("red");
    Select(add.selector, "{source waypoint}");
    add.Execute(context);
    ASSERT_EQ(squad->members.size(), 1u);
    EXPECT_EQ(squad->members.front().actor, arriving);
}

TEST_F(RouteCommands, TheEmitRuleLeadsToItsWaypointAndSendsTheUnitOnAlongTheRoute)
{
    struct Case
    {
        const char* waypoint;
        // The point the rule leads to: the place of "w2", or the zero point when the waypoint is
        // unset or not found.
        float x, y;
        const char* warning;
    };
    const Case cases[] = {
        {"w2", 1000, 500, nullptr},
        {"", 0, 0, nullptr},
        {"gone", 0, 0, "Waypoint gone not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waypoint);
        eEmitToWaypoint rule;
        rule.waypoint = eRemapableId(c.waypoint);
        TestSupport::LogCapture log;
        EXPECT_EQ(rule.GetPoint().x, c.x);
        EXPECT_EQ(rule.GetPoint().y, c.y);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(c.warning));
        }
        // The row's index gives the ids 10, 11 and 12. The subtraction works because c refers to
        // the array's own element.
        eActor* unit = Unit(uint16_t(10 + (&c - cases)));
        ActorTest::Calls().clear();
        rule.SendOn(*unit);
        // Expected for "gone" too: a name that is not found still resets the brain here, and only
        // an empty one leaves it alone.
        EXPECT_EQ(Reset263(ActorTest::Calls()), *c.waypoint != 0) << "no waypoint, no new route";
        // Picks the row whose waypoint exists.
        if (*c.waypoint == 'w') {
            EXPECT_EQ(unit->GetBrain()->Walker().to.Str(), std::string("w2"));
        }
    }
}

TEST_F(RouteCommands, TheEmitRuleIsMadeByNameAndKeepsItsWaypointAndForceInItsSavedForm)
{
    struct Case
    {
        const char* text;
        // What is kept is 0 or 1, so the 7 in the third row becomes 1.
        uint8_t force;
    };
    // The number after the name is optional: missing or not 0 forces.
    const Case cases[] = {{"\"w1\" 0", 0}, {"\"w1\" 1", 1}, {"\"w1\" 7", 1}, {"\"w1\"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The rule is made from the lower-case form of its type's name. Adopt takes over the
        // reference that comes with the new object.
        eRefPtr<Order::eEmitTo> made = eRefPtr<Order::eEmitTo>::Adopt(Order::CreateEmitTo("eemittowaypoint"));
        ASSERT_NE(made.Get(), nullptr);
        // Unchecked, but right for this name.
        auto* rule = static_cast<eEmitToWaypoint*>(made.Get());
        eSDLReader reader(eSDLSource{c.text});
        rule->Load(reader);
        EXPECT_EQ(rule->waypoint.Str(), std::string("w1"));
        EXPECT_EQ(rule->force, c.force);
        IO::eMemoryStream stream(64);
        {
            eSDLWriter writer(stream);
            rule->Save(writer);
            writer.Close();
        }
        const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        // The number is optional when read but written each time: a text with only the name is
        // saved with a 1 after it.
        EXPECT_NE(saved.find(std::string("\"w1\" ") + (c.force ? "1" : "0")), std::string::npos) << saved;
    }
}

TEST_F(RouteCommands, EmitSummariesNameTheModeOrTheCrewThenTheWaypoint)
{
    struct Case
    {
        const char* text;
        const char* summary;
    };
    const Case cases[] = {
        {"{waypoint \"w1\"}", "all =>w1"},
        {"{waypoint \"w1\"} {emit {mode passengers} {count 2}}", "passengers =>w1"},
        {"{emit {mode crew}}", "crew =>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Made by name and loaded from text, as a mission's own commands are, instead of setting
        // fields directly.
        std::unique_ptr<eCommand> command(CreateCommand("emit", 0));
        ASSERT_NE(command, nullptr);
        eSDLReader reader(eSDLSource{c.text});
        DDA::Load(*command, reader);
        EditorText text;
        command->AppendSummary(text);
        EXPECT_NE(text.Text().find(c.summary), std::string::npos) << text.Text();
    }
}

TEST_F(RouteCommands, AnEmitOrderKeepsItsUnitsAndItsRuleInItsSavedForm)
{
    eRefPtr<eEmitToWaypoint> rule = eRefPtr<eEmitToWaypoint>::Adopt(new eEmitToWaypoint());
    rule->waypoint = eRemapableId("w2");
    // Only ids are stored, so units 5 and 6 need not exist.
    std::unique_ptr<Order::eEmit> order(Order::eEmit::CreateForUnits(std::vector<uint16_t>{5, 6}, rule.Get()));
    IO::eMemoryStream stream(128);
    {
        eSDLWriter writer(stream);
        order->Save(writer);
        writer.Close();
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    Order::eEmit loaded;
    eSDLReader reader(eSDLSource{saved});
    loaded.Load(reader);
    // An order made from a list has neither count nor kind, and both read back as -1.
    EXPECT_EQ(loaded.count, -1);
    EXPECT_EQ(loaded.mode, -1);
    EXPECT_EQ(loaded.unitIds, (std::vector<uint16_t>{5, 6}));
    ASSERT_NE(loaded.rule.Get(), nullptr) << saved;
    // The rule must come back as the same type for this cast to hold, with its waypoint intact.
    EXPECT_EQ(static_cast<const eEmitToWaypoint*>(loaded.rule.Get())->waypoint.Str(), std::string("w2"));

    // A list that selected nobody stays a list: read back it still lets out
    // nobody, unlike an order by kind.
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed);
        std::unique_ptr<Order::eEmit> made(listed ? Order::eEmit::CreateForUnits(std::vector<uint16_t>{}, nullptr)
                                                  : Order::eEmit::Create(-1, Order::eEmit::KindAll, nullptr));
        IO::eMemoryStream out(128);
        {
            eSDLWriter writer(out);
            made->Save(writer);
            writer.Close();
        }
        Order::eEmit back;
        eSDLReader again(eSDLSource{std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()))});
        back.Load(again);
        // The list of ids is empty in both rounds, so only the sign of the mode tells a list that
        // holds nobody from an order by kind.
        EXPECT_EQ(back.mode < 0, listed);
        EXPECT_TRUE(back.unitIds.empty());
    }
}
