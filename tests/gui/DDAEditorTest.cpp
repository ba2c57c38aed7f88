// The property editor over a reflected object: rows by path with the
// presence marker on its folder's row, the name column limits, the edit
// cycle of every value editor (committed when another row is selected or by
// the editor's own report), apply by path with its refusals, the row that is
// applied at once keeping the tree's state, and the drawn check box read
// back from the tree view's buffer.
#include "DDAEditorFixture.h"

#include "core/eLogStream.h"
#include "data/eDDAPack.h"
#include "gui/eCheckbox.h"
#include "gui/eCombobox.h"
#include "gui/eDialogHandler.h"
#include "gui/eGroup.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eScroller.h"
#include "gui/eTreeView.h"
#include "gui/ePaintContext.h"
#include "gui/eStaticText.h"

#include <limits>

namespace GuiTest {
namespace {

using GUI::eDDAEditor;
using GUI::eDDAPropertyRow;

class DDAEditors : public DDAEditorFixture
{
protected:
    // Lit pixels of a row's value text, read back from the row's own buffer.
    int LitValuePixels(GUI::eDDAEditor* editor, const char* path)
    {
        eTreeViewItem* row = editor->Properties()->FindRowItem(RowOf(editor, path));
        eDialog* view = row ? row->FindDialog("background/view") : nullptr;
        // A missing view or buffer gives -1, so that it cannot be mistaken for a value text that
        // is there but lights no pixel, which gives 0.
        if (!view || !row->Buffer())
            return -1;
        // Goes through screen coordinates, since the view may lie several dialogs deep inside the
        // row whose buffer is read.
        const Point2i at = row->ToLocal(view->ToScreen({0, 0}));
        int lit = 0;
        for (int y = at.y; y < at.y + view->Height(); ++y)
            for (int x = at.x; x < at.x + view->Width(); ++x)
                lit += (SpritePixel(*row->Buffer(), row->Buffer()->GetSourceRect().left + x,
                                                    row->Buffer()->GetSourceRect().top + y) >> 24) != 0;
        return lit;
    }


    // Made anew for each test, so values written by one Apply() do not reach the next test.
    eEditedObject object;
};

TEST_F(DDAEditors, RowsFollowThePathsAndAPresenceMarkerSitsOnItsFolder)
{
    eDDAEditor* editor = NewEditor(&object);
    std::vector<std::string> rows;
    // Writes a row as its path, followed by "=" and its name when it has one. The names turn out
    // to be property row numbers, as in "depth" with 6.
    for (int32_t i = 0; i < editor->Tree()->ItemCount(); ++i) {
        eTreeViewItem* row = editor->Tree()->Row(i);
        rows.push_back(row->Path().ToText() + (row->Name().empty() ? "" : "=" + row->Name()));
    }
    // The marker's row number is asked for rather than written down, then used in the expected
    // text of the folder: "group/=" and the number.
    const int marker = RowOf(editor, "group/");
    ASSERT_GE(marker, 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"flag=0", "name=1", "fruit=2", "tags=3", "level=4",
                                              "group/=" + std::to_string(marker), "group/depth=6",
                                              "group/rebuild=7", "extra=8"}));
    eTreeViewItem* folder = editor->Tree()->FindItem(DDA::ePropertyPath("group/"));
    EXPECT_NE(folder->FindDialog("background"), nullptr) << "the marker's value shows on the folder row";
    EXPECT_NE(Widget(editor, "flag", "check"), nullptr);
    EXPECT_EQ(editor->Tree()->Selected(), 0) << "the first row is selected and its editor open";
}

