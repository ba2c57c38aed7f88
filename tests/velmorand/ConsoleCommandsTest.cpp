// The game's whole command table, as the start-up registrations build it.
#include "animation/eBoneViewCommands.h"
#include "app/velmorand/eStartupTable.h"
#include "core/eErrors.h"
#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "render/eLayer.h"
#include "render/eRenderCommands.h"
#include "render/eRenderOptions.h"
#include "ConsoleLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace ActiveTemplate;

namespace {
// Joins googletest's fixture with the console helper, whose Run feeds a line to the console and
// returns its error text, empty on success, and whose log holds what was printed. Tests run
// against a table built afresh by SetUp, so they can rely on its exact contents.
struct GameCommands : ::testing::Test, TestSupport::ConsoleLines
{
    using ConsoleLines::Run; // not the test's own Run
    void SetUp() override
    {
        // Clearing comes before registering: the order test compares the whole table by equality,
        // so a command left from an earlier test would show up as an extra entry.
        ResetCommands();
        Velmorand::RegisterConsoleCommands();
    }
    void TearDown() override
    {
        // The bone filter is state outside the command table, so emptying the table does not undo
        // what v_bonesNames stored. It needs its own reset here.
        ResetCommands();
        Bone::ResetBoneNameFilter();
    }
};
} // namespace

TEST_F(GameCommands, TableOrderAndCompletion)
{
    // The whole table in its order: the engine's own two first, then the
    // modules in their start-up order.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"r_storeRenderTarget", "stores target manager surface"},
        {"r_layer", "r_layer [show|hide] \"layer_name\""},
        {"v_bonesNames", "\"name1\" \"name2\" \"...\" - show bones names started from parameters"},
        {"r_storeTextRenderSurfaces", "stores text render surfaces"},
        {"q", "quit"},
        {"exec", "exec \"filename\" - execute active template file"},
        {"ed_reloadInteractions", "reload interactions"},
        {"s_select", "s_select \"path_begin\" [\"path_end\"] - display repository resources"},
        {"s_mods", "s_mods - display MODs status"},
        {"r_mipbias", "[float value] - set MIP level bias"},
        {"r_memoryDiscard", ""},
        {"r_reset", ""},
        {"g_link", "link - link two selected entities"},
        {"g_linkToStructure", "link first entity in selection to structure (second entity)"},
        {"ui_clearStuffViewManager", "clears stuff sprites cache"},
        {"g_component", "component [break, destroy, restore] \"<<component_name>\""},
        {"dbg_pnetDump", "dbg_pnetDump <<pather_id>"},
        {"g_defuse", ""},
        {"g_mineP", ""},
        {"g_mineT", ""},
        {"ed_separateGrass", ""},
        {"s_version", "get version of product"}};
    // Copied into name and help pairs so that one comparison covers count, order and texts
    // together. A command added to the start-up has to be entered in the list above at its
    // registered position.
    std::vector<std::pair<std::string, std::string>> table;
    for (const eCommand& command : Commands())
        table.emplace_back(command.name, command.help);
    EXPECT_EQ(table, expected);

    // Two names of one score and length: the later registered is offered first.
    const std::vector<std::string> offered = CompleteCommandName("r_");
    // Gives the position in the offered list, or offered.size() when the name is absent. The two
    // asserts rule that out first: with r_layer missing, the last comparison would otherwise hold
    // for the wrong reason.
    const auto at = [&](const char* name) { return std::find(offered.begin(), offered.end(), name) - offered.begin(); };
    ASSERT_LT(at("r_layer"), std::ptrdiff_t(offered.size()));
    ASSERT_LT(at("r_reset"), std::ptrdiff_t(offered.size()));
    EXPECT_LT(at("r_reset"), at("r_layer"));

    // Neither expected name contains "rl" as a run, but both have an r followed later by an l:
    // r_layer and ed_reloadInteractions. Sort has to run before the candidates are read by
    // position.
    ePatternedText rl("rl");
    CollectCompletions(rl);
    rl.Sort();
    ASSERT_GE(rl.Candidates().size(), 2u);
    EXPECT_EQ(rl.Candidates()[0].name, "r_layer");
    EXPECT_EQ(rl.Candidates()[1].name, "ed_reloadInteractions");
}

