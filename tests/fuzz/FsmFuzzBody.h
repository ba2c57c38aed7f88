// What the state-machine fuzz target does with one input; the regular tests
// replay the inputs a run found through the same function. The input is the
// soldier's ".fsm" file, which his definition takes in with {Extension ...};
// a battle with two soldiers loads it, each is asked for every request the
// game's own machine knows and this one has too (as an action, a job and a
// state, at each end of the chain) over a few quants, and the battle is
// saved, loaded back from the save, run a quant and unloaded. Each must end
// normally or in a fatal data error, never crash, hang or leak.
#pragma once

#include "SceneFuzzWorld.h"

#include "core/eReferenced.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace FsmFuzz {

inline void Ask(uint16_t id, int round)
{
    static const char* const kRequests[] = {"idle",        "crouch",     "dead",          "pick-item", "mount-rifle",
                                            "unmount-rifle", "switch-weapon", "ground-drop", "hold-rifle",
                                            "hold-nothing", "knock-down", "kick",          "throwoff",  "stop-move",
                                            "board-begin", "move",       "stand",         "walk"};
    eRefPtr<eGameEntity> entity(Scene::FindEntityById(id));
    auto* actor = dynamic_cast<eActor*>(entity.Get());
    if (!actor || !actor->HasFsm())
        return;
    for (const char* name : kRequests) {
        if (entity->IsDead() || !actor->HasFsm())
            return;
        // A name the machine lacks is fatal at once, which would end every
        // input before its quants and its save.
        if (actor->GetFsm().GetRequestStatus(eTag(name)) == 0)
            continue;
        actor->GetFsm().Request(round % 4, eTag(name), round % 3, round & 1 ? "fuzz" : Actor::Fsm::kNoChain);
    }
}

// True when the battle was played, saved, loaded back and played again.
inline bool Run(const uint8_t* data, size_t size, const std::filesystem::path& folder)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    bool reloaded = false;
    [&] {
        FuzzWorld::eWorld world(
            folder, {{"/entity/demo/soldier.def",
                      "{entity human {Props \"human\"} {Extension \"/entity/demo/soldier.fsm\"}}"},
                     {"/entity/demo/soldier.fsm", text}});
        if (!world.Start("{map\n{Land}\n{Human \"rifleman\" 0x6 {Position 12 10}}\n"
                         "{Human \"rifleman\" 0x7 {Position 14 10}}\n}\n") ||
            !Scene::GetScene())
            return;
        const bool ran = FuzzWorld::Guarded([] {
            for (int round = 0; round < 6; ++round) {
                Ask(0x6, round);
                Ask(0x7, round + 3);
                eQuantControl::Instance().RunQuant();
            }
        });
        if (!ran || !Scene::GetScene())
            return;
        FuzzWorld::Guarded([&] {
            world.manager->SaveGame("@/fuzz/save/one/");
            if (!world.manager->SaveSucceeded())
                return;
            world.manager->Unload();
            world.manager->LoadGame();
            world.manager->BeginPlay();
            eQuantControl::Instance().RunQuant();
            reloaded = true;
        });
    }();
    std::error_code ignored;
    std::filesystem::remove_all(IO::ExpandPath("@/fuzz/"), ignored);
    return reloaded;
}

} // namespace FsmFuzz