TEST_F(DDAEditors, ASavedNameWidthIsKeptInsideTheSplitterLimits)
{
    eDDAEditor* editor = NewEditor(&object);
    ASSERT_NE(editor->Properties()->Splitter(), nullptr);
    // With the editor's default width of 300, a saved 10 is raised to 45, a saved 400 is lowered
    // to 250, and 120 lies between the limits and stays.
    const int width = editor->Width();
    struct Case
    {
        int saved, shown;
    };
    for (const Case c : {Case{10, 45}, Case{width + 100, width - 50}, Case{120, 120}}) {
        GUI::eDDAEditorState state;
        state.nameWidth = c.saved;
        // Each case starts from an emptied editor that browses the object again, so the width of
        // the case before cannot stand in for the restored one.
        editor->Clear();
        editor->Browse(object);
        editor->RestoreState(&state);
        EXPECT_EQ(editor->Properties()->NameWidth(), c.shown) << c.saved;
        // The splitter has to agree with the name width; a limit applied to just one of them would
        // fail here.
        EXPECT_EQ(editor->Properties()->Splitter()->GetPosition(), c.shown);
    }
}

TEST_F(DDAEditors, TheCheckBoxRowIsClickedCommittedAndApplied)
{
    eDDAEditor* editor = NewEditor(&object);
    // A frame is drawn before the place of the check box is worked out for the click.
    DrawFrame();
    eDialog* check = Widget(editor, "flag", "check");
    ASSERT_NE(check, nullptr);
    // The middle of the check box in screen coordinates, which is what Click() takes.
    const Point2i at = check->ToScreen({check->Width() / 2, check->Height() / 2});
    Click(at.x, at.y);
    // The value editor's report is handled in the tick, so the row is still without its change
    // before this.
    Tick();
    const eDDAPropertyRow& row = editor->Properties()->Rows()[size_t(RowOf(editor, "flag"))];
    EXPECT_TRUE(row.flags & eDDAPropertyRow::Changed);
    EXPECT_STREQ(row.text.c_str(), "1") << "the layer's text of true";
    EXPECT_FALSE(object.flag) << "nothing is written before Apply";
    // A null argument is enough here: the changed row is written back to the object and success is
    // answered.
    EXPECT_TRUE(editor->Apply(nullptr));
    EXPECT_TRUE(object.flag);
}

