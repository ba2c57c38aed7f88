// The actor, inventory and link commands over recording units: what
// "actor_state" changes step by step, the orders commands queue behind what
// a unit holds ({1, 0}), the throw's velocity, the ability family's limit,
// animation flags, the take and drop orders read from a saved game, and the
// linker's places and summaries.
#include "script/commands/eHelperCommandInventory.h"
#include "script/commands/eHelperCommandLinks.h"
#include "script/commands/eHelperCommandUnits.h"

#include "TestSupport.h"
#include "ai/orders/eAirAttackOrder.h"
#include "ai/orders/eAnimationOrders.h"
#include "ai/orders/eBoardOrders.h"
#include "ai/orders/eFireSupportOrders.h"
#include "ai/orders/eMineOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/XRnd.h"
#include "core/eRGBAColor.h"
#include "core/eEventMessage.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "io/eIOStreamMemory.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eEditorText.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "tests/units/ActorTestSupport.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eGameControlServices.h"
#include "units/chassis/eChassisAirborne.h"
#include "units/chassis/eChassisManager.h"
#include "units/chassis/eChassisWheel.h"
#include "units/sensing/eActorSensor.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace Helper;

namespace {

// Runs unit commands outside a mission, on actors whose orders and settings can be read back
// directly. Unit() makes an actor and enters it in the scene under an id, Read() parses a command
// whose selector names that id, and Run() executes it. The test then looks in the brain's queue
// with Queued(), or at the state the command changed. The scene's actor table, the registered
// helpers and selection kinds, and the single waypoint "w1" at (1000, 0, 0) with radius 200 are
// global, so SetUp() and TearDown() must stay mirror images of each other.
class UnitCommands : public ActorTest::eActorFixture
{
protected:
    // The order matters: scene ids, mission helpers and selection kinds are registered before the
    // waypoint section is read, since parsing relies on what has been registered.
    void SetUp() override
    {
        eActorFixture::SetUp();
        Scene::RegisterSceneIds();
        RegisterMissionHelpers();
        eEventMessage(1008).Send();
        Selection::RegisterSelectionKinds();
        // Restarts the random generators, so the tests that draw deviations and pass counts do not
        // depend on which tests ran before.
        XRnd::ResetAll();
        eSDLReader reader(eSDLSource{R"({waypoints {"w1" {position 1000 0 0} {radius 200}}})"});
        ReadSections(reader);
    }
    // Undoes SetUp() in reverse. The actors leave the scene's table first, while they are still
    // alive to give their ids; clearing the list first would leave the table with pointers to
    // released actors.
    void TearDown() override
    {
        for (const eRefPtr<eActor>& actor : actors)
            Scene::SetActorById(actor->GetActorId(), nullptr);
        actors.clear();
        Selection::ReleaseSelectionKinds();
        eEventMessage(1010).Send();
        ReleaseMissionHelpers();
        Scene::ReleaseSceneIds();
        Scene::SetCurrentPlayer(255);
        eActorFixture::TearDown();
    }
    // The id must be unique within a test, as a second unit with the same id would replace the
    // first in the scene's table. The returned pointer stays valid until TearDown() because the
    // actors list holds a reference. The player number counts from 0, unlike the one written in
    // command text.
    eActor* Unit(uint16_t id, uint8_t player = 1)
    {
        eRefPtr<eActor> actor = MakeActor(true);
        chassis->places = false;
        actor->SetActorId(id);
        Scene::SetActorById(id, actor.Get());
        const Vector3 at(0.0f, 0.0f, 0.0f);
        actor->SetTransform(&at, nullptr);
        actor->SetPlayer(player);
        actor->SetOperatable(true);
        // Sent last, so whatever reacts to the message finds the id, position and player already
        // set.
        actor->OnMessage({eEntity::MsgPrototypeCreated, 0, 0});
        actors.push_back(actor);
        return actor.Get();
    }
    // Loading can itself raise a fatal error, which the test support turns into a FatalError
    // exception; the abilities test relies on that.
    static std::unique_ptr<eCommand> Read(const char* name, const std::string& text)
    {
        std::unique_ptr<eCommand> command(CreateCommand(name, 0));
        EXPECT_NE(command, nullptr) << name;
        eSDLReader reader(eSDLSource{text});
        DDA::Load(*command, reader);
        return command;
    }
    static std::string Summary(const eCommand& command)
    {
        EditorText text;
        command.AppendSummary(text);
        return text.Text();
    }
    // Each run gets a fresh context, so nothing carries over between two runs except what the
    // command or the units keep. A temporary from Read() lives until the call returns.
    static void Run(eCommand& command)
    {
        eScriptContext context;
        command.Execute(context);
    }
    // Returns the first order of type T from the front, or null. Commands queue behind what a unit
    // holds, so after a second run this still finds the older order unless the queue was emptied
    // in between.
    template <class T> static T* Queued(eActor& actor)
    {
        const eComplexOrder& orders = actor.GetBrain()->GetOrders();
        for (size_t i = 0; i < orders.Count(); ++i)
            if (T* order = dynamic_cast<T*>(orders.At(i)))
                return order;
        return nullptr;
    }

    std::vector<eRefPtr<eActor>> actors;
};

} // namespace

