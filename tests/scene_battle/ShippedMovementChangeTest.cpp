// The pose order in the running demo mission: a rifleman told to squat and
// wait is done in the quant his chassis reaches the pose, fails when the
// pose is changed under it, and saved while he gets down goes on to end in
// the quant the unsaved game's does; a mission text without the wait flag
// sets the pose and is done at once.
#include "SceneFixture.h"

#include "ai/orders/eUnitStateOrders.h"
#include "data/eSDLReader.h"
#include "profile/eProfiles.h"
#include "scene/battle/eSaveInfo.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/eOrderComplex.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char* kSaves = "@/profiles/tester/save/";
constexpr uint16_t kRifleman = 0x8000;

using SceneTest::eTesterProfile;

class ShippedMovementChange : public SceneTest::eShippedFixture
{
protected:
    static eActor* Rifleman() { return eActor::Cast(Scene::FindEntityById(kRifleman)); }
    static bool Holds(const char* name)
    {
        std::string text;
        Rifleman()->GetBrain()->GetOrders().Describe(text, 0);
        return text.find(name) != std::string::npos;
    }
    static void Give(eOrder* order, eOrderReport* report)
    {
        Rifleman()->GetBrain()->GetOrders().Truncate(0);
        if (report)
            order->SetReportSink(report);
        eActor::OrderMode mode;
        mode.flags = 1;
        Rifleman()->AddOrder(order, mode);
    }
    // The quant (from 1) the order to squat ends in and every quant's
    // checksum; saved before quant saveAt when that is not -1.
    std::pair<int, std::vector<uint32_t>> Squat(int saveAt, const std::string& folder)
    {
        std::vector<uint32_t> sums;
        int ended = -1;
        Scene::eManager* manager = BeginDemo();
        RunQuants(20);
        Give(Order::eMovementChange::Create(2, -1, 1), nullptr);
        for (int q = 0; q < 200; ++q) {
            if (q == saveAt && !(manager = SaveAndContinue(*manager, kSaves, folder)))
                break;
            eQuantControl::Instance().RunQuant();
            sums.push_back(Scene::GetScene()->GetQuantChecksum());
            if (ended < 0 && !Holds("eMovementChange"))
                ended = q + 1;
        }
        Scene::Manager()->Unload();
        return {ended, sums};
    }
    // The switch requests the rifleman's machine is asked for in the quant
    // after the given one, the game saved and loaded after it when a folder
    // is given.
    static std::vector<std::string> SwitchesAfter(int quant, const std::string& folder)
    {
        static std::vector<std::string>* asked = nullptr;
        std::vector<std::string> names;
        Scene::eManager* manager = BeginDemo();
        RunQuants(20);
        Give(Order::eMovementChange::Create(2, -1, 1), nullptr);
        RunQuants(quant);
        if (!folder.empty() && !(manager = SaveAndContinue(*manager, kSaves, folder)))
            return names;
        asked = &names;
        Actor::eFsm::SetRequestObserver([](const Actor::eFsm& machine, int32_t kind, const eTag& name, int32_t,
                                           const std::string&, bool) {
            if (kind == Actor::Fsm::KindSwitch && machine.GetActor() == Rifleman())
                asked->push_back(name.CStr());
        });
        RunQuants(1);
        Actor::eFsm::SetRequestObserver(nullptr);
        asked = nullptr;
        Scene::Manager()->Unload();
        return names;
    }
    eTesterProfile profile;
};

} // namespace

TEST_F(ShippedMovementChange, AWaitingPoseOrderEndsWhenThePoseIsReachedAndFailsWhenItIsChanged)
{
    StartDemo();
    RunQuants(20);
    ASSERT_EQ(Rifleman()->GetChassis().movementType, 0);
    eOrderReport report;
    Give(Order::eMovementChange::Create(2, -1, 1), &report);
    int quants = 0;
    while (report.report == eOrder::Running && quants < 200) {
        RunQuants(1);
        ++quants;
        if (report.report == eOrder::Running) {
            ASSERT_NE(Rifleman()->GetChassis().movementType, 2) << "still running once squatting, quant " << quants;
        }
    }
    EXPECT_EQ(report.report, eOrder::Done);
    EXPECT_GT(quants, 1) << "it waited for the pose";
    EXPECT_EQ(Rifleman()->GetChassis().movementType, 2);

    eOrderReport changed;
    Give(Order::eMovementChange::Create(0, -1, 1), &changed);
    RunQuants(1);
    ASSERT_EQ(changed.report, eOrder::Running);
    Rifleman()->GetChassis().SetMovementType(1);
    RunQuants(1);
    EXPECT_EQ(changed.report, eOrder::Failed) << "someone else asked for another pose";

    // A mission's text: pose and mode, no wait.
    eOrder* text = eOrder::CreateByName("eMovementChange");
    eSDLReader reader(eSDLSource{"0 -1"});
    text->Load(reader);
    eOrderReport once;
    Give(text, &once);
    RunQuants(1);
    EXPECT_EQ(once.report, eOrder::Done) << "done in its first quant";
    EXPECT_EQ(Rifleman()->GetChassis().requestedMovementType, 0);
    Scene::Manager()->Unload();
}

TEST_F(ShippedMovementChange, APoseOrderSavedWhileItWaitsEndsInTheQuantOfTheUnsavedGame)
{
    // A saved game keeps the wait flag (the demo's pose changes take two
    // quants, too short for the run below to tell a lost flag apart).
    std::unique_ptr<eOrder> waiting(Order::eMovementChange::Create(2, -1, 1));
    std::unique_ptr<eOrder> copy(waiting->Clone());
    EXPECT_EQ(static_cast<const Order::eMovementChange&>(*copy).flag, 1);
    const auto plain = Squat(-1, std::string());
    ASSERT_GE(plain.first, 2) << "the wait outlasts the save";
    // Saved after its first quant, while he gets down.
    const auto loaded = Squat(1, std::string(kSaves) + "pose_wait/");
    EXPECT_EQ(loaded.first, plain.first);
    EXPECT_EQ(loaded.second, plain.second);
}

// Loaded while it waits, the order goes on waiting: it does not start again
// and ask the machine for the pose a second time.
TEST_F(ShippedMovementChange, APoseOrderLoadedWhileItWaitsDoesNotAskForThePoseAgain)
{
    const std::vector<std::string> plain = SwitchesAfter(1, std::string());
    const std::vector<std::string> loaded = SwitchesAfter(1, std::string(kSaves) + "pose_wait_again/");
    EXPECT_EQ(loaded, plain);
}