TEST_F(DDAEditors, SelectingAnotherRowCommitsTheOpenInputEdit)
{
    eDDAEditor* editor = NewEditor(&object);
    Select(editor, "name");
    auto* line = dynamic_cast<eInputLine*>(Widget(editor, "name", "background/browser"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Text(), "abc");
    EXPECT_EQ(Widget(editor, "name", "background/browser_button"), nullptr) << "no browser, no button";
    DrawFrame();
    // Tap() sends its key to whatever has the focus, so the focus is set and then asserted before
    // typing.
    GUI::SetKeyboardFocus(line);
    ASSERT_EQ(GUI::GetKeyboardFocus(), line);
    // Puts the caret behind the three letters, so that the typed letter makes "abca" and not
    // "aabc".
    line->SetCaret(3);
    Tap(kA);
    Tick();
    // After the tick the edit is known to belong to this row but is not yet committed; the
    // selection below does that.
    EXPECT_EQ(editor->Properties()->PendingRow(), RowOf(editor, "name"));
    // Selecting another row closes the input line and puts its text into the old row. The object
    // itself still waits for Apply().
    Select(editor, "fruit");
    EXPECT_EQ(Widget(editor, "name", "background/browser"), nullptr) << "the old row's editor is closed";
    const eDDAPropertyRow& row = editor->Properties()->Rows()[size_t(RowOf(editor, "name"))];
    EXPECT_TRUE(row.flags & eDDAPropertyRow::Changed);
    EXPECT_STREQ(row.text.c_str(), "abca");
    EXPECT_TRUE(editor->Apply(nullptr));
    EXPECT_EQ(object.name, "abca");
}

TEST_F(DDAEditors, EscapeInTheInputLineRestoresTheText)
{
    eDDAEditor* editor = NewEditor(&object);
    Select(editor, "name");
    auto* line = dynamic_cast<eInputLine*>(Widget(editor, "name", "background/browser"));
    ASSERT_NE(line, nullptr);
    DrawFrame();
    GUI::SetKeyboardFocus(line);
    // Types one letter and takes it back. Where the caret stands does not matter, since the whole
    // text is restored.
    Tap(kD);
    Tap(kEscape);
    Tick();
    EXPECT_EQ(line->Text(), "abc");
    // Moving the selection would commit an open edit, so the missing Changed flag shows that
    // Escape left nothing to commit.
    Select(editor, "fruit");
    EXPECT_FALSE(editor->Properties()->Rows()[size_t(RowOf(editor, "name"))].flags & eDDAPropertyRow::Changed);
}

TEST_F(DDAEditors, TheComboOffersTheChoicesAndCommitsTheChosenOne)
{
    eDDAEditor* editor = NewEditor(&object);
    Select(editor, "fruit");
    auto* combo = dynamic_cast<eCombobox*>(Widget(editor, "fruit", "background/browser"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetSelected(), 1) << "the row's value is chosen";
    EXPECT_FALSE(combo->IsEditable());
    // Choosing from the list is a complete edit: after one tick the row holds "apple" without
    // another row being selected.
    combo->Select(0);
    Tick();
    EXPECT_STREQ(editor->Properties()->Rows()[size_t(RowOf(editor, "fruit"))].text.c_str(), "apple");
    EXPECT_EQ(GUI::GetKeyboardFocus(), editor->Tree()) << "the focus goes back to the tree";
    EXPECT_TRUE(editor->Apply(nullptr));
    EXPECT_EQ(object.fruit, "apple");
}

TEST_F(DDAEditors, TheSetShowsTheCheckedWordsAndCommitsThemInChoiceOrder)
{
    eDDAEditor* editor = NewEditor(&object);
    Select(editor, "tags");
    auto* set = dynamic_cast<eComboboxSet*>(Widget(editor, "tags", "background/browser"));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetCount(), 3);
    std::vector<std::string> checked;
    // The first child of a list item is its swatch, and its name tells the state: "checked" or
    // empty. The value "a c" thus gives checked, empty, checked.
    for (int32_t i = 0; i < 3; ++i)
        checked.push_back(set->GetItem(i)->GetChild(0)->Name());
    EXPECT_EQ(checked, (std::vector<std::string>{"checked", "", "checked"}));
    EXPECT_EQ(set->Face()->Text(), "a c");
    // A press on b's swatch.
    GUI::eCommandEvent press;
    // The event is built by hand and given to OnCommand() directly, so no open list or mouse
    // position is needed. Its source must be the swatch itself.
    press.command = eDDAValueEditor::kCommandWidget;
    press.kind = GUI::kCommandMouse;
    press.source = set->GetItem(1)->GetChild(0);
    editor->OnCommand(press);
    // The new word takes its place between the other two, because the text is put together in the
    // order of the choices and not in the order of the clicks.
    EXPECT_EQ(set->Face()->Text(), "a b c");
    // Closing the list commits.
    GUI::eCommandEvent closed;
    // Imitates the list being closed. Though the code is named for cancelling, for a set it means
    // that the checked words are taken.
    closed.code = eCombobox::kNotifyCancelled;
    closed.command = -1;
    closed.source = set;
    editor->OnCommand(closed);
    Tick();
    EXPECT_TRUE(editor->Apply(nullptr));
    EXPECT_EQ(object.tags, "a b c");
}

TEST_F(DDAEditors, TheSliderMapsTheRangeOntoItsPositions)
{
    eDDAEditor* editor = NewEditor(&object);
    auto* slider = dynamic_cast<eSlider*>(Widget(editor, "level", "background/slider"));
    ASSERT_NE(slider, nullptr);
    // (25 - 10) / (20 - 10) is 1.5, which would be position 150, so it is held at 100.
    EXPECT_EQ(slider->GetValue(), 100) << "25 over 10..20 stands at the end";
    EXPECT_FALSE(slider->IsEnabled()) << "until its row is current";
    Select(editor, "level");
    // Looked up again after the selection, as the widget under this path need not be the one found
    // before.
    slider = dynamic_cast<eSlider*>(Widget(editor, "level", "background/slider"));
    ASSERT_TRUE(slider->IsEnabled());
    // Position 50 stands for 10 + 0.5 * (20 - 10), the 15 expected in the object below.
    slider->SetValue(50);
    Tick();
    Select(editor, "flag");
    EXPECT_TRUE(editor->Apply(nullptr));
    EXPECT_FLOAT_EQ(object.level, 15.0f);
    // (12.5 - 10) / 10 is a quarter of the way, hence 25. The 0 in the next check lies below the
    // range and is held at its start.
    EXPECT_EQ(eDDAValueEditorSlider::PositionOf(12.5f, {10.0f, 20.0f}), 25);
    EXPECT_EQ(eDDAValueEditorSlider::PositionOf(0.0f, {10.0f, 20.0f}), 0);
}

TEST_F(DDAEditors, AnyValueAndRangeGiveASliderPositionFrom0To100)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value, minimum, maximum;
        int position;
    };
    // A NaN anywhere, a reversed range and a finite value over an infinite bound all give 0. In
    // the range -3e38 to 3e38 the width of 6e38 is more than a float can hold, yet 0 must come out
    // in the middle at 50 and 2.9e38 at 5.9 / 6, cut to 98.
    const Case cases[] = {
        {nan, 10.0f, 20.0f, 0},
        {15.0f, nan, 20.0f, 0},
        {15.0f, 10.0f, nan, 0},
        {nan, nan, nan, 0},
        {inf, 10.0f, 20.0f, 100},
        {-inf, 10.0f, 20.0f, 0},
        {15.0f, 10.0f, inf, 0},
        {inf, 10.0f, inf, 100},
        {15.0f, -inf, 20.0f, 0},
        {15.0f, -inf, inf, 0},
        {-inf, -inf, inf, 0},
        {15.0f, 20.0f, 10.0f, 0},
        {0.0f, -3e38f, 3e38f, 50},
        {2.9e38f, -3e38f, 3e38f, 98},
        {3e38f, -3e38f, 3e38f, 100},
        {-3.4e38f, -3.4e38f, 3.4e38f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eDDAValueEditorSlider::PositionOf(c.value, {c.minimum, c.maximum}), c.position)
            << c.value << " over " << c.minimum << ".." << c.maximum;
    }
}

