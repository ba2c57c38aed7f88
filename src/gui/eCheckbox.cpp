/*
 * Runs a check box with the values 0, 1 and 2, drawn as a mark picture over a bevelled box with a
 * static text child as its label. Value changes end in OnCheckChanged, which notifies listeners
 * and then picks the mark again from the value, the options and the brightness of the face colour.
 * The label is first given the box itself as skinner, so that GetValue can answer with the text
 * style of the box's current button state. OnCreate must run before the text or size is set, since
 * it loads the pictures and makes the label.
 */
#include "gui/eCheckbox.h"

#include "device/eDeviceInput.h"
#include "device/eKeyNames.h"
#include "gui/eFocus.h"
#include "gui/ePaintContext.h"
#include "gui/eSkinner.h"
#include "gui/eStaticText.h"

#include <algorithm>

void eCheckbox::OnCreate()
{
    eFXDialog<eButton>::OnCreate();
    const std::string check = GetSkinText(KeyCheck);
    for (int frame = 0; frame < 10; ++frame)
        SetPicture(kFrameIds[frame], check, GUI::eFXViewer::PictureFrame | uint32_t(frame));
    // The pictures must be loaded first, as the label's offset comes from the box picture's width.
    eStaticText* caption = GUI::NewStaticText(this, Text(), Point2i(GetBoxSize().x + kLabelGap, 0));
    label = caption;
    caption->SetSkinner(this);
    caption->Show(!Text().empty());
    UpdateState();
}

bool eCheckbox::IsLightFace()
{
    const uint32_t colour = uint32_t(GetSkinColor(KeyFaceNormal)) & 0xFFFFFFu;
    // True above 0x7FFFFF, so the highest of the 24 bits decides alone: 0x800000 counts as light
    // and 0x00FFFF as dark.
    return colour > 0xFFFFFFu - colour;
}

// Gives a picture id, or -1 for no mark. Alternative marks win over the picture box: value 0 on a
// light face gives 12 with altMarks, else 5 with pictureBox, else -1.
int32_t eCheckbox::MarkId()
{
    const bool light = IsLightFace();
    switch (value) {
    case 2: return light ? 9 : 10;
    case 1: return altMarks ? (light ? 11 : 13) : (light ? 7 : 8);
    case 0: return altMarks ? (light ? 12 : 14) : pictureBox ? (light ? 5 : 6) : -1;
    // Any other value is none of the three: no mark.
    default: return -1;
    }
}

void eCheckbox::UpdateState()
{
    SetVisualState(MarkId());
}

// Takes a picture id from MarkId, not an eVisualState, and does not store it in visualState. Code
// that needs the button state must call ComputeState. The label is repainted because its style
// depends on that state.
void eCheckbox::SetVisualState(int32_t id)
{
    SetAnimation(id);
    if (eStaticText* caption = label.Get())
        caption->MarkDirty();
}

void eCheckbox::OnCheckChanged()
{
    // Listeners run before the mark is updated but already see the new value. If one sets another
    // value, the update below still picks the mark for the final one.
    Click();
    UpdateState();
}

void eCheckbox::OnPictureBoxChanged()
{
    UpdateState();
}

void eCheckbox::OnAltMarksChanged()
{
    UpdateState();
}

void eCheckbox::SetCheck(int32_t check)
{
    if (check == value)
        return;
    value = check;
    OnCheckChanged();
}

void eCheckbox::Toggle()
{
    // Both 0 and 2 become 1, so a user cannot reach the value 2 by toggling.
    value = value == 1 ? 0 : 1;
    OnCheckChanged();
}

void eCheckbox::SetPictureBox(bool on)
{
    pictureBox = on;
    OnPictureBoxChanged();
}

void eCheckbox::SetAltMarks(bool on)
{
    altMarks = on;
    OnAltMarksChanged();
}

void eCheckbox::OnLeftPress()
{
    eButton::OnLeftPress();
    // Handling the release at once clears pressed, so the real release that follows finds no press
    // and does not toggle a second time.
    if (toggleOnPress)
        OnLeftClick();
}

void eCheckbox::OnLeftClick()
{
    if (!pressed)
        return;
    pressed = false;
    // A release that comes from a modal change only restores the look and leaves the value alone.
    if (IsModalInputReset()) {
        UpdateState();
        return;
    }
    value = value == 1 ? 0 : 1;
    OnCheckChanged();
}

