/*
 * Turns mouse, keyboard, focus and timer events into a pressed flag, a visual state and click
 * notifications. Event handlers change the flag and then call UpdateState, which works out the
 * state and hands it to the virtual SetVisualState, where the picture buttons also choose their
 * frame. Clicks go out through Click, and the toggle and repeat buttons differ mainly in when they
 * call it. The text and picture templates add the drawing on top of any of these behaviours, and
 * the creation functions at the end build them in the order that natural sizing needs.
 */
#include "gui/eButton.h"

#include "device/eDeviceInput.h"
#include "gui/eDesktop.h"
#include "gui/eFocus.h"
#include "gui/ePaintContext.h"
#include "gui/eRadiogroup.h"
#include "gui/eSkinner.h"

// --- eButton

eButton::eButton()
{
    SetTraits(TraitButton);
}

void eButton::Click()
{
    Notify(kNotifyClick);
}

// Reads the enabled flag, press, hover and focus afresh on each call and stores nothing. A held
// button therefore looks pressed even while it also has the hover and the focus.
int32_t eButton::ComputeState() const
{
    if (!IsEnabled())
        return StateDisabled;
    if (pressed)
        return StatePressed;
    if (GUI::GetHoverDialog() == this)
        return StateMouse;
    if (GUI::GetKeyboardFocus() == this)
        return StateKeyboard;
    return StateNormal;
}

// The table follows the order of eVisualState, which differs from that of the keys: StatePressed
// is 1 but its key is 6, while StateMouse is 2 with key 4. A state outside 0..4 gets the normal
// style.
int eButton::TextStyleKey(int32_t state)
{
    static constexpr int keys[] = {KeyTextNormal, KeyTextPressed, KeyTextMouse, KeyTextKeyboard, KeyTextDisabled};
    return state >= 0 && state < 5 ? keys[state] : KeyTextNormal;
}

int eButton::FaceColourKey(int32_t state)
{
    static constexpr int keys[] = {KeyFaceNormal, KeyFacePressed, KeyFaceMouse, KeyFaceKeyboard, KeyFaceDisabled};
    return state >= 0 && state < 5 ? keys[state] : KeyFaceNormal;
}

void eButton::AddStateKeys(GUI::eStaticSkinner& skinner, const std::string& prefix)
{
    // Indexed by eVisualState, so the names must keep that order. With the prefix "button/",
    // StateMouse registers key 4 as "button/text_style/focused_mouse".
    static constexpr const char* kStates[] = {"normal", "pressed", "focused_mouse", "focused_keyboard", "disabled"};
    // The text styles first, then the faces, each in the order of its entries.
    for (int state : {StateNormal, StateMouse, StateKeyboard, StatePressed, StateDisabled})
        skinner.AddTextStyleKey(TextStyleKey(state), (prefix + "text_style/" + kStates[state]).c_str());
    for (int state : {StateNormal, StateMouse, StateKeyboard, StatePressed, StateDisabled})
        skinner.AddColorKey(FaceColourKey(state), (prefix + "face_color/" + kStates[state]).c_str());
}

// The stored state does not follow its inputs by itself: each handler that changes the press,
// hover, focus or enabled flag has to call this afterwards.
void eButton::UpdateState()
{
    SetVisualState(ComputeState());
}

void eButton::SetVisualState(int32_t state)
{
    visualState = state;
    MarkDirty();
}

void eButton::OnEnabledChanged()
{
    eDialog::OnEnabledChanged();
    UpdateState();
}

void eButton::OnCreate()
{
    eDialog::OnCreate();
    SetInputFlag(InputKeyRepeat, true);
}

void eButton::OnMouseEnter()
{
    UpdateState();
}

void eButton::OnMouseLeave()
{
    eDialog::OnMouseLeave();
    // Dropping the press here makes a later release do nothing, since OnLeftClick ignores a
    // release without a press.
    pressed = false;
    UpdateState();
}

bool eButton::OnMouseDown(GUI::eInputEvent& event)
{
    // Key codes arrive through this handler too. Return clicks without setting pressed, so the
    // button shows no pressed look for it.
    switch (event.code) {
    case kKeyReturn:
    case kKeyNumpadEnter:
        Click();
        return true;
    case kKeyLeft:
        GUI::MoveFocus(3);
        return true;
    case kKeyRight:
        GUI::MoveFocus(2);
        return true;
    default:
        return eDialog::OnMouseDown(event);
    }
}

