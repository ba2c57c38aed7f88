// The drop-down choice: a one-row field showing the current choice and a
// drop button that opens a list box under the field (above it when the
// desktop has no room below, or always with flag 0x2) as a modal child of
// the desktop.
//
// Read-only, the field shows the chosen row itself; editable (flag 0x1), an
// input line shows and edits the text and the list offers choices. Closing
// without a choice (Escape, a press outside the rows, the drop button)
// restores the selection from before opening and sends no 3; opening an
// empty list does nothing; adding or removing rows while open closes it.
// Notifications: 3 another row chosen, 5 the shown text changed, 6 after
// every open or close, 7 and 8 Up and Down with flag 0x8, 9 closed, 10
// opened, 11 Enter ended modal editing, 12 cancelled, 13 editing began. The
// combo owns its list (weakly linked; destroyed with the combo). Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "gui/eDialog.h"
#include "gui/eListbox.h"

#include <cstdint>
#include <string>

class eInputLine;
class ePicturebutton;

namespace GUI {
class eInputValidator;
}

class eCombobox : public eDialog
{
public:
    enum eComboFlag : uint8_t {
        ComboEditable = 0x1,
        ComboUpward = 0x2,
        ComboButton = 0x4,
        ComboArrowNotify = 0x8,
        ComboModalEdit = 0x10,
        ComboDropFrame = 0x20,
    };
    enum eNotifyCode : int32_t {
        kNotifySelected = 3, kNotifyText = 5, kNotifyDropChanged = 6, kNotifyUp = 7, kNotifyDown = 8,
        kNotifyClosed = 9, kNotifyOpened = 10, kNotifyEditDone = 11, kNotifyCancelled = 12, kNotifyEditBegan = 13,
    };
    enum eKey : int { KeyButton = 4, KeyModalFrame = 5, KeyDropOffset = 6 };
    static constexpr int kDefaultDropRows = 6;

    eCombobox();
    ~eCombobox() override;

    void OnEnabledChanged() override;
    void OnModalChanged() override;
    void OnBufferAlphaChanged() override;
    void OnBackgroundChanged() override;
    void OnCreate() override;
    void Draw(GUI::ePaintContext& context, bool bufferPass) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnFocusChanged() override;
    void OnMouseWheel(int steps) override;
    void Detach() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    // --- Added after those of eDialog, in this order.
    virtual void ApplyDropRows();
    virtual void UpdateEditable();
    virtual void UpdateButton();
    virtual void DrawSelection(GUI::ePaintContext& context, bool bufferPass);

    // --- Rows (passed to the list; a row the mouse enters reports to the combo;
    // AddItem and InsertItem give null when a listener removed the new row).
    eListboxItem* AddItem(const std::string& text, int32_t position);
    eListboxItem* InsertItem(eListboxItem* row, int32_t position);
    eListboxItem* GetItem(int32_t index) const;
    int32_t FindItem(const std::string& text, bool byName) const;
    int32_t GetCount() const;
    int32_t GetSelected() const;

    void Select(int32_t index);
    void SetText(const std::string& text, bool byName);
    const std::string& GetText() const;
    void Clear();
    void SetDropped(bool open, int32_t index);
    bool IsDropped() const { return m_dropped; }

    void SetItemSize(int32_t width, int32_t height);
    void SetComboSize(const Point2i& size);
    void FitItemHeight();
    void SetDropRows(int32_t rows);
    int32_t DropRows() const { return m_dropRows; }

    void SetValidator(GUI::eInputValidator* validator);
    void SetTypeAhead(bool on);
    void SetFrame(eDialog* frame);
    eDialog* Frame() const { return m_frame.Get(); }

    uint8_t ComboFlags() const { return m_comboFlags; }
    bool HasComboFlag(uint8_t bit) const { return (m_comboFlags & bit) != 0; }
    void SetComboFlag(uint8_t bit, bool on);
    bool IsEditable() const { return HasComboFlag(ComboEditable); }

    eListbox* List() const { return m_list.Get(); }
    eInputLine* InputLine() const { return m_input; }
    ePicturebutton* DropButton() const { return m_button; }
    eDialog* DropFrame() const { return m_dropFrame.Get(); }
    int32_t IndexAtDrop() const { return m_indexAtDrop; }
    int32_t DropOffset();

private:
    void Layout();
    bool ButtonShown() const;

    uint8_t m_comboFlags = 0;
    eInputLine* m_input = nullptr;
    SoftLink<eListbox> m_list;
    SoftLink<eDialog> m_dropFrame;
    SoftLink<eDialog> m_frame;
    ePicturebutton* m_button = nullptr;
    int32_t m_dropRows = kDefaultDropRows;
    int32_t m_indexAtDrop = -1;
    bool m_dropped = false;
};

namespace GUI {

// Created, parented, placed, then sized (the width includes the drop button).
eCombobox* NewCombobox(eDialog* parent, const Point2i& size, const Point2i& position);
// A frame around the combo (GUI::NewFrame), drawn in the combo's frame colour.
eDialog* NewComboFrame(eCombobox* combo, int margin);

} // namespace GUI
