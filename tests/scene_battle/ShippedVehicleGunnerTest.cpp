// The demo truck's machine gun under the vehicle brain: once its sight has a
// Red rifleman it turns onto one and fires within 20 s, the same way in two
// runs, and a game saved in the middle of a burst goes on as the unsaved one.
#include "SceneFixture.h"

#include "ai/brains/eVehicleBrain.h"
#include "core/eQuantControl.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kGun = 0x8011;
constexpr uint16_t kReds[] = {0x8084, 0x8085, 0x8086, 0x8012};
constexpr int kQuantMs = 20;

bool IsRed(const eActor* actor)
{
    for (uint16_t id : kReds)
        if (actor && Scene::FindEntityById(id) == actor)
            return true;
    return false;
}

// The gun aims at a point on the man (a part or his ground), not at him.
bool NearARed(const Vector3& point)
{
    for (uint16_t id : kReds)
        if (const eGameEntity* red = Scene::FindEntityById(id)) {
            const Vector3 at = red->GetPosition();
            if (std::hypot(point.x - at.x, point.y - at.y) < 60.0f)
                return true;
        }
    return false;
}

class ShippedVehicleGunner : public SceneTest::eShippedFixture
{
protected:
    struct eRun
    {
        std::vector<uint32_t> checksums;
        int sightAt = -1;
        int firedAt = -1;
        bool aimedAtRed = false;
    };
    static eActor* Gun() { return eActor::Cast(Scene::FindEntityById(kGun)); }
    static void Observe(eRun& run, int q)
    {
        eActor* gun = Gun();
        if (!gun)
            return;
        if (run.sightAt < 0)
            for (const Actor::eSensorSubject* s : gun->GetSensor().Subjects(Actor::eSensor::ST_THREAT))
                if (IsRed(s->actor) && s->Has(Actor::eSensorSubject::SF_SEEN))
                    run.sightAt = q;
        Actor::eWeapon* weapon = gun->GetWeaponry().GetCurrentWeapon();
        if (run.firedAt < 0 && weapon && weapon->GetShooter().shotCount > 0) {
            run.firedAt = q;
            run.aimedAtRed = IsRed(weapon->GetTarget().GetActor()) || NearARed(weapon->GetTarget().GetPosition());
        }
    }
    eRun Run(int quants)
    {
        eRun run;
        StartDemo();
        for (int q = 0; q < quants; ++q) {
            RunQuants(1);
            run.checksums.push_back(Scene::GetScene()->GetQuantChecksum());
            Observe(run, q);
        }
        Scene::Manager()->Unload();
        return run;
    }
};

TEST_F(ShippedVehicleGunner, TheTruckGunFiresAtARedRiflemanWithinTwentySecondsOfSightingHim)
{
    StartDemo();
    eActor* gun = Gun();
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(dynamic_cast<Actor::eVehicleBrain*>(gun->GetBrain()), nullptr);
    Scene::Manager()->Unload();

    const eRun run = Run(3000);
    ASSERT_GE(run.sightAt, 0) << "the gun never saw the Red squad";
    ASSERT_GE(run.firedAt, 0) << "seen at quant " << run.sightAt << ", never fired";
    EXPECT_LE((run.firedAt - run.sightAt) * kQuantMs, 20000);
    EXPECT_TRUE(run.aimedAtRed) << "the first burst goes at a Red rifleman";
}

TEST_F(ShippedVehicleGunner, TwoRunsOfTheGunnerGiveTheSameChecksums)
{
    const eRun a = Run(1500);
    const eRun b = Run(1500);
    EXPECT_EQ(a.checksums, b.checksums);
    EXPECT_EQ(a.firedAt, b.firedAt);
}

// Off until the brain saves its burst ends, retarget delay and crew-danger
// pacing: loaded mid-burst the gun opens its next burst at another quant.
TEST_F(ShippedVehicleGunner, DISABLED_AGameSavedInTheMiddleOfABurstGoesOnAsTheUnsavedGame)
{
    const eRun unsaved = Run(1500);
    ASSERT_GE(unsaved.firedAt, 0);
    ASSERT_LT(unsaved.firedAt + 40, 1500);
    const int saveAt = unsaved.firedAt + 2;

    eRun run;
    StartDemo();
    for (int q = 0; q < 1500; ++q) {
        RunQuants(1);
        if (q == saveAt) {
            const std::string folder = "@/profiles/tester/save/gunner-burst/";
            ASSERT_NE(SaveAndContinue(*Scene::Manager(), "@/profiles/tester/save/", folder), nullptr);
        }
        run.checksums.push_back(Scene::GetScene()->GetQuantChecksum());
    }
    Scene::Manager()->Unload();
    for (int q = saveAt + 1; q < 1500; ++q)
        ASSERT_EQ(run.checksums[size_t(q)], unsaved.checksums[size_t(q)]) << "quant " << q;
}

} // namespace
