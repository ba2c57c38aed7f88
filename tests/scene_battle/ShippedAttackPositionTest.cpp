// The attack-position search on the demo's blue rifleman against the red
// one: whatever it answers, his skeleton, aim mode and stance variant are
// bit for bit what they were; the answer lies inside the zones; a unit
// without a weapon gets nothing and may fire from anywhere; a stance test
// leaves the pose as it found it; a search asked for inside another answers
// nothing.
#include "SceneFixture.h"

#include "ai/brains/eAttackPositionLocator.h"
#include "ai/paths/eCoverRequest.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "core/eConsoleVar.h"
#include "entity/terrain/eTerritory.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kBlue = 0x8001;
constexpr uint16_t kRed = 0x8012;
constexpr float M = 20.0f;

// Every bone's local and world matrix in tree order, the aim mode and the
// stance variant counter, as raw bytes.
std::vector<unsigned char> PoseBytes(eActor& unit)
{
    std::vector<unsigned char> bytes;
    auto add = [&](const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        bytes.insert(bytes.end(), p, p + size);
    };
    std::vector<eBone*> stack{unit.GetSkeleton()};
    while (!stack.empty()) {
        eBone* bone = stack.back();
        stack.pop_back();
        if (!bone)
            continue;
        const Matrix34 local = bone->GetLocalMatrix();
        const Matrix34 world = bone->GetWorldMatrix();
        add(&local, sizeof local);
        add(&world, sizeof world);
        for (auto it = bone->GetChildren().rbegin(); it != bone->GetChildren().rend(); ++it)
            stack.push_back(*it);
    }
    auto* human = dynamic_cast<eHuman*>(&unit);
    const int aimMode = human ? human->GetAimMode() : -1;
    const int variant = human && human->GetFsmHandler() ? human->GetFsmHandler()->VariantCounter() : -1;
    add(&aimMode, sizeof aimMode);
    add(&variant, sizeof variant);
    return bytes;
}

bool RingHolds(const char* tag)
{
    for (int i = 0; i < XRndTagRing::Size; ++i)
        if (const char* entry = XRndTagRing::Entry(i); entry && std::strcmp(entry, tag) == 0)
            return true;
    return false;
}

class ShippedAttackPosition : public SceneTest::eShippedFixture
{
};

TEST_F(ShippedAttackPosition, ASearchLeavesThePoseBitForBitAndAnswersInsideItsZones)
{
    StartDemo();
    RunQuants(20);
    eActor* blue = eActor::Cast(Scene::FindEntityById(kBlue));
    eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue->GetSkeleton(), nullptr);
    const eTarget target(red, eTag());
    // As inside a quant: the tags go to the ring.
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    int points = 0;
    for (float radius : {5.0f * M, 20.0f * M, 60.0f * M}) {
        SCOPED_TRACE(radius);
        const std::vector<unsigned char> before = PoseBytes(*blue);
        Human::eAttackPositionLocator locator(*blue, target);
        ASSERT_NE(locator.weapon, nullptr);
        Human::eAttackPosition found;
        const bool any = locator.Find(found, radius);
        EXPECT_EQ(PoseBytes(*blue), before);
        if (any && found.kind == Human::eAttackPosition::KindPoint) {
            ++points;
            EXPECT_TRUE(found.stance == 0 || found.stance == 1 || found.stance == 2);
        }
        if (any && found.kind == Human::eAttackPosition::KindCover) {
            EXPECT_TRUE(locator.InZones(found.place.position));
        }
        // Each stance test puts the pose back too.
        for (int stance = 1; stance <= 4; ++stance) {
            locator.CanHitFrom(stance);
            EXPECT_EQ(PoseBytes(*blue), before) << "stance " << stance;
        }
    }
    XRnd::SetCurrent(previous);
    // The search went as far as free points; whether one gives a clear
    // shot is the aimer's answer (friends and walls in the way).
    EXPECT_TRUE(RingHolds("atkp.loc"));
    EXPECT_TRUE(RingHolds("rnd:bc2.rip"));
    if (points > 0) {
        EXPECT_TRUE(RingHolds("atkp.loc.pos"));
    }
}

