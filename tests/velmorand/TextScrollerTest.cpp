// The text scroller on the real headless device with the shipped faces: the
// spacing from the tallest line and the interval, a pixel every 50 ms by
// timer or one per painted frame, a bounded pool of labels for a long text,
// one finished notification, a restart on a new text or the same one again,
// a spacing that can never be 0, and the lines' glyphs on screen.
#include "GuiFrameFixture.h"

#include "game_ui/frontend/eTextScroller.h"
#include "gui/eDialogFactory.h"
#include "gui/ePaintContext.h"

#include <cmath>
#include <vector>
#include <string>

namespace {

using namespace GuiFrameTest;

class TextScroller : public GuiFrame
{
protected:
    static std::string Lines(int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "Line " + std::to_string(i) + "\n\n";
        return text;
    }
    // Counts notifications 3 of the scroller.
    struct eListener : eDialog
    {
        void OnCommand(const GUI::eCommandEvent& event) override { finished += event.command == 91; }
        int finished = 0;
    };
    eListener* Listen(eTextScroller* scroller)
    {
        auto* listener = new eListener();
        listener->OnCreate();
        listener->SetParent(desktop);
        scroller->MapNotify(listener, eTextScroller::kNotifyFinished, 91);
        return listener;
    }
};

TEST_F(TextScroller, SpacingIsTheTallestLineTimesTheInterval)
{
    const std::string style = "<s(14)c(ffffff)>";
    const int tallest = std::max(GUI::MeasureText("Dawn", style).y, GUI::MeasureText("<s(21)>Dusk", style).y);
    eTextScroller* scroller =
        eTextScroller::CreateWithText(desktop, "Dawn\n\n<s(21)>Dusk", {300, 200}, -1, style, -1.0f);
    EXPECT_EQ(scroller->LineHeight(), int(1.5f * float(tallest))) << "both lines share the tallest line's spacing";
    // The shipped 21-point face measures 20 pixels or so: 1.5 times that.
    eTextScroller* plain = eTextScroller::CreateWithText(desktop, "Credits", {300, 200}, -1, "", -1.0f);
    const int h = GUI::MeasureText("Credits", eTextScroller::kDefaultStyle).y;
    EXPECT_EQ(plain->LineHeight(), int(1.5f * float(h)));
    EXPECT_EQ(plain->TextStyle(), "<f(impact)s(21)c(0 0 0)>");
    // The shipped "impact" face is the bold cut: wider than the default face.
    EXPECT_GT(GUI::MeasureText("Credits", "<f(impact)s(21)>").x, GUI::MeasureText("Credits", "<s(21)>").x);
    EXPECT_EQ(GUI::MeasureText("Credits", "<f(arial_hq)s(14)>"), GUI::MeasureText("Credits", "<s(14)>"));
    eTextScroller* doubled = eTextScroller::CreateWithText(desktop, "Credits", {300, 200}, -1, "", 2.0f);
    EXPECT_EQ(doubled->LineHeight(), 2 * h);
    // A zero interval would make lines 0 pixels apart and the pool without end.
    eTextScroller* flat = eTextScroller::CreateWithText(desktop, "Credits", {300, 40}, -1, "", 0.0f);
    EXPECT_EQ(flat->LineHeight(), 1);
    EXPECT_LE(flat->LabelCount(), 40u + 2u);
}

TEST_F(TextScroller, APixelEveryFiftyMillisecondsAndAtMostTheBoundOfLabels)
{
    eTextScroller* scroller = eTextScroller::CreateWithText(desktop, Lines(10000), {400, 300}, -1, "", -1.0f);
    EXPECT_EQ(scroller->Speed(), 50);
    EXPECT_EQ(scroller->Offset(), 300) << "the first line starts below the bottom edge";
    const size_t bound = size_t(std::ceil(300.0 / scroller->LineHeight())) + 2;
    EXPECT_LE(scroller->LabelCount(), bound);
    // One pixel per step, a step every 50 ms (a timer fires on the clock
    // task's next 10 ms step, so at most one step late).
    std::vector<int64_t> moved;
    int last = scroller->Offset();
    for (int i = 0; i < 300; ++i) {
        RunFor(10);
        if (scroller->Offset() != last) {
            EXPECT_EQ(scroller->Offset(), last - 1);
            last = scroller->Offset();
            moved.push_back(g_now);
        }
        EXPECT_LE(scroller->LabelCount(), bound);
    }
    ASSERT_GE(moved.size(), 40u);
    for (size_t i = 1; i < moved.size(); ++i) {
        EXPECT_GE(moved[i] - moved[i - 1], 50);
        EXPECT_LE(moved[i] - moved[i - 1], 60);
    }
    for (int i = 0; i < 40; ++i) {
        RunFor(250);
        EXPECT_LE(scroller->LabelCount(), bound);
    }
    // A line wholly inside has its own label at its place.
    int shown = 0;
    for (size_t i = 0; i < scroller->LineCount(); ++i) {
        const int y = scroller->Offset() + int(i) * scroller->LineHeight();
        if (y < 0 || y + scroller->LineHeight() > 299)
            continue;
        ++shown;
        ASSERT_NE(scroller->LabelOf(i), nullptr) << i;
        EXPECT_EQ(scroller->LabelOf(i)->Position(), (Point2i{0, y}));
        EXPECT_TRUE(scroller->LabelOf(i)->IsVisible());
    }
    EXPECT_GT(shown, 2);
    // A new text starts again from the bottom.
    scroller->SetText(Lines(3));
    EXPECT_EQ(scroller->Offset(), 300);
    EXPECT_LT(scroller->LineCount(), 10u);
}

TEST_F(TextScroller, WithoutTheTimerItStepsOncePerPaintedFrame)
{
    eTextScroller* scroller = eTextScroller::Create(desktop, -1, "<s(14)c(ffffff)>", -1.0f);
    scroller->SetScrollByTimer(false);
    scroller->SetSize(300, 200);
    scroller->SetText(Lines(5));
    RunFor(500);
    EXPECT_EQ(scroller->Offset(), 200) << "no timer runs";
    (void)Frame();
    (void)Frame();
    (void)Frame();
    EXPECT_EQ(scroller->Offset(), 197);
}

TEST_F(TextScroller, TheLastLineLeavingTheTopSendsOneNotification)
{
    eTextScroller* scroller = eTextScroller::Create(desktop, 10, "<s(14)c(ffffff)>", -1.0f);
    scroller->SetSize(200, 40);
    scroller->SetText("One\n\nTwo");
    eListener* listener = Listen(scroller);
    // The window's height and every line's spacing, one pixel per step.
    const int travel = 40 + int(scroller->LineCount()) * scroller->LineHeight();
    RunFor(10 * (travel - 2));
    EXPECT_EQ(listener->finished, 0);
    RunFor(20 * travel);
    EXPECT_EQ(listener->finished, 1);
    EXPECT_EQ(scroller->Offset(), -int(scroller->LineCount()) * scroller->LineHeight());
    RunFor(1000);
    EXPECT_EQ(listener->finished, 1) << "once, and no timer runs after it";
    for (size_t i = 0; i < scroller->LineCount(); ++i)
        EXPECT_EQ(scroller->LabelOf(i), nullptr) << "every label back in the pool";
}

TEST_F(TextScroller, PaintedFramesPastTheEndSendNoFurtherNotification)
{
    eTextScroller* scroller = eTextScroller::Create(desktop, -1, "<s(14)c(ffffff)>", -1.0f);
    scroller->SetScrollByTimer(false);
    scroller->SetSize(200, 10);
    scroller->SetText("One");
    eListener* listener = Listen(scroller);
    const int travel = 10 + int(scroller->LineCount()) * scroller->LineHeight();
    for (int i = 0; i < travel + 20; ++i) {
        (void)Frame();
        RunFor(10);
    }
    EXPECT_EQ(scroller->Offset(), -int(scroller->LineCount()) * scroller->LineHeight());
    EXPECT_EQ(listener->finished, 1) << "one notification, however many frames follow";
    // A new text scrolls and finishes again.
    scroller->SetText("Two");
    for (int i = 0; i < travel + 20; ++i) {
        (void)Frame();
        RunFor(10);
    }
    EXPECT_EQ(listener->finished, 2);
}

// The same text again restarts it as a new one does: from the bottom while
// it scrolls, and once more after it finished, with a notification each
// time; other dialogs still ignore an equal text.
TEST_F(TextScroller, TheSameTextAgainRestartsFromTheBottom)
{
    eTextScroller* scroller = eTextScroller::Create(desktop, 10, "<s(14)c(ffffff)>", -1.0f);
    scroller->SetSize(200, 40);
    scroller->SetText("One\n\nTwo");
    eListener* listener = Listen(scroller);
    const int travel = 40 + int(scroller->LineCount()) * scroller->LineHeight();
    RunFor(10 * travel / 2);
    ASSERT_LT(scroller->Offset(), 40);
    ASSERT_GT(scroller->LabelCount(), 2u);
    const size_t lines = scroller->LineCount(), labels = scroller->LabelCount();
    scroller->SetText("One\n\nTwo");
    EXPECT_EQ(scroller->Offset(), 40) << "back below the bottom edge";
    EXPECT_EQ(scroller->LineCount(), lines);
    EXPECT_EQ(scroller->LabelCount(), labels) << "the pool made again, not added to";
    for (size_t i = 0; i < lines; ++i)
        EXPECT_EQ(scroller->LabelOf(i), nullptr) << "every line below the window again";
    // The whole way from the bottom: not finished at the time the first run would have.
    RunFor(10 * (travel - travel / 2) + 100);
    EXPECT_EQ(listener->finished, 0);
    RunFor(20 * travel);
    EXPECT_EQ(listener->finished, 1);
    // Finished, the same text rolls through once more (a step every 10 to 20 ms).
    scroller->SetText("One\n\nTwo");
    EXPECT_EQ(scroller->Offset(), 40);
    RunFor(30 * travel);
    EXPECT_EQ(listener->finished, 2);

    // A plain label given its own text again is left as it is.
    struct eCounting : eStaticText
    {
        void OnTextChanged() override
        {
            eStaticText::OnTextChanged();
            ++changes;
        }
        int changes = 0;
    };
    auto* label = new eCounting();
    label->OnCreate();
    label->SetParent(desktop);
    label->SetText("Dawn");
    label->SetText("Dawn");
    EXPECT_EQ(label->changes, 1);
}

TEST_F(TextScroller, AHugeIntervalIsAHugeSpacingNotAnOverflow)
{
    eTextScroller* huge = eTextScroller::CreateWithText(desktop, "Dawn\nDusk", {300, 600}, -1, "", 1e12f);
    EXPECT_GT(huge->LineHeight(), 600) << "one line's spacing is taller than the window";
    EXPECT_LE(huge->LabelCount(), 3u);
    // No spacing at all (a NaN interval) is the least spacing, with the pool still bounded.
    eTextScroller* none = eTextScroller::CreateWithText(desktop, "Dawn", {300, 40}, -1, "", std::nanf(""));
    EXPECT_EQ(none->LineHeight(), 1);
    EXPECT_LE(none->LabelCount(), 40u + 2u);
}

TEST_F(TextScroller, LinesAndTheirPartsReachTheScreen)
{
    eTextScroller* scroller = eTextScroller::Create(desktop, 20, "<s(14)c(ffffff)>", -1.0f);
    scroller->SetPosition(100, 100);
    scroller->SetSize(300, 100);
    scroller->SetText(Lines(20));
    RunFor(20 * 150);
    const std::vector<uint32_t> frame = Frame();
    int inked = 0;
    for (int y = 100; y < 200; ++y)
        for (int x = 100; x < 400; ++x)
            inked += Brightness(At(frame, x, y)) > 500;
    EXPECT_GT(inked, 40) << "white glyphs inside the window";
    int outside = 0;
    for (int y = 205; y < 300; ++y)
        for (int x = 100; x < 400; ++x)
            outside += Brightness(At(frame, x, y)) > 500;
    EXPECT_EQ(outside, 0) << "nothing below the window";
    // Made by name, as page scripts do.
    eDialog* named = GUI::CreateDialog("text_scroller", desktop);
    ASSERT_NE(dynamic_cast<eTextScroller*>(named), nullptr);
    EXPECT_EQ(static_cast<eTextScroller*>(named)->Speed(), 50);
}

} // namespace
