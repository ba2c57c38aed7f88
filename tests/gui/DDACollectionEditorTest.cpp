// The collection editor against a reflected vector of test items: add,
// rename, copy, move, delete (asking first when the list says so), switch
// and the closed folders, each decided by the capability bits the list
// answers; a request the list refuses changes nothing in the tree.
#include "DDAEditorFixture.h"

#include "data/eDDAVector.h"
#include "gui/eDDACollectionEditor.h"
#include "gui/eStandardBoxes.h"

namespace GuiTest {
namespace {

using GUI::eDDACollectionEditor;
using GUI::eDDAEditor;
using GUI::eDDAEditorSettings;

// Only size is described, so it is the one entry the editor can show for an item. The two flags
// are plain storage that eItems reads and writes through its overrides.
struct eItem : DDA::eServer
{
    std::string name;
    int size = 1;
    bool enabled = true;
    bool marked = false;
    void Describe() override { DDA::PropertyInt("size", size); }
};

// Items named exactly; capabilities from the option and state bytes.
struct eItems : DDA::eTextNamedVector<eItem>
{
    // The list is emptied here rather than left to the base destructor: while this body runs the
    // object is still an eItems, so a virtual call made by Clear() still reaches the overrides
    // below.
    ~eItems() override { Clear(); }
    // The casts in these four overrides are unchecked, so the list must hold nothing but eItem
    // objects. SetUp() keeps to that by taking its items from CreateItem() of this same list.
    void SetItemEnabled(DDA::eServer* item, bool on) override { static_cast<eItem*>(item)->enabled = on; }
    bool IsItemEnabled(DDA::eServer* item) const override { return static_cast<eItem*>(item)->enabled; }
    void SetItemMarked(DDA::eServer* item, bool on) override { static_cast<eItem*>(item)->marked = on; }
    bool IsItemMarked(DDA::eServer* item) const override { return static_cast<eItem*>(item)->marked; }
};

// Moving and copying are not in this set, as they come from the state byte, and the confirm bit is
// left out so that the delete test can add it.
constexpr uint8_t kItemBits = eDDACollectionEditor::CapAddItems | eDDACollectionEditor::CapRename |
                              eDDACollectionEditor::CapDelete | eDDACollectionEditor::CapSwitch;

// The list and the settings are members of the fixture, and the editor gets pointers to both. They
// outlive it because TearDown() destroys the editor before the members go.
class Collections : public DDAEditorFixture
{
protected:
    void SetUp() override
    {
        DDAEditorFixture::SetUp();
        // Needed by the confirm box that the delete test opens.
        PutDialogBoxSkin();
        items.options = DDA::eGenericVector::NamedItems | DDA::eGenericVector::DescribeItems | kItemBits;
        // Moving and copying (the low state bits).
        items.state = 0x03;
        // An item is made under its name first and then appended, so the order a, b, c is the
        // starting point for the expected lists in the tests.
        for (const char* name : {"a", "b", "c"}) {
            auto* item = static_cast<eItem*>(items.CreateItem(name));
            items.Append(item);
        }
        // The settings are filled before NewEditor(), which hands their address to the editor's
        // constructor and then browses the list at once.
        settings.optionsA = eDDAEditorSettings::ACollection | eDDAEditorSettings::ASeparators;
        settings.optionsB = eDDAEditorSettings::BPathsAsTheyAre;
        editor = NewEditor(&items, &settings);
    }
    void TearDown() override
    {
        // The editor goes first, then the events still posted are run while the GUI exists, and
        // the base fixture takes the GUI down last.
        editor->Destroy();
        GUI::ProcessPostedEvents();
        DDAEditorFixture::TearDown();
    }
    // Reads the list itself, while TreeRows() reads the editor's tree. Comparing both tells a list
    // that changed from a tree that was not rebuilt after it.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < items.Size(); ++i)
            names.push_back(items.Item(i)->name);
        return names;
    }
    std::vector<std::string> TreeRows() const
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < editor->Tree()->ItemCount(); ++i)
            rows.push_back(editor->Tree()->Row(i)->Path().ToText());
        return rows;
    }
    // Finds the row by the text of its path. A name without a row leaves the old selection in
    // place and reports nothing, so a later command would then act on the wrong item.
    void SelectItem(const char* name)
    {
        for (int32_t i = 0; i < editor->Tree()->ItemCount(); ++i)
            if (editor->Tree()->Row(i)->Path().ToText() == name)
                editor->Tree()->SetSelected(i);
    }
    // A command with a sender carrying the typed name, as a box sends it.
    void Named(int offset, const char* text)
    {
        // The sender lives on the stack and is gone when Named() returns, so the typed text has to
        // be read during SendCommand(). Named(3, "d") sends command kBaseCommand + 3 with the text
        // "d".
        eDialog sender;
        sender.SetText(text);
        editor->SendCommand(eDDAEditor::kBaseCommand + offset, &sender);
    }
    // For commands that need no typed name: the editor stands as its own sender.
    void Run(int offset) { editor->SendCommand(eDDAEditor::kBaseCommand + offset, editor); }
    // Looks through the direct children of the desktop and answers the first confirm box, or null
    // when none is open.
    eConfirmBox* OpenConfirmBox() const
    {
        for (eDialog* child : desktop->Children())
            if (auto* box = dynamic_cast<eConfirmBox*>(child))
                return box;
        return nullptr;
    }

    eItems items;
    eDDAEditorSettings settings;
    // Not owned through this pointer: TearDown() ends the editor with Destroy(), never with
    // delete.
    eDDAEditor* editor = nullptr;
};

