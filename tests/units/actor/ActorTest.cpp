/*
 * Drives actors through steps, messages, orders, changes of side, loading and saving, and compares
 * what their parts did with a written list. The parts and the event hook note their calls as short
 * texts in the list behind Calls(), so a test clears it right before the action it looks at. The
 * fixture's pointers such as brain and chassis belong to the actor made last. Tests that need a
 * definition write its text, register it with Define and copy it with Make. Game time, player
 * relations and service hooks are shared state, and place links to local carriers are cut before
 * the carriers go.
 */
#include "tests/units/ActorTestSupport.h"

#include "core/eCRC32.h"
#include "core/eEventable.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDARequest.h"
#include "data/eDDAService.h"
#include "data/eDDATypeRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/eEntityServices.h"
#include "entity/physics/ePlacement.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneState.h"
#include "units/eUnitCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace ActorTest;

namespace {

using Calls_t = std::vector<std::string>;

// A vitality extender whose state a test sets (1 dead, 4 senseless).
class eVitality : public Entity::eExtender
{
public:
    // Taking the vitality slot makes the actor's code find this extender when it asks for the
    // vitality.
    int GetCacheSlot() const override { return SlotVitality; }
    eResource* CreateEmpty() const override { return new eVitality(); }
    uint32_t state = 0;
};

// Adds a vitality that tests control to the actor fixture: writing a number into the extender is
// enough to make an actor dead or senseless for the operability and order checks.
class Actors : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Entity::RegisterExtender(m_vitalityKind, "vitality", []() -> Entity::eExtender* { return new eVitality(); });
        // The cast is unchecked. It holds because the one kind registered under "vitality" here is
        // eVitality; another kind under that name would be read as the wrong type.
        Entity::GameEntityServices().vitalityState = [](const Entity::eExtender& e) {
            return static_cast<const eVitality&>(e).state;
        };
    }
    eVitality& Vitality(eActor& actor)
    {
        // Creates the extender at the first use, so an actor whose vitality no test asked for has
        // none from here.
        return *static_cast<eVitality*>(actor.GetOrCreateExtender(eTag("vitality")));
    }
    void AdvanceTo(int32_t time)
    {
        // Sets an absolute time, not a step: AdvanceTo(1000) followed by AdvanceTo(1400) lets 400
        // pass.
        eQuantControl::Instance().SetGameTime(time);
    }
    Entity::eExtenderRegistration m_vitalityKind;
};

} // namespace

TEST_F(Actors, TheStepRunsThePartsInOrderEachUnderItsFrame)
{
    eRefPtr<eActor> actor = MakeActor();
    // News from the sensor is one of the two reasons for the "bup" entry; the other is the request
    // flag set further down.
    sensor->changed = true;
    Calls().clear();
    actor->Quant();
    // Each entry is the part, then "@", then the debug frames open while it ran. Comparing the
    // whole list checks the order of the parts and their frames in one go.
    EXPECT_EQ(Calls(), (Calls_t{"chs@scene:quant:actor:chs", "sen@scene:quant:actor:sen", "bup@scene:quant:actor:bup",
                                "buq@scene:quant:actor:buq", "wpn@scene:quant:actor:wpn"}));

    // Without news from the sensor the brain updates only when asked to.
    sensor->changed = false;
    Calls().clear();
    actor->Quant();
    EXPECT_EQ(Calls(), (Calls_t{"chs@scene:quant:actor:chs", "sen@scene:quant:actor:sen", "buq@scene:quant:actor:buq",
                                "wpn@scene:quant:actor:wpn"}));
    // The request counts for one step: the step that serves it clears the flag again. In the list
    // "bup" is then third, at index 2, behind the chassis and the sensor.
    brain->flags |= Actor::eBrain::FlagUpdateRequested;
    Calls().clear();
    actor->Quant();
    EXPECT_EQ(Calls().at(2), "bup@scene:quant:actor:bup");
    EXPECT_FALSE(brain->flags & Actor::eBrain::FlagUpdateRequested);
    EXPECT_EQ(Core::eDebugStack::Get()->Depth(), 0u) << "every frame popped";
}

TEST_F(Actors, AnInactiveActorOnlyClearsItsNewMotion)
{
    eRefPtr<eActor> actor = MakeActor();
    actor->SetInactive(true);
    chassis->signals = Actor::eChassis::SignalMoving;
    Calls().clear();
    actor->Quant();
    // The message is built only when the expectation fails, which means the list has an entry, so
    // front() is not called on an empty list.
    EXPECT_TRUE(Calls().empty()) << Calls().front();
    // The step still clears the motion word of an inactive actor, so old motion is not left over
    // for the time it becomes active again.
    EXPECT_EQ(chassis->signals, 0u);
}

TEST_F(Actors, CommittedMotionIsAnnouncedAsInteractionEvents)
{
    eRefPtr<eActor> actor = MakeActor();
    chassis->signals = Actor::eChassis::SignalMoving | Actor::eChassis::SignalEngine;
    // Reporting compares the new motion word with the one sent last. From nothing to moving and
    // engine gives two events, and "=1" is the forward direction.
    chassis->ReportSignals();
    EXPECT_EQ(Calls(), (Calls_t{"event move on =1", "event engine on"})) << "no terrain table: no terrain event";
    Calls().clear();
    // The engine bit is unchanged and the moving bit is gone, so just "move off" is raised. The
    // direction in it is still that of the motion that ended.
    chassis->signals = Actor::eChassis::SignalEngine;
    chassis->ReportSignals();
    EXPECT_EQ(Calls(), (Calls_t{"event move off =1"}));
}

TEST_F(Actors, AnOrderIsTakenOrRefusedAndARefusedOneIsGoneAtOnce)
{
    struct eCase
    {
        const char* name;
        bool brain, dead, inactive;
        int link; // place kind, 0 unlinked
        int flags;
        bool accepted, warned;
    };
    // Flags 1 and 2 each name a place in the stack, and flag 8 lets a linked actor take the order:
    // 9 is 8 with 1. Among the refusals just the linked and the inactive actor write a warning.
    const eCase cases[] = {
        {"no brain", false, false, false, 0, 0, false, false},
        {"dead", true, true, false, 0, 0, false, false},
        {"inactive", true, false, true, 0, 0, false, true},
        {"linked", true, false, false, 2, 2, false, true},
        {"linked with flag 8", true, false, false, 2, 9, true, false},
        {"in a place of kind 5", true, false, false, 5, 1, true, false},
        {"free", true, false, false, 0, 2, true, false},
        // Neither at the back nor in front: the brain stops and destroys it.
        {"no place in the stack", true, false, false, 0, 0, false, false},
    };
    // Made outside the loop, so that it outlives each actor linked to it; the link is cut at the
    // end of each pass.
    eRefPtr<eGameEntity> carrier = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new actor for each case, because death, inactivity and orders would carry over. It
        // also turns the fixture's brain pointer to the actor under test.
        eRefPtr<eActor> actor = MakeActor(c.brain);
        if (c.dead)
            Vitality(*actor).state = 1;
        if (c.inactive)
            actor->SetInactive(true);
        if (c.link) {
            actor->CreatePlaceLink();
            actor->GetPlaceLink().Link(carrier.Get(), c.link);
        }
        TestSupport::LogCapture log;
        Calls().clear();
        eOrder* order = new eCountOrder("go");
        eActor::OrderMode mode;
        mode.flags = c.flags;
        // AddOrder takes the order over whether it accepts it or not. A refused order is already
        // deleted when the call returns, so after a refusal the pointer must not be followed; the
        // result tells which case it was.
        eOrder* taken = actor->AddOrder(order, mode);
        EXPECT_EQ(taken != nullptr, c.accepted);
        EXPECT_EQ(log.Contains("Attempt add order go to linked or inactive entity"), c.warned);
        if (c.accepted) {
            EXPECT_EQ(brain->GetCurrentOrder(), order);
        } else {
            EXPECT_EQ(Calls(), (Calls_t{"order.delete go"})) << "never started, deleted once";
        }
        if (c.link)
            actor->GetPlaceLink().Link(nullptr, 0);
    }
}

TEST_F(Actors, ADelayedOrderWaitsAndAnUndelayedOneQueuesBehindIt)
{
    eRefPtr<eActor> actor = MakeActor();
    eActor::OrderMode later;
    later.delay = 100;
    later.flags = 1;
    eActor::OrderMode now;
    now.flags = 1;
    actor->AddOrder(new eCountOrder("first", 2), later);
    actor->AddOrder(new eCountOrder("second", 2), now);
    EXPECT_EQ(brain->GetCurrentOrder(), nullptr);
    // Although it has no delay, the second order joins the timed list. Going straight to the stack
    // it would overtake the order given before it.
    EXPECT_EQ(brain->TimedCount(), 2u) << "the undelayed order waits behind the timed one";
    Calls().clear();
    // The first order is due at exactly 100, its delay counted from time 0, and this quant moves
    // it to the stack.
    AdvanceTo(100);
    brain->Quant();
    // Flag 1 alone: the second waits while the stack holds the first.
    EXPECT_EQ(brain->TimedCount(), 1u);
    ASSERT_NE(brain->GetCurrentOrder(), nullptr);
    EXPECT_STREQ(brain->GetCurrentOrder()->GetName(), "first");
    EXPECT_EQ(brain->GetOrders().Count(), 1u);
    // Timed orders are dispatched before the stack is executed. This quant still finds the first
    // order on the stack, keeps the second waiting, and then runs the first to its end.
    brain->Quant();
    EXPECT_EQ(brain->TimedCount(), 1u) << "the first ended in this quant's execution";
    // Now the stack is empty when the dispatch looks, so the second order leaves the timed list.
    brain->Quant();
    EXPECT_EQ(brain->TimedCount(), 0u);
    ASSERT_NE(brain->GetCurrentOrder(), nullptr);
    EXPECT_STREQ(brain->GetCurrentOrder()->GetName(), "second") << "dispatched once the stack ran empty";

    // Flag 4 resets the brain first: the current order ends.
    eActor::OrderMode reset;
    reset.flags = 4 | 1;
    Calls().clear();
    actor->AddOrder(new eCountOrder("third"), reset);
    // The reset is noted before anything else, so the old order is gone before the new one is
    // added, and the count below is 1 and not 2.
    EXPECT_EQ(Calls().front(), "brain.reset 1159");
    EXPECT_EQ(brain->GetOrders().Count(), 1u);
    EXPECT_STREQ(brain->GetCurrentOrder()->GetName(), "third");
}

TEST_F(Actors, TheRandomDelayIsBelowASecondFromTheTaggedDraw)
{
    // One draw could lie in the range by chance, so the bounds are checked on fifty: 0 is allowed,
    // 1000 is not.
    for (int i = 0; i < 50; ++i) {
        eActor::OrderMode mode;
        mode.SetRandomDelay();
        EXPECT_GE(mode.delay, 0);
        EXPECT_LT(mode.delay, 1000);
    }
}

