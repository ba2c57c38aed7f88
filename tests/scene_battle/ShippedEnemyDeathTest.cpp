// A soldier's chosen enemy who dies is dropped at once: the brain takes
// another enemy or none, never the dead man, whether it chose him from what
// its sensor knows or because he was the one who attacked it. (An enemy who
// dies out of the soldier's sight keeps the sensor's last verdict on him;
// the choice must not trust it.)
#include "SceneFixture.h"
#include "ai/humans/eHumanBrain.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/extenders/eVitalityExtender.h"
#include "units/sensing/eActorSensor.h"

#include <gtest/gtest.h>

namespace {

class ShippedEnemyDeath : public SceneTest::eShippedFixture
{
};

// A blue soldier whose brain has chosen a live red soldier, and that enemy.
std::pair<eActor*, eActor*> BlueWithRedEnemy()
{
    for (const auto& [id, actor] : Scene::ActorsById()) {
        if (!actor || actor->GetPlayer() != 0 || !actor->IsOperatable())
            continue;
        const auto* brain = dynamic_cast<const Actor::eHumanBrain*>(actor->GetBrain());
        const Actor::eSensorSubject* enemy = brain ? brain->GetEnemy() : nullptr;
        if (enemy && enemy->actor && enemy->actor->GetPlayer() == 1 && enemy->actor->IsOperatable())
            return {actor, enemy->actor};
    }
    return {nullptr, nullptr};
}

} // namespace

TEST_F(ShippedEnemyDeath, TheChosenEnemyIsDroppedAtHisDeath)
{
    struct eCase
    {
        const char* what;
        bool attacked;  // the enemy is the soldier's attack alert
    };
    const eCase cases[] = {{"chosen from the sensor's subjects", false}, {"the one who attacked him", true}};
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartDemo();
        std::pair<eActor*, eActor*> pair{nullptr, nullptr};
        for (int q = 0; q < 3000 && !pair.first; ++q) {
            RunQuants(1);
            pair = BlueWithRedEnemy();
        }
        auto [soldier, enemy] = pair;
        ASSERT_NE(soldier, nullptr) << "no blue soldier chose a red enemy";
        if (c.attacked)
            soldier->GetSensor().SetExternal(enemy);
        Actor::eVitalityExtender* life = Actor::eVitalityExtender::OfEntity(enemy);
        ASSERT_NE(life, nullptr);
        life->Kill();
        ASSERT_FALSE(enemy->IsOperatable());
        const auto* brain = dynamic_cast<const Actor::eHumanBrain*>(soldier->GetBrain());
        ASSERT_NE(brain, nullptr);
        // The brain chooses again at its next update (a few quants).
        RunQuants(25);
        const Actor::eSensorSubject* now = brain->GetEnemy();
        EXPECT_FALSE(now && now->actor == enemy) << eEntity::GetDebugName(soldier) << " still holds the dead "
                                                 << eEntity::GetDebugName(enemy);
        EXPECT_FALSE(now && now->actor && !now->actor->IsOperatable()) << "a dead or downed enemy chosen";
        Scene::Manager()->Unload();
    }
}
