/*
 * Brings the started demo to a quiet state by moving its fighting parties away, then running
 * quants until no actor is reloading.
 */
#include "SceneFixture.h"

#include "tests/scene_battle/LoadedRifles.h"

namespace SceneTest {

bool eShippedFixture::Reloading(const eActor& actor)
{
    // Qualified, since the bare name would find this member and recurse without end.
    return SceneTest::Reloading(actor);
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
        // Checked before the quant runs: limit 400 allows 400 quants and 401 looks, and limit 0
        // only looks.
        if (q == limit)
            return ::testing::AssertionFailure()
                   << busy->GetDefinitionName() << " still loads after " << limit << " quants";
        eQuantControl::Instance().RunQuant();
    }
}

::testing::AssertionResult eShippedFixture::QuietTheStartedDemo()
{
    RunQuants(2);
    // Sent off before the wait below, whose up to 400 quants would otherwise let them walk and
    // fight.
    SetRedSquadAside();
    SetPatrolAside();
    SetBoardersAside();
    LoadTheRiflesAtOnce();
    return WaitOutTheStartReload();
}

void eShippedFixture::LoadTheRiflesAtOnce()
{
    LoadEveryRifleAtOnce();
}

} // namespace SceneTest
