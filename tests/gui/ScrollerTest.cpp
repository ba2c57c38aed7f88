// Scroll bars and sliders: the value clamped into its range and notified
// only while enabled, the thumb placed by the value's fraction of the
// travel, keys and track presses, dragging with rounding and the snap on
// release, the auto-repeat arrows, a track without travel, and the
// slider's filler.
#include "PictureFixture.h"

#include "gui/eButton.h"
#include "gui/eScroller.h"

#include <limits>
#include <sstream>
#include <utility>

namespace GuiTest {
namespace {

// The command numbers are this test's own: Listened maps the changed notification to 42 and the
// released one to 43, so that Heard can count the two apart in one log.
constexpr int kListen = 42, kReleased = 43;
constexpr uint32_t kTrack = 0xff102030u, kFiller = 0xffc0a040u, kCap = 0xff808080u;
constexpr int kHome = 199, kUp = 200, kPrior = 201, kLeft = 203, kRight = 205, kEnd = 207, kDown = 208, kNext = 209;

// Installs pictures of known sizes for both orientations, so that the tests can work out thumb
// positions in whole pixels, and a listener whose command log shows what a scroller notified.
class Scrollers : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        for (const char* o : {"h_", "v_"}) {
            // The first letter of the prefix picks the orientation, and with it which side of a
            // picture lies along the track: a vertical scroll bar's thumb is 16 by 24, a
            // horizontal one's 24 by 16.
            const bool vertical = o[0] == 'v';
            const std::string scroll = std::string("/p/scroll/") + o, slider = std::string("/p/slider/") + o;
            PutStrip(scroll + "point", vertical ? 16 : 24, vertical ? 24 : 16, StripColours(5));
            PutStrip(scroll + "prev", 16, 16, StripColours(5));
            PutStrip(scroll + "next", 16, 16, StripColours(5));
            PutSolid(scroll + "background", 16, 16, kTrack);
            // A slider's thumb is 10 long where the scroll bar's is 24, and its ends are 4 where
            // the arrows take 16, so the two kinds differ in travel at the same length.
            PutStrip(slider + "point", vertical ? 16 : 10, vertical ? 10 : 16, StripColours(5));
            PutSolid(slider + "background", 16, 16, kTrack);
            PutSolid(slider + "filler", 16, 16, kFiller);
            PutSolid(slider + "side1", vertical ? 16 : 4, vertical ? 4 : 16, kCap);
            PutSolid(slider + "side2", vertical ? 16 : 4, vertical ? 4 : 16, kCap);
        }
        SetRegistry("interfaceskin/default_skin/scrollbar/folder", "/p/scroll/");
        SetRegistry("interfaceskin/default_skin/slider/folder", "/p/slider/");
        // Must follow the SetRegistry calls and come before a scroller is made, since skin values
        // reach the lookups when the registry is read.
        RegistryRead();
        // One pixel near the corner of the desktop, away from the x of 108 at which the tests
        // press and drag.
        listener = NewProbe(desktop, 630, 470, 1, 1);
    }
    // Hands back the scroller in its own type, so that a creation call can be wrapped without a
    // cast.
    template <class S> S* Listened(S* scroller)
    {
        scroller->MapNotify(listener, eScroller::kNotifyChanged, kListen);
        scroller->MapNotify(listener, eScroller::kNotifyReleased, kReleased);
        return scroller;
    }
    // Counts over the whole log, which is not emptied between steps. A test that runs several
    // rounds has to compare with a count taken earlier.
    int Heard(int command = kListen) const
    {
        int n = 0;
        for (const eCommandEvent& e : listener->commands)
            n += e.command == command;
        return n;
    }
    // A vertical bar at (100, 50), 200 long: ends of 16, a thumb of 24, a travel of 144.
    eScrollBar* Bar(int minimum, int maximum)
    {
        eScrollBar* bar = Listened(GUI::NewScrollBar(desktop, true));
        bar->SetPosition(100, 50);
        bar->SetLength(200);
        // The listener is mapped by now, so a range without 0 would already count as one change
        // here. The ranges the tests pass to Bar contain 0, which leaves the log empty.
        bar->SetRange(minimum, maximum);
        return bar;
    }
    eProbe* listener = nullptr;
};

