// The crewed gun: the state order and its refusals, the unspawned gun, the
// traverse limit, the pushing animations' speed by the crew member's side,
// the speed tracking threshold, and the completion markers that outlive
// their gun or come twice.
#include "ai/eCannonExtender.h"

#include "../entity/TerrainFixture.h"
#include "../units/ActorTestSupport.h"
#include "ai/orders/eAnimationOrders.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eIkBone.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "entity/eEntityRaw.h"
#include "entity/interaction/eInteraction.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "TestSupport.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace ActorTest;
using Entity::eCannonExtender;

const char kGun[] = R"({actor {Props "cannon"}
  {Skeleton {Bone "gun" {Bone revolute "basis" {Limits -90 90}} {Bone "pivot_front" {Position 0 40 0}}
    {Bone "p_gunner"} {Bone "p_commander"} {Bone "p_driver1"} {Bone "p_driver2"} {Bone "p_seat1"} {Bone "p_seat2"}}}
  {Placer {Place "gunner" {LinkBone "p_gunner"}} {Place "commander" {LinkBone "p_commander"}}
          {Place "driver1" {LinkBone "p_driver1"}} {Place "driver2" {LinkBone "p_driver2"}}
          {Place "seat1" {LinkBone "p_seat1"}} {Place "seat2" {LinkBone "p_seat2"}}}
  {Extender "cannon" {state "move"} {animation {switch "close"} {move "push_l" "push_r"}}}
})";

const char kGunWithoutDrivers[] = R"({actor {Props "cannon"}
  {Placer {Place "gunner"} {Place "commander"}}
  {Extender "cannon" {move {workers}}}
})";

// The same guns on tracks, pushed by their crews.
const char kTrackedGun[] = R"({actor {Props "cannon"} {Chassis "track"}
  {Skeleton {Bone "gun" {Bone revolute "basis" {Limits -90 90}} {Bone "pivot_front" {Position 0 40 0}}
    {Bone "p_gunner"} {Bone "p_commander"} {Bone "p_driver1"} {Bone "p_driver2"} {Bone "p_seat1"} {Bone "p_seat2"}}}
  {Placer {Place "gunner" {LinkBone "p_gunner"}} {Place "commander" {LinkBone "p_commander"}}
          {Place "driver1" {LinkBone "p_driver1"}} {Place "driver2" {LinkBone "p_driver2"}}
          {Place "seat1" {LinkBone "p_seat1"}} {Place "seat2" {LinkBone "p_seat2"}}}
  {Extender "cannon" {state "move"}}
})";

const char kTrackedGunWithoutDrivers[] = R"({actor {Props "cannon"} {Chassis "track"}
  {Placer {Place "gunner"} {Place "commander"}}
  {Extender "cannon" {move {workers}}}
})";

// A wheeled chassis whose speeds the test sets.
class eWheels : public Actor::eChassis
{
public:
    bool IsVehicle() const override { return true; }
    float GetTurningSpeed() const override { return turning; }
    bool IsOnPath() const override { return true; }
    float turning = 0.0f;
};

// A crew animation that plays for a number of quanta once started.
class eTicking : public Bone::eAnimator
{
public:
    eTicking(Bone::eAnimation* definition, int quanta) : eAnimator(definition), m_quanta(quanta) {}
    bool Command(uint32_t flags, float) override
    {
        if (flags & Bone::ANM_STOP)
            m_left = 0;
        else if (flags & Bone::ANM_START)
            m_left = m_quanta;
        return m_left > 0;
    }
    int Step() override { return m_left > 0 && --m_left == 0 ? Bone::StepFinished : Bone::StepRunning; }
    bool IsPlaying() const override { return m_left > 0; }

private:
    int m_quanta;
    int m_left = 0;
};

class eTicks : public Bone::eAnimation
{
public:
    eTicks(const char* name, int quanta) : m_quanta(quanta) { m_name = eTag(name); }
    Bone::eAnimator* CreateAnimator(eBone*) override { return new eTicking(this, m_quanta); }

private:
    int m_quanta;
};

class Cannon : public eActorFixture
{
protected:
    void SetUp() override
    {
        eActorFixture::SetUp();
        Bone::RegisterIkBones();
        Entity::RegisterCannonExtender();
        eQuantControl::Instance().SetGameTime(1000);
    }
    void TearDown() override
    {
        Bone::ReleaseIkBones();
        eActorFixture::TearDown();
    }
    eRefPtr<eActor> Gun(const char* text, const std::string& name)
    {
        eRefPtr<eGameEntity> made = Make(*Define(name, text));
        eRefPtr<eActor> gun(eActor::Cast(made.Get()));
        gun->SetBrain(new eRecBrain());
        return gun;
    }
    static eCannonExtender& Part(eActor& gun) { return *eCannonExtender::OfEntity(&gun); }
    // A spawned gun with a gunner in its "gunner" place, whose skeleton plays
    // "fire_l" for three quanta.
    eRefPtr<eActor> CrewedGun(const std::string& name, eRefPtr<eActor>& gunner)
    {
        eRefPtr<eActor> gun = Gun(kGun, name);
        gun->Spawn();
        gunner = Gun(R"({actor {Skeleton {Bone "body"}}})", name + "_gunner");
        Bone::eAnimationSystem animations(nullptr);
        animations.AddDefinition(std::make_unique<eTicks>("fire_l", 3));
        gunner->GetSkeleton()->SetAnimationSystem(animations);
        gunner->Spawn();
        EXPECT_TRUE(gun->GetPlacer().LinkToPlace(gunner.Get(), gun->GetPlacer().FindPlaceIndex(eTag("gunner"))));
        return gun;
    }
    // Spawned crewmen linked into the gun's places, in order.
    std::vector<eRefPtr<eActor>> Crew(eActor& gun, std::initializer_list<const char*> places)
    {
        std::vector<eRefPtr<eActor>> crew;
        Entity::ePlacer& placer = gun.GetPlacer();
        for (const char* place : places) {
            eRefPtr<eActor> member = MakeActor();
            member->Spawn();
            EXPECT_TRUE(placer.LinkToPlace(member.Get(), placer.FindPlaceIndex(eTag(place)))) << place;
            crew.push_back(member);
        }
        return crew;
    }
    static int Step(eActor& gun, int target, int phase = 0)
    {
        Order::eCannonState* order = Order::eCannonState::New(target);
        order->SetOwner(&gun);
        const int result = order->Process(phase);
        delete order;
        return result;
    }
};

