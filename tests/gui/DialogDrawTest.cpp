// Drawing the dialog tree: buffered subtrees paint again only when something
// inside changed, buffers of the right kind and size, the debug outlines.
#include "GuiDrawFixture.h"

#include "gui/eDialogDraw.h"
#include "render/sprites/eSprite.h"

namespace GuiTest {
namespace {

// Draws whole frames of small dialog trees and checks them from two sides: how often each dialog's
// OnPaint ran, and which pixels ended up in a dialog's buffer. The painter classes supply the
// counter and a recognisable fill colour. A test builds a tree, calls DrawFrame, changes something
// and draws again, because buffers are made and filled by the frame, not by the change itself.
// Colours are compared as ARGB words, and a buffer pixel nothing has painted reads 0.
constexpr uint32_t kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Counts its paintings and fills itself with its colour.
class ePainter : public eDialog
{
public:
    void OnPaint(GUI::ePaintContext& context) override
    {
        ++paints;
        // Colour 0 means no fill, so such a dialog adds no pixels and a colour found inside it
        // must come from a child.
        if (colour)
            context.FillRect({0, 0, Width(), Height()}, colour);
    }
    int paints = 0;
    uint32_t colour = 0;
};

// Turns buffering on as part of creation, after the base class has done its own, so the first
// frame already finds it set.
class ePainterBuffered : public ePainter
{
public:
    void OnCreate() override
    {
        ePainter::OnCreate();
        SetBuffered(true);
    }
};

using DialogDraw = GuiDrawFixture;

TEST_F(DialogDraw, ABufferedParentPaintsAgainOnlyWhenSomethingInsideChanged)
{
    auto* panel = Make<ePainterBuffered>(desktop, 10, 10, 100, 50);
    auto* label = Make<ePainterBuffered>(panel, 5, 5, 40, 12);
    auto* outside = Make<ePainter>(desktop, 200, 10, 40, 40);
    label->colour = kBlue;
    DrawFrame();
    EXPECT_EQ(panel->paints, 1);
    EXPECT_EQ(label->paints, 1);
    // The label sits at 5,5, so panel pixel 6,6 is the label's own 1,1. The panel has no colour,
    // which leaves the label as the only source of blue.
    EXPECT_EQ(BufferPixel(*panel, 6, 6), kBlue) << "the label's buffer is drawn into its parent's";
    DrawFrame();
    EXPECT_EQ(panel->paints, 1) << "clean: drawn from the buffer";
    EXPECT_EQ(outside->paints, 2) << "an unbuffered dialog paints every frame";
    // The text serves only as a change: it dirties the label and, through it, the panel, so both
    // counts go from 1 to 2.
    label->SetText("changed");
    DrawFrame();
    EXPECT_EQ(panel->paints, 2);
    EXPECT_EQ(label->paints, 2);
    // This dialog is a sibling of the panel. Its change goes up through its own parents and not
    // down into the panel's subtree.
    outside->SetText("changed");
    DrawFrame();
    EXPECT_EQ(panel->paints, 2) << "a change outside the subtree";
}

TEST_F(DialogDraw, ChildrenShownAgainOrAddedReachTheirBufferedParent)
{
    auto* panel = Make<ePainterBuffered>(desktop, 0, 0, 100, 50);
    auto* mark = Make<ePainterBuffered>(panel, 5, 5, 10, 10);
    mark->colour = kBlue;
    DrawFrame();
    mark->SetVisible(false);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*panel, 6, 6), 0u) << "hidden";
    // This dirties the child while it is out of sight, so the SetVisible after it must still reach
    // the panel although the child itself is no longer clean.
    mark->SetText("not drawn while hidden");
    mark->SetVisible(true);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*panel, 6, 6), kBlue) << "shown again";

    // Made without a parent, so that SetParent alone has to make the clean panel paint again.
    auto* added = Make<ePainterBuffered>(nullptr, 30, 5, 10, 10);
    added->colour = kBlue;
    added->SetParent(panel);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*panel, 31, 6), kBlue) << "a child added to a clean panel";
    added->SetParent(nullptr);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*panel, 31, 6), 0u) << "and taken away again";
    // No parent owns it any more, so the test has to destroy it itself.
    added->Destroy();
}

