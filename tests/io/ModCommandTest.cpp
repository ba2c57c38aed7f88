/*
 * Runs the console command "s_mods" and compares its whole output on log channel 1. The mod folder
 * must exist before the load, and the command must be registered before the lookup and the
 * execution. The text then comes from two sources: the loaded mods and the entries of the player's
 * option.
 */
#include "io/resource/eMod.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"

#include "IOTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ListOption : public Mod::eModsOption
{
public:
    std::vector<std::string> Get() const override { return entries; }
    void Set(const std::vector<std::string>& e) override { entries = e; }
    void Save() override {}
    std::vector<std::string> entries;
};

TEST(ModCommand, WritesTheStatusOnChannelOne)
{
    IO::Repository::Reset();
    RegisterResourceKinds();
    Mod::RegisterModKeywords();
    ListOption option;
    option.entries = {"gone:1"};
    // The option lives on this stack frame, so it is unset again below before the function ends.
    Mod::SetModsOption(&option);
    {
        IOTest::ScratchFolder game;
        IOTest::WriteText("mods/w/mod.info", "{mod {Name \"w\"}}");
        Mod::LoadMods();

        ActiveTemplate::ResetCommands();
        Mod::RegisterModCommands();
        const ActiveTemplate::eCommand* command = ActiveTemplate::FindCommand("s_mods");
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->help, "s_mods - display MODs status");

        TestSupport::LogCapture log;
        ActiveTemplate::eContext console(ActiveTemplate::eContext::RedefinitionReported);
        ActiveTemplate::Execute(console, "s_mods");
        std::vector<std::string> lines;
        for (const auto& line : log.Lines())
            if (line.channel == 1)
                lines.push_back(line.text);
        // "w" has no patches, hence 0, and ends in a blank since nothing was applied. "gone:1" is
        // listed although no such mod is loaded.
        EXPECT_EQ(lines, (std::vector<std::string>{"Mods loaded:\n", "  w:0 \n", "Mods applied:\n", "  gone:1\n"}));
        ActiveTemplate::ResetCommands();
        Mod::ReleaseMods();
    }
    Mod::SetModsOption(nullptr);
    Mod::ReleaseModKeywords();
    ReleaseResourceKinds();
    IO::Repository::Reset();
}

} // namespace
