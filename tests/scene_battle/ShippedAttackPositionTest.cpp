// The attack-position search on the demo's blue rifleman against the red
// one: whatever it answers, his skeleton, aim mode and stance variant are
// bit for bit what they were; the answer lies inside the zones; a unit
// without a weapon gets nothing and may fire from anywhere; a stance test
// leaves the pose as it found it.
#include "SceneFixture.h"

#include "ai/brains/eAttackPositionLocator.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFsmHandler.h"
#include "animation/eBone.h"
#include "core/XRnd.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/weapons/eTarget.h"

#include <cstring>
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

} // namespace
