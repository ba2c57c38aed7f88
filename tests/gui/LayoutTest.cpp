// Position codes, rows and columns of children, moving groups and snapping.
#include "GuiFixture.h"

#include "gui/eDialogLayout.h"

namespace GuiTest {
namespace {

class Layout : public GuiFixture
{
};

// Codes passed in place of a coordinate, each axis on its own; the short names keep the table
// below readable.
constexpr int32_t C = eDialog::kCentre;
constexpr int32_t F = eDialog::kFarEdge;

TEST_F(Layout, PositionCodesResolveAgainstTheParentWhenMoved)
{
    struct Case
    {
        int width;
        int32_t x, y;
        Point2i expected;
    };
    // On the 640 by 480 parent a child 100 wide and 40 high is centred at x = (640 - 100) / 2 =
    // 270, and its far edge puts it at y = 480 - 40 = 440. An odd rest is cut: 539 / 2 gives 269.
    // A child wider than the parent gets a negative position, (640 - 700) / 2 = -30.
    const Case cases[] = {
        {100, C, F, {270, 440}}, {101, C, F, {269, 440}}, {100, F, C, {540, 220}}, {100, 7, C, {7, 220}},
        {640, C, C, {0, 220}},   {700, C, 0, {-30, 0}},
    };
    eDialog* parent = GUI::NewDialog(desktop, Point2i(640, 480), Point2i(0, 0));
    for (const Case& c : cases) {
        eDialog* child = GUI::NewDialog(parent, Point2i(c.width, 40), Point2i(c.x, c.y));
        EXPECT_EQ(child->Position(), c.expected) << c.width << " " << c.x << " " << c.y;
    }
}

TEST_F(Layout, ACodeGivenBeforeTheParentStaysRawUntilTheNextMove)
{
    // Without a parent there is no size to resolve against, so the codes themselves are stored as
    // the position.
    eDialog* child = GUI::NewDialog(nullptr, Point2i(100, 40), Point2i(C, C));
    EXPECT_EQ(child->Position(), Point2i(C, C));
    eDialog* parent = GUI::NewDialog(desktop, Point2i(300, 200), Point2i(0, 0));
    child->SetParent(parent);
    EXPECT_EQ(child->Position(), Point2i(C, C)) << "parenting moves nothing";
    // Now the parent's 300 counts: (300 - 100) / 2 = 100.
    child->SetPosition(C, 5);
    EXPECT_EQ(child->Position(), Point2i(100, 5));
    // The move stored a plain number and not the code; a code still in force would give (500 -
    // 100) / 2 = 200.
    parent->SetSize(500, 500);
    EXPECT_EQ(child->Position(), Point2i(100, 5)) << "a resized parent does not move a centred child";
}

TEST_F(Layout, ArrangingPlacesEachChildBesideTheOneBefore)
{
    eDialog* column = GUI::NewDialog(desktop, Point2i(200, 200), Point2i(0, 0));
    eDialog* a = GUI::NewDialog(column, Point2i(30, 10), Point2i(50, 50));
    eDialog* b = GUI::NewDialog(column, Point2i(40, 20), Point2i(0, 0));
    eDialog* c = GUI::NewDialog(column, Point2i(50, 30), Point2i(9, 9));
    eDialog* d = GUI::NewDialog(column, Point2i(5, 5), Point2i(1, 1));
    // Each child starts where the one before ends: heights 10 and 20 give y = 0, 10 and 30. The
    // children's own earlier positions play no part.
    GUI::ArrangeChildren(column, GUI::ArrangeDown, Point2i(0, 0), nullptr, d);
    EXPECT_EQ(a->Position(), Point2i(0, 0));
    EXPECT_EQ(b->Position(), Point2i(0, 10));
    EXPECT_EQ(c->Position(), Point2i(0, 30));
    EXPECT_EQ(d->Position(), Point2i(1, 1)) << "the stop child is not placed";

    // Stacked upward from the bottom-right corner, each right-aligned.
    GUI::ArrangeChildren(column, GUI::ArrangeUp, Point2i(F, F), b);
    EXPECT_EQ(a->Position(), Point2i(0, 0)) << "before the first child: skipped";
    // The far edge is resolved for each child by its own width, x = 200 - 40 = 160 here and 200 -
    // 50 = 150 for the next. Going up, each child's own height is taken off: 200 - 20 = 180, then
    // 180 - 30 = 150, then 150 - 5 = 145.
    EXPECT_EQ(b->Position(), Point2i(160, 180));
    EXPECT_EQ(c->Position(), Point2i(150, 150));
    EXPECT_EQ(d->Position(), Point2i(195, 145));

    GUI::ArrangeChildren(column, GUI::ArrangeRight, Point2i(10, 3), c);
    EXPECT_EQ(c->Position(), Point2i(10, 3));
    // Rightward the width of the child before is added, 10 + 50 = 60.
    EXPECT_EQ(d->Position(), Point2i(60, 3));
    GUI::ArrangeChildren(column, GUI::ArrangeLeft, Point2i(100, 4), c);
    // Leftward the child's own width is taken off, 100 - 5 = 95.
    EXPECT_EQ(d->Position(), Point2i(95, 4));

    GUI::OffsetDialogs(column->Children(), Point2i(1, -2));
    EXPECT_EQ(a->Position(), Point2i(1, -2));
    EXPECT_EQ(d->Position(), Point2i(96, 2));
}

TEST_F(Layout, AMovedWindowSnapsWithinNinePixelsOfAnEdge)
{
    eDialog* window = GUI::NewDialog(desktop, Point2i(100, 50), Point2i(200, 200));
    struct Case
    {
        int left, top;
        Point2i expected;
    };
    // The window is 100 by 50 on a desktop of 640 by 480. At left 531 its right edge is 631, 9
    // short of the border, and it snaps to 540; at 530 the gap is 10 and it stays. Overshooting by
    // 9 is pulled back too, and (535, 425) snaps on both axes at once.
    const Case cases[] = {
        {9, 200, {0, 200}},     {10, 200, {10, 200}},   {-9, 200, {0, 200}},  {200, 7, {200, 0}},
        {531, 200, {540, 200}}, {530, 200, {530, 200}}, {535, 425, {540, 430}},
    };
    for (const Case& c : cases) {
        const eIntRect proposed{c.left, c.top, c.left + 100, c.top + 50};
        EXPECT_EQ(GUI::SnapMove(window, proposed), c.expected) << c.left << ", " << c.top;
    }
}

TEST_F(Layout, OtherWindowsSnapWhileVisibleAndOnlyFarEdgesSnapInAResize)
{
    eDialog* window = GUI::NewDialog(desktop, Point2i(100, 100), Point2i(100, 100));
    eDialog* own = GUI::NewDialog(window, Point2i(10, 10), Point2i(95, 20));
    // The child carries the target flag as well, so only its place inside the moved window can
    // keep it out of the targets.
    own->SetInputFlag(eDialog::InputSnapTarget, true);
    // Spans x 300 to 400 and y 50 to 350, so its sides lie beside the proposed rectangles.
    eDialog* other = GUI::NewDialog(desktop, Point2i(100, 300), Point2i(300, 50));
    other->SetInputFlag(eDialog::InputSnapTarget, true);

    // The right edge 4 pixels left of the other window grows by 4.
    EXPECT_EQ(GUI::SnapResize(window, eIntRect{100, 100, 296, 200}), Point2i(200, 100));
    // Left and top never snap in a resize, even 3 pixels from the screen border.
    EXPECT_EQ(GUI::SnapResize(window, eIntRect{3, 3, 150, 150}), Point2i(147, 147));
    // A move snaps its left edge onto the other's right edge.
    EXPECT_EQ(GUI::SnapMove(window, eIntRect{405, 100, 505, 200}), Point2i(400, 100));

    // With the edge at 300 out of play the proposed width stays 296 - 100 = 196.
    other->SetVisible(false);
    EXPECT_EQ(GUI::SnapResize(window, eIntRect{100, 100, 296, 200}), Point2i(196, 100)) << "hidden: no target";
    other->SetVisible(true);
    eDialog* box = GUI::NewDialog(desktop, Point2i(400, 400), Point2i(0, 0));
    // Parenting keeps the position, and the box starts at the origin, so the other window would
    // cover the same pixels. It is still visible itself; only its parent's state takes it out.
    other->SetParent(box);
    box->SetVisible(false);
    EXPECT_EQ(GUI::SnapResize(window, eIntRect{100, 100, 296, 200}), Point2i(196, 100)) << "inside a hidden parent";
    // The window's own child lies 5 pixels inside its right edge: never a target.
    EXPECT_EQ(GUI::eSnapper(window).Targets().size(), 1u) << "only the desktop";
}

} // namespace
} // namespace GuiTest