void eButton::OnLeftClick()
{
    if (!pressed)
        return;
    // The press is cleared and the look updated before Click, so listeners already see a released
    // button.
    pressed = false;
    UpdateState();
    // A release sent by a modal change's input reset is no click: the player
    // never let go over the button.
    if (!IsModalInputReset())
        Click();
}

void eButton::OnLeftPress()
{
    pressed = true;
    UpdateState();
}

void eButton::OnFocusChanged()
{
    UpdateState();
}

// --- eStatebutton

void eStatebutton::OnCheckChanged()
{
    // The pressed look stands for the checked flag, so it is set before the state is computed.
    // Both a press and SetChecked come through here, and each notifies once.
    pressed = checked;
    UpdateState();
    Click();
}

void eStatebutton::OnMouseLeave()
{
    // The press follows the checked flag: leaving keeps a checked button's look.
    eDialog::OnMouseLeave();
    UpdateState();
}

// Empty on purpose: the press has already toggled and notified, and the inherited handler would
// clear pressed and with it the checked look.
void eStatebutton::OnLeftClick()
{
}

void eStatebutton::OnLeftPress()
{
    checked = !checked;
    OnCheckChanged();
}

void eStatebutton::SetChecked(bool on)
{
    // Setting the value it already has sends no notification, so a listener that writes the same
    // value back does not start a loop.
    if (on == checked)
        return;
    checked = on;
    OnCheckChanged();
}

// --- eAutobutton

void eAutobutton::RepeatStep(int id)
{
    if (!pressed)
        return;
    Click();
    SetTimer(kRepeatTimer, id == 1 ? kFirstDelayMs : kRepeatDelayMs);
}

void eAutobutton::OnTimer(int id)
{
    RepeatStep(id);
}

// No click on release, because the press has already sent the first one. Clearing pressed is what
// ends the repetition.
void eAutobutton::OnLeftClick()
{
    pressed = false;
    SetVisualState(StateMouse);
}

void eAutobutton::OnLeftPress()
{
    eButton::OnLeftPress();
    RepeatStep(1);
}

// --- text buttons

template <class T>
eButtonWithText<T>::eButtonWithText()
{
    this->SetBuffered(true);
}

template <class T>
std::string eButtonWithText<T>::CaptionTags(int32_t state)
{
    const std::string& style = this->GetSkinText(eButton::TextStyleKey(state));
    return GUI::AppendTags(style, state == eButton::StatePressed ? "x.y.x(+1)y(+1)" : "x.y.");
}

template <class T>
Point2i eButtonWithText<T>::GetNaturalSize()
{
    const Point2i text = GUI::MeasureText(this->Text(), this->GetSkinText(eButton::TextStyleKey(this->VisualState())));
    return {text.x + extraWidth, text.y + extraHeight};
}

template <class T>
void eButtonWithText<T>::OnPaint(GUI::ePaintContext& context)
{
    const int32_t state = this->VisualState();
    if (drawFace) {
        const uint32_t face = uint32_t(this->GetSkinColor(eButton::FaceColourKey(state)));
        const uint32_t sunken = state == eButton::StatePressed ? GUI::ePaintContext::BevelSunken : 0;
        context.DrawBevel({0, 0, this->Width(), this->Height()}, face, GUI::ePaintContext::BevelFill | sunken);
    }
    context.DrawText(this->Text(), CaptionTags(state));
}

template <class T>
GUI::eStaticSkinner* eButtonWithText<T>::GetStaticSkinner()
{
    // One skinner for each T, built on the first call and shared by all buttons of that type.
    static GUI::eStaticSkinner skinner(&eButtonWithText<T>::InitSkinKeys);
    return &skinner;
}

template <class T>
void eButtonWithText<T>::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    eButton::AddStateKeys(skinner, "button/");
}

// --- picture buttons

template <class T>
void eButtonWithPicture<T>::SetPicture(const std::string& name)
{
    this->SetViewerFlag(GUI::eFXViewer::ViewerFiltered, false);
    for (int i = 0; i < 5; ++i)
        GUI::eFXViewer::SetPicture(GUI::kButtonPictureIds[i], name,
                                   GUI::eFXViewer::PictureFrame | uint32_t(GUI::kButtonPictureFrames[i]));
    // The set of frames has just changed, so the shown one must be chosen again.
    this->UpdateState();
}