TEST_F(Actors, MessagesReachTheirParts)
{
    struct eCase
    {
        int32_t type;
        // The two message values. For message 22 the first is the kind of motion and the second
        // its new value, so 2, 1 is "accelerate on" and 3, 0 is "brake off".
        intptr_t a, b;
        Calls_t calls;
    };
    // An empty list is a check too: message 9 must reach none of the recording parts.
    const std::vector<eCase> cases = {
        // Mask 1991 holds 0x40: the brain clears the sensor's subjects as well.
        {3, 0, 0, {"brain.reset 1991", "sensor.clear", "chassis.detach", "sensor.clear", "weaponry.stop"}},
        {4, 0, 0, {"cover.release"}},
        {6, 0, 0, {"chassis.reset", "weaponry.recheck", "sensor.rebind"}},
        {9, 0, 0, {}},
        {12, 1, 0, {"brain.simulated 1", "chassis.simulated 1"}},
        {19, 4, 5, {"chassis.notice 19 4 5"}},
        {29, 6, 7, {"chassis.notice 29 6 7"}},
        {22, 2, 1, {"event accelerate on"}},
        {22, 3, 0, {"event brake off"}},
        {22, 6, 3, {"event swim on"}},
        {22, 0, 1, {"event turn on =1"}},
        {22, 7, 0, {"event movement_mode_changed 'none'"}},
        // Not moving: the terrain change raises nothing.
        {11, 0x0101, 0x0202, {"chassis.terrain 2"}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.type);
        // A new actor for each message, since a reset or a simulation switch would change how the
        // next message is taken.
        eRefPtr<eActor> actor = MakeActor();
        Calls().clear();
        actor->SendMessage(c.type, c.a, c.b);
        EXPECT_EQ(Calls(), c.calls);
    }

    // Message 0 gives "select" and "unmask"; 2 takes another actor's player.
    eRefPtr<eActor> actor = MakeActor();
    actor->SendMessage(0);
    EXPECT_EQ(actor->Abilities().JoinNames(' '), "select unmask");
    eRefPtr<eActor> other = MakeActor();
    other->SetPlayer(2);
    // Message 2 carries the other actor's address in its integer value, so that actor has to be
    // alive during the call.
    actor->SendMessage(2, reinterpret_cast<intptr_t>(other.Get()));
    EXPECT_EQ(actor->GetPlayer(), 2);

    // While moving, a changed terrain pair leaves the old types and enters the new.
    chassis = static_cast<eRecChassis*>(&actor->GetChassis());
    // Terrain events depend on the motion word already sent. Setting it directly makes the actor
    // count as moving without raising a move event first.
    chassis->sentSignals = Actor::eChassis::SignalMoving;
    Calls().clear();
    // The low byte is the pp type and the high byte the fx type: 0x0101 to 0x0102 changes pp from
    // 1 to 2 and leaves fx at 1. The chassis gets the new low byte.
    actor->SendMessage(11, 0x0101, 0x0102);
    EXPECT_EQ(Calls(), (Calls_t{"chassis.terrain 2"})) << "the type has no terrain table";
}

// The description of a type that binds every actor event: numbers from 10
// on, terrain rows for pp 1 leave, pp 2 enter, fx 0 enter and leave.
static Interaction::eEntityInfo& BoundDescription()
{
    // Built once and kept for the whole run, because the actors' generic data store its address.
    static Interaction::eEntityInfo type = [] {
        using namespace Interaction;
        Interaction::eEntityInfo t;
        // Numbers follow the order of the list below: operatable on is 10, move on 14, turn on 16,
        // swim on 24 and the mode change 26. Moving or inserting an entry shifts the numbers that
        // the tests expect.
        uint8_t n = 10;
        for (int fixed : {FixedOperatableOn, FixedOperatableOff, FixedRepair, FixedBreak, FixedMoveOn, FixedMoveOff,
                          FixedTurnOn, FixedTurnOff, FixedBrakeOn, FixedBrakeOff, FixedAccelerateOn, FixedAccelerateOff,
                          FixedEngineOn, FixedEngineOff, FixedSwimOn, FixedSwimOff, FixedMovementModeChanged})
            t.SetFixed(fixed, n++);
        // The values are the layer (0 for pp, 1 for fx), the terrain type, whether it is entered,
        // and the event number.
        t.AddTerrainEvent(0, 1, false, 40);
        t.AddTerrainEvent(0, 2, true, 41);
        t.AddTerrainEvent(1, 0, true, 50);
        t.AddTerrainEvent(1, 0, false, 51);
        return t;
    }();
    return type;
}

// An actor of a type with that description; its events note their numbers.
static eRefPtr<eActor> Described(eRefPtr<eActor> actor)
{
    actor->SendMessage(eGameEntity::MsgPrototypeCreated);
    // The type is set by hand instead of being looked up, and the generation stored with it marks
    // the pointer as belonging to the present tables.
    actor->GetGeneric().interactionType = &BoundDescription();
    actor->GetGeneric().interactionGeneration = Interaction::Generation();
    // Adds " #" and the number to the event's text, so the tests see which bound event was chosen
    // as well as its name. The hook is shared and applies to each actor from then on.
    Actor::ActorServices().interactionRaised = [](eActor&, const char* event, uint8_t number,
                                                  const Interaction::eInfo& info) {
        Note(EventText(event, info) + " #" + std::to_string(number));
    };
    return actor;
}

TEST_F(Actors, MotionEventsTakeTheirNumbersAndCarryTheirValues)
{
    struct eCase
    {
        intptr_t kind, value;
        uint32_t motion; // the chassis's committed word
        int mode;
        Calls_t calls;
    };
    const uint32_t moving = Actor::eChassis::SignalMoving, backward = Actor::eChassis::SignalBackward;
    // Kinds 0 and 1 are the two turning directions and give =1 and =-1. For swimming the value is
    // a level: 3 switches it on, 1 off. Kind 8 is unknown and raises nothing.
    const std::vector<eCase> cases = {
        // Turning and moving raise the terrain rows of the pair under the actor (0, 0) after them.
        {0, 1, moving, 1, {"event turn on =1 #16", "event terrain_fx \"\" enter #50"}},
        {1, 1, 0, 1, {"event turn on =-1 #16", "event terrain_fx \"\" leave #51"}},
        {1, 0, 0, 1, {"event turn off =-1 #17", "event terrain_fx \"\" leave #51"}},
        {4, 1, moving, 1, {"event move on =1 #14", "event terrain_fx \"\" enter #50"}},
        {4, 1, moving | backward, 1, {"event move on =-1 #14", "event terrain_fx \"\" enter #50"}},
        {4, 0, 0, 1, {"event move off =1 #15", "event terrain_fx \"\" leave #51"}},
        {2, 1, 0, 1, {"event accelerate on #20"}},
        {2, 0, 0, 1, {"event accelerate off #21"}},
        {3, 1, 0, 1, {"event brake on #18"}},
        {5, 0, 0, 1, {"event engine off #23"}},
        {6, 3, 0, 1, {"event swim on #24"}},
        {6, 1, 0, 1, {"event swim off #25"}},
        // The movement mode by name while moving, else "none".
        {7, 0, moving, 5, {"event movement_mode_changed 'assault' #26"}},
        {7, 0, moving, 0, {"event movement_mode_changed 'slow' #26"}},
        {7, 0, moving, -1, {"event movement_mode_changed 'none' #26"}},
        {7, 0, 0, 5, {"event movement_mode_changed 'none' #26"}},
        {8, 1, moving, 1, {}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value << " motion " << c.motion);
        eRefPtr<eActor> actor = Described(MakeActor());
        // The sent motion word, not the message, gives the sign of a move and the direction of the
        // terrain rows. Turning with the value 1 at motion 0 still raises "leave" #51, while
        // turning with the moving bit set raises "enter" #50.
        chassis->sentSignals = c.motion;
        chassis->movementMode = c.mode;
        Calls().clear();
        actor->SendMessage(eActor::MsgMotionChanged, c.kind, c.value);
        EXPECT_EQ(Calls(), c.calls);
    }
}

TEST_F(Actors, TerrainEventsAreRaisedByTypeAndDirectionWhileMoving)
{
    eRefPtr<eActor> actor = Described(MakeActor());
    Calls().clear();
    // The chassis is told of the new ground even at rest; the moving bit decides on the events
    // alone.
    actor->SendMessage(eActor::MsgTerrainChanged, 0x0001, 0x0002);
    EXPECT_EQ(Calls(), (Calls_t{"chassis.terrain 2"})) << "standing still";
    chassis->sentSignals = Actor::eChassis::SignalMoving;
    struct eCase
    {
        intptr_t before, after;
        Calls_t calls;
    };
    // The last case shows the full order: 0x0301 to 0x0002 leaves pp 1 (#40), enters pp 2 (#41)
    // and enters fx 0 (#50). Leaving fx 3 has no row and raises nothing.
    const std::vector<eCase> cases = {
        // pp 1 to 2: a row for leaving 1 and one for entering 2; fx stays 0.
        {0x0001, 0x0002, {"chassis.terrain 2", "event terrain_pp \"\" leave #40", "event terrain_pp \"\" enter #41"}},
        // Back from 2 to 1: neither leaving 2 nor entering 1 has a row.
        {0x0002, 0x0001, {"chassis.terrain 1"}},
        // fx 0 to 3 and back: only type 0 has rows.
        {0x0001, 0x0301, {"chassis.terrain 1", "event terrain_fx \"\" leave #51"}},
        {0x0301, 0x0001, {"chassis.terrain 1", "event terrain_fx \"\" enter #50"}},
        // Both change: pp first.
        {0x0301, 0x0002, {"chassis.terrain 2", "event terrain_pp \"\" leave #40", "event terrain_pp \"\" enter #41",
                          "event terrain_fx \"\" enter #50"}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.before << " to " << c.after);
        // One actor serves all the cases here, since the message carries both the old and the new
        // pair; just the notes have to be cleared.
        Calls().clear();
        actor->SendMessage(eActor::MsgTerrainChanged, c.before, c.after);
        EXPECT_EQ(Calls(), c.calls);
    }
}

TEST_F(Actors, ADefinitionWithASensorListensForSignalsAndItsCopiesToo)
{
    eGameEntity* ears = Define("ears", "{actor {Sensor}}");
    eGameEntity* deaf = Define("deaf", "{actor}");
    EXPECT_TRUE(ears->IsListening());
    EXPECT_FALSE(deaf->IsListening()) << "no sensor, no hearing";
    // Checks a copy as well, since a unit in play is made from its definition and must have the
    // hearing without reading the block again.
    EXPECT_TRUE(Make(*ears)->IsListening());
    EXPECT_FALSE(Make(*deaf)->IsListening());
}

