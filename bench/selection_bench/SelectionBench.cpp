// The mission selector's selections over 5,000 actors.
//
// Each case selects through the selector's entry point and is timed against
// a plain loop that copies the same actors in id order into a list (the
// bound: the walk and the copies a selection cannot skip). Cases: the
// advanced engine's default gatherer "all"; the standard engine by tag;
// tag and zone (candidates from the tag index, each tested against the
// zone's area); an advanced group gathering by tag with an include filter
// on the player and a sort by distance to one entity.
//
// Where the difference goes (ratios about 0.2 for "all" and the group, 1.2
// for the tag, 0.6 for the zone): every offered entity is looked up in the run's
// set of listed entities (a hash per offer and per entry added), the default
// gatherer tests the hidden and linked flags per actor, each candidate
// runs the filter's virtual terms, the zone test walks the carrier chain
// and builds a circle per entity, and the sort computes its
// keys once and a stable merge sort with its buffer, and the sort's
// reference point is a selection of its own.
#include "bench/RatioReporter.h"

#include "app/velmorand/eStartupTable.h"
#include "core/eTags.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "scene/eSceneIds.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperZones.h"
#include "units/actor/eActor.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kActors = 5000;

struct eField
{
    eField()
    {
        Velmorand::RunStartupRegistrations();
        Scene::RegisterSceneIds();
        for (int i = 0; i < kActors; ++i) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            const uint16_t id = uint16_t(1 + i);
            actor->SetActorId(id);
            Scene::SetActorById(id, actor.Get());
            actor->Placement().T = Vector3(float(i % 100) * 40.0f, float(i / 100) * 40.0f, 0.0f);
            actor->SetPlayer(uint8_t(i % 2));
            eTags tags;
            tags.Add(i % 2 ? "patrol" : "blue");
            actor->SetTags(tags);
            actors.push_back(actor);
        }
        auto* zone = new Helper::eZoneCircle();
        zone->radius = 1000.0f;
        zone->SetPosition(Vector3(2000.0f, 1000.0f, 0.0f));
        Helper::Zones().Adopt(zone);
        zone->SetName(eTag("middle"));
    }
    std::vector<eRefPtr<eActor>> actors;
};

eField& Field()
{
    static eField field;
    return field;
}

bool g_made = false;

std::unique_ptr<Helper::eSelector> Make(const std::string& text)
{
    auto selector = std::make_unique<Helper::eSelector>();
    selector->Init(Helper::eSelector::KindActors, Helper::SourceStandart);
    eSDLReader reader(eSDLSource{text});
    DDA::Load(*selector, reader);
    return selector;
}

void Run(benchmark::State& state, const std::string& text)
{
    Field();
    g_made = true;
    std::unique_ptr<Helper::eSelector> selector = Make(text);
    size_t selected = 0, copied = 0;
    std::vector<eGameEntity*> plain;
    plain.reserve(kActors);
    Bench::TimeInterleaved(
        state, 1, [&] { selected = selector->SelectActors(nullptr).size(); },
        [&] {
            plain.clear();
            for (const auto& [id, actor] : Scene::ActorsById())
                plain.push_back(actor);
            copied = plain.size();
        });
    if (selected == 0 || copied != size_t(kActors))
        state.SkipWithError("nothing selected");
    state.counters["selected"] = double(selected);
}

void BM_All(benchmark::State& state)
{
    Run(state, "{source advanced} {group}");
}
void BM_Tag(benchmark::State& state)
{
    Run(state, "{tag patrol}");
}
void BM_TagInZone(benchmark::State& state)
{
    Run(state, "{tag patrol} {zone middle}");
}
void BM_GroupFilterSort(benchmark::State& state)
{
    Run(state, "{source advanced} {group {select {tag {tag patrol}}} {include {player {player 2}}}}"
               " {sort {type entity} {mode farthest} {entity {mids 1}}}");
}

BENCHMARK(BM_All)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagInZone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupFilterSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {},
                                            {{"selection_all_vs_plain_loop", "BM_All", "reference_over_ours"},
                                             {"selection_tag_vs_plain_loop", "BM_Tag", "reference_over_ours"},
                                             {"selection_zone_vs_plain_loop", "BM_TagInZone", "reference_over_ours"},
                                             {"selection_group_vs_plain_loop", "BM_GroupFilterSort", "reference_over_ours"}});
    if (!g_made)
        return result;
    Helper::Zones().Clear();
    Field().actors.clear();
    Scene::ReleaseSceneIds();
    Velmorand::RunStartupReleases();
    return result;
}