TEST_F(DialogDraw, BuffersAreSharedBelow128AndOwnUpTo2048)
{
    struct eCase
    {
        int width, height;
        bool shared;
        // Only the width and height are compared. Each side is limited separately: 3000 x 100
        // becomes 2048 x 100.
        eIntRect size;
    } cases[] = {
        {100, 50, true, {0, 0, 100, 50}},
        {127, 127, true, {0, 0, 127, 127}},
        {128, 50, false, {0, 0, 128, 50}},
        {3000, 100, false, {0, 0, 2048, 100}},
    };
    for (const eCase& c : cases) {
        auto* dialog = Make<ePainterBuffered>(desktop, 0, 0, c.width, c.height);
        DrawFrame();
        ASSERT_NE(dialog->Buffer(), nullptr) << c.width;
        EXPECT_EQ(dialog->HasFlag(eDialog::FlagSharedSurface), c.shared) << c.width;
        const eIntRect& source = dialog->Buffer()->GetSourceRect();
        EXPECT_EQ(source.Width(), c.size.Width()) << c.width;
        EXPECT_EQ(source.Height(), c.size.Height()) << c.width;
        dialog->Destroy();
    }
    // Without input flag 0x40 even a small buffer is the dialog's own.
    auto* own = Make<ePainterBuffered>(desktop, 0, 0, 100, 50);
    // The first row of the table shows that 100 x 50 is shared by default, so this flag alone
    // makes the difference.
    own->SetInputFlag(eDialog::InputSmallSurface, false);
    DrawFrame();
    EXPECT_FALSE(own->HasFlag(eDialog::FlagSharedSurface));
}

TEST_F(DialogDraw, AnEmptyBufferedDialogDrawsNeitherItselfNorItsChildren)
{
    auto* empty = Make<ePainterBuffered>(desktop, 0, 0, 0, 0);
    // The child has a size of its own and would paint if drawing went on below its empty parent.
    auto* child = Make<ePainter>(empty, 0, 0, 10, 10);
    DrawFrame();
    EXPECT_EQ(empty->Buffer(), nullptr);
    EXPECT_EQ(empty->paints, 0);
    EXPECT_EQ(child->paints, 0);
    auto* negative = Make<ePainterBuffered>(desktop, 0, 0, 10, 10);
    negative->SetSize(-5, 10); // a negative width takes the natural size: none without children
    DrawFrame();
    EXPECT_EQ(negative->Buffer(), nullptr);
}

TEST_F(DialogDraw, AResizeKeepsABufferOfTheSameSizeAndRemakesOneOfAnother)
{
    auto* dialog = Make<ePainterBuffered>(desktop, 0, 0, 60, 20);
    DrawFrame();
    eSprite* first = dialog->Buffer();
    ASSERT_NE(first, nullptr);
    dialog->SetSize(60, 20);
    EXPECT_EQ(dialog->Buffer(), first);
    dialog->SetSize(70, 20);
    // No frame has run since SetSize, so the resize itself drops the old buffer and the next frame
    // makes the new one.
    EXPECT_EQ(dialog->Buffer(), nullptr);
    DrawFrame();
    ASSERT_NE(dialog->Buffer(), nullptr);
    EXPECT_EQ(dialog->Buffer()->GetSourceRect().Width(), 70);
}

