// "actor_state" (fire mode, movement speed and type, speed override and move
// radius) executed on the 1,000 units its selector lists, against the bound:
// a plain loop over the same units setting the same fields. What the command
// costs beyond the loop is the selector's pass over the scene's units and
// the per-unit checks of an actor command (alive, drop flags).
//
// "inventory" "add" and "remove" of one grenade, executed in turn on the
// same 1,000 units (each with a box), against a plain loop making the same
// box calls with the grenade's kind found once: the insert into the box and
// the matching-cell walk and extraction. What the command costs beyond the
// loop is the selector's pass over the scene's units (a list of soft links
// built for each execution), the stuff registry lookup of the item's tags
// and the raw-entity lookup of its definition for every unit, and the
// per-unit checks of an entity command. The item's tags are parsed once per
// text, not per unit.
#include "bench/RatioReporter.h"

#include "core/eEventMessage.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "script/commands/eHelperCommand.h"
#include "script/commands/eHelperSelectionEngineStd.h"
#include "script/commands/eScriptContext.h"
#include "script/mission/eHelper.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassisFoot.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct eWorld
{
    eWorld()
    {
        Scene::ResetPlayers();
        Scene::RegisterSceneIds();
        Helper::RegisterMissionHelpers();
        eEventMessage(1008).Send();
        Helper::Selection::RegisterSelectionKinds();
        Inventory::RegisterInventoryModule();
        grenade = eRefPtr<eStuff>::Adopt(new eStuff());
        grenade->nameTags.Parse("frag grenade", ' ');
        grenade->allTags = grenade->nameTags;
        grenade->inventory.width = 1;
        grenade->inventory.height = 1;
        grenade->inventory.weight = 1.0f;
        Stuff::Register(grenade.Get());
        for (uint16_t id = 1; id <= 1000; ++id) {
            eRefPtr<eActor> actor = eRefPtr<eActor>::Adopt(new eActor());
            actor->SetBrain(new Actor::eBrain());
            actor->SetChassis(new Actor::eChassisFoot());
            actor->SetActorId(id);
            actor->SetPlayer(1);
            Scene::SetActorById(id, actor.Get());
            auto* manager = static_cast<Inventory::eManager*>(actor->GetOrCreateExtender(eTag("inventory")));
            eSDLReader kit(eSDLSource{"{box {size 6 4} {weight 10}}"});
            manager->Load(kit);
            actors.push_back(actor);
        }
        for (int i = 0; i < 2; ++i) {
            commands[i].reset(Helper::CreateCommand("actor_state", 0));
            eSDLReader reader(eSDLSource{i ? "{selector {player 2}} {fire_mode hold} {move_radius \"20\"} "
                                             "{movement {speed fast} {speed_kph 12} {type squat}}"
                                           : "{selector {player 2}} {fire_mode open} {move_radius \"10\"} "
                                             "{movement {speed walk} {speed_kph 6} {type normal}}"});
            DDA::Load(*commands[i], reader);
            inventory[i].reset(Helper::CreateCommand("inventory", 0));
            eSDLReader items(eSDLSource{i ? "{selector {player 2}} {action remove} {item \"frag grenade\"}"
                                          : "{selector {player 2}} {action add} {item \"frag grenade\"}"});
            DDA::Load(*inventory[i], items);
        }
    }
    eRefPtr<eStuff> grenade;
    std::vector<eRefPtr<eActor>> actors;
    std::unique_ptr<Helper::eCommand> commands[2];
    std::unique_ptr<Helper::eCommand> inventory[2];
};

eWorld& World()
{
    static eWorld world;
    return world;
}

void Plain(int which)
{
    static constexpr float kKph = 20000.0f / 3600000.0f;
    for (const eRefPtr<eActor>& actor : World().actors) {
        Actor::eBrain& brain = *actor->GetBrain();
        brain.SetFireMode(which ? 1 : 0);
        brain.SetMoveRadius((which ? 20.0f : 10.0f) * 20.0f);
        brain.SetMode(Actor::eBrain::kModeBShift, which ? 2 : 3);
        brain.movementSpeed = 0.0f;
        actor->GetChassis().SetMovementMode(which ? 2 : 3);
        brain.movementSpeed = float(which ? 12 : 6) * kKph;
        brain.SetMode(Actor::eBrain::kModeAShift, which ? 2 : 0);
        actor->GetChassis().SetMovementType(which ? 2 : 0);
    }
}

void BM_ActorStateVsPlainLoop(benchmark::State& state)
{
    World();
    int which = 0;
    Helper::eScriptContext context;
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            which ^= 1;
            World().commands[which]->Execute(context);
        },
        [&] {
            which ^= 1;
            Plain(which);
        });
}

BENCHMARK(BM_ActorStateVsPlainLoop);

const eTags& Grenades()
{
    static const eTags kItems = [] {
        eTags tags;
        tags.Parse("frag grenade", ' ');
        return tags;
    }();
    return kItems;
}

// How many units hold a grenade: both sides must move the same items.
int Holding()
{
    int held = 0;
    for (const eRefPtr<eActor>& actor : World().actors)
        held += Inventory::eLocation::AtBox(Inventory::GetBox(actor.Get())).NextMatchingCell(Grenades());
    return held;
}

void PlainInventory(int which)
{
    const eTags& kItems = Grenades();
    eStuff* kind = Stuff::FindStuff(kItems);
    for (const eRefPtr<eActor>& actor : World().actors) {
        Inventory::eLocation at = Inventory::eLocation::AtBox(Inventory::GetBox(actor.Get()));
        if (which == 0) {
            bool all = false;
            if (Inventory::eItem* left = at.Insert(new Inventory::eItem(eStuffObject(kind, 1)), all))
                delete left;
        } else if (at.NextMatchingCell(kItems)) {
            delete at.ExtractMatching(kind, 1);
        }
    }
}

void BM_InventoryVsPlainLoop(benchmark::State& state)
{
    World();
    int which = 1;
    Helper::eScriptContext context;
    World().inventory[0]->Execute(context);
    const int added = Holding();
    World().inventory[1]->Execute(context);
    PlainInventory(0);
    const int plain = Holding();
    PlainInventory(1);
    if (added != 1000 || plain != 1000 || Holding() != 0) {
        state.SkipWithError("the command and the loop do not move the same grenades");
        return;
    }
    Bench::TimeInterleaved(
        state, 4,
        [&] {
            which ^= 1;
            World().inventory[which]->Execute(context);
        },
        [&] {
            which ^= 1;
            PlainInventory(which);
        });
}

BENCHMARK(BM_InventoryVsPlainLoop);

} // namespace

int main(int argc, char** argv)
{
    const int result = Bench::RunWithRatios(
        argc, argv, {}, {{"actor_state_1000_vs_plain_loop", "BM_ActorStateVsPlainLoop", "reference_over_ours"},
                          {"inventory_add_remove_1000_vs_plain_loop", "BM_InventoryVsPlainLoop", "reference_over_ours"}});
    std::fflush(stdout);
    return result;
}
