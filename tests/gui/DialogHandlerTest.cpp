// Movers, resizers and splitters under the mouse capture, driven through the
// desktop with injected mouse records: the target moves live and stops 15
// pixels before the desktop's far edges, a resize waits for the release and
// stays within its limits, the grip goes back to the far corner on top, and a
// modal change cancels a splitter drag.
#include "PictureFixture.h"

#include "gui/eDialogHandler.h"
#include "gui/eStandardBoxes.h"

namespace GuiTest {
namespace {

class Handlers : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        PutHandleCursors();
    }
    template <class T>
    T* Handle(T* handle, eDialog* parent)
    {
        handle->SetParent(parent);
        handle->OnCreate();
        return handle;
    }
    void Press(int x, int y)
    {
        MoveTo(x, y);
        Button(0, true);
    }
};

TEST_F(Handlers, AMoverMovesItsTargetLiveAndKeepsItFifteenPixelsInsideTheFarEdges)
{
    eProbe* window = NewProbe(desktop, 100, 100, 200, 150, "window");
    auto* mover = Handle(new GUI::eDialogMover(), window);
    mover->SetSize(200, 20);
    eProbe* owner = NewProbe(desktop, 0, 0, 1, 1, "owner");
    mover->MapNotify(owner, -1, 77);

    Press(110, 105);
    EXPECT_EQ(GUI::GetMouseCapture(), mover);
    MoveTo(140, 125);
    EXPECT_EQ(window->Position(), (Point2i{130, 120})) << "moved while the button is held";
    MoveTo(639, 479);
    EXPECT_EQ(window->Position(), (Point2i{640 - 15, 480 - 15}));
    MoveTo(0, 0);
    EXPECT_EQ(window->Position(), (Point2i{-10, -5})) << "no limit to the left and up";
    Button(0, false);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    std::vector<intptr_t> codes;
    for (const GUI::eCommandEvent& event : owner->commands)
        if (codes.empty() || codes.back() != event.code)
            codes.push_back(event.code);
    EXPECT_EQ(codes, (std::vector<intptr_t>{4, 3, 4, 5})) << "the move over it, the press, the drag, the release";
}

TEST_F(Handlers, AResizeWaitsForTheReleaseStaysInItsLimitsAndPutsTheGripBackOnTop)
{
    eProbe* window = NewProbe(desktop, 100, 100, 200, 150, "window");
    auto* grip = Handle(new GUI::eDialogResizer(), window);
    EXPECT_EQ(grip->Size(), (Point2i{15, 15}));
    EXPECT_EQ(grip->Position(), (Point2i{185, 135}));
    eProbe* later = NewProbe(window, 0, 0, 10, 10, "later");
    ASSERT_EQ(window->Children().back(), later);

    Press(100 + 192, 100 + 142);
    MoveTo(352, 282);
    EXPECT_EQ(grip->WorkingSize(), (Point2i{260, 190}));
    EXPECT_EQ(window->Size(), (Point2i{200, 150})) << "unchanged during the drag";
    Button(0, false);
    EXPECT_EQ(window->Size(), (Point2i{260, 190}));
    EXPECT_EQ(grip->Position(), (Point2i{245, 175}));
    EXPECT_EQ(window->Children().back(), grip) << "above its siblings";
    EXPECT_EQ(grip->WorkingSize(), (Point2i{}));

    struct eCase
    {
        Point2i to;
        Point2i max;
        Point2i size;
    };
    for (const eCase& c : {eCase{{0, 0}, {2048, 2048}, {50, 50}}, eCase{{639, 479}, {300, 200}, {300, 200}}}) {
        grip->SetMaxSize(c.max);
        const Point2i at = grip->ToScreen({7, 7});
        Press(at.x, at.y);
        MoveTo(c.to.x, c.to.y);
        Button(0, false);
        EXPECT_EQ(window->Size(), c.size);
        EXPECT_EQ(grip->Position(), (Point2i{c.size.x - 15, c.size.y - 15}));
    }
}

TEST_F(Handlers, ASplitterAppliesTheClampedSplitOnReleaseAndAModalChangeCancelsIt)
{
    eProbe* panes = NewProbe(desktop, 0, 0, 400, 300, "panes");
    auto* splitter = Handle(new GUI::eDialogSplitter(GUI::eDialogSplitter::kVertical), panes);
    splitter->SetSize(5, 300);
    splitter->SetPosition(100);
    EXPECT_EQ(splitter->X(), 98);

    Press(100, 50);
    MoveTo(500, 50);
    EXPECT_EQ(splitter->GetPosition(), 400 - 5) << "kept 5 pixels from the far edge";
    Button(0, false);
    EXPECT_EQ(splitter->GetPosition(), 395);
    EXPECT_EQ(splitter->X(), 393);

    Press(396, 50);
    MoveTo(0, 50);
    EXPECT_EQ(splitter->GetPosition(), 5) << "and from the near edge";
    // A dialog turning modal without letting the held button go (a modal
    // change that resets the mouse releases the button first).
    eProbe* modal = NewProbe(desktop, 10, 10, 50, 50, "modal");
    modal->SetFlagBits(eDialog::FlagModalKeepsInput, true);
    modal->SetModal(true);
    EXPECT_FALSE(splitter->IsDragging());
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    EXPECT_EQ(splitter->GetPosition(), 395) << "the cancelled drag left the split where it was";
}

// An ordinary modal box resets the mouse, which releases the held button
// before the modal change is told: that release must not apply the split.
TEST_F(Handlers, AModalBoxOpenedMidDragCancelsTheSplitThoughItsResetReleasesTheButton)
{
    eProbe* panes = NewProbe(desktop, 0, 0, 400, 300, "panes");
    auto* splitter = Handle(new GUI::eDialogSplitter(GUI::eDialogSplitter::kVertical), panes);
    splitter->SetSize(5, 300);
    splitter->SetPosition(100);
    eProbe* owner = NewProbe(desktop, 0, 0, 1, 1, "owner");
    splitter->MapNotify(owner, -1, 77);

    Press(100, 50);
    MoveTo(250, 50);
    ASSERT_EQ(splitter->GetPosition(), 250);
    owner->commands.clear();
    eMessageBox* box = GUI::NewMessageBox("stop");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->IsModal());
    EXPECT_FALSE(splitter->IsDragging());
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    EXPECT_EQ(splitter->GetPosition(), 100) << "the split stays where it was";
    EXPECT_EQ(splitter->X(), 98);
    bool released = false;
    for (const GUI::eCommandEvent& event : owner->commands)
        released = released || event.code == 5;
    EXPECT_TRUE(released) << "owners still hear the release";

    // The next drag works normally.
    box->Close(3);
    Tick();
    Press(100, 50);
    MoveTo(150, 50);
    Button(0, false);
    EXPECT_EQ(splitter->GetPosition(), 150);
}

} // namespace
} // namespace GuiTest
