// The battle of a mission whose rifles are loaded: every start-up loading
// (2.5 s of each soldier's arms) ends at once through the game's own finish,
// and a soldier whose arms took it on already stands as with a loaded rifle.
#pragma once

#include "core/eTag.h"
#include "scene/battle/eScene.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

namespace SceneTest {

inline bool Reloading(const eActor& actor)
{
    return actor.HasFsm() && actor.GetFsm().CurrentStateHas(eTag("reload-rifle"));
}

inline void LoadEveryRifleAtOnce()
{
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities()) {
        eActor* actor = eActor::Cast(entity.Get());
        if (!actor)
            continue;
        bool loaded = false;
        for (Actor::eWeapon* weapon : actor->GetWeaponry().GetWeapons())
            if (weapon && weapon->GetAmmo().IsBusy()) {
                weapon->GetAmmo().FinishNow();
                loaded = true;
            }
        if (loaded && Reloading(*actor))
            actor->GetFsm().SetState(eTag("idle"));
    }
}

} // namespace SceneTest
