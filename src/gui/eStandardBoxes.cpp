/*
 * Builds each box inside its constructor: OnCreate first, then the controls, then a size worked
 * out from them or fixed. Results leave through Close, and the input and select boxes copy their
 * text onto the box before the base class closes it. In the select box the list's notifications
 * are mapped to commands, so double duty falls to OnCommand: it accepts, tracks the selection and
 * rebuilds the list's frame after a relayout. SaveState and RestoreState carry the selected index
 * between boxes through the shared state object.
 */
#include "gui/eStandardBoxes.h"

#include "data/eDDABinders.h"
#include "data/eText.h"
#include "gui/eButton.h"
#include "gui/eFocus.h"
#include "gui/eGroup.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eResizeLayout.h"
#include "gui/eStaticText.h"

#include <algorithm>

namespace {

constexpr const char* kListFrame = "frame_select_list";

} // namespace

eMessageBox::eMessageBox(const std::string& text) : eDialogBox(true)
{
    OnCreate();
    SetTitle("Message");
    eStaticText* label = GUI::NewStaticText(this, "<s(10)>" + text, {0, 0});
    // A label 60 wide gives 90, raised to the minimum of 120; one 200 wide gives 230. The size is
    // set before the button's anchor is computed, because the anchor uses the final height.
    SetSize(std::max(label->Width() + 30, 120), label->Height() + 70);
    label->SetPosition(kCentre, GetClientRect().top + 5);
    Point2i anchor{kCentre, Height() - 15};
    AddButton(Lang::GetText("interface/ok"), kCommandOk, anchor);
    Activate();
}

eConfirmBox::eConfirmBox(const std::string& text) : eDialogBox(true)
{
    OnCreate();
    SetTitle("Confirm");
    eStaticText* label = GUI::NewStaticText(this, text, {30, 30});
    SetSize(std::max(label->Width() + 60, 120), label->Height() + 60 + 40);
    SetPosition(kCentre, kCentre);
    AddButtons(ButtonYes | ButtonNo);
    Activate();
}

eInputBox::eInputBox(const std::string& prompt, const std::string& text) : eDialogBox(true)
{
    OnCreate();
    SetTitle("Input");
    eStaticText* label = GUI::NewStaticText(this, prompt, {30, 50});
    const int32_t lineX = label->X() + label->Width() + 10;
    eInputLine* line = GUI::NewInputLine(this, 200, {lineX, 50});
    line->SetName("name");
    line->SetText(text);
    GUI::NewInputLineFrame(line, 4);
    SetSize(lineX + line->Width() + 30, 120);
    AddButtons(ButtonOk | ButtonCancel);
    SetPosition(kCentre, kCentre);
    GUI::SetKeyboardFocus(line);
    line->SetSelection(0, -1);
}

void eInputBox::Close(int32_t code)
{
    // The line is found by the name the constructor gave it. Its text must be copied before the
    // base Close, and an unchanged text is not set again.
    if (eDialog* line = FindDialog("name"); line && line->Text() != Text())
        SetText(line->Text());
    eDialogBox::Close(code);
}

void eSelectBoxState::Describe()
{
    GUI::eDialogBoxState::Describe();
    DDA::PropertyInt("selected", selected);
}