TEST_F(UnitCommands, ActorStateChangesOnlyWhatIsFilledInInItsOrder)
{
    // World units per millisecond for 1 km/h, at 20 units to the metre: 1000 m is 20000 units and
    // an hour is 3600000 ms. So 10 km/h comes to about 0.056.
    constexpr float kKph = 20000.0f / 3600000.0f;
    struct Case
    {
        const char* name;
        const char* text;
        // A value of -1 means that the text does not set this item, so the test expects it to stay
        // as it was. The speed is compared only when a movement mode is set.
        int fireMode, movementMode;
        float speed;
        int control;
    };
    const Case cases[] = {
        {"fire mode alone", "{fire_mode hold}", 1, -1, 0.0f, -1},
        {"walk then 10 km/h: the override survives", "{movement {speed walk} {speed_kph 10}}", -1, 3, 10 * kKph, -1},
        {"walk alone clears the override", "{movement {speed walk}}", -1, 3, 0.0f, -1},
        {"control user", "{control user}", -1, -1, -1.0f, 1},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eActor* unit = Unit(id++);
        Actor::eBrain& brain = *unit->GetBrain();
        // A value that none of the cases would produce, so that an override cleared to 0, replaced
        // or left alone can be told apart.
        brain.movementSpeed = 0.5f;
        const uint32_t before = brain.settings;
        // The id was already advanced when the unit was made, so id - 1 names the unit of this
        // case.
        Run(*Read("actor_state", std::string("{selector {mids ") + std::to_string(id - 1) + "}} " + c.text));
        if (c.fireMode >= 0) {
            EXPECT_EQ(brain.FireMode(), c.fireMode);
        }
        if (c.movementMode >= 0) {
            EXPECT_EQ(brain.MovementModeCode(), c.movementMode);
            EXPECT_FLOAT_EQ(brain.movementSpeed, c.speed);
        } else {
            EXPECT_FLOAT_EQ(brain.movementSpeed, 0.5f) << "the override left alone";
        }
        if (c.control >= 0) {
            EXPECT_EQ(brain.ControlSetting(), c.control);
        }
        // XOR leaves a 1 in each bit the command changed. The bits of the items the case sets are
        // then masked out: control in bits 0-1, movement mode in bits 6-9, fire mode in bits
        // 10-11. For "{control user}" only bits 0-1 may differ, and a stray change anywhere else
        // leaves a remainder.
        uint32_t changed = before ^ brain.settings;
        if (c.fireMode >= 0)
            changed &= ~(3u << 10);
        if (c.movementMode >= 0)
            changed &= ~(0xFu << 6);
        if (c.control >= 0)
            changed &= ~3u;
        EXPECT_EQ(changed, 0u) << "no other bit";
    }
}

TEST_F(UnitCommands, ActorStateSummaryNamesEachSetItem)
{
    auto state = Read("actor_state", "{control AI} {fire_mode return} {movement {speed fast} {type crawl}} "
                                     "{move_mode zone} {weapon_prepare on} {ai {make_enemies_forget 1}}");
    const std::string text = Summary(*state);
    // The words are looked for one by one, so the test does not tie down their order or what
    // stands between them.
    for (const char* word : {"AI", "fst", "Mc", "Hz", "Fr", "W+", "forget"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in " << text;
    auto kph = Read("actor_state", "{movement {speed fast} {speed_kph 12}}");
    EXPECT_NE(Summary(*kph).find("S12"), std::string::npos) << Summary(*kph);
    // A speed in km/h takes the place of the named speed in the summary; the two are not shown
    // together.
    EXPECT_EQ(Summary(*kph).find("fst"), std::string::npos);
}

TEST_F(UnitCommands, ActorStateMoveRadiusThatIsNoNumberKeepsTheRadius)
{
    eActor* unit = Unit(1);
    Actor::eBrain& brain = *unit->GetBrain();
    brain.SetMoveRadius(140.0f);
    // "nan" and "inf" are texts that the standard float parsers accept, and "5m" starts with a
    // valid number. All of them have to be refused, so a check that merely finds some number at
    // the front is not enough.
    for (const char* text : {"nan", "inf", "ten", "5m", ""}) {
        SCOPED_TRACE(text);
        TestSupport::LogCapture log;
        Run(*Read("actor_state", std::string("{selector {mids 1}} {move_radius \"") + text + "\"}"));
        EXPECT_FLOAT_EQ(brain.GetMoveRadius(), 140.0f);
        // An empty text also keeps the radius, but no warning is demanded for it: it reads as not
        // filled in rather than as a mistake.
        if (*text) {
            EXPECT_TRUE(log.Contains("is no number"));
        }
    }
    Run(*Read("actor_state", "{selector {mids 1}} {move_radius \"2.5\"}"));
    EXPECT_FLOAT_EQ(brain.GetMoveRadius(), 50.0f) << "metres times 20";
}

TEST_F(UnitCommands, HumanRulesReachOnlyABrainThatHoldsThem)
{
    eActor* unit = Unit(1);
    ASSERT_EQ(unit->GetBrain()->HumanRules(), nullptr) << "the recording brain is no soldier's";
    TestSupport::LogCapture log;
    Run(*Read("actor_state", "{selector {mids 1}} {ai {no_retreat on} {retreat_ratio \"0.5\"}}"));
    // "arn" matches both "Warn" and "warn", whatever the case of the first letter.
    EXPECT_FALSE(log.Contains("arn")) << "skipped without a word";
}

TEST_F(UnitCommands, ActorFireQueuesTheOrderItsAttackNames)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool fire, bySelector;
    };
    // Without an attack kind the command looks at the waypoint: with none given it goes for the
    // enemies. An explicit position never falls back to enemies, so a missing waypoint or weapon
    // place leaves the queue without either order.
    const Case cases[] = {
        {"position at a waypoint", "{attack position} {waypoint w1}", true, false},
        {"unset without a waypoint: the enemies", "", false, true},
        {"position with a missing waypoint does nothing", "{attack position} {waypoint gone}", false, false},
        {"enemies", "{attack enemies}", false, true},
        {"use on with a missing place fires nothing", "{attack position} {waypoint w1} {only_weapon {use 1} {place none}}",
         false, false},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eActor* unit = Unit(id);
        Run(*Read("actor_fire", "{selector {mids " + std::to_string(id) + "}} " + c.text));
        ++id;
        // Both order types are checked in every case, so a command that queued the wrong one, or
        // both, would be caught. Each case has its own unit, which keeps the queues apart.
        EXPECT_EQ(Queued<Order::eWeaponFire>(*unit) != nullptr, c.fire);
        EXPECT_EQ(Queued<Order::eAttackBySelector>(*unit) != nullptr, c.bySelector);
    }
}

