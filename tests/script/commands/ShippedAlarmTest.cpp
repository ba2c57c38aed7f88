// The demo's "alarm" in the real quant loop: 3 s in the Red soldiers hurry
// and hold, the officer's line enters the message history and a grenade his
// box, the patrol fires near p2 and the rider is seated in the convoy's truck;
// a game saved after it loads back to the same checksums.
#include "../../scene_battle/SceneFixture.h"

#include "TestSupport.h"
#include "core/eQuantControl.h"
#include "core/eTags.h"
#include "data/eText.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/battle/eMessageHistory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/mission/eHelperTrigger.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eScriptContext.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "ai/orders/eWeaponOrders.h"
#include "units/inventory/eInventoryLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kOfficer = 0x8006;
constexpr uint16_t kTruck = 0x8007;
constexpr uint16_t kRider = 0x80B0, kConvoyTruck = 0x8080;
const uint16_t kRed[] = {0x8003, 0x8004, 0x8012, 0x8006};
// 3.6 s: the alarm turns on between 3 and 3.5 s.
constexpr int kAfterAlarm = 180;

class ShippedAlarm : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        // The officer's line is a language text of the shipped tree.
        Lang::Load();
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        Lang::Reset();
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    static bool HasGrenade(eGameEntity* entity)
    {
        eTags grenade;
        grenade.Parse("frag grenade", ' ');
        Inventory::eLocation box = Inventory::eLocation::AtBox(Inventory::GetBox(entity));
        return box.NextMatchingCell(grenade);
    }
    static bool AlarmOn()
    {
        const Helper::eTrigger* alarm = Helper::Triggers().Find(eTag("alarm"));
        return alarm && alarm->IsOn();
    }
};

TEST_F(ShippedAlarm, TheAlarmSetsRedOnAndTheOfficerSpeaksAndTakesAGrenade)
{
    StartDemo();
    RunQuants(100);
    ASSERT_FALSE(AlarmOn()) << "not before the go event";
    eActor* officer = Unit(kOfficer);
    ASSERT_NE(officer, nullptr);
    EXPECT_FALSE(HasGrenade(officer));
    const size_t before = Scene::MessageHistory().Messages().size();
    ASSERT_NE(Unit(kRider), nullptr);
    EXPECT_EQ(Unit(kRider)->GetPlaceLink().GetCarrier(), nullptr) << "on foot until the alarm";
    RunQuants(kAfterAlarm - 100);
    ASSERT_TRUE(AlarmOn());

    for (uint16_t id : kRed) {
        eActor* red = Unit(id);
        ASSERT_NE(red, nullptr) << std::hex << id;
        ASSERT_NE(red->GetBrain(), nullptr);
        EXPECT_EQ(red->GetBrain()->FireMode(), 0) << std::hex << id;
        EXPECT_EQ(red->GetBrain()->MovementModeCode(), 2) << "fast " << std::hex << id;
        ASSERT_NE(red->GetBrain()->HumanRules(), nullptr);
        EXPECT_TRUE(red->GetBrain()->HumanRules()->noRetreat) << std::hex << id;
    }
    // Blue is not player 1: untouched.
    EXPECT_NE(Unit(0x8001)->GetBrain()->MovementModeCode(), 2);

    const std::vector<Scene::eMessageInfo>& messages = Scene::MessageHistory().Messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.back().text, Lang::FindText("mission/demo/alarm"));
    EXPECT_TRUE(HasGrenade(officer));

    int fires = 0;
    for (uint16_t id : {uint16_t(0x8003), uint16_t(0x8004)}) {
        const Order::eWeaponFire* fire = nullptr;
        const eComplexOrder& orders = Unit(id)->GetBrain()->GetOrders();
        for (size_t i = 0; i < orders.Count() && !fire; ++i)
            fire = dynamic_cast<const Order::eWeaponFire*>(orders.At(i));
        fires += fire ? 1 : 0;
        if (fire) {
            // Deviated by at most p2's radius.
            const Vector3 at = fire->target.GetPosition();
            EXPECT_LE(std::hypot(at.x - 5800.0f, at.y - 6200.0f), 200.0f) << std::hex << id;
        }
    }
    EXPECT_GE(fires, 1) << "the Red squad was told to fire at p2";

    // The rider waiting by the convoy sits in its truck's first free place:
    // the driver's is taken, the commander's is not.
    eActor* rider = Unit(kRider);
    eGameEntity* convoy = Scene::FindEntityById(kConvoyTruck);
    ASSERT_NE(rider, nullptr);
    ASSERT_NE(convoy, nullptr);
    EXPECT_EQ(rider->GetPlaceLink().GetCarrier(), convoy);
    const int seat = convoy->GetPlacer().FindPlaceOfOccupant(*rider);
    ASSERT_GE(seat, 0);
    EXPECT_EQ(convoy->GetPlacer().GetPlaces()[size_t(seat)].name, eTag("commander"));
}

