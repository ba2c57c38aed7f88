// The tree view: where AddPath puts rows under each sort mode, closing and
// opening folders by key and by code, flat mode under its ".." entry, the
// saved state (restored scroll limits, absent folders kept, its text form)
// and the connector lines read back from the tree view's own buffer.
#include "PictureFixture.h"

#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "gui/eCheckbox.h"
#include "gui/eTreeView.h"
#include "io/eIOStreamMemory.h"

namespace GuiTest {
namespace {

constexpr int kNumpadMinus = 74, kNumpadPlus = 78;

DDA::ePropertyPath P(const char* text) { return DDA::ePropertyPath(text); }

// The tree is 200 by 80 pixels with rows of 16, so five rows fit. The scroll limits and pixel
// positions in the tests below follow from these numbers.
class TreeViews : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        PutScrollBarSkin();
        PutStrip("/p/check", 13, 13, StripColours(10));
        SetRegistry("interfaceskin/default_skin/checkbox/check", "/p/check");
        // The strip and its registry entry are in place before this reading, and the tree is built
        // after it, so the tree starts with the check skin its node buttons use.
        RegistryRead();
        tree = GUI::NewTreeView(desktop, {200, 80}, 16, {10, 10});
    }
    void TearDown() override
    {
        // The skin tables keep a value a later reading no longer finds.
        SetRegistry("interfaceskin/default_skin/treeview/folder", "");
        SetRegistry("interfaceskin/default_skin/listbox/face_color", "00000000");
        RegistryRead();
        // Read now: the tables reload lazily, after the tree is reset.
        tree->GetStaticSkinner()->Table();
        // The qualified call reaches the list box's own skinner rather than the tree view's. The
        // two registry values reset above belong to different tables, treeview and listbox, so
        // both are read again.
        tree->eListbox::GetStaticSkinner()->Table();
        // The base goes last because the calls above still use the tree.
        PictureFixture::TearDown();
    }
    // Adds the paths in the order given and drops the returned rows, so a path that adds nothing
    // goes unnoticed here.
    void Add(std::initializer_list<const char*> paths)
    {
        for (const char* p : paths)
            tree->AddPath(P(p));
    }
    // Every row's path text, with its row number when hidden ("a/b/c#-1").
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < tree->ItemCount(); ++i) {
            eTreeViewItem* row = tree->Row(i);
            rows.push_back(row->Path().ToText() + (row->GetRow() < 0 ? "#-1" : ""));
        }
        return rows;
    }

    eTreeView* tree = nullptr;
};

TEST_F(TreeViews, AddPathPlacesRowsByTheSortMode)
{
    struct Case
    {
        uint16_t sort;
        std::vector<const char*> paths;
        std::vector<std::string> rows;
    };
    // Missing parent folders get rows of their own, so "a/b/c" alone gives three. Without sorting
    // a new row goes to the end of its folder, not of the list: "a/d" added after "c" still lands
    // before it, behind "a/b". With folders first, "a/f/" passes "a/x" although it came later. An
    // empty path adds no row.
    const Case cases[] = {
        {0, {"a/b/c"}, {"a/", "a/b/", "a/b/c"}},
        {0, {"a/b/c", "a/b/a"}, {"a/", "a/b/", "a/b/c", "a/b/a"}},
        {eTreeView::OptionSortByPath, {"a/b/c", "a/b/a"}, {"a/", "a/b/", "a/b/a", "a/b/c"}},
        {0, {"a/"}, {"a/"}},
        {0, {"a/x", "a/f/y"}, {"a/", "a/x", "a/f/", "a/f/y"}},
        {eTreeView::OptionFoldersFirst, {"a/x", "a/f/y"}, {"a/", "a/f/", "a/f/y", "a/x"}},
        {eTreeView::OptionSortByPath, {"z", "b/c", "a"}, {"a", "b/", "b/c", "z"}},
        {0, {"a/b", "c", "a/d"}, {"a/", "a/b", "a/d", "c"}},
        {0, {""}, {}},
    };
    for (const Case& c : cases) {
        // The old rows go before the sort bits change, so no case places its rows among those of
        // another.
        tree->Clear();
        // Setting an option only adds bits, so the sort bits of the previous case are cleared
        // first. Otherwise a case with sort 0 would still run sorted.
        tree->SetOption(eTreeView::kSortMask, false);
        tree->SetOption(c.sort, true);
        for (const char* p : c.paths)
            tree->AddPath(P(p));
        EXPECT_EQ(Rows(), c.rows) << "sort " << c.sort << ", first " << c.paths.front();
    }
}