TEST_F(UnitCommands, ActorFireDeviatesWithinTheWaypointRadius)
{
    eActor* unit = Unit(1);
    auto fire = Read("actor_fire", "{selector {mids 1}} {attack position} {waypoint w1} {deviate 1}");
    // Start values beyond any possible result, so the first shot replaces both.
    float nearest = 1e9f, farthest = 0.0f;
    for (int i = 0; i < 50; ++i) {
        // Queued() returns the oldest match; without this, each pass would measure the first shot
        // again.
        unit->GetBrain()->GetOrders().Truncate(0);
        Run(*fire);
        const Order::eWeaponFire* order = Queued<Order::eWeaponFire>(*unit);
        ASSERT_NE(order, nullptr);
        const Vector3 point = order->target.GetPosition();
        // Distance from the centre of "w1" at (1000, 0), so it can be compared directly with the
        // waypoint's radius of 200.
        const float d = std::hypot(point.x - 1000.0f, point.y);
        nearest = std::min(nearest, d);
        farthest = std::max(farthest, d);
    }
    EXPECT_LE(farthest, 200.0f);
    // The upper bound alone would also hold if the command ignored "deviate" and aimed at the
    // centre; this shows that the points really spread.
    EXPECT_GT(farthest, 100.0f);
    EXPECT_GE(nearest, 0.0f);
}

TEST_F(UnitCommands, ActorReconMarksTheWaypointCircleElseTheRadiusAroundTheUnit)
{
    using S = Actor::eSensorSubject;
    struct Case
    {
        const char* name;
        const char* text;
        bool marked;
        Vector3 centre;
        float radius;
    };
    // A radius in the text is in metres and becomes world units: 10 gives 200 and 2 gives 40. In
    // the first case the 3 would give 60, but the waypoint's own radius of 200 wins.
    const Case cases[] = {
        {"the waypoint's arrival circle", "{waypoint w1} {radius 3}", true, {1000.0f, 0.0f, 0.0f}, 200.0f},
        {"radius in metres around the unit", "{radius 10}", true, {40.0f, 60.0f, 0.0f}, 200.0f},
        {"a missing waypoint falls back to the radius", "{waypoint gone} {radius 2}", true, {40.0f, 60.0f, 0.0f},
         40.0f},
        {"neither: nothing", "{waypoint gone}", false, {}, 0.0f},
    };
    uint16_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eActor* unit = Unit(id);
        // Away from both the origin and "w1", so a mark around the unit cannot be mistaken for one
        // at a default position or at the waypoint.
        const Vector3 at(40.0f, 60.0f, 0.0f);
        unit->SetTransform(&at, nullptr);
        Run(*Read("actor_recon", "{selector {mids " + std::to_string(id) + "}} " + c.text));
        ++id;
        // The mark is entered in the unit's sensor as the command executes; no order has to run
        // first.
        const auto& threats = unit->GetSensor().Subjects(Actor::eSensor::ST_THREAT);
        ASSERT_EQ(threats.size(), c.marked ? 1u : 0u);
        if (!c.marked)
            continue;
        const S* mark = threats.front();
        EXPECT_TRUE(mark->Has(S::SF_RECON | S::SF_MARK_ONLY | S::SF_NOTICED));
        EXPECT_FLOAT_EQ(mark->position.x, c.centre.x);
        EXPECT_FLOAT_EQ(mark->position.y, c.centre.y);
        EXPECT_FLOAT_EQ(mark->uncertainty, c.radius);
    }
    // The summary drops the fraction, so 10.7 shows as R10 and not R11. A radius of 0 counts as
    // not set and is left out.
    const std::string text = Summary(*Read("actor_recon", "{selector {mids 1}} {waypoint a} {radius 10.7}"));
    EXPECT_NE(text.find("Wa R10"), std::string::npos) << text;
    EXPECT_EQ(Summary(*Read("actor_recon", "{selector {mids 1}} {radius 0}")).find(" R"), std::string::npos);
}