// Without move workers the order leaves the gun as it is, and so does being
// unhooked from towing; only its link switches a trailing gun.
TEST_F(Cannon, TheStateOrderFailsForAGunThatCannotMove)
{
    eRefPtr<eActor> fixed = Gun(kGunWithoutDrivers, "fixed_gun");
    ASSERT_TRUE(Part(*fixed).MoveRole().workers.empty());
    EXPECT_EQ(Step(*fixed, eCannonExtender::StateMove), eSingleOrder::Failed);
    Part(*fixed).OnEvent({eGameEntity::EventLinked, 0});
    EXPECT_EQ(Part(*fixed).GetState(), eCannonExtender::StateFire) << "freed from towing, it stays";

    eRefPtr<eActor> towed = Gun(kGun, "towed_gun");
    towed->Spawn();
    Part(*towed).SetState(eCannonExtender::StateTrailing);
    EXPECT_EQ(Step(*towed, eCannonExtender::StateFire), eSingleOrder::Failed);
    EXPECT_EQ(Part(*towed).GetState(), eCannonExtender::StateTrailing);
    Part(*towed).OnEvent({eGameEntity::EventLinked, 0});
    EXPECT_EQ(Part(*towed).GetState(), eCannonExtender::StateMove) << "the unlinked gun is pushed again";

    // A gun that can move: done at once in its state, else it switches.
    EXPECT_EQ(Step(*towed, eCannonExtender::StateMove), eSingleOrder::Done);
    EXPECT_EQ(Step(*towed, eCannonExtender::StateFire), eSingleOrder::Running);
    EXPECT_EQ(Part(*towed).GetState(), eCannonExtender::StateFire);
    EXPECT_EQ(Step(*towed, eCannonExtender::StateFire, 2), eSingleOrder::Done) << "only the first and later steps";
}

TEST_F(Cannon, AnUnspawnedGunOnlyStoresItsState)
{
    eRefPtr<eActor> gun = Gun(kGun, "idle_gun");
    ASSERT_FALSE(gun->IsSpawned());
    Part(*gun).SetState(eCannonExtender::StateFire);
    EXPECT_EQ(Part(*gun).GetState(), eCannonExtender::StateFire);
    EXPECT_FALSE(gun->HasGameFlag(eCannonExtender::FlagDeployed)) << "nothing applied yet";
    gun->Spawn();
    Part(*gun).SetState(eCannonExtender::StateFire);
    Part(*gun).ApplyState();
    EXPECT_TRUE(gun->HasGameFlag(eCannonExtender::FlagDeployed));
    const Entity::ePlacer& placer = gun->GetPlacer();
    EXPECT_EQ(placer.GetPlaces()[size_t(placer.FindPlaceIndex(eTag("gunner")))].flags & 0x10u, 0u) << "open";
    EXPECT_NE(placer.GetPlaces()[size_t(placer.FindPlaceIndex(eTag("driver1")))].flags & 0x10u, 0u) << "closed";
    EXPECT_NE(placer.GetPlaces()[size_t(placer.FindPlaceIndex(eTag("seat2")))].flags & 0x10u, 0u) << "closed";
}

// A limit of 30 degrees lets the barrel turn from -30 to +30; a negative
// one removes the limit.
TEST_F(Cannon, TheRotateLimit)
{
    eRefPtr<eActor> gun = Gun(kGun, "limited_gun");
    auto* basis = dynamic_cast<eRevoluteBone*>(gun->GetSkeleton()->FindBone(eTag("basis")));
    ASSERT_NE(basis, nullptr);
    Part(*gun).SetRotateLimitForTest(30.0f * 3.14159265f / 180.0f);
    Part(*gun).ApplyRotateLimit();
    float low = 0.0f, high = 0.0f;
    basis->GetLimits(low, high);
    EXPECT_NEAR(low, -30.0f, 1e-3f);
    EXPECT_NEAR(high, 30.0f, 1e-3f);
    EXPECT_TRUE(basis->HasLimits());
    float wanted = 1.0f; // radians, beyond 30 degrees
    basis->Constrain(wanted);
    EXPECT_NEAR(wanted, 30.0f * 3.14159265f / 180.0f, 1e-3f);
    Part(*gun).SetRotateLimitForTest(-1.0f);
    Part(*gun).ApplyRotateLimit();
    EXPECT_FALSE(basis->HasLimits());
}

// Folding moves the crew from the attack places to the move places, pair by
// pair, and turns the body to where the barrel pointed (the barrel back to
// rest); deploying moves them back; towing takes the drivers to the seats.
TEST_F(Cannon, TheCrewMovesWithTheStateAndTheBodyTakesTheBarrelsTurn)
{
    eRefPtr<eActor> gun = Gun(kGun, "switched_gun");
    gun->Spawn();
    eCannonExtender& part = Part(*gun);
    part.SetState(eCannonExtender::StateFire);
    ASSERT_EQ(part.GetState(), eCannonExtender::StateFire);
    Entity::ePlacer& placer = gun->GetPlacer();
    const auto occupant = [&](const char* place) {
        return placer.GetPlaces()[size_t(placer.FindPlaceIndex(eTag(place)))].occupant.Get();
    };
    const std::vector<eRefPtr<eActor>> crew = Crew(*gun, {"gunner", "commander"});
    auto* basis = dynamic_cast<eRevoluteBone*>(gun->GetSkeleton()->FindBone(eTag("basis")));
    ASSERT_NE(basis, nullptr);
    basis->SetLimitsOn(false);
    basis->SetValue(0.5f * 3.14159265f);
    part.SetState(eCannonExtender::StateMove);
    EXPECT_EQ(occupant("driver1"), crew[0].Get());
    EXPECT_EQ(occupant("driver2"), crew[1].Get());
    EXPECT_EQ(occupant("gunner"), nullptr);
    EXPECT_NEAR(basis->GetValue(), 0.0f, 1e-5f) << "the barrel at rest";
    const Matrix34& body = gun->GetPlacement();
    EXPECT_NEAR(body.X.x, 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(body.X.y), 1.0f, 1e-4f) << "the body turned a quarter";

    part.SetState(eCannonExtender::StateTrailing);
    EXPECT_EQ(occupant("seat1"), crew[0].Get());
    EXPECT_EQ(occupant("seat2"), crew[1].Get());
    part.SetState(eCannonExtender::StateMove);
    EXPECT_EQ(occupant("driver1"), crew[0].Get()) << "from the seats back to the drivers' places";
    part.SetState(eCannonExtender::StateFire);
    EXPECT_EQ(occupant("gunner"), crew[0].Get());
    EXPECT_EQ(occupant("commander"), crew[1].Get());
}