TEST_F(Scrollers, ANewScrollerHasAnEmptyRangeAndNoStepMovesIt)
{
    eScrollBar* bar = Listened(GUI::NewScrollBar(desktop, true));
    EXPECT_EQ(bar->GetRange(), (Point2i{0, 0}));
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(bar->GetPage(), 1);
    EXPECT_TRUE(bar->HasInputFlag(eDialog::InputFocusable));
    EXPECT_EQ(bar->CurrentAnimation(), -1) << "the scroller draws its pictures itself";
    EXPECT_FALSE(bar->IsFiltered());
    bar->SetFocusable(true);
    GUI::SetKeyboardFocus(bar);
    // With both limits at 0 a line, a page or a jump to an end clamps back to 0, so there is no
    // change to notify.
    for (int key : {kHome, kEnd, kUp, kDown, kPrior, kNext})
        Tap(key);
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(Heard(), 0);
}

TEST_F(Scrollers, TheThumbSitsAtTheValuesFractionOfTheTravel)
{
    eScrollBar* bar = Bar(-10, 10);
    EXPECT_EQ(bar->Size(), (Point2i{16, 200})) << "the background's width, the length";
    EXPECT_EQ(bar->GetEndLength(), 16);
    EXPECT_EQ(bar->GetTravel(), 144);
    // The value 0 lies 10 of 20 steps into the range, so the thumb is half of 144, or 72, past the
    // first end of 16.
    EXPECT_EQ(bar->Thumb()->Position(), (Point2i{0, 16 + 72})) << "the middle";
    EXPECT_EQ(bar->Previous()->Position(), (Point2i{0, 0}));
    EXPECT_EQ(bar->Next()->Position(), (Point2i{0, 184}));
    bar->SetValue(10);
    EXPECT_EQ(bar->Thumb()->Y(), 160);
    // A length given after the range still brings the thumb to its place.
    eScrollBar* late = GUI::NewScrollBar(desktop, false);
    // Range and value come before the length on purpose. The final travel is 100 - 16 - 16 - 24 =
    // 44, and the thumb must use it although the value does not change again.
    late->SetRange(0, 4);
    late->SetValue(4);
    late->SetLength(100);
    EXPECT_EQ(late->Size(), (Point2i{100, 16}));
    EXPECT_EQ(late->Thumb()->Position(), (Point2i{16 + 44, 0}));
    // A fraction past either end, or none at all, stops at the track's ends.
    const float inf = std::numeric_limits<float>::infinity();
    // The fractions are passed straight to PlaceThumb. 3e38 is finite, but times 144 it exceeds
    // what a float holds, so clamping has to come before the scaling and before the conversion to
    // int. NaN compares false with everything and needs an outcome of its own, here the start.
    for (const auto& [fraction, y] : {std::pair{std::numeric_limits<float>::quiet_NaN(), 16},
                                      std::pair{-inf, 16}, std::pair{-0.5f, 16}, std::pair{inf, 160},
                                      std::pair{3e38f, 160}, std::pair{0.5f, 88}}) {
        bar->PlaceThumb(fraction);
        EXPECT_EQ(bar->Thumb()->Y(), y) << fraction;
    }
}

TEST_F(Scrollers, ARangeChangeClampsTheValueAndOnlyAnEnabledScrollerNotifies)
{
    eScrollBar* bar = Bar(0, 0);
    // The new minimum lifts the value from 0 to 5. That counts as a change like one made by
    // SetValue, so it is notified once.
    bar->SetRange(5, 9);
    EXPECT_EQ(bar->GetValue(), 5);
    EXPECT_EQ(Heard(), 1);
    bar->SetValue(100);
    EXPECT_EQ(bar->GetValue(), 9);
    EXPECT_EQ(Heard(), 2);
    bar->SetValue(9);
    EXPECT_EQ(Heard(), 2) << "no change, no notification";
    bar->SetEnabled(false);
    // 5 is the minimum of 5 to 9, so the thumb goes to the track's start at 16 while the count
    // stays at 2.
    bar->SetValue(5);
    EXPECT_EQ(bar->GetValue(), 5);
    EXPECT_EQ(bar->Thumb()->Y(), 16) << "the thumb moves";
    EXPECT_EQ(Heard(), 2) << "but nothing is said";
}

TEST_F(Scrollers, KeysStepTheValueWhateverTheOrientation)
{
    for (bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        eScrollBar* bar = GUI::NewScrollBar(desktop, vertical);
        bar->SetLength(200);
        bar->SetRange(0, 20);
        bar->SetValue(10);
        bar->SetPage(4);
        GUI::SetKeyboardFocus(bar);
        std::ostringstream out;
        // From 10 with a page of 4: up and left give 9 and 8, down twice and right give 9, 10 and
        // 11, the pages give 7, 11 and 15, and the last two keys jump to the limits 0 and 20.
        for (int key : {kUp, kLeft, kDown, kDown, kRight, kPrior, kNext, kNext, kHome, kEnd}) {
            Tap(key);
            out << bar->GetValue() << " ";
        }
        EXPECT_EQ(out.str(), "9 8 9 10 11 7 11 15 0 20 ");
        bar->Destroy();
    }
}

