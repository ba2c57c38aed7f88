// Each side of the running demo mission wears its uniform on the headless
// device: the breed's "blue" on the first player's rifleman, the mission's
// "red" on the second's, told apart by the colour of their torsos' pixels.
// The frames are kept in the test's scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "ai/humans/eHuman.h"
#include "device/eDeviceScreen.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The test looks both soldiers up by these ids in the loaded mission, so they must stay in step
// with the mission's data.
constexpr uint16_t kBlueRifleman = 0x8000;
constexpr uint16_t kRedRifleman = 0x8012;

// Tally of one sampled square. A pixel counts as blue, as red or as neither, never as both, and
// `looked` holds only the pixels that fell inside the frame.
struct eTorsoColours
{
    int looked = 0;
    int blue = 0;
    int red = 0;
};

class ShippedUniforms : public GuiFrameTest::ShippedView
{
protected:
    ShippedUniforms() : ShippedView("shipped_uniforms") {}
    void SetUp() override
    {
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
    }
    // A close look at the soldier's torso, kept as `name`.
    eTorsoColours Torso(const eHuman& soldier, const char* name)
    {
        const Vector3 torso = soldier.GetPosition() + Vector3(0, 0, 25);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        // The eye stands about 108 units off, to the south and above, with the torso at the centre
        // of the view.
        camera.LookAt(torso + Vector3(0, -90, 60), torso, 0, true);
        std::vector<uint32_t> pixels = Frame();
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
        // Projected with the camera the frame was just drawn with; moving it in between would
        // sample the wrong pixels.
        const Vector3 ndc = Matrix44::TransformCoord(torso, camera.GetViewProjection());
        const Point2i middle = eSceneControl::ScreenToPixel(ndc);
        eTorsoColours colours;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = middle.x + dx, y = middle.y + dy;
                // Negative coordinates are refused before the casts to size_t, and x past the
                // right edge would otherwise read from the next row. The index test covers the
                // bottom edge.
                if (x < 0 || y < 0 || x >= width || size_t(y) * size_t(width) + size_t(x) >= pixels.size())
                    continue;
                const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                const int r = int(p >> 16 & 0xFF), b = int(p & 0xFF);
                ++colours.looked;
                // The margin of 30 leaves greyish pixels out: blue 100 over red 60 counts, blue
                // 100 over red 80 does not.
                colours.blue += b > r + 30 ? 1 : 0;
                colours.red += r > b + 30 ? 1 : 0;
            }
        return colours;
    }
};

} // namespace

TEST_F(ShippedUniforms, TheBlueAndTheRedRiflemanWearTheirSidesColours)
{
    const eHuman* blue = dynamic_cast<const eHuman*>(Scene::FindEntityById(kBlueRifleman));
    const eHuman* red = dynamic_cast<const eHuman*>(Scene::FindEntityById(kRedRifleman));
    // The cast gives null for a missing entity as well as for one that is no eHuman.
    ASSERT_NE(blue, nullptr);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(blue->GetSkin(), "blue");
    EXPECT_EQ(red->GetSkin(), "red");
    const eTorsoColours ofBlue = Torso(*blue, "blue_rifleman.png");
    const eTorsoColours ofRed = Torso(*red, "red_rifleman.png");
    ASSERT_GT(ofBlue.looked, 0) << "the blue rifleman stands in the view";
    ASSERT_GT(ofRed.looked, 0) << "the red rifleman stands in the view";
    // With the full 7 by 7 square looked at, 49 * 3 / 4 is 36, so at least 37 pixels must be blue.
    EXPECT_GT(ofBlue.blue, ofBlue.looked * 3 / 4);
    EXPECT_EQ(ofBlue.red, 0);
    EXPECT_GT(ofRed.red, ofRed.looked * 3 / 4);
    EXPECT_EQ(ofRed.blue, 0);
}
