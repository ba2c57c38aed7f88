// The wheel chassis in the running demo mission: the convoy's truck, its
// driver in the cab and its brain on a saved "move", drives the route to its end in
// the real quant loop, steering its front wheels and rolling all four by
// distance over radius, burning diesel and reporting that it accelerates
// and brakes; the gun coupled behind on its track chassis keeps to the hitch; two runs
// give equal checksums every quant.
#include "SceneFixture.h"

#include "animation/eIkBone.h"
#include "entity/eSkeleton.h"
#include "core/eCRC32.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisWheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr uint16_t kTruck = 0x8080;
constexpr uint16_t kFieldGun = 0x8081;
constexpr uint16_t kDriver = 0x8082;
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
        manager->Start("single/demo/demo", "demo", "", true);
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

namespace {

// What a load must bring back of each convoy entity every quant.
struct eConvoyQuant
{
    uint32_t checksum = 0;
    std::map<uint16_t, uint32_t> states; // id -> crc of its state stream
    Vector3 truck, driver, gun;
};

Vector3 At(uint16_t id)
{
    eEntity* entity = Scene::FindEntityById(id);
    return entity ? dynamic_cast<eGameEntity*>(entity)->GetPosition() : Vector3(-1.0f, -1.0f, -1.0f);
}

class ShippedTruckSave : public ShippedTruck
{
protected:
    std::vector<eConvoyQuant> Play(int quants, int saveAt, const std::string& name)
    {
        eQuantControl::Instance().ResetGameTime();
        XRnd::ResetAll();
        Scene::eManager* manager = Scene::CreateManager("default", true);
        manager->SetDifficulty(eTag("normal"));
        manager->Start("single/demo/demo", "demo", "", true);
        std::vector<eConvoyQuant> out;
        for (int q = 0; q < quants; ++q) {
            if (q == saveAt) {
                const std::string folder = "@/profiles/tester/save/" + name + "/";
                manager = SaveAndContinue(*manager, "@/profiles/tester/save/", folder);
                if (!manager)
                    return out;
            }
            eQuantControl::Instance().RunQuant();
            eConvoyQuant& quant = out.emplace_back();
            quant.checksum = Scene::GetScene()->GetQuantChecksum();
            for (const uint16_t id : {kTruck, kFieldGun, kDriver}) {
                if (eEntity* entity = Scene::FindEntityById(id)) {
                    eSyncer syncer;
                    entity->SerializeState(syncer);
                    quant.states[id] = syncer.GetCrc();
                }
            }
            quant.truck = At(kTruck);
            quant.driver = At(kDriver);
            quant.gun = At(kFieldGun);
        }
        Scene::Manager()->Unload();
        return out;
    }
};

} // namespace

// Saved mid-drive, the convoy loads back where it was: the driver in the
// cab, the truck at its height, the gun at the hitch, and every quant after
// the load repeats the unsaved game's checksum.
TEST_F(ShippedTruckSave, ATruckSavedMidDriveGoesOnAsTheUnsavedGame)
{
    constexpr int kQuants = 400;
    const std::vector<eConvoyQuant> plain = Play(kQuants, -1, "truck_plain");
    ASSERT_EQ(plain.size(), size_t(kQuants));
    for (const int saveAt : {1, 120, 250}) {
        SCOPED_TRACE("saved at quant " + std::to_string(saveAt));
        const std::vector<eConvoyQuant> loaded = Play(kQuants, saveAt, "truck_" + std::to_string(saveAt));
        ASSERT_EQ(loaded.size(), plain.size());
        const eConvoyQuant& first = loaded[size_t(saveAt)];
        EXPECT_GT(std::hypot(first.driver.x, first.driver.y), 1000.0f) << "the driver rides in the truck, not at 0,0";
        for (int q = saveAt; q < kQuants; ++q) {
            const eConvoyQuant& was = plain[size_t(q)];
            const eConvoyQuant& now = loaded[size_t(q)];
            ASSERT_NEAR(now.truck.z, was.truck.z, 1e-4f) << "quant " << q + 1;
            ASSERT_NEAR(now.driver.x, was.driver.x, 1e-3f) << "quant " << q + 1;
            ASSERT_NEAR(now.driver.y, was.driver.y, 1e-3f) << "quant " << q + 1;
            ASSERT_NEAR(now.gun.x, was.gun.x, 1e-3f) << "quant " << q + 1;
            for (const auto& [id, crc] : was.states)
                ASSERT_EQ(now.states.at(id), crc) << "quant " << q + 1 << " entity " << id;
            ASSERT_EQ(now.checksum, was.checksum) << "quant " << q + 1;
        }
    }
}

namespace {

// The lines of one text that the other lacks, in order (a plain line diff
// is enough to name what a save wrote differently).
std::string LinesMissingFrom(const std::string& text, const std::string& other)
{
    std::multiset<std::string> have;
    std::istringstream b(other);
    for (std::string line; std::getline(b, line);)
        have.insert(line);
    std::string missing;
    std::istringstream a(text);
    for (std::string line; std::getline(a, line);) {
        const auto found = have.find(line);
        if (found == have.end())
            missing += line + "\n";
        else
            have.erase(found);
    }
    return missing;
}

} // namespace

// Saved a while into the drive and loaded, the convoy's entities keep their
// state flags (the gun and the driver their fog mark), and a save straight
// after the load writes the files of the first save again.
TEST_F(ShippedTruckSave, AConvoyLoadedFromASaveKeepsItsFlagsAndSavesTheSameFilesAgain)
{
    Scene::eManager* manager = BeginDemo();
    ASSERT_NE(manager, nullptr);
    RunQuants(200);
    std::map<uint16_t, uint32_t> flags;
    for (const uint16_t id : {kTruck, kFieldGun, kDriver}) {
        eGameEntity* entity = Scene::FindEntityById(id);
        ASSERT_NE(entity, nullptr) << id;
        flags[id] = entity->GetFlags();
    }
    EXPECT_TRUE(flags[kFieldGun] & eEntity::FlagFogMark) << "the towed gun is marked by now";
    EXPECT_TRUE(flags[kDriver] & eEntity::FlagFogMark) << "and so is the driver";
    const std::string saves = "@/profiles/tester/save/";
    const std::string first = saves + "convoy_first/", again = saves + "convoy_again/";
    manager = SaveAndContinue(*manager, saves.c_str(), first);
    ASSERT_NE(manager, nullptr);
    // Placed from the file: a read height and orientation count as given.
    const uint32_t given = eEntity::FlagOrientationGiven | eEntity::FlagHeightGiven;
    for (const auto& [id, was] : flags)
        EXPECT_EQ(Scene::FindEntityById(id)->GetFlags() & ~given, was & ~given) << "entity " << std::hex << id;
    manager->SaveGame(again);
    ASSERT_TRUE(manager->SaveSucceeded());
    for (const char* file : {"map.scn", "mission.scn", "game.scn"}) {
        const std::string a = SceneTest::ReadUserFile(first + file), b = SceneTest::ReadUserFile(again + file);
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_TRUE(a == b) << file << "\nonly in the first save:\n"
                            << LinesMissingFrom(a, b) << "only in the save after the load:\n"
                            << LinesMissingFrom(b, a);
    }
    manager->Unload();
}
