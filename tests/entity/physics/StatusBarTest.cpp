// The status bar's fraction and colour rules and its shared sprite's count.
#include "entity/physics/eStatusBar.h"

#include "tests/entity/GameEntityFixture.h"

#include <cmath>
#include <string>
#include <vector>

using Entity::eStatusBar;

namespace {

using StatusBarSprite = GameEntityTest::eFixture;

// Each fraction goes through VisibleFraction and the result through ColourOf, so the colour
// follows the length shown.
TEST(StatusBar, FractionAndColour)
{
    struct Case
    {
        float fraction, visible;
        uint32_t colour;
    };
    // A fraction of 0.01 is lifted to 0.07 so that a sliver stays visible, yet 0.004 is left as it
    // is; negative and NaN give 0, and 3 is cut to 1. Yellow starts at exactly 0.3 and green at
    // exactly 0.6.
    const Case cases[] = {
        {0.01f, 0.07f, eStatusBar::kRed},    {0.004f, 0.004f, eStatusBar::kRed}, {-1.0f, 0.0f, eStatusBar::kRed},
        {std::nanf(""), 0.0f, eStatusBar::kRed}, {0.29f, 0.29f, eStatusBar::kRed}, {0.3f, 0.3f, eStatusBar::kYellow},
        {0.59f, 0.59f, eStatusBar::kYellow}, {0.6f, 0.6f, eStatusBar::kGreen},  {3.0f, 1.0f, eStatusBar::kGreen},
    };
    for (const Case& c : cases) {
        const float visible = eStatusBar::VisibleFraction(c.fraction);
        EXPECT_FLOAT_EQ(visible, c.visible) << c.fraction;
        EXPECT_EQ(eStatusBar::ColourOf(visible), c.colour) << c.fraction;
    }
    EXPECT_EQ(eStatusBar::kRed, 0xFFD80D0Du) << "216, 13, 13";
    EXPECT_EQ(eStatusBar::kYellow, 0xFFD8CF31u) << "216, 207, 49";
}

TEST_F(StatusBarSprite, IsCountedByEveryGameEntity)
{
    // Counts are compared with this one, since other holders may already exist.
    const int before = eStatusBar::SpriteReferences();
    {
        eGameEntity a, b;
        EXPECT_EQ(eStatusBar::SpriteReferences(), before + 2);
    }
    EXPECT_EQ(eStatusBar::SpriteReferences(), before);
    // Up to the 65534th reference; the 65535th is the overflow.
    std::vector<eSprite*> held;
    for (int i = before; i < 65534; ++i)
        held.push_back(eStatusBar::AcquireSprite());
    EXPECT_FATAL(eStatusBar::AcquireSprite(), "Reference count overflow");
    EXPECT_EQ(eStatusBar::SpriteReferences(), 65534);
    // ReleaseSprite takes no pointer, so one call per acquired entry brings the count back.
    for (size_t i = 0; i < held.size(); ++i)
        eStatusBar::ReleaseSprite();
    EXPECT_EQ(eStatusBar::SpriteReferences(), before);
}

} // namespace
