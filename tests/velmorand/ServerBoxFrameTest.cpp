// The property editor on the real headless device: a "server_box" on the
// live options record drawn by the render task with the shipped skin. The
// frame read back shows the tree view's connector lines from each open
// folder to its rows in the shipped connector colour, the folder rows'
// node buttons, the subtitles row's check box (drawn in the screen pass
// over its buffered row) changing with its state, and a value text as wide
// as its text. The subtitles check box and the effects-quality combo box
// are then changed by injected mouse and key records, the box's ok button
// clicked, and both values read back from the record by path.
#include "GuiFrameFixture.h"

#include "data/eDDAServer.h"
#include "data/eDDAValue.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eCheckbox.h"
#include "gui/eCombobox.h"
#include "gui/eDDAEditor.h"
#include "gui/eDialogBox.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/ePaintContext.h"
#include "gui/eTreeView.h"
#include "platform/input/eInputDevice.h"
#include "profile/eOptions.h"

#include <algorithm>

namespace {

using namespace GuiFrameTest;

// The asset tool's connector pictures.
constexpr uint32_t kLine = 0x8A9AA8;

class ServerBoxFrame : public GuiFrame
{
protected:
    void SetUp() override
    {
        GuiFrame::SetUp();
        saved = User::LiveOptions();
    }
    void TearDown() override
    {
        User::LiveOptions() = saved;
        GuiFrame::TearDown();
    }
    void PointAt(const Point2i& at)
    {
        Platform::Input::InjectCursorPosition(at.x, at.y);
        Input::PollDevices();
    }
    void ClickAt(const Point2i& at)
    {
        PointAt(at);
        Platform::Input::InjectMouseButton(0, true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectMouseButton(0, false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    void Click(eDialog* dialog) { ClickAt(dialog->ToScreen({dialog->Width() / 2, dialog->Height() / 2})); }
    void Tap(int key)
    {
        Platform::Input::InjectKey(uint8_t(key), true, m_stamp += 1000);
        Input::PollDevices();
        Platform::Input::InjectKey(uint8_t(key), false, m_stamp += 1000);
        Input::PollDevices();
        RunFor(20);
    }
    static std::string Text(DDA::eServer& server, const char* path)
    {
        DDA::ePropertyRecord record;
        record.path.Parse(path);
        DDA::eValueRequest request;
        request.code = DDA::Code::GetByPath | DDA::Code::WithText;
        request.target = record.path;
        request.slot = &record.value;
        server.Describe();
        return request.text.c_str();
    }
    eTreeViewItem* Row(GUI::eDDAEditor* editor, const char* path)
    {
        DDA::ePropertyPath p;
        p.Parse(path);
        return editor->Tree()->FindItem(p);
    }
    // Pixels of a screen rectangle that differ between two frames.
    int Changed(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const eIntRect& r) const
    {
        int changed = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                changed += !Near(At(a, x, y), At(b, x, y), 6);
        return changed;
    }
    eIntRect ScreenRect(eDialog* dialog) const
    {
        const Point2i at = dialog->ToScreen({0, 0});
        return {at.x, at.y, at.x + dialog->Width(), at.y + dialog->Height()};
    }

    User::eOptions saved;
    uint32_t m_stamp = 100000;
};

TEST_F(ServerBoxFrame, FoldersLinesCheckBoxAndValueTextReadBackAndInputIsWrittenOnOk)
{
    User::eOptions& options = User::LiveOptions();
    options.game.subtitles = true;
    options.video.fxQuality = 1;
    ASSERT_EQ(Text(options, "video/fx_quality"), "high");
    auto* box = dynamic_cast<GUI::eDDAServerBox*>(GUI::CreateDialog("server_box", desktop));
    ASSERT_NE(box, nullptr);
    box->SetServer(&options);
    RunFor(30);
    GUI::eDDAEditor* editor = box->Editor();
    eTreeView* tree = editor->Tree();
    ASSERT_TRUE(tree->HasFlag(eDialog::FlagBuffered));
    ASSERT_TRUE(tree->HasOption(eTreeView::OptionConnectors));

    eTreeViewItem* game = Row(editor, "game/");
    eTreeViewItem* subtitles = Row(editor, "game/subtitles");
    eTreeViewItem* quality = Row(editor, "video/fx_quality");
    ASSERT_TRUE(game && subtitles && quality);
    ASSERT_TRUE(game->IsOpen());
    tree->EnsureVisible(subtitles->GetIndex() + 1);
    RunFor(20);
    ASSERT_GE(subtitles->GetRow(), tree->FirstVisible());
    ASSERT_LT(subtitles->GetRow(), tree->FirstVisible() + tree->VisibleRows() - 1)
        << "a row of game/ shown with a row after it";
    ASSERT_NE(tree->SelectedRow(), subtitles);
    const std::vector<uint32_t> before = Frame();

    // Connectors of game/ (depth 1): x = 15 - 7; the subtitles row, a direct
    // child, gets the vertical line over its pitch and the horizontal one at
    // half its pitch; nothing left of the line.
    const Point2i origin = tree->ToScreen({0, 0});
    const int pitch = tree->RowPitch();
    const int y = origin.y + pitch * (subtitles->GetRow() - tree->FirstVisible());
    const bool lastChild = tree->Row(subtitles->GetIndex() + 1)->Depth() < 2;
    const int lineBottom = lastChild ? pitch / 2 - 1 : pitch;
    for (int dy = 0; dy < lineBottom; ++dy)
        EXPECT_TRUE(Near(At(before, origin.x + 8, y + dy), kLine, 4))
            << "vertical at +" << dy << ": " << std::hex << At(before, origin.x + 8, y + dy);
    for (int dx = 0; dx < 8; ++dx)
        EXPECT_TRUE(Near(At(before, origin.x + 8 + dx, y + pitch / 2 - 1), kLine, 4))
            << "horizontal at +" << dx << ": " << std::hex << At(before, origin.x + 8 + dx, y + pitch / 2 - 1);
    EXPECT_FALSE(Near(At(before, origin.x + 5, y + pitch / 2 + 2), kLine, 4));

    // The folder row's node button draws (a closed-or-open box, not the row's face).
    ASSERT_NE(game->NodeButton(), nullptr);
    {
        const eIntRect node = ScreenRect(game->NodeButton());
        EXPECT_GT(node.right - node.left, 4);
        std::vector<uint32_t> seen;
        for (int yy = node.top; yy < node.bottom; ++yy)
            for (int xx = node.left; xx < node.right; ++xx)
                seen.push_back(At(before, xx, yy));
        std::sort(seen.begin(), seen.end());
        EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 2) << "a picture, not a flat face";
    }

    // The value text of a row whose editor is not open: as wide as "high".
    tree->EnsureVisible(quality->GetIndex());
    RunFor(20);
    const std::vector<uint32_t> video = Frame();
    eDialog* view = quality->FindDialog("background/view");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Text(), "high");
    auto glyphSpan = [&](const std::vector<uint32_t>& frame) {
        const eIntRect r = ScreenRect(view);
        const uint32_t ground = At(frame, r.right - 2, (r.top + r.bottom) / 2);
        int left = r.right, right = r.left - 1;
        for (int yy = r.top; yy < r.bottom; ++yy)
            for (int xx = r.left; xx < r.right; ++xx)
                if (!Near(At(frame, xx, yy), ground, 40)) {
                    left = std::min(left, xx);
                    right = std::max(right, xx);
                }
        return right - left + 1;
    };
    const int wide = GUI::MeasureText("high", view->GetSkinText(2)).x;
    EXPECT_NEAR(glyphSpan(video), wide, 3) << "measured " << wide;

    // The check box of the subtitles row, clicked: its pixels change and the row is selected.
    tree->EnsureVisible(subtitles->GetIndex() + 1);
    RunFor(20);
    ASSERT_EQ(Changed(before, Frame(), ScreenRect(tree)), 0) << "scrolled back as before";
    eDialog* check = subtitles->FindDialog("check");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(static_cast<eCheckbox*>(check)->Value(), 1);
    const eIntRect checkRect = ScreenRect(check);
    Click(check);
    EXPECT_EQ(static_cast<eCheckbox*>(check = subtitles->FindDialog("check"))->Value(), 0);
    EXPECT_EQ(tree->SelectedRow(), subtitles);
    const std::vector<uint32_t> unchecked = Frame();
    EXPECT_GT(Changed(before, unchecked, checkRect), 6) << "the check box is drawn in its new state";
    EXPECT_TRUE(options.game.subtitles) << "nothing is written before ok";

    // The quality row by mouse, then its combo box by keys: one up from "high".
    // (Rows are found again: a commit may rebuild the tree.)
    ASSERT_NE(quality = Row(editor, "video/fx_quality"), nullptr);
    tree->EnsureVisible(quality->GetIndex());
    RunFor(20);
    Frame(); // the list box places its shown rows when it paints
    ClickAt(quality->ToScreen({4, quality->Height() / 2}));
    EXPECT_EQ(tree->SelectedRow(), quality);
    auto* combo = dynamic_cast<eCombobox*>(quality->FindDialog("background/browser"));
    ASSERT_NE(combo, nullptr);
    Click(combo);
    ASSERT_NE(GUI::GetKeyboardFocus(), nullptr);
    Tap(200); // up
    Tap(28);  // enter
    Frame();
    EXPECT_EQ(options.video.fxQuality, 1) << "nothing is written before ok";

    eDialog* ok = box->FindDialog("ok");
    ASSERT_NE(ok, nullptr);
    Click(ok);
    EXPECT_FALSE(options.game.subtitles);
    EXPECT_EQ(Text(options, "video/fx_quality"), "medium");
}

} // namespace

namespace {

TEST_F(ServerBoxFrame, TheSkinnedLookBuildsItsRowsWithTheMenuWidgets)
{
    User::eOptions& options = User::LiveOptions();
    auto* box = dynamic_cast<GUI::eDDAServerBox*>(GUI::CreateDialog("server_box", desktop));
    ASSERT_NE(box, nullptr);
    GUI::eDDAEditor* editor = box->Editor();
    editor->Settings().optionsC |= GUI::eDDAEditorSettings::CSkinned;
    box->SetServer(&options);
    RunFor(30);
    eTreeViewItem* subtitles = Row(editor, "game/subtitles");
    ASSERT_NE(subtitles, nullptr);
    eDialog* check = subtitles->FindDialog("check");
    ASSERT_NE(check, nullptr);
    EXPECT_NE(dynamic_cast<eMenuCheckbox*>(check), nullptr) << "the menu check box";
    eTreeViewItem* quality = Row(editor, "video/fx_quality");
    ASSERT_NE(quality, nullptr);
    eDialog* view = quality->FindDialog("background/view");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HasFlag(eDialog::FlagBufferAlpha)) << "the menu text";
}

} // namespace