TEST_F(ShippedAttackPosition, ALimitZoneNarrowsTheSearchAndAZoneApartFindsNothing)
{
    StartDemo();
    eActor* blue = eActor::Cast(Scene::FindEntityById(kBlue));
    eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    Human::eAttackPositionLocator locator(*blue, eTarget(red, eTag()));
    // A limit zone far from both the unit and the target leaves no overlap.
    locator.limitZone = eBoundingCircle2(Vector2(-50000.0f, -50000.0f), 10.0f * M);
    Human::eAttackPosition found;
    EXPECT_FALSE(locator.Find(found, 20.0f * M));
    EXPECT_EQ(found.kind, Human::eAttackPosition::KindNone);

    // The zones test: inside the search and reach circles and the limit.
    locator.searchZone = eBoundingCircle2(Vector2(0.0f, 0.0f), 100.0f);
    locator.reachZone = eBoundingCircle2(Vector2(50.0f, 0.0f), 100.0f);
    locator.limitZone = eBoundingCircle2(Vector2(0.0f, 0.0f), 0.0f);
    EXPECT_TRUE(locator.InZones(Vector2(25.0f, 0.0f)));
    EXPECT_FALSE(locator.InZones(Vector2(-75.0f, 0.0f)));
    EXPECT_FALSE(locator.InZones(Vector2(125.0f, 0.0f)));
    locator.limitZone = eBoundingCircle2(Vector2(40.0f, 0.0f), 10.0f);
    EXPECT_FALSE(locator.InZones(Vector2(25.0f, 0.0f)));
    EXPECT_TRUE(locator.InZones(Vector2(45.0f, 0.0f)));
}

TEST_F(ShippedAttackPosition, AUnitWithoutAWeaponFindsNothingAndMayFireFromAnywhere)
{
    StartDemo();
    eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
    ASSERT_NE(red, nullptr);
    eRefPtr<eActor> unarmed = eRefPtr<eActor>::Adopt(new eActor());
    Human::eAttackPositionLocator locator(*unarmed, eTarget(red, eTag()));
    EXPECT_EQ(locator.weapon, nullptr);
    Human::eAttackPosition found;
    EXPECT_FALSE(locator.Find(found, 20.0f * M));
    for (int stance = 1; stance <= 4; ++stance)
        EXPECT_TRUE(locator.CanHitFrom(stance));
    // Neither a stance of a unit that is no soldier.
    EXPECT_FALSE(locator.SetStance(3));
}

// The stance a search found is the one the soldier takes: at once for the
// spot he holds and for a point he walks to; a cover place brings its own.
// The foot chassis reports the posture it holds, so the next search starts
// from it.
TEST_F(ShippedAttackPosition, TheFoundStanceIsTakenAndTheNextSearchStartsFromIt)
{
    StartDemo();
    RunQuants(5);
    eActor* blue = eActor::Cast(Scene::FindEntityById(kBlue));
    eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    Actor::eChassis& chassis = blue->GetChassis();
    ASSERT_TRUE(chassis.IsPresent());
    EXPECT_EQ(chassis.GetCurrentPose(), 0);
    const eTarget target(red, eTag());
    // The pace asked for: a cover place is made for at pace 4, the others
    // keep the walk he had.
    struct eCase
    {
        int kind;
        int stance;
        int pose;
        int pace;
        size_t layers;
        const char* front;
    };
    const eCase cases[] = {
        {Human::eAttackPosition::KindHere, 2, 2, 1, 1, "eWeaponWaitReady"},
        {Human::eAttackPosition::KindPoint, 1, 1, 1, 2, "eMoveTask"},
        {Human::eAttackPosition::KindHere, 0, 0, 1, 1, "eWeaponWaitReady"},
        {Human::eAttackPosition::KindCover, 2, 0, 4, 2, "eMoveToCover"},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.stance);
        chassis.SetMovementMode(1);
        Human::eAttackPosition found;
        found.kind = c.kind;
        found.stance = c.stance;
        found.point = Vector2(blue->GetPosition().x + 40.0f, blue->GetPosition().y);
        std::unique_ptr<eComplexOrder> order(Order::MakeAttackPositionOrder(*blue, found, target));
        EXPECT_EQ(chassis.GetCurrentPose(), c.pose);
        EXPECT_EQ(chassis.requestedMovementType, c.pose);
        EXPECT_EQ(chassis.appliedMode, c.pace);
        ASSERT_EQ(order->Count(), c.layers);
        EXPECT_STREQ(order->Front()->GetName(), c.front);
    }
    // Lying, the search starts from lying.
    chassis.SetPose(1);
    EXPECT_EQ(Human::eAttackPositionLocator::StanceOfChassis(chassis.GetCurrentPose()),
              Human::eAttackPositionLocator::StanceLie);
    chassis.SetPose(0);
}

