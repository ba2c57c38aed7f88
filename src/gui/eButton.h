// Buttons: the clickable widgets.
//
// eButton holds what every button shares: a pressed flag, a visual state
// (0 normal, 1 pressed, 2 under the mouse, 3 keyboard focus, 4 disabled;
// the first that applies, disabled first) and a click reported to listeners
// as notification 3 through the notify map. A click comes on the release
// over the button and only while it is still pressed: leaving the button
// clears the press. Return and keypad Enter click at once; Left and Right
// move the keyboard focus among the buttons of the focused row. A button is
// keyboard-focusable only when its creator says so; it always takes key
// repeats. eStatebutton toggles and notifies on the press; eAutobutton
// clicks on the press, 500 ms later and then every 50 ms while held.
//
// Each is drawn in one of two ways: eButtonWithText<T> paints a bevelled
// face and its caption from the button style keys by state, into its own
// buffer; eButtonWithPicture<T> shows one frame of a five-frame picture per
// state (frames 0 normal, 1 under the mouse, 2 pressed, 3 disabled, 4
// keyboard focus; a state without its frame shows the pressed id's, and
// none when that is missing too). Main thread.
#pragma once

#include "gui/eFXDialog.h"

#include <cstdint>
#include <string>

class eButton : public eDialog
{
public:
    enum eVisualState : int32_t { StateNormal, StatePressed, StateMouse, StateKeyboard, StateDisabled };
    static constexpr int32_t kNotifyClick = 3;
    static constexpr int kKeyReturn = 28, kKeyNumpadEnter = 156, kKeyLeft = 203, kKeyRight = 205;

    eButton();

    // --- Added after those of eDialog, in this order.
    virtual void Click();
    virtual void UpdateState();
    virtual void SetVisualState(int32_t state);

    void OnEnabledChanged() override;
    void OnCreate() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    bool OnMouseDown(GUI::eInputEvent& event) override;
    void OnLeftClick() override;
    void OnLeftPress() override;
    void OnFocusChanged() override;

    int32_t VisualState() const { return visualState; }
    // What UpdateState gives now.
    int32_t ComputeState() const;

    // The style entries of a state in the tables of the button and check box
    // keys: the plain dialog's face (0) and text style (2) for the normal
    // state, then text styles 4..7 and faces 8..11 for mouse, keyboard,
    // pressed and disabled.
    enum eStateKey : int { KeyFaceNormal = 0, KeyTextNormal = 2, KeyTextMouse = 4, KeyTextKeyboard, KeyTextPressed,
                           KeyTextDisabled, KeyFaceMouse, KeyFaceKeyboard, KeyFacePressed, KeyFaceDisabled };
    static int TextStyleKey(int32_t state);
    static int FaceColourKey(int32_t state);
    // The ten state keys under a prefix ("button/", "checkbox/").
    static void AddStateKeys(GUI::eStaticSkinner& skinner, const std::string& prefix);

    bool pressed = false;

protected:
    int32_t visualState = StateNormal;
};

class eStatebutton : public eButton
{
public:
    virtual void OnCheckChanged();

    void OnMouseLeave() override;
    void OnLeftClick() override;
    void OnLeftPress() override;

    bool IsChecked() const { return checked; }
    // A change notifies like a click.
    void SetChecked(bool on);

protected:
    bool checked = false;
};

class eAutobutton : public eButton
{
public:
    static constexpr int kRepeatTimer = 0;
    static constexpr int kFirstDelayMs = 500;
    static constexpr int kRepeatDelayMs = 50;

    void OnTimer(int id) override;
    void OnLeftClick() override;
    void OnLeftPress() override;

    // Clicks and arms the next repetition while pressed; id 1 is the press.
    void RepeatStep(int id);
};

template <class T>
class eButtonWithText : public T
{
public:
    // Drawn into a buffer of its own.
    eButtonWithText();

    Point2i GetNaturalSize() override;
    void OnPaint(GUI::ePaintContext& context) override;
    GUI::eStaticSkinner* GetStaticSkinner() override;
    static void InitSkinKeys(GUI::eStaticSkinner& skinner);

    bool HasFace() const { return drawFace; }
    // The caption's initial tags in a state: the style, centred (and moved
    // one pixel right and down when pressed).
    std::string CaptionTags(int32_t state);

    int32_t extraWidth = 11;
    int32_t extraHeight = 5;
    bool drawFace = true;
};

template <class T>
class eButtonWithPicture : public eFXDialog<T>
{
public:
    using GUI::eFXViewer::SetPicture;
    // The five state frames of the picture, point-sampled; an empty name leaves none.
    void SetPicture(const std::string& name);
    void SetVisualState(int32_t state) override;
};

class eTextbutton : public eButtonWithText<eButton>
{
};
class eTextStatebutton : public eButtonWithText<eStatebutton>
{
};
class eTextAutobutton : public eButtonWithText<eAutobutton>
{
};
class ePicturebutton : public eButtonWithPicture<eButton>
{
};
class ePictureStatebutton : public eButtonWithPicture<eStatebutton>
{
};
class ePictureAutobutton : public eButtonWithPicture<eAutobutton>
{
};

namespace GUI {

// Created, parented, the picture's five frames and the natural size, then placed.
ePicturebutton* NewPictureButton(eDialog* parent, const std::string& picture, int x, int y);
ePictureStatebutton* NewPictureStateButton(eDialog* parent, const std::string& picture, int x, int y);
ePictureAutobutton* NewPictureAutoButton(eDialog* parent, const std::string& picture, int x, int y);
// Created, parented, the caption as the text, the natural size, then placed.
eTextbutton* NewCaptionButton(eDialog* parent, const std::string& caption, int x, int y);
eTextStatebutton* NewCaptionStateButton(eDialog* parent, const std::string& caption, int x, int y);
eTextAutobutton* NewCaptionAutoButton(eDialog* parent, const std::string& caption, int x, int y);

// The picture ids of a button's states and the frames they show.
inline constexpr int kButtonPictureIds[5] = {0, 2, 1, 4, 3};
inline constexpr int kButtonPictureFrames[5] = {0, 1, 2, 3, 4};

// A markup text with more tags at the end of the tag group a layout reads
// as its initial tags (the first), or after a text without one.
std::string AppendTags(const std::string& style, const char* tags);

} // namespace GUI