TEST_F(Actors, FocusedActorsPassTheirChangesToTheInterface)
{
    eTestControl control;
    Actor::ControlServices().control = &control;
    struct eLog : eEventable
    {
        eLog()
        {
            // Subscribes to just the ids that the five messages below are expected to raise;
            // another id would not reach this log.
            for (int32_t id : {1001, 1002, 1003, 1004, 1006})
                Subscribe(id);
        }
        void OnEvent(eEventMessage& message) override { ids.push_back(message.id); }
        std::vector<int32_t> ids;
    } log;
    eRefPtr<eActor> actor = MakeActor();
    for (int32_t type : {16, 17, 23, 25, 26})
        actor->SendMessage(type);
    EXPECT_TRUE(log.ids.empty()) << "not the active entity";
    control.active = actor.Get();
    for (int32_t type : {16, 17, 23, 25, 26})
        actor->SendMessage(type);
    // The ids follow the order of the messages: 16 gives 1001, 17 gives 1006, 23 gives 1004, 25
    // gives 1003 and 26 gives 1002.
    EXPECT_EQ(log.ids, (std::vector<int32_t>{1001, 1006, 1004, 1003, 1002}));
}

TEST_F(Actors, OperabilityChangesAnnounceThemselvesOnce)
{
    eRefPtr<eActor> actor = MakeActor();
    Calls().clear();
    // Works the state out anew and announces it only when it differs from the stored one, which is
    // why the second call further down is silent.
    actor->UpdateOperatable();
    EXPECT_TRUE(actor->IsOperatable());
    EXPECT_EQ(Calls(), (Calls_t{"brain.operatable 1", "event operatable on"}));
    Calls().clear();
    actor->UpdateOperatable();
    EXPECT_TRUE(Calls().empty());
    // A senseless actor stops acting: the brain hears it first, then the sensor is cleared and the
    // weaponry reset, and the event comes last, when the parts are already quiet.
    Vitality(*actor).state = 4;
    actor->UpdateOperatable();
    EXPECT_FALSE(actor->IsOperatable());
    EXPECT_EQ(Calls(), (Calls_t{"brain.operatable 0", "sensor.clear", "weaponry.reset", "event operatable off"}));
    // Without a brain an actor never acts.
    eRefPtr<eActor> brainless = MakeActor(false);
    // Asks the computation itself, so the answer does not depend on a stored flag.
    EXPECT_FALSE(brainless->ComputeOperatable());
}

TEST_F(Actors, SettingThePlayerOfAnActorThatHadNoneOnlyStoresIt)
{
    eRefPtr<eActor> actor = MakeActor();
    Calls().clear();
    actor->SetPlayer(1);
    EXPECT_TRUE(Calls().empty()) << Calls().front();
    EXPECT_EQ(actor->GetPlayer(), 1);
    // The mask player follows the player when it is set. It may differ after SetMaskPlayer, until
    // the next SetPlayer overwrites it, as checked below with 2 and then 0.
    EXPECT_EQ(actor->GetMaskPlayer(), 1);
    actor->SetMaskPlayer(2);
    Calls().clear();
    actor->SetPlayer(0);
    // A real change of side makes the actor drop what it was doing for the old one, through its
    // brain, sensor and weaponry.
    EXPECT_EQ(Calls(), (Calls_t{"brain.reset 64", "sensor.clear", "weaponry.reset"}));
    EXPECT_EQ(actor->GetMaskPlayer(), 0);
    Calls().clear();
    // Player 0 is set already, so this does nothing; the shortcut keeps an unneeded reset away
    // from the brain.
    actor->SetPlayerIfDifferent(0);
    EXPECT_TRUE(Calls().empty());
    // Without a brain the sensor forgets what it saw.
    eRefPtr<eActor> brainless = MakeActor(false);
    // The first player after none is just stored. It is needed here so that the next call counts
    // as a change of side.
    brainless->SetPlayer(1);
    Calls().clear();
    brainless->SetPlayer(2);
    EXPECT_EQ(Calls(), (Calls_t{"sensor.clear", "weaponry.reset"}));
}

TEST_F(Actors, FogFollowsSideVisorAndReveal)
{
    eRefPtr<eActor> actor = MakeActor();
    actor->UpdateOperatable();
    actor->SetPlayer(1);
    // A reveal state starts fully revealed and fades from time 0, so the clock is moved well past
    // the fade before the enemy can count as unseen.
    AdvanceTo(1000);
    EXPECT_TRUE(actor->IsFogged()) << "an enemy nobody sees";
    // The visor flag lifts the fog at once and without a fade: the clock does not move between
    // these checks.
    actor->SetActorFlag(eActor::FlagInVisor, true);
    EXPECT_FALSE(actor->IsFogged());
    actor->SetActorFlag(eActor::FlagInVisor, false);
    // Revealed from 1000 until 3000. At 1400 the fade of 300 has run out and the reveal still
    // lasts.
    actor->Reveal().RevealFor(0, 2000);
    AdvanceTo(1400);
    EXPECT_FALSE(actor->IsFogged());
    actor->SetPlayer(0);
    EXPECT_FALSE(actor->IsFogged()) << "own side";
    // A human in a place of kind 5 counts by its own reveal state; anything
    // else sits in its carrier.
    eRefPtr<eGameEntity> carrier = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    actor->CreatePlaceLink();
    actor->GetPlaceLink().Link(carrier.Get(), 5);
    EXPECT_TRUE(actor->SitsInCarrier()) << "no human kind tag";
    actor->GetPlaceLink().Link(nullptr, 0);
    eGameEntity* human = Define("man", R"({actor {Props "human"}})");
    eRefPtr<eGameEntity> made = Make(*human);
    eActor* man = eActor::Cast(made.Get());
    man->CreatePlaceLink();
    man->GetPlaceLink().Link(carrier.Get(), 5);
    EXPECT_FALSE(man->SitsInCarrier());
    // Links the man to the same carrier again with another kind. Kind 2 puts even a human into the
    // carrier, so the exception belongs to kind 5 alone.
    man->GetPlaceLink().Link(carrier.Get(), 2);
    EXPECT_TRUE(man->SitsInCarrier());
    man->GetPlaceLink().Link(nullptr, 0);
}

// ---- reveal

TEST_F(Actors, TheRevealLevelFadesAndTurnsBackWithoutAJump)
{
    eActor::RevealState state;
    EXPECT_EQ(state.GetLevel(0), 1.0f) << "before any computation";
    AdvanceTo(1000);
    EXPECT_EQ(state.GetLevel(0), 0.0f) << "nobody sees it; the fade ran out long ago";
    state.ChangeObservers(0, true);
    // The fade takes 300: 100 after the observer came, the level is a third.
    AdvanceTo(1100);
    EXPECT_NEAR(state.GetLevel(0), 100.0f / 300.0f, 1e-6f);
    state.ChangeObservers(0, false);
    // The observer left at a level of 100/300, and 20 later 80/300 remain. A fade starting from
    // full would give 280/300, which is the jump this test rules out.
    AdvanceTo(1120);
    EXPECT_NEAR(state.GetLevel(0), 80.0f / 300.0f, 1e-6f) << "down from a third, not from one";
    AdvanceTo(1500);
    EXPECT_EQ(state.GetLevel(0), 0.0f);
    // These players have no entry in the table, so they read as fully revealed at any time. The
    // writes for player 255 below must be ignored and not reach past the entries.
    for (int player : {18, 100, 255})
        EXPECT_EQ(state.GetLevel(player), 1.0f);
    state.RevealFor(255, 1000);
    state.ChangeObservers(255, true);
    EXPECT_FALSE(state.IsSeenBy(255));
}

TEST_F(Actors, ARevealLastsItsTimeAndTheUpdateComesNoLaterThanItsEnd)
{
    eActor::RevealState state;
    AdvanceTo(1000);
    state.Update();
    // Without a reveal to end, the next update lies 5000 or 6000 ahead of 1000. Both values are
    // accepted.
    EXPECT_TRUE(state.nextUpdate == 6000 || state.nextUpdate == 7000) << state.nextUpdate;
    state.RevealFor(1, 2000);
    EXPECT_TRUE(state.entries[1].visible);
    // RevealFor brings the update forward to the end of the reveal, 1000 + 2000, ahead of the time
    // planned above.
    EXPECT_EQ(state.nextUpdate, 3000);
    AdvanceTo(2980);
    // An update shortly before the end would plan the next one thousands ahead; it has to be held
    // at 3000, or the entry would stay visible too long.
    state.Update();
    EXPECT_TRUE(state.entries[1].visible);
    EXPECT_EQ(state.nextUpdate, 3000) << "brought forward to the end";
    AdvanceTo(3000);
    state.Update();
    // The end does not belong to the reveal: at exactly 3000 the entry is no longer visible.
    EXPECT_FALSE(state.entries[1].visible);
}

TEST_F(Actors, AnAllysObservationCountsAsSeeingTimedByTheOwnEntry)
{
    Scene::SetPlayerRelation(2, 0, Scene::RelationAlly);
    eActor::RevealState state;
    AdvanceTo(1000);
    // Only player 2's entry changes. Player 0 sees the actor through the alliance, but the fade is
    // taken from player 0's own entry.
    state.ChangeObservers(2, true);
    EXPECT_TRUE(state.IsSeenBy(0));
    EXPECT_EQ(state.GetLevel(0), 1.0f) << "player 0's entry last changed at 0: the fade is over";
    // Player 1 has no alliance with player 2 here, so the observation is not shared with him.
    EXPECT_FALSE(state.IsSeenBy(1));
}

// ---- abilities

TEST_F(Actors, AbilityTextFormsReadAndWriteAgainstAPrototype)
{
    struct eCase
    {
        const char* text;
        const char* start;
        const char* result;
    };
    // The text is applied to the start set from left to right: a bare clear empties it, a quoted
    // name adds an ability and a quoted name with a minus takes one away. "repair" and "-fight" on
    // a set with fight leave repair. An unknown name such as "new_one" is registered while it is
    // read.
    const eCase cases[] = {
        {"clear", "select fight", ""},
        {"\"-select\"", "fight", "fight"},
        {"\"repair\" \"-fight\"", "fight", "repair"},
        {"clear \"talk\"", "crew", "talk"},
        {"\"new_one\"", "", "new_one"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.text);
        eActorAbilities set;
        set.ParseNames(c.start);
        eSDLReader reader(eSDLSource{c.text});
        set.Read(reader);
        EXPECT_EQ(set.JoinNames(' '), c.result);
    }
    // clear is a bare word, but ability names need their quotes: the same name without them stops
    // the load.
    EXPECT_FATAL(
        {
            eActorAbilities set;
            eSDLReader reader(eSDLSource{"fight"});
            set.Read(reader);
        },
        "unexpected token");

    eActorAbilities prototype, own;
    prototype.ParseNames("select fight");
    own.ParseNames("select repair");
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        // Writes just the difference from the prototype. From select, repair against select, fight
        // come "repair" and "-fight", which the reading above turns back into the same set.
        own.Write(writer, &prototype);
        // A set written against itself adds nothing, so the text searched below is still that of
        // own.
        prototype.Write(writer, &prototype);
        writer.Close();
    }
    // The text is taken after the writer has been closed and is gone, so that the stream holds all
    // of it.
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("\"repair\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"-fight\""), std::string::npos) << text;
    EXPECT_EQ(text.find("select"), std::string::npos) << "equal names are not written: " << text;
}