TEST_F(Scrollers, APressOnTheTrackPagesTowardItOnce)
{
    eScrollBar* bar = Bar(0, 100);
    bar->SetPage(10);
    bar->SetValue(50);
    // At 50 of 100 the thumb starts at 88 and is 24 long, so its far edge is at screen y 50 + 88 +
    // 24 = 162 and the click lands on 163.
    const int farEdge = 50 + bar->Thumb()->Y() + bar->Thumb()->Height();
    Click(108, farEdge + 1);
    EXPECT_EQ(bar->GetValue(), 60) << "beyond the far edge: forward";
    // The thumb is asked for its place again, because the page just made has moved it. The pixel
    // at start plus height is the first one past the thumb, so the press hits the track, yet only
    // a press beyond it counts as forward.
    Click(108, 50 + bar->Thumb()->Y() + bar->Thumb()->Height());
    EXPECT_EQ(bar->GetValue(), 50) << "on the far edge itself: backward";
    Click(108, 50 + bar->Thumb()->Y() - 1);
    EXPECT_EQ(bar->GetValue(), 40);
    // 20 is past the first arrow, which ends at 16, and before the thumb, so the press pages
    // backward. Holding it for 800 ms outlasts the 500 ms after which an arrow would repeat.
    MoveTo(108, 50 + 20);
    Button(0, true);
    RunUntil(g_now + 800);
    Button(0, false);
    EXPECT_EQ(bar->GetValue(), 30) << "no repeat while held";
    // The first and third releases land on the thumb that moved under the pointer.
    EXPECT_EQ(Heard(kReleased), 2) << "each release on the track says so";
}

TEST_F(Scrollers, DraggingRoundsTheValueKeepsTheThumbUnderThePointerAndSnapsOnRelease)
{
    eScrollBar* bar = Bar(0, 10);
    ePictureStatebutton* thumb = bar->Thumb();
    const int grab = 5;
    // The press is 5 pixels into the thumb. That offset is kept for the whole drag, so the thumb
    // does not jump to the pointer.
    MoveTo(108, 50 + thumb->Y() + grab);
    Button(0, true);
    ASSERT_TRUE(bar->IsDragging());
    EXPECT_EQ(GUI::GetMouseCapture(), bar);
    EXPECT_TRUE(thumb->IsChecked()) << "a dragged thumb looks pressed";
    // While dragged the thumb takes no hits and the scroller holds the capture, so the moves reach
    // the scroller. Both states have to be undone when the drag ends.
    EXPECT_FALSE(thumb->HasInputFlag(eDialog::InputHitTest));
    // (71 - 5 - 16) / 144 of 10 is 3.47: 3; one pixel lower 3.54: 4.
    MoveTo(108, 50 + 71);
    EXPECT_EQ(bar->GetValue(), 3);
    MoveTo(108, 50 + 72);
    EXPECT_EQ(bar->GetValue(), 4);
    EXPECT_EQ(thumb->Y(), 72 - grab) << "under the pointer, not at the value";
    MoveTo(108, 50 + 1000);
    EXPECT_EQ(bar->GetValue(), 10) << "clamped at the end";
    // Back from beyond the end, the pointer gives the same 4 as before: the overshoot is clamped
    // and not added to the grab offset.
    MoveTo(108, 50 + 72);
    // Taken after the last move, so that a change notified by the release itself would show.
    const int changes = Heard();
    Button(0, false);
    EXPECT_FALSE(bar->IsDragging());
    // 4 of 10 is 57.6 pixels of the travel, placed at 57: the fraction is dropped here, while the
    // value taken from a drag is rounded. The thumb moves from 67 to 73 without changing the
    // value.
    EXPECT_EQ(thumb->Y(), 16 + 57) << "snapped to 4 of 10";
    EXPECT_EQ(Heard(kReleased), 1);
    EXPECT_EQ(Heard(), changes);
    EXPECT_FALSE(thumb->IsChecked());
    EXPECT_TRUE(thumb->HasInputFlag(eDialog::InputHitTest));
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
}

