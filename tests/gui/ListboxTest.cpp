// The list box and its context menu through the desktop: the selection
// across removals and insertions, paging, type-ahead on the replaced clock,
// a log-like list that follows its end, whole rows in the height, and menus
// built from the items owners add while the list announces a right click.
#include "PictureFixture.h"

#include "gui/eContextMenu.h"
#include "gui/eListbox.h"
#include "gui/eScroller.h"

namespace GuiTest {
namespace {

constexpr int kPageDown = 209, kB = 48, kN = 49, kC = 46, kRightButton = 1;

class Lists : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        // The skin and the text style have to be in the registry before RegistryRead, and the list
        // is made only after that.
        PutScrollBarSkin();
        SetRegistry("interfaceskin/default_skin/dialog/text_style", "<s(10)>");
        RegistryRead();
        list = GUI::NewListbox(desktop, Point2i(200, 100), 16, Point2i(20, 20));
        owner = NewProbe(desktop, 400, 0, 10, 10, "owner");
    }
    void TearDown() override
    {
        // Pending menu items are shared by the whole GUI and not held by a list, so items left by
        // one test would turn up in the next one's menu.
        GUI::ResetContextMenu();
        PictureFixture::TearDown();
    }
    void Fill(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts)
            list->AddItem(text, -1);
    }
    void FillNumbered(int count)
    {
        for (int i = 0; i < count; ++i)
            list->AddItem("row " + std::to_string(i), -1);
    }
    std::string SelectedText() const
    {
        // Index -1 asks for the selected row, which is null when nothing is selected.
        eListboxItem* row = list->GetItem(-1);
        return row ? row->Text() : std::string("<none>");
    }
    // The centre of a shown row, on the screen.
    Point2i RowCentre(eListbox* l, int index)
    {
        // Drawing comes first because a row becomes a child of its list only when it is shown, and
        // ToScreen needs that place. The index has to name an existing row in view.
        DrawFrame();
        eListboxItem* row = l->GetItem(index);
        return row->ToScreen(Point2i(row->Width() / 2, row->Height() / 2));
    }
    // Right-clicks the row as a user would, then looks for the menu among the desktop's children;
    // null means that none opened. The first menu found is returned, so an earlier one has to be
    // closed before.
    eContextMenu* OpenMenuOnRow(int index)
    {
        const Point2i at = RowCentre(list, index);
        MoveTo(at.x, at.y);
        Button(kRightButton, true);
        Button(kRightButton, false);
        for (eDialog* child : desktop->Children())
            if (auto* menu = dynamic_cast<eContextMenu*>(child))
                return menu;
        return nullptr;
    }

    eListbox* list = nullptr;
    eProbe* owner = nullptr;
};

TEST_F(Lists, TheSelectionFollowsItsRowAcrossRemovalsAndInsertions)
{
    Fill({"a", "b", "c", "d"});
    list->SetSelected(3);
    list->RemoveItem(3);
    EXPECT_EQ(SelectedText(), "c") << "the selected last row goes: the new last row";
    list->SetSelected(1);
    list->RemoveItem(1);
    EXPECT_EQ(SelectedText(), "c") << "a selected middle row goes: the row that took its place";
    EXPECT_EQ(list->Selected(), 1);
    list->RemoveItem(0);
    EXPECT_EQ(SelectedText(), "c") << "a row above goes: the same row";
    EXPECT_EQ(list->Selected(), 0);
    list->AddItem("top", 0);
    EXPECT_EQ(SelectedText(), "c") << "a row inserted above: the same row";
    EXPECT_EQ(list->Selected(), 1);
    for (int i = 0; i < list->ItemCount(); ++i)
        EXPECT_EQ(list->GetItem(i)->GetIndex(), i);
    // A row that cannot be selected is refused, and notification 3 still comes.
    list->MapNotify(owner, eListbox::kNotifySelected, 70);
    // The owner listens only from here on, so the selection changes above don't count. Row 0 is
    // "top"; refusing it leaves "c" selected at 1, and the single 70 comes from the refused call.
    list->GetItem(0)->SetSelectable(false);
    list->SetSelected(0);
    EXPECT_EQ(list->Selected(), 1);
    EXPECT_EQ(owner->Commands(), std::vector<int32_t>{70});
}