TEST_F(Collections, TheTreeListsTheItemsAndTheCapabilitiesComeFromTheList)
{
    EXPECT_EQ(TreeRows(), (std::vector<std::string>{"a", "b", "c"}));
    SelectItem("b");
    Run(14);
    GUI::eDDACollectionEditor& collection = *editor->Collection();
    // The collection's current path is expected to be that of the selected row, and the capability
    // bits below are read in that state.
    EXPECT_EQ(collection.CurrentPath().ToText(), "b");
    const uint32_t caps = collection.Capabilities();
    EXPECT_TRUE(caps & eDDACollectionEditor::CapExists);
    EXPECT_TRUE(caps & eDDACollectionEditor::CapDelete);
    // Granted by the low state bits set in SetUp(), not by kItemBits.
    EXPECT_TRUE(caps & eDDACollectionEditor::CapMove);
    EXPECT_FALSE(caps & eDDACollectionEditor::CapConfirmDelete);
}

TEST_F(Collections, AddRenameCopyAndMoveRebuildTheTreeAroundTheNewPath)
{
    SelectItem("a");
    // Command 3 adds an item named by the sender's text. It lands at the end of the list although
    // "a" is selected.
    Named(3, "d");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(editor->Tree()->SelectedRow()->Path().ToText(), "d") << "the new item is selected";
    Named(3, "");
    EXPECT_EQ(items.Size(), 4u) << "an empty name adds nothing";
    // Command 5 renames the selected item. That is still "d", because the refused empty name did
    // not move the selection, so d becomes e in its old place.
    Named(5, "e");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "e"}));
    SelectItem("b");
    // Command 6 leaves the list alone when items are named; command 7, sent with the name, makes
    // the copy at the end: a, b, c, e, b2.
    Run(6);
    EXPECT_EQ(items.Size(), 4u) << "named items ask for the copy's name first";
    Named(7, "b2");
    EXPECT_EQ(Names().back(), "b2");
    EXPECT_EQ(items.Size(), 5u);
    SelectItem("a");
    // Command 12 moves the selected item one place down, giving b, a, c, e, b2, and the selection
    // goes with the item rather than staying on row 0.
    Run(12);
    EXPECT_EQ(Names()[1], "a") << "moved down";
    EXPECT_EQ(editor->Tree()->SelectedRow()->Path().ToText(), "a");
    // The first command 11 brings "a" from index 1 back to 0; the second finds it at the top and
    // must change nothing.
    Run(11);
    Run(11);
    EXPECT_EQ(Names()[0], "a") << "the first item does not move further up";
    EXPECT_EQ(TreeRows().front(), "a");
}

