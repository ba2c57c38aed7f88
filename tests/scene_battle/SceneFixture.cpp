#include "SceneFixture.h"

#include "units/actor/eFsm.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

namespace SceneTest {

bool eShippedFixture::Reloading(const eActor& actor)
{
    return actor.HasFsm() && actor.GetFsm().CurrentStateHas(eTag("reload-rifle"));
}

::testing::AssertionResult eShippedFixture::WaitOutTheStartReload(int limit)
{
    for (int q = 0;; ++q) {
        const eActor* busy = nullptr;
        for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
            if (const eActor* actor = eActor::Cast(entity.Get()); actor && Reloading(*actor))
                busy = actor;
        if (!busy)
            return ::testing::AssertionSuccess();
        if (q == limit)
            return ::testing::AssertionFailure()
                   << busy->GetDefinitionName() << " still loads after " << limit << " quants";
        eQuantControl::Instance().RunQuant();
    }
}

void eShippedFixture::LoadTheRiflesAtOnce()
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
        // The start's quant may have taken the loading on already: he
        // stands as with a loaded rifle.
        if (loaded && Reloading(*actor))
            actor->GetFsm().SetState(eTag("idle"));
    }
}

} // namespace SceneTest
