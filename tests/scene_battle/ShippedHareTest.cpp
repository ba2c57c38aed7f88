// The demo's hare in the running mission: it wanders about the meadow in
// walks and pauses, and when the first shots fall about it, it runs off.
#include "SceneFixture.h"

#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWaitOrder.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "entity/terrain/eTerritory.h"
#include "units/chassis/eChassis.h"
#include "units/chassis/eChassisWater.h"
#include "units/eBrain.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t kHare = 0x80A7;

class ShippedHare : public SceneTest::eShippedFixture
{
protected:
    static float Planar(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

} // namespace

// In the quiet first two minutes it walks and pauses, at a walk, and keeps
// to the meadow (its free walks reach 15 m from where it stands). A walk at
// its pace lasts up to some 40 s, so the walks and pauses are counted from
// its brain's choices (the draws tagged for each), not from its motion.
TEST_F(ShippedHare, ItWandersAboutTheMeadowInWalksAndPauses)
{
    StartDemo();
    eActor* hare = eActor::Cast(Scene::FindEntityById(kHare));
    ASSERT_NE(hare, nullptr);
    EXPECT_EQ(hare->GetActorId(), 46);
    EXPECT_EQ(hare->GetPlayer(), 2);
    const Vector3 start = hare->GetPosition();
    int walks = 0, pauses = 0;
    bool ran = false;
    float farthest = 0.0f, walked = 0.0f, movedPausing = 0.0f;
    Vector3 last = start;
    for (int quant = 0; quant < 120 * 50; ++quant) {
        const uint32_t before = XRnd::synced.Count();
        const int from = XRndTagRing::Position();
        RunQuants(1);
        const int drawn = int(XRnd::synced.Count() - before);
        ASSERT_LT(drawn, XRndTagRing::Size) << "the quant's tags are all in the ring";
        for (int i = 0; i < XRndTagRing::Size && ((from + i) & (XRndTagRing::Size - 1)) != XRndTagRing::Position();
             ++i) {
            const char* tag = XRndTagRing::Entry((from + i) & (XRndTagRing::Size - 1));
            if (!tag)
                continue;
            pauses += std::strcmp(tag, "rnd:a.asr.idl") == 0 ? 1 : 0;
            walks += std::strcmp(tag, "rnd:a.asr.idl.0") == 0 ? 1 : 0;
        }
        const Vector3 p = hare->GetPosition();
        const Actor::eBrain* brain = hare->GetBrain();
        const eOrder* order = brain ? brain->GetCurrentOrder() : nullptr;
        if (dynamic_cast<const Order::eWait*>(order))
            movedPausing += Planar(p, last);
        else
            walked += Planar(p, last);
        last = p;
        farthest = std::max(farthest, Planar(p, start));
        ran = ran || hare->GetChassis().movementMode == 2;
    }
    std::printf("%d walks, %d pauses, %.0f units walked\n", walks, pauses, double(walked));
    EXPECT_GE(walks, 2) << "walks";
    EXPECT_GE(pauses, 2) << "pauses";
    EXPECT_GT(walked, 2.0f * 40.0f) << "it walked somewhere";
    EXPECT_LT(movedPausing, 5.0f) << "it stands while it pauses";
    EXPECT_GT(farthest, 40.0f) << "it went somewhere";
    EXPECT_LT(farthest, 60.0f * 20.0f) << "it kept to its meadow";
    EXPECT_FALSE(ran) << "nothing frightened it";
    EXPECT_FALSE(hare->IsDead());
    Scene::Manager()->Unload();
}

// A bullet striking a soldier 5 m from it (the hit signal heard 30 m round)
// puts it in its threat zone: it runs off, dashing from point to point
// about it (its walk covers some 8 units a second, this three times that),
// and walks again when the fright is over.
TEST_F(ShippedHare, AHitBesideItSendsItRunningOff)
{
    StartDemo();
    RunQuants(5 * 50);
    eActor* hare = eActor::Cast(Scene::FindEntityById(kHare));
    eActor* red = eActor::Cast(Scene::FindEntityById(0x8012));
    ASSERT_NE(hare, nullptr);
    ASSERT_NE(red, nullptr);
    const Vector3 beside = hare->GetPosition() + Vector3(100.0f, 0.0f, 0.0f);
    red->SetTransform(&beside, nullptr);
    RunQuants(1);
    ASSERT_NE(hare->GetChassis().movementMode, 2) << "calm before the hit";
    const Vector3 hit = red->GetPosition();
    const Vector3 from = hare->GetPosition();
    Interaction::eInfo info(red);
    info.SetPosition(hit + Vector3(0.0f, 0.0f, 10.0f));
    info.RaiseFixedEvent(Interaction::FixedBulletHit);
    RunQuants(25);
    EXPECT_EQ(hare->GetChassis().movementMode, 2) << "it runs within half a second";
    float path = 0.0f;
    Vector3 last = hare->GetPosition();
    for (int quant = 0; quant < 3 * 50; ++quant) {
        RunQuants(1);
        path += Planar(hare->GetPosition(), last);
        last = hare->GetPosition();
    }
    const float off = Planar(hare->GetPosition(), from);
    std::printf("ran %.0f units, %.0f off\n", double(path), double(off));
    EXPECT_GT(path, 3.0f * 24.0f) << "at a run";
    EXPECT_GT(off, 20.0f) << "it left its spot";
    // Its fright lasts five seconds from the last threat it heard.
    RunQuants(12 * 50);
    EXPECT_NE(hare->GetChassis().movementMode, 2) << "calm again";
    EXPECT_FALSE(hare->IsDead());
    Scene::Manager()->Unload();
}

// Its machine has no swimming state: sent running into the demo's flooded
// hollow its chassis asks for no swim the machine would never grant (a
// posture change that never ended held every pace change after it, so the
// pace of its run stayed for good), and its pace still follows its brain.
TEST_F(ShippedHare, RunInToTheHollowItAsksForNoSwimAndItsPaceFollows)
{
    StartDemo();
    eActor* hare = eActor::Cast(Scene::FindEntityById(kHare));
    ASSERT_NE(hare, nullptr);
    const Terrain::eTerritory* land = Terrain::GetTerritory();
    Vector3 deepest(0, 0, 1e9f);
    for (float y = 100.0f; y < 10100.0f; y += 40.0f)
        for (float x = 100.0f; x < 10100.0f; x += 40.0f)
            if (Actor::IsWaterAt(Vector3(x, y, 0)) && land->GetHeight(x, y) < deepest.z)
                deepest = Vector3(x, y, land->GetHeight(x, y));
    ASSERT_LT(deepest.z, 1e9f) << "the demo has a flooded hollow";
    // Dry ground 5 m east of the hollow's east shore.
    float x = deepest.x;
    while (Actor::IsWaterAt(Vector3(x, deepest.y, 0)))
        x += 10.0f;
    const Vector3 shore(x + 100.0f, deepest.y, land->GetHeight(x + 100.0f, deepest.y));
    // Its own walk, under way at the start or not as the draws fall, goes
    // first: a drive goes on along the path it planned wherever it is set.
    hare->GetBrain()->Reset(0x401);
    hare->SetTransform(&shore, nullptr);
    eActor::OrderMode mode;
    mode.flags = 1;
    ASSERT_NE(hare->AddOrder(Order::eMoveTask::Create(deepest.XY()), mode), nullptr);
    hare->GetChassis().SetMovementMode(2);
    bool swimAsked = false;
    float nearest = 1e9f;
    for (int quant = 0; quant < 30 * 50; ++quant) {
        RunQuants(1);
        swimAsked = swimAsked || hare->GetChassis().requestedMovementType == 3;
        nearest = std::min(nearest, Planar(hare->GetPosition(), deepest));
    }
    EXPECT_LT(nearest, Planar(shore, deepest) - 100.0f) << "it went into the water";
    EXPECT_FALSE(swimAsked);
    EXPECT_EQ(hare->GetChassis().movementType, 0);
    hare->GetChassis().SetMovementMode(1);
    RunQuants(5 * 50);
    EXPECT_EQ(hare->GetChassis().movementMode, hare->GetChassis().appliedMode) << "its pace follows";
    EXPECT_NE(hare->GetChassis().movementMode, 2);
    EXPECT_FALSE(hare->IsDead());
    Scene::Manager()->Unload();
}

// Nor has its machine a state to lie or squat in: asked to, its chassis
// leaves its posture as it stands and its pace still follows, where a
// soldier's machine takes the request.
TEST_F(ShippedHare, AskedToLieOrSquatItKeepsItsPostureAndItsPaceFollows)
{
    StartDemo();
    eActor* hare = eActor::Cast(Scene::FindEntityById(kHare));
    eActor* soldier = eActor::Cast(Scene::FindEntityById(0x8000));
    ASSERT_TRUE(hare && soldier);
    ASSERT_EQ(hare->GetChassis().movementType, 0);
    // Held still by a long wait: a walk or pause its brain picks sets its
    // pace to a walk again.
    hare->GetBrain()->Reset(0x401);
    eActor::OrderMode mode;
    mode.flags = 1;
    ASSERT_NE(hare->AddOrder(Order::eWait::Create(60.0f), mode), nullptr);
    RunQuants(1);
    for (int posture : {1, 2}) {
        SCOPED_TRACE(posture);
        hare->GetChassis().SetMovementType(posture);
        EXPECT_EQ(hare->GetChassis().requestedMovementType, 0) << "nothing asked";
        const int pace = hare->GetChassis().movementMode == 2 ? 1 : 2;
        hare->GetChassis().SetMovementMode(pace);
        RunQuants(5);
        EXPECT_EQ(hare->GetChassis().movementType, 0);
        EXPECT_EQ(hare->GetChassis().appliedMode, pace) << "its pace follows";
        EXPECT_EQ(hare->GetChassis().movementMode, pace);
    }
    soldier->GetChassis().SetMovementType(2);
    EXPECT_EQ(soldier->GetChassis().requestedMovementType, 2) << "a soldier's machine squats";
    Scene::Manager()->Unload();
}
