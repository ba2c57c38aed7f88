// Value editors: one per edit kind, showing and editing one property row of
// the property editor inside that row's tree row, right of the name column.
//
// The property rows own one editor of each kind and bind it to whichever row
// it serves at the moment (Bind comes before every other call); an editor
// keeps no state of its own beyond its flags and the widgets it makes in the
// tree row ("background" with "view", "browser", "browser_frame",
// "browser_button", "slider"; "check" in the row itself). Its widgets report
// to the editor dialog as commands, which the property rows hand back to the
// editor of the current row. Editors are made by registered name; value
// browsers (named choice lists with a decorator for each choice's row) are
// registered at start-up beside them. Main thread.
#pragma once

#include "gui/eCombobox.h"

#include <cstdint>
#include <string>
#include <vector>

class eTreeViewItem;
class eListboxItem;
class eCheckbox;
class eInputLine;
class eSlider;

namespace DDA {
class eServer;
}

namespace GUI {
class eDDAEditor;
struct eDDAPropertyRow;
struct eCommandEvent;
} // namespace GUI

class eDDAValueEditor
{
public:
    enum eFlag : uint16_t {
        FlagDropFocus = 0x1,
        FlagChanged = 0x2,
        FlagCommit = 0x4,
        FlagFocusBack = 0x8,
        FlagFocusTree = 0x10,
        FlagNoBrowse = 0x20,
        FlagSkinned = 0x40,
        FlagCancelled = 0x80,
    };
    static constexpr int32_t kCommandWidget = 1, kCommandBrowsed = 2;
    // List box row keys the value area is placed by.
    static constexpr int kKeyShrink = 12, kKeyOffset = 13, kKeyPicture = 8;

    virtual ~eDDAValueEditor() = default;
    virtual bool CanActivate() { return false; }
    virtual void BuildView(int x);
    virtual void ShowValue();
    virtual void Commit() {}
    virtual void Open() {}
    virtual void Close();
    virtual void Update() {}
    virtual void Activate() {}
    virtual void Bind(GUI::eDDAEditor* editor, eTreeViewItem* row, GUI::eDDAPropertyRow* property, int index,
                      int option);
    virtual void OnBind() {}
    virtual bool OnCommand(const GUI::eCommandEvent& event);

    uint16_t Index() const { return m_index; }
    uint16_t Flags() const { return m_flags; }
    bool HasFlag(uint16_t bit) const { return (m_flags & bit) != 0; }
    void SetFlag(uint16_t bit, bool on) { m_flags = on ? uint16_t(m_flags | bit) : uint16_t(m_flags & ~bit); }
    void ClearFlags(uint16_t bits) { m_flags = uint16_t(m_flags & ~bits); }
    void SetLabelPrefix(const char* prefix) { m_labelPrefix = prefix; }
    eTreeViewItem* TreeRow() const { return m_treeRow; }
    GUI::eDDAPropertyRow* Property() const { return m_property; }

    // The text fitted into the width: cut with ".." and the full text as hint.
    static void FitText(eDialog* dialog, const std::string& text, int width);

protected:
    eDialog* Background() const;
    eDialog* Find(const char* path) const;
    bool IsReadOnly() const;
    bool IsSkinned() const { return HasFlag(FlagSkinned); }
    int RowStyle(int key) const;

    uint16_t m_index = 0;
    uint16_t m_flags = 0;
    const char* m_labelPrefix = nullptr;
    GUI::eDDAEditor* m_editor = nullptr;
    eTreeViewItem* m_treeRow = nullptr;
    GUI::eDDAPropertyRow* m_property = nullptr;
};

class eDDAValueEditorCheck : public eDDAValueEditor
{
public:
    bool CanActivate() override { return true; }
    void BuildView(int x) override;
    void Commit() override;
    void Activate() override;
    void OnBind() override;
    bool OnCommand(const GUI::eCommandEvent& event) override;

private:
    eCheckbox* m_check = nullptr;
};