TEST_F(DDAEditors, ApplyAnswersFalseForAPathThatIsGoneAndStillWritesTheOthers)
{
    eDDAEditor* editor = NewEditor(&object);
    // The rows are changed by hand instead of through value editors, so both edits are pending
    // together without moving the selection.
    std::vector<eDDAPropertyRow>& rows = editor->Properties()->Rows();
    for (const char* path : {"extra", "name"}) {
        eDDAPropertyRow& row = rows[size_t(RowOf(editor, path))];
        // The packed type has to fit the entry: an int for "extra", a string for "name".
        if (std::string(path) == "extra")
            DDA::Pack(11, row.value);
        else
            DDA::Pack(std::string("written"), row.value);
        // No value editor has committed anything here, so the flag that marks the row for writing
        // is set by hand.
        row.flags |= eDDAPropertyRow::Changed;
    }
    // Done after browsing: the editor still has the row, but the object no longer describes the
    // entry.
    object.hasExtra = false;
    // Has to exist before ApplyChanges(), as the message is logged during that call.
    TestSupport::LogCapture log;
    EXPECT_FALSE(editor->ApplyChanges());
    EXPECT_EQ(object.name, "written");
    EXPECT_TRUE(log.Contains("extra")) << "the refused path is logged";
    // Applying must leave the program-wide type checks turned on, also when one of the paths was
    // refused.
    EXPECT_TRUE(DDA::TypeChecksEnabled());
}

