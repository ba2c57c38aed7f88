// The waypoints' editor marks in the running demo mission on the headless
// device, in mission-design mode, read back from frames of one view over
// p2 and p3: p3, which holds statements, shows its mark red from the first
// frame on, p2 shows its own white; a second frame draws p2 white again, so
// the red does not outlast p3's draw. The frames are kept in the test's
// scratch folder.
#include "tests/velmorand/GuiFrameFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "device/eDeviceScreen.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/battle/eScene.h"
#include "script/mission/eHelperWaypoint.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "scene/eSceneFader.h"

#include <filesystem>
#include <memory>

namespace {

class WaypointSprites : public GuiFrameTest::GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        GuiFrameTest::StartSceneData();
        GuiFrameTest::StartDemoView(view);
        if (HasFatalFailure())
            return;
        eSceneControl::SetCurrent(eTag("game_manager"));
        // The demo fades in from black over its first second; the marks are read at once.
        Scene::Fader::Reset();
        scratch = TestSupport::ScratchFolder("waypoint_sprites");
        const Vector3 centre(5650.0f, 6150.0f, 0.0f);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(centre + Vector3(0, -300, 700), centre, 0, true);
    }
    void TearDown() override
    {
        Scene::ed_missionDesign.value = 0;
        view.reset();
        GuiFrameTest::StopSceneData();
        GuiFrame::TearDown();
        eQuantControl::Instance().Reset();
    }
    std::vector<uint32_t> Kept(const char* name)
    {
        std::vector<uint32_t> pixels = Frame();
        std::filesystem::copy_file(GUI::GetScreenshotPath("frame.png"), scratch / name,
                                   std::filesystem::copy_options::overwrite_existing);
        return pixels;
    }
    Point2i PixelOf(const Vector3& world) const
    {
        const Vector3 ndc = Matrix44::TransformCoord(world, Render::CurrentCamera->GetViewProjection());
        return eSceneControl::ScreenToPixel(ndc);
    }
    // Half the distance between the two marks on the screen of this view.
    static constexpr int kReach = 90;
    struct eTally
    {
        int red = 0;
        int grey = 0;
    };
    // The pixels around the waypoint's mark that the mark changed, by hue.
    eTally Marks(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& bare, const char* waypoint) const
    {
        const Helper::eWaypoint* found = Helper::Waypoints().Find(eTag(waypoint));
        EXPECT_NE(found, nullptr) << waypoint;
        eTally tally;
        if (!found)
            return tally;
        const Point2i at = PixelOf(found->GetPosition() + Vector3(0, 0, 10));
        const int height = int(shown.size()) / width;
        for (int dy = -kReach; dy <= kReach; ++dy)
            for (int dx = -kReach; dx <= kReach; ++dx) {
                const int x = at.x + dx, y = at.y + dy;
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if ((shown[i] & 0xFFFFFFu) == (bare[i] & 0xFFFFFFu))
                    continue;
                const int r = int(shown[i] >> 16 & 0xFF), g = int(shown[i] >> 8 & 0xFF), b = int(shown[i] & 0xFF);
                if (r > g + 40 && r > b + 40)
                    ++tally.red;
                else if (std::abs(r - g) < 24 && std::abs(g - b) < 24 && r > 40)
                    ++tally.grey;
            }
        return tally;
    }

    std::unique_ptr<eSceneView> view;
    std::filesystem::path scratch;
};

} // namespace

TEST_F(WaypointSprites, AWaypointWithStatementsShowsRedAndTheOthersStayWhite)
{
    ASSERT_GT(Helper::Waypoints().Find(eTag("p3"))->Commands().Size(), 0u);
    ASSERT_EQ(Helper::Waypoints().Find(eTag("p2"))->Commands().Size(), 0u);
    const std::vector<uint32_t> bare = Kept("bare.png");
    Scene::ed_missionDesign.value = 1;
    const std::vector<uint32_t> first = Kept("design.png");
    const std::vector<uint32_t> second = Kept("design_again.png");
    ASSERT_EQ(first.size(), bare.size());

    const eTally p3 = Marks(first, bare, "p3");
    const eTally p2 = Marks(first, bare, "p2");
    EXPECT_GT(p3.red, 4) << "p3's mark is red";
    EXPECT_EQ(p3.grey, 0);
    EXPECT_GT(p2.grey, 4) << "p2's mark is white";
    EXPECT_EQ(p2.red, 0);
    const eTally again = Marks(second, bare, "p2");
    EXPECT_GT(again.grey, 4) << "white again in the next frame";
    EXPECT_EQ(again.red, 0);
    EXPECT_GT(Marks(second, bare, "p3").red, 4);
}
