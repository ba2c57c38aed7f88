// Replays the inputs kept from fuzz runs of the battle-level readers (scene
// files and save status, entity definitions, interaction sets, state
// machines, a soldier's talk files and saved blocks, and the smaller formats of the shared target, page scripts,
// skins and render materials among them) through each target's own body:
// each must end normally or in a fatal data error, never crash or hang, and
// leave no scene, manager, desktop, current page or file behind.
#include "tests/fuzz/DefinitionFuzzBody.h"
#include "tests/fuzz/FsmFuzzBody.h"
#include "tests/fuzz/InteractionFuzzBody.h"
#include "tests/fuzz/OtherFuzzBody.h"
#include "tests/fuzz/SceneFuzzBody.h"
#include "tests/fuzz/SoldierFuzzBody.h"

#include "TestSupport.h"
#include "core/eDebugStack.h"
#include "gui/eDesktop.h"
#include "gui/ePages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace {

using eBody = void (*)(const uint8_t*, size_t, const std::filesystem::path&);

struct Target
{
    const char* folder;
    eBody run;
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.folder;
}

class SceneFuzzReplay : public ::testing::TestWithParam<Target>
{
};

TEST_P(SceneFuzzReplay, KeptInputsEndCleanly)
{
    const Target& target = GetParam();
    const std::filesystem::path scratch = TestSupport::ScratchFolder(target.folder);
    const size_t depth = Core::eDebugStack::Get()->Depth();
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(TARRINE_FIXTURES_DIR) / target.folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        target.run(reinterpret_cast<const uint8_t*>(data.data()), data.size(), scratch / "tree");
        EXPECT_EQ(Scene::GetScene(), nullptr);
        EXPECT_EQ(Scene::Manager(), nullptr);
        EXPECT_EQ(GUI::GetDesktop(), nullptr);
        EXPECT_EQ(GUI::GetCurrentPage(), nullptr);
        EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth);
        EXPECT_FALSE(std::filesystem::exists(scratch / "tree"));
        ++count;
    }
    EXPECT_GT(count, 0);
}

// The state-machine target reaches its quants, its save and the load back
// on the kept machines that read cleanly: the requests it asks are the ones
// each machine has, so a machine lacking one of the game's is still played.
TEST(FsmFuzzBody, KeptMachinesArePlayedSavedAndLoadedBack)
{
    const std::filesystem::path scratch = TestSupport::ScratchFolder("fsm_fuzz_played");
    for (const char* name : {"soldier", "small", "animal_split"}) {
        std::ifstream in(std::filesystem::path(TARRINE_FIXTURES_DIR) / "fsm_fuzz" / name, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(data.empty()) << name;
        EXPECT_TRUE(FsmFuzz::Run(reinterpret_cast<const uint8_t*>(data.data()), data.size(), scratch / "tree"))
            << name;
    }
}

// The soldier target's kept blocks that read cleanly are loaded into the
// saved game, played and saved again with them: the splice finds its place
// in the save the battle writes.
TEST(SoldierFuzzBody, KeptBlocksAreLoadedPlayedAndSavedAgain)
{
    const std::filesystem::path scratch = TestSupport::ScratchFolder("soldier_fuzz_played");
    for (const char* name : {"phrases_shipped", "situation_wounded", "tree_full", "tree_root_alone",
                             "operations_take_to_right", "physics_thrown", "physics_sliding"}) {
        std::ifstream in(std::filesystem::path(TARRINE_FIXTURES_DIR) / "soldier_fuzz" / name, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(data.empty()) << name;
        EXPECT_TRUE(SoldierFuzz::Run(reinterpret_cast<const uint8_t*>(data.data()), data.size(), scratch / "tree"))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, SceneFuzzReplay,
                         ::testing::Values(Target{"scene_fuzz", &SceneFuzz::Run},
                                           Target{"definition_fuzz", &DefinitionFuzz::Run},
                                           Target{"interaction_fuzz", &InteractionFuzz::Run},
                                           Target{"fsm_fuzz",
                                                  [](const uint8_t* data, size_t size,
                                                     const std::filesystem::path& folder) {
                                                      FsmFuzz::Run(data, size, folder);
                                                  }},
                                           Target{"other_fuzz", &OtherFuzz::Run},
                                           Target{"soldier_fuzz",
                                                  [](const uint8_t* data, size_t size,
                                                     const std::filesystem::path& folder) {
                                                      SoldierFuzz::Run(data, size, folder);
                                                  }}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             std::string name = info.param.folder;
                             return name.substr(0, name.find('_'));
                         });

} // namespace
