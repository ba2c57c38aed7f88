// The custom action order stepped on a unit of the demo mission: the end
// of an empty list, the re-check and "nocheck", an empty named instruction,
// a restart with and without "disable_action_restart", and "free_hands"
// with empty hands.
#include "tests/scene_battle/SceneFixture.h"

#include "data/eSDLReader.h"
#include "game_ui/control/eCustomActionOrder.h"
#include "game_ui/control/ePlayerActions.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryLocation.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Interface::Action;

// Builds small custom actions from text, wraps each in an order owned by one rifleman, and steps
// that order by calling Execute directly. MakeAction turns the text into a registered action,
// Ground gives the point it aims at, and SetOwner comes before the first Execute. A status of 0
// means the order goes on, 1 that it ended and 2 that it failed.
constexpr uint16_t kRifleman = 0x8000;

class ShippedCustomOrder : public SceneTest::eShippedFixture
{
protected:
    void SetUp() override
    {
        eShippedFixture::SetUp();
        LoadActions();
        StartDemo();
        RunQuants(2);
        folder = TestSupport::ScratchFolder("shipped_custom_order");
    }
    void TearDown() override
    {
        eShippedFixture::TearDown();
        ReleaseActions();
    }
    // A custom action read from the text, kept by the registry.
    eCustom* MakeAction(const std::string& body)
    {
        // The count is raised before its first use, so the file, key and name of one action share
        // a number: the first action gets file 1, custom1.set and trial1.
        const std::filesystem::path path = folder / std::to_string(++count);
        // The stream is a temporary, closed at the end of this statement, so the text is written
        // out before the reader opens it.
        std::ofstream(path, std::ios::binary) << "{action " << body << "}";
        const std::string key = "/test/custom" + std::to_string(count) + ".set";
        IO::Repository::RegisterFile(path.string(), IO::RepositoryKey(key));
        eCustom* action = new eCustom();
        action->SetName(eTag("trial" + std::to_string(count)));
        eSDLReader reader(key, "action");
        action->Load(reader);
        return action;
    }
    static eActor* Unit(uint16_t id) { return eActor::Cast(Scene::FindEntityById(id)); }
    std::filesystem::path folder;
    int count = 0;
};

Interface::Action::eTarget Ground(eActor& unit)
{
    Interface::Action::eTarget target;
    target.anchor.SetPoint(unit.GetPosition() + Vector3(30.0f, 0.0f, 0.0f));
    return target;
}

} // namespace

TEST_F(ShippedCustomOrder, StepsAsTheListSays)
{
    eActor* unit = Unit(kRifleman);
    ASSERT_NE(unit, nullptr);
    struct eCase
    {
        const char* body;
        // The status of the first three steps.
        int steps[3];
    };
    const eCase cases[] = {
        // An empty list ends at once.
        {"{target ground}", {1, 1, 1}},
        {"{target ground} {instructions {talk \"go\"}}", {0, 1, 1}},
        // A ground point no longer acceptable fails the order...
        {"{target entity} {instructions {talk \"go\"}}", {2, 2, 2}},
        // ...unless the instruction says nocheck; an empty name never runs.
        {"{target entity} {instructions {talk nocheck \"\"}}", {0, 0, 0}},
        {"{target ground} {instructions {talk \"\"} {talk \"go\"}}", {0, 0, 0}},
        // The rifle in hand: the order waits for the inventory to put it away.
        {"{target ground} {instructions {free_hands} {talk \"go\"}}", {0, 0, 0}},
        {"{target ground} {instructions {if props \"human\" {talk \"go\"}}}", {0, 1, 1}},
        {"{target ground} {instructions {if props \"robot\" {talk \"go\"}}}", {2, 2, 2}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.body);
        eCustom* action = MakeAction(c.body);
        std::unique_ptr<Order::eCustomActionOrder> order(Order::NewCustomActionOrder(Ground(*unit), action));
        order->SetOwner(unit);
        EXPECT_EQ(order->player, 255) << "no command is being performed";
        for (int step : c.steps) {
            const int status = order->Execute();
            EXPECT_EQ(status, step);
            // Entries after the first non-zero status are not compared: {1, 1, 1} is checked once
            // and {0, 1, 1} twice, while {0, 0, 0} takes all three steps.
            if (status != 0)
                break;
        }
        order->Stop();
    }
}

TEST_F(ShippedCustomOrder, FreeHandsWithEmptyHandsQueuesNothing)
{
    eActor* unit = Unit(kRifleman);
    ASSERT_NE(unit, nullptr);
    Inventory::FreeHands(unit, false);
    // Putting the rifle away takes game time, so quants run until the hand is empty; with it still
    // held, free_hands would wait, as in the step table's case.
    RunQuants(150);
    ASSERT_EQ(Inventory::GetRightHandStuff(unit), nullptr) << "the rifle went away";
    eCustom* action = MakeAction("{target ground} {instructions {free_hands} {talk \"go\"}}");
    std::unique_ptr<Order::eCustomActionOrder> order(Order::NewCustomActionOrder(Ground(*unit), action));
    order->SetOwner(unit);
    EXPECT_EQ(order->Execute(), 0);
    EXPECT_EQ(order->pendingOperation, -1);
    // The index already points at talk, so free_hands was finished within its own step. The three
    // statuses are then 0 for free_hands, 0 for talk and 1 for the end of the list.
    EXPECT_EQ(order->index, 1);
    EXPECT_EQ(order->Execute(), 0) << "the next instruction, the next quant";
    EXPECT_EQ(order->Execute(), 1);
    order->Stop();
}

TEST_F(ShippedCustomOrder, ARestartRunsTheInstructionAgainUnlessDisabled)
{
    eActor* unit = Unit(kRifleman);
    ASSERT_NE(unit, nullptr);
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        eCustom* action = MakeAction(std::string("{target ground} {instructions ") +
                                     (disabled ? "{disable_action_restart}" : "") + "{reserve_hands} {talk \"\"}}");
        std::unique_ptr<Order::eCustomActionOrder> order(Order::NewCustomActionOrder(Ground(*unit), action));
        order->SetOwner(unit);
        // Three steps get past both leading instructions of the longer list, and the empty talk
        // then holds the order at 0, so it is still unfinished when stopped.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(order->Execute(), 0);
        EXPECT_EQ(order->handsReserved, 1);
        EXPECT_TRUE(Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(unit)).IsReserved());
        order->Stop();
        EXPECT_EQ(order->handsReserved, 0) << "the stop lets the hands go";
        EXPECT_FALSE(Inventory::eLocation::AtHolder(Inventory::GetRightHandHolder(unit)).IsReserved());
        EXPECT_EQ(order->restarted, 1);
        // Stepping the stopped order again shows the difference: 1 means it ended instead of
        // starting over, 0 that it carries on.
        EXPECT_EQ(order->Execute(), disabled ? 1 : 0);
        // The extra step may have reserved the hands again, and the next pass uses the same unit,
        // so the order is stopped once more.
        order->Stop();
    }
}