// A folder row going in above the selected leaf moves the selection, and
// the owner acts on the leaf's notification: a row it removes is not built
// on; rows it removes above or below, or a folder it closes, leave the rest
// of the path in order and every shown row numbered by its place.
TEST_F(TreeViews, RowsAListenerRemovesWhileAPathGoesInAreNotBuiltOn)
{
    struct Case
    {
        const char* act; // "clear", "remove" or "close"
        // Counted while the listener runs, when "b/" is already in but "x" is not: a, b/, c, d/,
        // d/e. So 0 is "a", 3 is "d/" and 4 is "d/e".
        int32_t index;   // the row removed, or the folder closed
        bool made;
        std::vector<std::string> rows;
    };
    // Only the cleared tree returns no row, since the new "b/" went with the rest. Removing "a"
    // moves "b/" from 1 to 0, and "x" must still go in right behind it, so an index remembered
    // from before the notification would be wrong.
    const Case cases[] = {
        {"clear", 0, false, {}},
        {"remove", 0, true, {"b/", "b/x", "c", "d/", "d/e"}},
        {"remove", 4, true, {"a", "b/", "b/x", "c", "d/"}},
        {"close", 3, true, {"a", "b/", "b/x", "c", "d/", "d/e#-1"}},
    };
    eProbe* owner = NewProbe(desktop, 400, 0, 10, 10, "owner");
    tree->MapNotify(owner, eTreeView::kNotifyLeafSelected, 50);
    tree->SetOption(eTreeView::OptionSortByPath, true);
    tree->SetOption(eTreeView::OptionExpandAll, true);
    for (const Case& c : cases) {
        const std::string what = std::string(c.act) + " " + std::to_string(c.index);
        // The previous handler holds a reference to that round's local flag, which is gone by now,
        // and the clearing and selecting below may notify the owner. It is detached until the new
        // one is set.
        owner->onCommand = nullptr;
        tree->Clear();
        Add({"a", "c", "d/e"});
        // Selects "c", a leaf behind the place where "b/" will go in, so the insertion has to move
        // the selection from 1 to 2.
        tree->SetSelected(1);
        bool acted = false;
        owner->onCommand = [&](const GUI::eCommandEvent&) {
            // What the handler does to the tree can notify the owner again, so it acts on the
            // first notification only.
            if (acted)
                return;
            acted = true;
            if (c.act == std::string("clear")) {
                tree->Clear();
            } else if (c.act == std::string("remove")) {
                tree->RemoveItem(c.index);
            } else {
                // Toggling works on the selected row. The folder is selected just for that, and
                // the old selection is put back so that AddPath goes on from the state it had.
                const int32_t selected = tree->Selected();
                tree->SetSelected(c.index);
                tree->ToggleSelection();
                tree->SetSelected(selected);
            }
        };
        eTreeViewItem* made = tree->AddPath(P("b/x"));
        EXPECT_TRUE(acted) << what;
        EXPECT_EQ(made != nullptr, c.made) << what;
        if (made) {
            EXPECT_EQ(made->Path().ToText(), "b/x");
        }
        EXPECT_EQ(Rows(), c.rows) << what;
        // Shown rows must be numbered 0, 1, 2 and so on without gaps, while hidden ones are
        // skipped. In the "close" case the first five rows get 0 to 4, "d/e" has -1, and the count
        // ends at 5.
        int32_t shown = 0;
        for (int32_t i = 0; i < tree->ItemCount(); ++i) {
            if (tree->Row(i)->GetRow() >= 0) {
                EXPECT_EQ(tree->Row(i)->GetRow(), shown++) << what << ", row " << i;
            }
        }
        EXPECT_EQ(tree->VisibleRowCount(), shown) << what;
    }
}

