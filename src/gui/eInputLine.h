// The one-line text editor: caret and selection, word-wise movement and
// deletion, the clipboard, horizontal scrolling, read-only and password
// modes, a modal editing mode that holds the mouse until the edit ends, an
// optional completion list and a character filter.
//
// The edited content is the dialog text; every edit and every text set from
// outside passes the validator and is cut to the length limit (the smaller
// of the validator's and the line's own, when that is set). A password line
// shows and measures '*' for every character and never puts its text on the
// clipboard. The line draws nothing itself: four static-text children show
// the text before, in and after the selection and the caret. It notifies
// 3 (edited), 4 (Return or Escape on a plain line; the key travels on),
// 5 (editing starts), 7 (commit), 8 (cancel) and 9 (3000 ms idle, with the
// idle flag). It owns its completer; the completion list is a list box on
// the desktop, made on first use and kept. Main thread.
#pragma once

#include "gui/eDialog.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class eListbox;
class eStaticText;

namespace GUI {
class eInputCompletter;
class eInputValidator;
} // namespace GUI

class eInputLine : public eDialog
{
public:
    enum eLineFlag : uint8_t {
        LineModal = 0x1,
        LineReadOnly = 0x2,
        LineReadOnlyLook = 0x4,
        LineCaretPhase = 0x8,
        LineSelecting = 0x10,
        LinePassword = 0x20,
        LineIdleNotify = 0x40,
        LineCommitOutside = 0x80,
    };
    enum eNotifyCode : int32_t {
        kNotifyEdited = 3,
        kNotifyReturn = 4,
        kNotifyActivated = 5,
        kNotifyCommit = 7,
        kNotifyCancel = 8,
        kNotifyIdle = 9,
    };
    static constexpr int32_t kCommandAcceptCompletion = 6;
    static constexpr int kBlinkTimer = 1, kIdleTimer = 2;
    static constexpr int kIdleMs = 3000;
    // Style entries.
    enum eKey : int {
        KeyFace = 0, KeyFrame = 1, KeyTextStyle = 2, KeyFrameSize = 3, KeyCursorChar = 4, KeyReadOnlyText = 5,
        KeyDisabledText = 6, KeyModalFrame = 7, KeyBlinkPeriod = 8, KeySelectionFace = 9, KeySelectionText = 10,
        KeyReadOnlySelectionFace = 11, KeyReadOnlySelectionText = 12,
    };

    eInputLine();
    ~eInputLine() override;

    // --- Added after those of eDialog, in this order.
    // Copies the read-only bit into the read-only look; the old flags.
    virtual uint8_t UpdateReadOnlyLook();
    virtual void ApplyLengthLimit();

    void OnCreate() override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void OnMouseMove() override;
    void OnLeftClick() override;
    void OnFocusChanged() override;
    void OnVisibleChanged() override;
    void OnEnabledChanged() override;
    void OnTextChanged() override;
    void OnTimer(int id) override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void OnPaint(GUI::ePaintContext& context) override;
    void OnBufferAlphaChanged() override;
    Point2i GetNaturalSize() override;
    void Detach() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    // The skinner of the frame and the text parts.
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    // --- Settings.
    void SetValidator(GUI::eInputValidator* validator);
    GUI::eInputValidator* Validator() const { return m_validator; }
    void SetCompleter(GUI::eInputCompletter* completer);
    GUI::eInputCompletter* Completer() const { return m_completer.get(); }
    eListbox* CompletionList() const;
    void SetFrame(eDialog* frame);
    eDialog* Frame() const { return m_frame.Get(); }
    void SetBuffered(bool on);
    void SetMaxLength(int32_t length) { m_maxLength = length; }
    int32_t MaxLength() const { return m_maxLength; }

