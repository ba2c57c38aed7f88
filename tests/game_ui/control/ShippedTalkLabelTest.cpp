// A soldier's shout in the running demo mission on the headless device: the
// green label of his phrase is drawn over him, centred on him with its
// bottom edge a metre above his place, and nowhere else in the frame. The frames are kept in the test's
// scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "device/eDeviceScreen.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eTalkExtender.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint16_t kSpeaker = 0x8000;

bool Green(uint32_t p)
{
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return g > 180 && r < 90 && b < 90;
}

class ShippedTalkLabel : public GuiFrameTest::ShippedView
{
protected:
    ShippedTalkLabel() : ShippedView("shipped_talk_label") {}
    void SetUp() override
    {
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
    }
};

} // namespace

TEST_F(ShippedTalkLabel, TheGreenLabelStandsOverTheSpeaker)
{
    eActor* speaker = eActor::Cast(Scene::FindEntityById(kSpeaker));
    ASSERT_NE(speaker, nullptr);
    const Vector3 at = speaker->GetPosition();
    eCamera& camera = *Render::CurrentCamera;
    camera.SetFov(0.9f);
    camera.SetNearOverride(1);
    camera.SetFarOverride(20000);
    camera.LookAt(at + Vector3(0, -160, 120), at + Vector3(0, 0, 20), 0, true);
    const std::vector<uint32_t> before = Kept("before.png");
    Actor::SayPhrase(speaker, "cover");
    const std::vector<uint32_t> after = Kept("said.png");
    ASSERT_EQ(after.size(), before.size());
    const Point2i feet = PixelOf(at);
    // The label's bottom edge sits on the point a metre over his feet.
    const Point2i anchor = PixelOf(at + Vector3(0, 0, 20));
    int green = 0, beside = 0, bottom = -1, left = 1 << 30, right = -1;
    for (size_t i = 0; i < after.size(); ++i) {
        if (!Green(after[i]) || Green(before[i]))
            continue;
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        ++green;
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
        beside += (std::abs(x - feet.x) > 80 || y > feet.y) ? 1 : 0;
    }
    EXPECT_GT(green, 20) << "the label is drawn";
    EXPECT_EQ(beside, 0) << "every green pixel over the speaker, above his feet";
    EXPECT_NEAR(bottom, anchor.y, 4) << "its bottom edge on the point over him";
    EXPECT_NEAR((left + right) / 2, anchor.x, 4) << "centred on him";
    EXPECT_FALSE(std::any_of(before.begin(), before.end(), Green)) << "no green before he speaks";
}