// Inserting at the top moves the selection (notification 3), then the rows
// changed (4); a listener of either may take rows away, the new one too.
TEST_F(Lists, ARowThatAListenerTakesAwayWhileItGoesInIsNotHandedBack)
{
    // What the listener does to the list in the middle of the insertion: "new" is the row going
    // in, the other one is "a".
    enum eAct { RemoveNew, DestroyNew, RemoveOther, ClearAll };
    struct Case
    {
        // The notification at which the listener acts.
        int32_t code;
        eAct act;
        bool insert;
        // Whether the inserting call has to hand back the new row; otherwise it has to return
        // null.
        bool live;
        std::vector<std::string> rows;
        std::string selected;
    };
    // "a" is selected when "new" goes in above it. Taking "new" away again leaves "a" selected and
    // the call returns null. Taking "a" away instead moves the selection to "b", which took its
    // place, and "new" is handed back as usual.
    const Case cases[] = {
        {eListbox::kNotifySelected, RemoveNew, false, false, {"a", "b"}, "a"},
        {eListbox::kNotifySelected, RemoveNew, true, false, {"a", "b"}, "a"},
        {eListbox::kNotifyRows, RemoveNew, false, false, {"a", "b"}, "a"},
        {eListbox::kNotifySelected, DestroyNew, true, false, {"a", "b"}, "a"},
        {eListbox::kNotifyRows, ClearAll, true, false, {}, "<none>"},
        {eListbox::kNotifySelected, RemoveOther, false, true, {"new", "b"}, "b"},
        {eListbox::kNotifyRows, RemoveOther, true, true, {"new", "b"}, "b"},
    };
    // Code -1 maps every notification to the one command, so the handler tells them apart by
    // event.code.
    list->MapNotify(owner, -1, 50);
    for (const Case& c : cases) {
        // The handler of the round before refers to that round's local flag, which is gone by now,
        // and the clearing and filling below notify as well. It has to be dropped first.
        owner->onCommand = nullptr;
        list->Clear();
        Fill({"a", "b"});
        list->SetSelected(0);
        bool acted = false;
        owner->onCommand = [&](const GUI::eCommandEvent& event) {
            if (acted || event.code != c.code)
                return;
            // Set before acting, because the removal itself notifies and would bring the handler
            // in here again.
            acted = true;
            if (c.act == ClearAll)
                list->Clear();
            else if (c.act == DestroyNew)
                list->GetItem(list->FindItem("new", false))->Destroy();
            else
                list->RemoveItem(list->FindItem(c.act == RemoveNew ? "new" : "a", false));
        };
        eListboxItem* made;
        if (c.insert) {
            // InsertItem takes a row that the caller has made, so OnCreate is called by hand
            // before the text is set. Afterwards only the returned pointer is used: the listener
            // may have destroyed the row behind this one.
            auto* row = new eListboxItem();
            row->OnCreate();
            row->SetText("new");
            made = list->InsertItem(row, 0);
        } else {
            made = list->AddItem("new", 0);
        }
        const std::string what = "code " + std::to_string(c.code) + ", act " + std::to_string(int(c.act)) +
                                 (c.insert ? ", InsertItem" : ", AddItem");
        // Without this a case whose notification never came could pass as if the listener had done
        // its work.
        EXPECT_TRUE(acted) << what;
        if (c.live) {
            ASSERT_NE(made, nullptr) << what;
            EXPECT_EQ(made->Text(), "new") << what;
            EXPECT_EQ(made->List(), list) << what;
        } else {
            EXPECT_EQ(made, nullptr) << what;
        }
        std::vector<std::string> rows;
        for (int32_t i = 0; i < list->ItemCount(); ++i) {
            rows.push_back(list->GetItem(i)->Text());
            EXPECT_EQ(list->GetItem(i)->GetIndex(), i) << what;
        }
        EXPECT_EQ(rows, c.rows) << what;
        EXPECT_EQ(SelectedText(), c.selected) << what;
    }
}