// A shot asked from a point the soldier might walk to is fired from there:
// the predicted flight starts at his muzzle over that point, not where he
// stands, and he is back where he stood afterwards.
TEST_F(ShippedAttackPosition, AShotFromAPossiblePointFliesFromThatPoint)
{
    StartDemo();
    RunQuants(20);
    eActor* blue = eActor::Cast(Scene::FindEntityById(kBlue));
    eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    Core::eConsoleVar* traces = Core::eConsoleVar::FindAny("v_aimTraces");
    ASSERT_NE(traces, nullptr);
    int* on = const_cast<int*>(traces->As<int>());
    ASSERT_NE(on, nullptr);
    const int was = *on;
    *on = 1;
    Human::eAttackPositionLocator locator(*blue, eTarget(red, eTag()));
    ASSERT_NE(locator.weapon, nullptr);
    const Vector3 stood = blue->GetPosition();
    int flown = 0;
    for (const Vector2 offset : {Vector2(-5.0f * M, 0.0f), Vector2(0.0f, 5.0f * M), Vector2(5.0f * M, 5.0f * M),
                                 Vector2(5.0f * M, -5.0f * M)}) {
        const Vector2 point(stood.x + offset.x, stood.y + offset.y);
        locator.weapon->tracedPath.clear();
        locator.CanHitFromPoint(point);
        EXPECT_EQ(blue->GetPosition().x, stood.x);
        EXPECT_EQ(blue->GetPosition().y, stood.y);
        if (locator.weapon->tracedPath.empty())
            continue;
        ++flown;
        const Vector3 muzzle = locator.weapon->tracedPath.front();
        const float ground = Scene::GetTerrainHeight(Vector3(point.x, point.y, 0.0f));
        EXPECT_LT(Vector2::Distance(Vector2(muzzle.x, muzzle.y), point), 1.5f * M) << point.x << " " << point.y;
        EXPECT_GT(muzzle.z, ground);
        EXPECT_LT(muzzle.z, ground + 2.5f * M);
    }
    *on = was;
    EXPECT_GT(flown, 0);
}

// A firing position in cover, in the running game: the soldier goes to the
// place by the sandbags at pace 4 all the way and holds it at the end.
TEST_F(ShippedAttackPosition, TheWayIntoAFoundCoverPlaceIsMadeAtPaceFour)
{
    StartDemo();
    SetPatrolAside();
    RunQuants(5);
    eActor* gunner = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_NE(gunner, nullptr);
    const Vector2 bags(1000.0f, 1300.0f);
    Cover::eRequest request(gunner, bags, 2.5f * Cover::LengthUnit);
    ASSERT_TRUE(request.Search()) << "a place by the sandbags";
    Human::eAttackPosition found;
    found.kind = Human::eAttackPosition::KindCover;
    found.place = request.results.front();
    const Vector2 to = found.place.position;
    Vector3 threat{bags.x, bags.y - 160.0f, 0.0f};
    threat.z = Scene::GetTerrainHeight(threat);
    Actor::eChassis& chassis = gunner->GetChassis();
    chassis.SetMovementMode(1);
    ASSERT_NE(gunner->AddOrder(Order::MakeAttackPositionOrder(*gunner, found, eTarget(threat)), eActor::OrderMode{4 | 1, 0}),
              nullptr);
    int moving = 0, otherPace = 0;
    for (int q = 0; q < 1500 && !gunner->GetCover().HoldsPlace(); ++q) {
        const Vector3 was = gunner->GetPosition();
        RunQuants(1);
        if (Vector3::Distance(was, gunner->GetPosition()) > 0.01f) {
            ++moving;
            otherPace += chassis.movementMode != 4;
        }
    }
    EXPECT_GT(moving, 20) << "he walked there";
    EXPECT_EQ(otherPace, 0) << "at pace 4 every moving quant";
    ASSERT_TRUE(gunner->GetCover().HoldsPlace()) << "and holds the place";
    EXPECT_LT(Vector2::Distance(Vector2(gunner->GetPosition().x, gunner->GetPosition().y), to), 1.0f * M);
}

