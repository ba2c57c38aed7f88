// The draw pass's scene-side switches without a device: a new current player
// refreshes every entity's fog state, the hidden-scene flag and a scene
// being saved without its screenshot yet leave the frame to the scene.
#include "SceneFixture.h"

#include "core/eEventMessage.h"
#include "entity/eEntity.h"
#include "render/eCamera.h"
#include "scene/battle/eSceneDraw.h"
#include "scene/eScenePlayers.h"

using namespace SceneTest;

namespace {

class eDrawTest : public eSceneFixture
{
protected:
    void SetUp() override
    {
        eSceneFixture::SetUp();
        Start("{Entity \"crate\" 0x1} {Entity \"stone\" 0x2}");
    }
};

} // namespace

TEST_F(eDrawTest, ANewCurrentPlayerRefreshesEveryEntitysFogState)
{
    for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
        entity->SetFogStateBit(false); // as another player's fog left it
    Scene::SetCurrentPlayer(1);
    for (const eRefPtr<eEntity>& entity : Scene().GetEntities())
        EXPECT_TRUE(entity->HasFlag(eEntity::FlagFogState)) << eEntity::GetDebugName(entity.Get());
}

TEST_F(eDrawTest, AHiddenSceneIsNotCollected)
{
    Render::CurrentCamera->LookAt({0, 0, 300}, {0, 10, 0}, 0, true);
    Scene::HiddenSceneFlag() = true;
    Scene::DrawPass(nullptr);
    EXPECT_TRUE(Scene::GetDrawList().empty());
    Scene::HiddenSceneFlag() = false;
}

TEST_F(eDrawTest, ASaveWithoutItsScreenshotKeepsShowingTheScene)
{
    ASSERT_NE(Scene::ScreenShotView(), nullptr);
    eEventMessage(1037).Send();
    EXPECT_EQ(Scene::ScreenShotView()->GetSprite(), nullptr);
    EXPECT_FALSE(Scene::ScreenShotView()->Draw(nullptr));
    eEventMessage(1038).Send();
    EXPECT_EQ(Scene::ScreenShotView()->GetSprite(), nullptr);
}
