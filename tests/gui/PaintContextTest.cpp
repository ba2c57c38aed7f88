// The paint context on a processor target: frames and clamping, lines,
// bevels, text into a pushed target, and the text functions.
#include "GuiDrawFixture.h"

#include "gui/ePaintContext.h"

#include <limits>

namespace GuiTest {
namespace {

using GUI::ePaintContext;

// Both are opaque and differ from 0, the value of an untouched pixel, so Inked can find what was
// drawn.
constexpr uint32_t kRed = 0xFFFF0000u, kGrey = 0xFF808080u;

class PaintContext : public GuiDrawFixture
{
protected:
    // Every pixel of the target that is not 0, as "x,y".
    std::vector<std::string> Inked(eSprite& sprite, int width, int height)
    {
        std::vector<std::string> inked;
        // Rows are the outer loop, so the list runs from top to bottom and then from left to
        // right. Tests that compare whole lists depend on this order.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (SpritePixel(sprite, x, y) != 0)
                    inked.push_back(std::to_string(x) + "," + std::to_string(y));
        return inked;
    }
};

TEST_F(PaintContext, RectanglesAreClampedIntoTheTopFrameAndOneOutsideFillsNothing)
{
    eRefPtr<eSprite> target = Target(64, 32);
    ePaintContext context(*target);
    // Later coordinates count from this frame's corner, so its client rectangle starts at (0, 0)
    // and is 20 x 10.
    context.PushClip({10, 10, 30, 20}, 0);
    EXPECT_EQ(context.GetClientRect(), (eIntRect{0, 0, 20, 10}));
    // Moved by (10, 10) the rectangle is {5, 5, 110, 15}; cut to the frame it becomes {10, 10, 30,
    // 15}.
    EXPECT_EQ(context.ClipRect({-5, -5, 100, 5}, 0), (eIntRect{10, 10, 30, 15}));
    context.FillRect({-5, -5, 100, 5}, kRed);
    EXPECT_EQ(SpritePixel(*target, 10, 10), kRed);
    EXPECT_EQ(SpritePixel(*target, 29, 14), kRed);
    // Right and bottom are exclusive, so the fill ends at (29, 14). These four pixels lie just
    // outside its left, right, bottom and top edges.
    for (auto [x, y] : {std::pair{9, 10}, {30, 14}, {10, 15}, {10, 9}})
        EXPECT_EQ(SpritePixel(*target, x, y), 0u) << x << "," << y;

    eRefPtr<eSprite> other = Target(64, 32);
    ePaintContext outside(*other);
    outside.PushClip({10, 10, 30, 20}, 0);
    outside.FillRect({40, 40, 50, 50}, kRed);
    // Collapsed to the frame's corner: no line of it may leave the frame.
    outside.DrawRect({40, 40, 50, 50}, kRed);
    outside.DrawBevel({-20, -20, -10, -10}, kGrey, 0);
    EXPECT_TRUE(Inked(*other, 64, 32).empty());
}

TEST_F(PaintContext, RectanglesAtTheEndsOfTheIntRangeAreClampedLikeAnyOther)
{
    // Sums and differences of these values do not fit into an int, so a clamp that adds an offset
    // or takes a width first would wrap around.
    constexpr int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    eRefPtr<eSprite> target = Target(16, 8);
    ePaintContext context(*target);
    // Wholly outside or turned inside out: nothing.
    for (const eIntRect& r : {eIntRect{hi, hi, lo, lo}, eIntRect{lo, lo, lo + 1, lo + 1}, eIntRect{hi - 1, 0, hi, 8}}) {
        // The first rectangle is inverted, the second is one pixel at the low end, and the third
        // shares the target's rows but lies far to its right.
        context.FillRect(r, kRed);
        context.DrawRect(r, kRed);
        context.DrawBevel(r, kGrey, ePaintContext::BevelEtched);
        // The low byte asks for an inset of 256, more than the whole target measures.
        context.DrawBevel(r, kGrey, ePaintContext::BevelFill | 0xFF);
        // A frame without area must stop even Fill, which takes no rectangle. The Pop brings back
        // the full target for the next round.
        context.PushClip(r, 0);
        context.Fill(kRed);
        context.Pop();
    }
    // Start plus length overflows here, and the vertical line below starts at the low end and runs
    // further up.
    context.DrawHLine({hi, 3}, hi, kRed);
    context.DrawVLine({3, lo}, lo, kRed);
    EXPECT_TRUE(Inked(*target, 16, 8).empty());
    // Covering everything: the whole target, its outline on the target's edges.
    context.DrawRect({lo, lo, hi, hi}, kRed);
    EXPECT_EQ(SpritePixel(*target, 0, 0), kRed);
    EXPECT_EQ(SpritePixel(*target, 15, 7), kRed);
    EXPECT_EQ(SpritePixel(*target, 5, 3), 0u);
    context.PushClip({lo, lo, hi, hi}, 0);
    // The frame's corner is the target's corner after clamping, not the low end of the range, so
    // (0, 0) is the first pixel and the fill reaches all 128.
    context.FillRect({0, 0, hi, hi}, kGrey);
    context.Pop();
    EXPECT_EQ(Inked(*target, 16, 8).size(), 16u * 8u);
    EXPECT_EQ(SpritePixel(*target, 5, 3), kGrey);
    context.DrawHLine({0, 2}, hi, kRed);
    EXPECT_EQ(SpritePixel(*target, 15, 2), kRed) << "a run as long as the int range, cut at the target's edge";
}

TEST_F(PaintContext, BevelTonesOf128_64_200)
{
    // The light tone doubles each colour channel up to 255 and the dark one halves it: 128, 64,
    // 200 give 255, 128, 255 and 64, 32, 100. Alpha stays 255.
    const uint32_t colour = 0xFF8040C8u, light = 0xFFFF80FFu, dark = 0xFF402064u;
    struct eCase
    {
        uint32_t flags;
        uint32_t top, left, bottom, right, inside;
    } cases[] = {
        {0, light, light, dark, dark, 0},
        {ePaintContext::BevelSunken, dark, dark, light, light, 0},
        // Filled inside an inset of (flags & 0xFF) + 1 = 2.
        {ePaintContext::BevelFill | 1, light, light, dark, dark, colour},
    };
    for (const eCase& c : cases) {
        eRefPtr<eSprite> target = Target(16, 16);
        ePaintContext context(*target);
        // The last column is 9 and the last row 7, which is where the right and bottom edges are
        // read below.
        context.DrawBevel({0, 0, 10, 8}, colour, c.flags);
        EXPECT_EQ(SpritePixel(*target, 4, 0), c.top) << std::hex << c.flags;
        EXPECT_EQ(SpritePixel(*target, 0, 4), c.left) << std::hex << c.flags;
        EXPECT_EQ(SpritePixel(*target, 4, 7), c.bottom) << std::hex << c.flags;
        EXPECT_EQ(SpritePixel(*target, 9, 4), c.right) << std::hex << c.flags;
        EXPECT_EQ(SpritePixel(*target, 4, 4), c.inside) << std::hex << c.flags;
        // With the fill an inset of 2 leaves {2, 2, 8, 6}, so (1, 1) lies in the gap between
        // outline and fill; in the other two cases nothing is filled.
        EXPECT_EQ(SpritePixel(*target, 1, 1), 0u) << "inside the inset";
        EXPECT_EQ(SpritePixel(*target, 10, 4), 0u) << "right of the rectangle";
    }
    // Etched: a dark outline and a light one moved by (1, 1).
    eRefPtr<eSprite> target = Target(16, 16);
    ePaintContext context(*target);
    // The two outlines share the rectangle: the dark one covers {0, 0, 9, 7} and the light one {1,
    // 1, 10, 8}, so neither leaves the 10 x 8 area.
    context.DrawBevel({0, 0, 10, 8}, colour, ePaintContext::BevelEtched);
    EXPECT_EQ(SpritePixel(*target, 0, 0), dark);
    EXPECT_EQ(SpritePixel(*target, 9, 7), light);
    EXPECT_EQ(SpritePixel(*target, 1, 1), light);
    EXPECT_EQ(SpritePixel(*target, 4, 6), dark) << "the dark outline's bottom";
    EXPECT_EQ(SpritePixel(*target, 4, 7), light) << "the light outline's bottom";
}

TEST_F(PaintContext, LinesRunFromTheirStartAndRectanglesKeepInsideTheirRight)
{
    eRefPtr<eSprite> target = Target(16, 8);
    ePaintContext context(*target);
    // A negative length runs left and still includes the start, so this inks x = 5, 4 and 3.
    context.DrawHLine({5, 1}, -3, kRed);
    context.DrawVLine({8, 2}, 2, kGrey);
    // The end point is left out: x runs from 0 to 3.
    context.DrawLineXY({0, 6}, {4, 6}, kRed);
    context.DrawLineXY({10, 0}, {14, 4}, kRed); // not straight: nothing into a target
    EXPECT_EQ(Inked(*target, 16, 8), (std::vector<std::string>{"3,1", "4,1", "5,1", "8,2", "8,3", "0,6", "1,6", "2,6",
                                                                "3,6"}));
    eRefPtr<eSprite> framed = Target(8, 8);
    ePaintContext outline(*framed);
    // Three columns by two rows are all outline, so no blank pixel remains inside.
    outline.DrawRect({1, 1, 4, 3}, kRed);
    EXPECT_EQ(Inked(*framed, 8, 8), (std::vector<std::string>{"1,1", "2,1", "3,1", "1,2", "2,2", "3,2"}));
}

TEST_F(PaintContext, TextAfterPushTargetLandsAlignedInsideTheSpritesRectangle)
{
    // A sprite showing the middle of a larger surface, as a shared dialog surface does.
    eRefPtr<eSprite> page = Target(64, 32);
    // Both rectangles are the same, so the sprite shows a 32 x 16 part of its surface unscaled,
    // with its corner at (16, 8).
    page->SetRects({16, 8, 48, 24}, {16, 8, 48, 24});
    ePaintContext context(nullptr, 20, {640, 480});
    context.PushTarget(*page);
    EXPECT_EQ(context.GetTarget(), page.Get());
    EXPECT_EQ(context.GetClientRect(), (eIntRect{0, 0, 32, 16}));
    // Centred both ways: "ab" is 9 x 8 pixels in the 8-pixel test font.
    const Point2i size = GUI::MeasureText("ab", "");
    context.DrawText("ab", "<x.y.>");
    // With a text of 9 x 8 this gives left = 16 + 23 / 2 = 27, rounded down, and top = 8 + 8 / 2 =
    // 12.
    const int left = 16 + (32 - size.x) / 2, top = 8 + (16 - size.y) / 2;
    // The inked box: the glyphs from the aligned corner, the last advance's spacing blank.
    eIntRect box{64, 32, 0, 0};
    for (const std::string& p : Inked(*page, 64, 32)) {
        // stoi stops at the comma, so the whole string gives x.
        const int x = std::stoi(p), y = std::stoi(p.substr(p.find(',') + 1));
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    }
    EXPECT_EQ(box.left, left);
    EXPECT_EQ(box.top, top);
    EXPECT_EQ(box.bottom, top + size.y);
    // The right edge may be 35 or 36, depending on whether the last glyph fills its advance.
    EXPECT_GE(box.right, left + size.x - 1);
    EXPECT_LE(box.right, left + size.x);
    EXPECT_EQ(context.Pop(), 2);
    // The context was made without a target, and popping the sprite brings that state back.
    EXPECT_EQ(context.GetTarget(), nullptr);
}

TEST_F(PaintContext, TextOnScreenDrawsNothingWithOneWarning)
{
    // Must exist before the draws, as it has to see their warnings.
    TestSupport::LogCapture log;
    eRefPtr<eSprite> target = Target(32, 16);
    ePaintContext context(*target);
    context.PushClip({0, 0, 32, 16}, 1); // the screen flag: this frame draws on screen
    EXPECT_EQ(context.GetTarget(), nullptr);
    context.DrawText("Fire", "");
    // The repeated call must stay silent, or text drawn again and again would fill the log.
    context.DrawText("Fire", "");
    EXPECT_TRUE(Inked(*target, 32, 16).empty());
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("drawn only into a dialog buffer") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(PaintContext, FitTextTakesCharactersFromItsModesEndAndAddsTheEllipsis)
{
    const std::string text = "abcdefghij";
    const int full = GUI::MeasureText(text, "").x;
    // The expected strings count characters, which works just when two letters are as wide as the
    // ellipsis.
    ASSERT_EQ(GUI::MeasureText("ab", "").x, GUI::MeasureText("..", "").x);
    // Ten pixels too wide: two characters go, then ".." takes the room of two more.
    const int width = full - 10;
    struct eCase
    {
        int mode;
        const char* expected;
    } cases[] = {{1, "abcdef.."}, {-1, "..efghij"}, {0, "abc..hij"}};
    for (const eCase& c : cases) {
        std::string fitted = text;
        // FitText changes the string in place, hence the copy. A null ellipsis means the default
        // "..", while an empty one, used further down, means none. Mode 0 cuts from the middle:
        // eight places remain, three letters on either side of the dots.
        GUI::FitText(fitted, width, "", c.mode, nullptr);
        EXPECT_EQ(fitted, c.expected) << c.mode;
        EXPECT_LE(GUI::MeasureText(fitted, "").x, width);
    }
    std::string fits = text;
    // The limit equals the text's width exactly, which still counts as fitting.
    GUI::FitText(fits, full, "", 1, nullptr);
    EXPECT_EQ(fits, text) << "a text that fits is left alone";
    std::string own = text;
    GUI::FitText(own, width, "", 1, "");
    EXPECT_EQ(own, "abcdefgh") << "an empty ellipsis adds nothing";

    std::string tagged = "<c(ff0000)>Fire";
    GUI::StripLeadingTags(tagged);
    EXPECT_EQ(tagged, "Fire");
    // A "<" that is not closed is no tag, so the text stays as it is.
    std::string open = "<no end";
    GUI::StripLeadingTags(open);
    EXPECT_EQ(open, "<no end");
}

} // namespace
} // namespace GuiTest