TEST_F(TreeViews, ClosingAFolderHidesEverythingInsideAndTheKeysFollowTheState)
{
    Add({"a/b/c", "a/b/d", "a/e", "f"});
    ASSERT_EQ(tree->VisibleRowCount(), 6);
    // The indents fit 15 pixels a level plus 2: the folder at depth 1 gets 15 + 2 = 17, and the
    // leaf at depth 3 counts two levels, 30 + 2 = 32.
    EXPECT_EQ(tree->Row(0)->Text(), "<x(17)>a");
    EXPECT_EQ(tree->Row(2)->Text(), "<x(32)>c") << "a leaf indents one level less than a folder of its depth";
    tree->FindItem(P("a/b/"))->SetOpen(false);
    // Rows are renumbered here after the flag was changed by code; the checks below read the new
    // numbers.
    tree->UpdateRows();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a/", "a/b/", "a/b/c#-1", "a/b/d#-1", "a/e", "f"}));
    EXPECT_EQ(tree->VisibleRowCount(), 4);
    // "a/e" is still item 4 but is shown as row 2, because the two hidden leaves before it take no
    // row number.
    EXPECT_EQ(tree->Row(4)->GetRow(), 2);

    // The keys go to the focused control and act on its selected row, so both are set before the
    // first tap.
    GUI::SetKeyboardFocus(tree);
    tree->SetSelected(0);
    Tap(kNumpadPlus);
    EXPECT_TRUE(tree->Row(0)->IsOpen()) << "+ on an open folder does nothing";
    Tap(kNumpadMinus);
    EXPECT_FALSE(tree->Row(0)->IsOpen());
    // Only "a/" and "f" are left.
    EXPECT_EQ(tree->VisibleRowCount(), 2);
    EXPECT_FALSE(tree->FindItem(P("a/b/"))->IsOpen()) << "inner folders keep their own flags";
    EXPECT_EQ(tree->Row(0)->NodeButton()->Value(), 1) << "the node button shows a closed folder";
    Tap(kNumpadPlus);
    EXPECT_TRUE(tree->Row(0)->IsOpen());
    // Four and not six: "a/b/" was closed before and stays so, which keeps its two leaves hidden.
    EXPECT_EQ(tree->VisibleRowCount(), 4);

    // Without node buttons folders open and close by code only.
    tree->SetOption(eTreeView::OptionNodeButtons, false);
    Tap(kNumpadMinus);
    EXPECT_TRUE(tree->Row(0)->IsOpen());
}

TEST_F(TreeViews, ANodeButtonClickTogglesItsOwnFolder)
{
    Add({"a/b", "c/d"});
    DrawFrame();
    eTreeViewItem* folder = tree->FindItem(P("c/"));
    eCheckbox* button = folder->NodeButton();
    ASSERT_NE(button, nullptr);
    // The middle of the button, turned from its own coordinates into the screen coordinates that
    // the click takes.
    const Point2i at = button->ToScreen({button->Width() / 2, button->Height() / 2});
    Click(at.x, at.y);
    EXPECT_EQ(tree->Selected(), folder->GetIndex()) << "the press selects the button's row first";
    EXPECT_FALSE(folder->IsOpen());
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a/", "a/b", "c/", "c/d#-1"}));
}

TEST_F(TreeViews, FlatModeShowsOneFolderUnderItsDotsEntry)
{
    tree->SetOption(eTreeView::OptionFlat, true);
    tree->MapNotify(tree, eTreeView::kNotifyReset, 90);
    tree->SetRoot(P("a/"));
    // The root itself is the one row. It shows ".." as its text but keeps the path "a/", which is
    // why Rows() lists it as "a/" below.
    ASSERT_EQ(tree->ItemCount(), 1);
    EXPECT_EQ(tree->Row(0)->Text(), "..");
    EXPECT_TRUE(tree->Row(0)->IsOpen());
    // Only the level right under the root is shown, so "a/b/c" adds a row for "a/b/" and none for
    // "c".
    EXPECT_NE(tree->AddPath(P("a/b/c")), nullptr);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a/", "a/b/"}));
    EXPECT_EQ(tree->AddPath(P("x/y")), nullptr) << "outside the root";
    EXPECT_EQ(tree->AddPath(P("a/b/d")), nullptr) << "the folder row is there already";
    EXPECT_EQ(tree->Row(1)->NodeButton(), nullptr) << "flat mode has no node controls";
}

