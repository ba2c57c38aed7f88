// Lookups by name across the start-up registries against one
// std::unordered_map per registry holding the same names: 10,000 names
// drawn in a fixed mixed order from the tables of the registries the
// start-up table fills, one in sixteen a name none holds, each looked up
// in its own registry. The registries walk short lists and
// compare without case, as their owners' lookups must; the maps hash the
// exact text.
#include "app/velmorand/eStartupTable.h"
#include "core/eDataStorage.h"
#include "core/eTag.h"
#include "data/eDDAFunction.h"
#include "entity/eEntityRaw.h"
#include "entity/interaction/eInteraction.h"
#include "entity/physics/eBodySimulator.h"
#include "gui/eDDAValueEditor.h"
#include "render/eMaterial.h"
#include "script/mission/eHelperVar.h"
#include "units/actor/eFsmHandler.h"
#include "units/inventory/eInventoryOperation.h"
#include "RegistryTables.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using eLookup = const void* (*)(const std::string& name);

struct eRegistry
{
    const char* owner;
    eLookup lookup;
};

// The registries whose lookup is a plain search by name.
const eRegistry kRegistries[] = {
    {"DDA functions", [](const std::string& n) -> const void* { return DDA::FindFunctionEntry(n.c_str()); }},
    {"entity classes", [](const std::string& n) -> const void* { return Entity::FindEntityType(n.c_str()); }},
    {"simulators", [](const std::string& n) -> const void* { return Physics::FindSimulator(eTag(n)); }},
    {"interaction actions", [](const std::string& n) -> const void* { return Interaction::FindAction(n); }},
    {"interaction conditions", [](const std::string& n) -> const void* { return Interaction::FindCondition(n); }},
    {"interaction data kinds", [](const std::string& n) -> const void* { return DataStorage::FindDataKind(n.c_str()); }},
    {"state-machine handlers",
     [](const std::string& n) -> const void* { return Actor::Fsm::FindHandlerFactory(n.c_str()); }},
    {"special variables", [](const std::string& n) -> const void* { return Helper::FindVarFunctor(n); }},
    {"material types", [](const std::string& n) -> const void* { return Render::FindMaterialFactory(n); }},
    {"item handlers", [](const std::string& n) -> const void* { return GUI::FindValueBrowser(n.c_str()); }},
};

struct eQuery
{
    int registry;
    std::string name;
};

std::vector<std::string> NamesOf(const char* owner)
{
    for (const RegistryTables::eRegistryTable& table : RegistryTables::kRegistries)
        if (std::string(owner) == table.owner) {
            std::vector<std::string> names;
            std::stringstream stream(table.names);
            std::string item;
            while (std::getline(stream, item, '|'))
                names.push_back(item);
            return names;
        }
    return {};
}

struct eFixture
{
    std::vector<eQuery> queries;
    std::vector<std::unordered_map<std::string, const void*>> maps;

    eFixture()
    {
        Velmorand::RunStartupRegistrations();
        std::vector<std::vector<std::string>> names;
        for (const eRegistry& registry : kRegistries) {
            names.push_back(NamesOf(registry.owner));
            auto& map = maps.emplace_back();
            for (const std::string& name : names.back())
                map.emplace(name, registry.lookup(name));
        }
        std::mt19937 draw(150);
        for (int i = 0; i < 10000; ++i) {
            const int registry = int(draw() % std::size(kRegistries));
            const auto& list = names[size_t(registry)];
            // One in sixteen is a name the registry does not hold.
            std::string name = draw() % 16 == 0 ? "no_such_" + std::to_string(i) : list[draw() % list.size()];
            queries.push_back({registry, std::move(name)});
        }
    }
    ~eFixture() { Velmorand::RunStartupReleases(); }
};

void BM_RegistryLookupsVersusMaps(benchmark::State& state)
{
    static eFixture fixture;
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (const eQuery& query : fixture.queries)
                benchmark::DoNotOptimize(kRegistries[query.registry].lookup(query.name));
        },
        [&] {
            for (const eQuery& query : fixture.queries) {
                const auto& map = fixture.maps[size_t(query.registry)];
                const auto found = map.find(query.name);
                benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second);
            }
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixture.queries.size()));
}
BENCHMARK(BM_RegistryLookupsVersusMaps)->Unit(benchmark::kMicrosecond);

} // namespace
