// Cover marks on the real headless device with the demo mission: the places
// the cover action offers reach the controller by its event and are drawn as
// the demo's "human_for_cover" figures, fading in from the controller's
// marker time stamp, and gone once they expire. The frames are kept in the test's scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"
#include "tests/velmorand/SceneDataSteps.h"

#include "ai/paths/eCoverMarkers.h"
#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneView.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eCoverPlace.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

constexpr uint16_t kRifleman = 0x8000;
constexpr int32_t kEventCoverMarks = 1067;

class ShippedCoverMarks : public GuiFrameTest::ShippedView
{
protected:
    ShippedCoverMarks() : ShippedView("shipped_cover_marks") {}
    void SetUp() override
    {
        ShippedView::SetUp();
        if (HasFatalFailure())
            return;
        control = GameControl::eGameControl::Instance();
        ASSERT_NE(control, nullptr);
        eActor* rifleman = eActor::Cast(Scene::FindEntityById(kRifleman));
        ASSERT_NE(rifleman, nullptr);
        spot = rifleman->GetPosition() + Vector3(0, 150, 0);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.6f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(spot + Vector3(0, -250, 120), spot + Vector3(0, 0, 20), 0, true);
        Frame();
    }
    // A place at the spot without a wall, its line along +y.
    Cover::ePlace Place(int32_t type) const
    {
        Cover::ePlace place;
        place.type = type;
        place.position = Vector2(spot.x, spot.y);
        place.has_wall = false;
        place.wall_begin = Vector2(0.0f, 0.0f);
        place.wall_end = Vector2(0.0f, 1.0f);
        return place;
    }
    void Offer(const std::vector<Cover::ePlace>& marks)
    {
        eEventMessage message(kEventCoverMarks, reinterpret_cast<intptr_t>(&marks));
        eEventDispatcher::Instance().Dispatch(message);
    }
    // The pixels around the figure that differ from the empty frame: how
    // many and the largest change.
    struct eChange
    {
        int count = 0;
        int largest = 0;
        float centreX = 0.0f; // mean column of the changed pixels
    };
    // Within the columns left..right (pixels) when given, else 60 either side of the foot.
    eChange Changed(const std::vector<uint32_t>& from, const std::vector<uint32_t>& to, int left = -1,
                    int right = -1) const
    {
        eChange change;
        double sumX = 0.0;
        const Point2i foot = PixelOf(spot), head = PixelOf(spot + Vector3(0, 0, 40));
        const int top = std::max(0, std::min(foot.y, head.y) - 20);
        const int bottom = std::min(int(to.size() / size_t(width)) - 1, std::max(foot.y, head.y) + 10);
        for (int y = top; y <= bottom; ++y)
            for (int x = std::max(0, left < 0 ? foot.x - 60 : left);
                 x <= std::min(width - 1, right < 0 ? foot.x + 60 : right); ++x) {
                const int d = std::abs(GuiFrameTest::Brightness(At(to, x, y)) - GuiFrameTest::Brightness(At(from, x, y)));
                change.largest = std::max(change.largest, d);
                if (d > 12) {
                    ++change.count;
                    sumX += x;
                }
            }
        if (change.count)
            change.centreX = float(sumX / change.count);
        return change;
    }

    GameControl::eGameControl* control = nullptr;
    Vector3 spot;
};

} // namespace

TEST_F(ShippedCoverMarks, TheOfferedPlaceFadesInFromTheStampAndExpires)
{
    const std::vector<uint32_t> empty = Kept("empty.png");
    Offer({Place(Cover::TypeHideStand)});
    ASSERT_EQ(control->GetCoverMarks().size(), 1u);
    control->RestartMarkerStamp();

    const eChange atStamp = Changed(empty, Kept("stamp.png"));
    EXPECT_EQ(atStamp.count, 0) << "opacity 0 at the stamp";
    EXPECT_TRUE(Cover::FiguresReady()) << "the figure was posed, only not seen";

    GuiFrameTest::g_now += 150;
    const eChange half = Changed(empty, Kept("half.png"));
    GuiFrameTest::g_now += 150;
    const std::vector<uint32_t> fullFrame = Kept("full.png");
    const eChange full = Changed(empty, fullFrame);
    EXPECT_GT(full.count, 20) << "the figure shows after 0.3 s";
    EXPECT_GT(full.largest, half.largest) << "half way it is still see-through";
    EXPECT_GT(half.largest, 0);
    GuiFrameTest::g_now += 1000;
    EXPECT_EQ(Changed(fullFrame, Kept("later.png")).count, 0) << "full opacity holds";

    // Half a second of game time later the marks are gone.
    const int32_t offered = eQuantControl::Instance().GetGameTime();
    for (int i = 0; i < 100 && !control->GetCoverMarks().empty(); ++i)
        eQuantControl::Instance().RunQuant();
    EXPECT_TRUE(control->GetCoverMarks().empty());
    EXPECT_GE(eQuantControl::Instance().GetGameTime() - offered, 500);
    EXPECT_LE(eQuantControl::Instance().GetGameTime() - offered, 600);
    EXPECT_EQ(Changed(empty, Kept("expired.png")).count, 0);
}

// The lean places show the demo's lean clips: "look_left" tips the figure's
// upper body to its right, the screen's right here (the figure
// looks away from the camera), "look_right" to the left; a stand place is
// upright between them.
TEST_F(ShippedCoverMarks, LookLeftLeansRightAndLookRightLeft)
{
    const std::vector<uint32_t> empty = Kept("lean_empty.png");
    control->RestartMarkerStamp();
    GuiFrameTest::g_now += 1000;
    const struct
    {
        int32_t type;
        const char* file;
    } rows[] = {{Cover::TypeHideStand, "upright.png"}, {Cover::TypeLookLeft, "look_left.png"},
                {Cover::TypeLookRight, "look_right.png"}};
    float centre[3] = {};
    std::vector<uint32_t> frames[3];
    for (int i = 0; i < 3; ++i) {
        Offer({Place(rows[i].type)});
        frames[i] = Kept(rows[i].file);
        const eChange change = Changed(empty, frames[i]);
        ASSERT_GT(change.count, 20) << rows[i].file;
        centre[i] = change.centreX;
    }
    const int foot = PixelOf(spot).x;
    EXPECT_GT(centre[1], centre[0] + 1.0f) << "look_left leans to the right of the upright figure";
    EXPECT_LT(centre[2], centre[0] - 1.0f) << "look_right leans to the left";
    // Against the rest pose, the right lean changes more on the right side.
    const eChange right = Changed(frames[0], frames[1], foot + 2, foot + 60);
    const eChange left = Changed(frames[0], frames[1], foot - 60, foot - 2);
    EXPECT_GT(right.count, left.count) << "the right lean's pixels differ from the rest pose on the right";
}
