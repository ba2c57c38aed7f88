// The ready-made boxes: their sizes and titles, the input box's text on any
// result, the select box's preselection, double click and refused accept,
// its scroll bar decided once, and its saved selection; groups and the
// ranges progress bars fill; frames and labels placed around a dialog.
#include "PictureFixture.h"

#include "gui/eButton.h"
#include "gui/eGroup.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eScroller.h"
#include "gui/eStandardBoxes.h"
#include "gui/eStaticText.h"
#include "platform/input/eInputDevice.h"

namespace GuiTest {
namespace {

constexpr int kX = 45, kCommandResult = 50;

// Gives the tests the box and scroll bar skins and an owner that collects the boxes' results: the
// code through Result, and the text through resultText.
class StandardBoxes : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        PutDialogBoxSkin();
        PutScrollBarSkin();
        owner = NewProbe(desktop, 0, 0, 1, 1, "owner");
        owner->onCommand = [this](const GUI::eCommandEvent& event) {
            // The text is copied while the command is being handled, since the box that sent it
            // may be gone by the time a test looks.
            if (event.command == kCommandResult && event.source)
                resultText = event.source->Text();
        };
    }
    void TearDown() override
    {
        // Saved selections outlive their boxes, so they are dropped here; otherwise a later test's
        // box could start with this test's row.
        GUI::ResetDialogStates();
        PictureFixture::TearDown();
    }
    template <class T>
    T* Listen(T* box)
    {
        // Mapped with -1 and not with one notification number, so that ok, cancel and yes arrive
        // as the same command and differ in the code.
        box->MapNotify(owner, -1, kCommandResult);
        return box;
    }
    // Searches from the newest command back, so a later box's result hides an earlier one. 0 means
    // that no result has arrived.
    intptr_t Result() const
    {
        for (auto it = owner->commands.rbegin(); it != owner->commands.rend(); ++it)
            if (it->command == kCommandResult)
                return it->code;
        return 0;
    }
    // Gives the two clicks explicit times 10 apart, with the releases 5 after the presses, so that
    // the double click does not depend on how fast the test runs. The four events are queued first
    // and handled in one poll.
    void DoubleClick(const Point2i& at)
    {
        MoveTo(at.x, at.y);
        for (uint32_t t : {5000000u, 5000010u}) {
            Platform::Input::InjectMouseButton(0, true, t);
            Platform::Input::InjectMouseButton(0, false, t + 5);
        }
        Input::PollDevices();
    }

    eProbe* owner = nullptr;
    std::string resultText = "<none>";
};