TEST_F(DialogDraw, TheBackgroundFillTakesThePlaceOfTheBuffersClear)
{
    // The digits are read with alpha last: 00ff00ff comes out as the ARGB word 0xFF00FF00. The
    // name "blue" gives 0xFF0000F0, which is not kBlue.
    SetRegistry("interfaceskin/default_skin/dialog/face_color", "00ff00ff");
    SetRegistry("interfaceskin/default_skin/dialog/frame_color", "blue");
    RegistryRead();
    auto* filled = Make<ePainterBuffered>(desktop, 0, 0, 20, 10);
    filled->SetFillBackground(true);
    filled->SetFlagBits(eDialog::FlagFrame, true);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*filled, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(BufferPixel(*filled, 0, 0), 0xFF0000F0u) << "the frame in the frame colour";
    // The last pixel of a 20 x 10 dialog, which shows that the frame lies inside the dialog's own
    // area.
    EXPECT_EQ(BufferPixel(*filled, 19, 9), 0xFF0000F0u);
}

TEST_F(DialogDraw, VDialogsOutlinesEachDialogByItsMouseRole)
{
    GUI::v_dialogs.value = 1;
    auto* panel = Make<ePainterBuffered>(desktop, 0, 0, 100, 50);
    auto* draggable = Make<ePainter>(panel, 10, 10, 20, 10);
    draggable->SetInputFlag(eDialog::InputDraggable, true);
    Make<ePainter>(panel, 40, 10, 20, 10); // hit-testable only
    auto* neither = Make<ePainter>(panel, 70, 10, 20, 10);
    neither->SetInputFlag(eDialog::InputHitTest, false);
    auto* target = Make<ePainter>(panel, 10, 30, 20, 10);
    target->SetFlagBits(eDialog::FlagDropTarget, true);
    DrawFrame();
    // The variable is global and would change later tests. The outlines are already in the panel's
    // buffer, so it can go back before the pixels are read.
    GUI::v_dialogs.value = 0;
    // Each pixel is a dialog's top left corner: yellow for draggable, green for hit-testable,
    // white for neither, red for a drop target. The draggable dialog and the drop target are
    // hit-testable as well, so those roles take precedence over green.
    EXPECT_EQ(BufferPixel(*panel, 10, 10), 0xffffff00u);
    EXPECT_EQ(BufferPixel(*panel, 40, 10), 0xff00ff00u);
    EXPECT_EQ(BufferPixel(*panel, 70, 10), 0xffffffffu);
    EXPECT_EQ(BufferPixel(*panel, 10, 30), 0xffff0000u);
    EXPECT_EQ(BufferPixel(*panel, 15, 15), 0u) << "an outline only";
}

TEST_F(DialogDraw, BufferSizesAtTheEdgesOfTheSharedSurfacesAndTheLimitKeepTheirContent)
{
    struct C
    {
        int w, h;
        bool has;
        bool shared;
        // The expected buffer size. The 1 x 128 row shows that one side reaching 128 is enough to
        // leave the shared surfaces.
        int bw, bh;
    } cases[] = {{0, 10, false, false, 0, 0},     {10, 0, false, false, 0, 0},   {1, 1, true, true, 1, 1},
                 {127, 1, true, true, 127, 1},    {128, 1, true, false, 128, 1}, {1, 128, true, false, 1, 128},
                 {2048, 16, true, false, 2048, 16}, {2049, 16, true, false, 2048, 16},
                 {2049, 2049, true, false, 2048, 2048}};
    for (const C& c : cases) {
        auto* d = Make<ePainterBuffered>(desktop, 0, 0, c.w, c.h);
        d->colour = kBlue;
        DrawFrame();
        EXPECT_EQ(d->Buffer() != nullptr, c.has) << c.w << "x" << c.h;
        if (d->Buffer()) {
            EXPECT_EQ(d->HasFlag(eDialog::FlagSharedSurface), c.shared) << c.w << "x" << c.h;
            EXPECT_EQ(d->Buffer()->GetSourceRect().Width(), c.bw) << c.w << "x" << c.h;
            EXPECT_EQ(d->Buffer()->GetSourceRect().Height(), c.bh) << c.w << "x" << c.h;
            // The far corner of the buffer, 2047,2047 for the 2049 x 2049 dialog, so the fill has
            // to cover the limited buffer completely.
            EXPECT_EQ(BufferPixel(*d, c.bw - 1, c.bh - 1), kBlue);
        }
        const int paints = d->paints;
        DrawFrame();
        EXPECT_EQ(d->paints, paints) << "clean " << c.w << "x" << c.h;
        // Null for the two empty cases, which must then stay null after the resize to the same
        // size.
        eSprite* before = d->Buffer();
        d->SetSize(c.w, c.h);
        EXPECT_EQ(d->Buffer(), before);
        d->SetPosition(3, 3);
        DrawFrame();
        EXPECT_EQ(d->paints, paints) << "a move keeps a buffered dialog clean " << c.w << "x" << c.h;
        d->Destroy();
    }
}

