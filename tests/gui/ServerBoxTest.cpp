// The server box on the live options record: a check-box row and a combo
// row changed by injected input, accepted with the box's ok, and read back
// from the record by path; an entry holding an object opens a box of its
// own through the browse button; the registered names and value browsers.
#include "DDAEditorFixture.h"

#include "data/eDDAPack.h"
#include "data/eDDAService.h"
#include "gui/eButton.h"
#include "gui/eCheckbox.h"
#include "gui/eCombobox.h"
#include "gui/eDialogFactory.h"
#include "gui/eGroup.h"
#include "gui/eStringKey.h"
#include "profile/eOptions.h"
#include "scene/eScenePlayers.h"

namespace GuiTest {
namespace {

using GUI::eDDAServerBox;

constexpr int kDown = 208;

// The tests edit the program's one live options record, so the fixture copies it before a test and
// puts it back afterwards; otherwise a changed option would reach the tests that run later.
class ServerBoxes : public DDAEditorFixture
{
protected:
    void SetUp() override
    {
        DDAEditorFixture::SetUp();
        PutDialogBoxSkin();
        saved = User::LiveOptions();
    }
    void TearDown() override
    {
        User::LiveOptions() = saved;
        DDAEditorFixture::TearDown();
    }
    // Makes the box through the dialog factory by its registered name and then gives it the record
    // to edit. A failed creation is reported and returned as null, so callers check the result
    // first.
    eDDAServerBox* OpenBox(DDA::eServer* server)
    {
        auto* box = dynamic_cast<eDDAServerBox*>(GUI::CreateDialog("server_box", desktop));
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_NE(box, nullptr);
        if (box)
            box->SetServer(server);
        return box;
    }
    // Gives the text an entry shows for its value, such as "medium", so that tests can compare an
    // option without knowing the number stored for it.
    std::string Text(DDA::eServer& server, const char* path)
    {
        DDA::ePropertyRecord record;
        record.path.Parse(path);
        DDA::eValueRequest request;
        request.code = DDA::Code::GetByPath | DDA::Code::WithText;
        request.target = record.path;
        request.slot = &record.value;
        server.Describe();
        // The result is copied into a std::string here, before the local request that holds the
        // characters goes away.
        return request.text.c_str();
    }

    User::eOptions saved;
};

TEST_F(ServerBoxes, SubtitlesAndEffectsQualityChangedByInputAreWrittenOnOk)
{
    User::eOptions& options = User::LiveOptions();
    // Set explicitly so that the click has a known state to turn over: one click on the check has
    // to end in false.
    options.game.subtitles = true;
    ASSERT_EQ(Text(options, "video/fx_quality"), "high");
    eDDAServerBox* box = OpenBox(&options);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetTitle(), "Properties for \"User::eOptions\"");
    GUI::eDDAEditor* editor = box->Editor();
    Select(editor, "game/subtitles");
    DrawFrame();
    eDialog* check = Widget(editor, "game/subtitles", "check");
    ASSERT_NE(check, nullptr);
    // The check's own middle is turned into screen coordinates, because injected clicks are given
    // in those.
    const Point2i at = check->ToScreen({check->Width() / 2, check->Height() / 2});
    Click(at.x, at.y);
    Tick();

    Select(editor, "video/fx_quality");
    DrawFrame();
    auto* combo = dynamic_cast<eCombobox*>(Widget(editor, "video/fx_quality", "background/browser"));
    ASSERT_NE(combo, nullptr);
    // The combo must open on the record's present value; otherwise the choice made below would not
    // prove a change.
    ASSERT_EQ(combo->GetSelected(), combo->FindItem("high", true));
    // Selects "low" in code and then moves one row down by key, so the result "medium" depends on
    // the key press having been taken as well.
    combo->Select(combo->FindItem("low", true));
    GUI::SetKeyboardFocus(combo);
    Tap(kDown);
    Tick();
    EXPECT_EQ(options.video.fxQuality, 1) << "nothing is written before ok";
    // One ok has to write both rows, the check changed by mouse and the combo changed by key.
    box->SendCommand(eDialogBox::kCommandOk, box);
    Tick();
    EXPECT_FALSE(options.game.subtitles);
    EXPECT_EQ(Text(options, "video/fx_quality"), "medium") << "low, then one down";
}

TEST_F(ServerBoxes, AnObjectEntryBrowsesIntoABoxOfItsOwn)
{
    eDDAServerBox* box = OpenBox(&User::LiveOptions());
    ASSERT_NE(box, nullptr);
    GUI::eDDAEditor* editor = box->Editor();
    Select(editor, "server_game");
    DrawFrame();
    eDialog* button = Widget(editor, "server_game", "background/browser_button");
    ASSERT_NE(button, nullptr) << "an object has the browse button";
    EXPECT_EQ(button->Text(), "...");
    // The notification is raised on the button directly, so the test does not depend on where the
    // button is drawn.
    button->Notify(3);
    eDDAServerBox* inner = nullptr;
    // The new box is a child of the desktop beside the first one, which is left out by comparing
    // pointers.
    for (eDialog* child : desktop->Children())
        if (auto* other = dynamic_cast<eDDAServerBox*>(child); other && other != box)
            inner = other;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetTitle(), "Properties for \"User::eGame\"");
}