TEST_F(ShippedAlarm, AGameSavedAfterTheAlarmLoadsToTheSameChecksums)
{
    constexpr int kSaveAt = kAfterAlarm + 20;
    constexpr int kEnd = kSaveAt + 100;
    std::vector<uint32_t> plain;
    StartDemo();
    for (int q = 0; q < kEnd; ++q) {
        eQuantControl::Instance().RunQuant();
        plain.push_back(Scene::GetScene()->GetQuantChecksum());
    }
    Scene::Manager()->Unload();

    StartDemo();
    RunQuants(kSaveAt);
    ASSERT_TRUE(SaveAndReload("@/profiles/tester/save/demo_alarm/"));
    EXPECT_TRUE(HasGrenade(Unit(kOfficer)));
    ASSERT_NE(Unit(0x8003)->GetBrain()->HumanRules(), nullptr);
    for (int q = kSaveAt; q < kEnd; ++q) {
        eQuantControl::Instance().RunQuant();
        ASSERT_EQ(Scene::GetScene()->GetQuantChecksum(), plain[size_t(q)]) << "quant " << q << " after the load";
    }
}

} // namespace

// The truck's machine gun sits in the truck: seating the truck in the gun's
// own place would close a loop, which the placer refuses.
TEST_F(ShippedAlarm, LinkerRefusesACarrierInItsOwnOccupant)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* truck = dynamic_cast<eGameEntity*>(Scene::FindEntityById(kTruck));
    eGameEntity* gun = dynamic_cast<eGameEntity*>(Scene::FindEntityById(0x8011));
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->GetPlaceLink().GetCarrier(), truck);
    std::unique_ptr<Helper::eCommand> linker(Helper::CreateCommand("linker", 0));
    eActor* gunActor = eActor::Cast(gun);
    ASSERT_NE(gunActor, nullptr);
    // The gun's own place free: the linker would pass over a taken one.
    SetGunCrewAside(gunActor);
    ASSERT_FALSE(HasFatalFailure());
    eSDLReader reader(eSDLSource{"{selector {mids " + std::to_string(gunActor->GetActorId()) +
                                 "}} {entities {mids " + std::to_string(eActor::Cast(truck)->GetActorId()) + "}}"});
    DDA::Load(*linker, reader);
    TestSupport::LogCapture log;
    Helper::eScriptContext context;
    linker->Execute(context);
    EXPECT_FALSE(truck->IsLinked());
    EXPECT_EQ(gun->GetPlaceLink().GetCarrier(), truck);
    EXPECT_TRUE(log.Contains("Link failed"));
}


namespace {

// The file's "Link" lines in their order.
std::vector<std::string> LinkLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = text.find("{Link 0x", at)) != std::string::npos) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

} // namespace

// A soldier seated in the truck while the game runs is linked after the
// machine gun, but a loaded game links them in file order: the save writes
// the truck's occupants in its place order, so saving again gives the same
// links.
TEST_F(ShippedAlarm, OccupantsSeatedInPlayAreSavedInPlaceOrder)
{
    StartDemo();
    RunQuants(5);
    eGameEntity* truck = dynamic_cast<eGameEntity*>(Scene::FindEntityById(kTruck));
    eActor* rifleman = Unit(0x8000);
    ASSERT_NE(truck, nullptr);
    ASSERT_NE(rifleman, nullptr);
    std::unique_ptr<Helper::eCommand> linker(Helper::CreateCommand("linker", 0));
    eSDLReader reader(eSDLSource{"{selector {mids " + std::to_string(eActor::Cast(truck)->GetActorId()) +
                                 "}} {entities {mids " + std::to_string(rifleman->GetActorId()) +
                                 "}} {place {type specific} {name \"commander\"}}"});
    DDA::Load(*linker, reader);
    Helper::eScriptContext context;
    linker->Execute(context);
    ASSERT_EQ(rifleman->GetPlaceLink().GetCarrier(), truck);

    const std::string first = "@/profiles/tester/save/alarm_links/";
    const std::string again = "@/profiles/tester/save/alarm_links_again/";
    ASSERT_TRUE(SaveAndReload(first));
    Scene::Manager()->SaveGame(again);
    ASSERT_TRUE(Scene::Manager()->SaveSucceeded());
    const std::vector<std::string> saved = LinkLines(SceneTest::ReadUserFile(first + "mission.scn"));
    EXPECT_EQ(LinkLines(SceneTest::ReadUserFile(again + "mission.scn")), saved);
    const auto commander = std::find_if(saved.begin(), saved.end(),
                                        [](const std::string& line) { return line.find("\"commander\"") != std::string::npos; });
    const auto gun = std::find_if(saved.begin(), saved.end(),
                                  [](const std::string& line) { return line.find("\"mg\"") != std::string::npos; });
    ASSERT_NE(commander, saved.end());
    ASSERT_NE(gun, saved.end());
    EXPECT_LT(commander, gun) << "the commander's seat comes before the gun's mount";
}