// Runs an action in the middle of its painting, and paints on after it.
class eHooked : public ePainter
{
public:
    void OnPaint(GUI::ePaintContext& context) override
    {
        ePainter::OnPaint(context);
        if (onPaint)
            onPaint();
        // The second fill uses the same context after the action, when the action may already have
        // resized or destroyed dialogs above this one.
        if (colour)
            context.FillRect({0, 0, Width(), Height()}, colour);
    }
    std::function<void()> onPaint;
};

TEST_F(DialogDraw, ADialogDestroyedByAPaintingGoesAtTheNextTick)
{
    auto* window = Make<eHooked>(desktop, 0, 0, 100, 100);
    auto* child = Make<eHooked>(window, 0, 0, 10, 10);
    auto* sibling = Make<eHooked>(window, 20, 0, 10, 10);
    // Soft links read null once their dialog is deleted, so they can still be asked after the
    // tick, when the raw pointers can't be used.
    SoftLink<eDialog> windowLink = window, childLink = child, siblingLink = sibling;
    child->onPaint = [&] {
        if (eDialog* d = windowLink.Get())
            d->Destroy();
    };
    DrawFrame();
    ASSERT_NE(windowLink.Get(), nullptr) << "the window was drawing";
    // Destroy takes the window out of the tree at once; only the deletion waits for Tick, which
    // then takes both children along.
    EXPECT_EQ(window->Parent(), nullptr);
    EXPECT_EQ(child->paints, 1);
    Tick();
    EXPECT_EQ(windowLink.Get(), nullptr);
    EXPECT_EQ(childLink.Get(), nullptr);
    EXPECT_EQ(siblingLink.Get(), nullptr);
}

TEST_F(DialogDraw, AChildResizingItsBufferedParentWhileItPaintsGetsANewBufferPainted)
{
    auto* parent = Make<eHooked>(desktop, 0, 0, 200, 50);
    parent->SetBuffered(true);
    parent->colour = kGreen;
    auto* child = Make<eHooked>(parent, 0, 0, 10, 10);
    auto* sibling = Make<eHooked>(parent, 20, 0, 10, 10);
    for (eHooked* d : {child, sibling}) {
        d->SetInputFlag(eDialog::InputBufferPass, true);
        d->colour = kGreen;
    }
    // Runs while the parent is being drawn, so the 200 x 50 buffer is replaced in the middle of
    // its own painting.
    child->onPaint = [&] { parent->SetSize(190, 40); };
    DrawFrame();
    child->onPaint = nullptr;
    // If the interrupted frame marked the parent clean, the next one would draw from the new
    // buffer without painting it.
    EXPECT_FALSE(parent->HasFlag(eDialog::FlagClean)) << "its new buffer holds nothing yet";
    DrawFrame();
    ASSERT_NE(parent->Buffer(), nullptr);
    EXPECT_EQ(parent->Buffer()->GetSourceRect().Width(), 190);
    // The three points lie in the child, in the sibling and in an area that only the parent fills.
    EXPECT_EQ(BufferPixel(*parent, 5, 5), kGreen);
    EXPECT_EQ(BufferPixel(*parent, 25, 5), kGreen);
    EXPECT_EQ(BufferPixel(*parent, 100, 30), kGreen);
}

} // namespace
} // namespace GuiTest
