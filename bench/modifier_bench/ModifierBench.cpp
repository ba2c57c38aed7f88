// The modifier files' ApplyAll over the demo with 5,000 crates added and ten
// modifiers (armour scales by player and by zone), against a plain loop that
// resets and sets the same armour scales on the same entities (the bound);
// and 100 occupancy checks of the demo's cottage with a Blue soldier inside,
// against a plain loop over the same interior areas and the scene's actors.
// What ApplyAll pays beyond the bound: the filter terms' virtual tests for
// each of the ten modifiers on every entity (the zone term's name look-up
// among the zones and its box test; the polygon's exact test runs only for
// entities inside its box), the weapon places' reset on every actor and
// message 15 to every entity; the enabled files' modifiers are gathered once
// per pass. The check pays the spatial storage's query of the area's
// overlaps where the loop walks the demo's few actors.
#include "bench/RatioReporter.h"
#include "bench/ShippedGame.h"

#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "entity/eArmor.h"
#include "entity/eEntitySpawn.h"
#include "entity/eGameEntity.h"
#include "geometry/eBoundingObject.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "script/mission/eHelper.h"
#include "script/mission/eHelperEdifice.h"
#include "script/mission/eHelperModifier.h"
#include "units/actor/eActor.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<eGameEntity*> g_entities;

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Scene::eManager* manager = BenchGame::MakeManager(20, false);
    manager->Start("single/demo/demo", "demo", "", false);
    for (int i = 0; i < 5000; ++i) {
        eEntitySpawn request("crate");
        request.SetPosition(Vector3(2000.0f + float(i % 100) * 40.0f, 4000.0f + float(i / 100) * 40.0f, 0.0f));
        request.SpawnGameEntity();
    }
    Helper::eModifierFiles& files = Helper::ModifierFiles();
    files.Clear();
    auto* file = static_cast<Helper::eModifierFile*>(files.CreateItem("file"));
    files.Append(file);
    std::string text;
    for (int i = 0; i < 9; ++i)
        text += "{modifier {filter {include {player {player " + std::to_string(i + 1) + "}}}} {parameters {armor {scale 0." +
                std::to_string(i + 1) + "}}}}";
    text += "{modifier {filter {include {zone {zone \"village\"}}}} {parameters {armor {scale 0.5}}}}";
    eSDLReader reader(eSDLSource{text});
    DDA::Load(file->modifiers, reader);
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        if (entity && (entity->GetKind() & eEntity::KindGameEntity))
            g_entities.push_back(static_cast<eGameEntity*>(entity.Get()));
    // Every entity has its own record, as after a first application.
    files.ApplyAll();
}

void ApplyPlain()
{
    for (eGameEntity* entity : g_entities) {
        Entity::eArmor& armour = entity->MakeOwnArmor();
        armour.factor = 1.0f;
        if (const eActor* actor = eActor::Cast(entity))
            if (actor->GetPlayer() < 9)
                armour.factor = 0.1f * float(actor->GetPlayer() + 1);
    }
}

void BM_ApplyAllVsPlainLoop(benchmark::State& state)
{
    Setup();
    Bench::TimeInterleaved(
        state, 4, [] { Helper::ModifierFiles().ApplyAll(); }, [] { ApplyPlain(); });
    state.counters["entities"] = double(g_entities.size());
    state.counters["scene"] = double(Scene::GetScene()->GetEntities().size());
}

Helper::eEdifice* Cottage()
{
    for (size_t i = 0; i < Helper::Edifices().Size(); ++i)
        if (Helper::Edifices().Item(i)->name == eTag("cottage"))
            return Helper::Edifices().Item(i);
    return nullptr;
}

bool PlainOccupied(const Helper::eEdifice& edifice)
{
    for (const SoftLink<eEntity>& link : edifice.entities) {
        auto* building = static_cast<eGameEntity*>(link.Get());
        if (!building)
            continue;
        for (eGameEntity::eZone* zone : building->GetZones()) {
            if (!zone || !(zone->flags & eGameEntity::eZone::FlagInterior) || !zone->GetWorldShape())
                continue;
            for (const auto& [id, actor] : Scene::ActorsById())
                if (actor && eActor::IsPlayerSide(actor) && zone->GetWorldShape()->ContainsPoint(actor->GetPosition()))
                    return true;
        }
    }
    return false;
}

void BM_EdificeChecksVsPlainLoop(benchmark::State& state)
{
    Setup();
    Helper::eEdifice* cottage = Cottage();
    if (!cottage) {
        state.SkipWithError("no cottage");
        return;
    }
    if (eActor* blue = Scene::FindActorById(1)) {
        blue->Placement().T = Vector3(1160, 1730, blue->GetPosition().z);
        blue->UpdatePlacementAll();
        blue->SetOperatable(true);
    }
    int found = 0;
    Bench::TimeInterleaved(
        state, 1,
        [&] {
            for (int i = 0; i < 100; ++i)
                found += cottage->IsOccupied();
        },
        [&] {
            for (int i = 0; i < 100; ++i)
                found += PlainOccupied(*cottage);
        });
    benchmark::DoNotOptimize(found);
}

BENCHMARK(BM_ApplyAllVsPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EdificeChecksVsPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {},
        {{"modifier_apply_all_vs_plain_loop", "BM_ApplyAllVsPlainLoop", "reference_over_ours"},
         {"edifice_checks_vs_plain_loop", "BM_EdificeChecksVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