TEST_F(Scrollers, ADragThatLosesTheCaptureEndsAndTheWidgetDestroyedMidDragLeavesNoCapture)
{
    // Hidden or disabled mid-drag, the scroller loses the capture: the drag
    // ends there (the thumb snaps, notification 4), so moving over it with
    // no button held moves nothing and the thumb can be grabbed again.
    for (const char* how : {"hidden", "disabled"}) {
        SCOPED_TRACE(how);
        eScrollBar* bar = Bar(0, 10);
        ePictureStatebutton* thumb = bar->Thumb();
        MoveTo(108, 50 + thumb->Y() + 5);
        Button(0, true);
        ASSERT_TRUE(bar->IsDragging());
        MoveTo(108, 50 + 72);
        // Both are noted in the middle of the drag. The released count grows over the two rounds,
        // so the check below is for one more and not for a total.
        const int value = bar->GetValue(), released = Heard(kReleased);
        if (how[0] == 'h')
            bar->Show(false);
        else
            bar->SetEnabled(false);
        EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
        EXPECT_FALSE(bar->IsDragging());
        EXPECT_FALSE(thumb->IsChecked());
        EXPECT_TRUE(thumb->HasInputFlag(eDialog::InputHitTest));
        EXPECT_EQ(thumb->Y(), 16 + 57) << "snapped to 4 of 10";
        EXPECT_EQ(Heard(kReleased), released + 1);
        // The drag is over before the button comes up. This release brings the button state back
        // for the move that follows.
        Button(0, false);
        bar->Show(true);
        bar->SetEnabled(true);
        // Had the drag gone on, this would give (150 - 5 - 16) / 144 of 10, which rounds to 9
        // instead of the 4 kept.
        MoveTo(108, 50 + 150);
        EXPECT_EQ(bar->GetValue(), value) << "no drag without the button";
        bar->Destroy();
    }
    // A listener destroying the widget on a value change in the middle of a drag.
    eScrollBar* bar = Bar(0, 10);
    // A soft link turns null once the dialog is gone, so the handler and the checks can ask for
    // the bar without touching a deleted object.
    SoftLink<eDialog> alive = bar;
    listener->onCommand = [&](const eCommandEvent& e) {
        if (e.command == kListen && alive.Get())
            alive->Destroy();
    };
    MoveTo(108, 50 + bar->Thumb()->Y() + 5);
    Button(0, true);
    ASSERT_EQ(GUI::GetMouseCapture(), bar);
    // Changes the value to 7, whose notification runs the handler that destroys the bar while it
    // is still handling the move.
    MoveTo(108, 50 + 120);
    Tick();
    EXPECT_EQ(alive.Get(), nullptr);
    EXPECT_EQ(GUI::GetMouseCapture(), nullptr);
    // Input after the destruction must find neither a capture nor a drag that still points to the
    // bar.
    MoveTo(108, 50 + 60);
    Button(0, false);
    // The handler holds a reference to the local soft link, so it has to go before the test
    // returns; the listener lives longer.
    listener->onCommand = nullptr;
}

// The width of this range is 4294967295, which an int32_t cannot hold. Widths, steps and rounding
// therefore need a wider type, or the value would jump from one limit to the other.
TEST_F(Scrollers, TheWidestRangeStepsDragsAndPlacesWithoutWrapping)
{
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min(), highest = std::numeric_limits<int32_t>::max();
    eScrollBar* bar = Bar(lowest, highest);
    bar->SetPage(1000);
    bar->SetFocusable(true);
    GUI::SetKeyboardFocus(bar);
    EXPECT_EQ(bar->GetValue(), 0) << "inside the range already";
    EXPECT_EQ(bar->Thumb()->Y(), 16 + 72) << "the middle";
    struct eCase
    {
        int32_t from;
        int key;
        int32_t to;
    };
    // A step or page starts at a limit or 5 short of it, where adding 1 or 1000 in 32 bits would
    // wrap. The last two cases jump across the whole range.
    for (const eCase& c : {eCase{highest, kDown, highest}, eCase{highest, kNext, highest}, eCase{highest - 5, kNext, highest},
                           eCase{lowest, kUp, lowest}, eCase{lowest, kPrior, lowest}, eCase{lowest + 5, kPrior, lowest},
                           eCase{lowest, kEnd, highest}, eCase{highest, kHome, lowest}}) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        bar->SetValue(c.from);
        Tap(c.key);
        EXPECT_EQ(bar->GetValue(), c.to);
    }
    bar->SetValue(highest);
    EXPECT_EQ(bar->Thumb()->Y(), 16 + 144);
    // Dragged to either end of the track.
    bar->SetValue(0);
    MoveTo(108, 50 + bar->Thumb()->Y() + 5);
    Button(0, true);
    ASSERT_TRUE(bar->IsDragging());
    MoveTo(108, 50 + 1000);
    EXPECT_EQ(bar->GetValue(), highest);
    MoveTo(108, 50 - 1000);
    EXPECT_EQ(bar->GetValue(), lowest);
    Button(0, false);
    EXPECT_EQ(bar->Thumb()->Y(), 16);
}

