// The framed window of the GUI and its parts.
//
// eDialogBox is modal from its OnCreate on (a child of the desktop unless
// parented before), has a drop shadow, a filled and framed background, a
// title bar that moves it and carries the caption and a close button, an
// optional status bar and the standard buttons with their keys: "ok"
// (Enter, command 3), "cancel" (Escape, 4), "yes" (Y and Enter, 5) and "no"
// (N and Escape, 6); Escape on the box cancels. It closes with a result
// code: hidden, no longer modal, the code sent as its own notification,
// destroyed. Command 3 is dropped while "ok" is hidden or disabled; command
// 8 re-applies the resize layout; any other command closes with itself.
// Boxes without a position of their own cascade: the centre plus 30 pixels
// per slot, a closed box's slot taken by the next one. A box with a state
// name keeps its place and size (and the select box its selection) in the
// dialog states for the run; a restored box stays at least 15 pixels inside
// the desktop's right and bottom edges. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "data/eDDAServer.h"
#include "gui/eDialogHandler.h"

#include <cstdint>
#include <memory>
#include <string>

class eDialogBox;
class ePicturebutton;
class eStaticText;
class eTextbutton;

namespace GUI {

class eResizeLayout;

// A dialog class with the resize grip in its far corner (hidden until shown).
template <class T>
class eResizeable : public T
{
public:
    void OnCreate() override
    {
        T::OnCreate();
        m_grip = new eDialogResizer();
        m_grip->SetParent(this);
        m_grip->OnCreate();
        m_grip->Show(false);
    }
    void OnSizeChanged() override
    {
        T::OnSizeChanged();
        PlaceGrip();
    }
    void SetResizable(bool on)
    {
        if (m_grip)
            m_grip->Show(on);
    }
    eDialogResizer* Grip() const { return m_grip; }

protected:
    // Last among the children, so drawn above them, in the far corner.
    void PlaceGrip()
    {
        if (!m_grip)
            return;
        this->AddChild(m_grip);
        m_grip->SetPosition(eDialog::kFarEdge, eDialog::kFarEdge);
    }

    eDialogResizer* m_grip = nullptr;
};

// The saved states of boxes, kept by (kind, name) for the run.
class eDialogState : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "dialog_state"; }
};

class eDialogBoxState : public eDialogState
{
public:
    void Describe() override;
    const char* GetClassName() const override { return "dialog_box_state"; }

    Point2i location{eDialog::kCentre, eDialog::kCentre};
    // (0, 0): nothing saved.
    Point2i size;
};

using eDialogStateCreator = eDialogState* (*)();
// "dialog_box" and "select_box" are always known; others are appended.
void RegisterDialogStateKind(const char* name, eDialogStateCreator creator);
void UnregisterDialogStateKind(const char* name);
// Made on first use through its kind's creator; null for an unknown kind.
eDialogState* GetDialogState(const eTag& kind, const eTag& name);
eDialogState* MakeDialogBoxState();
// Tests: every saved state forgotten.
void ResetDialogStates();

// The cascade: a box's slot (the first free, else a new one), and its place
// at the centre moved by 30 pixels per slot.
void CascadeDialogBox(eDialogBox* box);
void ReleaseCascadeSlot(eDialogBox* box);
// -1 for a box without a slot.
int CascadeSlot(const eDialogBox* box);

} // namespace GUI

class eTitleBar : public GUI::eDialogMover
{
public:
    enum eKey : int { KeyFace = 0, KeyText = 2, KeyOffset = 3, KeyActiveText = 4, KeyActiveFace = 5, KeyClose = 6 };

    void OnTextChanged() override;
    void OnSizeChanged() override;
    void OnCreate() override;
    Point2i GetNaturalSize() override;
    void OnLeftPress() override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    // --- Added after those of the mover.
    virtual void UpdateActive();

    void SetActive(bool on);
    bool IsActive() const { return m_active; }
    ePicturebutton* CloseButton() const { return m_close; }
    eStaticText* Caption() const { return m_caption; }

private:
    void Layout();

    ePicturebutton* m_close = nullptr;
    eStaticText* m_caption = nullptr;
    bool m_active = false;
};

class eStatusBar : public eDialog
{
public:
    static constexpr int KeyHeight = 4;

    void OnTextChanged() override;
    void OnSizeChanged() override;
    void OnCreate() override;
    Point2i GetNaturalSize() override;
    void OnPaint(GUI::ePaintContext& context) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    const GUI::eStyleValue& GetValue(const eDialog* dialog, int key) override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    eStaticText* Label() const { return m_label; }

private:
    eStaticText* m_label = nullptr;
};

class eDialogBox : public GUI::eResizeable<eDialog>
{
public:
    enum eCommand : int32_t {
        kCommandOk = 3, kCommandCancel = 4, kCommandYes = 5, kCommandNo = 6, kCommandRelayout = 8,
    };
    enum eButtonBit : int { ButtonOk = 1, ButtonCancel = 2, ButtonYes = 4, ButtonNo = 8 };
    static constexpr int kMargin = 5;
    static constexpr int kCascadeStep = 30;
    static constexpr int kEdgeKeep = 15;
    static constexpr int kGrowth = 400;
    static constexpr int kKeyY = 21, kKeyN = 49, kKeyEnter = 28, kKeyNumpadEnter = 156, kKeyEscape = 1;

    explicit eDialogBox(bool decorated = true);
    ~eDialogBox() override;

    void OnEvent(eEventMessage& message) override;
    void OnSizeChanged() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    void Detach() override;

    // --- Added after those of eDialog, in this order.
    virtual void Close(int32_t code);
    virtual void SaveState();
    virtual void RestoreState();
    virtual void MakeResizable();
    virtual const eTag& GetStateKind();

    void SetTitle(const std::string& text);
    std::string GetTitle() const;
    void ShowStatusBar();
    void SetStatusText(const std::string& text);
    std::string GetStatusText() const;
    int32_t GetStatusBarHeight() const;
    eIntRect GetClientRect() const;
    // Right edge at anchor.x and bottom at anchor.y (a centre code passes
    // through); the anchor then moves left by the width and 10.
    eTextbutton* AddButton(const std::string& text, int32_t command, Point2i& anchor);
    void AddButtons(int bits);
    void SetupButton(eDialog* button, int32_t command);
    void Activate();
    void EnableCloseButton(bool on);
    void SetStateName(const eTag& name);
    const eTag& StateName() const { return m_stateName; }
    GUI::eDialogState* GetState();

    eTitleBar* TitleBar() const { return m_titleBar; }
    eStatusBar* StatusBar() const { return m_statusBar; }
    GUI::eResizeLayout* ResizeLayout() const { return m_layout.get(); }
    bool Cascades() const { return m_cascade; }
    eDialog* LastFocus() const { return m_lastFocus.Get(); }

protected:
    void PlaceStatusBar();

private:
    eTitleBar* m_titleBar = nullptr;
    eStatusBar* m_statusBar = nullptr;
    bool m_cascade = true;
    SoftLink<eDialog> m_lastFocus;
    eTag m_stateName;
    std::unique_ptr<GUI::eResizeLayout> m_layout;
};