TEST_F(DDAEditors, AnApplyAtOnceRowKeepsTheFoldersAndTheSelection)
{
    eDDAEditor* editor = NewEditor(&object);
    // Adds a folder that the object does not describe, so the tree holds more than browsing alone
    // would make.
    editor->Tree()->AddPath(DDA::ePropertyPath("zz/"));
    Select(editor, "group/rebuild");
    // Taken before the edit, to be compared with the selection after the tree was rebuilt.
    const int selected = editor->Tree()->Selected();
    editor->Tree()->FindItem(DDA::ePropertyPath("group/"))->SetOpen(true);
    eDialog* check = Widget(editor, "group/rebuild", "check");
    ASSERT_NE(check, nullptr);
    // SetCheck() stands in for a click. The entry has the Restructures attribute, so one tick is
    // enough to write it, and no Apply() is called.
    static_cast<eCheckbox*>(check)->SetCheck(1);
    Tick();
    EXPECT_TRUE(object.rebuild) << "written at once";
    EXPECT_EQ(editor->Tree()->Selected(), selected);
    EXPECT_EQ(editor->Tree()->SelectedRow()->Path().ToText(), "group/rebuild");
    EXPECT_TRUE(DDA::TypeChecksEnabled()) << "the checks are back on after the rebuild";
}

TEST_F(DDAEditors, AClosedFolderStaysClosedAcrossARefreshWithAKeptState)
{
    auto* settings = new GUI::eDDAEditorSettings();
    settings->optionsB |= GUI::eDDAEditorSettings::BKeepState;
    eDDAEditor* editor = NewEditor(&object, settings);
    // Selects the folder's own row, so that ToggleSelection() acts on the folder and closes it.
    editor->Tree()->SetSelected(editor->Tree()->FindItem(DDA::ePropertyPath("group/"))->GetIndex());
    editor->Tree()->ToggleSelection();
    // Browses again. With BKeepState set, the folder must come back closed instead of in its
    // first, open state.
    editor->Refresh(false);
    EXPECT_FALSE(editor->Tree()->FindItem(DDA::ePropertyPath("group/"))->IsOpen());
    // The editor was given the address of these settings, so it is destroyed before they are
    // deleted.
    editor->Destroy();
    delete settings;
}

// An entry of edit kind 7 (left open by the design) shows its value as text.
struct eKindSeven : DDA::eServer
{
    void Describe() override
    {
        DDA::eAttributes seven;
        // Seven is cast to the enumeration, as there is no named kind for it.
        seven.SetEditorKind(DDA::eAttributes::EditorKind(7));
        DDA::PropertyStringAttr("odd", text, seven);
    }
    std::string text = "shown";
};

TEST_F(DDAEditors, AnEntryOfKindSevenShowsItsValueAsPlainText)
{
    eKindSeven seven;
    eDDAEditor* editor = NewEditor(&seven);
    // The value is displayed by the plain text view, and the missing "browser" widget checked
    // below is what the other kinds edit with.
    eDialog* view = Widget(editor, "odd", "background/view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Text(), "shown");
    EXPECT_EQ(Widget(editor, "odd", "background/browser"), nullptr) << "and nothing edits it";
}

TEST_F(DDAEditors, TheDrawnValueTextFollowsTheObject)
{
    eDDAEditor* editor = NewEditor(&object);
    DrawFrame();
    // Taken as a measure for the longer text below, so the test needs no exact pixel count that
    // would depend on the font.
    const int three = LitValuePixels(editor, "name");
    EXPECT_GT(three, 0) << "\"abc\" is drawn into the row";
    object.name = "abcabc";
    editor->Refresh(true);
    // The pixels come from the row's buffer, so after each refresh a frame must be drawn before
    // they are counted again.
    DrawFrame();
    EXPECT_GT(LitValuePixels(editor, "name"), three) << "a longer text lights more pixels";
    object.name.clear();
    editor->Refresh(true);
    DrawFrame();
    // Exactly 0 and not -1: the row, its view and its buffer are still there, with nothing lit in
    // them.
    EXPECT_EQ(LitValuePixels(editor, "name"), 0);
}

} // namespace
} // namespace GuiTest