// A tracked gun goes by its extender, not by its driver places: its crew
// drives it (it takes orders) while the extender lets it move, deployed
// too, never towed; it moves now only folded for pushing. A gun without
// pushers never takes orders, and a broken one neither takes them nor moves.
TEST_F(Cannon, ATrackedGunsCrewDrivesItAsItsStateAllows)
{
    eRefPtr<eActor> gun = Gun(kTrackedGun, "tracked_gun");
    gun->Spawn();
    gun->SetOperatable(true);
    Actor::eChassis& chassis = gun->GetChassis();
    ASSERT_EQ(chassis.GetChassisType(), 3);
    eCannonExtender& part = Part(*gun);
    const std::vector<eRefPtr<eActor>> crew = Crew(*gun, {"driver1", "driver2"});
    const struct
    {
        int state;
        bool drives;
        bool movesNow;
    } cases[] = {
        {eCannonExtender::StateMove, true, true},
        {eCannonExtender::StateFire, true, false},
        {eCannonExtender::StateTrailing, false, false},
        {eCannonExtender::StateMove, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        part.SetState(c.state);
        ASSERT_EQ(part.GetState(), c.state);
        EXPECT_EQ(chassis.CanCrewDrive(), c.drives);
        EXPECT_EQ(chassis.IsOnPath(), c.drives);
        EXPECT_EQ(chassis.CanMoveNow(), c.movesNow);
    }
    chassis.SetBroken(true);
    EXPECT_FALSE(chassis.IsOnPath());
    EXPECT_FALSE(chassis.CanMoveNow());

    eRefPtr<eActor> fixed = Gun(kTrackedGunWithoutDrivers, "fixed_tracked_gun");
    fixed->Spawn();
    fixed->SetOperatable(true);
    ASSERT_TRUE(Part(*fixed).MoveRole().workers.empty());
    EXPECT_FALSE(fixed->GetChassis().IsOnPath()) << "no one to push it";
}

// Folded for pushing, a tracked gun moves now only while both its pushers
// stand at their places (handed to its chassis as driver places) and its
// movement mode is not limited to none.
TEST_F(Cannon, AFoldedGunMovesOnlyWithItsPushersAtTheirPlaces)
{
    // Its crew managed: without, every place counts as manned.
    std::string managed = kTrackedGun;
    managed.replace(managed.find("{Placer "), 8, "{Placer {Crew} ");
    eRefPtr<eActor> gun = Gun(managed.c_str(), "crewed_tracked_gun");
    gun->Spawn();
    gun->SetOperatable(true);
    Actor::eChassis& chassis = gun->GetChassis();
    Part(*gun).SetState(eCannonExtender::StateMove);
    std::vector<eRefPtr<eActor>> crew = Crew(*gun, {"driver1"});
    // The test's crew are no humans: the gun is told it may act.
    gun->SetOperatable(true);
    EXPECT_FALSE(chassis.CanMoveNow()) << "one pusher of two";
    EXPECT_TRUE(chassis.CanCrewDrive()) << "it may still take orders";
    const std::vector<eRefPtr<eActor>> second = Crew(*gun, {"driver2"});
    gun->SetOperatable(true);
    EXPECT_TRUE(chassis.CanMoveNow());
    chassis.SetMovementModeLimit(-1);
    EXPECT_FALSE(chassis.CanMoveNow()) << "limited to no movement";
    chassis.SetMovementModeLimit(2);
    EXPECT_TRUE(chassis.CanMoveNow());
}

// The gun turns on the spot at 0.5 a second: a crewman 2 m out on the plus
// side of its second axis pushes at speed 1, one on the minus side at -1.
TEST_F(Cannon, ThePushingSpeedFollowsTheCrewMembersSide)
{
    eRefPtr<eActor> gun = Gun(kGun, "pushed_gun");
    gun->Spawn();
    eWheels* wheels = new eWheels();
    gun->SetChassis(wheels);
    struct Row
    {
        const char* place;
        float y;
        float speed;
    };
    std::vector<eRefPtr<eActor>> crew;
    for (const Row& row : {Row{"driver1", 40.0f, 1.0f}, Row{"driver2", -40.0f, -1.0f}}) {
        eRefPtr<eActor> member = MakeActor();
        member->Spawn();
        member->Placement().T = Vector3(0.0f, row.y, 0.0f);
        ASSERT_TRUE(gun->GetPlacer().LinkToPlace(member.Get(), gun->GetPlacer().FindPlaceIndex(eTag(row.place))));
        member->Placement().T = Vector3(0.0f, row.y, 0.0f);
        crew.push_back(member);
    }
    eCannonExtender& part = Part(*gun);
    // Turning at 0.5 a second (per millisecond here), not moving: the next
    // speed check, a fifth of a second on, restarts the pushing.
    wheels->turning = 0.0005f;
    Calls().clear();
    eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 300);
    gun->NotifyExtenders(eGameEntity::EventQuant);
    EXPECT_FLOAT_EQ(part.GetTurnSpeed(), 0.0005f);
    for (size_t i = 0; i < crew.size(); ++i) {
        auto* order = dynamic_cast<Order::ePlayAnimation*>(crew[i]->GetBrain()->GetCurrentOrder());
        ASSERT_NE(order, nullptr) << i;
        EXPECT_NEAR(order->GetSpeed(), i == 0 ? 1.0f : -1.0f, 1e-4f) << i;
        EXPECT_EQ(order->GetFlags(), 258);
        EXPECT_EQ(order->GetAnimation(), i == 0 ? "push_l" : "push_r");
    }
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "brain.reset 3"), 2) << "each crew member's brain first";
}

// Going from 1.00 to 1.01 leaves the pushing animations running, 1.05
// starts them again, and a speed near 0 counts as 0.
TEST_F(Cannon, SpeedTrackingIgnoresChangesOfTwoPercentOrLess)
{
    struct Row
    {
        float before, after;
        bool changed;
    };
    const Row rows[] = {{1.0f, 1.01f, false}, {1.0f, 1.05f, true}, {1.0f, 0.000001f, true},
                        {0.0f, 0.000005f, false}, {0.0f, 0.00002f, true}, {1.0f, 1.0f, false}};
    for (const Row& row : rows) {
        float stored = row.before;
        EXPECT_EQ(eCannonExtender::UpdateIfChanged(stored, row.after), row.changed) << row.before << "->" << row.after;
        EXPECT_FLOAT_EQ(stored, row.changed ? (std::fabs(row.after) < 0.00001f ? 0.0f : row.after) : row.before);
    }
}