TEST_F(UnitCommands, AirStateFliesOnlyAirborneUnitsOnTheirAirborneChassis)
{
    struct Case
    {
        const char* name;
        const char* definition;
        const char* text;
        bool flies;
        float altitude;
    };
    // The property "airborne" decides, not the chassis: the third unit has an airborne chassis but
    // lacks the property and is left on its wheels. When both are given, "ground" beats the
    // altitude.
    const Case cases[] = {
        {"altitude on the airborne chassis", R"({actor {Props "airborne"} {Chassis "wheel"} {Chassis "airborne"}})",
         "{altitude 40}", true, 40.0f},
        {"ground on sends it to 0", R"({actor {Props "airborne"} {Chassis "wheel"} {Chassis "airborne"}})",
         "{ground 1} {altitude 40}", true, 0.0f},
        {"not of type airborne: left", R"({actor {Chassis "wheel"} {Chassis "airborne"}})", "{altitude 40}", false,
         0.0f},
    };
    std::vector<eRefPtr<eGameEntity>> planes;
    uint16_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eGameEntity* prototype = Define("plane" + std::to_string(id), c.definition);
        ASSERT_NE(prototype, nullptr);
        eRefPtr<eGameEntity> spawned = Spawn(*prototype, Vector3(0, 0, 0));
        eActor* plane = eActor::Cast(spawned.Get());
        ASSERT_NE(plane, nullptr);
        plane->SetActorId(id);
        // Spawned planes do not come from Unit(), so they are entered in the scene's table here
        // and must be taken out again at the end of the test.
        Scene::SetActorById(id, plane);
        plane->SetOperatable(true);
        planes.push_back(spawned);
        Actor::eChassisManager* manager = Actor::eChassisManager::OfEntity(plane);
        ASSERT_NE(manager, nullptr);
        // Starting on the wheels makes the switch to the other chassis visible.
        manager->SetCurrent(manager->Find(eTag("wheel")), false);
        auto* flight = dynamic_cast<Actor::eChassisAirborne*>(manager->Find(eTag("airborne")));
        ASSERT_NE(flight, nullptr);

        Run(*Read("air_state", "{selector {mids " + std::to_string(id) + "}} " + c.text));
        ++id;
        EXPECT_EQ(plane->GetChassis().name, eTag(c.flies ? "airborne" : "wheel"));
        EXPECT_EQ(manager->airborneCurrent, c.flies ? 1 : 0);
        // Switched over, the chassis takes off at its next quant.
        EXPECT_EQ(flight->airborneMode, c.flies ? Actor::eChassisAirborne::ModeTakingOff : 0);
        EXPECT_EQ(flight->modeCheckPending, c.flies ? 1 : 0);
        // The altitude is kept in metres as written, 40 for 40, without the factor of 20 used for
        // radii. For the unit that was passed over it stays at 0.
        EXPECT_FLOAT_EQ(flight->altitude, c.altitude);
    }
    EXPECT_NE(Summary(*Read("air_state", "{selector {mids 1}} {altitude 12.5}")).find("AIR (12.5 m)"),
              std::string::npos);
    EXPECT_NE(Summary(*Read("air_state", "{selector {mids 1}} {ground 1}")).find("GROUND"), std::string::npos);
    // TearDown() clears only the units in its own list. Without this loop the scene's table would
    // point to planes that are released when the test ends.
    for (const eRefPtr<eGameEntity>& plane : planes)
        Scene::SetActorById(eActor::Cast(plane.Get())->GetActorId(), nullptr);
}

TEST_F(UnitCommands, ThrowOffVelocityIsOneMetreUpMoreAndTurnsAboutTheVertical)
{
    struct Case
    {
        float up, forward, turnDegrees;
        Vector3 expected;
    };
    // Velocities are in world units per millisecond, so 1 m/s is 20 / 1000 = 0.02. One is added to
    // "up": 0 gives 0.02 and 4 gives 5 * 0.02 = 0.1. A forward speed of 10 gives 0.2 along x, and
    // a turn of 90 degrees moves it to y while the vertical part stays.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.02f}},
        {4.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.1f}},
        {0.0f, 10.0f, 0.0f, {0.2f, 0.0f, 0.02f}},
        {0.0f, 10.0f, 90.0f, {0.0f, 0.2f, 0.02f}},
    };
    for (const Case& c : cases) {
        // The turn is applied after the velocity has been built and takes radians, while the table
        // gives degrees.
        const Vector3 v =
            TurnAboutVertical(ThrowVelocity(Matrix34::Identity, c.up, c.forward), c.turnDegrees * 3.14159265f / 180.0f);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-6f);
    }
    eActor* unit = Unit(1);
    TestSupport::LogCapture log;
    Run(*Read("throw_off", "{selector {mids 1}} {up 3}"));
    EXPECT_TRUE(log.Contains("Failed to throw-off non-human entity"));
    (void)unit;
}

TEST_F(UnitCommands, MineGivesTheCarrierAZoneOrderUnderItsPlayer)
{
    eActor* carrier = Unit(1);
    // Differs from the player that Unit() gives by default, so the 4 in the order can only have
    // come from the carrier at the time of the command.
    carrier->SetPlayer(4);
    Run(*Read("mine", "{selector {mids 1}} {zone \"minefield\"} {event \"mined_out\"}"));
    const Order::eMineZone* order = Queued<Order::eMineZone>(*carrier);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->zone, eTag("minefield"));
    EXPECT_EQ(order->event, eTag("mined_out"));
    EXPECT_EQ(order->player, 4);
    // The order is only queued, not run, so it still stands in its first state.
    EXPECT_EQ(order->state, Order::eMineZone::StateGather);
}

