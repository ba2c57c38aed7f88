// The squads column's list (representatives found, weighed and sorted) for
// 200 soldiers of the demo in 40 squads against std::stable_sort of the
// same weights already known; the squad icon paths of 500 soldiers against
// a plain loop that only reads whether each carries a weapon-role tag. Both
// references are bounds: they skip the work the panels must do (finding
// representatives, asking who is controllable, walking each soldier's
// inventory for a usable weapon). The ratios are printed last.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "entity/eEntitySpawn.h"
#include "game_ui/hud/panels/eGroupPanels.h"
#include "game_ui/hud/panels/ePanelActor.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The army's total. The icon benchmark and its plain loop walk every soldier that spawned, while
// the column benchmarks need only the first kListed of them prepared.
constexpr int kSoldiers = 500;
constexpr int kListed = 200;
constexpr int kSquadSize = 5;
constexpr uint16_t kRifleman = 0x8001;

// Built once and shared by all four benchmarks. If the rifleman is not found, the constructor
// returns early with manager set and soldiers empty, so the loops over soldiers do nothing.
struct eArmy
{
    eArmy()
    {
        manager = BenchGame::StartMission(20, "single/demo/demo", "demo");
        eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
        if (!rifleman)
            return;
        const std::string definition = rifleman->GetDefinitionName();
        for (int i = 0; i < kSoldiers; ++i) {
            eEntitySpawn spawn(definition);
            // Rows of 25, 40 units apart: i = 57 is column 7 of row 2, at x = 1680, y = 2480.
            spawn.SetPosition2(1400.0f + 40.0f * float(i % 25), 2400.0f + 40.0f * float(i / 25));
            eActor* soldier = eActor::Cast(spawn.SpawnHuman());
            // A failed spawn leaves no gap, so soldiers can hold fewer than kSoldiers entries and
            // its size, not the constant, bounds later loops.
            if (!soldier)
                continue;
            soldiers.push_back(eRefPtr<eActor>(soldier));
            // The column's 200: the player's to command.
            if (i >= kListed)
                continue;
            soldier->SetPlayerIfDifferent(rifleman->GetPlayer());
            if (!soldier->GetBrain())
                soldier->SetBrain(new Actor::eBrain());
            // Replaces the low two bits with 1 and keeps the rest, so 7 becomes 5. The brain was
            // ensured just above because this line dereferences it.
            soldier->GetBrain()->settings = (soldier->GetBrain()->settings & ~3u) | 1u;
            soldier->SetAbleFlag(int(Actor::AbleSelect), true);
            soldier->SetOperatable(true);
        }
        // 40 squads of five from the first 200; every other one without a leader.
        for (int s = 0; s + kSquadSize <= kListed && size_t(s + kSquadSize) <= soldiers.size(); s += kSquadSize) {
            // The loop condition guarantees five soldiers from s on: with 198 spawned, the last
            // squad starts at 190 and 39 are made.
            Actor::eSquad* squad = Actor::eSquad::CreateRegistered();
            for (int m = 0; m < kSquadSize; ++m)
                squad->AddMember(*soldiers[size_t(s + m)]);
            // Squads starting at 0, 10, 20 and so on get their first member as commander; those at
            // 5, 15, 25 get none.
            if ((s / kSquadSize) % 2 == 0)
                squad->SetCommander(soldiers[size_t(s)].Get());
        }
    }
    Scene::eManager* manager = nullptr;
    std::vector<eRefPtr<eActor>> soldiers;
};

std::unique_ptr<eArmy> g_army;
// Builds the army on first use, so main can tell from a null g_army that no benchmark needed the
// mission.
eArmy& Army()
{
    if (!g_army)
        g_army = std::make_unique<eArmy>();
    return *g_army;
}

class eColumn : public GameControl::ePanelSquads
{
};

