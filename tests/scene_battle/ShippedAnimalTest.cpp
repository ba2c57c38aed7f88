// The demo's hare, set down west of the village in the running demo: on
// its own it wanders about (idle pauses and walks
// within 15 m), and a hit beside it makes it run off, and keep running
// while the alarm lasts, before it calms down again.
#include "SceneFixture.h"

#include "ai/brains/eAnimalStates.h"
#include "entity/eEntitySpawn.h"
#include "scene/battle/eSceneSignals.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneSignal.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint16_t kRedRifleman = 0x8012;
constexpr int kHitSignal = 3;

class ShippedAnimal : public SceneTest::eShippedFixture
{
protected:
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    SceneTest::eTesterProfile profile;
};

float Planar(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

} // namespace

TEST_F(ShippedAnimal, TheHareWandersAndRunsOffWhenAShotHitsBesideIt)
{
    StartDemo();
    // Its wander is this test's: no fight by the start moves its draws.
    SetRedSquadAside();
    eActor* hare = eActor::Cast(eEntitySpawn("hare").SetPosition2(900.0f, 2500.0f).Spawn());
    ASSERT_NE(hare, nullptr);
    ASSERT_NE(hare->GetBrain(), nullptr);
    auto* root = dynamic_cast<Actor::eAS_Root*>(hare->GetBrain()->GetRootState());
    ASSERT_NE(root, nullptr) << "its definition names the root \"animal\"";
    const Vector3 home = hare->GetPosition();
    // Wandering: it walks (the machine's "walk") and moves off its spot,
    // yet stays within its 15 m and never panics unprovoked.
    bool walked = false;
    float farthest = 0.0f;
    for (int quant = 0; quant < 1500; ++quant) {
        RunQuants(1);
        walked = walked || hare->GetFsm().CurrentStateHas(eTag("move"));
        farthest = std::max(farthest, Planar(hare->GetPosition(), home));
        ASSERT_EQ(root->panicking, 0) << "quant " << quant;
    }
    EXPECT_TRUE(walked);
    EXPECT_GT(farthest, 20.0f) << "off its spot";
    EXPECT_LT(farthest, 2.0f * 300.0f + 40.0f) << "within the walks' circles";

    // A rifle bullet hits the ground two metres from it.
    eActor* shooter = Unit(kRedRifleman);
    ASSERT_NE(shooter, nullptr);
    Scene::eSignalRecord hit;
    hit.kind = kHitSignal;
    hit.strength = 400.0f;
    hit.position = hare->GetPosition() + Vector3(40.0f, 0.0f, 0.0f);
    hit.source = shooter;
    Scene::DeliverSignal(hit);
    const Vector3 startled = hare->GetPosition();
    int panicAt = -1, runAt = -1;
    for (int quant = 0; quant < 200 && runAt < 0; ++quant) {
        RunQuants(1);
        if (panicAt < 0 && root->panicking == 1)
            panicAt = quant;
        if (panicAt >= 0 && hare->GetChassis().appliedMode == 2 && hare->GetFsm().CurrentStateHas(eTag("move")))
            runAt = quant;
    }
    ASSERT_GE(panicAt, 0) << "the hit alarms it";
    ASSERT_GE(runAt, 0) << "it runs";
    // Running the whole while: every step it takes is at the run.
    float ran = 0.0f;
    bool walkedInPanic = false;
    for (int quant = 0; quant < 300; ++quant) {
        const Vector3 before = hare->GetPosition();
        RunQuants(1);
        const float step = Planar(hare->GetPosition(), before);
        ran += step;
        walkedInPanic = walkedInPanic || (step > 0.0f && hare->GetChassis().appliedMode != 2);
    }
    EXPECT_GT(ran, 30.0f) << "ran some way off";
    EXPECT_GT(Planar(hare->GetPosition(), startled), 20.0f);
    EXPECT_FALSE(walkedInPanic);
    // Calm again some while after the last alarm.
    int calmAt = -1;
    for (int quant = 0; quant < 3000 && calmAt < 0; ++quant) {
        RunQuants(1);
        if (root->panicking == 0)
            calmAt = quant;
    }
    EXPECT_GE(calmAt, 0) << "the panic ends";
    Scene::Manager()->Unload();
}

// Saved while it runs from the hit, the game loads back with the hare still
// in its panic and the same deadline: it goes on running, not calm.
TEST_F(ShippedAnimal, AHareSavedInItsPanicLoadsBackRunning)
{
    StartDemo();
    eActor* hare = eActor::Cast(eEntitySpawn("hare").SetPosition2(900.0f, 2500.0f).Spawn());
    ASSERT_NE(hare, nullptr);
    RunQuants(20);
    auto* root = dynamic_cast<Actor::eAS_Root*>(hare->GetBrain()->GetRootState());
    ASSERT_NE(root, nullptr);
    Scene::eSignalRecord hit;
    hit.kind = kHitSignal;
    hit.strength = 400.0f;
    hit.position = hare->GetPosition() + Vector3(40.0f, 0.0f, 0.0f);
    hit.source = Unit(kRedRifleman);
    Scene::DeliverSignal(hit);
    for (int quant = 0; quant < 200 && root->panicking != 1; ++quant)
        RunQuants(1);
    ASSERT_EQ(root->panicking, 1) << "the hit alarms it";
    RunQuants(10);
    ASSERT_EQ(root->panicking, 1);
    const int32_t deadline = root->panicDeadline.GetDeadline();
    ASSERT_NE(deadline, 0);
    const uint16_t id = hare->GetActorId();

    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/hare-panic/"));
    hare = Scene::FindActorById(id);
    ASSERT_NE(hare, nullptr);
    ASSERT_NE(hare->GetBrain(), nullptr);
    root = dynamic_cast<Actor::eAS_Root*>(hare->GetBrain()->GetRootState());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->panicking, 1) << "loaded calm";
    EXPECT_EQ(root->panicDeadline.GetDeadline(), deadline);
    bool walked = false;
    for (int quant = 0; quant < 60; ++quant) {
        const Vector3 before = hare->GetPosition();
        RunQuants(1);
        walked = walked || (Planar(hare->GetPosition(), before) > 0.0f && hare->GetChassis().appliedMode != 2);
    }
    EXPECT_FALSE(walked) << "every step after the load is at the run";
    Scene::Manager()->Unload();
}