TEST_F(Lists, ARowDestroyedDirectlyLeavesItsListAndTheSelectionStaysOnItsRow)
{
    Fill({"a", "b", "c"});
    list->SetSelected(2);
    // Drawn once so that the rows are attached to the list as its children when one of them is
    // destroyed.
    DrawFrame();
    list->GetItem(0)->Destroy();
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(SelectedText(), "c");
    EXPECT_EQ(list->Selected(), 1);
    for (int32_t i = 0; i < list->ItemCount(); ++i)
        EXPECT_EQ(list->GetItem(i)->GetIndex(), i);
    // Destroying the selected row leaves nothing selected, unlike RemoveItem, which passes the
    // selection on to a neighbour.
    list->GetItem(1)->Destroy();
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_EQ(SelectedText(), "<none>");
    EXPECT_EQ(list->GetItem(0)->Text(), "b");
    DrawFrame();
    EXPECT_EQ(list->GetItem(0)->Parent(), list);
    list->GetItem(0)->Destroy();
    EXPECT_EQ(list->ItemCount(), 0);
    // A list without rows takes no keyboard focus.
    EXPECT_FALSE(list->HasInputFlag(eDialog::InputFocusable));

    // Destroyed from its own handler: not shown again, gone at the next tick.
    Fill({"d", "e"});
    {
        eListboxItem* row = list->GetItem(0);
        // Stands in for a running handler of the row: while the scope is open, Destroy only marks
        // the row. The block ends before the drawing, so the row is seen in between, still counted
        // in the list but without a parent, until the tick removes it.
        GUI::eDispatchScope handler(row);
        row->Destroy();
    }
    DrawFrame();
    EXPECT_EQ(list->GetItem(0)->Parent(), nullptr);
    EXPECT_EQ(list->GetItem(1)->Parent(), list);
    Tick();
    ASSERT_EQ(list->ItemCount(), 1);
    EXPECT_EQ(list->GetItem(0)->Text(), "e");
}

TEST_F(Lists, WholeRowsFitTheHeightWithAndWithoutSeparators)
{
    // 100 / 16 gives 6 whole rows, and the height shrinks to 6 * 16 = 96.
    EXPECT_EQ(list->VisibleRows(), 6);
    EXPECT_EQ(list->Height(), 96);
    list->SetSeparators(true);
    // The full 100 is asked for again, as the height had been cut to 96. A separator adds a pixel
    // to each row's 16, and 100 / 17 gives 5 rows.
    list->SetSize(200, 100);
    EXPECT_EQ(list->RowPitch(), 17);
    EXPECT_EQ(list->VisibleRows(), 5);
}

TEST_F(Lists, PageDownMovesAPageOfSelectableRowsOrToTheLast)
{
    FillNumbered(15);
    // A page is six rows, and rows that can't be selected don't count: from 0 the steps are 1, 2,
    // 4, 5, 6 and 7. The next page ends at 13, and after that only row 14 is left.
    list->GetItem(3)->SetSelectable(false);
    GUI::SetKeyboardFocus(list);
    list->SetSelected(0);
    Tap(kPageDown);
    EXPECT_EQ(list->Selected(), 7) << "six selectable rows on, row 3 skipped";
    Tap(kPageDown);
    EXPECT_EQ(list->Selected(), 13);
    Tap(kPageDown);
    EXPECT_EQ(list->Selected(), 14);
    Tap(kPageDown);
    EXPECT_EQ(list->Selected(), 14) << "past the last row the selection stays";
    // Six rows show, so with row 14 at the bottom the first one is 14 - 5 = 9.
    EXPECT_EQ(list->FirstVisible(), 9) << "the selection is in view";
}

TEST_F(Lists, TypeAheadSearchesWithinASecondAndStartsAgainAfter)
{
    // The order matters: "bandit" stands before "band", so typing "band" shows that the first row
    // with the prefix wins over a later exact match.
    Fill({"apple", "Banana", "bandit", "cherry", "band"});
    list->SetTypeAhead(true);
    GUI::SetKeyboardFocus(list);
    Tap(kB);
    Tap(kA);
    EXPECT_EQ(list->SearchText(), "ba");
    EXPECT_EQ(SelectedText(), "Banana") << "either case";
    Tap(kN);
    Tap(32); // 'd'
    EXPECT_EQ(SelectedText(), "bandit");
    // Just under a second without a key keeps the search; the 30 ms after it go past the limit and
    // clear it.
    RunUntil(g_now + 990);
    EXPECT_EQ(list->SearchText(), "band");
    RunUntil(g_now + 30);
    EXPECT_EQ(list->SearchText(), "");
    // Had the old text stayed, this would search for "bandc" and find nothing.
    Tap(kC);
    EXPECT_EQ(SelectedText(), "cherry") << "a new search";
}

