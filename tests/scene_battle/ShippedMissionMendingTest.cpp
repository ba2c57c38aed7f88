// The demo mission's own mending: its mechanic, sent by the mission to the
// broken truck by the east edge (named by its actor id), mends the engine
// and puts his kit away; its wounded rifleman bandages himself at once; each
// leaves its log line. A game saved in the middle of the repair loads to the
// unsaved game's checksums up to the repair's end.
#include "SceneFixture.h"

#include "TestSupport.h"
#include "core/eQuantControl.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/eBrain.h"
#include "units/eOrder.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kTruck = 0x80C4;
constexpr uint16_t kMechanic = 0x80C5;
constexpr uint16_t kWounded = 0x80C6;
constexpr const char* kSaves = "@/profiles/tester/save/";

eActor* Unit(uint16_t id)
{
    return eActor::Cast(Scene::FindEntityById(id));
}

Actor::eComponent* Engine()
{
    eActor* truck = Unit(kTruck);
    return truck ? truck->FindComponent(eTag("engine")) : nullptr;
}

std::string CurrentOrder(uint16_t id)
{
    eActor* unit = Unit(id);
    const eOrder* order = unit && unit->GetBrain() ? unit->GetBrain()->GetCurrentOrder() : nullptr;
    return order ? order->GetName() : "";
}

std::map<std::string, int> BoxByName(uint16_t id)
{
    std::map<std::string, int> kit;
    if (const Inventory::eBox* box = Inventory::GetBox(Scene::FindEntityById(id)))
        for (const Inventory::eItem* item : box->Items())
            kit[item->GetStuff()->GetName()] += item->GetAmount();
    return kit;
}

int LinesWith(const TestSupport::LogCapture& log, const std::string& text)
{
    return int(std::count_if(log.Lines().begin(), log.Lines().end(),
                             [&](const TestSupport::LogCapture::Line& line) { return line.text.find(text) != std::string::npos; }));
}

class ShippedMissionMending : public SceneTest::eShippedFixture
{
protected:
    SceneTest::eTesterProfile profile;
};

// One bandage: 30 points of the maximum at 0.192 a quant, about 157 quants;
// the soldier's breed raises his maximum by half (150), and the mission's
// 60 of 100 with it (90).
TEST_F(ShippedMissionMending, TheWoundedRiflemanBandagesHimselfOnceAtTheHealingRate)
{
    TestSupport::LogCapture log;
    StartDemo();
    const Actor::eVitalityExtender* vitality = Actor::eVitalityExtender::OfEntity(Unit(kWounded));
    ASSERT_NE(vitality, nullptr);
    const float maximum = vitality->GetMaxHealth();
    EXPECT_FLOAT_EQ(maximum, 150.0f);
    const float start = vitality->GetHealth();
    EXPECT_NEAR(start / maximum, 0.6f, 0.005f) << "the mission's health, scaled with the maximum";
    ASSERT_EQ(CurrentOrder(kWounded), "eHeal");

    const float rate = 0.0096f * 20.0f * 0.01f * maximum;
    int healing = 0, q = 0;
    float slowest = maximum;
    for (float before = vitality->GetHealth(); q < 400 && CurrentOrder(kWounded) == "eHeal"; ++q) {
        RunQuants(1);
        const float rise = vitality->GetHealth() - before;
        before = vitality->GetHealth();
        if (rise >= rate - 0.001f) {
            ++healing;
            slowest = std::min(slowest, rise);
        }
    }
    EXPECT_LT(q, 400) << "the heal ended";
    EXPECT_NEAR(slowest, rate, 0.001f) << "0.192 points of the maximum a quant";
    EXPECT_NEAR(healing, 157, 2) << "one bandage's 30 points";
    const float healed = vitality->GetHealth();
    EXPECT_GE(healed - start, 0.3f * maximum - 0.01f);
    EXPECT_LT(healed - start, 0.3f * maximum + 5.0f) << "the bandage's points and the regeneration meanwhile, no more";
    EXPECT_GT(healed / maximum, 0.85f) << "so he took no second bandage";
    EXPECT_EQ(BoxByName(kWounded).count("bandage"), 0u) << "used up";

    const std::string bandage = "Heal " + eEntity::GetDebugName(Unit(kWounded)) + ": a bandage at ";
    EXPECT_EQ(LinesWith(log, bandage), 1);
    EXPECT_TRUE(log.Contains(bandage + std::to_string(int(0.6f * maximum)) + " of 150 health"));
}