// A brain under the user whose squad-leader question, which the search asks
// as it starts, runs another search: the one thing in a search that calls
// back out to the unit's own code.
class eReenteringBrain : public Actor::eBrain
{
public:
    std::function<void()> inside;
    int asked = 0;
    eActor* GetSquadLeader() const override
    {
        auto* self = const_cast<eReenteringBrain*>(this);
        if (self->asked++ == 0 && inside)
            inside();
        return nullptr;
    }
};

// The aimer's scratch, the network's search state and the pose keepers
// assume one search at a time: one started inside another finds nothing,
// and the next one after it runs in full.
TEST_F(ShippedAttackPosition, ASearchInsideAnotherFindsNothing)
{
    constexpr uint16_t kMarksman = 0x8013;
    constexpr uint16_t kRifleman = 0x8000;
    StartDemo();
    RunQuants(20);
    eActor* blue = eActor::Cast(Scene::FindEntityById(kBlue));
    eActor* red = eActor::Cast(Scene::FindEntityById(kRed));
    eActor* marksman = eActor::Cast(Scene::FindEntityById(kMarksman));
    eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
    ASSERT_TRUE(blue && red && marksman && rifleman);
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    struct eRestore
    {
        XRnd* previous;
        eActor* marksman;
        ~eRestore()
        {
            marksman->GetChassis().SetPose(0);
            XRnd::SetCurrent(previous);
        }
    } restore{previous, marksman};
    // Lying near his comrade, the marksman finds he can fire squatting.
    marksman->GetChassis().SetPose(1);
    const auto search = [&] {
        Human::eAttackPositionLocator locator(*marksman, eTarget(rifleman, eTag()));
        Human::eAttackPosition found;
        const bool any = locator.Find(found, 20.0f * M);
        EXPECT_EQ(any, found.kind != Human::eAttackPosition::KindNone);
        return found.kind;
    };
    ASSERT_EQ(search(), Human::eAttackPosition::KindHere) << "alone, the search finds";

    auto* brain = new eReenteringBrain();
    brain->settings = (brain->settings & ~3u) | 1u; // under the user
    blue->SetBrain(brain);
    ASSERT_FALSE(blue->HasActorFlag(eActor::FlagManualControl));
    int inner = -1;
    const std::vector<unsigned char> marksmanPose = PoseBytes(*marksman);
    brain->inside = [&] { inner = search(); };
    {
        Human::eAttackPositionLocator outer(*blue, eTarget(red, eTag()));
        ASSERT_NE(outer.weapon, nullptr);
        Human::eAttackPosition found;
        outer.Find(found, 20.0f * M);
    }
    ASSERT_EQ(brain->asked > 0, true) << "the outer search asked";
    EXPECT_EQ(inner, Human::eAttackPosition::KindNone) << "inside another search";
    EXPECT_EQ(PoseBytes(*marksman), marksmanPose) << "the inner one posed nobody";
    EXPECT_EQ(search(), Human::eAttackPosition::KindHere) << "after it, a search runs again";
}

} // namespace