class eDDAValueEditorInput : public eDDAValueEditor
{
public:
    bool CanActivate() override;
    void Commit() override;
    void Open() override;
    void Update() override;
    void Activate() override;
    void OnBind() override;
    bool OnCommand(const GUI::eCommandEvent& event) override;

private:
    void Browse();
    eInputLine* m_line = nullptr;
};

class eDDAValueEditorCombo : public eDDAValueEditor
{
public:
    // Dresses a choice's row (choice row, label key).
    using Decorator = void (*)(eListboxItem* row, const char* key);

    bool CanActivate() override { return true; }
    void Commit() override;
    void Open() override;
    void Update() override;
    void Activate() override;
    void OnBind() override;
    bool OnCommand(const GUI::eCommandEvent& event) override;
    // --- Added after those of eDDAValueEditor, in this order.
    virtual eListboxItem* AddChoice(const char* text, Decorator decorator);
    virtual void FillChoices(GUI::eDDAPropertyRow& row);

protected:
    eCombobox* m_combo = nullptr;
};

class eDDAValueEditorSet : public eDDAValueEditorCombo
{
public:
    void Commit() override;
    void Open() override;
    void Update() override;
    bool OnCommand(const GUI::eCommandEvent& event) override;
    eListboxItem* AddChoice(const char* text, Decorator decorator) override;
    void FillChoices(GUI::eDDAPropertyRow& row) override;

    // The checked choices in choice order, separated by single spaces.
    std::string CheckedText() const;

private:
    void Toggle(eListboxItem* row);
    void RefreshFace();
};

class eDDAValueEditorSlider : public eDDAValueEditor
{
public:
    void BuildView(int x) override;
    void ShowValue() override {}
    void Commit() override;
    void Open() override;
    void Close() override;
    void Update() override;
    void OnBind() override;
    bool OnCommand(const GUI::eCommandEvent& event) override;

    struct eRange
    {
        float minimum, maximum;
    };
    eRange Range() const;
    // (value clamped - minimum) / (maximum - minimum) x 100, truncated: always
    // 0 to 100, a NaN value or bound and an empty range giving 0.
    static int PositionOf(float value, const eRange& range);

private:
    eSlider* m_slider = nullptr;
};

// The combo box of a set of choices: its face lists the checked choices.
class eComboboxSet : public eCombobox
{
public:
    void OnCreate() override;
    void OnSizeChanged() override;
    void GetHintText(std::string& text) override;
    void Detach() override;
    void DrawSelection(GUI::ePaintContext& context, bool bufferPass) override;
    eListboxItem* Face() const { return m_face; }

private:
    eListboxItem* m_face = nullptr;
};

namespace GUI {

eDDAValueEditor* CreateValueEditor(const char* name);
struct eValueEditorRecord
{
    const char* name;
    eDDAValueEditor* (*creator)();
    eValueEditorRecord* next = nullptr;
};
void RegisterValueEditor(eValueEditorRecord& record);
const eValueEditorRecord* FirstValueEditorRecord();
// The registered name of an edit kind's editor (kinds beyond 6: the plain one).
const char* ValueEditorName(int kind);

using ValueBrowserFill = void (*)(std::vector<std::string>& choices, DDA::eServer* owner, int flag);
struct eValueBrowser
{
    const char* name;
    eDDAValueEditorCombo::Decorator decorator;
    ValueBrowserFill fill;
    eValueBrowser* next = nullptr;
};
void RegisterValueBrowser(eValueBrowser& record);
const eValueBrowser* FindValueBrowser(const char* name);
ValueBrowserFill GetValueBrowserFill(const char* name);
eDDAValueEditorCombo::Decorator GetValueBrowserDecorator(const char* name);

eComboboxSet* NewComboboxSet(eDialog* parent, const Point2i& size, const Point2i& position);

// The value editors, "gih_player" and "gih_relation" (as choice providers
// too), the "server_box" dialog and the editor's text-list value type.
void RegisterPropertyEditor();
void ReleasePropertyEditor();

} // namespace GUI
