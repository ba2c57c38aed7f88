#include "SceneFixture.h"

#include "scene/eSceneIds.h"
#include "units/eActor.h"
#include "units/eSquad.h"

#include <gtest/gtest.h>
#include <cstdio>

namespace {
class ShippedSquad : public SceneTest::eShippedFixture
{
};
} // namespace

TEST_F(ShippedSquad, Probe)
{
    StartDemo();
    for (const auto& [id, actor] : Scene::ActorsById())
        std::printf("actor %d entity %x %s op=%d brain=%p\n", int(id), int(actor->GetSlotId()), actor->GetDefinitionName().c_str(), int(actor->IsOperatable()), (void*)actor->GetBrain());
}