TEST_F(Actors, TheThirtyThirdAbilityNameIsFatal)
{
    // The table of names is shared by the whole run, so it is filled from however many names are
    // already there up to 32.
    for (int i = int(eActorAbilities::Names().size()); i < 32; ++i)
        eActorAbilities::Register(eTag("able_" + std::to_string(i)));
    // A known name is looked up before the table is checked for room, so registering it again
    // gives its old number even when the table is full.
    EXPECT_EQ(eActorAbilities::Register(eTag("select")), Actor::AbleSelect) << "a known name never is";
    EXPECT_FATAL(eActorAbilities::Register(eTag("one_too_many")), "Number of tagged flags overflow (32 is maximum)");
}

// ---- sides and crews

TEST_F(Actors, SideAndCrewTests)
{
    eRefPtr<eActor> actor = MakeActor();
    actor->SetPlayer(1);
    EXPECT_FALSE(eActor::IsPlayerSide(nullptr));
    // The current player here is 0, so an actor of player 1 is hostile. Null is on neither side:
    // both questions answer false for it.
    EXPECT_FALSE(eActor::IsPlayerSide(actor.Get()));
    EXPECT_TRUE(eActor::IsHostileToPlayer(actor.Get()));
    EXPECT_FALSE(eActor::IsHostileToPlayer(nullptr));
    // Not operatable: anyone may crew it, unless abandoned.
    EXPECT_TRUE(eActor::CanBeCrewedBy(actor.Get(), 0));
    // From here on the actor acts for itself, and just its own player may crew it until an ability
    // opens it to others.
    actor->UpdateOperatable();
    EXPECT_FALSE(eActor::CanBeCrewedBy(actor.Get(), 0));
    EXPECT_TRUE(eActor::CanBeCrewedBy(actor.Get(), 1));
    actor->Abilities().Set(Actor::AbleAllyCrew);
    EXPECT_FALSE(eActor::CanBeCrewedBy(actor.Get(), 0)) << "an enemy is no ally";
    Scene::SetPlayerRelation(1, 2, Scene::RelationAlly);
    EXPECT_TRUE(eActor::CanBeCrewedBy(actor.Get(), 2));
    actor->Abilities().Set(Actor::AbleAnyCrew);
    EXPECT_TRUE(eActor::CanBeCrewedBy(actor.Get(), 0));
    // Even with the ability for any crew, a null crew member is refused.
    EXPECT_FALSE(eActor::CanBeCrewedByActor(actor.Get(), nullptr));
    eTags abandoned;
    abandoned.Insert(eTag("abandoned"));
    // The tag wins over the abilities and the owner: the actor's own player 1, accepted above, is
    // now turned away.
    actor->SetTags(abandoned);
    EXPECT_FALSE(eActor::CanBeCrewedBy(actor.Get(), 1));

    // Control: its own player; without "select" not while the scene runs.
    eRefPtr<eActor> unit = MakeActor();
    unit->SetPlayer(0);
    EXPECT_TRUE(eActor::IsControllableByPlayer(unit.Get()));
    // Before the start a unit without "select" may be controlled, as when a scene is being edited;
    // once it runs, the ability is needed. The state is shared, so it is set back below.
    Scene::SetStarted(true);
    EXPECT_FALSE(eActor::IsControllableByPlayer(unit.Get()));
    unit->Abilities().Set(Actor::AbleSelect);
    EXPECT_TRUE(eActor::IsControllableByPlayer(unit.Get()));
    EXPECT_FALSE(eActor::IsControllableBy(unit.Get(), 1));
    Scene::SetStarted(false);
    EXPECT_FALSE(eActor::CanBeTurnedOver(unit.Get()));
}

// ---- selection

TEST_F(Actors, SelectionKeepsTheListAndTheHighlightFollowsSides)
{
    eTestControl control;
    Actor::ControlServices().control = &control;
    eRefPtr<eActor> own = MakeActor();
    own->SetPlayer(0);
    eRefPtr<eActor> enemy = MakeActor();
    enemy->SetPlayer(1);
    own->SetSelected(true);
    enemy->SetSelected(true);
    EXPECT_TRUE(control.selection.Contains(own.Get()));
    EXPECT_FALSE(control.selection.Contains(enemy.Get())) << "only the player's side enters the list";
    // False means that the entity was already listed, so this confirms the entry without adding a
    // second one.
    EXPECT_FALSE(control.selection.Set(own.Get(), true));
    own->SetSelected(false);
    EXPECT_EQ(control.selection.Size(), 0u);
    EXPECT_TRUE(Scene::NoSelectedActorOf(0));

    // Only operatable vehicles light up: blue for own, red for a revealed enemy.
    EXPECT_EQ(own->GetHighlightColor(), 0u) << "not a vehicle";
    eGameEntity* vehicle = Define("van", R"({actor {Props "vehicle"}})");
    ASSERT_NE(vehicle, nullptr);
    eRefPtr<eGameEntity> made = Make(*vehicle);
    eActor* van = eActor::Cast(made.Get());
    ASSERT_NE(van, nullptr);
    // The definition has no brain block, and without a brain the van could not become operatable,
    // nor light up.
    van->SetBrain(new eRecBrain());
    van->SetPlayer(0);
    van->Abilities().Set(Actor::AbleSelect);
    van->UpdateOperatable();
    // Colours are alpha, red, green, blue from the top byte down: 0xff0000ff is opaque blue,
    // 0xffff0000 opaque red.
    EXPECT_EQ(van->GetHighlightColor(), 0xff0000ffu);
    van->SetSelected(true);
    EXPECT_EQ(van->GetHighlightColor(), 0u) << "a selected vehicle is not highlighted";
    van->SetSelected(false);
    van->SetPlayer(1);
    // Moves the clock past the fade from the fully revealed start, so that the enemy van really is
    // unseen.
    AdvanceTo(1000);
    EXPECT_EQ(van->GetHighlightColor(), 0u) << "an enemy nobody sees";
    van->Reveal().RevealFor(0, 5000);
    // 400 after the reveal began its fade of 300 is over, so the van counts as seen and turns red.
    AdvanceTo(1400);
    EXPECT_EQ(van->GetHighlightColor(), 0xffff0000u);
    control.highlight = false;
    EXPECT_EQ(van->GetHighlightColor(), 0u);
}

// ---- components

TEST_F(Actors, WholeToDestroyedBreaksTwiceAndRestoringRepairsOnce)
{
    eGameEntity* prototype = Define("tank", R"({actor {Component "turret" {RepairTime 2.5}} {Component "track"}})");
    ASSERT_NE(prototype, nullptr);
    eRefPtr<eGameEntity> made = Make(*prototype);
    eActor* tank = eActor::Cast(made.Get());
    ASSERT_EQ(tank->Components().size(), 2u);
    Actor::eComponent* turret = tank->FindComponent(eTag("turret"));
    ASSERT_NE(turret, nullptr);
    // The definition gives seconds and the description keeps thousandths: 2.5 becomes 2500.
    EXPECT_EQ(turret->description->repairTime, 2500);
    EXPECT_EQ(turret->description.Get(), eActor::Cast(prototype)->FindComponent(eTag("turret"))->description.Get())
        << "one description for every actor of the definition";

    Calls().clear();
    // From whole to destroyed the component passes through broken, and each of the two steps
    // raises "break". The way back below is a single step with one "repair".
    Actor::eComponentGeneric::SetState(*turret, Actor::eComponentGeneric::StateDestroyed);
    EXPECT_EQ(Calls(), (Calls_t{"event break turret", "event break turret"}));
    EXPECT_TRUE(tank->AreComponentsDirty());
    Calls().clear();
    // A repair under way is set up by hand. Setting the state again ends the repair, flag and
    // remaining time, even though the state is the same and no event is raised.
    turret->flags |= Actor::eComponent::FlagRepair;
    turret->repairTimeLeft = 700;
    Actor::eComponentGeneric::SetState(*turret, Actor::eComponentGeneric::StateDestroyed);
    EXPECT_TRUE(Calls().empty()) << "the same state again raises nothing";
    EXPECT_EQ(turret->flags & Actor::eComponent::FlagRepair, 0);
    EXPECT_EQ(turret->repairTimeLeft, 0);
    Actor::eComponentGeneric::SetState(*turret, Actor::eComponentGeneric::StateWork);
    EXPECT_EQ(Calls(), (Calls_t{"event repair turret"}));
    // The step rebuilds the looks and clears both marks, the actor's and the component's. One left
    // set would make the look be built again at each step.
    tank->StepComponents();
    EXPECT_FALSE(tank->AreComponentsDirty());
    EXPECT_EQ(turret->flags & Actor::eComponent::FlagViewDirty, 0);
}

TEST_F(Actors, ComponentBlocksAreCheckedWhereTheyAreRead)
{
    EXPECT_FATAL(Define("bad", R"({actor {Component "turret" {State melted}}})"), "Invalid component state");
    EXPECT_FATAL(Define("bad2", R"({actor {Component "turret" {Colour 3}}})"), "unexpected token");
    eGameEntity* prototype = Define("gun", R"({actor {Component "barrel"}})");
    eRefPtr<eGameEntity> made = Make(*prototype);
    eActor* gun = eActor::Cast(made.Get());
    TestSupport::LogCapture log;
    // The unknown "wheel" comes first, to show that it is skipped whole and the "barrel" behind it
    // is still read.
    eSDLReader reader(eSDLSource{R"({Component "wheel" {State broken}} {Component "barrel" {State broken}})"});
    gun->Load(reader);
    EXPECT_TRUE(log.Contains("component 'wheel' not found in")) << "a scene file may not add components";
    EXPECT_EQ(gun->Components().size(), 1u);
    EXPECT_EQ(gun->Components()[0]->state, 1);
    EXPECT_TRUE(gun->AreComponentsDirty()) << "the view is rebuilt at the next step";
}

TEST_F(Actors, PlayerAndIdOutsideTheirRangeAreReportedWithTheFileAndNeverCut)
{
    {
        TestSupport::LogCapture log;
        // The values are chosen so that cutting them would give a valid result: 256 in one byte is
        // 0, and 65537 in two bytes is 1. The check has to come before the number is narrowed.
        eActor* p1 = eActor::Cast(Define("p1", "{actor {Player 256}}"));
        eActor* p2 = eActor::Cast(Define("p2", "{actor {Player 1} {MaskPlayer -1}}"));
        eActor* p3 = eActor::Cast(Define("p3", "{actor {MID 65537}}"));
        EXPECT_EQ(p1->GetPlayer(), eActor::kNoPlayer) << "256 is not player 0";
        EXPECT_EQ(p2->GetMaskPlayer(), eActor::kNoPlayer);
        EXPECT_EQ(p3->GetActorId(), 0) << "65537 is not id 1";
        EXPECT_TRUE(log.Contains("Player 256 is no player, taken as none"));
        EXPECT_TRUE(log.Contains("/entity/p1.def"));
        EXPECT_TRUE(log.Contains("Actor id 65537 lies outside every range, taken as none"));
    }
    EXPECT_FATAL(Define("p4", "{actor {PatherID \"walker\"}}"), "Unit: Wrong pather name");
    // The same error is provoked twice under different names, because each check looks for one
    // text: first the reason, then the file it was found in.
    EXPECT_FATAL(Define("p5", "{actor {Brain \"poet\"}}"), "Unknown brain");
    EXPECT_FATAL(Define("p6", "{actor {Brain \"poet\"}}"), "/entity/p6.def");
}

