// The mission helpers' data path and the zones' refresh.
//
// Reading a "Helpers" block of 1,000 zones (circles and squares), 1,000
// events and 500 variables into the containers, and writing it back, against
// RapidJSON's DOM reader and its writer on JSON that holds the same items
// with the same fields. Refreshing 100 zones over a scene of 5,000 crates
// against a plain loop that makes the same circle for each crate and tests
// it against each zone's area (the bound: the work a refresh cannot skip).
//
// Where the difference goes (ratios 0.23 to 0.26 reading, 0.31 to 0.32
// writing, 0.84 to 0.91 refreshing): RapidJSON stores values in one arena;
// the reader makes each zone as a counted object with its editor view copied
// from the template (a tenth of the time), reads its blocks through the block
// protocol of resources (one keyword list pushed and popped per class and
// block, a quarter), interns every name and files each zone and event in its
// map ordered by text (the byte comparisons, a tenth), and the variables go
// through the reflected list's request per item. The writer formats each
// float through the shortest text that reads back the same and writes every
// token through the text stream's buffer. The refresh pays over the bound
// for the hidden-entity test, the walk to the topmost carrier and a soft
// link per entity found.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eQuantControl.h"
#include "core/eRegistry.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingAreas.h"
#include "io/eIOInit.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEvent.h"
#include "script/mission/eHelperVar.h"
#include "script/mission/eHelperZones.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kZones = 1000;
constexpr int kEvents = 1000;
constexpr int kVars = 500;

struct eCorpus
{
    std::string block;
    std::string json;
};

const eCorpus& Corpus()
{
    static eCorpus corpus = [] {
        eCorpus c;
        c.json = "{\"zones\":[";
        for (int i = 0; i < kZones; ++i) {
            const std::string x = std::to_string(10 * (i % 100)) + ".5", y = std::to_string(10 * (i / 100)) + ".25";
            const std::string name = "zone_" + std::to_string(i);
            if (i % 2 == 0) {
                c.block += "{zone \"circle\" {position " + x + " " + y + " 0} {Name \"" + name + "\"} {Radius 35.5}}\n";
                c.json += std::string(i ? "," : "") + "{\"type\":\"circle\",\"position\":[" + x + "," + y +
                          ",0],\"name\":\"" + name + "\",\"radius\":35.5}";
            } else {
                c.block += "{zone \"poly\" {position " + x + " " + y + " 0} {Name \"" + name +
                           "\"} {Point -20 -20} {Point -20 20} {Point 20 20} {Point 20 -20}}\n";
                c.json += ",{\"type\":\"poly\",\"position\":[" + x + "," + y + ",0],\"name\":\"" + name +
                          "\",\"points\":[[-20,-20],[-20,20],[20,20],[20,-20]]}";
            }
        }
        c.json += "],\"events\":[";
        for (int i = 0; i < kEvents; ++i) {
            c.block += "{event \"event_" + std::to_string(i) + "\" " + std::to_string(i % 2) + "}\n";
            c.json += std::string(i ? "," : "") + "{\"name\":\"event_" + std::to_string(i) + "\",\"on\":" +
                      std::to_string(i % 2) + "}";
        }
        c.block += "{vars\n";
        c.json += "],\"vars\":[";
        for (int i = 0; i < kVars; ++i) {
            c.block += "{\"var_" + std::to_string(i) + "\" {value " + std::to_string(i + 1) + "}}\n";
            c.json += std::string(i ? "," : "") + "{\"name\":\"var_" + std::to_string(i) + "\",\"value\":" +
                      std::to_string(i + 1) + "}";
        }
        c.block += "}\n";
        c.json += "]}";
        return c;
    }();
    return corpus;
}

using BenchGame::Mount;

// The game's registrations, the shipped tree and one manager.
struct eGame
{
    eGame()
    {
        manager = BenchGame::MakeManager(20, false);
    }
    Scene::eManager* manager = nullptr;
};

bool g_made = false;

eGame& Game()
{
    static eGame game;
    g_made = true;
    return game;
}

void EmptyContainers()
{
    Helper::Zones().Clear();
    eEventMessage destroyed(Helper::kEventSceneDestroyed);
    Helper::Events().OnEvent(destroyed);
    Helper::Vars().Clear();
}

void ReadBlock(const std::string& text)
{
    EmptyContainers();
    eSDLReader reader(eSDLSource{text});
    Helper::ReadSections(reader);
}

