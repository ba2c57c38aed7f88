// What the interaction-set fuzz target does with one input; the regular
// tests replay the inputs a run found through the same function. The first
// byte picks the file the rest stands for: even the entity interaction set
// ("entity.set"), odd the terrain effects ("effects.set"); the other file is
// a small one of the game's own form. A battle with a crate, a soldier and a
// truck loads them; every event of each one's description is raised on it
// with another as the effector, a few quants run (for the delayed calls),
// and the battle is saved and unloaded. Each must end normally or in a
// fatal data error, never crash, hang or leak.
#pragma once

#include "SceneFuzzWorld.h"

#include "core/eReferenced.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "scene/eSceneIds.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace InteractionFuzz {

inline constexpr const char* kEntities =
    "{entities\n{\"generic\" {on \"hit\" {with_effector {inherited}}} {on \"spawn\"}}\n"
    "{\"wood\" {on \"hit\" {delay 0.5 {inherited}}}}\n}\n";
inline constexpr const char* kEffects = "{effects}\n";

inline void RaiseAll(uint16_t id, uint16_t effectorId)
{
    eRefPtr<eGameEntity> entity(Scene::FindEntityById(id));
    if (!entity)
        return;
    const Interaction::eEntityInfo* description = Interaction::DescriptionOf(*entity);
    const size_t count = description ? std::min<size_t>(description->EventCount(), 64) : 0;
    for (size_t number = 0; number < count && !entity->IsDead(); ++number) {
        Interaction::eInfo info(entity.Get());
        info.SetEffector(Scene::FindEntityById(effectorId));
        info.SetData(1.0f);
        info.SetPosition(entity->GetPosition());
        info.RaiseEventIfAny(uint8_t(number));
    }
}

inline void Run(const uint8_t* data, size_t size, const std::filesystem::path& folder)
{
    if (size == 0)
        return;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool effects = (data[0] & 1) != 0;
    {
        FuzzWorld::eWorld world(folder, {{Interaction::kEntityFile, effects ? std::string(kEntities) : text},
                                         {Interaction::kEffectsFile, effects ? text : std::string(kEffects)}});
        if (world.Start("{map\n{Land}\n{Entity \"crate\" 0x5 {Position 10 10}}\n"
                        "{Human \"rifleman\" 0x6 {Position 12 10}}\n{Entity \"truck\" 0x7 {Position 20 10}}\n}\n") &&
            Scene::GetScene()) {
            const bool ran = FuzzWorld::Guarded([] {
                RaiseAll(0x5, 0x6);
                RaiseAll(0x6, 0x7);
                RaiseAll(0x7, 0x5);
                for (int quant = 0; quant < 3; ++quant)
                    eQuantControl::Instance().RunQuant();
            });
            if (ran && Scene::GetScene())
                FuzzWorld::Guarded([&] { world.manager->SaveGame("@/fuzz/save/one/"); });
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(IO::ExpandPath("@/fuzz/"), ignored);
}

} // namespace InteractionFuzz