TEST_F(Actors, AutoOperatableAndOperatableKeywords)
{
    // The keyword alone means on; a value of 0 behind it switches the flag off.
    eGameEntity* on = Define("a1", "{actor {AutoOperatable}}");
    eGameEntity* off = Define("a2", "{actor {AutoOperatable 0}}");
    EXPECT_TRUE(eActor::Cast(on)->HasActorFlag(eActor::FlagAutoOperatable));
    EXPECT_FALSE(eActor::Cast(off)->HasActorFlag(eActor::FlagAutoOperatable));
    eRefPtr<eActor> actor = MakeActor();
    actor->SetOperatable(true);
    // Clearing after the state was set leaves the notes of the load alone to be checked.
    Calls().clear();
    eSDLReader reader(eSDLSource{"{Operatable}"});
    actor->Load(reader);
    EXPECT_EQ(Calls().at(0), "brain.operatable 1") << "message 24 even when already set";
}

// An actor operatable at the save is operatable after the load and its parts
// hear it (the brain's message 24), but "operatable on" is not raised again:
// the game raised it when the actor came to be operatable. A change in play
// raises it as before.
TEST_F(Actors, AnActorOperatableAtTheSaveRaisesNoOperatableOnAgainAtTheLoad)
{
    // Counts by the start of the text, so "operatable on" and "operatable off" both count.
    const auto raised = [] {
        return std::count_if(Calls().begin(), Calls().end(),
                             [](const std::string& call) { return call.rfind("event operatable", 0) == 0; });
    };
    eRefPtr<eActor> actor = MakeActor();
    Calls().clear();
    actor->SetOperatable(true);
    actor->SendMessage(eActor::MsgOperatableChanged);
    EXPECT_EQ(raised(), 1) << "a change in play";
    IO::eMemoryStream stream;
    {
        eSDLWriter writer(stream);
        // The block is written only as part of the game state, so the mask is set for this one
        // save and put back to 0 right after.
        Scene::SetSaveContentMask(Scene::SaveGameState);
        actor->Save(writer, 0);
        Scene::SetSaveContentMask(0);
        EXPECT_TRUE(writer.Close());
    }
    const std::string saved(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    // Confirms that a real save contains the very block the loading half reads, since that half is
    // given the block alone and not the whole saved text.
    ASSERT_NE(saved.find("{Operatable}"), std::string::npos) << saved;

    eRefPtr<eActor> loaded = MakeActor();
    Calls().clear();
    eSDLReader reader(eSDLSource{"{Operatable}"});
    loaded->Load(reader);
    EXPECT_TRUE(loaded->IsOperatable());
    // The brain must hear of the state even though no event is raised: its own state is not set by
    // this block.
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "brain.operatable 1"), Calls().end());
    EXPECT_EQ(raised(), 0);
    loaded->SetOperatable(false);
    loaded->SendMessage(eActor::MsgOperatableChanged);
    EXPECT_EQ(raised(), 1) << "and after the load";
}

TEST_F(Actors, AChassisBlockMakesTheChassisByTypeAndASecondTypeGoesToTheManager)
{
    // The registry is unlinked in the tear-down, after the test's locals are gone.
    static Actor::eChassisRegistration foot, wheels;
    Actor::RegisterChassis(foot, "foot", []() -> Actor::eChassis* { return new eRecChassis(); });
    Actor::RegisterChassis(wheels, "wheels", []() -> Actor::eChassis* { return new eRecChassis(); });
    // Two blocks for one chassis: the first names the type, the second has none and applies to the
    // chassis already there, so no manager is made.
    eActor* walker = eActor::Cast(Define("walker", R"({actor {Chassis "foot"} {Chassis}})"));
    ASSERT_NE(walker, nullptr);
    EXPECT_TRUE(walker->GetChassis().IsPresent());
    EXPECT_EQ(walker->GetChassis().name, eTag("foot")) << "a block without a type keeps the chassis";
    EXPECT_EQ(Actor::eChassisManager::OfEntity(walker), nullptr);
    eActor* both = eActor::Cast(Define("both", R"({actor {Chassis "foot"} {Chassis "wheels"}})"));
    Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(both);
    ASSERT_NE(manager, nullptr);
    // With two types the manager owns both chassis, and the one read last, "wheels", is the
    // current one. The actor then must not free its chassis itself, which the ownership flag
    // tells.
    EXPECT_EQ(manager->Chassis().size(), 2u);
    EXPECT_EQ(both->GetChassis().name, eTag("wheels"));
    EXPECT_TRUE(both->ChassisOwnedByManager());
    EXPECT_FATAL(Define("rail", R"({actor {Chassis "rails"}})"), "Unknown chassis 'rails'");
}

TEST_F(Actors, AComponentWithoutItsBoneInTheBrokenLookKeepsItsLookWithAWarning)
{
    // The broken look of "gun" is found by name as "gun_x". Its skeleton has the root bone only,
    // so there is nothing to put in place of "barrel".
    Put("/mesh/t/gun.bone", R"({bone "gun" {Bone "barrel" {Parameters "id=barrel"}}})");
    Put("/mesh/t/gun_x.bone", R"({bone "gun"})");
    eGameEntity* prototype = Define("gun", R"({actor {Skeleton "/mesh/t/gun.bone"}
        {Volume "barrel" {Bone "barrel"} {Box 2 2 2} {Component "barrel"}} {Component "barrel"}})");
    Define("gun_x", R"({actor {Skeleton "/mesh/t/gun_x.bone"}})");
    eRefPtr<eGameEntity> made = Make(*prototype);
    eActor* gun = eActor::Cast(made.Get());
    Actor::eComponent* barrel = gun->FindComponent(eTag("barrel"));
    ASSERT_NE(barrel, nullptr);
    TestSupport::LogCapture log;
    Actor::eComponentGeneric::SetState(*barrel, Actor::eComponentGeneric::StateBroken);
    gun->StepComponents();
    EXPECT_TRUE(log.Contains("UpdateComponentView(): bone 'barrel' has no broken view in gun"));
    // Without gun_xx the destroyed look is left alone, without a word.
    Actor::eComponentGeneric::SetState(*barrel, Actor::eComponentGeneric::StateDestroyed);
    gun->StepComponents();
    // The state counts without a look to show for it: a missing definition leaves the picture as
    // it was, but not the state.
    EXPECT_EQ(barrel->state, Actor::eComponentGeneric::StateDestroyed);
}

// A component's new look puts its volume of the broken definition in place
// of the whole one: a volume in an overlap stays in it, whether the overlap
// came from a contact or from the saved game just loaded (the new volume
// started outside, so the contact going on raised a second "overlap begin"
// and an overlap that stopped never raised its "overlap end").
TEST_F(Actors, AVolumeInAnOverlapStaysInItThroughAComponentsNewLook)
{
    Put("/mesh/t/gun.bone", R"({bone "gun" {Bone "barrel" {Parameters "id=barrel"}}})");
    // "stock" hangs on the same bone but belongs to no component, so it must neither be replaced
    // nor pick up the overlap of "barrel".
    eGameEntity* prototype = Define("gun", R"({actor {Skeleton "/mesh/t/gun.bone"}
        {Volume "barrel" {Bone "barrel"} {Box 2 2 2} {Component "barrel"}}
        {Volume "stock" {Bone "barrel"} {Box 1 1 1}} {Component "barrel"}})");
    Define("gun_x", R"({actor {Skeleton "/mesh/t/gun.bone"}
        {Volume "barrel" {Bone "barrel"} {Box 1 1 4} {Component "barrel"}}})");
    // Both bits together: the overlap itself and the report that it began. Masking with them
    // leaves the volume's other state bits out of the comparison.
    constexpr uint16_t kOverlap = Entity::eVolume::StateOverlapping | Entity::eVolume::StateReported;
    struct Case
    {
        const char* name;
        const char* saved; // null: a contact
        uint16_t state;
    };
    // The number in the saved block is the pair of bits: 1 is an overlap not yet reported, 3 one
    // that was. Both have to come through the change of volume as they were.
    const Case cases[] = {
        {"a contact", nullptr, kOverlap},
        {"a load", R"({Overlaps "barrel" 1} {Component "barrel" {State broken}})", Entity::eVolume::StateOverlapping},
        {"a load, reported", R"({Overlaps "barrel" 3} {Component "barrel" {State broken}})", kOverlap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eRefPtr<eGameEntity> made = Make(*prototype);
        eActor* gun = eActor::Cast(made.Get());
        Entity::eVolume* whole = gun->GetVolumes().FindByName(eTag("barrel"));
        ASSERT_NE(whole, nullptr);
        if (c.saved) {
            eSDLReader reader(eSDLSource{c.saved});
            gun->Load(reader);
        } else {
            // A contact sets both bits at once; for this check no partner is needed.
            whole->Overlap(nullptr);
            Actor::eComponentGeneric::SetState(*gun->FindComponent(eTag("barrel")), Actor::eComponentGeneric::StateBroken);
        }
        // The overlap is there before the step, so the same bits afterwards were handed from the
        // old volume to the new one.
        ASSERT_EQ(whole->GetState() & kOverlap, c.state);
        gun->StepComponents();
        const Entity::eVolume* broken = gun->GetVolumes().FindByName(eTag("barrel"));
        // The step puts another volume in place of the old one, so from here on the old pointer
        // serves as an address to compare and is not followed.
        ASSERT_NE(broken, whole) << "the broken look's volume";
        EXPECT_EQ(broken->GetState() & kOverlap, c.state);
        EXPECT_EQ(gun->GetVolumes().FindByName(eTag("stock"))->GetState() & kOverlap, 0);
        EXPECT_TRUE(gun->GetVolumes().HasChanged()) << "checked in the next quant";
    }
}