TEST_F(UnitCommands, AirAttackFliesOnlyAircraftAndDrawsItsPassesTruncated)
{
    eActor* truck = Unit(1);
    {
        TestSupport::LogCapture log;
        Run(*Read("air_attack", "{selector {mids 1}}"));
        EXPECT_EQ(Queued<Order::eAirAttack>(*truck), nullptr);
        EXPECT_TRUE(log.Contains("Trying to start air_attack on")) << "not of type airborne";
    }
    // Unit() makes no aircraft, so the property that the command asks for is added to this unit's
    // generic by hand.
    eActor* aircraft = Unit(2);
    if (aircraft->HasGeneric())
        aircraft->GetGeneric().props.Add("airborne");
    ASSERT_TRUE(aircraft->HasGeneric());
    std::vector<int32_t> seen;
    // Forty draws, so that both possible pass counts turn up. The command is read anew each time,
    // but the draw happens per execution and lands in the order.
    for (int i = 0; i < 40; ++i) {
        Run(*Read("air_attack", "{selector {mids 2}} {count 3 1} {move_from_back 1} {random_weapon 0}"
                                " {waypoint_to_attack \"w1\"} {attack_altitude 0}"));
        Order::eAirAttack* order = Queued<Order::eAirAttack>(*aircraft);
        ASSERT_NE(order, nullptr);
        seen.push_back(order->passes);
        EXPECT_TRUE(order->moveFromBack);
        EXPECT_FALSE(order->randomWeapon);
        EXPECT_EQ(order->targetWaypoint, eTag("w1"));
        EXPECT_EQ(order->attackAltitude, 12.0f) << "an altitude of 0 means the default";
        // Drops the queued order; otherwise the next pass would find this one again and count its
        // passes twice.
        aircraft->GetBrain()->Reset(1);
    }
    // Drawn between 2 and 4 and truncated: 2 or 3, never 4.
    EXPECT_NE(std::find(seen.begin(), seen.end(), 2), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), 3), seen.end());
    for (int32_t passes : seen)
        EXPECT_TRUE(passes == 2 || passes == 3) << passes;
}

TEST_F(UnitCommands, AnimationFlagsAreCaseBlindNamesAndTheOrderIsQueued)
{
    eActor* unit = Unit(1);
    auto play = Read("animation", "{selector {mids 1}} {collage \"salute\"} {flags \"Loop RANDOM spin\"} {delay 2 1}");
    // "Loop" and "RANDOM" are recognised in any case and give one bit each, while "spin" is no
    // known flag and adds nothing, so exactly two bits are set.
    EXPECT_EQ(static_cast<eCmd_animation&>(*play).ParsedFlags(), 0x8100);
    EXPECT_NE(Summary(*play).find("\"salute\""), std::string::npos);
    Run(*play);
    const Order::ePlayAnimations* order = Queued<Order::ePlayAnimations>(*unit);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetDescriptor().flags, 0x8100);
    EXPECT_FLOAT_EQ(order->GetDescriptor().delay.mean, 2.0f);
    EXPECT_FLOAT_EQ(order->GetDescriptor().delay.spread, 1.0f) << "handed over, not drawn";
}

TEST_F(UnitCommands, AblesRegisterNewNamesUntilTheFamilyIsFull)
{
    eActor* unit = Unit(1);
    Run(*Read("ables", "{selector {mids 1}} {add \"scout\"}"));
    // The name was unknown before. Reading the command registered it, and its flag number can be
    // looked up from then on; a negative number would mean that it is not registered.
    const int scout = eActor::FindAbleFlag(eTag("scout"));
    ASSERT_GE(scout, 0);
    EXPECT_TRUE(unit->HasFlag(scout));
    Run(*Read("ables", "{selector {mids 1}} {remove \"scout\"}"));
    EXPECT_FALSE(unit->HasFlag(scout));
    bool overflowed = false;
    // The commands are only read, never run: registering happens on loading. Names already
    // registered take up places too, so the loop does not assume at which step the family is full,
    // only that 40 new names are more than it can hold.
    for (int i = 0; i < 40 && !overflowed; ++i) {
        try {
            Read("ables", "{add \"extra_" + std::to_string(i) + "\"}");
        } catch (const TestSupport::FatalError& error) {
            // The message is compared so that some other fatal error while reading does not pass
            // for the overflow.
            overflowed = std::string(error.what()).find("Number of tagged flags overflow") != std::string::npos;
        }
    }
    EXPECT_TRUE(overflowed) << "the 33rd name";
}

TEST_F(UnitCommands, PlayerSetMovesTheUnitAndMaskSetOnlyHowItShows)
{
    eActor* unit = Unit(1, 1);
    // Players are written from 1 in command text and kept from 0 in the unit: 3 becomes 2, and 4
    // below becomes 3.
    Run(*Read("player", "{selector {mids 1}} {operation mask_set} {player 3}"));
    EXPECT_EQ(unit->GetPlayer(), 1);
    EXPECT_EQ(unit->GetMaskPlayer(), 2);
    Run(*Read("player", "{selector {mids 1}} {operation set} {player 4}"));
    EXPECT_EQ(unit->GetPlayer(), 3);
    Run(*Read("player", "{selector {mids 1}} {operation set} {player 30}"));
    EXPECT_EQ(unit->GetPlayer(), 3) << "no such player";
    const std::string summary = Summary(*Read("player", "{player 3}"));
    // The summary shows the internal number, P2 for a written 3, and its colour is looked up with
    // that same number.
    const std::string colour = ColorToText(eRGBAColor::FromWord(Scene::GetPlayerColor(2)));
    EXPECT_NE(summary.find("<c(" + colour + ")>P2</c>"), std::string::npos) << summary;
}