TEST_F(Scrollers, AThumbFillingTheTrackStaysAtItsStartAndADragGivesTheMinimum)
{
    eScrollBar* bar = Listened(GUI::NewScrollBar(desktop, true));
    bar->SetPosition(100, 50);
    // Two ends and the thumb fill the length exactly, so the travel is 0 and a pointer position
    // cannot be divided by it.
    bar->SetLength(16 + 16 + 24);
    bar->SetRange(0, 10);
    bar->SetValue(10);
    EXPECT_EQ(bar->GetTravel(), 0);
    EXPECT_EQ(bar->Thumb()->Y(), 16);
    MoveTo(108, 50 + 20);
    Button(0, true);
    // Without travel the drag's fraction counts as 0, so the value falls from 10 to the minimum
    // though the thumb stays at 16.
    MoveTo(108, 50 + 40);
    EXPECT_EQ(bar->GetValue(), 0);
    EXPECT_EQ(bar->Thumb()->Y(), 16);
    Button(0, false);
    bar->SetValue(10);
    // 20 - 16 - 16 - 24 is -36. Scaled by the full fraction of value 10 it would put the thumb at
    // -20, before the bar.
    bar->SetLength(20);
    EXPECT_LT(bar->GetTravel(), 0);
    EXPECT_EQ(bar->Thumb()->Y(), 16) << "a negative travel places it there too";
}

TEST_F(Scrollers, TheArrowsStepAtOnceThenAfter500msThenEvery50ms)
{
    eScrollBar* bar = Bar(0, 100);
    // 190 lies in the second arrow, which covers 184 to 199 of the bar's 200.
    MoveTo(108, 50 + 190);
    Button(0, true);
    EXPECT_EQ(bar->GetValue(), 1);
    RunUntil(g_now + 600);
    EXPECT_EQ(bar->GetValue(), 4) << "0, 500, 550 and 600 ms";
    Button(0, false);
    // A short press on the first arrow steps back once, from 4 to 3. The release adds no step, and
    // nothing of the earlier repeat is left running.
    MoveTo(108, 55);
    Button(0, true);
    Button(0, false);
    EXPECT_EQ(bar->GetValue(), 3);
}

TEST_F(Scrollers, TheSlidersFillerGrowsToTheValueAndADisabledSliderHidesItsThumb)
{
    eSlider* slider = Listened(GUI::NewSlider(desktop, false));
    slider->SetLength(104);
    slider->SetRange(-10, 10);
    EXPECT_EQ(slider->GetEndLength(), 4);
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(slider->Thumb()->X(), 4 + 43) << "the middle of a travel of 86";
    // Each call paints into a target of its own, so a pixel seen later cannot be left over from an
    // earlier picture.
    auto paint = [&] {
        eRefPtr<eSprite> target = Target(104, 16);
        GUI::ePaintContext context(*target);
        slider->OnPaint(context);
        return target;
    };
    // Into a buffer pictures are copied unscaled: the filler's 16 pixels from the first end.
    EXPECT_EQ(SpritePixel(*paint(), 10, 8), kFiller);
    EXPECT_EQ(SpritePixel(*paint(), 1, 8), kCap);
    slider->SetValue(-10);
    // The thumb now stands at 4 to 13 and yet pixel 10 shows the track, so OnPaint draws the
    // slider's own pictures and not the thumb.
    EXPECT_EQ(SpritePixel(*paint(), 10, 8), kTrack) << "at the minimum there is no filler";
    slider->SetEnabled(false);
    EXPECT_FALSE(slider->Thumb()->IsVisible());
    EXPECT_FALSE(slider->HasInputFlag(eDialog::InputFocusable));
    EXPECT_FALSE(slider->HasInputFlag(eDialog::InputHitTest));
    // Enabling has to bring back the thumb and the hit test that disabling took away, or the
    // slider could no longer be used with the mouse.
    slider->SetEnabled(true);
    EXPECT_TRUE(slider->Thumb()->IsVisible());
    EXPECT_TRUE(slider->HasInputFlag(eDialog::InputHitTest));
}

} // namespace
} // namespace GuiTest