// The engine's 30 s of work are 1,500 quants; afterwards the kit goes back
// (the truck has no box to take it: he puts it away into his own).
TEST_F(ShippedMissionMending, TheMechanicMendsTheEngineAndPutsHisKitAway)
{
    TestSupport::LogCapture log;
    StartDemo();
    ASSERT_NE(Engine(), nullptr);
    EXPECT_EQ(Engine()->state, Actor::eComponentGeneric::StateBroken) << "the engine starts broken";
    EXPECT_EQ(CurrentOrder(kMechanic), "eSmartRepair");
    EXPECT_TRUE(Unit(kMechanic)->GetTags().Contains(eTag("repairing")));
    int begun = -1, mended = -1, q = 0;
    for (; q < 2400 && CurrentOrder(kMechanic) == "eSmartRepair"; ++q) {
        RunQuants(1);
        if (begun < 0 && (Engine()->flags & Actor::eComponent::FlagRepair))
            begun = q;
        if (mended < 0 && Engine()->state == Actor::eComponentGeneric::StateWork)
            mended = q;
    }
    ASSERT_GE(begun, 0) << "the work began";
    EXPECT_LT(begun, 250) << "at the engine, his kit in his box";
    ASSERT_GE(mended, 0) << "within 48 s";
    EXPECT_EQ(mended - begun, 1500);
    EXPECT_FALSE(Engine()->flags & Actor::eComponent::FlagRepair);
    EXPECT_EQ(Engine()->repairTimeLeft, 0);
    const std::string mechanic = eEntity::GetDebugName(Unit(kMechanic));
    const std::string truck = eEntity::GetDebugName(Unit(kTruck));
    EXPECT_EQ(LinesWith(log, "Repair " + mechanic + ": engine of " + truck + " mended"), 1);

    EXPECT_LT(q, 2400) << "the smart repair ended";
    EXPECT_FALSE(Unit(kMechanic)->GetTags().Contains(eTag("repairing")));
    EXPECT_EQ(BoxByName(kMechanic).count("toolbox kit"), 1u) << "the kit back in his box";
    EXPECT_EQ(Engine()->state, Actor::eComponentGeneric::StateWork);
}

// The checksums of every quant, saved and continued before quant saveAt
// when it is not negative; work[q] tells whether the engine was being worked on.
struct eRun
{
    std::vector<uint32_t> sums;
    std::vector<bool> work;
    int mended = -1;
};

