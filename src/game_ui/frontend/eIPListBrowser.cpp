/*
 * Edits a list of address entries in a dialog with an input line, a list box and buttons to add,
 * delete and confirm. The widgets send their notifications as commands to OnCommand, which calls
 * the matching edit, and each edit ends in UpdateButtons. GetValue and SetValue convert between
 * the rows and one string with spaces between entries, and Describe binds that string as a
 * property. The two registered dialogs each supply their own title.
 */
#include "game_ui/frontend/eIPListBrowser.h"

#include "data/eDDABinders.h"
#include "data/eText.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eDialogFactory.h"
#include "gui/eFocus.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eMenuSkinScope.h"

#include <algorithm>

namespace GUI::Page::Options {

namespace {

constexpr Point2i kBorderGrowth{20, 10};
constexpr Point2i kFrameMargins{6, 3};
constexpr int kInputAboveBar = 30, kListTop = 3, kListGap = 10;
constexpr uint16_t kListOption = 0x40;

eInputIpValidator g_validator;

template <class T>
eDialog* Make()
{
    return new T();
}
eDialogRecord g_gameRecord{"gameip_browser", &Make<eGameIPListBrowser>};
eDialogRecord g_zoneRecord{"zoneip_browser", &Make<eZoneIPListBrowser>};

} // namespace

// A space is refused, and the list relies on that: entries are joined and split at spaces. Letters
// pass, so a host name is accepted as well as a numeric address; a colon is not.
bool eInputIpValidator::Accept(char c)
{
    // ASCII only: the classification does not follow the player's code page.
    return c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

eInputIpValidator& IpValidator()
{
    return g_validator;
}

std::string eGameIPListBrowser::GetTitle() const { return Lang::GetText("options/mp/gameip_title"); }
std::string eZoneIPListBrowser::GetTitle() const { return Lang::GetText("options/mp/zoneip_title"); }

void eIPListBrowser::OnCreate()
{
    eMenuSkinScope skin(true);
    eMenuDialogBox::OnCreate();
    if (m_frame) {
        m_frame->SetBorderSize({m_frame->BorderSize().x + kBorderGrowth.x, m_frame->BorderSize().y + kBorderGrowth.y});
        if (m_frame->CloseButton()) {
            m_frame->CloseButton()->Show(true);
            m_frame->CloseButton()->MapNotify(this, 3, kCommandCancel);
        }
    }
    SetTitle(GetTitle());
    if (m_text)
        m_text->Show(false);

    m_add = eMenuDialogBox::AddButton(Lang::GetText("options/mp/ip_add"), kAdd);
    m_delete = eMenuDialogBox::AddButton(Lang::GetText("options/mp/ip_del"), kDelete);
    eMenuDialogBox::AddButton(Lang::GetText("button/ok"), kCommandOk);
    // The layout works upward from the bar: its width can widen the client, and its final position
    // sets the input frame's, so it is sized and placed before either frame.
    m_buttonBar->SetSize(-1, -1);
    m_client->SetSize(std::max(kMinWidth, m_buttonBar->Width()), kClientHeight);
    m_buttonBar->SetPosition(kCentre, kFarEdge);

    m_input = NewMenuInputLine(m_client, m_client->Width(), Placement());
    m_input->SetValidator(&g_validator);
    m_input->SetMaxLength(eInputIpValidator::kMaxLength);
    m_input->MapNotify(this, eInputLine::kNotifyCommit, kAdd);
    m_input->MapNotify(this, eInputLine::kNotifyEdited, kUpdate);
    m_inputFrame = eFrameView::Wrap(m_input, 0, kFrameMargins, {0, 0});
    m_inputFrame->SetWidth(m_client->Width());
    m_inputFrame->SetPosition(0, m_buttonBar->Y() - kInputAboveBar - m_inputFrame->Height());

    // With the input frame at y 244 the list is 234 high; its frame adds 3 above and below, so
    // from y 3 it ends at 243, just clear of the input.
    m_list = NewMenuListbox(m_client, {m_client->Width(), std::max(0, m_inputFrame->Y() - kListGap)}, Placement());
    m_list->MapNotify(this, eListbox::kNotifyActivated, kCopy);
    m_list->MapNotify(this, eListbox::kNotifyReleased, kUpdate);
    m_list->SetListFlag(kListOption, true);
    m_listFrame = eFrameView::Wrap(m_list, 0, kFrameMargins, {0, 0});
    m_listFrame->SetWidth(m_client->Width());
    m_listFrame->SetPosition(0, kListTop);

    SetKeyboardFocus(m_input);
    SetSize(-1, -1);
    SetPosition(kCentre, kCentre);
    UpdateButtons();
}

std::string eIPListBrowser::GetValue() const
{
    std::string value;
    if (!m_list)
        return value;
    for (const eListboxItem* row : m_list->Items()) {
        if (!value.empty())
            value += ' ';
        value += row->Text();
    }
    return value;
}

// Clears the rows, then adds each run of characters between spaces. With two spaces in a row,
// start and end meet on the second one and nothing is added; an empty value leaves the list empty.
// Unlike Add, it keeps duplicates.
void eIPListBrowser::SetValue(const std::string& value)
{
    if (!m_list)
        return;
    eMenuSkinScope skin(true);
    m_list->Clear();
    size_t start = 0;
    while (start <= value.size()) {
        const size_t end = std::min(value.find(' ', start), value.size());
        if (end > start)
            AddMenuListText(m_list, value.substr(start, end - start));
        start = end + 1;
    }
    UpdateButtons();
}

void eIPListBrowser::Describe()
{
    std::string value = GetValue();
    if (DDA::PropertyString("value", value))
        SetValue(value);
}

void eIPListBrowser::Add()
{
    const std::string text = m_input->Text();
    // The input's commit notification comes here too, even while the Add button is disabled, so
    // empty text is checked again. An empty or repeated entry still clears the input.
    if (!text.empty() && m_list->FindItem(text, false) < 0) {
        eMenuSkinScope skin(true);
        AddMenuListText(m_list, text);
    }
    m_input->SetText("");
    SetKeyboardFocus(m_input);
    UpdateButtons();
}

void eIPListBrowser::Delete()
{
    const int32_t index = m_list->Selected();
    if (index >= 0 && index < m_list->ItemCount()) {
        m_list->RemoveItem(index);
        const int32_t count = m_list->ItemCount();
        // The row that moves up is selected next: of three rows, removing index 0 selects 0 and
        // removing index 2 selects 1.
        m_list->SetSelected(count == 0 ? -1 : std::min(index, count - 1));
    }
    UpdateButtons();
}

void eIPListBrowser::Copy()
{
    // The row stays in the list, so adding its text back unchanged is refused as a duplicate.
    if (const eListboxItem* row = m_list->GetItem(-1)) {
        SetKeyboardFocus(m_input);
        m_input->SetText(row->Text());
    }
    UpdateButtons();
}

void eIPListBrowser::UpdateButtons()
{
    if (!m_list || !m_input)
        return;
    const bool canDelete = m_list->GetItem(-1) != nullptr;
    const bool canAdd = !m_input->Text().empty();
    if (m_delete && m_delete->IsEnabled() != canDelete)
        m_delete->SetEnabled(canDelete);
    if (m_add && m_add->IsEnabled() != canAdd)
        m_add->SetEnabled(canAdd);
}

void eIPListBrowser::OnCommand(const eCommandEvent& event)
{
    switch (event.command) {
    case kAdd: Add(); return;
    case kDelete: Delete(); return;
    case kCopy: Copy(); return;
    case kUpdate: UpdateButtons(); return;
    // OK and Cancel, which the buttons send as well, are left to the base class.
    default: eMenuDialogBox::OnCommand(event);
    }
}

void RegisterIPListBrowsers()
{
    RegisterDialog(g_gameRecord);
    RegisterDialog(g_zoneRecord);
}

void ReleaseIPListBrowsers()
{
    UnregisterDialog(g_zoneRecord);
    UnregisterDialog(g_gameRecord);
}

} // namespace GUI::Page::Options