namespace GuiTest {
namespace {

// Every '<' of a caption opens a whole unit: "<<" or a tag closed by '>'.
bool WholeMarkup(const std::string& text)
{
    // Walks the text once and steps over whole units. "a<<b" passes, while "<<<" fails because the
    // third sign is left alone after the pair.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '<') {
            ++i;
            continue;
        }
        const size_t close = text.find('>', i);
        // Refuses a tag that never closes, such as "<x(17", and one in which another '<' comes
        // before the '>', such as "<c(ff<b>". When no further '<' follows, find() answers npos,
        // which is never below a found position.
        if (close == std::string::npos || text.find('<', i + 1) < close)
            return false;
        i = close;
    }
    return true;
}

TEST_F(DDAEditors, FittedValuesAndLabelsAreCutBetweenWholeMarkupUnits)
{
    // A value of '<'s (doubled for the markup) and a tagged read-only text,
    // cut at every width: no lone '<' and no half tag is left to the layout.
    auto* label = Make<eStaticText>(desktop, 0, 0, 10, 10);
    for (const std::string& text : {std::string("a<<<<<<<<<<<<<<<<b<<<<c<<d"), std::string("<c(ff8080ff)>a<<b<<c<<dd"),
                                    std::string("<x(17)>long_property_name_here")}) {
        // Going through each width from 4 to 119 puts the cut at many places in the text, inside
        // pairs and tags too.
        for (int width = 4; width < 120; ++width) {
            eDDAValueEditor::FitText(label, text, width);
            EXPECT_TRUE(WholeMarkup(label->Text())) << width << ": " << label->Text();
            // The string version of FitText() changes its argument, so each call gets a fresh copy
            // of the text.
            std::string fitted = text;
            GUI::FitText(fitted, width, "", 1, nullptr);
            EXPECT_TRUE(WholeMarkup(fitted)) << width << ": " << fitted;
            // Together with the 1 used above, three values of the mode argument are tried on the
            // same text and width.
            for (int mode : {-1, 0}) {
                std::string other = text;
                GUI::FitText(other, width, "", mode, nullptr);
                EXPECT_TRUE(WholeMarkup(other)) << mode << " " << width << ": " << other;
            }
        }
    }
    // A name wider than the name column: its caption "<x(..)>" tag survives the cut.
    object.name = std::string(60, '<');
    GUI::eDDAEditorSettings settings;
    // Leaves 14 pixels for the names, so that the row captions have to be cut as well as the
    // value.
    settings.nameWidth = 14;
    eDDAEditor* editor = NewEditor(&object, &settings);
    // Each row's caption is checked, the folder's included, with the caption itself as the failure
    // message.
    for (int32_t i = 0; i < editor->Tree()->ItemCount(); ++i)
        EXPECT_TRUE(WholeMarkup(editor->Tree()->Row(i)->Text())) << editor->Tree()->Row(i)->Text();
    eDialog* view = Widget(editor, "name", "background/view");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(WholeMarkup(view->Text())) << view->Text();
    // The two dots mark a shortened text, so the markup check above really looked at a cut value.
    EXPECT_EQ(view->Text().substr(view->Text().size() - 2), "..");
}

} // namespace
} // namespace GuiTest