eSelectBox::eSelectBox(const std::string& title, const std::vector<std::string>& texts,
                       const std::string& preselected)
    : eDialogBox(true)
{
    OnCreate();
    SetSize(300, 250);
    SetTitle(title);
    eIntRect area = GetClientRect();
    area = {area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
    m_list = GUI::NewListbox(this, {area.Width(), 160}, 16, {area.left, area.top});
    // The bar is shown only when the texts outnumber the visible rows.
    m_list->SetScrollBarShown(m_list->VisibleRows() < int32_t(texts.size()));
    int32_t preselect = -1;
    for (size_t i = 0; i < texts.size(); ++i) {
        m_list->AddItem(texts[i], -1);
        // The loop does not stop at a match, so among equal texts the last one is preselected.
        if (texts[i] == preselected)
            preselect = int32_t(i);
    }
    m_list->MapNotify(this, eListbox::kNotifySelected, kCommandSelected);
    m_list->MapNotify(this, eListbox::kNotifyActivated, kCommandOk);
    MakeListFrame();
    AddButtons(ButtonOk | ButtonCancel);
    if (eDialog* ok = FindDialog("ok"))
        ok->SetEnabled(false);
    SetPosition(kCentre, kCentre);
    if (m_list->ItemCount() > 0)
        GUI::SetKeyboardFocus(m_list);
    // Done last, after the notifications are mapped and ok is disabled, so that a selection
    // notification raised here reaches OnCommand and can enable the button. A text not found
    // leaves the index at -1 and nothing is selected.
    if (preselect >= 0)
        m_list->SetSelected(preselect);
}

void eSelectBox::MakeListFrame()
{
    GUI::NewFrame(m_list, 2)->SetName(kListFrame);
}

void eSelectBox::OnCommand(const GUI::eCommandEvent& event)
{
    // Index -1 asks the list for its selected item. The list pointer is null until the constructor
    // has made the list, hence the test.
    eListboxItem* selected = m_list ? m_list->GetItem(-1) : nullptr;
    switch (event.command) {
    case kCommandOk:
        if (!selected)
            return;
        SetText(selected->Text());
        Close(kCommandOk);
        return;
    case kCommandSelected:
        if (!selected)
            return;
        if (eDialog* ok = FindDialog("ok"))
            ok->SetEnabled(true);
        SetText(selected->Text());
        Notify(kCommandSelected);
        return;
    case kCommandRelayout:
        eDialogBox::OnCommand(event);
        // The frame is replaced, not resized. The old one is found by its name and destroyed, the
        // list is laid out, and the new frame takes the same name so that the next relayout can
        // find it.
        if (eDialog* frame = FindDialog(kListFrame))
            frame->Destroy();
        if (m_list) {
            m_list->Layout();
            MakeListFrame();
        }
        return;
    default:
        eDialogBox::OnCommand(event);
    }
}

void eSelectBox::MakeResizable()
{
    eDialogBox::MakeResizable();
    // The base call comes first because it is expected to provide the layout that the list is then
    // added to.
    if (ResizeLayout() && m_list)
        ResizeLayout()->AddStretching(m_list, GUI::eResizeLayout::kModeBoth);
}

void eSelectBox::SaveState()
{
    eDialogBox::SaveState();
    if (auto* state = dynamic_cast<eSelectBoxState*>(GetState()); state && m_list)
        state->selected = m_list->Selected();
}

void eSelectBox::RestoreState()
{
    eDialogBox::RestoreState();
    auto* state = dynamic_cast<eSelectBoxState*>(GetState());
    // A state whose size is still zero is skipped, which leaves the constructor's preselection in
    // place.
    if (!state || state->size == Point2i{} || !m_list)
        return;
    // The list may be shorter than when the index was saved: 7 saved and 3 items now gives 2, and
    // an empty list gives -1.
    const int32_t index = std::clamp(state->selected, int32_t(-1), m_list->ItemCount() - 1);
    m_list->SetSelected(index);
    // The restored size can differ from the constructor's 300 by 250, so the list and its frame
    // are laid out again.
    SendCommand(kCommandRelayout, this);
}

const eTag& eSelectBox::GetStateKind()
{
    static const eTag kind("select_box");
    return kind;
}

namespace GUI {

eMessageBox* NewMessageBox(const std::string& text)
{
    return new eMessageBox(text);
}

eConfirmBox* NewConfirmBox(const std::string& text)
{
    return new eConfirmBox(text);
}

eInputBox* NewInputBox(const std::string& prompt, const std::string& text)
{
    return new eInputBox(prompt, text);
}

eSelectBox* NewSelectBox(const std::string& title, const std::vector<std::string>& texts,
                         const std::string& preselected)
{
    return new eSelectBox(title, texts, preselected);
}

eDialogState* MakeSelectBoxState()
{
    return new eSelectBoxState();
}

} // namespace GUI
