// The property editor under test: the GUI with pictures, the reflection
// layer's value types, the editor's registrations and a small reflected
// object with one entry of every edit kind.
#pragma once

#include "PictureFixture.h"

#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDACheck.h"
#include "data/eDDAServer.h"
#include "data/eDDATypeRegistry.h"
#include "gui/eDDAEditor.h"
#include "gui/eDDAValueEditor.h"

#include <string>

namespace GuiTest {

// Fills the choices for "fruit". The order matters to the tests: "pear" is index 1 and "apple"
// index 0.
inline void ListFruits(DDA::eBrowseItems& list, void*, int)
{
    for (const char* fruit : {"apple", "pear", "plum"})
        list.AddString(fruit);
}

inline void ListLetters(DDA::eBrowseItems& list, void*, int)
{
    for (const char* letter : {"a", "b", "c"})
        list.AddString(letter);
}

// One entry of each edit kind, a section with a presence marker, an entry
// written at once after its edit and one that can go away.
struct eEditedObject : DDA::eServer
{
    const char* GetClassName() const override { return "edited object"; }
    // The order of the calls gives the row numbers the tests rely on: flag 0, name 1, fruit 2,
    // tags 3, level 4, the group marker 5, depth 6, rebuild 7, extra 8.
    void Describe() override
    {
        DDA::PropertyBool("flag", flag);
        DDA::PropertyString("name", name);
        DDA::PropertyStringAttr("fruit", fruit, DDA::BrowseAttr(&ListFruits, nullptr));
        DDA::PropertyStringAttr("tags", tags, DDA::MakeEditorHint(&ListLetters, nullptr));
        DDA::eAttributes slider;
        slider.SetEditorKind(DDA::eAttributes::EditorSlider);
        // Passes the address of the member array, so the bounds 10 and 20 are found in the object
        // itself.
        slider.SetChoiceContext(range);
        DDA::PropertyFloatAttr("level", level, slider);
        // The scope lives as long as the if block, so the entries inside get paths such as
        // "group/depth" and the section ends with the block.
        if (DDA::eSectionScope group{"group"}) {
            // Gives the section a property row of its own under the path "group/", next to the
            // rows of its entries.
            DDA::MarkPresence(true);
            DDA::PropertyInt("depth", depth);
            DDA::PropertyBoolAttr("rebuild", rebuild, DDA::eAttributes(DDA::eAttributes::Restructures, true));
        }
        // With hasExtra false the entry is not described at all, so a path browsed earlier no
        // longer leads anywhere.
        if (hasExtra)
            DDA::PropertyInt("extra", extra);
    }

    bool flag = false;
    std::string name = "abc";
    std::string fruit = "pear";
    std::string tags = "a c";
    // Lies above the range of 10 to 20, so the slider has to clamp it.
    float level = 25.0f;
    float range[2] = {10.0f, 20.0f};
    int depth = 3;
    bool rebuild = false;
    bool hasExtra = true;
    int extra = 7;
};

class DDAEditorFixture : public PictureFixture
{
protected:
    void SetUp() override
    {
        PictureFixture::SetUp();
        PutScrollBarSkin();
        PutHandleCursors();
        PutStrip("/p/check", 13, 13, StripColours(10));
        PutStrip("/p/drop", 16, 16, StripColours(5));
        PutStrip("/p/slider/h_point", 10, 16, StripColours(5));
        // Four plain tiles of one colour; the tests look at the slider's position, not at its
        // picture.
        for (const char* part : {"background", "filler", "side1", "side2"})
            PutSolid(std::string("/p/slider/h_") + part, 4, 16, 0xff405060u);
        SetRegistry("interfaceskin/default_skin/slider/folder", "/p/slider/");
        PutStrip("/interface/skin/editor/treeitem_turn", 11, 11, StripColours(2));
        SetRegistry("interfaceskin/default_skin/checkbox/check", "/p/check");
        SetRegistry("interfaceskin/default_skin/combobox/button", "/p/drop");
        SetRegistry("interfaceskin/default_skin/dialog/text_style", "<s(8)>");
        // Comes after the SetRegistry() calls above, so that the skin paths are in place when the
        // registry is read.
        RegistryRead();
        DDA::RegisterDataTypes();
        GUI::RegisterPropertyEditor();
    }
    void TearDown() override
    {
        // Undoes SetUp() backwards: the editor's registrations first, then those of the data
        // layer, and the GUI of the base fixture last.
        GUI::ReleasePropertyEditor();
        DDA::ResetChoiceProviders();
        DDA::ResetTypeRegistry();
        // A switch shared by the whole program; turning it on again keeps a test that left it off
        // from changing the next one.
        DDA::SetTypeChecks(true);
        PictureFixture::TearDown();
    }

    // An editor under the desktop, created, sized and showing the object.
    GUI::eDDAEditor* NewEditor(DDA::eServer* server, GUI::eDDAEditorSettings* settings = nullptr, int width = 300,
                               int height = 200)
    {
        // Made with new and handed to the desktop as a child. Tests that need it gone earlier call
        // Destroy() themselves.
        auto* editor = new GUI::eDDAEditor(settings);
        editor->SetParent(desktop);
        editor->OnCreate();
        editor->SetPosition(10, 10);
        editor->SetSize(width, height);
        // Browsing comes last, when the editor already has its parent and its size.
        editor->SetServer(server);
        return editor;
    }
    // The property row index of a path, -1 when none.
    static int RowOf(GUI::eDDAEditor* editor, const char* path)
    {
        // The result indexes Properties()->Rows(), which is not the same as an index in the tree.
        // Select() turns one into the other through FindRowItem() and GetIndex().
        const auto& rows = editor->Properties()->Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].path.ToText() == path)
                return int(i);
        return -1;
    }
    // A failed ASSERT leaves this helper only; the calling test is marked as failed but runs on.
    static void Select(GUI::eDDAEditor* editor, const char* path)
    {
        eTreeViewItem* item = editor->Properties()->FindRowItem(RowOf(editor, path));
        ASSERT_NE(item, nullptr) << path;
        editor->Tree()->SetSelected(item->GetIndex());
    }
    // Answers null both when the path has no row and when the row lacks the widget, so a test for
    // null alone does not tell the two apart.
    static eDialog* Widget(GUI::eDDAEditor* editor, const char* path, const char* widget)
    {
        eTreeViewItem* item = editor->Properties()->FindRowItem(RowOf(editor, path));
        return item ? item->FindDialog(widget) : nullptr;
    }
};

} // namespace GuiTest