// Broken and repaired in one quant, the look's volume is replaced twice and
// the overlap goes on in the last one; with no contact any more, the next
// checks end it there (the first takes the report, the second the overlap).
TEST_F(Actors, AVolumeReplacedTwiceInAQuantKeepsItsOverlapAndTheChecksEndIt)
{
    Put("/mesh/t/gun.bone", R"({bone "gun" {Bone "barrel" {Parameters "id=barrel"}}})");
    eGameEntity* prototype = Define("gun", R"({actor {Skeleton "/mesh/t/gun.bone"}
        {Volume "barrel" {Bone "barrel"} {Box 2 2 2} {Component "barrel"}} {Component "barrel"}})");
    // A sphere in place of the box, so the overlap has to survive a change of shape as well.
    Define("gun_x", R"({actor {Skeleton "/mesh/t/gun.bone"}
        {Volume "barrel" {Bone "barrel"} {Sphere 3} {Component "barrel"}}})");
    constexpr uint16_t kOverlap = Entity::eVolume::StateOverlapping | Entity::eVolume::StateReported;
    eRefPtr<eGameEntity> made = Make(*prototype);
    eActor* gun = eActor::Cast(made.Get());
    Entity::eVolume* whole = gun->GetVolumes().FindByName(eTag("barrel"));
    ASSERT_NE(whole, nullptr);
    whole->Overlap(nullptr);
    Actor::eComponent& barrel = *gun->FindComponent(eTag("barrel"));
    Actor::eComponentGeneric::SetState(barrel, Actor::eComponentGeneric::StateBroken);
    gun->StepComponents();
    const Entity::eVolume* broken = gun->GetVolumes().FindByName(eTag("barrel"));
    ASSERT_NE(broken, whole);
    // The component is broken and repaired with no check of the volumes in between, so the overlap
    // has to be handed on twice, from the first volume to the broken one and on to the last.
    Actor::eComponentGeneric::SetState(barrel, Actor::eComponentGeneric::StateWork);
    gun->StepComponents();
    const Entity::eVolume* repaired = gun->GetVolumes().FindByName(eTag("barrel"));
    ASSERT_NE(repaired, broken) << "the whole look's volume again";
    EXPECT_EQ(repaired->GetState() & kOverlap, kOverlap);
    gun->GetVolumes().QuantCheck();
    EXPECT_EQ(repaired->GetState() & kOverlap, Entity::eVolume::StateOverlapping);
    // The volumes must stay marked as changed after the first check, because the overlap bit is
    // still to be taken away by a second one.
    EXPECT_TRUE(gun->GetVolumes().HasChanged());
    gun->GetVolumes().QuantCheck();
    EXPECT_EQ(repaired->GetState() & kOverlap, 0);
}

TEST_F(Actors, TheComponentPictureIsLookedUpOnceAndNeverOutsideItsFolder)
{
    // The component's name climbs out of the picture folder: two levels up from
    // "/interface/panel/" it would lead to "/set/registry".
    eGameEntity* prototype = Define("tank2", R"({actor {Component "../../set/registry"} {Component "turret"}})");
    eRefPtr<eGameEntity> made = Make(*prototype);
    eActor* tank = eActor::Cast(made.Get());
    // The file really exists at that place, so the null below comes from the refused path and not
    // from a missing file.
    Put("/set/registry.mtl", "{material simple}");
    TestSupport::LogCapture log;
    Actor::eComponent* climbing = tank->Components()[0];
    EXPECT_EQ(Actor::eComponentGeneric::GetMaterialView(*climbing, tank, "/interface/panel/"), nullptr);
    // The lookup is remembered in the shared description even when it found nothing, so it is not
    // tried again.
    EXPECT_TRUE(climbing->description->viewLookedUp);
    EXPECT_EQ(Actor::eComponentGeneric::GetMaterialView(*tank->Components()[1], tank, "/interface/panel/"), nullptr);
}

// ---- the checksum

namespace {
// A static list, because the trace sink below captures nothing and needs a place to write to.
std::vector<std::string>& TraceLines()
{
    static std::vector<std::string> lines;
    return lines;
}
} // namespace

TEST_F(Actors, TheChecksumTakesTheActorsFieldsLittleEndianInOrderAndTracesThem)
{
    eRefPtr<eActor> actor = MakeActor();
    actor->SetPlayer(1);
    // An id with two different bytes, and a brain word with four, show the byte order: 0x1234 goes
    // in as 0x34, 0x12.
    actor->SetActorId(0x1234);
    actor->UpdateOperatable();
    actor->SetActorFlag(eActor::FlagSelected, true);
    brain->flags = 0x01020304u;

    // The checksum of the base class's part alone. Carrying it on over the expected bytes must
    // give the full checksum, so the test pins down just the 27 bytes the actor adds and where
    // they stand.
    eSyncer base;
    actor->eGameEntity::SerializeState(base);
    const uint8_t expected[] = {1,    0x34, 0x12,                   // player, id
                                0x04, 0x03, 0x02, 0x01,             // the brain: its state word
                                0,    0,    0,    0,                // and its route word (no walk)
                                0,    0,    0,    0,                // the chassis's path-follower state
                                0,    0,    0,    0,                // pather id
                                1,    0,    0,    0,                // operatable
                                1,    0,    0,    0};               // selected
    TraceLines().clear();
    // The sink is set for this one call and removed right after it, so no other checksum writes
    // into the list.
    eSyncer::SetTraceSink([](const std::string& line) { TraceLines().push_back(line); });
    eSyncer full;
    actor->SerializeState(full);
    eSyncer::SetTraceSink(nullptr);
    EXPECT_EQ(full.GetCrc(), CRC32::Update(expected, sizeof expected, base.GetCrc()));
    auto traced = [](const std::string& text) {
        return std::find(TraceLines().begin(), TraceLines().end(), text) != TraceLines().end();
    };
    // The player shifted by the id's low five bits (0x1234 & 31 = 20).
    EXPECT_TRUE(traced("eActorSerialize.cpp(386) player << uid = " + std::to_string(1 << 20) + "\r\n"));
    EXPECT_TRUE(traced("eActorSerialize.cpp(390) pather_id = 0\r\n"));
    EXPECT_TRUE(traced("eActorSerialize.cpp(391) operatable = 1\r\n"));
    EXPECT_TRUE(traced("eActorSerialize.cpp(392) selected = 1\r\n"));
}

TEST_F(Actors, TheFogFlagFollowsTheSideOfAnOperatableActorAndElseItsCarrier)
{
    eRefPtr<eActor> actor = MakeActor();
    actor->UpdateOperatable();
    actor->SetPlayer(1);
    EXPECT_TRUE(actor->eEntity::HasFlag(eEntity::FlagFogMarkLatch)) << "an enemy is subject to the fog";
    actor->SetPlayer(0);
    EXPECT_FALSE(actor->eEntity::HasFlag(eEntity::FlagFogMarkLatch)) << "the own side is not";
    // Not operatable: the stored flag decides, as for any entity.
    eRefPtr<eActor> idle = MakeActor(false);
    // Without a brain the actor is not operatable, so its side does not count and the stored mark
    // comes through.
    idle->SetFogMark(true);
    idle->UpdateFogFlag();
    EXPECT_TRUE(idle->eEntity::HasFlag(eEntity::FlagFogMarkLatch));
    // In a carrier: the carrier's effective flag.
    eRefPtr<eGameEntity> carrier = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    // The actor now belongs to the enemy and would be fogged by himself, but the carrier, whose
    // mark is off, decides for him.
    carrier->SetFogMark(false);
    actor->SetPlayer(1);
    actor->CreatePlaceLink();
    actor->GetPlaceLink().Link(carrier.Get(), 2);
    actor->UpdateFogFlag();
    EXPECT_FALSE(actor->eEntity::HasFlag(eEntity::FlagFogMarkLatch));
    // FogAlways wins over the mark that was switched off above, so it is the carrier's effective
    // flag that reaches the actor.
    carrier->SetFogable(eEntity::FogAlways);
    actor->UpdateFogFlag();
    EXPECT_TRUE(actor->eEntity::HasFlag(eEntity::FlagFogMarkLatch));
    actor->GetPlaceLink().Link(nullptr, 0);
}

TEST_F(Actors, WhatAnActorCarriesTakesHisFogFlagWhenHisChanges)
{
    eRefPtr<eActor> actor = MakeActor();
    actor->UpdateOperatable();
    actor->SetPlayer(0);
    eRefPtr<eGameEntity> rifle = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    // The link is made by a request to the actor's skeleton, which is created if there is none.
    // The rifle then follows its holder's flag.
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindBone, rifle.Get(), actor->EnsureSkeleton()).Execute());
    ASSERT_FALSE(rifle->eEntity::HasFlag(eEntity::FlagFogMarkLatch));
    // A change of side reaches the held item without a fog refresh.
    actor->SetPlayer(1);
    EXPECT_TRUE(rifle->eEntity::HasFlag(eEntity::FlagFogMarkLatch));
    actor->SetPlayer(0);
    EXPECT_FALSE(rifle->eEntity::HasFlag(eEntity::FlagFogMarkLatch));
    // Seated in a fogged carrier and out again: the rifle follows both moves.
    eRefPtr<eGameEntity> truck = eRefPtr<eGameEntity>::Adopt(new eGameEntity());
    truck->SetFogable(eEntity::FogAlways);
    ASSERT_TRUE(Entity::eLinkRequest(Entity::ePlaceLink::KindPlace, actor.Get(), truck->EnsureSkeleton()).Execute());
    EXPECT_TRUE(rifle->eEntity::HasFlag(eEntity::FlagFogMarkLatch));
    // Outside again the actor goes by his own side, player 0, and both he and the rifle lose the
    // truck's fog at once.
    actor->GetPlaceLink().Unlink();
    EXPECT_FALSE(rifle->eEntity::HasFlag(eEntity::FlagFogMarkLatch)) << "stale until the next fog refresh";
    // The rifle is unlinked before the references at the end of the test let go of rifle and
    // actor.
    rifle->GetPlaceLink().Unlink();
}

namespace {
// An order that holds the last reference to its actor and lets it go when it is released.
class eHoldingOrder : public eCountOrder
{
public:
    // A thousand steps are more than any test here runs, so by default the order ends only when
    // something stops it.
    eHoldingOrder(const char* name, eRefPtr<eActor> held, int steps = 1000)
        : eCountOrder(name, steps), m_held(held)
    {
    }
    int Process(int phase) override
    {
        // The base class does its part first and the result is kept in a local, because letting go
        // of the actor may destroy him with his brain and parts. After the reset nothing but the
        // local is used.
        const int report = eCountOrder::Process(phase);
        // Phase 2 is the release, the last call an order gets, so the reference is held for as
        // long as the order runs.
        if (phase == 2)
            m_held.Reset();
        return report;
    }

private:
    eRefPtr<eActor> m_held;
};

// Sets up the case in which ending an order frees the actor in the middle of his own method, and
// counts the notes afterwards, since the actor can no longer be asked.
class ActorsHeldByOrders : public Actors
{
protected:
    // A new actor whose current order holds the only reference to it.
    eActor* HeldOnlyByItsOrder(int steps = 1000)
    {
        // The local reference ends with this function, which leaves the order's copy as the last
        // one. The returned pointer is valid just until the order is released.
        eRefPtr<eActor> actor = MakeActor();
        eActor* raw = actor.Get();
        eActor::OrderMode mode;
        mode.flags = 1;
        EXPECT_NE(raw->AddOrder(new eHoldingOrder("holder", actor, steps), mode), nullptr);
        // Started, so that its stop finishes it (an order of one step would
        // finish there).
        if (steps > 1)
            raw->Quant();
        Calls().clear();
        return raw;
    }
};
} // namespace