class ShippedMissionMendingSave : public SceneTest::eShippedFixture
{
protected:
    // edit changes the saved files before they are loaded.
    static eRun Run(int length, int saveAt, const std::string& folder,
                    const std::function<void(const std::string&)>& edit = {})
    {
        eRun run;
        Scene::eManager* manager = BeginDemo();
        EXPECT_NE(manager, nullptr);
        if (!manager)
            return run;
        for (int q = 0; q < length; ++q) {
            if (q == saveAt && edit) {
                manager->SaveGame(folder);
                EXPECT_TRUE(manager->SaveSucceeded()) << folder;
                manager->Unload();
                edit(folder);
                manager = ContinueSave(kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            } else if (q == saveAt) {
                manager = SaveAndContinue(*manager, kSaves, folder);
                EXPECT_NE(manager, nullptr);
                if (!manager)
                    return run;
            }
            eQuantControl::Instance().RunQuant();
            run.sums.push_back(Scene::GetScene()->GetQuantChecksum());
            const Actor::eComponent* engine = Engine();
            run.work.push_back(engine && (engine->flags & Actor::eComponent::FlagRepair));
            if (run.mended < 0 && engine && engine->state == Actor::eComponentGeneric::StateWork)
                run.mended = q;
        }
        Scene::Manager()->Unload();
        return run;
    }
    SceneTest::eTesterProfile profile;
};

TEST_F(ShippedMissionMendingSave, AGameSavedMidRepairLoadsToTheUnsavedChecksums)
{
    // Through the repair's end and the kit put away.
    constexpr int kLength = 1900;
    const eRun unsaved = Run(kLength, -1, std::string());
    ASSERT_EQ(unsaved.sums.size(), size_t(kLength));
    int begun = -1;
    for (int q = 0; q < kLength && begun < 0; ++q)
        if (unsaved.work[q])
            begun = q;
    ASSERT_GE(begun, 0) << "the repair began";
    ASSERT_GT(unsaved.mended, begun);
    // Six seconds into the work; the demo's officer then waits between his
    // clips (a clip played backwards, saved under way, is another matter).
    const int at = begun + 300;
    ASSERT_TRUE(unsaved.work[at]) << "still under way";
    const eRun loaded = Run(kLength, at, std::string(kSaves) + "mission_mending/");
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    EXPECT_EQ(loaded.mended, unsaved.mended) << "the work done before the save counts";
    for (int q = at; q < kLength; ++q)
        if (loaded.sums[q] != unsaved.sums[q]) {
            ADD_FAILURE() << "quant " << q << " differs (saved before " << at << ")";
            break;
        }
}

// The top-level block of a saved file whose first line starts with kind
// ("{Entity", "{Brain") and holds the id; its start and length, npos when
// none.
std::pair<size_t, size_t> UnitBlock(const std::string& text, const std::string& kind, const std::string& id)
{
    for (size_t at = 0; (at = text.find("\n\t{", at)) != std::string::npos; ++at) {
        const size_t start = at + 1;
        const size_t line = text.find('\n', start);
        const std::string head = text.substr(start, line - start);
        if (head.rfind("\t{" + kind + " ", 0) != 0 || head.find(id) == std::string::npos)
            continue;
        // To the next top-level line, the block's closing brace included.
        size_t end = text.find("\n\t", line);
        while (end != std::string::npos && end + 2 < text.size() && text[end + 2] == '\t')
            end = text.find("\n\t", end + 1);
        if (end != std::string::npos && text.compare(end + 1, 2, "\t}") == 0)
            end = text.find('\n', end + 1);
        return {start, (end == std::string::npos ? text.size() : end + 1) - start};
    }
    return {std::string::npos, 0};
}

// The broken truck's block moved after its mechanic's brain (his orders) in
// whichever saved file holds them, as a mission text may list them: the load
// then reads the repair before the truck exists.
void PutTheTruckAfterItsMechanic(const std::string& folder)
{
    int moved = 0;
    for (const char* file : {"map.scn", "mission.scn", "game.scn"}) {
        const std::string name = folder + file;
        std::string text = SceneTest::ReadUserFile(name);
        const auto [truck, truckLength] = UnitBlock(text, "Entity", "0x80c4");
        const auto [mechanic, mechanicLength] = UnitBlock(text, "Brain", "0x80c5");
        if (truck == std::string::npos || mechanic == std::string::npos)
            continue;
        ASSERT_LT(truck, mechanic) << file << ": the save lists the truck first";
        const std::string block = text.substr(truck, truckLength);
        text.insert(mechanic + mechanicLength, block);
        text.erase(truck, truckLength);
        std::ofstream(IO::ExpandPath(name), std::ios::binary) << text;
        ++moved;
    }
    EXPECT_EQ(moved, 1) << "one file holds the truck and its mechanic";
}

TEST_F(ShippedMissionMendingSave, ARepairWhoseTruckIsReadAfterItsMechanicGoesOnAfterALoad)
{
    constexpr int kLength = 1900;
    const eRun unsaved = Run(kLength, -1, std::string());
    ASSERT_EQ(unsaved.sums.size(), size_t(kLength));
    int begun = -1;
    for (int q = 0; q < kLength && begun < 0; ++q)
        if (unsaved.work[q])
            begun = q;
    ASSERT_GE(begun, 0);
    const int at = begun + 300;
    const eRun loaded =
        Run(kLength, at, std::string(kSaves) + "mission_mending_truck_last/", PutTheTruckAfterItsMechanic);
    ASSERT_EQ(loaded.sums.size(), unsaved.sums.size());
    EXPECT_EQ(loaded.mended, unsaved.mended) << "the repair went on with its truck";
    for (int q = at; q < kLength; ++q)
        if (loaded.sums[q] != unsaved.sums[q]) {
            ADD_FAILURE() << "quant " << q << " differs (saved before " << at << ")";
            break;
        }
}

} // namespace