// The completion markers: the count goes up when a crew animation is queued
// and down when its marker goes, never below 0; a marker whose gun went
// first touches nothing.
TEST_F(Cannon, CompletionMarkersCountDownAndOutliveTheirGun)
{
    eRefPtr<eActor> gun = Gun(kGun, "crewed_gun");
    gun->Spawn();
    eRefPtr<eActor> gunner = MakeActor();
    gunner->Spawn();
    ASSERT_TRUE(gun->GetPlacer().LinkToPlace(gunner.Get(), gun->GetPlacer().FindPlaceIndex(eTag("gunner"))));
    eCannonExtender& part = Part(*gun);
    part.PlayCrewAnimations({eTag("gunner"), eTag("commander")}, {eTag("fire_l"), eTag("fire_r")}, false);
    EXPECT_EQ(part.GetPendingAnimations(), 1) << "the empty commander's place is skipped";
    // The soldier's brain runs the animation (none on his skeleton: done),
    // then the marker, which counts it done.
    for (int i = 0; i < 4; ++i)
        gunner->GetBrain()->Quant();
    EXPECT_EQ(part.GetPendingAnimations(), 0);
    part.OnCrewAnimationDone(part.GetMarkerGeneration());
    EXPECT_EQ(part.GetPendingAnimations(), 0) << "never below 0";

    part.PlayCrewAnimations({eTag("gunner")}, {eTag("fire_l")}, false);
    ASSERT_EQ(part.GetPendingAnimations(), 1);
    part.PlayMoveAnimations(false);
    EXPECT_EQ(part.GetPendingAnimations(), 0) << "the pushing reset";
    // The marker still queued goes later: the count stays at 0 and aiming is not blocked.
    gunner->GetBrain()->Reset(3);
    EXPECT_EQ(part.GetPendingAnimations(), 0);

    Order::eAnimationCompleted* orphan = nullptr;
    {
        eRefPtr<eActor> gone = Gun(kGun, "gone_gun");
        orphan = new Order::eAnimationCompleted(gone.Get());
    }
    EXPECT_EQ(orphan->gun.Get(), nullptr);
    delete orphan;
}

// The pushing reset forgets the markers queued before it: one of those that
// goes later must not count down an animation queued after the reset (the
// count reached 0 with the commander's reload still playing, so aiming
// could cut it off).
TEST_F(Cannon, AMarkerFromBeforeThePushingResetCountsNothing)
{
    eRefPtr<eActor> gun = Gun(kGun, "reset_gun");
    gun->Spawn();
    const std::vector<eRefPtr<eActor>> crew = Crew(*gun, {"gunner", "commander"});
    eCannonExtender& part = Part(*gun);
    const std::vector<eTag> workers = {eTag("gunner"), eTag("commander")};
    part.PlayCrewAnimations(workers, {eTag("fire_l"), eTag("fire_r")}, false);
    ASSERT_EQ(part.GetPendingAnimations(), 2);
    part.PlayMoveAnimations(false);
    ASSERT_EQ(part.GetPendingAnimations(), 0);
    // Only the first crew member is reset (the count is 0 for him alone): the
    // commander keeps his old marker ahead of the new one.
    part.PlayCrewAnimations(workers, {eTag("reload_l"), eTag("reload_r")}, false);
    ASSERT_EQ(part.GetPendingAnimations(), 2);
    crew[1]->GetBrain()->Reset(3);
    EXPECT_EQ(part.GetPendingAnimations(), 1) << "the gunner's reload still counts";
    crew[0]->GetBrain()->Reset(3);
    EXPECT_EQ(part.GetPendingAnimations(), 0);
}

// An aim end heard without its start leaves the count at 0 and starts no
// aiming (the count went to -1 and the crew began to aim); a start and an
// end play and stop it.
TEST_F(Cannon, AnAimEndWithoutItsStartIsIgnored)
{
    eRefPtr<eActor> gun = Gun(kGun, "aim_gun");
    gun->Spawn();
    eRefPtr<eActor> gunner = MakeActor();
    gunner->Spawn();
    ASSERT_TRUE(gun->GetPlacer().LinkToPlace(gunner.Get(), gun->GetPlacer().FindPlaceIndex(eTag("gunner"))));
    eCannonExtender& part = Part(*gun);
    eSDLReader reader(eSDLSource{"{animation {aim \"aim_l\" \"aim_r\"}}"});
    part.Load(reader);
    Calls().clear();
    part.ChangeAimCount(false);
    EXPECT_EQ(part.GetAimCount(), 0);
    EXPECT_EQ(gunner->GetBrain()->GetCurrentOrder(), nullptr);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "brain.reset 3"), 0);
    part.ChangeAimCount(true);
    EXPECT_EQ(part.GetAimCount(), 1);
    auto* aim = dynamic_cast<Order::ePlayAnimation*>(gunner->GetBrain()->GetCurrentOrder());
    ASSERT_NE(aim, nullptr);
    EXPECT_EQ(aim->GetAnimation(), "aim_l");
    part.ChangeAimCount(false);
    EXPECT_EQ(part.GetAimCount(), 0);
    EXPECT_EQ(gunner->GetBrain()->GetCurrentOrder(), nullptr) << "the aiming stops";
}

namespace {

// The gun's part as a saved game (or a mission file) writes it.
std::string SavedPart(eActor& gun, bool game)
{
    IO::eMemoryStream stream(4096);
    eSDLWriter writer(stream);
    Scene::SetSaveContentMask(game ? uint32_t(Scene::SaveGameState) : 0u);
    eCannonExtender::OfEntity(&gun)->Save(writer, nullptr);
    Scene::SetSaveContentMask(0);
    writer.Close();
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

} // namespace

// A gun aiming at the save still aims after the load, and the end heard then
// stops its crew's aiming as it would have: the count of aims begun goes
// with a saved game (only while there are some). The load counted none, so
// the end was taken for one from before and the crew went on aiming.
TEST_F(Cannon, AnAimGoingOnAtTheSaveIsEndedByItsEndAfterTheLoad)
{
    const auto aimingGun = [&](const std::string& name, eRefPtr<eActor>& gunner) {
        eRefPtr<eActor> gun = Gun(kGun, name);
        gun->Spawn();
        gunner = MakeActor();
        gunner->Spawn();
        EXPECT_TRUE(gun->GetPlacer().LinkToPlace(gunner.Get(), gun->GetPlacer().FindPlaceIndex(eTag("gunner"))));
        eSDLReader reader(eSDLSource{"{animation {aim \"aim_l\" \"aim_r\"}}"});
        Part(*gun).Load(reader);
        return gun;
    };
    eRefPtr<eActor> gunner;
    eRefPtr<eActor> gun = aimingGun("aiming_gun", gunner);
    EXPECT_EQ(SavedPart(*gun, true).find("aim_count"), std::string::npos) << "not aiming";
    Part(*gun).ChangeAimCount(true);
    ASSERT_NE(dynamic_cast<Order::ePlayAnimation*>(gunner->GetBrain()->GetCurrentOrder()), nullptr);
    EXPECT_EQ(SavedPart(*gun, false).find("aim_count"), std::string::npos) << "a mission file";
    const std::string text = SavedPart(*gun, true);
    EXPECT_NE(text.find("{aim_count 1}"), std::string::npos) << text;

    eRefPtr<eActor> loadedGunner;
    eRefPtr<eActor> loaded = aimingGun("loaded_gun", loadedGunner);
    Put("/save/gun.scn", text);
    eSDLReader reader(std::string("/save/gun.scn"));
    Part(*loaded).Load(reader);
    EXPECT_EQ(Part(*loaded).GetAimCount(), 1);
    Calls().clear();
    Part(*loaded).ChangeAimCount(false);
    EXPECT_EQ(Part(*loaded).GetAimCount(), 0);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "brain.reset 3"), 1) << "the aiming stops";

    // A count below 0, or one so big that the next start would overflow it,
    // is an error naming the save; so is a count that is no number.
    const struct
    {
        const char* text;
        const char* message;
    } rows[] = {
        {"{aim_count -1}", "Bad aim count -1"},
        {"{aim_count 2147483647}", "Bad aim count 2147483647"},
        {"{aim_count 65536}", "Bad aim count 65536"},
        {"{aim_count \"x\"}", "Integer expected!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Put("/save/bad.scn", row.text);
        try {
            eSDLReader bad(std::string("/save/bad.scn"));
            Part(*loaded).Load(bad);
            ADD_FAILURE() << "no error, count " << Part(*loaded).GetAimCount();
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/save/bad.scn"), std::string::npos) << e.what();
        }
    }
    // The largest count a save holds is taken.
    Put("/save/many.scn", "{aim_count 65535}");
    eSDLReader many(std::string("/save/many.scn"));
    Part(*loaded).Load(many);
    EXPECT_EQ(Part(*loaded).GetAimCount(), 65535);
}