TEST_F(ActorsHeldByOrders, AnOrderWhoseReleaseDestroysTheActorEndsTheCallCleanly)
{
    // Resetting the brain (flag 4) stops and drops the running order.
    for (const int flags : {4 | 1, 4 | 2}) {
        SCOPED_TRACE(flags);
        // The previous pass destroyed its actor, so each pass needs a new one.
        eActor* raw = HeldOnlyByItsOrder();
        eActor::OrderMode mode;
        mode.flags = flags;
        // The holder's release frees the actor; the new order goes with it, once, and is not handed back.
        EXPECT_EQ(raw->AddOrder(new eCountOrder("next"), mode), nullptr);
        // The actor is gone by now, so the checks read the shared notes and leave the pointer
        // alone. Each count must be exactly 1: 0 would be a leak, 2 a double release.
        EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "order.release holder"), 1);
        EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "order.delete next"), 1);
        EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "order.delete holder"), 1);
    }
}

TEST_F(ActorsHeldByOrders, AnOrderEndedByADestroyMessageMayDestroyTheActor)
{
    eActor* raw = HeldOnlyByItsOrder();
    raw->SendMessage(3);
    // The whole reaction runs before the actor goes: the weaponry still stops firing.
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "order.delete holder"), 1);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "weaponry.stop"), 1);
}

TEST_F(ActorsHeldByOrders, AnOrderFinishingInTheStepMayDestroyTheActor)
{
    // Done at its first step: the brain ends it and the release frees the actor mid-step.
    eActor* raw = HeldOnlyByItsOrder(1);
    // With a single step the helper did not run the actor, so this is the order's first step and
    // also its last.
    raw->Quant();
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "order.delete holder"), 1);
}

TEST_F(Actors, AnActorThatStopsActingInTheFogKeepsTheStoredFogFlag)
{
    Put("/mesh/t/post.bone", R"({bone "post"})");
    eGameEntity* prototype = Define("post", R"({actor {Skeleton "/mesh/t/post.bone"}})");
    // The destructor puts the shared scene state and the hook back when the test ends, also when
    // an assertion leaves it early.
    struct eBack
    {
        ~eBack()
        {
            Scene::SetLifeState(Scene::NoScene);
            Entity::EntityServices().isEntityVisible = nullptr;
        }
    } back;
    Scene::SetLifeState(Scene::Loaded);
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        // The plus turns each lambda into a plain function pointer, which gives both branches one
        // type. By the check at the end, a hook answering true is the case in which the fog hides
        // the box.
        Entity::EntityServices().isEntityVisible = hidden ? +[](const Box3&) { return true; }
                                                          : +[](const Box3&) { return false; };
        eRefPtr<eGameEntity> made = Make(*prototype);
        eActor* post = eActor::Cast(made.Get());
        post->SetBrain(new Actor::eBrain());
        post->UpdateOperatable();
        ASSERT_TRUE(post->IsOperatable());
        // The mark is cleared while the actor still acts, so a mark found at the end was set at
        // the moment he stopped.
        post->SetFogMark(false);
        Vitality(*post).state = 1;
        post->UpdateOperatable();
        EXPECT_EQ(post->GetFogMark(), hidden) << "set only where the sector fog hides the skeleton box";
    }
}

// ---- operability of a crewed vehicle, and the parts' property sections

TEST_F(Actors, AVehicleThatNeedsACrewActsWhileAHumanSitsInIt)
{
    // Places are numbered in the order written: "driver" is 0 and "gunner" is 1. The {Crew} block
    // makes the placer manage a crew, and then operability depends on who sits inside.
    eGameEntity* van = Define("crewvan", R"({actor {Placer {Place "driver"} {Place "gunner"} {Crew}}})");
    eGameEntity* man = Define("driver", R"({actor {Props "human"}})");
    eGameEntity* box = Define("box", R"({actor})");
    eRefPtr<eGameEntity> made = Make(*van);
    eActor* actor = eActor::Cast(made.Get());
    ASSERT_NE(actor, nullptr);
    ASSERT_TRUE(actor->GetPlacer().IsCrewManaged());
    actor->SetBrain(new eRecBrain());
    actor->UpdateOperatable();
    EXPECT_FALSE(actor->IsOperatable()) << "nobody inside; the auto-operatable flag does not count";

    // Only a human counts as crew.
    eRefPtr<eGameEntity> crate = Make(*box);
    ASSERT_TRUE(actor->GetPlacer().LinkToPlace(crate.Get(), 1));
    // The seat is taken, but by something without the human kind, so the vehicle stays inactive.
    actor->UpdateOperatable();
    EXPECT_FALSE(actor->IsOperatable());
    eRefPtr<eGameEntity> driver = Make(*man);
    Calls().clear();
    ASSERT_TRUE(actor->GetPlacer().LinkToPlace(driver.Get(), 0));
    actor->UpdateOperatable();
    EXPECT_TRUE(actor->IsOperatable());
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "event operatable on"), 1);
    // Releasing a place hands back whoever sat in it, and the vehicle stops acting at the next
    // update.
    EXPECT_EQ(actor->GetPlacer().ReleasePlace(0), driver.Get());
    actor->UpdateOperatable();
    EXPECT_FALSE(actor->IsOperatable());

    // Without the crew mark the auto-operatable flag decides.
    eRefPtr<eActor> plain = MakeActor();
    plain->UpdateOperatable();
    EXPECT_TRUE(plain->IsOperatable());
    actor->GetPlacer().ReleasePlace(1);
}

TEST_F(Actors, TheChassisAndBrainSectionsAppearWithTheirParts)
{
    // Property access goes through the shared type registry, so it is filled anew here and reset
    // by the small struct at the end, also after a failed assertion.
    DDA::ResetTypeRegistry();
    DDA::RegisterDataTypes();
    struct eTypesBack
    {
        ~eTypesBack() { DDA::ResetTypeRegistry(); }
    } typesBack;
    auto path = [](const char* text) {
        DDA::ePropertyPath property(text);
        property.SetTrailing(false);
        return property;
    };
    // Returns false when the path leads to nothing and leaves the text as it was, so a missing
    // section is told apart from an empty value.
    auto get = [&](eActor& actor, const char* where, std::string& text) {
        DDA::eValue value;
        if (!DDA::GetProperty(actor, path(where), value, nullptr))
            return false;
        text = DDA::ToString(value);
        return true;
    };
    std::string text;
    eRefPtr<eActor> bare = eRefPtr<eActor>::Adopt(new eActor());
    // A section exists only as long as its part does: the path fails as a whole instead of giving
    // an empty type.
    EXPECT_FALSE(get(*bare, "chassis/type", text)) << "no chassis, no section";
    EXPECT_FALSE(get(*bare, "brain/type", text)) << "no brain, no section";

    eRefPtr<eActor> actor = MakeActor();
    chassis->name = eTag("tracks");
    brain->type = eTag("unit");
    ASSERT_TRUE(get(*actor, "chassis/type", text));
    EXPECT_EQ(text, "tracks");
    ASSERT_TRUE(get(*actor, "brain/type", text));
    EXPECT_EQ(text, "unit");

    // With a chassis manager each chassis has a section named after its kind.
    static Actor::eChassisRegistration foot, wheels;
    Actor::RegisterChassis(foot, "foot", []() -> Actor::eChassis* { return new eRecChassis(); });
    Actor::RegisterChassis(wheels, "wheels", []() -> Actor::eChassis* { return new eRecChassis(); });
    eActor* both = eActor::Cast(Define("both2", R"({actor {Chassis "foot"} {Chassis "wheels"}})"));
    ASSERT_NE(Actor::eChassisManager::OfEntity(both), nullptr);
    // The kind's name becomes a step of the path, so both chassis can be reached, also the one
    // that is not current.
    ASSERT_TRUE(get(*both, "chassis/wheels/type", text));
    EXPECT_EQ(text, "wheels");
    ASSERT_TRUE(get(*both, "chassis/foot/type", text));
    EXPECT_EQ(text, "foot");
    EXPECT_FALSE(get(*both, "chassis/current", text)) << "only a unit that flies chooses its chassis";
}

TEST_F(Actors, TheChassisPlacesTheActorAndHearsOfChangedAreas)
{
    eRefPtr<eActor> actor = MakeActor();
    Calls().clear();
    const Vector3 to(40.0f, 20.0f, 0.0f);
    actor->SetTransform(&to, nullptr);
    // The chassis is asked before the entity moves. The recording one says it has placed the actor
    // without doing so, and the position stays at 0: the entity did not move it as well.
    EXPECT_EQ(Calls().front(), "chassis.place at");
    EXPECT_EQ(actor->GetPosition().x, 0.0f) << "the chassis placed it (here: left it)";
    // A chassis that declines leaves the placement to the entity.
    chassis->places = false;
    actor->SetTransform(&to, nullptr);
    EXPECT_EQ(actor->GetPosition().x, 40.0f);
    Calls().clear();
    actor->OnStaticChanged();
    EXPECT_EQ(Calls(), (Calls_t{"chassis.areas"}));
    // Without a chassis neither is asked.
    eRefPtr<eActor> bare = eRefPtr<eActor>::Adopt(new eActor());
    bare->SetTransform(&to, nullptr);
    EXPECT_EQ(bare->GetPosition().x, 40.0f);
}

// A brain whose squad follows another unit.
class eFollowerBrain : public eRecBrain
{
public:
    eActor* GetSquadLeader() const override { return leader; }
    // A bare pointer without ownership; the test may set it to the member itself, to another unit
    // or to null.
    eActor* leader = nullptr;
};

TEST_F(Actors, ASquadLeadersSelectionReachesItsMembers)
{
    eTestControl control;
    Actor::ControlServices().control = &control;
    eRefPtr<eActor> leader = MakeActor();
    leader->SetPlayer(0);
    eGameEntity* vehicle = Define("van3", R"({actor {Props "vehicle"}})");
    eRefPtr<eGameEntity> made = Make(*vehicle);
    eActor* member = eActor::Cast(made.Get());
    // The member owns the brain; this pointer is kept to change the leader and the settings later.
    eFollowerBrain* follower = new eFollowerBrain();
    member->SetBrain(follower);
    member->SetPlayer(0);
    member->UpdateOperatable();
    follower->leader = member;
    EXPECT_FALSE(follower->HasOtherLeader()) << "its own leader is no other";
    follower->leader = leader.Get();
    EXPECT_TRUE(follower->HasOtherLeader());

    // An own vehicle under a selected leader's command is not highlighted.
    EXPECT_EQ(member->GetHighlightColor(), 0xff0000ffu);
    leader->SetSelected(true);
    EXPECT_EQ(member->GetHighlightColor(), 0xff0000ffu) << "not under the squad's command";
    // Bit 1 of the settings puts the member under the squad's command. Leader, command and a
    // selected leader are all needed to take the highlight away; the checks drop one at a time.
    follower->settings = 1;
    EXPECT_EQ(member->GetHighlightColor(), 0u);
    leader->SetSelected(false);
    EXPECT_EQ(member->GetHighlightColor(), 0xff0000ffu);

    // A terrain change refreshes the marker of a member whose leader is
    // selected (seen here by the refresh being put off while paused).
    const int pauser = 0;
    eQuantControl::Instance().AddPause(&pauser);
    // 0 to 0x0100 changes just the fx type, which is enough to count as a terrain change; the
    // later message makes the same change backwards.
    member->SendMessage(eActor::MsgTerrainChanged, 0, 0x0100);
    EXPECT_FALSE(member->HasActorFlag(eActor::FlagMarkerDeferred)) << "the leader is not selected";
    leader->SetSelected(true);
    member->SendMessage(eActor::MsgTerrainChanged, 0x0100, 0);
    EXPECT_TRUE(member->HasActorFlag(eActor::FlagMarkerDeferred));
    eQuantControl::Instance().RemovePause(&pauser);
}