TEST_F(Collections, DeleteAsksWhenTheListSaysSoAndSelectsTheNeighbour)
{
    // Set after the editor was made, so the question depends on the list's options being read when
    // the delete command arrives.
    items.options |= eDDACollectionEditor::CapConfirmDelete;
    SelectItem("c");
    Run(0);
    eConfirmBox* box = OpenConfirmBox();
    ASSERT_NE(box, nullptr);
    // Checks the wording through the static function alone; the caption of the open box is not
    // looked at.
    EXPECT_EQ(eDDACollectionEditor::ItemQuestion("c"), "Are you sure to delete item \"c\"");
    box->Close(eDialogBox::kCommandNo);
    // The answer is given a tick to take effect before the list is examined, here and after the
    // yes below.
    Tick();
    EXPECT_EQ(items.Size(), 3u) << "no keeps the list";
    SelectItem("c");
    // Command 1 deletes without asking, even with the confirm bit set. "c" was last and has no
    // follower, so the selection falls back to "b".
    Run(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(editor->Tree()->SelectedRow()->Path().ToText(), "b") << "the last item's neighbour before it";
    SelectItem("a");
    Run(0);
    // Looked up anew, since the pointer from the first question belongs to a box that was closed.
    box = OpenConfirmBox();
    ASSERT_NE(box, nullptr);
    box->Close(eDialogBox::kCommandYes);
    Tick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"b"}));
}

TEST_F(Collections, ARefusedSwitchIsSwitchedBackOnAndSwitchedOffItemsAreRead)
{
    SelectItem("b");
    editor->Tree()->SelectedRow()->SetSwitched(false);
    EXPECT_FALSE(items.Item(1)->enabled) << "the list took the switch";
    // The complement is computed as an int, and the cast brings it back to a byte with the switch
    // bit alone cleared. From here on the list refuses switching.
    items.options &= uint8_t(~eDDACollectionEditor::CapSwitch);
    SelectItem("a");
    editor->Tree()->SelectedRow()->SetSwitched(false);
    EXPECT_TRUE(items.Item(0)->enabled);
    EXPECT_TRUE(editor->Tree()->SelectedRow()->IsSwitched()) << "not switchable: back on";
    // Rebuilds the rows, so their switches must now come from IsItemEnabled(): false for "b" at
    // index 1, true for "a" at index 0.
    editor->Refresh(true);
    EXPECT_FALSE(editor->Tree()->Row(1)->IsSwitched()) << "switched-off items are read from the list";
    EXPECT_TRUE(editor->Tree()->Row(0)->IsSwitched());
}

TEST_F(Collections, AReadOnlyEditorOffersNoChanges)
{
    // SetUp() has already made the editor, so the expectations hold only if it looks at the
    // settings again when a command comes in.
    settings.optionsB |= eDDAEditorSettings::BReadOnly;
    SelectItem("b");
    // Command 0 is the delete of the tests above, sent here without the confirm bit: were it let
    // through, "b" would be missing from both lists.
    for (int offset : {0, 2, 4, 11, 12})
        Run(offset);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(TreeRows(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Collections, TheFolderQuestionListsTheItemsInside)
{
    // The names are joined by ", " inside brackets on a second line. With no items that whole line
    // is dropped, not shown as empty brackets.
    EXPECT_EQ(eDDACollectionEditor::FolderQuestion("f/", {"x", "y", "z"}),
              "Are you sure to delete folder \"f/\" ?\nItems: [x, y, z]");
    EXPECT_EQ(eDDACollectionEditor::FolderQuestion("f/", {}), "Are you sure to delete folder \"f/\" ?");
}

} // namespace
} // namespace GuiTest