TEST_F(StandardBoxes, AMessageBoxForAnEmptyTextIsOneHundredTwentyWideWithItsOkCentred)
{
    eMessageBox* box = GUI::NewMessageBox("");
    EXPECT_EQ(box->Width(), 120);
    EXPECT_EQ(box->GetTitle(), "Message");
    eDialog* ok = box->FindDialog("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->X(), (120 - ok->Width()) / 2);
    EXPECT_EQ(ok->Y() + ok->Height(), box->Height() - 15);
    EXPECT_EQ(GUI::GetKeyboardFocus(), ok);
    eMessageBox* wide = GUI::NewMessageBox("A message long enough to be wider than the least width");
    EXPECT_GT(wide->Width(), 120);
    // The first box is still open, so the second is moved 30 from its centred place instead of
    // covering it.
    EXPECT_EQ(wide->Position().x, (640 - wide->Width()) / 2 + 30) << "cascaded into the second slot";
}

TEST_F(StandardBoxes, AConfirmBoxPlacesNoRightOfTheMiddleAndYesBesideIt)
{
    eConfirmBox* box = Listen(GUI::NewConfirmBox("Leave the battle?"));
    EXPECT_EQ(box->GetTitle(), "Confirm");
    eDialog* yes = box->FindDialog("yes");
    eDialog* no = box->FindDialog("no");
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(no->X() + no->Width(), box->Width() / 2 + 30);
    EXPECT_EQ(no->Y() + no->Height(), box->Height() - 20);
    // Laid out from the right: No ends 30 past the middle, and Yes ends 10 before No begins.
    EXPECT_EQ(yes->X() + yes->Width() + 10, no->X());
    EXPECT_EQ(box->Position(), (Point2i{(640 - box->Width()) / 2, (480 - box->Height()) / 2}));
    EXPECT_EQ(GUI::GetKeyboardFocus(), yes);
    // Yes has the focus, so Enter presses it and the box answers 5.
    Tap(kEnter);
    Tick();
    EXPECT_EQ(Result(), 5);
}

TEST_F(StandardBoxes, AnInputBoxCarriesTheTypedTextWhateverItsResult)
{
    for (int key : {kEscape, kEnter}) {
        eInputBox* box = Listen(GUI::NewInputBox("Name", "Sam"));
        EXPECT_EQ(box->GetTitle(), "Input");
        auto* line = dynamic_cast<eInputLine*>(box->FindDialog("name"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->Width(), 200);
        EXPECT_EQ(GUI::GetKeyboardFocus(), line);
        EXPECT_EQ(line->GetSelection(), (std::pair<int32_t, int32_t>{0, 3})) << "the whole text selected";
        // The preset text is wholly selected, so the first typed letter replaces "Sam" and does
        // not follow it.
        Tap(kX);
        EXPECT_EQ(line->Text(), "x");
        Tap(key);
        Tick();
        // Escape gives 4 and Enter 3, and both carry the typed text, so a listener has to look at
        // the code to know whether it was accepted.
        EXPECT_EQ(Result(), key == kEscape ? 4 : 3);
        EXPECT_EQ(resultText, "x") << "the box's text when the result went out";
    }
}

TEST_F(StandardBoxes, ASelectBoxTakesTheLaterOfTwoPreselectedRowsAndAcceptsADoubleClick)
{
    eSelectBox* box = Listen(GUI::NewSelectBox("Map", {"north", "south", "north", "east"}, "north"));
    EXPECT_EQ(box->GetTitle(), "Map");
    EXPECT_EQ(box->Size(), (Point2i{300, 250}));
    eListbox* list = box->List();
    // "north" stands in rows 0 and 2, and the preselection ends on the later one.
    EXPECT_EQ(list->Selected(), 2);
    EXPECT_EQ(box->Text(), "north");
    EXPECT_TRUE(box->FindDialog("ok")->IsEnabled());
    EXPECT_FALSE(list->ScrollBar()->IsVisible()) << "4 texts fit the 10 rows";
    // 16 rows no longer fit the 10 shown, but the bar's visibility was settled from the 4 texts
    // the box was made with.
    for (int i = 0; i < 12; ++i)
        list->AddItem("more", -1);
    EXPECT_FALSE(list->ScrollBar()->IsVisible()) << "decided once";
    DrawFrame();
    eListboxItem* south = list->GetItem(1);
    // The double click does two things: it selects row 1 in place of row 2, and it accepts the box
    // with that row's text.
    DoubleClick(south->ToScreen({10, 5}));
    Tick();
    EXPECT_EQ(Result(), 3);
    EXPECT_EQ(resultText, "south");
}

TEST_F(StandardBoxes, ASelectBoxCannotBeAcceptedWithoutASelection)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i)
        texts.push_back("row " + std::to_string(i));
    eSelectBox* box = Listen(GUI::NewSelectBox("Pick", texts, "not there"));
    EXPECT_TRUE(box->List()->ScrollBar()->IsVisible()) << "12 texts, 10 rows";
    EXPECT_EQ(box->List()->Selected(), -1);
    eDialog* ok = box->FindDialog("ok");
    EXPECT_FALSE(ok->IsEnabled());
    EXPECT_EQ(GUI::GetKeyboardFocus(), box->List());
    // Sends the accept command past the disabled button, so the box itself has to refuse it. The
    // same command goes through below once a row is selected.
    box->SendCommand(3, nullptr);
    Tick();
    EXPECT_EQ(Result(), 0);
    box->List()->SetSelected(4);
    EXPECT_TRUE(ok->IsEnabled());
    EXPECT_EQ(box->Text(), "row 4");
    box->SendCommand(3, nullptr);
    Tick();
    EXPECT_EQ(Result(), 3);
}

TEST_F(StandardBoxes, ASelectBoxKeepsItsSelectionUnderItsName)
{
    const std::vector<std::string> texts{"a", "b", "c"};
    eSelectBox* box = GUI::NewSelectBox("Pick", texts, "c");
    box->SetStateName(eTag("picker"));
    // The selection is saved even though the box closes with 4, the code Escape gives an input
    // box.
    box->Close(4);
    Tick();
    eSelectBox* again = GUI::NewSelectBox("Pick", {"a", "b"}, "");
    // The saved row is taken up when the name is set, after the box was made without a
    // preselection. Row 2 is past the end of two rows, so it is lowered to 1.
    again->SetStateName(eTag("picker"));
    EXPECT_EQ(again->List()->Selected(), 1) << "the saved 2 limited to the last row";
    EXPECT_NE(GUI::GetDialogState(eTag("select_box"), eTag("picker")), nullptr);
}