// A crew animation going on at the save holds the gun's aiming back after
// the load until it ends, as its marker would have: the crew animations
// pending (the place and the animation of each) go with a saved game, only
// while there are some. The load counted none, so an aim begun while the
// crew still fired played at once.
TEST_F(Cannon, ACrewAnimationGoingOnAtTheSaveHoldsTheAimingBackAfterTheLoad)
{
    const auto crewedGun = [&](const std::string& name, eRefPtr<eActor>& gunner) {
        eRefPtr<eActor> gun = CrewedGun(name, gunner);
        eSDLReader reader(eSDLSource{"{animation {aim \"aim_l\" \"aim_r\"}}"});
        Part(*gun).Load(reader);
        return gun;
    };
    const auto aiming = [](eActor& gunner) {
        return dynamic_cast<Order::ePlayAnimation*>(gunner.GetBrain()->GetCurrentOrder()) != nullptr;
    };
    eRefPtr<eActor> gunner;
    eRefPtr<eActor> gun = crewedGun("firing_gun", gunner);
    EXPECT_EQ(SavedPart(*gun, true).find("crew_animations"), std::string::npos) << "nothing pending";
    Part(*gun).PlayCrewAnimations({eTag("gunner"), eTag("commander")}, {eTag("fire_l"), eTag("fire_r")}, false);
    ASSERT_EQ(Part(*gun).GetPendingAnimations(), 1);
    EXPECT_EQ(SavedPart(*gun, false).find("crew_animations"), std::string::npos) << "a mission file";
    const std::string text = SavedPart(*gun, true);
    EXPECT_NE(text.find("{crew_animations \"gunner\" \"fire_l\"}"), std::string::npos) << text;

    // The loaded gunner fires on (his skeleton's animations come back with
    // the save); his queued orders did not.
    eRefPtr<eActor> loadedGunner;
    eRefPtr<eActor> loaded = crewedGun("loaded_gun", loadedGunner);
    ASSERT_NE(Order::AnimationsOf(loadedGunner.Get())->Play(eTag("fire_l"), Bone::ANM_START, 1.0f, 0), nullptr);
    Put("/save/gun.scn", text);
    eSDLReader reader(std::string("/save/gun.scn"));
    Part(*loaded).Load(reader);
    EXPECT_EQ(Part(*loaded).GetPendingAnimations(), 1);
    Part(*loaded).ChangeAimCount(true);
    EXPECT_FALSE(aiming(*loadedGunner)) << "the gunner still fires";
    Part(*loaded).ChangeAimCount(false);
    for (int i = 0; i < 3; ++i) {
        Bone::eAnimationSystem::RunQuantPass();
        Part(*loaded).OnEvent({eGameEntity::EventQuant, 0});
    }
    EXPECT_EQ(Part(*loaded).GetPendingAnimations(), 0) << "the firing ended";
    EXPECT_TRUE(Part(*loaded).GetCrewAnimations().empty());
    Part(*loaded).ChangeAimCount(true);
    EXPECT_TRUE(aiming(*loadedGunner));
    Part(*loaded).ChangeAimCount(false);

    // A gunner who plays it no more, or an empty place, holds nothing back.
    Put("/save/two.scn", "{crew_animations \"gunner\" \"fire_l\" \"commander\" \"fire_r\"}");
    const auto loadTwo = [&] {
        eSDLReader two(std::string("/save/two.scn"));
        Part(*loaded).Load(two);
        EXPECT_EQ(Part(*loaded).GetPendingAnimations(), 2);
    };
    loadTwo();
    Part(*loaded).ChangeAimCount(true);
    EXPECT_EQ(Part(*loaded).GetPendingAnimations(), 0);
    EXPECT_TRUE(aiming(*loadedGunner));
    Part(*loaded).ChangeAimCount(false);

    // A live marker counts its own entry down, not the watched one of the
    // same place (the gunner fires on; the commander's place is empty).
    ASSERT_NE(Order::AnimationsOf(loadedGunner.Get())->Play(eTag("fire_l"), Bone::ANM_START, 1.0f, 0), nullptr);
    loadTwo();
    Part(*loaded).PlayCrewAnimations({eTag("gunner")}, {eTag("fire_l")}, false);
    ASSERT_EQ(Part(*loaded).GetPendingAnimations(), 2);
    loadedGunner->GetBrain()->Reset(3);
    EXPECT_EQ(Part(*loaded).GetPendingAnimations(), 1);
    ASSERT_EQ(Part(*loaded).GetCrewAnimations().size(), 1u);
    EXPECT_TRUE(Part(*loaded).GetCrewAnimations()[0].watched);

    // An entry cut short, or one that is no name, is an error naming the save.
    for (const char* bad : {"{crew_animations \"gunner\"}", "{crew_animations \"gunner\" 5}"}) {
        SCOPED_TRACE(bad);
        Put("/save/bad.scn", bad);
        try {
            eSDLReader broken(std::string("/save/bad.scn"));
            Part(*loaded).Load(broken);
            ADD_FAILURE() << "no error";
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find("String expected"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/save/bad.scn"), std::string::npos) << e.what();
        }
    }
}

// The crew animations a load brought back: a second save writes them as they
// came, a crew member who leaves his place holds nothing back any more, a
// gun let go in the middle of the watch leaves nothing behind, and an entry
// cut short by the file's end, or too many of them, is an error naming the
// save.
TEST_F(Cannon, RestoredCrewAnimationsSaveAgainAndEndWithTheirPlace)
{
    const auto crewedGun = [&](const std::string& name, eRefPtr<eActor>& gunner) {
        eRefPtr<eActor> gun = CrewedGun(name, gunner);
        EXPECT_NE(Order::AnimationsOf(gunner.Get())->Play(eTag("fire_l"), Bone::ANM_START, 1.0f, 0), nullptr);
        return gun;
    };
    const auto load = [this](eActor& gun, const std::string& text) {
        Put("/save/crew.scn", text);
        eSDLReader reader(std::string("/save/crew.scn"));
        Part(gun).Load(reader);
    };
    const auto quant = [](eActor& gun) {
        Bone::eAnimationSystem::RunQuantPass();
        Part(gun).OnEvent({eGameEntity::EventQuant, 0});
    };
    eRefPtr<eActor> gunner;
    eRefPtr<eActor> gun = crewedGun("watching_gun", gunner);
    const std::string entries = "{crew_animations \"gunner\" \"fire_l\" \"gunner\" \"fire_l\"}";
    load(*gun, entries);
    ASSERT_EQ(Part(*gun).GetPendingAnimations(), 2);
    IO::eMemoryStream stream(4096);
    eSDLWriter writer(stream);
    Scene::SetSaveContentMask(uint32_t(Scene::SaveGameState));
    Part(*gun).Save(writer, nullptr);
    Scene::SetSaveContentMask(0);
    writer.Close();
    const std::string again(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(again.find(entries), std::string::npos) << again;
    quant(*gun);
    EXPECT_EQ(Part(*gun).GetPendingAnimations(), 2) << "the gunner fires on";
    Entity::LeavePlace(*gunner);
    quant(*gun);
    EXPECT_EQ(Part(*gun).GetPendingAnimations(), 0) << "the gunner left his place";

    eRefPtr<eActor> otherGunner;
    eRefPtr<eActor> other = crewedGun("destroyed_gun", otherGunner);
    load(*other, "{crew_animations \"gunner\" \"fire_l\"}");
    other->Destroy(0);
    other.Reset();
    for (int i = 0; i < 4; ++i)
        Bone::eAnimationSystem::RunQuantPass();
    EXPECT_FALSE(Order::AnimationsOf(otherGunner.Get())->FindActive(eTag("fire_l")));

    std::string tooMany = "{crew_animations";
    for (int i = 0; i <= 65535; ++i)
        tooMany += " \"gunner\" \"fire_l\"";
    tooMany += "}";
    const std::pair<std::string, const char*> bad[] = {
        {"{crew_animations \"gunner\" \"fire_l\"", "String expected"},
        {tooMany, "More than 65535 crew animations"},
    };
    for (const auto& [text, message] : bad) {
        SCOPED_TRACE(message);
        try {
            load(*gun, text);
            ADD_FAILURE() << "no error";
        } catch (const TestSupport::FatalError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("/save/crew.scn"), std::string::npos) << e.what();
        }
    }
}

// A reload of the interactions drops every binding: the gun binds its
// shot again, and its gunner still plays his firing animation on a shot.
TEST_F(Cannon, AGunStillHearsItsShotAfterTheInteractionsReload)
{
    Interaction::RegisterInteractionModule();
    Put(Interaction::kEntityFile, R"({entities {"cannon" {on fire "gun" {set "shot"}}}})");
    Put(Interaction::kEffectsFile, "{effects}");
    Interaction::LoadInteractions();
    eRefPtr<eActor> gun = Gun(kGun, "shooting_gun");
    gun->Spawn();
    eRefPtr<eActor> gunner = MakeActor();
    gunner->Spawn();
    ASSERT_TRUE(gun->GetPlacer().LinkToPlace(gunner.Get(), gun->GetPlacer().FindPlaceIndex(eTag("gunner"))));
    eSDLReader reader(eSDLSource{"{animation {fire \"shot\"}} {attack {workers \"gunner\"}}"});
    Part(*gun).Load(reader);
    const Interaction::eEntityInfo* type = Interaction::DescriptionOf(*gun);
    ASSERT_NE(type, nullptr);
    const uint8_t shot = type->FireEvent(eTag("gun"));
    ASSERT_NE(shot, 255);
    auto fire = [&] {
        Interaction::eInfo(gun.Get()).RaiseEvent(shot);
        auto* play = dynamic_cast<Order::ePlayAnimations*>(gunner->GetBrain()->GetCurrentOrder());
        const bool played = play != nullptr;
        gunner->GetBrain()->Reset(3);
        return played;
    };
    EXPECT_TRUE(fire()) << "bound by the refresh";
    Interaction::ReloadInteractions();
    EXPECT_TRUE(fire()) << "bound again by the reload";
    // A second refresh binds the shot once, not twice.
    const uint8_t index = gun->GetExtenders().IndexOf(eTag("cannon"));
    auto bindings = [&] {
        int count = 0;
        for (const auto& binding : gun->GetInteraction()->Bindings())
            count += binding.extender == index;
        return count;
    };
    const int once = bindings();
    EXPECT_GT(once, 0);
    gun->Refresh();
    EXPECT_EQ(bindings(), once) << "a second refresh";
    EXPECT_TRUE(fire()) << "bound by the second refresh";
    Interaction::ClearInteractions();
    Interaction::ReleaseInteractionModule();
}

// A gun carried in another's place keeps the obstacles its link gave it
// (off) when its carrier is drawn again or wakes: only a free or towed gun
// switches them by its state.
TEST_F(Cannon, ACarriedGunShownOrWokenAgainKeepsItsObstaclesOff)
{
    const char* text = R"({actor {Props "cannon"}
      {Obstacle "moving" {Tags "moving"} {Circle2 {Radius 1}}} {Obstacle "firing" {Tags "firing"} {Circle2 {Radius 1}}}
      {Extender "cannon" {state "move"} {move {obstacle "moving"}} {attack {obstacle "firing"}}}})";
    eRefPtr<eGameEntity> carrier =
        Make(*Define("gun_carrier", R"({game_entity {Skeleton {Bone "b" {Bone "rack"}}} {Placer {Place "deck" {LinkBone "rack"}}}})"));
    carrier->Spawn();
    eRefPtr<eActor> gun = Gun(text, "carried_gun");
    gun->Spawn();
    auto active = [&gun](const char* name) {
        const eGameEntity::eZone* zone = gun->FindZone(eTag(name));
        return zone && zone->IsActive();
    };
    ASSERT_TRUE(active("moving")) << "a free gun in its move state";
    ASSERT_FALSE(active("firing"));
    ASSERT_TRUE(carrier->GetPlacer().LinkToPlace(gun.Get(), carrier->GetPlacer().FindPlaceIndex(eTag("deck"))));
    ASSERT_FALSE(active("moving")) << "linked into the place";
    ASSERT_TRUE(gun->IsActive());
    carrier->SetDrawn(false);
    ASSERT_FALSE(gun->IsActive()) << "undrawn with its carrier";
    carrier->SetDrawn(true);
    ASSERT_TRUE(gun->IsActive()) << "drawn again with its carrier";
    EXPECT_FALSE(active("moving")) << "shown again";
    EXPECT_FALSE(active("firing")) << "shown again";
    carrier->SetInactive(true);
    carrier->SetInactive(false);
    EXPECT_FALSE(gun->IsInactive());
    EXPECT_FALSE(active("moving")) << "woken again";
    EXPECT_FALSE(active("firing")) << "woken again";
}

