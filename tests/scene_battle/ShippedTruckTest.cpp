// The wheel chassis in the running outpost mission: the convoy's truck, its
// driver in the cab and its brain on a saved "move", drives the route to its end in
// the real quant loop, steering its front wheels and rolling all four by
// distance over radius, burning diesel and reporting that it accelerates
// and brakes; the gun coupled behind on its track chassis keeps to the hitch; two runs
// give equal checksums every quant.
#include "SceneFixture.h"

#include "animation/eIkBone.h"
#include "entity/eSkeleton.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisWheel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint16_t kTruck = 0x8080;
constexpr uint16_t kFieldGun = 0x8081;
const Vector2 kRouteEnd(3700.0f, 2100.0f);

struct eDrive
{
    Vector3 start{0.0f, 0.0f, 0.0f};
    float closest = 1e9f;
    float fuelStart = 0.0f, fuelEnd = 0.0f;
    float largestSteer = 0.0f;
    float rolled = 0.0f; // the rear wheel's turning, unwrapped
    float driven = 0.0f; // the distance the truck covered
    float farthestHitch = 0.0f;
    bool accelerated = false, braked = false;
    float maxGroundGap = 0.0f;
};

class ShippedTruck : public SceneTest::eShippedFixture
{
protected:
    std::vector<uint32_t> Run(int quants, eDrive& drive)
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/outpost", "outpost", "", true);
        std::vector<uint32_t> sums;
        eActor* truck = eActor::Cast(Scene::FindEntityById(kTruck));
        eGameEntity* gun = dynamic_cast<eGameEntity*>(Scene::FindEntityById(kFieldGun));
        EXPECT_NE(truck, nullptr);
        if (!truck)
            return sums;
        auto* wheel = dynamic_cast<Actor::eChassisWheel*>(&truck->GetChassis());
        EXPECT_NE(wheel, nullptr) << "the truck drives on a wheel chassis";
        if (!wheel)
            return sums;
        eRevoluteBone* rear = dynamic_cast<eRevoluteBone*>(truck->GetSkeleton()->FindBone(eTag("wheel_rl")));
        EXPECT_NE(rear, nullptr);
        drive.start = truck->GetPosition();
        drive.fuelStart = wheel->fuel.remain;
        float lastAngle = rear ? rear->GetValue() : 0.0f;
        Vector3 last = drive.start;
        for (int q = 0; q < quants; ++q) {
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            const Vector3 at = truck->GetPosition();
            drive.driven += std::sqrt((at.x - last.x) * (at.x - last.x) + (at.y - last.y) * (at.y - last.y));
            last = at;
            drive.closest = std::min(drive.closest, std::hypot(at.x - kRouteEnd.x, at.y - kRouteEnd.y));
            drive.largestSteer = std::max(drive.largestSteer, std::fabs(wheel->steerAngle));
            drive.accelerated = drive.accelerated || (wheel->sentSignals & Actor::eChassis::SignalAccelerate);
            drive.braked = drive.braked || (wheel->sentSignals & Actor::eChassis::SignalBrake);
            drive.maxGroundGap = std::max(drive.maxGroundGap, std::fabs(at.z - Actor::eChassisVehicle::GroundHeight(at.x, at.y)));
            if (rear) {
                float step = rear->GetValue() - lastAngle;
                if (step > 3.14159265f)
                    step -= 6.2831855f;
                else if (step < -3.14159265f)
                    step += 6.2831855f;
                drive.rolled += step;
                lastAngle = rear->GetValue();
            }
            if (gun && gun->GetSkeleton() && truck->GetSkeleton()) {
                const Vector3 hitch = truck->GetSkeleton()->FindBone(eTag("link2"))->GetWorldPosition();
                const Vector3 eye = gun->GetSkeleton()->FindBone(eTag("link1"))->GetWorldPosition();
                drive.farthestHitch = std::max(drive.farthestHitch, std::hypot(hitch.x - eye.x, hitch.y - eye.y));
            }
        }
        drive.fuelEnd = wheel->fuel.remain;
        Scene::Manager()->Unload();
        return sums;
    }
};

} // namespace

TEST_F(ShippedTruck, TheTruckDrivesItsRouteToTheEndSteeringRollingAndBurningFuel)
{
    eDrive drive;
    Run(1500, drive);
    EXPECT_LT(drive.closest, 20.0f) << "the truck reaches its route's end (1 m)";
    EXPECT_GT(drive.driven, 500.0f);
    EXPECT_GT(drive.largestSteer, 0.01f) << "the route bends: the front wheels steer";
    // The wheel rolls the distance over its radius (0.45 m, 9 units).
    EXPECT_NEAR(drive.rolled, drive.driven / 9.0f, drive.driven / 9.0f * 0.05f);
    EXPECT_LT(drive.fuelEnd, drive.fuelStart) << "diesel burns while it drives";
    EXPECT_GT(drive.fuelEnd, 0.0f);
    EXPECT_TRUE(drive.accelerated);
    EXPECT_TRUE(drive.braked) << "it brakes toward the route's end";
    EXPECT_LT(drive.maxGroundGap, 2.0f) << "the body follows the ground";
    EXPECT_LT(drive.farthestHitch, 30.0f) << "the field gun stays at its hitch";
}

TEST_F(ShippedTruck, TwoRunsOfTheDrivingTruckGiveEqualChecksumsEveryQuant)
{
    eDrive first, second;
    const std::vector<uint32_t> a = Run(300, first);
    const std::vector<uint32_t> b = Run(300, second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t q = 0; q < a.size(); ++q)
        ASSERT_EQ(a[q], b[q]) << "quant " << q;
    EXPECT_GT(first.driven, 50.0f);
}
