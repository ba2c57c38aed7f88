// Drawing the dialog tree: buffered subtrees paint again only when something
// inside changed, buffers of the right kind and size, the debug outlines.
#include "GuiDrawFixture.h"

#include "gui/eDialogDraw.h"
#include "render/eSprite.h"

namespace GuiTest {
namespace {

constexpr uint32_t kBlue = 0xFF0000FFu;

// Counts its paintings and fills itself with its colour.
class ePainter : public eDialog
{
public:
    void OnPaint(GUI::ePaintContext& context) override
    {
        ++paints;
        if (colour)
            context.FillRect({0, 0, Width(), Height()}, colour);
    }
    int paints = 0;
    uint32_t colour = 0;
};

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
    EXPECT_EQ(BufferPixel(*panel, 6, 6), kBlue) << "the label's buffer is drawn into its parent's";
    DrawFrame();
    EXPECT_EQ(panel->paints, 1) << "clean: drawn from the buffer";
    EXPECT_EQ(outside->paints, 2) << "an unbuffered dialog paints every frame";
    label->SetText("changed");
    DrawFrame();
    EXPECT_EQ(panel->paints, 2);
    EXPECT_EQ(label->paints, 2);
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
    mark->SetText("not drawn while hidden");
    mark->SetVisible(true);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*panel, 6, 6), kBlue) << "shown again";

    auto* added = Make<ePainterBuffered>(nullptr, 30, 5, 10, 10);
    added->colour = kBlue;
    added->SetParent(panel);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*panel, 31, 6), kBlue) << "a child added to a clean panel";
    added->SetParent(nullptr);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*panel, 31, 6), 0u) << "and taken away again";
    added->Destroy();
}

TEST_F(DialogDraw, BuffersAreSharedBelow128AndOwnUpTo2048)
{
    struct eCase
    {
        int width, height;
        bool shared;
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
    own->SetInputFlag(eDialog::InputSmallSurface, false);
    DrawFrame();
    EXPECT_FALSE(own->HasFlag(eDialog::FlagSharedSurface));
}

TEST_F(DialogDraw, AnEmptyBufferedDialogDrawsNeitherItselfNorItsChildren)
{
    auto* empty = Make<ePainterBuffered>(desktop, 0, 0, 0, 0);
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
    EXPECT_EQ(dialog->Buffer(), nullptr);
    DrawFrame();
    ASSERT_NE(dialog->Buffer(), nullptr);
    EXPECT_EQ(dialog->Buffer()->GetSourceRect().Width(), 70);
}

TEST_F(DialogDraw, TheBackgroundFillTakesThePlaceOfTheBuffersClear)
{
    SetRegistry("interfaceskin/default_skin/dialog/face_color", "00ff00ff");
    SetRegistry("interfaceskin/default_skin/dialog/frame_color", "blue");
    RegistryRead();
    auto* filled = Make<ePainterBuffered>(desktop, 0, 0, 20, 10);
    filled->SetFillBackground(true);
    filled->SetFlagBits(eDialog::FlagFrame, true);
    DrawFrame();
    EXPECT_EQ(BufferPixel(*filled, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(BufferPixel(*filled, 0, 0), 0xFF0000F0u) << "the frame in the frame colour";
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
    GUI::v_dialogs.value = 0;
    EXPECT_EQ(BufferPixel(*panel, 10, 10), 0xffffff00u);
    EXPECT_EQ(BufferPixel(*panel, 40, 10), 0xff00ff00u);
    EXPECT_EQ(BufferPixel(*panel, 70, 10), 0xffffffffu);
    EXPECT_EQ(BufferPixel(*panel, 10, 30), 0xffff0000u);
    EXPECT_EQ(BufferPixel(*panel, 15, 15), 0u) << "an outline only";
}

} // namespace
} // namespace GuiTest
