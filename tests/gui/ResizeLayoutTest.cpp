// The resize layout on rectangles and on dialogs: chains keep their gaps and
// share the growth by stretchable size, refused offers (touching, outside
// the base size, anchored with another mode) leave their dialogs alone,
// anchored items keep their distance to the far corner, and every layout
// starts from the base rectangles.
#include "GuiFixture.h"

#include "gui/eResizeLayout.h"

namespace GuiTest {
namespace {

using GUI::eResizeLayout;

eIntRect Rect(int x, int y, int width, int height)
{
    return {x, y, x + width, y + height};
}

eIntRect Last(const eResizeLayout& layout, size_t entry)
{
    eIntRect rect{-1, -1, -1, -1};
    EXPECT_TRUE(layout.LastRect(entry, rect)) << "entry " << entry;
    return rect;
}

TEST(ResizeLayout, TwoStretchingItemsShareTheGrowthByWidthAndKeepTheirGaps)
{
    eResizeLayout layout;
    ASSERT_TRUE(layout.SetBaseSize(430, 100));
    ASSERT_TRUE(layout.OfferStretching(Rect(10, 10, 100, 80), eResizeLayout::kModeHorizontal));
    ASSERT_TRUE(layout.OfferStretching(Rect(120, 10, 300, 80), eResizeLayout::kModeHorizontal));
    for (int round = 0; round < 3; ++round) {
        layout.Layout(530, 100);
        EXPECT_EQ(Last(layout, 0), Rect(10, 10, 125, 80));
        EXPECT_EQ(Last(layout, 1), Rect(145, 10, 375, 80)) << "the gap stays 10";
        layout.Layout(437, 100);
    }
    EXPECT_EQ(Last(layout, 0), Rect(10, 10, 101, 80));
    EXPECT_EQ(Last(layout, 1), Rect(121, 10, 305, 80)) << "truncated: the far gap takes the lost pixel";
}

TEST(ResizeLayout, AShorterChainGrowsLessAndNonStretchingItemsOnlyMove)
{
    eResizeLayout layout;
    ASSERT_TRUE(layout.SetBaseSize(400, 200));
    // Top row: one wide item; bottom row: a fixed label and a narrow field.
    ASSERT_TRUE(layout.OfferStretching(Rect(10, 10, 380, 50), eResizeLayout::kModeBoth));
    ASSERT_TRUE(layout.OfferStretching(Rect(10, 100, 50, 20), 0));
    ASSERT_TRUE(layout.OfferStretching(Rect(70, 100, 190, 20), eResizeLayout::kModeHorizontal));
    layout.Layout(590, 200);
    EXPECT_EQ(Last(layout, 0), Rect(10, 10, 570, 50)) << "the widest chain takes the whole 190";
    EXPECT_EQ(Last(layout, 1), Rect(10, 100, 50, 20));
    EXPECT_EQ(Last(layout, 2), Rect(70, 100, 285, 20)) << "190 x 190 / 380 = 95 more";
    layout.Layout(400, 300);
    EXPECT_EQ(Last(layout, 0), Rect(10, 10, 380, 150)) << "both chains down stretch only the top item";
    EXPECT_EQ(Last(layout, 1), Rect(10, 200, 50, 20)) << "the gap of 40 below it kept";
    EXPECT_EQ(Last(layout, 2), Rect(70, 200, 190, 20)) << "moved down with the stretched item";
}

TEST(ResizeLayout, RefusedOffersAreKeptAsEntriesWithoutARectangle)
{
    eResizeLayout layout;
    EXPECT_FALSE(layout.SetBaseSize(0, 100));
    ASSERT_TRUE(layout.SetBaseSize(300, 200));
    ASSERT_TRUE(layout.OfferStretching(Rect(10, 10, 100, 50), eResizeLayout::kModeBoth));
    struct eCase
    {
        const char* what;
        eIntRect rect;
        bool anchored;
        int mode;
    };
    const eCase refused[] = {
        {"touching the first", Rect(110, 10, 50, 50), false, eResizeLayout::kModeBoth},
        {"overlapping", Rect(50, 40, 50, 50), false, eResizeLayout::kModeBoth},
        {"outside the base size", Rect(200, 150, 120, 20), false, eResizeLayout::kModeBoth},
        {"anchored with mode 2", Rect(200, 150, 50, 20), true, 2},
    };
    for (const eCase& c : refused) {
        const bool taken = c.anchored ? layout.OfferAnchored(c.rect, c.mode) : layout.OfferStretching(c.rect, c.mode);
        EXPECT_FALSE(taken) << c.what;
    }
    EXPECT_TRUE(layout.OfferAnchored(Rect(200, 150, 50, 20), 1)) << "the mode-2 offer stored nothing";
    layout.Layout(400, 300);
    eIntRect rect;
    for (size_t entry = 1; entry <= 4; ++entry)
        EXPECT_FALSE(layout.LastRect(entry, rect)) << entry;
    EXPECT_EQ(Last(layout, 5), Rect(300, 250, 50, 20));
}

// An item beside a column of two, with a third item further right that
// straddles the top of the column (found again through the empty part of a
// split region): worked by hand along the chains A-C-D, A-D, A-E.
TEST(ResizeLayout, AStraddlingItemBehindAColumnIsPlacedByTheLongestChainFirst)
{
    eResizeLayout layout;
    ASSERT_TRUE(layout.SetBaseSize(300, 100));
    const int h = eResizeLayout::kModeHorizontal;
    ASSERT_TRUE(layout.OfferStretching({10, 10, 50, 90}, h));   // A
    ASSERT_TRUE(layout.OfferStretching({100, 10, 150, 40}, h)); // C
    ASSERT_TRUE(layout.OfferStretching({100, 50, 150, 90}, h)); // E
    ASSERT_TRUE(layout.OfferStretching({200, 5, 250, 45}, h));  // D
    // The widest chain A-C-D holds 140 stretchable pixels: 140 more doubles them.
    layout.Layout(440, 100);
    EXPECT_EQ(Last(layout, 0), (eIntRect{10, 10, 90, 90}));
    EXPECT_EQ(Last(layout, 1), (eIntRect{140, 10, 240, 40}));
    EXPECT_EQ(Last(layout, 2), (eIntRect{140, 50, 240, 90}));
    EXPECT_EQ(Last(layout, 3), (eIntRect{290, 5, 390, 45})) << "placed behind C, not 150 after A";
}

// Random arrangements (staggered, stacked, hidden behind others) against
// what must hold for any of them: at the base size every item is back on its
// own rectangle, growth never shrinks a stretching item nor resizes a fixed
// axis, nothing leaves the new size, and a layout repeated gives the same.
TEST(ResizeLayout, RandomArrangementsKeepTheirBaseAndStayInsideTheGrownBox)
{
    uint32_t seed = 12345;
    auto next = [&](int32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return int32_t((seed >> 8) % uint32_t(n));
    };
    for (int round = 0; round < 200; ++round) {
        const int32_t w0 = 100 + next(300), h0 = 100 + next(300);
        eResizeLayout layout;
        ASSERT_TRUE(layout.SetBaseSize(w0, h0));
        std::vector<std::pair<size_t, eIntRect>> taken;
        std::vector<int> modes;
        const int offers = 2 + next(14);
        for (int k = 0; k < offers; ++k) {
            const int32_t x = next(w0 - 5), y = next(h0 - 5);
            const eIntRect rect = Rect(x, y, 1 + next(std::min(60, w0 - x)), 1 + next(std::min(60, h0 - y)));
            const int mode = next(4);
            if (layout.OfferStretching(rect, mode)) {
                taken.push_back({layout.EntryCount() - 1, rect});
                modes.push_back(mode);
            }
        }
        layout.Layout(w0, h0);
        for (const auto& [entry, rect] : taken)
            EXPECT_EQ(Last(layout, entry), rect) << "round " << round << " entry " << entry;
        const int32_t w = w0 + next(500), h = h0 + next(500);
        layout.Layout(w, h);
        std::vector<eIntRect> grown;
        for (size_t i = 0; i < taken.size(); ++i) {
            const eIntRect base = taken[i].second, r = Last(layout, taken[i].first);
            grown.push_back(r);
            SCOPED_TRACE(testing::Message() << "round " << round << " entry " << taken[i].first);
            EXPECT_GE(r.left, base.left);
            EXPECT_GE(r.top, base.top);
            EXPECT_LE(r.right, w);
            EXPECT_LE(r.bottom, h);
            if (modes[i] & eResizeLayout::kModeHorizontal)
                EXPECT_GE(r.Width(), base.Width());
            else
                EXPECT_EQ(r.Width(), base.Width());
            if (modes[i] & eResizeLayout::kModeVertical)
                EXPECT_GE(r.Height(), base.Height());
            else
                EXPECT_EQ(r.Height(), base.Height());
        }
        layout.Layout(w0 + 1, h0 + 1);
        layout.Layout(w, h);
        for (size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(Last(layout, taken[i].first), grown[i]) << "round " << round;
    }
}

class ResizeLayoutDialogs : public GuiFixture
{
};

TEST_F(ResizeLayoutDialogs, AnchoredButtonsKeepTheirDistanceToTheCornerAndRefusedDialogsStayPut)
{
    eProbe* box = NewProbe(desktop, 0, 0, 300, 200, "box");
    eProbe* list = NewProbe(box, 10, 10, 280, 120, "list");
    eProbe* ok = NewProbe(box, 200, 170, 80, 20, "ok");
    eProbe* touching = NewProbe(box, 10, 130, 50, 20, "touching");
    eResizeLayout layout;
    ASSERT_TRUE(layout.SetBaseSize(300, 200));
    ASSERT_TRUE(layout.AddStretching(list, eResizeLayout::kModeBoth));
    ASSERT_TRUE(layout.AddAnchored(ok, 1));
    EXPECT_FALSE(layout.AddStretching(touching, eResizeLayout::kModeBoth));
    for (const Point2i size : {Point2i{300, 200}, Point2i{700, 333}, Point2i{301, 450}}) {
        layout.Apply(size.x, size.y);
        EXPECT_EQ(size.x - (ok->X() + ok->Width()), 20);
        EXPECT_EQ(size.y - (ok->Y() + ok->Height()), 10);
        EXPECT_EQ(ok->Size(), (Point2i{80, 20}));
        EXPECT_EQ(size.x - (list->X() + list->Width()), 10) << "the list's one chain takes the growth";
        EXPECT_EQ(touching->Position(), (Point2i{10, 130}));
        EXPECT_EQ(touching->Size(), (Point2i{50, 20}));
    }
}

} // namespace
} // namespace GuiTest