TEST_F(Lists, ALogLikeListFollowsItsEndUnlessScrolledUp)
{
    list->SetListFlag(eListbox::ListFollowEnd, true);
    // Six rows just fill the view, so from the next one on each new row has to scroll the list by
    // one: with row i added, the first visible row is i + 1 - 6 = i - 5.
    FillNumbered(6);
    for (int i = 6; i < 12; ++i) {
        list->AddItem("row " + std::to_string(i), -1);
        EXPECT_EQ(list->FirstVisible(), i - 5) << "the newest row in view";
    }
    EXPECT_EQ(list->ScrollBar()->GetValue(), 6);
    // Three rows up from 6 gives 3. The view no longer stands at the end, which is what stops the
    // following.
    list->OnMouseWheel(-3);
    EXPECT_EQ(list->FirstVisible(), 3);
    list->AddItem("row 12", -1);
    EXPECT_EQ(list->FirstVisible(), 3) << "scrolled up, it stays";
}

TEST_F(Lists, AMenuFromThePendingItemsRunsTheChosenItemOnItsTarget)
{
    Fill({"alpha", "beta", "gamma"});
    // Without pending items a right click shows nothing.
    EXPECT_EQ(OpenMenuOnRow(1), nullptr);
    EXPECT_TRUE(GUI::PendingContextMenuItems().empty());

    eProbe* target = NewProbe(desktop, 400, 20, 10, 10, "target");
    list->MapNotify(owner, eListbox::kNotifyContextMenu, 80);
    // Runs while the list announces the right click, before the menu is built, so what it adds
    // here becomes this menu's content. It adds the items anew at each right click.
    owner->onCommand = [&](const eCommandEvent& e) {
        if (e.command != 80)
            return;
        // The arguments are the caption, the receiver, its command and a key, 0 for none. A
        // command of -1, as for "Locked", makes the item disabled.
        GUI::AddContextMenuItem("Rename", target, 41, 0);
        GUI::AddContextMenuSeparator();
        GUI::AddContextMenuItem("Locked", target, -1, 0);
        GUI::AddContextMenuItem("Delete", target, 42, 0);
    };
    eContextMenu* menu = OpenMenuOnRow(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(SelectedText(), "beta");
    // Opening the menu uses up the pending items, so the next right click starts from an empty
    // list.
    EXPECT_TRUE(GUI::PendingContextMenuItems().empty());
    EXPECT_TRUE(menu->IsModal());
    EXPECT_EQ(menu->Position(), GUI::GetMousePosition());
    eListbox* items = menu->List();
    ASSERT_EQ(items->ItemCount(), 4);
    EXPECT_EQ(menu->Height(), 4 * 16);
    EXPECT_FALSE(items->GetItem(1)->IsSelectable()) << "the separator";
    EXPECT_EQ(items->GetItem(2)->Text(), std::string(eContextMenu::kDisabledTags) + "Locked");

    // The highlight follows the pointer; a release on a row runs its item.
    Point2i at = RowCentre(items, 3);
    MoveTo(at.x, at.y);
    EXPECT_EQ(items->Selected(), 3);
    Button(0, true);
    Button(0, false);
    Tick();
    EXPECT_EQ(target->Commands(), std::vector<int32_t>{42});
    // The command names its receiver as the source, and not the menu or the list it was chosen
    // from.
    EXPECT_EQ(target->commands.back().source, target);
    for (eDialog* child : desktop->Children())
        EXPECT_EQ(dynamic_cast<eContextMenu*>(child), nullptr) << "the menu closed";

    // A left click where the pointer is runs nothing more than the one item so far.
    auto clickRunsNothing = [&](const char* what) {
        Button(0, true);
        Button(0, false);
        Tick();
        EXPECT_EQ(target->Commands(), std::vector<int32_t>{42}) << what;
    };
    // A release on a separator runs nothing, not the item hovered before it.
    menu = OpenMenuOnRow(0);
    ASSERT_NE(menu, nullptr);
    at = RowCentre(menu->List(), 0);
    MoveTo(at.x, at.y);
    // The pointer rests on "Rename" first, so that there is an earlier highlight which a release
    // on the separator could wrongly run.
    EXPECT_EQ(menu->List()->Selected(), 0);
    at = RowCentre(menu->List(), 1);
    MoveTo(at.x, at.y);
    EXPECT_EQ(menu->List()->Selected(), -1) << "no highlight on the separator";
    clickRunsNothing("the separator");
    // Nor when the keys selected a row meanwhile.
    Tap(208); // Down
    // The keys now highlight "Rename" while the pointer is still on the separator. The click has
    // to go by the row under the pointer and not by the selection.
    EXPECT_EQ(menu->List()->Selected(), 0);
    clickRunsNothing("the separator after Down");
    // The menu is closed here because OpenMenuOnRow returns the first one it finds on the desktop.
    Tap(kEscape);
    Tick();

    // A disabled item does nothing; Escape closes without running anything.
    menu = OpenMenuOnRow(0);
    ASSERT_NE(menu, nullptr);
    at = RowCentre(menu->List(), 2);
    MoveTo(at.x, at.y);
    clickRunsNothing("a disabled item");
    Tap(kEscape);
    Tick();
    for (eDialog* child : desktop->Children())
        EXPECT_EQ(dynamic_cast<eContextMenu*>(child), nullptr);

    // An item whose target died closes the menu and sends nothing.
    menu = OpenMenuOnRow(2);
    ASSERT_NE(menu, nullptr);
    // The tick lets the destruction finish, so the target is gone while its item is still in the
    // open menu. Activate then chooses that item directly, without the mouse.
    target->Destroy();
    Tick();
    menu->Activate(0);
    Tick();
    for (eDialog* child : desktop->Children())
        EXPECT_EQ(dynamic_cast<eContextMenu*>(child), nullptr);
}

// An item's key chooses it while the menu is open; a disabled item's key does nothing.
TEST_F(Lists, AnItemsKeyRunsItUnlessItIsDisabled)
{
    Fill({"alpha"});
    eProbe* target = NewProbe(desktop, 400, 20, 10, 10, "target");
    list->MapNotify(owner, eListbox::kNotifyContextMenu, 80);
    owner->onCommand = [&](const eCommandEvent& e) {
        if (e.command != 80)
            return;
        // The last argument is the key's scan code, in the same numbering that Tap takes.
        GUI::AddContextMenuItem("Locked", target, -1, kB);
        GUI::AddContextMenuItem("Next", target, 43, kN);
    };
    eContextMenu* menu = OpenMenuOnRow(0);
    ASSERT_NE(menu, nullptr);
    Tap(kB);
    Tick();
    EXPECT_TRUE(target->Commands().empty());
    bool open = false;
    // Only the pointers are compared: if the key had closed the menu, the object could be gone and
    // must not be touched.
    for (eDialog* child : desktop->Children())
        open = open || child == menu;
    EXPECT_TRUE(open) << "a disabled item's key leaves the menu open";
    Tap(kN);
    Tick();
    EXPECT_EQ(target->Commands(), std::vector<int32_t>{43});
    for (eDialog* child : desktop->Children())
        EXPECT_EQ(dynamic_cast<eContextMenu*>(child), nullptr) << "the menu closed";
}

TEST_F(Lists, AMenuNearTheCornerStaysInsideTheDesktop)
{
    eListbox* low = GUI::NewListbox(desktop, Point2i(100, 32), 16, Point2i(530, 440));
    low->AddItem("x", -1);
    // The items are put in before the click, with no listener on this list: the menu takes
    // whatever is pending, whoever added it.
    GUI::AddContextMenuItem("A long caption for the corner", owner, 1, 0);
    GUI::AddContextMenuItem("B", owner, 2, 0);
    const Point2i at = RowCentre(low, 0);
    MoveTo(at.x, at.y);
    Button(kRightButton, true);
    Button(kRightButton, false);
    eContextMenu* menu = nullptr;
    for (eDialog* child : desktop->Children())
        if (auto* m = dynamic_cast<eContextMenu*>(child))
            menu = m;
    ASSERT_NE(menu, nullptr);
    EXPECT_GT(menu->Width(), 0);
    // Either the menu fits and its left edge stays at the pointer, or it is moved left until its
    // right edge is at 640.
    EXPECT_EQ(menu->X() + menu->Width(), std::min(640, at.x + menu->Width()));
    // The centre of the 16-pixel row is at 440 + 8 = 448, and two menu rows of 16 reach down to
    // 480.
    EXPECT_EQ(menu->Y() + menu->Height(), 480);
}

} // namespace
} // namespace GuiTest
