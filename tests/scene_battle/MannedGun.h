// The demo truck's gun put under the vehicle brain with a gunner in its
// first place, for the tests whose mission leaves it unmanned.
#pragma once

#include "ai/brains/eVehicleBrain.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace SceneTest {

// A brain or gunner the mission already gave is kept.
inline void ManTheGun(eActor* gun, uint16_t gunnerId)
{
    ASSERT_NE(gun, nullptr);
    if (!dynamic_cast<Actor::eVehicleBrain*>(gun->GetBrain())) {
        Actor::eBrain* brain = Actor::eBrain::Create(eTag("vehicle"));
        ASSERT_NE(brain, nullptr);
        gun->SetBrain(brain);
        brain->Bind();
        brain->Start();
    }
    if (gun->GetPlacer().GetPlaces()[0].IsFree()) {
        eGameEntity* gunner = Scene::FindEntityById(gunnerId);
        ASSERT_NE(gunner, nullptr);
        ASSERT_TRUE(Scene::LinkServices().linkToPlace);
        Scene::LinkServices().linkToPlace(*gunner, *gun, 0);
    }
    ASSERT_FALSE(gun->GetPlacer().GetPlaces()[0].IsFree());
}

} // namespace SceneTest