// The "ik" entry keeps the skeleton's IK limits: every IK bone the
// definition also has is named, with its limits when they differ from the
// definition's (none when off); loading sets them on another gun.
TEST_F(Cannon, TheIkEntryKeepsTheLimitsThatDifferFromTheDefinition)
{
    eRefPtr<eActor> gun = Gun(kGun, "ik_gun");
    gun->Spawn();
    ASSERT_NE(gun->GetSkeleton(), Entity::FindRawEntity("ik_gun")->GetSkeleton()) << "a skeleton of its own";
    auto* basis = dynamic_cast<eRevoluteBone*>(gun->GetSkeleton()->FindBone(eTag("basis")));
    ASSERT_NE(basis, nullptr);
    const auto saved = [&]() {
        IO::eMemoryStream stream(4096);
        eSDLWriter writer(stream);
        Part(*gun).Save(writer, nullptr);
        writer.Close();
        std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
        std::string squeezed;
        for (char c : text)
            if (c != '\r' && c != '\n' && c != '\t' && !(c == ' ' && !squeezed.empty() && squeezed.back() == ' '))
                squeezed += c;
        return squeezed;
    };
    std::string text = saved();
    EXPECT_NE(text.find("{ik {bone \"basis\"}}"), std::string::npos) << text;
    basis->SetLimits(-45.0f, 45.0f);
    text = saved();
    EXPECT_NE(text.find("{ik {bone \"basis\"}{limits -45 45}}"), std::string::npos) << text;

    eRefPtr<eActor> other = Gun(kGun, "other_ik_gun");
    other->Spawn();
    auto* otherBasis = dynamic_cast<eRevoluteBone*>(other->GetSkeleton()->FindBone(eTag("basis")));
    ASSERT_NE(otherBasis, nullptr);
    eSDLReader reader(eSDLSource{text.substr(text.find("{ik"))});
    Part(*other).Load(reader);
    float low = 0.0f, high = 0.0f;
    otherBasis->GetLimits(low, high);
    EXPECT_FLOAT_EQ(low, -45.0f);
    EXPECT_FLOAT_EQ(high, 45.0f);
    EXPECT_TRUE(otherBasis->HasLimits());

    basis->SetLimitsOn(false);
    text = saved();
    EXPECT_NE(text.find("{ik {bone \"basis\"}{limits}}"), std::string::npos) << text;
    eSDLReader off(eSDLSource{"{ik {bone \"basis\"} {limits}}"});
    Part(*other).Load(off);
    EXPECT_FALSE(otherBasis->HasLimits());
}

