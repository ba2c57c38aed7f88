// The shipped demo data is clean: loading the demo mission and playing its
// first seconds (the interactions' splinters and dust included) logs none of
// the warnings that name a fault in the shipped definitions.
#include "SceneFixture.h"

#include "core/eQuantControl.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eTerritory.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using ShippedWarnings = SceneTest::eShippedFixture;

constexpr int kWarningChannel = 2;

// A definition the scene asks for is missing, or an obstacle has no kind.
std::string Warnings(const TestSupport::LogCapture& log)
{
    std::string said;
    for (const TestSupport::LogCapture::Line& line : log.Lines())
        if (line.channel == kWarningChannel &&
            (line.text.find("Can't preload") != std::string::npos ||
             line.text.find("No obstacle ID") != std::string::npos ||
             line.text.find("not defined in") != std::string::npos))
            said += line.text;
    return said;
}

} // namespace

TEST_F(ShippedWarnings, LoadingAndPlayingTheDemoMissionLogsNoWarning)
{
    TestSupport::LogCapture log;
    StartDemo();
    EXPECT_EQ(Warnings(log), "") << "while loading";
    ASSERT_NE(Entity::FindRawEntity("human_for_cover"), nullptr) << "the cover figure the scene preloads";

    // A detonation on dry ground throws up a splinter of debris.
    eGameEntity* crate = Scene::FindEntityById(0x2);
    ASSERT_NE(crate, nullptr);
    // The map drops its crates from a height; this one stands on the ground.
    if (crate->IsSimulating()) {
        crate->StopSimulation();
        crate->Placement().T.z = Scene::GetTerrainHeight(crate->GetPosition());
        crate->UpdatePlacement(1, 0);
    }
    Interaction::eInfo info(crate);
    Interaction::SpawnTerrainEffect(Interaction::EffectDetonate, info);
    size_t debris = 0;
    for (const eRefPtr<eEntity>& entity : Scene::GetScene()->GetEntities())
        debris += entity->GetDefinitionName() == "debris" ? 1 : 0;
    EXPECT_GE(debris, 1u);
    // The mission's own blasts, fires and crumbling crates come within 15 s.
    const int32_t end = eQuantControl::Instance().GetGameTime() + 15000;
    while (eQuantControl::Instance().GetGameTime() < end)
        eQuantControl::Instance().RunQuant();
    EXPECT_EQ(Warnings(log), "") << "while playing";
}