// In a started game, so the flags and values are written.
std::string WriteBlock()
{
    IO::eMemoryStream stream(1 << 20);
    {
        eSDLWriter writer(stream);
        Helper::WriteSections(writer, Helper::MissionPart);
        writer.Close();
    }
    return std::string(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
}

void BM_ReadVersusRapidJSON(benchmark::State& state)
{
    Game();
    const eCorpus& corpus = Corpus();
    Bench::TimeInterleaved(
        state, 1, [&] { ReadBlock(corpus.block); },
        [&] {
            rapidjson::Document document;
            document.Parse(corpus.json.c_str(), corpus.json.size());
            benchmark::DoNotOptimize(document.HasParseError());
        });
    if (Helper::Zones().Map().size() != size_t(kZones) || Helper::Events().Table().size() != size_t(kEvents) ||
        Helper::Vars().Size() != size_t(kVars))
        state.SkipWithError("the block did not read whole");
    state.counters["block_bytes"] = double(corpus.block.size());
    state.counters["json_bytes"] = double(corpus.json.size());
}

void BM_WriteVersusRapidJSON(benchmark::State& state)
{
    Game();
    const eCorpus& corpus = Corpus();
    Scene::SetSavedGameLoad(true);
    ReadBlock(corpus.block);
    Scene::SetSavedGameLoad(false);
    Scene::SetStarted(true);
    rapidjson::Document document;
    document.Parse(corpus.json.c_str(), corpus.json.size());
    size_t written = 0;
    Bench::TimeInterleaved(
        state, 1, [&] { written = WriteBlock().size(); },
        [&] {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            document.Accept(writer);
            benchmark::DoNotOptimize(buffer.GetString());
        });
    Scene::SetStarted(false);
    state.counters["written_bytes"] = double(written);
}

// ---- the refresh

constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr int kRefreshed = 100;
constexpr float kSpacing = 60.0f;

struct eField
{
    eField()
    {
        eGame& game = Game();
        EmptyContainers();
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mission_bench_field";
        std::filesystem::create_directories(folder);
        std::string map = "{map {Clips {\"[auto]\" {world 0 0 10240 10240} {camera 0 0 10240 10240}"
                          " {pather 0 0 10240 10240} {distance 200 850} {viewAngle 20 50}}}\n";
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kColumns; ++x)
                map += "{Entity \"crate\" {Position " + std::to_string(30 + kSpacing * float(x)) + " " +
                       std::to_string(30 + kSpacing * float(y)) + "}}\n";
        map += "{Helpers\n";
        for (int i = 0; i < kRefreshed; ++i) {
            const std::string at = std::to_string(300 + 550 * (i % 10)) + " " + std::to_string(150 + 280 * (i / 10));
            if (i % 2 == 0)
                map += "{zone \"circle\" {position " + at + " 0} {Name \"z" + std::to_string(i) + "\"} {Radius 150}}\n";
            else
                map += "{zone \"poly\" {position " + at + " 0} {Name \"z" + std::to_string(i) +
                       "\"} {Point -120 -120} {Point -120 120} {Point 120 120} {Point 120 -120}}\n";
        }
        map += "}\n}";
        std::ofstream(folder / "map", std::ios::binary) << map;
        static std::string path;
        path = (folder / "map").string();
        Scene::ManagerServices().remountBase = [] {
            Mount();
            IO::Repository::RegisterFile(path, IO::RepositoryKey("/map/bench_zones/map"));
        };
        IO::Repository::RegisterFile(path, IO::RepositoryKey("/map/bench_zones/map"));
        game.manager->Start("bench_zones", "", "", false);
        Scene::ManagerServices().remountBase = &Mount;
        std::filesystem::remove_all(folder);
        for (const auto& [name, zone] : Helper::Zones().Map())
            zones.push_back(zone);
    }
    std::vector<Helper::eZone*> zones;
};

void BM_RefreshVersusPlainLoop(benchmark::State& state)
{
    static eField field;
    Scene::eScene* scene = Scene::GetScene();
    if (!scene || field.zones.size() != size_t(kRefreshed)) {
        state.SkipWithError("the field did not load");
        return;
    }
    size_t found = 0, bound = 0;
    std::vector<eEntity*> inside;
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            // A refresh is due once per period: the game time moves on by one.
            eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 250);
            found = 0;
            for (Helper::eZone* zone : field.zones) {
                zone->RefreshEntities();
                found += zone->GetEntities().size();
            }
        },
        [&] {
            bound = 0;
            for (Helper::eZone* zone : field.zones) {
                inside.clear();
                const eBoundingArea& area = zone->GetArea();
                for (const eRefPtr<eEntity>& entity : scene->GetEntities()) {
                    const Vector3& at = entity->GetPosition();
                    const eBoundingCircle2 circle(Vector2(at.x, at.y), entity->GetSize());
                    if (eBoundingArea::Intersect(area.GetType(), area, circle.GetType(), circle))
                        inside.push_back(entity.Get());
                }
                bound += inside.size();
            }
        });
    if (found != bound || found == 0)
        state.SkipWithError("the refresh and the loop disagree");
    state.counters["entities"] = double(scene->GetEntities().size());
    state.counters["found"] = double(found);
}

BENCHMARK(BM_ReadVersusRapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVersusRapidJSON)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshVersusPlainLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv, {},
                             {{"mission_read_vs_rapidjson", "BM_ReadVersusRapidJSON", "reference_over_ours"},
                              {"mission_write_vs_rapidjson", "BM_WriteVersusRapidJSON", "reference_over_ours"},
                              {"zone_refresh_vs_plain_loop", "BM_RefreshVersusPlainLoop", "reference_over_ours"}});
    // The engine's globals go in the release order, before the statics.
    if (!g_made)
        return result;
    Game().manager->Unload();
    Scene::InstallManager(nullptr);
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
