#include "gui/eRadiogroup.h"

#include "core/eSoftLink.h"

#include <vector>

// --- radio button

void eRadiobutton::OnSelectedChanged()
{
    Click();
    UpdateState();
}

void eRadiobutton::Click()
{
    if (selected)
        eButton::Click();
}

void eRadiobutton::UpdateState()
{
    if (selected)
        SetVisualState(StatePressed);
    else
        eButton::UpdateState();
}

void eRadiobutton::OnLeftClick()
{
    if (!selected && pressed && !IsModalInputReset()) {
        selected = 1;
        OnSelectedChanged();
    }
    pressed = false;
}

void eRadiobutton::OnLeftPress()
{
    eButton::OnLeftPress();
    if (selectOnPress)
        OnLeftClick();
}

void eRadiobutton::SetSelected(bool on)
{
    if (int32_t(on) == selected)
        return;
    selected = on ? 1 : 0;
    OnSelectedChanged();
}

// --- radio group

namespace {
constexpr int32_t kButtonCommand = -1;
} // namespace

void eRadiogroup::OnChildAdded(eDialog* child)
{
    eDialog::OnChildAdded(child);
    if (dynamic_cast<eRadiobutton*>(child))
        child->MapNotify(this, eButton::kNotifyClick, kButtonCommand);
}

eRadiobutton* eRadiogroup::RadioAt(int index) const
{
    if (index < 0)
        return nullptr;
    int count = 0;
    for (eDialog* child : Children()) {
        auto* radio = dynamic_cast<eRadiobutton*>(child);
        if (!radio)
            continue;
        if (count++ == index)
            return radio;
    }
    return nullptr;
}

void eRadiogroup::OnCommand(const GUI::eCommandEvent& event)
{
    // Every other selected button goes silently; the sender notifying again
    // (Return on the selected one) stays selected. Buttons are looked at
    // rather than the index alone, which a button leaving the group
    // leaves pointing past the one it named.
    DeselectAllBut(event.source);
    selectedIndex = -1;
    int count = 0;
    for (eDialog* child : Children()) {
        auto* radio = dynamic_cast<eRadiobutton*>(child);
        if (!radio)
            continue;
        if (radio == event.source && radio->IsSelected())
            selectedIndex = count;
        ++count;
    }
    Notify(eButton::kNotifyClick);
}

void eRadiogroup::DeselectAllBut(const eDialog* keep)
{
    // Over links taken first: a deselected button's listeners may change
    // or destroy the children.
    std::vector<SoftLink<eDialog>> children(Children().begin(), Children().end());
    for (const SoftLink<eDialog>& child : children) {
        auto* radio = dynamic_cast<eRadiobutton*>(child.Get());
        if (radio && radio != keep && radio->IsSelected())
            radio->SetSelected(false);
    }
}

void eRadiogroup::ClearSelection()
{
    DeselectAllBut(nullptr);
    selectedIndex = -1;
}

void eRadiogroup::Select(int index)
{
    ClearSelection();
    if (eRadiobutton* radio = RadioAt(index); radio && !radio->IsSelected())
        radio->SetSelected(true);
}

namespace GUI {

eRadiogroup* NewRadioGroup(eDialog* parent, const Point2i& position)
{
    auto* group = new eRadiogroup();
    group->OnCreate();
    group->SetParent(parent);
    group->SetPosition(position);
    return group;
}

} // namespace GUI