TEST_F(UnitCommands, ATakeOrderFromASavedGameChecksEachField)
{
    // The orders are created by name below, which needs their classes registered first.
    Order::RegisterItemExchangeOrders();
    struct Case
    {
        const char* text;
        int phase;
        bool target;
        bool fatal;
    };
    // The fields are an optional phase, an optional "clear", the item tags and last the target's
    // id. Without a phase it is 1. The id 65535 stands for no target. A phase of 7 is out of range
    // and 70000 does not fit in 16 bits; both are fatal instead of being cut down to something
    // valid.
    const Case cases[] = {
        {"1 \"frag\" \"grenade\" 65535", 1, false, false},
        {"\"frag\" 65535", 1, false, false},
        {"0 clear \"frag\" 65535", 0, false, false},
        {"1 \"frag\" 70000", 1, false, true},
        {"7 \"frag\" 65535", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<eOrder> order(eOrder::CreateByName("eOrderTake"));
        ASSERT_NE(order, nullptr);
            eSDLReader reader(eSDLSource{c.text});
        bool failed = false;
        try {
            order->Load(reader);
        } catch (const TestSupport::FatalError&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fatal);
        // A load that was broken off may have filled only some of the fields, so they are not
        // looked at.
        if (failed)
            continue;
        auto& take = static_cast<Order::eOrderTake&>(*order);
        EXPECT_EQ(int(take.phase), c.phase);
        EXPECT_EQ(take.target.Get() != nullptr, c.target);
        EXPECT_TRUE(take.items.Contains(eTag("frag")));
    }
    // Loaded without a target (65535), either order fails at its start:
    // never a read through a vanished entity.
    eActor* unit = Unit(1);
    for (const char* name : {"eOrderTake", "eOrderDrop"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<eOrder> order(eOrder::CreateByName(name));
        ASSERT_NE(order, nullptr);
        // The two orders save different fields: the take order has a phase and items before the
        // target, the drop order starts with the target.
        eSDLReader reader(eSDLSource{std::string(name) == "eOrderTake" ? "1 \"frag\" 65535" : "65535"});
        order->Load(reader);
        order->SetOwner(unit);
        // Failing is the required answer here: the order ends, and the unit can go on with the
        // next one.
        EXPECT_EQ(order->Execute(), eOrder::Failed);
        order->SetOwner(nullptr);
    }
}

// A take or drop order saved with its target comes back with the same one,
// whatever its id: ids from 0x8000 up (most entities) were written as none.
TEST_F(UnitCommands, ATakeOrDropOrderKeepsItsTargetThroughASave)
{
    Order::RegisterItemExchangeOrders();
    eActor* box = Unit(2);
    eTags frag;
    frag.Add("frag");
    // One id below the sign bit of a 16-bit number, one above it, and the highest that is still an
    // entity, since 0xFFFF stands for none.
    for (uint16_t id : {uint16_t(0x0005), uint16_t(0x8005), uint16_t(0xFFFE)}) {
        SCOPED_TRACE(id);
        // The slot id is a signed 16-bit field, so 0x8005 is held as -32763. The saved text must
        // nevertheless contain 32773, which the check on the text makes sure of.
        box->SetSlotId(int16_t(id));
        Scene::SetEntityById(id, box);
        std::unique_ptr<eOrder> orders[] = {std::unique_ptr<eOrder>(Order::eOrderTake::Create(box, frag)),
                                            std::unique_ptr<eOrder>(Order::eOrderDrop::Create(box))};
        for (const auto& order : orders) {
            IO::eMemoryStream stream;
            {
                // The writer is closed and gone before the stream's bytes are read, so the text is
                // complete.
                eSDLWriter writer(stream);
                order->Save(writer);
                writer.Close();
            }
            const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
            EXPECT_NE(text.find(std::to_string(id)), std::string::npos) << text;
            std::unique_ptr<eOrder> loaded(eOrder::CreateByName(order->GetName()));
            ASSERT_NE(loaded, nullptr);
            eSDLReader reader(eSDLSource{text});
            loaded->Load(reader);
            // Exactly one of the two casts should succeed; the check after them guards the target
            // comparison, which reads through whichever one it is.
            const auto* take = dynamic_cast<Order::eOrderTake*>(loaded.get());
            const auto* drop = dynamic_cast<Order::eOrderDrop*>(loaded.get());
            ASSERT_TRUE(take || drop);
            EXPECT_EQ(take ? take->target.Get() : drop->target.Get(), box) << text;
        }
        // Frees the id before the box gets its next one. TearDown() clears the actor table only,
        // so this entry would otherwise outlive the box.
        Scene::EraseEntityById(id);
    }
}

TEST_F(UnitCommands, InventorySummaryAndActionsThatNeedASoldier)
{
    auto add = Read("inventory", "{selector {mids 1}} {action add} {item \"frag grenade\"}");
    EXPECT_NE(Summary(*add).find("add : frag grenade"), std::string::npos) << Summary(*add);
    Unit(1);
    TestSupport::LogCapture log;
    // Unit() makes no soldier, so an action that needs one must end in a warning that names both
    // the command and the action.
    Run(*Read("inventory", "{selector {mids 1}} {action take_from}"));
    EXPECT_TRUE(log.Contains("Command 'inventory.take_from' does not work with entity"));
}

TEST_F(UnitCommands, LinkerSummaryNamesTheActionAndThePlace)
{
    auto unlink = Read("linker", "{action unlink} {place {type specific} {name \"hatch\"}}");
    const std::string text = Summary(*unlink);
    // The action shows as a letter, U for unlink and L for link. The place's name appears only if
    // a specific place is asked for, so "any" adds no "P:".
    EXPECT_NE(text.find(" U"), std::string::npos) << text;
    EXPECT_NE(text.find("P:hatch"), std::string::npos) << text;
    auto link = Read("linker", "{place {type any}}");
    EXPECT_NE(Summary(*link).find("L"), std::string::npos);
    EXPECT_EQ(Summary(*link).find("P:"), std::string::npos);
}

TEST_F(UnitCommands, LinkerSeatsInPlaceOrderAndReleasesByName)
{
    eActor* carrier = Unit(1, 0);
    // The selector picks the carrier and "entities" the ones to be seated. With two places for
    // three units, they are filled in the order listed: 2 gets seat1, 3 gets seat2, and 4 stays
    // unlinked.
    Entity::ePlacer& placer = carrier->GetPlacer();
    for (const char* name : {"seat1", "seat2"}) {
        Entity::ePlacer::ePlace place;
        place.name = eTag(name);
        placer.AddPlace(place);
    }
    eActor* a = Unit(2, 0);
    eActor* b = Unit(3, 0);
    eActor* c = Unit(4, 0);
    Run(*Read("linker", "{selector {mids 1}} {entities {mids 2 3 4}}"));
    EXPECT_EQ(placer.GetPlaces()[0].occupant.Get(), a);
    EXPECT_EQ(placer.GetPlaces()[1].occupant.Get(), b);
    EXPECT_FALSE(c->IsLinked()) << "no third place";

    // No entities are given: unlinking by place name releases whoever sits there and leaves the
    // other seats alone.
    Run(*Read("linker", "{selector {mids 1}} {action unlink} {place {type specific} {name \"seat2\"}}"));
    EXPECT_EQ(placer.GetPlaces()[0].occupant.Get(), a);
    EXPECT_EQ(placer.GetPlaces()[1].occupant.Get(), nullptr);

}

TEST_F(UnitCommands, PlacementMovesToTheTargetBeforeTheWaypoint)
{
    eActor* unit = Unit(1);
    eActor* mark = Unit(2);
    const Vector3 at(300.0f, 400.0f, 0.0f);
    mark->SetTransform(&at, nullptr);
    // Both destinations are given on purpose. The unit ends at x 300, where the mark stands, and
    // not at the waypoint's 1000, which is used only when there is no target.
    Run(*Read("placement", "{selector {mids 1}} {target {mids 2}} {target_waypoint w1}"));
    EXPECT_FLOAT_EQ(unit->GetPosition().x, 300.0f);
    Run(*Read("placement", "{selector {mids 1}} {target_waypoint w1}"));
    EXPECT_FLOAT_EQ(unit->GetPosition().x, 1000.0f);
    TestSupport::LogCapture log;
    // Cloning asks for an inactive unit; this one is active, so the command warns instead.
    Run(*Read("placement", "{selector {mids 1}} {target_waypoint w1} {clone 1}"));
    EXPECT_TRUE(log.Contains("because it's not inactive"));
}

namespace {

// A controller that records what the lock asks of it.
struct eLockControl : GameControl::eControl
{
    eEntity* GetActiveEntity() const override { return manual; }
    bool IsSelected(const eActor* actor) const override { return actor == manual; }
    SceneEditor::eSelectionAbstract& GetSelection() override { return selection; }
    bool SelectEntity(eEntity*, bool) override { return false; }
    bool InSelection(const eEntity*) const override { return false; }
    // Lets go only if the actor is the one being held, but counts the call either way.
    void DropManualControl(eActor& actor) override
    {
        if (manual == &actor)
            manual = nullptr;
        ++dropped;
    }
    bool IsHighlightOn() const override { return false; }
    bool IsManualControlLocked() const override { return locked; }
    void SetManualControlLocked(bool on) override { locked = on; }
    eActor* GetManualActor() const override { return manual; }
    // Switching off also lets go of the held unit. Switching on does not say which unit is meant,
    // so the test has to set the held one itself.
    void SetManual(bool on) override { manualOn = on; if (!on) manual = nullptr; }

    SceneEditor::eSelectionAbstract selection;
    // One pointer answers for the active entity, the selected one and the manually controlled one,
    // so the three can never disagree.
    eActor* manual = nullptr;
    bool locked = false;
    bool manualOn = false;
    int dropped = 0;
};

} // namespace

TEST_F(UnitCommands, ManualLockHoldsOneUnitAndRefusesASecond)
{
    eActor* first = Unit(1);
    eActor* second = Unit(2);
    eActor* idle = Unit(3);
    idle->SetOperatable(false);
    eLockControl control;
    // The control service is global and the recorder lives on this test's stack, so the earlier
    // pointer is kept and put back at the end; otherwise later code would call into a dead object.
    GameControl::eControl* before = Actor::ControlServices().control;
    Actor::ControlServices().control = &control;
    {
        TestSupport::LogCapture log;
        Run(*Read("manual_lock", "{selector {mids 3}} {lock on}"));
        EXPECT_TRUE(log.Contains("Can't set manual control to non-operatable actor"));
        EXPECT_FALSE(control.locked);
    }
    Run(*Read("manual_lock", "{selector {mids 1}} {lock on}"));
    EXPECT_TRUE(control.locked);
    EXPECT_TRUE(control.manualOn);
    EXPECT_TRUE(first->HasActorFlag(eActor::FlagSelected)) << "the unit's own lock";
    // The recorder does not learn the unit from SetManual(), so the held unit is entered by hand.
    // Without it the next command would find nobody under control and have no reason to refuse.
    control.manual = first;
    {
        TestSupport::LogCapture log;
        Run(*Read("manual_lock", "{selector {mids 2}} {lock on}"));
        EXPECT_TRUE(log.Contains("Manual control already locked"));
        EXPECT_EQ(control.manual, first) << "the held unit stays";
        EXPECT_FALSE(second->HasActorFlag(eActor::FlagSelected));
    }
    // An "off" always opens the lock, but it takes away manual control only from the unit that is
    // named. Unit 2 is not the held one, so unit 1 stays under control.
    Run(*Read("manual_lock", "{selector {mids 2}} {lock off}"));
    EXPECT_FALSE(control.locked);
    EXPECT_EQ(control.manual, first) << "another unit's off keeps the first under control";
    Run(*Read("manual_lock", "{selector {mids 1}} {lock off}"));
    EXPECT_EQ(control.manual, nullptr);
    EXPECT_FALSE(control.manualOn);
    // Cuts the default command's summary off the front by its length, so only the part added by
    // "{lock off}" is compared.
    EXPECT_EQ(Summary(*Read("manual_lock", "{lock off}")).substr(Summary(*Read("manual_lock", "")).size()), " L-");
    Actor::ControlServices().control = before;
}

TEST_F(UnitCommands, ActorComponentSetsAStateOrNamesWhatIsMissing)
{
    eActor* unit = Unit(1);
    eRefPtr<Actor::eComponentGeneric> track =
        eRefPtr<Actor::eComponentGeneric>::Adopt(new Actor::eComponentGeneric(eTag("track")));
    // Hangs the component straight onto the unit, as Unit() gives it none by this name. The
    // reference taken below stays good as long as the entry remains in the list.
    unit->Components().push_back(new Actor::eComponent(track.Get(), unit));
    Actor::eComponent& entry = *unit->Components().back();
    {
        TestSupport::LogCapture log;
        // A component without a state is refused with a warning and left at 0; the command does
        // not assume a default state.
        Run(*Read("actor_component", "{selector {mids 1}} {component track}"));
        EXPECT_TRUE(log.Contains("Invalid state for component \"track\""));
        EXPECT_EQ(entry.state, 0);
    }
    {
        TestSupport::LogCapture log;
        Run(*Read("actor_component", "{selector {mids 1}} {component engine} {state broken}"));
        EXPECT_TRUE(log.Contains("Component \"engine\" not found"));
    }
    auto destroy = Read("actor_component", "{selector {mids 1}} {component track} {state destroyed}");
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(Summary(*destroy).rfind("destroyed", 0), 0u) << "the state comes first";
    Run(*destroy);
    EXPECT_EQ(entry.state, 2);
}

TEST_F(UnitCommands, ActionWithoutCustomActionsWarnsAndActsNowhere)
{
    Unit(1);
    TestSupport::LogCapture log;
    // No action service is installed yet, so no name is known and the command warns before it
    // looks at the waypoint.
    Run(*Read("action", "{selector {mids 1}} {action \"open_gate\"} {waypoint w1}"));
    EXPECT_TRUE(log.Contains("Action \"open_gate\" not found"));

    struct eSeen
    {
        int calls = 0;
        Vector3 at;
    };
    // Static so that the two functions below can use it without capturing anything. Because it
    // outlives the test, it is reset before use.
    static eSeen seen;
    seen = eSeen();
    ActionServices().exists = [](const std::string& name) { return name == "open_gate"; };
    ActionServices().perform = [](const std::string&, eActor&, const eAnchor& anchor) {
        ++seen.calls;
        seen.at = anchor.GetPoint();
    };
    Run(*Read("action", "{selector {mids 1}} {action \"open_gate\"} {waypoint w1}"));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FLOAT_EQ(seen.at.x, 1000.0f) << "the waypoint while the target is on its defaults";
    // An unknown waypoint does not fall back to the unit's position: the action is not performed,
    // and the count stays at 1.
    Run(*Read("action", "{selector {mids 1}} {action \"open_gate\"} {waypoint nowhere}"));
    EXPECT_EQ(seen.calls, 1) << "no target and no known waypoint: nothing";
    // A target that is filled in but matches nobody is different from no target: the action is
    // performed where the unit stands, at x 0.
    Run(*Read("action", "{selector {mids 1}} {action \"open_gate\"} {target {mids 77}}"));
    EXPECT_EQ(seen.calls, 2);
    EXPECT_FLOAT_EQ(seen.at.x, 0.0f) << "an empty target list: where the unit stands";
    // The services are global; the defaults go back so that no later test reaches these functions.
    ActionServices() = eActionServices();
}

TEST_F(UnitCommands, BoardQueuesTheFirstVehicleWithinTheRecordsRadius)
{
    eActor* soldier = Unit(1);
    eActor* near = Unit(2);
    eActor* far = Unit(3);
    const Vector3 farAt(5000.0f, 0.0f, 0.0f), nearAt(100.0f, 0.0f, 0.0f);
    far->SetTransform(&farAt, nullptr);
    near->SetTransform(&nearAt, nullptr);
    // The far vehicle is listed first, so picking by list order and picking by distance give
    // different results.
    auto board = Read("board", "{selector {mids 1}} {vehicle {mids 3 2}} {place \"driver\"}");
    // The record is filled in by hand and passed straight to the command, because a selector would
    // not let the test choose the position and radius.
    eEntityTarget record;
    record.entity = soldier;
    record.actor = soldier;
    static_cast<eGameEntityCommand&>(*board).ExecuteForEntity(record);
    const Order::eBoard* order = Queued<Order::eBoard>(*soldier);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->TargetEntity(), far) << "radius 0: the first listed";
    EXPECT_EQ(order->placeKind, eTag("driver"));
    // A fresh unit, since the first one still holds its order for the far vehicle and Queued()
    // would return that.
    eActor* second = Unit(4);
    record.entity = second;
    record.actor = second;
    record.x = 0.0f;
    // Now the distance counts: the first vehicle listed is 5000 units away and is passed over, the
    // second is at 100 and lies within the 500.
    record.radius = 500.0f;
    static_cast<eGameEntityCommand&>(*board).ExecuteForEntity(record);
    const Order::eBoard* nearOrder = Queued<Order::eBoard>(*second);
    ASSERT_NE(nearOrder, nullptr);
    EXPECT_EQ(nearOrder->TargetEntity(), near);
    // No vehicle has this id. The run only has to come back; nothing is checked after it.
    Run(*Read("board", "{selector {mids 1}} {vehicle {mids 99}}"));
}