TEST_F(Cannon, RequestStateQueuesTheOrderOnGunsOnly)
{
    eRefPtr<eActor> gun = Gun(kGun, "asked_gun");
    gun->Spawn();
    eCannonExtender::RequestState(*gun, 0, eCannonExtender::StateFire);
    auto* order = dynamic_cast<Order::eCannonState*>(gun->GetBrain()->GetCurrentOrder());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->target, eCannonExtender::StateFire);
    eRefPtr<eActor> soldier = MakeActor();
    eCannonExtender::RequestState(*soldier, 0, eCannonExtender::StateFire);
    EXPECT_EQ(soldier->GetBrain()->GetCurrentOrder(), nullptr);
}

} // namespace

// Without a boarding graph the crew changes places at once, but only into a
// place a walk could end in: one taken, refusing, blocked or reserved for
// another leaves its crewman where he was (a refusing one dropped him out
// of the gun), and the next pair still moves.
TEST_F(Cannon, ACrewmanWhoseNewPlaceCannotTakeHimStaysInHisOwn)
{
    enum eCase { Taken, Refusing, Blocked, Reserved };
    for (eCase c : {Taken, Refusing, Blocked, Reserved}) {
        SCOPED_TRACE(int(c));
        eRefPtr<eActor> gun = Gun(kGun, "full_gun" + std::to_string(int(c)));
        gun->Spawn();
        eCannonExtender& part = Part(*gun);
        part.SetState(eCannonExtender::StateFire);
        Entity::ePlacer& placer = gun->GetPlacer();
        const int driver1 = placer.FindPlaceIndex(eTag("driver1"));
        const auto occupant = [&](const char* place) {
            return placer.GetPlaces()[size_t(placer.FindPlaceIndex(eTag(place)))].occupant.Get();
        };
        const std::vector<eRefPtr<eActor>> crew = Crew(*gun, {"gunner", "commander"});
        eRefPtr<eActor> other = MakeActor();
        other->Spawn();
        Entity::ePlacer::ePlace& place = placer.Places()[size_t(driver1)];
        if (c == Taken)
            ASSERT_TRUE(placer.LinkToPlace(other.Get(), driver1));
        else if (c == Refusing)
            place.options2 |= Entity::ePlacer::OptionNoCollect;
        else if (c == Blocked)
            place.flags |= Entity::ePlacer::StateBroken;
        else
            place.reservation = other.Get();
        part.SetState(eCannonExtender::StateMove);
        EXPECT_EQ(occupant("gunner"), crew[0].Get());
        EXPECT_EQ(crew[0]->GetCarrier(), gun.Get()) << "still on his gun";
        EXPECT_EQ(occupant("driver1"), c == Taken ? other.Get() : nullptr);
        EXPECT_EQ(occupant("driver2"), crew[1].Get()) << "the next pair moves";
    }
}

