// The controller's "Control" block of a saved game: nine groups of 100
// units and a 500-unit selection.
//
// Writing: the controller's Write of the nine groups and of its live
// selection, 500 bare units selected (no scene: the units are made here
// with their ids), against RapidJSON's Writer putting the same 1400 ids
// into nine arrays and a tenth. Reading: the controller's Read of the block with the groups and
// the 500-id selection against RapidJSON parsing the same ids as a JSON
// document. The ratio is RapidJSON's time over ours.
//
// What our side does beyond the reference: every id read passes the
// structured text's tokenizer (which keeps a push-back token and line
// counts for every file), its range check and the test for a renumbered
// id; a block opens with a keyword lookup. Written, a group's ids go out as
// one run into the text stream's buffer, which also serves comments, hex
// ids and optional blocks.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "game_ui/control/eGameControl.h"
#include "io/eIOStreamMemory.h"
#include "game_ui/control/eUnitSelection.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 9, kPerGroup = 100, kSelected = 500;

uint16_t IdOf(int group, int i)
{
    return uint16_t(32768 + group * kPerGroup + i);
}

struct eSetup
{
    eSetup()
    {
        Velmorand::RunStartupRegistrations();
        Scene::RegisterSceneIds();
        control = new GameControl::eGameControl();
        for (int g = 0; g < kGroups; ++g) {
            text += "{Group " + std::to_string(g);
            json += std::string(g ? "," : "") + "\"" + std::to_string(g) + "\":[";
            for (int i = 0; i < kPerGroup; ++i) {
                text += " " + std::to_string(IdOf(g, i));
                json += std::string(i ? "," : "") + std::to_string(IdOf(g, i));
            }
            text += "}\n";
            json += "]";
        }
        text += "{Selection 0";
        json = "{\"groups\":{" + json + "},\"selection\":[";
        for (int i = 0; i < kSelected; ++i) {
            text += " " + std::to_string(40000 + i);
            json += std::string(i ? "," : "") + std::to_string(40000 + i);
        }
        text += "}\n";
        json += "]}";
        // The groups to write come from reading the block once; the
        // selection is the live one, of units with the block's ids.
        Read();
        for (int i = 0; i < kSelected; ++i) {
            eRefPtr<eActor> unit = eRefPtr<eActor>::Adopt(new eActor());
            unit->SetSlotId(int16_t(uint16_t(40000 + i)));
            control->Selection().Select(unit.Get(), true);
            units.push_back(unit);
        }
    }
    void Read() const
    {
        eSDLReader reader(eSDLSource{text});
        control->Read(reader);
    }
    GameControl::eGameControl* control = nullptr;
    std::vector<eRefPtr<eActor>> units;
    std::string text;
    std::string json;
};

eSetup& Setup()
{
    static eSetup setup;
    return setup;
}

size_t WriteOurs(std::string* text = nullptr)
{
    IO::eMemoryStream stream(16384);
    {
        eSDLWriter writer(stream);
        Setup().control->Write(writer);
        writer.Close();
    }
    if (text)
        text->assign(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    return size_t(stream.GetLength());
}

size_t WriteJson()
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (int g = 0; g < kGroups; ++g) {
        const std::string key = std::to_string(g);
        writer.Key(key.c_str());
        writer.StartArray();
        for (uint16_t id : Setup().control->GetGroup(g))
            writer.Uint(id);
        writer.EndArray();
    }
    writer.Key("selection");
    writer.StartArray();
    for (eActor* unit : Setup().control->Selection().GetSelectedActors())
        writer.Uint(uint16_t(unit->GetSlotId()));
    writer.EndArray();
    writer.EndObject();
    return buffer.GetSize();
}

size_t ReadJson()
{
    rapidjson::Document document;
    document.Parse(Setup().json.c_str());
    size_t n = 0;
    for (const auto& group : document["groups"].GetObject())
        for (const auto& id : group.value.GetArray())
            n += uint16_t(id.GetUint()) != 0;
    for (const auto& id : document["selection"].GetArray())
        n += uint16_t(id.GetUint()) != 0;
    return n;
}

void BM_WriteVersusRapidJSON(benchmark::State& state)
{
    Setup();
    std::string text;
    WriteOurs(&text);
    if (Setup().control->Selection().GetCount() != size_t(kSelected) || text.find("Selection") == std::string::npos ||
        text.find(std::to_string(40000 + kSelected - 1)) == std::string::npos) {
        state.SkipWithError("the block written lacks the 500-unit selection");
        return;
    }
    size_t sink = 0;
    Bench::TimeInterleaved(state, 20, [&] { sink += WriteOurs(); }, [&] { sink += WriteJson(); });
    benchmark::DoNotOptimize(sink);
}

void BM_ReadVersusRapidJSON(benchmark::State& state)
{
    Setup();
    size_t sink = 0;
    Bench::TimeInterleaved(state, 20, [&] { Setup().Read(); ++sink; }, [&] { sink += ReadJson(); });
    benchmark::DoNotOptimize(sink);
}

BENCHMARK(BM_WriteVersusRapidJSON)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadVersusRapidJSON)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result =
        Bench::RunWithRatios(argc, argv, {},
                             {{"controlsave_write_vs_rapidjson", "BM_WriteVersusRapidJSON", "reference_over_ours"},
                              {"controlsave_read_vs_rapidjson", "BM_ReadVersusRapidJSON", "reference_over_ours"}});
    std::fflush(stdout);
    // What the setup registered goes before the statics it listens to.
    Setup().control->Selection().Clear();
    Setup().units.clear();
    delete Setup().control;
    Setup().control = nullptr;
    Scene::ReleaseSceneIds();
    Velmorand::RunStartupReleases();
    return result;
}