namespace GuiTest {
namespace {

// The editor's report waits for the next tick; a row selected before it
// still commits the typed text into the row it was typed in, and the row now
// current keeps its own value.
TEST_F(DDAEditors, AnEditReportedInTheTickOfANewSelectionStaysWithItsRow)
{
    // The next row is once a combo and once a set, two different value editors opening while the
    // report of the old one still waits.
    for (const char* next : {"fruit", "tags"}) {
        // The first round writes "abca" into the object, so the name is put back before the
        // second.
        object.name = "abc";
        eDDAEditor* editor = NewEditor(&object);
        Select(editor, "name");
        auto* line = dynamic_cast<eInputLine*>(Widget(editor, "name", "background/browser"));
        ASSERT_NE(line, nullptr);
        DrawFrame();
        GUI::SetKeyboardFocus(line);
        line->SetCaret(3);
        Tap(kA);
        // There is no tick between the key and this selection: the input line's report is still
        // waiting when its row stops being the current one.
        Select(editor, next);
        Tick();
        const auto& rows = editor->Properties()->Rows();
        EXPECT_TRUE(rows[size_t(RowOf(editor, "name"))].flags & eDDAPropertyRow::Changed) << next;
        EXPECT_STREQ(rows[size_t(RowOf(editor, "name"))].text.c_str(), "abca") << next;
        // The late report must not be taken for an edit of the row that is current when it
        // arrives.
        EXPECT_FALSE(rows[size_t(RowOf(editor, next))].flags & eDDAPropertyRow::Changed) << next;
        EXPECT_EQ(editor->Tree()->SelectedRow(), editor->Properties()->FindRowItem(RowOf(editor, next)));
        EXPECT_NE(Widget(editor, next, "background/browser"), nullptr) << next << "'s editor is open";
        EXPECT_TRUE(editor->Apply(nullptr));
        EXPECT_EQ(object.name, "abca") << next;
        // Each round makes its own editor; this one is removed and a tick run before the next is
        // created on the same desktop.
        editor->Destroy();
        Tick();
    }
}

} // namespace
} // namespace GuiTest

namespace GuiTest {
namespace {

inline void ListMarkedUp(DDA::eBrowseItems& list, void*, int)
{
    for (const char* choice : {"<none>", "a<b", "plain"})
        list.AddString(choice);
}

struct eMarkedUpChoices : DDA::eServer
{
    const char* GetClassName() const override { return "marked-up choices"; }
    void Describe() override
    {
        DDA::PropertyStringAttr("pick", pick, DDA::BrowseAttr(&ListMarkedUp, nullptr));
        DDA::PropertyStringAttr("set", set, DDA::MakeEditorHint(&ListMarkedUp, nullptr));
    }
    std::string pick = "<none>";
    // A set keeps its words separated by spaces, so this value checks the second and the third
    // choice.
    std::string set = "a<b plain";
};

// Choices are texts, not markup: their captions (and the set's face) double
// every '<' as the value text does, while the chosen text is committed as it is.
TEST_F(DDAEditors, ChoiceCaptionsShowTheirLessThanSignsAsText)
{
    eMarkedUpChoices choices;
    eDDAEditor* editor = NewEditor(&choices);
    // Just the '<' is doubled; the '>' stays single, since on its own it does not start any
    // markup.
    EXPECT_EQ(Widget(editor, "pick", "background/view")->Text(), "<<none>");
    Select(editor, "pick");
    auto* combo = dynamic_cast<eCombobox*>(Widget(editor, "pick", "background/browser"));
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetItem(0)->Text(), "<<none>");
    EXPECT_EQ(combo->GetItem(1)->Text(), "a<<b");
    EXPECT_EQ(combo->GetSelected(), 0) << "the value is found among the choices by its own text";
    combo->Select(1);
    Tick();
    EXPECT_TRUE(editor->Apply(nullptr));
    // The object gets "a<b" with one sign; the doubling stays in the captions and never reaches
    // the value.
    EXPECT_EQ(choices.pick, "a<b");

    Select(editor, "set");
    auto* set = dynamic_cast<eComboboxSet*>(Widget(editor, "set", "background/browser"));
    ASSERT_NE(set, nullptr);
    // The tag in front is markup added by the set and stays as it is; the doubling touches the
    // choice's own text behind it.
    EXPECT_EQ(set->GetItem(1)->Text(), "<x(20)>a<<b");
    EXPECT_EQ(set->Face()->Text(), "a<<b plain");
}

} // namespace
} // namespace GuiTest