TEST_F(ServerBoxes, TheValueBrowsersListAndDecorateTheirChoices)
{
    EXPECT_NE(GUI::CreateValueEditor("DDA_VALUE_EDITOR_SLIDER"), nullptr) << "names ignore case";
    EXPECT_EQ(GUI::CreateValueEditor("dda_value_editor_nothing"), nullptr);
    std::vector<std::string> players;
    GUI::GetValueBrowserFill("gih_player")(players, nullptr, 0);
    // 19 entries are the "-" and the eighteen numbers from 0 to 17.
    ASSERT_EQ(players.size(), 19u);
    EXPECT_EQ(players.front(), "-");
    EXPECT_EQ(players.back(), "17");
    DDA::eAttributes relation;
    relation.SetChoices(DDA::eAttributes::ChoiceNamedProvider, "GIH_RELATION", nullptr);
    const DDA::eBrowseItems& listed = DDA::GetBrowseItems(relation, 1);
    ASSERT_EQ(listed.Size(), 4);
    EXPECT_STREQ(listed.Text(3), "ally");

    // The row is made by hand outside a listbox, so the test calls OnCreate itself and deletes the
    // row at the end.
    auto* row = new eListboxItem();
    row->OnCreate();
    // The decorator takes the player from the row's name, not from its text: "2" becomes player
    // 2's name behind a tag, with a swatch in that player's colour as the row's one child.
    row->SetName("2");
    GUI::GetValueBrowserDecorator("gih_player")(row, "");
    EXPECT_EQ(row->Text(), "<x(20)>" + Scene::GetPlayerName(2));
    ASSERT_EQ(row->Children().size(), 1u);
    auto* swatch = dynamic_cast<eColorView*>(row->GetChild(0));
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->Color(), Scene::GetPlayerColor(2));
    EXPECT_EQ(swatch->Position(), (Point2i{5, 3}));
    delete row;
}

TEST_F(ServerBoxes, TheKeyListTypeRoundTripsAndRefusesTruncatedBytes)
{
    DDA::eValue value;
    // The type has to be set before the text is read, since it decides that "alpha beta" becomes a
    // list of two keys.
    value.SetType(DDA::TypeOf<std::vector<eStringKey>>());
    DDA::FromString(value, "alpha beta");
    std::vector<eStringKey> keys;
    ASSERT_TRUE(GUI::UnpackStringKeys(keys, value));
    EXPECT_EQ(keys, (std::vector<eStringKey>{{"alpha"}, {"beta"}}));
    EXPECT_STREQ(DDA::ToString(value), "alpha beta");
    // Tries each shorter length down to one byte. Unpacking has to notice that the bytes run out,
    // wherever in the list the cut falls, and answer false.
    for (uint32_t cut = 1; cut < value.Length(); ++cut) {
        DDA::eValue truncated;
        truncated.SetRaw(value.Data(), value.Type(), value.Length() - cut);
        EXPECT_FALSE(GUI::UnpackStringKeys(keys, truncated)) << cut;
    }
}

} // namespace
} // namespace GuiTest

namespace GuiTest {
namespace {

// A choice written as the entry's own text ("medium" of the effects
// quality's table) and one the entry refuses: Apply answers false and names
// the refused path, and a commit names it too; the good one is written by both.
TEST_F(ServerBoxes, AChoiceWrittenByItsTextIsRefusedAloudWhenTheEntryDoesNotTakeIt)
{
    User::eOptions& options = User::LiveOptions();
    // Starts from a value other than "medium", so that finding "medium" later proves a write.
    options.video.fxQuality = 1;
    for (bool commit : {false, true}) {
        GUI::eDDAEditor* editor = NewEditor(&options);
        std::vector<GUI::eDDAPropertyRow>& rows = editor->Properties()->Rows();
        const int quality = RowOf(editor, "video/fx_quality");
        ASSERT_GE(quality, 0);
        // The row is filled in directly, as an edit would leave it: the text, the mark that the
        // choice is given by text, and the flag that says it has changed.
        rows[size_t(quality)].text.Assign("medium");
        rows[size_t(quality)].byText = true;
        rows[size_t(quality)].flags |= GUI::eDDAPropertyRow::Changed;
        const int other = RowOf(editor, "video/model_quality");
        ASSERT_GE(other, 0) << "a second table entry";
        rows[size_t(other)].text.Assign("no such quality");
        rows[size_t(other)].byText = true;
        rows[size_t(other)].flags |= GUI::eDDAPropertyRow::Changed;
        // Starts a fresh capture in each round, after the rows are prepared, so a path logged by
        // the first round cannot satisfy the second.
        TestSupport::LogCapture log;
        if (commit)
            editor->Commit();
        else
            EXPECT_FALSE(editor->ApplyChanges());
        EXPECT_TRUE(log.Contains("video/model_quality")) << commit;
        EXPECT_FALSE(log.Contains("video/fx_quality")) << commit;
        // The refused row does not hold back the good one: this entry is written although
        // ApplyChanges answered false.
        EXPECT_EQ(Text(options, "video/fx_quality"), "medium") << commit;
        // Undone so that the second round has to write "medium" again through Commit.
        options.video.fxQuality = 1;
        editor->Destroy();
        Tick();
    }
}

} // namespace
} // namespace GuiTest