TEST_F(GameCommands, HelpTextsAsTheConsoleShowsThem)
{
    const std::pair<const char*, const char*> helps[] = {
        {"q", "quit"},
        {"exec", "exec \"filename\" - execute active template file"},
        {"s_mods", "s_mods - display MODs status"},
        {"s_select", "s_select \"path_begin\" [\"path_end\"] - display repository resources"},
        {"s_version", "get version of product"},
        {"ed_reloadInteractions", "reload interactions"},
        {"v_bonesNames", "\"name1\" \"name2\" \"...\" - show bones names started from parameters"},
        {"r_storeTextRenderSurfaces", "stores text render surfaces"},
        {"r_storeRenderTarget", "stores target manager surface"},
        {"r_mipbias", "[float value] - set MIP level bias"},
        {"r_layer", "r_layer [show|hide] \"layer_name\""},
        {"g_link", "link - link two selected entities"},
        {"g_linkToStructure", "link first entity in selection to structure (second entity)"},
        {"ui_clearStuffViewManager", "clears stuff sprites cache"},
        {"g_component", "component [break, destroy, restore] \"<<component_name>\""},
        {"dbg_pnetDump", "dbg_pnetDump <<pather_id>"},
    };
    // Reaches the texts through lookup by name, independent of the table's order. The six commands
    // with an empty help are left to the next test.
    for (const auto& [name, help] : helps) {
        const eCommand* command = FindCommand(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->help, help) << name;
    }
}

TEST_F(GameCommands, HelpOfCommandsWithoutText)
{
    // Asking for help on a command without text is no error: Run still returns an empty string,
    // and the hint line goes to the log.
    for (const char* name : {"r_memoryDiscard", "r_reset", "g_defuse", "g_mineP", "g_mineT", "ed_separateGrass"}) {
        EXPECT_EQ(Run(std::string("? ") + name), "");
        EXPECT_TRUE(log.Contains(std::string("no hint available for '") + name + "'", 0)) << name;
    }
}

TEST_F(GameCommands, BoneNamesFilter)
{
    // Each successful run replaces the filter instead of adding to it. A lone 1 stands for the "*"
    // entry and a lone 0 empties the list, while a number beside another argument is a syntax
    // error.
    EXPECT_EQ(Run("v_bonesNames \"hand\" \"head\""), "");
    EXPECT_EQ(Bone::BoneNameFilter(), (std::vector<std::string>{"hand", "head"}));
    EXPECT_EQ(Run("v_bonesNames 1"), "");
    EXPECT_EQ(Bone::BoneNameFilter(), (std::vector<std::string>{"*"}));
    EXPECT_EQ(Run("v_bonesNames 0"), "");
    EXPECT_TRUE(Bone::BoneNameFilter().empty());
    EXPECT_EQ(Run("v_bonesNames 1 2"), "syntax error");
    EXPECT_EQ(Run("v_bonesNames \"a\" 3"), "syntax error");
    // Variables stand for their values: a text is a name, an int the switch.
    Run("$bone \"spine\"");
    Run("$on 1");
    // Order and repeats are kept: spine, neck, spine gives three entries, not two.
    EXPECT_EQ(Run("v_bonesNames $bone \"neck\" $bone"), "");
    EXPECT_EQ(Bone::BoneNameFilter(), (std::vector<std::string>{"spine", "neck", "spine"}));
    EXPECT_EQ(Run("v_bonesNames $on"), "");
    EXPECT_EQ(Bone::BoneNameFilter(), (std::vector<std::string>{"*"}));
}

TEST_F(GameCommands, RenderSwitches)
{
    EXPECT_EQ(Run("r_mipbias 2"), "");
    EXPECT_FLOAT_EQ(Render::GetMipBias(), 2.0f);
    EXPECT_EQ(Run("r_mipbias -0.5"), "");
    EXPECT_FLOAT_EQ(Render::GetMipBias(), -0.5f);
    EXPECT_TRUE(log.Contains("-0.5\n", 1));
    // The fixture does not restore the bias, so the test puts it back to zero itself.
    Render::SetMipBias(0.0f);
    // The lambda below captures nothing, so its counter must have static storage. The separate
    // assignment clears it when the test is repeated in one process, since the initialiser runs
    // once.
    static int resets = 0;
    resets = 0;
    Core::SetDeviceResetRequester([] { ++resets; });
    EXPECT_EQ(Run("r_reset"), "");
    Core::SetDeviceResetRequester(nullptr);
    EXPECT_EQ(resets, 1);
    // A bad mode comes back as the command's error, but an unknown layer name returns empty and is
    // told only by the log.
    EXPECT_EQ(Run("r_layer blink \"water\""), "invalid layer mode");
    EXPECT_EQ(Run("r_layer show \"river\""), "");
    EXPECT_TRUE(log.Contains("layer not found\n", 3));
    EXPECT_EQ(Run("r_layer hide \"water\""), "");
    EXPECT_FALSE(Render::IsLayerVisible(Render::LayerWater));
    Render::ResetLayerVisibility();
    EXPECT_EQ(Run("dbg_pnetDump 3"), "");
    // No pather has that id: nothing is dumped, and the command still ends
    // with its line.
    EXPECT_TRUE(log.Contains("dump done\n", 1));
}