    uint8_t LineFlags() const { return m_lineFlags; }
    void SetLineFlag(uint8_t bit, bool on);
    // The line's modal editing mode (flag 0x1 above). These hide eDialog's
    // IsModal and SetModal, the modal dialog stack's flag: called through an
    // eDialog pointer they reach the stack, never this mode.
    bool IsModal() const { return (m_lineFlags & LineModal) != 0; }
    void SetModal(bool on) { SetLineFlag(LineModal, on); }
    bool IsReadOnly() const { return (m_lineFlags & LineReadOnly) != 0; }
    void SetReadOnly(bool on) { SetLineFlag(LineReadOnly, on); }
    bool HasReadOnlyLook() const { return (m_lineFlags & LineReadOnlyLook) != 0; }
    void SetReadOnlyLook(bool on);
    bool HasIdleNotify() const { return (m_lineFlags & LineIdleNotify) != 0; }
    bool CommitsOnOutsideClick() const { return (m_lineFlags & LineCommitOutside) != 0; }
    bool IsPassword() const { return (m_lineFlags & LinePassword) != 0; }
    char GetCursorChar();
    int GetBlinkPeriod();

    // --- Selection and caret.
    // Ordered (start, end); (-1, -1) without one.
    std::pair<int32_t, int32_t> GetSelection() const;
    bool HasSelection() const;
    void ClearSelection();
    // An end below 0 means the text length; select-all is (0, -1).
    void SetSelection(int32_t anchor, int32_t end);
    int32_t SelectionAnchor() const { return m_anchor; }
    int32_t SelectionEnd() const { return m_selectionEnd; }
    int32_t Caret() const { return m_caret; }
    int32_t FirstVisible() const { return m_firstVisible; }
    void SetCaret(int32_t index);
    void ClampCaret();
    void ShowCaret();

    // --- Editing.
    void Clear();
    void DeleteSelection();
    void CopySelection();
    void Paste();
    void Validate();
    // Mode 0 refreshes the list, 1 accepts its current candidate.
    void UpdateCompletion(int mode);
    bool IsCompletionShown() const;
    // Hides the list; a focus the list held returns to the line.
    void HideCompletion();
    void Activate();
    // Ends an edit with a notification; true when the key is consumed.
    bool Finish(int32_t code);

    // --- Measuring (password lines measure '*').
    int CharWidth(char c);
    int TextWidth(size_t from, size_t to);
    void ScrollToCaret(bool extraContext);
    int32_t CharIndexAtMouse();
    // Backward (-1) or forward (+1) from the caret.
    int32_t FindWordBoundary(int direction) const;
    void DeleteWord(int direction);

    eStaticText* Part(int index) const { return m_parts[index]; }

protected:
    void OnTextEdited();
    void UpdateCaretOnFocus();

private:
    bool HandleMouseButton(GUI::eInputEvent& event);
    // The smaller of the validator's and the line's own maximum length; 0 or less for none.
    int LengthLimit() const;
    // Characters the text may still grow by (npos without a limit).
    size_t Room() const;
    void SetPart(int index, const std::string& markup, const Point2i& position, const Point2i& size, bool shown);
    std::string TextStyle();
    static bool IsWordChar(char c);
    // The advance of every code in the text style, kept until the style changes.
    const std::array<int, 256>& Advances();

    std::unique_ptr<GUI::eInputCompletter> m_completer;
    SoftLink<eDialog> m_completionList;
    GUI::eInputValidator* m_validator;
    int32_t m_caret = 0;
    int32_t m_firstVisible = 0;
    int32_t m_anchor = -1;
    int32_t m_selectionEnd = -1;
    int32_t m_maxLength = 0;
    uint8_t m_lineFlags = 0;
    SoftLink<eDialog> m_frame;
    eStaticText* m_parts[4] = {};
    std::string m_advanceStyle;
    std::array<int, 256> m_advances{};
    bool m_advancesValid = false;
};

namespace GUI {

// Created, parented, placed, the width given and the height of the text style.
eInputLine* NewInputLine(eDialog* parent, int width, const Point2i& position);

} // namespace GUI
