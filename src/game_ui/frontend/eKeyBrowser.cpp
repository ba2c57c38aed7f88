/*
 * Keeps a key combination in two halves, the bare key in m_key and the modifier bits in the check
 * boxes, and joins them in GetCombination when a code is needed. Describe loads the halves from
 * the stored text and writes them back as text; OnMouseDown overwrites them from a key press. OK
 * runs through Accept, which either closes the box or asks about a conflict, and a yes returns as
 * kCommandTakeOver. The opener has to call SetEditedBinding before "value" is set, because
 * Describe picks the name up there. m_loading mutes the box commands while code changes the boxes.
 */
#include "game_ui/frontend/eKeyBrowser.h"

#include "core/eFormat.h"
#include "core/eTag.h"
#include "data/eDDABinders.h"
#include "data/eText.h"
#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eDDAEditor.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eMenuSkinScope.h"
#include "gui/eStaticText.h"
#include "profile/eKeys.h"

#include <cstring>

namespace GUI::Page::Options {

namespace {

constexpr int32_t kKeyEnter = 0x1c, kKeyNumpadEnter = 0x9c;
// A row shows what the player presses: the released forms only widen a match.
constexpr int32_t kShownBits = 0x0FFFFFFF;
constexpr int kBoxGap = 15, kRowGap = 10, kLabelGap = 20, kGroupGap = 10, kBorderGrowth = 10;

// The closing 0 ends the loop in IsReservedCombination, so new entries go before it.
constexpr int32_t kReserved[] = {0x1,       0x400000F, 0x500000F, 0x60000D3, 0x6000053, 0x6000001,
                                 0x3000001, 0x4000001, 0x2000001, 0xDC,      0xDB,      0xB7,
                                 0};

// In the order of the boxes: CTRL, ALT, SHIFT, DOUBLE, then the released forms.
constexpr int32_t kBoxBits[eKeyBrowser::BoxCount] = {Input::kCtrl,       Input::kAlt,      Input::kShift,
                                                      Input::kDouble,     Input::kIgnoreCtrl, Input::kIgnoreAlt,
                                                      Input::kIgnoreShift, Input::kIgnoreDouble};
// Each name is both the end of the caption's text key and the dialog name of the box, so a change
// here also changes which text is looked up.
constexpr const char* kBoxNames[eKeyBrowser::BoxCount] = {"CTRL", "ALT", "SHIFT", "DOUBLE",
                                                           "~CTRL", "~ALT", "~SHIFT", "~DOUBLE"};
constexpr const char* kBoxHints[eKeyBrowser::BoxCount] = {
    "options/keys/with_ctrl",   "options/keys/with_alt",   "options/keys/with_shift",   "options/keys/with_double",
    "options/keys/with_noctrl", "options/keys/with_noalt", "options/keys/with_noshift", "options/keys/with_nodouble"};

// Hands the name from the key page to the dialog. Describe copies it into m_binding, so a later
// SetEditedBinding does not disturb a box that is already open until its "value" is set again.
std::string g_editedBinding;

eDialog* MakeKeyBrowser() { return new eKeyBrowser(); }
eDialogRecord g_record{"key_browser", &MakeKeyBrowser};

std::string Tr(const std::string& key) { return Lang::GetText(key.c_str()); }

// An empty name gives null without a search. The result points into the live bindings and is not a
// copy.
User::eKeyValue* FindBinding(const std::string& name)
{
    return name.empty() ? nullptr : User::LiveKeyBindings().values.Find(name.c_str());
}

} // namespace

void SetEditedBinding(const std::string& name) { g_editedBinding = name; }
const std::string& EditedBinding() { return g_editedBinding; }

// "forward/value" becomes "forward". The size test is strict, so a bare "/value" comes back whole
// instead of as an empty name.
std::string BindingOfPath(const std::string& path)
{
    const std::string suffix = "/value";
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return path.substr(0, path.size() - suffix.size());
    return path;
}

std::string FormatKeyRow(const GUI::eDDAPropertyRow& row)
{
    const DDA::eAttributes& a = row.Attributes();
    // The kind is tested first because the source is read as a C string only for a browser dialog
    // choice. Comparing it with g_record.name ties this test to the registered dialog name.
    const bool binding = a.GetChoiceKind() == DDA::eAttributes::ChoiceBrowserDialog && a.ChoiceSource() &&
                         std::strcmp(static_cast<const char*>(a.ChoiceSource()), g_record.name) == 0;
    if (!binding)
        return row.text.c_str();
    return Input::KeyComboToString(ParseFlagNames(row.text.c_str()) & kShownBits, true);
}

bool IsReservedCombination(int32_t code)
{
    // With the DOUBLE bit gone, a double press of a reserved combination is refused just like a
    // single one.
    const int32_t candidate = code & ~Input::kDouble;
    for (const int32_t* reserved = kReserved; *reserved; ++reserved)
        if (Input::MatchKeyCode(candidate, *reserved))
            return true;
    return false;
}

void eKeyBrowser::OnCreate()
{
    eMenuSkinScope skin(true);
    eMenuDialogBox::OnCreate();
    if (m_frame)
        m_frame->SetBorderSize({m_frame->BorderSize().x + kBorderGrowth, m_frame->BorderSize().y + kBorderGrowth});
    m_client->SetWidth(kClientWidth);
    SetFadeShown(true);
    ShowFade();
    SetTitle(Tr("options/keys/change_key"));

    m_group = NewDialog(m_client, {0, 0}, {0, 0});
    m_group->SetName("modifiers");
    int x = 0;
    for (int i = 0; i < BoxCount; ++i) {
        const bool released = i >= BoxNoCtrl;
        if (i == BoxNoCtrl)
            x = 0;
        // A box is created at the origin and moved afterwards, since the row advances by the width
        // that its translated caption gives it.
        eMenuCheckbox* box = NewMenuCheckbox(m_group, Tr(std::string(Input::kKeyMapTextPrefix) + kBoxNames[i]), {0, 0});
        box->SetName(kBoxNames[i]);
        box->SetHint(Tr(kBoxHints[i]));
        // A released form stands in the second row under its counterpart four places earlier: i =
        // 5 (~ALT) takes its x from box 1 (ALT). The first row must therefore be built before the
        // second.
        if (released) {
            const eMenuCheckbox* above = m_boxes[size_t(i - BoxNoCtrl)];
            box->SetPosition(above->X(), above->Y() + above->Height() + kRowGap);
        } else {
            box->SetPosition(x, 0);
            x += box->Width() + kBoxGap;
        }
        // Box i sends command 9 + i, so the eight boxes use 9 to 16 and end just below
        // kCommandTakeOver at 17. Another box would collide with it.
        box->MapNotify(this, 3, kCommandFirstBox + i);
        m_boxes[size_t(i)] = box;
    }
    m_group->SetSize(-1, -1);

    // The box's message label is already a menu label: the key label goes under it, then the boxes.
    m_keyLabel = NewMenuText(m_client, "", Placement());
    m_keyLabel->SetName("key");
    m_keyLabel->SetSize(kKeyLabelSize.x, kKeyLabelSize.y);

    AddButtons(ButtonOk | ButtonCancel, kCentre);
    // Enter is a key to capture, not OK.
    UnbindKey(kKeyEnter | Input::kIgnoreDouble);
    UnbindKey(kKeyNumpadEnter | Input::kIgnoreDouble);
    SetFocusable(true);
    // The buttons give up the focus so that it stays on the dialog; otherwise a key press could go
    // to a button and never reach OnMouseDown.
    if (m_buttonBar)
        for (eDialog* button : m_buttonBar->Children())
            button->SetFocusable(false);
    SetKeyboardFocus(this);
    Layout();
    UpdateKeyText();
}

eDialog* eKeyBrowser::OkButton() const
{
    return m_buttonBar ? m_buttonBar->FindDialog("ok") : nullptr;
}

// Adds up the same stack that Layout places. A hidden modifier group does not count, so the box
// for a key-only binding is shorter.
int eKeyBrowser::ContentHeight()
{
    int height = (m_keyLabel ? m_keyLabel->Height() : 0) + kMargin + 15;
    if (m_text)
        height += m_text->Y() + m_text->Height() + kLabelGap;
    if (m_group && m_group->IsVisible() && m_group->IsEnabled())
        height += m_group->Height() + kGroupGap;
    return height;
}

void eKeyBrowser::Layout()
{
    eMenuDialogBox::Layout();
    // Layout may be called before OnCreate has made the key label, and then there is nothing of
    // this class to place.
    if (!m_text || !m_keyLabel)
        return;
    m_keyLabel->SetPosition(kCentre, m_text->Y() + m_text->Height() + kLabelGap);
    if (m_group)
        m_group->SetPosition(kCentre, m_keyLabel->Y() + m_keyLabel->Height() + kGroupGap);
}

// Without a key, or for a key-only binding, the boxes are ignored even if some are checked. The
// last argument is false because a double press is already among the modifier bits through its
// box.
int32_t eKeyBrowser::GetCombination() const
{
    int32_t modifiers = 0;
    if (m_key != 0 && !m_keyOnly)
        for (int i = 0; i < BoxCount; ++i)
            if (m_boxes[size_t(i)] && m_boxes[size_t(i)]->Value() == 1)
                modifiers |= kBoxBits[i];
    return Input::EventKeyCode(m_key, modifiers, false);
}

// A code of kCtrl | 0x1c checks CTRL, clears the other boxes and leaves 0x1c in m_key. The label
// is not refreshed here, so the caller follows with UpdateKeyText.
void eKeyBrowser::SetCombination(int32_t code)
{
    int32_t key = code;
    // Each box takes its bit off the key, so the key is what is left.
    constexpr int order[] = {BoxCtrl, BoxNoCtrl, BoxAlt, BoxNoAlt, BoxShift, BoxNoShift, BoxDouble, BoxNoDouble};
    m_loading = true;
    for (int i : order) {
        const bool checked = (key & kBoxBits[i]) != 0;
        if (m_boxes[size_t(i)])
            m_boxes[size_t(i)]->SetCheck(checked ? 1 : 0);
        if (checked)
            key &= ~kBoxBits[i];
    }
    m_loading = false;
    m_key = key;
}

// OnCreate, Describe, OnMouseDown and the box commands end here, which keeps the label, its hint
// and the OK button in step with the current combination.
void eKeyBrowser::UpdateKeyText()
{
    const int32_t code = GetCombination();
    const bool allowed = !IsReservedCombination(code);
    const std::string shown = Input::KeyComboToString(code, true);
    const std::string text = Core::format(allowed ? "<x.>%1%" : "<x.c(a00000)>%1%") % shown;
    if (m_keyLabel) {
        m_keyLabel->SetText(text);
        m_keyLabel->SetHint(text);
    }
    if (eDialog* ok = OkButton(); ok && ok->IsEnabled() != allowed)
        ok->SetEnabled(allowed);
}

void eKeyBrowser::Describe()
{
    // The current combination is offered as the value first. When PropertyString returns false,
    // the dialog stays as it is.
    std::string value = Input::KeyComboToString(GetCombination(), false);
    if (!DDA::PropertyString("value", value))
        return;
    SetCombination(ParseFlagNames(value));
    m_binding = g_editedBinding;
    const User::eKeyValue* binding = FindBinding(m_binding);
    // This has to be known before UpdateKeyText, because GetCombination drops the modifiers for a
    // key-only binding.
    m_keyOnly = binding && binding->single;
    SetText(Core::format(Tr("options/keys/wait_for_key")) % Tr("options/keys/" + m_binding));
    if (m_group)
        m_group->Show(!m_keyOnly);
    UpdateKeyText();
    // Comes after the text and the group's visibility have changed, as both affect the height and
    // the positions.
    Layout();
}

bool eKeyBrowser::OnMouseDown(eInputEvent& event)
{
    const bool press = (event.flags & (Device::Input::kPressed | Device::Input::kDoublePressed)) != 0;
    if (event.kind == Device::Input::kKindKey && press && event.code != 0) {
        const bool isDouble = (event.flags & Device::Input::kDoublePressed) != 0;
        const int32_t candidate = Input::EventKeyCode(event.code, event.modifiers, isDouble);
        // The test includes the modifiers held, so a key that is reserved only together with one
        // of them can still be captured alone. A refused press leaves the previous combination in
        // place.
        if (!IsReservedCombination(candidate)) {
            m_key = event.code;
            // There are no modifiers to adjust for a key-only binding, so the first accepted key
            // confirms the dialog at once.
            if (m_keyOnly) {
                SendCommand(kCommandOk, this);
                return true;
            }
            m_loading = true;
            const int32_t held[] = {Input::kCtrl, Input::kAlt, Input::kShift};
            // The three entries of held line up with BoxCtrl, BoxAlt and BoxShift, which are 0, 1
            // and 2.
            for (int i = 0; i < 3; ++i)
                m_boxes[size_t(i)]->SetCheck((event.modifiers & held[i]) ? 1 : 0);
            m_boxes[BoxDouble]->SetCheck(isDouble ? 1 : 0);
            for (int i = BoxNoCtrl; i < BoxCount; ++i)
                m_boxes[size_t(i)]->SetCheck(0);
            m_loading = false;
            UpdateKeyText();
        }
    }
    return eMenuDialogBox::OnMouseDown(event);
}

void eKeyBrowser::Accept()
{
    const int32_t code = GetCombination();
    if (IsReservedCombination(code))
        return;
    User::eKeyValue* other = User::FindKeyBindingByCode(code, eTag(m_binding.c_str()));
    // The base handler is called directly, since sending OK to this class would lead straight back
    // into Accept.
    if (!other) {
        // The property editor reads "value" back and writes the binding.
        eMenuDialogBox::OnCommand(eCommandEvent{0, kCommandOk});
        return;
    }
    const std::string otherName = other->name.CStr();
    const char* message = other->noedit ? "options/keys/already_binded" : "options/keys/already_binded_redefine";
    const std::string text = Core::format(Tr(message)) % Input::KeyComboToString(code, true) %
                             Tr("options/keys/" + otherName);
    eMenuDialogBox* box = eMenuDialogBox::Make(text, true);
    box->SetName("POPUP");
    box->SetTitle(Tr("options/keys/change_key_warning"));
    // The OK of the question is mapped to kCommandTakeOver on this dialog. A binding marked noedit
    // gets no such button and so cannot be emptied from here.
    if (!other->noedit) {
        box->AddButtonFor(ButtonOk, Tr("button/ok"));
        box->MapNotify(this, kCommandOk, kCommandTakeOver);
    }
    box->AddButtonFor(ButtonCancel, Tr("button/cancel"));
}

// Searches for the conflicting binding again instead of keeping a pointer while the question is
// open. OK then passes through Accept once more, so a further binding with the same code would
// raise the question again.
void eKeyBrowser::TakeOver()
{
    const int32_t code = GetCombination();
    if (User::eKeyValue* other = User::FindKeyBindingByCode(code, eTag(m_binding.c_str())); other && !other->noedit)
        other->value.clear();
    SendCommand(kCommandOk, this);
}

void eKeyBrowser::OnCommand(const eCommandEvent& event)
{
    const int32_t command = event.command;
    if (command == kCommandOk) {
        Accept();
        return;
    }
    if (command == kCommandTakeOver) {
        TakeOver();
        return;
    }
    if (command >= kCommandFirstBox && command < kCommandFirstBox + BoxCount) {
        if (m_loading)
            return;
        const int index = command - kCommandFirstBox;
        // Boxes pair up four apart: ALT (1) with ~ALT (5), ~SHIFT (6) with SHIFT (2). Checking one
        // clears its partner, while both may be unchecked.
        const int other = index < BoxNoCtrl ? index + BoxNoCtrl : index - BoxNoCtrl;
        if (m_boxes[size_t(index)]->Value() == 1) {
            m_loading = true;
            m_boxes[size_t(other)]->SetCheck(0);
            m_loading = false;
        }
        UpdateKeyText();
        return;
    }
    eMenuDialogBox::OnCommand(event);
}

void RegisterKeyBrowser()
{
    RegisterDialog(g_record);
}

void ReleaseKeyBrowser()
{
    UnregisterDialog(g_record);
}

} // namespace GUI::Page::Options