// The "ik" entry read from a definition: broken entries are errors naming
// the file and the line (a word in place of the limits switched them off,
// and words after an entry's values went unread).
TEST_F(Cannon, ABrokenIkEntryIsAnErrorNamingItsFileAndLine)
{
    const char* entries[] = {
        "{ik {bone \"basis\"}\n {limits \"a\" \"b\"}}",
        "{ik {bone \"basis\"}\n {limits 1}}",
        "{ik\n {bone}}",
        "{ik\n {frob 1}}",
        "{ik\n {bone \"basis\" 7}}",
        "{ik {bone \"basis\"}\n {limits 1 2 3}}",
    };
    int n = 0;
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        const std::string name = "broken_ik" + std::to_string(++n);
        const std::string text = std::string(R"({actor {Props "cannon"}
  {Skeleton {Bone "gun" {Bone revolute "basis" {Limits -90 90}}}}
  {Extender "cannon" )") + entry + "}}";
        try {
            Define(name, text);
            ADD_FAILURE() << "no error";
        } catch (const TestSupport::FatalError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("/entity/" + name + ".def"), std::string::npos) << message;
            EXPECT_NE(message.find("line 4"), std::string::npos) << message;
        }
    }
    // The entries as they are written still read: limits, and none.
    eRefPtr<eActor> gun = Gun(kGun, "good_ik");
    gun->Spawn();
    auto* basis = dynamic_cast<eRevoluteBone*>(gun->GetSkeleton()->FindBone(eTag("basis")));
    ASSERT_NE(basis, nullptr);
    eSDLReader reader(eSDLSource{"{ik {bone \"basis\"} {limits -20 25}}"});
    Part(*gun).Load(reader);
    float low = 0.0f, high = 0.0f;
    basis->GetLimits(low, high);
    EXPECT_FLOAT_EQ(low, -20.0f);
    EXPECT_FLOAT_EQ(high, 25.0f);
    EXPECT_TRUE(basis->HasLimits());
    eSDLReader off(eSDLSource{"{ik {bone \"basis\"} {limits}}"});
    Part(*gun).Load(off);
    EXPECT_FALSE(basis->HasLimits());
}

// The saved control setting: 0 to 3 are taken, a number past two bits is
// no setting and leaves the one there (cut to two bits, 7 and -1 gave 3, a
// unit neither the AI's nor the player's); it is written only when it
// differs from the definition's.
TEST_F(Cannon, ABrainTakesOnlyAControlSettingThatFitsItsTwoBits)
{
    const struct
    {
        const char* text;
        int control;
    } cases[] = {{"{Control 1}", 1}, {"{control 2}", 2}, {"{Control 0}", 0},
                 {"{Control 7}", 1}, {"{Control -1}", 1}, {"{Other 3} {Control 3}", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        eRecBrain brain;
        brain.settings = (brain.settings & ~3u) | 1u;
        eSDLReader reader(eSDLSource{c.text});
        brain.Load(reader);
        EXPECT_EQ(brain.ControlSetting(), c.control);
    }
    const auto saved = [](const eRecBrain& brain, const eRecBrain* prototype) {
        IO::eMemoryStream stream(4096);
        eSDLWriter writer(stream);
        brain.Save(writer, prototype);
        writer.Close();
        return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    };
    eRecBrain player, ai;
    player.settings |= 1u;
    // What differs from the prototype is written, so a unit handed back to
    // the AI does not load as its prototype's.
    EXPECT_EQ(saved(ai, &player), "{Properties\r\n\t{control AI}\r\n}{Walker}");
    EXPECT_EQ(saved(player, &ai), "{Properties\r\n\t{control user}\r\n}{Walker}");
    EXPECT_EQ(saved(player, &player), "{Properties}{Walker}");
    EXPECT_EQ(saved(ai, nullptr), "{Properties}{Walker}");
}

namespace {

std::vector<std::string>& GroundedHeard()
{
    static std::vector<std::string> heard;
    return heard;
}

// {heard "text"}: writes the text down.
class eHeard : public Interaction::eAction
{
public:
    void Execute(Interaction::eInfo&) override { GroundedHeard().push_back(m_text); }
    void Load(eSDLReader& reader) override { m_text = reader.ReadString(); }

private:
    std::string m_text;
};
Interaction::ActionRegistration g_heard{"heard", &Interaction::MakeAction<eHeard>};

} // namespace

// A deployed gun whose front wheel rolls onto other ground refreshes its
// obstacles and simulator, and raises no "grounded" event: it was down and
// is down. Each new ground under the wheel raised "grounded on" again.
TEST_F(Cannon, ANewGroundUnderTheFrontWheelRaisesNoGroundedEvent)
{
    Scene::LoadBuiltInTerrainTypes();
    Terrain::CreateTerritory();
    // Two kinds of ground: one where y < 0, another where y >= 0.
    eRefPtr<Terrain::eHeightmap> piece = TerrainTest::ReadPiece(TerrainTest::PieceBlock(
        40, 40, -200, -200, [](float, float) { return 0.0f; }, 10,
        [](int, int j) { return j < 20 ? std::pair<int, int>(1, 1) : std::pair<int, int>(2, 2); }));
    Terrain::GetTerritory()->GetHeightmap().Merge(*piece, Vector3(0, 0, 0), Matrix34::Identity, nullptr);
    ASSERT_NE(Scene::GetTerrainType({0, -60, 0}), Scene::GetTerrainType({0, 60, 0}));
    Interaction::RegisterInteractionModule();
    Interaction::RegisterAction(g_heard);
    GroundedHeard().clear();
    Put(Interaction::kEntityFile,
        R"({entities {"cannon" {on grounded on {heard "on"}} {on grounded off {heard "off"}}}})");
    Put(Interaction::kEffectsFile, "{effects}");
    Interaction::LoadInteractions();

    eRefPtr<eActor> gun = Gun(kGun, "rolling_gun");
    gun->Placement().T = Vector3(0, -100, 0);
    gun->Spawn();
    eCannonExtender& part = Part(*gun);
    part.SetState(eCannonExtender::StateFire);
    ASSERT_TRUE(gun->HasGameFlag(eCannonExtender::FlagDeployed));
    ASSERT_TRUE(gun->IsGrounded());
    const auto check = [&](const Vector3& at) {
        gun->Placement().T = at;
        gun->UpdatePlacementAll();
        eQuantControl::Instance().SetGameTime(GetGameTime() + 600);
        part.OnEvent({eGameEntity::EventQuant, 0});
    };
    check({0, -100, 0});
    check({0, 20, 0});
    check({0, -100, 0});
    EXPECT_EQ(part.GetTerrainTimer().IsArmed(), true);
    EXPECT_TRUE(GroundedHeard().empty()) << GroundedHeard().size() << " events";
    // Its own landing and lifting off are heard, once each.
    gun->SetGrounded(false);
    gun->SetGrounded(false);
    gun->SetGrounded(true);
    ASSERT_EQ(GroundedHeard().size(), 2u);
    EXPECT_EQ(GroundedHeard()[0], "off");
    EXPECT_EQ(GroundedHeard()[1], "on");
    gun = nullptr;
    Interaction::ClearInteractions();
    Interaction::ReleaseInteractionModule();
    Terrain::ReleaseTerritory();
    Terrain::ClearTerritory();
    Scene::ClearTerrainTypes();
    GroundedHeard().clear();
}
