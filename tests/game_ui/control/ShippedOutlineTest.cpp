// Soldiers outlined by side in the running demo on the headless device: with
// "r_highlightHumans" on, the blue rifleman the player commands gets a band
// of flat blue around his figure while the figure itself draws as without
// it; off, the frame has no outline. The frames are kept in the test's
// scratch folder.
#include "tests/game_ui/control/ShippedViewFixture.h"

#include "ai/humans/eHuman.h"
#include "core/eConsoleVar.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "scene/eSceneIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint16_t kBlueRifleman = 0x8000;

class ShippedOutline : public GuiFrameTest::ShippedView
{
protected:
    ShippedOutline() : ShippedView("shipped_outline") {}
    void TearDown() override
    {
        if (m_switch)
            *m_switch = m_was;
        ShippedView::TearDown();
    }
    bool* Switch()
    {
        m_switch = Core::eConsoleVar::Find<bool>("r_highlightHumans");
        if (m_switch)
            m_was = *m_switch;
        return m_switch;
    }
    // A close look at the soldier from the front and above.
    void LookAt(const eHuman& soldier)
    {
        const Vector3 torso = soldier.GetPosition() + Vector3(0, 0, 25);
        eCamera& camera = *Render::CurrentCamera;
        camera.SetFov(0.9f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(20000);
        camera.LookAt(torso + Vector3(0, -140, 80), torso, 0, true);
    }
    static bool IsOutlineBlue(uint32_t p)
    {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        return r < 40 && g < 40 && b > 215;
    }

private:
    bool* m_switch = nullptr;
    bool m_was = false;
};

} // namespace

TEST_F(ShippedOutline, TheCommandedRiflemanIsOutlinedInBlueAroundAnUnchangedFigure)
{
    const auto* blue = dynamic_cast<const eHuman*>(Scene::FindEntityById(kBlueRifleman));
    ASSERT_NE(blue, nullptr);
    bool* highlight = Switch();
    ASSERT_NE(highlight, nullptr);
    ASSERT_EQ(const_cast<eHuman*>(blue)->GetHighlightColor(), 0xff0000ffu) << "his own side's colour";
    LookAt(*blue);

    *highlight = false;
    const std::vector<uint32_t> plain = Kept("plain.png");
    *highlight = true;
    const std::vector<uint32_t> outlined = Kept("outlined.png");
    ASSERT_EQ(plain.size(), outlined.size());
    ASSERT_GT(width, 0);

    const Point2i torso = PixelOf(blue->GetPosition() + Vector3(0, 0, 25));
    const size_t middle = size_t(torso.y) * size_t(width) + size_t(torso.x);
    ASSERT_LT(middle, plain.size());
    EXPECT_FALSE(IsOutlineBlue(plain[middle]));
    EXPECT_EQ(outlined[middle], plain[middle]) << "the figure is not filled";

    // Every pixel the switch changes is outline blue, and they lie around
    // the soldier on every side of his torso.
    int changed = 0, wrong = 0, left = 0, right = 0, above = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (plain[i] == outlined[i])
            continue;
        ++changed;
        wrong += IsOutlineBlue(outlined[i]) ? 0 : 1;
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        left += x < torso.x ? 1 : 0;
        right += x > torso.x ? 1 : 0;
        above += y < torso.y ? 1 : 0;
    }
    EXPECT_GT(changed, 100) << "a band around the figure";
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
    EXPECT_GT(above, 10);
}