TEST_F(Actors, AnActorTakesAnIdOnlyWhileAPartNeedsTheStep)
{
    eRefPtr<eActor> bare = eRefPtr<eActor>::Adopt(new eActor());
    EXPECT_FALSE(bare->WantsQuant()) << "nothing to step";
    bare->SetSensor(new eRecSensor());
    EXPECT_TRUE(bare->WantsQuant()) << "a sensor";
    eRefPtr<eActor> thinker = eRefPtr<eActor>::Adopt(new eActor());
    thinker->SetBrain(new eRecBrain());
    EXPECT_TRUE(thinker->WantsQuant()) << "a brain";
    eRefPtr<eActor> broken = eRefPtr<eActor>::Adopt(new eActor());
    // Neither brain nor sensor here: the mark alone has to bring a step, as only a step rebuilds
    // the look and clears it.
    broken->MarkComponentsDirty();
    EXPECT_TRUE(broken->WantsQuant()) << "a component's look to rebuild";
    // A vehicle's brain counts only while the vehicle can act.
    eGameEntity* vehicle = Define("van4", R"({actor {Props "vehicle"}})");
    eRefPtr<eGameEntity> made = Make(*vehicle);
    eActor* van = eActor::Cast(made.Get());
    van->SetBrain(new eRecBrain());
    van->SetActorFlag(eActor::FlagAutoOperatable, false);
    van->UpdateOperatable();
    // The van has a brain, but with the auto flag off it cannot act, and the brain alone no longer
    // asks for the step.
    EXPECT_FALSE(van->WantsQuant());
    van->SetActorFlag(eActor::FlagAutoOperatable, true);
    van->UpdateOperatable();
    EXPECT_TRUE(van->WantsQuant());
}

TEST_F(Actors, AVehiclesBulletsTakeTheDifficultyFactorOfItsSide)
{
    // Factor 10 is 0.5, factor 6 (vehicles' factor 5) is never asked here.
    Actor::ActorServices().difficultyFactor = [](const eActor&, int index) { return index == 10 ? 0.5f : 3.0f; };
    eGameEntity* vehicle = Define("van5", R"({actor {Props "vehicle"}})");
    eRefPtr<eGameEntity> made = Make(*vehicle);
    eActor* van = eActor::Cast(made.Get());
    eRecWeaponry* guns = new eRecWeaponry();
    // Two equal kinds of ammunition; the tag added to the second makes it a bullet and so open to
    // factor 10.
    guns->ammunition.push_back({eTags(), 1.0f});
    guns->ammunition.push_back({eTags(), 1.0f});
    guns->ammunition[1].tags.Insert(eTag("bullet"));
    van->SetWeaponry(guns);
    // Called for its effect and not for its result: it brings the factors into the ammunition.
    van->GetModifierFiles();
    EXPECT_EQ(guns->ammunition[0].difficulty, 1.0f) << "not a bullet";
    EXPECT_EQ(guns->ammunition[1].difficulty, 0.5f);
    // Message 15 applies it again; a soldier's bullets keep theirs.
    guns->ammunition[1].difficulty = 1.0f;
    van->SendMessage(15);
    EXPECT_EQ(guns->ammunition[1].difficulty, 0.5f);
    eRefPtr<eActor> soldier = MakeActor();
    // The fixture's weaponry is now the soldier's, whose actor was made last. It gets the same
    // ammunition, so the vehicle is the only difference.
    weaponry->ammunition = guns->ammunition;
    weaponry->ammunition[1].difficulty = 1.0f;
    soldier->SendMessage(15);
    EXPECT_EQ(weaponry->ammunition[1].difficulty, 1.0f);
    // The hook gives 3 for both factors: 2 * 3 * 3 = 18 for the vehicle, while the soldier takes
    // factor 5 alone and gets 2 * 3 = 6.
    EXPECT_EQ(van->DifficultyAdjusted(5, 2.0f), 2.0f * 3.0f * 3.0f) << "a vehicle's factor 5 takes factor 6 too";
    EXPECT_EQ(soldier->DifficultyAdjusted(5, 2.0f), 6.0f);
}

namespace {

class eQuietHandler : public Actor::Fsm::eHandler
{
public:
    // Accepts every state, so the machine's own description decides how it walks.
    bool OnState(int32_t, const eTag&, bool) override { return true; }
};

class eAskingChassis : public Actor::eChassis
{
public:
    // Reports motion without end, which makes it a chassis that keeps asking its actor for steps.
    bool IsMoving() const override { return true; }
};

Actor::Fsm::eHandlerRegistration g_quiet;

} // namespace

// An actor whose only need is its state machine is stepped again whenever
// the machine or a part is set going from outside its own step.
TEST_F(Actors, AnIdleActorIsSteppedAgainOnceItsMachineOrAPartNeedsIt)
{
    Actor::Fsm::RegisterHandler(g_quiet, "quiet", []() -> Actor::Fsm::eHandler* { return new eQuietHandler(); });
    // Two states that lead to each other, starting in "idle". The definition gives no sensor,
    // brain or chassis, so the machine is the only thing that can ask for steps.
    eGameEntity* gun = Define("gun5", R"({actor {Fsm "quiet"
      {state "idle" {tag "idle"} {to "work"}}
      {state "work" {tag "work"} {to "idle"}}
      {start "idle"}
      {request "work"}
    }})");
    ASSERT_NE(gun, nullptr);
    const auto idle = [](eActor& actor) {
        // Walked into its start state, the machine rests and the identity
        // update lets the actor go.
        for (int quant = 0; quant < 4 && actor.GetFsm().IsBusy(); ++quant)
            actor.Quant();
        EXPECT_FALSE(actor.GetFsm().IsBusy());
        // Resting does not take the actor off the list by itself; this update looks at its needs
        // and clears the flag.
        actor.UpdateQuantState();
        EXPECT_FALSE(actor.eEntity::HasFlag(eEntity::FlagQuantWanted));
    };
    struct eCase
    {
        const char* what;
        std::function<void(eActor&)> start;
    };
    // The first three start the machine, the others add a part. Each is called from outside a
    // step, so the call itself has to set the flag again, as a resting actor gets no step in which
    // to notice.
    const eCase cases[] = {
        {"a request", [](eActor& a) { a.GetFsm().Request(Actor::Fsm::KindState, eTag("work"), Actor::Fsm::ChainInside, "none"); }},
        {"a request value", [](eActor& a) { a.GetFsm().SetRequestValue(eTag("work"), 3); }},
        {"a state set", [](eActor& a) { a.GetFsm().SetState(eTag("work")); }},
        {"a sensor given", [](eActor& a) { a.SetSensor(new eRecSensor()); }},
        {"a brain given", [](eActor& a) { a.SetBrain(new eRecBrain()); }},
        {"a chassis that asks", [](eActor& a) { a.SetChassis(new eAskingChassis()); }},
    };
    for (const eCase& c : cases) {
        eRefPtr<eGameEntity> made = Spawn(*gun, Vector3(40.0f, 40.0f, 0.0f));
        eActor& actor = *eActor::Cast(made.Get());
        EXPECT_TRUE(actor.eEntity::HasFlag(eEntity::FlagQuantWanted)) << c.what << ": the walk to the start state";
        idle(actor);
        c.start(actor);
        EXPECT_TRUE(actor.eEntity::HasFlag(eEntity::FlagQuantWanted)) << c.what;
    }
}

namespace {

// Shared by the actions, which are made while the file is read and so cannot be handed a list by
// the test.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// {heard "text"}: writes the text down.
class eHeard : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo&) override { Heard().push_back(m_text); }
    void Load(eSDLReader& reader) override { m_text = reader.ReadString(); }

private:
    std::string m_text;
};

// Binds the word used in the file to the function that makes the action. It is a global, as the
// registration has to outlive the types that use it.
Interaction::ActionRegistration g_heard{"heard", &Interaction::MakeAction<eHeard>};

} // namespace

// The actor's events reach the actions a loaded entity.set binds to them by
// their written names.
TEST_F(Actors, ActorEventsRunTheActionsTheLoadedTypesBindByName)
{
    // The order counts: the word "heard" has to be known before LoadInteractions reads the text
    // that uses it.
    Interaction::RegisterInteractionModule();
    Interaction::RegisterAction(g_heard);
    Heard().clear();
    Put(Interaction::kEntityFile, R"({entities
{"generic" {on operatable on {heard "operatable on"}} {on operatable off {heard "operatable off"}}
 {on turn on {heard "turn on"}} {on move off {heard "move off"}} {on swim on {heard "swim on"}}
 {on movement_mode_changed {heard "mode"}}}
})");
    // An effects file without entries is put next to the entity file for the load that follows.
    Put(Interaction::kEffectsFile, "{effects}");
    Interaction::LoadInteractions();
    eGameEntity* prototype = Define("tank9", R"({actor {Props "vehicle"}})");
    eRefPtr<eGameEntity> made = Make(*prototype);
    eActor& actor = *eActor::Cast(made.Get());
    actor.SetBrain(new eRecBrain());
    actor.UpdateOperatable();
    // Message 22 with kind and value: turning starts, moving ends, swimming goes to level 3, the
    // mode changes. The list at the end has them in this order, between the two operability
    // events.
    actor.SendMessage(22, 0, 1);
    actor.SendMessage(22, 4, 0);
    actor.SendMessage(22, 6, 3);
    actor.SendMessage(22, 7, 0);
    actor.SetActorFlag(eActor::FlagAutoOperatable, false);
    actor.UpdateOperatable();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"operatable on", "turn on", "move off", "swim on", "mode",
                                                  "operatable off"}));
    // Clearing drops the loaded types while the actor lives on. It has to notice that its stored
    // type is out of date and go on without a description, so the same message now runs nothing.
    Interaction::ClearInteractions();
    EXPECT_EQ(actor.GetInteractionType().Fixed(Interaction::FixedTurnOn), Interaction::kNoEvent)
        << "no description after a clear";
    Heard().clear();
    actor.SendMessage(22, 0, 1);
    EXPECT_TRUE(Heard().empty()) << "cleared types bind nothing";
    // The module goes after the last message was sent, and the services are reset behind it for
    // the next test.
    Interaction::ReleaseInteractionModule();
    Interaction::ResetInteractionServices();
}
