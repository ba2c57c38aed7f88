// Loading the shipped demo mission through the scene manager: the map's
// mods mounted, the definitions read again, the map and mission files read
// block by block into a new scene, the land's big mesh, the soldiers and
// crates made, the load phases run, play begun; each load unloads the one
// before. Against reading the bytes of the files such a load draws from (the
// demo map's folder with its mesh, the definitions, the demo meshes and
// textures, the set files) out of the same repository: the I/O bound.
//
// Where the difference goes (perf: 27 to 43 ms a load against 1.6 ms for 6.3 MB of
// bytes, ratios 0.02 to 0.05): nearly all of the bytes are the land's 6 MB big
// mesh, and about four fifths of a load is the ground made from it. The
// territory files every triangle of that mesh into its cells again, with a
// plane and a bounding box each (two thirds of the time), and the mesh's own
// grid files its triangles and cell boxes as it is read (one sixth). The
// rest (definitions read again for the map's mod, the scene files, the
// soldiers, the load phases, the unload of the last scene) is 5 to 8 ms.
// The heightmap of the terrain module replaces the territory's pass over
// the mesh; until then the ratio cannot come near the bytes read.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "entity/eEntityRaw.h"
#include "io/eIOInit.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void Mount()
{
    IO::Repository::Reset();
    IO::MountFolder(std::string(TARRINE_SOURCE_DIR) + "/data/resource", "resource/");
}

struct eGame
{
    eGame()
    {
        Velmorand::RunStartupRegistrations();
        Mount();
        eRegistry::Load();
        Entity::LoadEntityData();
        Scene::ManagerServices().remountBase = &Mount;
        eQuantControl::Instance().SetQuantPeriod(20);
        manager = Scene::CreateManager("default", true);
        for (const char* prefix : {"/map/demo/", "/entity/", "/mesh/demo/", "/texture/demo/", "/set/"})
            for (IO::eFileFinder finder(prefix, ""); finder.IsFound(); finder.Next())
                files.push_back(finder.GetName());
    }
    Scene::eManager* manager = nullptr;
    std::vector<std::string> files;
};

bool g_made = false;

eGame& Game()
{
    static eGame game;
    g_made = true;
    return game;
}

void BM_LoadDemoMission(benchmark::State& state)
{
    eGame& game = Game();
    for (auto _ : state) {
        game.manager->Start("demo", "demo", "", false);
        benchmark::DoNotOptimize(Scene::GetScene());
    }
    game.manager->Unload();
    state.counters["entities"] = 10;
}

void BM_ReadDemoFiles(benchmark::State& state)
{
    eGame& game = Game();
    std::vector<uint8_t> buffer;
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::string& name : game.files) {
            std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::STREAM_READ);
            if (!stream)
                continue;
            const size_t size = size_t(stream->Size());
            buffer.resize(size);
            stream->Read(buffer.data(), size);
            bytes += size;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(BM_LoadDemoMission)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDemoFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv, {{"scene_load_vs_file_bytes", "BM_LoadDemoMission", "BM_ReadDemoFiles"}});
    // The engine's globals go in the release order, before the statics;
    // a run that never reached a benchmark (a bad flag) made none.
    if (!g_made)
        return result;
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
