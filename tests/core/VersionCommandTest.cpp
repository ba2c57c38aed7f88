/*
 * Runs the s_version console command from registration to its logged output. Build number 2
 * becomes the last part of 1.75.2, while the build text is not set and stays "unknown". The
 * command table and the version record outlive a test, so both are reset before and after.
 */
#include "core/eVersion.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VersionCommand, LogsTheFourLines)
{
    Core::ResetVersionRecord();
    ActiveTemplate::ResetCommands();
    Core::RegisterVersionCommands();
    const ActiveTemplate::eCommand* command = ActiveTemplate::FindCommand("s_version");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->help, "get version of product");

    Core::SetBuildNumber(2);
    TestSupport::LogCapture log;
    ActiveTemplate::eContext console(ActiveTemplate::eContext::RedefinitionReported);
    ActiveTemplate::Execute(console, "s_version");
    std::vector<std::string> lines;
    // Lines logged on other channels are not part of the command's answer.
    for (const auto& line : log.Lines())
        if (line.channel == 0)
            lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"Product: product_name\n", "Version: 1.75.2\n",
                                                "Edition: standard\n", "Built  : unknown\n"}));
    ActiveTemplate::ResetCommands();
    Core::ResetVersionRecord();
}

} // namespace
