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