TEST_F(TreeViews, RestoredStateKeepsClosedFoldersAndLimitsTheScroll)
{
    // Makes 13 rows in all: "f/" with its ten leaves, then "g/" with one.
    for (int i = 0; i < 10; ++i)
        tree->AddPath(P(("f/r" + std::to_string(i)).c_str()));
    tree->AddPath(P("g/x"));
    ASSERT_EQ(tree->VisibleRows(), 5);
    GUI::eTreeViewState state;
    // No such folder is in the tree; the entry must survive restoring and saving.
    state.closedFolders.push_back(P("gone/"));
    state.closedFolders.push_back(P("g/"));
    state.firstVisible = 50;
    state.selected = P("f/r7");
    tree->RestoreState(state);
    EXPECT_FALSE(tree->FindItem(P("g/"))->IsOpen());
    EXPECT_EQ(tree->SelectedRow()->Path().ToText(), "f/r7");
    // Closing "g/" hides "g/x", which leaves 12 of the 13 rows shown. With five to a page the
    // asked 50 is cut to 7.
    EXPECT_EQ(tree->FirstVisible(), 12 - 5) << "the last full page of the shown rows";
    state.firstVisible = -4;
    tree->RestoreState(state);
    EXPECT_EQ(tree->FirstVisible(), 0);

    tree->FindItem(P("g/"))->SetOpen(true);
    tree->FindItem(P("f/"))->SetOpen(false);
    // Saves over the state that was restored, so its old list is brought up to date: "g/" is open
    // again and drops out, and "f/" is added behind the kept entry.
    tree->SaveState(state);
    std::vector<std::string> closed;
    for (const DDA::ePropertyPath& p : state.closedFolders)
        closed.push_back(p.ToText());
    EXPECT_EQ(closed, (std::vector<std::string>{"gone/", "f/"})) << "a folder not shown keeps its entry";
    // Counts the hidden rows too: 1 + 10 + 2.
    EXPECT_EQ(state.count, 13);
}

TEST_F(TreeViews, TheStateTextRoundTrips)
{
    GUI::eTreeViewState state;
    state.closedFolders.push_back(P("a/b/"));
    // The index is no part of the path's text, which stays "a/b/", so it has to be stored beside
    // it to come back as 4.
    state.closedFolders[0].names[1].index = 4;
    state.selected = P("a/c");
    state.expandAll = true;
    state.firstVisible = 3;
    IO::eMemoryStream stream(64);
    {
        eSDLWriter writer(stream);
        DDA::SaveAll(state, writer);
        // Closed before the stream's bytes are taken below.
        writer.Close();
    }
    // The length comes from the stream, since its bytes need not end in a zero.
    const std::string text(reinterpret_cast<const char*>(stream.GetData()), size_t(stream.GetLength()));
    EXPECT_NE(text.find("\"a/b/\""), std::string::npos) << text;
    GUI::eTreeViewState loaded;
    eSDLReader reader(eSDLSource{text});
    DDA::Load(loaded, reader);
    ASSERT_EQ(loaded.closedFolders.size(), 1u) << text;
    EXPECT_EQ(loaded.closedFolders[0].ToText(), "a/b/");
    EXPECT_EQ(loaded.closedFolders[0].names[1].index, 4);
    EXPECT_EQ(loaded.selected.ToText(), "a/c");
    EXPECT_TRUE(loaded.expandAll);
    EXPECT_EQ(loaded.firstVisible, 3);
    EXPECT_EQ(loaded.count, 0);
}

