/*
 * Runs console lines through the registered unit and entity commands and checks the returned text
 * and the log. The command table is shared state, so the fixture resets it before and after each
 * test.
 */
#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "entity/eEntityCommands.h"
#include "units/eUnitCommands.h"
#include "ConsoleLines.h"

#include <gtest/gtest.h>

using namespace ActiveTemplate;

namespace {
struct UnitCommands : ::testing::Test, TestSupport::ConsoleLines
{
    using ConsoleLines::Run; // not the test's own Run
    void SetUp() override
    {
        ResetCommands();
        Actor::RegisterUnitCommands();
        Entity::RegisterInteractionCommands();
        Entity::RegisterPlacementCommands();
    }
    void TearDown() override { ResetCommands(); }
};
} // namespace

TEST_F(UnitCommands, ComponentChecksItsArguments)
{
    EXPECT_EQ(Run("g_component break \"turret\""), "");
    EXPECT_EQ(Run("g_component \"turret\""), "incompatible types, must be string");
    EXPECT_EQ(Run("g_component melt \"turret\""), "");
    // An unknown operation is reported in the log alone; the command's own answer above stays
    // empty.
    EXPECT_TRUE(log.Contains("Unknown operation for component", 2));
    EXPECT_EQ(Actor::ParseComponentOperation("restore"), Actor::eComponentOperation::Restore);
    // Operation words match by case: "Break" gives None, though "break" is accepted above.
    EXPECT_EQ(Actor::ParseComponentOperation("Break"), Actor::eComponentOperation::None);
}

TEST_F(UnitCommands, HelpTexts)
{
    EXPECT_EQ(Run("? g_link"), "");
    EXPECT_TRUE(log.Contains("link - link two selected entities", 0));
    EXPECT_EQ(Run("ui_clearStuffViewManager"), "");
}