void BM_SquadsColumn(benchmark::State& state)
{
    // Called for its effect: the mission and squads must exist before the column is asked, and
    // loading stays outside the timed loop.
    Army();
    eColumn column;
    size_t listed = 0;
    for (auto _ : state) {
        const std::vector<uint16_t>* ids = column.GetMemberIds();
        listed = ids ? ids->size() : 0;
        benchmark::DoNotOptimize(ids);
    }
    state.counters["entries"] = double(listed);
}
BENCHMARK(BM_SquadsColumn);

// Takes its ids from the same column query and weighs them before timing, leaving only the copy
// and the sort in the loop.
void BM_PlainStableSort(benchmark::State& state)
{
    eArmy& army = Army();
    eColumn column;
    const std::vector<uint16_t>* ids = column.GetMemberIds();
    std::vector<std::pair<int, uint16_t>> known;
    if (ids)
        for (uint16_t id : *ids)
            known.emplace_back(GameControl::ePanelSquads::GetClassWeight(*Scene::FindActorById(id)), id);
    std::vector<std::pair<int, uint16_t>> work;
    for (auto _ : state) {
        // Refilled each pass, since otherwise every pass after the first would sort an already
        // sorted list.
        work = known;
        // Heaviest first, with ties left in the column's order: weights 3, 5, 3 become 5, then the
        // first 3, then the second.
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        benchmark::DoNotOptimize(work.data());
    }
    (void)army;
}
BENCHMARK(BM_PlainStableSort);

void BM_SquadIconPaths(benchmark::State& state)
{
    eArmy& army = Army();
    for (auto _ : state)
        for (const eRefPtr<eActor>& soldier : army.soldiers)
            benchmark::DoNotOptimize(GameControl::ePanelActor::GetUnitIconPath(soldier.Get(), GameControl::ePanelActor::IconSquad));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(army.soldiers.size()));
}
BENCHMARK(BM_SquadIconPaths);

void BM_PlainTagLoop(benchmark::State& state)
{
    eArmy& army = Army();
    static const char* const kRoles[] = {"rocketlauncher", "sniper", "rifle", "flame_thrower", "mgun", "smg"};
    // The tags are made ahead of the timed loop so that it measures only the inventory walk and
    // tag tests.
    std::vector<eTag> roles;
    for (const char* role : kRoles)
        roles.emplace_back(role);
    for (auto _ : state)
        for (const eRefPtr<eActor>& soldier : army.soldiers) {
            // One past the highest role value, 5 + 6 = 11, so 12 means no role was found. The
            // lowest value wins: a soldier carrying both "smg" (11) and "rifle" (8) ends at 8.
            int found = 12;
            const Inventory::eManager* inventory = Inventory::eManager::OfEntity(soldier.Get());
            const Inventory::eBox* box = inventory ? inventory->GetBox() : nullptr;
            if (box)
                for (const Inventory::eItem* item : box->Items())
                    if (item && item->GetStuff())
                        for (size_t r = 0; r < roles.size(); ++r)
                            if (item->GetStuff()->allTags.Contains(roles[r]))
                                found = std::min(found, int(r) + 6);
            benchmark::DoNotOptimize(found);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(army.soldiers.size()));
}
BENCHMARK(BM_PlainTagLoop);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(argc, argv, {{"squads_column_200", "BM_SquadsColumn", "BM_PlainStableSort"},
                                                         {"squad_icons_500", "BM_SquadIconPaths", "BM_PlainTagLoop"}});
    // Pushes the printed results out before the teardown begins.
    std::fflush(stdout);
    if (!g_army)
        return result;
    // Copied out because resetting g_army destroys the struct holding it. The soldiers' references
    // are dropped before the manager unloads the scene they belong to.
    Scene::eManager* manager = g_army->manager;
    g_army->soldiers.clear();
    g_army.reset();
    if (manager)
        manager->Unload();
    Scene::InstallManager(nullptr);
    Terrain::ReleaseTerrainData();
    Entity::ReleaseEntityData();
    Velmorand::RunStartupReleases();
    return result;
}