TEST_F(TreeViews, ConnectorLinesAreDrawnIntoTheBuffer)
{
    constexpr uint32_t kLine = 0xffff0000u;
    PutSolid("/p/tree/connector_vertical", 1, 1, kLine);
    PutSolid("/p/tree/connector_horizontal", 1, 1, kLine);
    PutSolid("/p/tree/separator", 1, 1, 0xff000000u);
    SetRegistry("interfaceskin/default_skin/treeview/folder", "/p/tree/");
    // A black face keeps the background apart from the red line colour, so the checks for a
    // missing line mean something.
    SetRegistry("interfaceskin/default_skin/listbox/face_color", "ff000000");
    RegistryRead();
    // The tree from SetUp was built with the old skin. A new one takes its place in the same
    // member, so TearDown works on the live tree.
    tree->Destroy();
    tree = GUI::NewTreeView(desktop, {200, 80}, 16, {10, 10});
    Add({"a/b", "a/c"});
    DrawFrame();
    // Column 8, about the middle of the first 15-pixel level. Row n starts at y = 16 * n, so "a/b"
    // covers 16 to 31 and "a/c" 32 to 47, with its middle at 40: y 34 is on the line and y 44 is
    // below its end.
    const int x = 15 - 7;
    EXPECT_EQ(BufferPixel(*tree, x, 16 + 2), kLine) << "a child that is not the last: a full vertical line";
    EXPECT_EQ(BufferPixel(*tree, x + 4, 16 + 7), kLine) << "and its horizontal stub";
    EXPECT_EQ(BufferPixel(*tree, x, 32 + 2), kLine);
    EXPECT_NE(BufferPixel(*tree, x, 32 + 12), kLine) << "the last child's line stops at its middle";
    EXPECT_NE(BufferPixel(*tree, x, 2), kLine) << "nothing on the folder's own row";
    tree->Row(0)->SetOpen(false);
    tree->UpdateRows();
    // The buffer still holds the lines of the open folder until the tree is drawn again.
    DrawFrame();
    EXPECT_NE(BufferPixel(*tree, x, 16 + 2), kLine) << "a closed folder draws no lines";
}

} // namespace
} // namespace GuiTest

namespace GuiTest {
namespace {

// Broken and hostile state texts: what loads is bounded by the text and a
// restore over the tree neither fails nor scrolls out of range.
TEST_F(TreeViews, BrokenStateTextsLoadWhatTheyCanAndRestoreWithinTheTree)
{
    // Five rows, which just fill the view, so 0 is the only first row the range checks below
    // allow, whatever the text asks for.
    Add({"a/b", "a/c", "d/e"});
    struct eCase
    {
        const char* text;
        // An upper bound, not the exact number, since a load that stops at an error may have taken
        // only part of the list. Repeated folders count once: three times "a/" allows 1.
        size_t closed;
        const char* error; // the reader's message, or null
    };
    const eCase cases[] = {
        {"{closed_folders \"a/\" 1 2 3 4 5 6 7 8 9 \"a/\" \"a/\"}{firstVisible -2147483648}", 1, nullptr},
        {"{closed_folders \"\" \"/\" \"//\" \"a//b/\" 99999999999}{firstVisible 2147483647}", 4, "Integer out of range"},
        {"{closed_folders \"a/\" 1.5e30 -7}{selected \"zz/yy\"}{selectedFolder 1}{count -5}", 1, "Integer expected"},
        {"{closed_folders \"d/\" \"a/\" \"d/\"}{selected \"\"}{firstVisible 1}", 2, nullptr},
        {"{selected \"a/b\"}{firstVisible 99}{expandFolders 0}", 0, nullptr},
    };
    for (const eCase& c : cases) {
        GUI::eTreeViewState loaded;
        try {
            eSDLReader reader(eSDLSource{std::string(c.text)});
            DDA::Load(loaded, reader);
            // Reached only when the load did not throw, so a case that names an error fails here.
            // The handler below checks the opposite.
            EXPECT_EQ(c.error, nullptr) << c.text;
        } catch (const std::exception& error) {
            EXPECT_NE(c.error, nullptr) << c.text << ": " << error.what();
            // A case that expected no error has no message to search for, and a null pointer must
            // not reach find().
            if (c.error) {
                EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
            }
        }
        EXPECT_LE(loaded.closedFolders.size(), c.closed) << c.text;
        // Runs after a failed load as well, with whatever was read before the error.
        tree->RestoreState(loaded);
        EXPECT_GE(tree->FirstVisible(), 0) << c.text;
        EXPECT_LE(tree->FirstVisible(), std::max(0, tree->VisibleRowCount() - tree->VisibleRows())) << c.text;
        EXPECT_LE(tree->VisibleRowCount(), tree->ItemCount()) << c.text;
        // A fresh state, so the value compared comes from the tree and not from the loaded text.
        GUI::eTreeViewState saved;
        tree->SaveState(saved);
        EXPECT_EQ(saved.firstVisible, tree->FirstVisible()) << c.text;
    }
}

} // namespace
} // namespace GuiTest