template <class T>
void eButtonWithPicture<T>::SetVisualState(int32_t state)
{
    T::SetVisualState(state);
    // The base keeps the true state; only the picture falls back, to the frame under id 2.
    // VisualState can therefore say disabled while the mouse frame is shown.
    this->SetAnimation(this->HasAnimation(state) ? state : eButton::StateMouse);
}

// The template bodies live in this source file, so each combination used elsewhere must be
// instantiated here or it fails to link.
template class eButtonWithText<eButton>;
template class eButtonWithText<eStatebutton>;
template class eButtonWithText<eAutobutton>;
template class eButtonWithText<eRadiobutton>;
template class eButtonWithPicture<eButton>;
template class eButtonWithPicture<eStatebutton>;
template class eButtonWithPicture<eAutobutton>;
template class eButtonWithPicture<eRadiobutton>;

// --- creation

namespace GUI {

namespace {
template <class B> B* NewPicture(eDialog* parent, const std::string& picture, int x, int y)
{
    auto* button = new B();
    button->OnCreate();
    button->SetParent(parent);
    // The natural size depends on the picture, so it is set after it. With an empty name no size
    // is set and the caller has to give one.
    if (!picture.empty()) {
        button->SetPicture(picture);
        button->SetSize(-1, -1);
    }
    button->SetPosition(x, y);
    return button;
}

template <class B> B* NewCaption(eDialog* parent, const std::string& caption, int x, int y)
{
    auto* button = new B();
    button->OnCreate();
    button->SetParent(parent);
    // The text must be in place before the size, because -1 asks for the natural size, which is
    // measured from the caption.
    button->SetText(caption);
    button->SetSize(-1, -1);
    button->SetPosition(x, y);
    return button;
}
} // namespace

ePicturebutton* NewPictureButton(eDialog* parent, const std::string& picture, int x, int y)
{
    return NewPicture<ePicturebutton>(parent, picture, x, y);
}

ePictureStatebutton* NewPictureStateButton(eDialog* parent, const std::string& picture, int x, int y)
{
    return NewPicture<ePictureStatebutton>(parent, picture, x, y);
}

ePictureAutobutton* NewPictureAutoButton(eDialog* parent, const std::string& picture, int x, int y)
{
    return NewPicture<ePictureAutobutton>(parent, picture, x, y);
}

ePictureRadiobutton* NewPictureRadioButton(eDialog* parent, const std::string& picture, int x, int y)
{
    return NewPicture<ePictureRadiobutton>(parent, picture, x, y);
}

eTextbutton* NewCaptionButton(eDialog* parent, const std::string& caption, int x, int y)
{
    return NewCaption<eTextbutton>(parent, caption, x, y);
}

eTextStatebutton* NewCaptionStateButton(eDialog* parent, const std::string& caption, int x, int y)
{
    return NewCaption<eTextStatebutton>(parent, caption, x, y);
}

eTextAutobutton* NewCaptionAutoButton(eDialog* parent, const std::string& caption, int x, int y)
{
    return NewCaption<eTextAutobutton>(parent, caption, x, y);
}

eTextRadiobutton* NewTextRadioButton(eDialog* parent, const std::string& caption, int x, int y)
{
    return NewCaption<eTextRadiobutton>(parent, caption, x, y);
}

// With the style "a(>)b>c" the bracketed '>' is skipped and the tags go in before the second one,
// at index 5. Without a closing '>' the scan reaches the end and the tags are appended.
std::string AppendTags(const std::string& style, const char* tags)
{
    // A layout takes its initial tags up to the end of their first group
    // (a '>' inside an argument ends nothing): the tags go in there, so
    // that a space or a second group after it cannot leave them unread.
    size_t end = 0;
    for (bool argument = false; end < style.size(); ++end) {
        const char c = style[end];
        if (argument)
            argument = c != ')';
        else if (c == '(')
            argument = true;
        else if (c == '>')
            break;
    }
    std::string out = style;
    out.insert(end, tags);
    return out;
}

} // namespace GUI