bool eCheckbox::OnMouseDown(GUI::eInputEvent& event)
{
    // Plain space acts as press here and as release in OnMouseUp. Other keys go straight to
    // eDialog, bypassing the Return and arrow handling of eButton.
    if (event.code == kKeySpace && (event.modifiers & Input::kModifierBits) == 0) {
        OnLeftPress();
        return true;
    }
    return eDialog::OnMouseDown(event);
}

bool eCheckbox::OnMouseUp(GUI::eInputEvent& event)
{
    if (event.code == kKeySpace && (event.modifiers & Input::kModifierBits) == 0) {
        OnLeftClick();
        return true;
    }
    return eDialog::OnMouseUp(event);
}

Point2i eCheckbox::GetBoxSize() const
{
    const eAnimation* box = FindAnimation(kBoxId);
    if (!box)
        return {};
    const eIntRect rect = FrameRect(*box);
    return {rect.Width(), rect.Height()};
}

void eCheckbox::OnPaint(GUI::ePaintContext& context)
{
    // Under a skinner other than the class's own, the mark is chosen again at each paint, since
    // the face colour that decides between light and dark marks comes from the skin.
    if (Skinner() != GetStaticSkinner())
        UpdateState();
    // The box is painted by hand only when the pictures do not supply it. Dark top and left edges
    // with light bottom and right ones make it look sunken, and the mark is drawn over it
    // afterwards.
    if (!pictureBox && HasAnimation(kBoxId)) {
        const Point2i box = GetBoxSize();
        const uint32_t face = uint32_t(GetSkinColor(FaceColourKey(ComputeState())));
        context.FillRect({0, 0, box.x, box.y}, face);
        const uint32_t dark = GUI::BevelShade(face, false), light = GUI::BevelShade(face, true);
        const int w = box.x, h = box.y;
        context.DrawLineXY({0, 0}, {w - 1, 0}, dark);
        context.DrawLineXY({0, 0}, {0, h - 1}, dark);
        context.DrawLineXY({w - 1, h - 1}, {0, h - 1}, light);
        context.DrawLineXY({w - 1, h - 1}, {w - 1, 0}, light);
    }
    GUI::eFXViewer::Draw(context);
}

void eCheckbox::OnTextChanged()
{
    eFXDialog<eButton>::OnTextChanged();
    eStaticText* caption = label.Get();
    // There is no label before OnCreate has run.
    if (!caption)
        return;
    caption->SetText(Text());
    caption->SetSize(-1, -1);
    caption->Show(!Text().empty());
}

void eCheckbox::OnSkinnerChanged()
{
    eFXDialog<eButton>::OnSkinnerChanged();
    eStaticText* caption = label.Get();
    if (caption && caption->Skinner() != Skinner())
        caption->SetSkinner(Skinner());
}

// Uses the label's current size, so the label must have been resized to its text first. A 13 by 13
// box with a 40 by 15 label gives 53 plus the gap by 15.
Point2i eCheckbox::GetNaturalSize()
{
    Point2i size = GetBoxSize();
    eStaticText* caption = label.Get();
    if (caption && !Text().empty()) {
        size.x += caption->Width() + kLabelGap;
        size.y = std::max(size.y, caption->Height());
    }
    return size;
}

GUI::eStaticSkinner* eCheckbox::GetStaticSkinner()
{
    static GUI::eStaticSkinner skinner(&eCheckbox::InitSkinKeys);
    return &skinner;
}

void eCheckbox::InitSkinKeys(GUI::eStaticSkinner& skinner)
{
    eDialog::InitSkinKeys(skinner);
    AddStateKeys(skinner, "checkbox/");
    skinner.AddTextStyleKey(KeyCheck, "checkbox/check");
}

const GUI::eStyleValue& eCheckbox::GetValue(const eDialog* dialog, int key)
{
    // The label's disabled colour stays its own: the style entries carry no
    // colour number, and a disabled caption would be drawn transparent.
    if (dialog && dialog == label.Get() && key == eStaticText::KeyDisabledTextColor)
        return const_cast<eDialog*>(dialog)->GetStaticSkinValue(key);
    // The requested key is ignored: whatever else is asked for, the answer is the text style of
    // the box's current state.
    return GetSkinValue(TextStyleKey(ComputeState()));
}

namespace GUI {

eCheckbox* NewCheckbox(eDialog* parent, const std::string& caption, const Point2i& position)
{
    auto* box = new eCheckbox();
    // Creates the label while the text is still empty, so it starts hidden; setting the caption
    // then fills, sizes and shows it before the box takes its natural size.
    box->OnCreate();
    box->SetParent(parent);
    box->SetText(caption);
    box->SetSize(-1, -1);
    box->SetPosition(position);
    return box;
}

} // namespace GUI