TEST_F(StandardBoxes, ProgressBarsFillTheirRangesClampedToTheBar)
{
    eProgressBar* bar = GUI::NewProgressBar(desktop, false, 0xff00ff00u, {100, 10}, {0, 0});
    bar->SetValue(0.5f);
    ASSERT_EQ(bar->Ranges().size(), 1u);
    // The right and bottom edges are exclusive, so half of 100 gives 0 to 50 and covers 50
    // columns.
    EXPECT_EQ(bar->Ranges()[0].rect, (eIntRect{0, 0, 50, 10})) << "x 0 .. 49";
    EXPECT_EQ(bar->Ranges()[0].colour, 0xff00ff00u);
    bar->SetValue(3.0f);
    EXPECT_EQ(bar->Value(), 1.0f) << "lowered to the maximum";
    EXPECT_EQ(bar->Ranges()[0].rect, (eIntRect{0, 0, 100, 10}));
    bar->SetValue(-0.5f);
    EXPECT_TRUE(bar->Ranges().empty()) << "a value below 0 fills nothing";
    // With a maximum of 0 the share of the bar would be 0 / 0, so this case has to be caught
    // before the division.
    bar->SetMaximum(0.0f);
    bar->SetValue(0.0f);
    EXPECT_TRUE(bar->Ranges().empty()) << "no maximum, no division by it";

    eProgressBar* tall = GUI::NewProgressBar(desktop, true, 0xffffffffu, {8, 40}, {0, 0});
    tall->SetValue(0.25f);
    // A vertical bar fills upward: a quarter of 40 is 10 rows, from y 30 to the bottom edge at 40.
    EXPECT_EQ(tall->Ranges()[0].rect, (eIntRect{0, 30, 8, 40})) << "the bottom 10 rows";

    eProgressBarMulti* stacked = GUI::NewProgressBarMulti(desktop, false, 0xff0000ffu, {100, 10}, {0, 0});
    stacked->SetValue(0.3f);
    // A segment gives the point where it ends, not its own length, and starts where the one before
    // it ended: 0.5 after a value of 0.3 fills 30 to 50. An end of 0.6 after 0.8 has nothing to
    // fill, and the next segment still starts at 80.
    stacked->AddSegment(0xffaa0000u, 0.5f);
    stacked->AddSegment(0xff00aa00u, 0.8f);
    stacked->AddSegment(0xff0000aau, 0.6f);
    stacked->AddSegment(0xffaaaaaau, 1.0f);
    const std::vector<eProgressBar::eRange> ranges = stacked->Ranges();
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_EQ(ranges[0].rect, (eIntRect{0, 0, 30, 10}));
    EXPECT_EQ(ranges[1].rect, (eIntRect{30, 0, 50, 10}));
    EXPECT_EQ(ranges[2].rect, (eIntRect{50, 0, 80, 10}));
    EXPECT_EQ(ranges[3].rect, (eIntRect{80, 0, 100, 10})) << "the segment out of order added nothing";
    EXPECT_EQ(ranges[3].colour, 0xffaaaaaau);
}

TEST_F(StandardBoxes, AGroupShowsItsCaptionOnTheTopEdgeAndFramesAndLabelsStandAroundADialog)
{
    eGroup* group = GUI::NewGroup(desktop, "", {10, 10});
    group->SetSize(200, 100);
    EXPECT_FALSE(group->Caption()->IsVisible());
    group->SetText("Orders");
    ASSERT_TRUE(group->Caption()->IsVisible());
    // Half the caption's height. The frame starts that far down and is that much shorter, so its
    // top edge runs through the middle of the caption.
    const int a = group->Caption()->Height() / 2;
    ASSERT_GT(a, 0);
    EXPECT_EQ(group->Caption()->X(), (200 - group->Caption()->Width()) / 2);
    EXPECT_EQ(group->Frame()->Position(), (Point2i{0, a}));
    EXPECT_EQ(group->Frame()->Size(), (Point2i{200, 100 - a}));
    EXPECT_EQ(group->Client()->Position(), (Point2i{a, 3 * a}));

    eProbe* field = NewProbe(desktop, 10, 10, 100, 50, "field");
    // The frame stands 2 pixels outside the field on each side: it starts at 10 - 2 = 8 and is 100
    // + 4 wide. It is a sibling of the field, not a child, and takes no hits.
    eDialog* frame = GUI::NewFrame(field, 2);
    EXPECT_EQ(frame->Position(), (Point2i{8, 8}));
    EXPECT_EQ(frame->Size(), (Point2i{104, 54}));
    EXPECT_EQ(frame->Parent(), desktop);
    EXPECT_FALSE(frame->HasInputFlag(eDialog::InputHitTest));

    eStaticText* label = GUI::AddLabel(field, "Speed", true);
    EXPECT_EQ(label->X(), 10);
    // The label takes the field's old place, and the field moves right by the label's width and a
    // gap of 4.
    EXPECT_EQ(field->Position(), (Point2i{10 + label->Width() + 4, 10}));
    EXPECT_EQ(label->Y(), 10 + (50 - label->Height()) / 2);
    eStaticText* above = GUI::AddLabel(field, "Range", false);
    // With false the label goes above, and the field moves down below it with the same gap of 4.
    EXPECT_EQ(field->Y(), above->Y() + above->Height() + 4);
}

} // namespace
} // namespace GuiTest
