/*
 * Keeps the player's choice of mods as one vector of entries and draws it as two list boxes. Each
 * row is named after its entry's installed index, so a highlighted row leads back to its entry.
 * Moves change the entries alone, then both lists are refilled from them and the options window is
 * told of the change. The mod system sees the new selection in Apply, which saves it before the
 * resource tree is remounted.
 */
#include "game_ui/frontend/eOptionsMods.h"

#include "core/eFormat.h"
#include "data/eText.h"
#include "game_ui/frontend/eFrameView.h"
#include "game_ui/frontend/eGUIMedia.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "gui/eButton.h"
#include "gui/eDialogFactory.h"
#include "gui/eDialogPage.h"
#include "gui/eListbox.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eStaticText.h"
#include "io/resource/eMod.h"
#include "profile/eOptionSections.h"
#include "render/text/eTextWrap.h"

#include <algorithm>
#include <cstdlib>

namespace GUI::Page::Options {

namespace {

constexpr Point2i kInstalledAt{0, 22}, kSelectedAt{315, 22};
constexpr Point2i kRightAt{285, 70}, kLeftAt{284, 109};
constexpr Point2i kInfoSize{277, 110}, kInfoAt{0, 213};
constexpr int kInfoGap = 5;

eDialog* MakeModsPage() { return new eOptionsMods(); }
// Registering and releasing pass this same object, so it has to live as long as the registration.
eDialogRecord g_record{"options_mods", &MakeModsPage};

// The result points into the given vector and is good only until that vector changes. Gaps in the
// orders do no harm, since only their comparison counts: orders 4, 0 and 2 come out as 0, 2, 4.
std::vector<const eOptionsMods::eEntry*> SelectedInOrder(const std::vector<eOptionsMods::eEntry>& entries)
{
    std::vector<const eOptionsMods::eEntry*> selected;
    for (const eOptionsMods::eEntry& entry : entries)
        if (entry.selected)
            selected.push_back(&entry);
    std::stable_sort(selected.begin(), selected.end(),
                     [](const eOptionsMods::eEntry* a, const eOptionsMods::eEntry* b) { return a->order < b->order; });
    return selected;
}

} // namespace

std::string eOptionsMods::RowText(const std::string& name, int level)
{
    return level == 0 ? name : std::string(Core::format("%s v%d") % name.c_str() % level);
}

void eOptionsMods::OnCreate()
{
    eSubPage::OnCreate();
    eMenuSkinScope skin(true);
    NewMenuText(this, Lang::GetText("options/mods/installed"), Placement::At({0, -2}))->SetSize(-1, -1);
    NewMenuText(this, Lang::GetText("options/mods/selected"), Placement::At({315, -2}))->SetSize(-1, -1);
    m_installed = NewMenuListbox(this, kListSize, Placement());
    m_installed->SetName("installed");
    eFrameView::Wrap(m_installed, 0, {0, 0}, {0, 0})->SetPosition(kInstalledAt);
    m_selected = NewMenuListbox(this, kListSize, Placement());
    m_selected->SetName("selected");
    eFrameView::Wrap(m_selected, 0, {0, 0}, {0, 0})->SetPosition(kSelectedAt);
    // Activating a row sends the same command as the arrow button beside the lists, so both ways
    // end in Move.
    m_installed->MapNotify(this, eListbox::kNotifyActivated, kMoveRight);
    m_installed->MapNotify(this, eListbox::kNotifySelected, kInstalledHighlight);
    m_selected->MapNotify(this, eListbox::kNotifyActivated, kMoveLeft);
    m_selected->MapNotify(this, eListbox::kNotifySelected, kSelectedHighlight);
    m_right = NewPictureButton(this, "/interface/pages/multi/order_right", kRightAt.x, kRightAt.y);
    m_right->SetName("right");
    m_right->MapNotify(this, 3, kMoveRight);
    m_left = NewPictureButton(this, "/interface/pages/multi/order_left", kLeftAt.x, kLeftAt.y);
    m_left->SetName("left");
    m_left->MapNotify(this, 3, kMoveLeft);
    NewMenuText(this, Lang::GetText("options/mods/info"), Placement::At({0, 188}))->SetSize(-1, -1);
    m_info = NewDialog(this, kInfoSize, {0, 0});
    m_info->SetName("info");
    eFrameView::Wrap(m_info, 0, {0, 0}, {0, 0})->SetPosition(kInfoAt);
    SetSize(-1, -1);
    // Each step needs the one before: the lists are filled from the entries, and the buttons
    // follow the highlighted rows.
    LoadEntries();
    FillLists();
    UpdateButtons();
}

// Compares each loaded mod's name and patch level, as text, with the saved option. Orders are
// given in loading order: with A, B and C loaded and an option listing C then A, A gets 0 and C
// gets 1. Without the option object nothing is selected.
void eOptionsMods::LoadEntries()
{
    const std::vector<std::string> option = Mod::GetModsOption() ? Mod::GetModsOption()->Get() : std::vector<std::string>();
    m_entries.clear();
    int selectedCount = 0;
    const std::vector<eRefPtr<Mod::eMod>>& mods = Mod::GetLoadedMods();
    for (size_t i = 0; i < mods.size(); ++i) {
        eEntry entry;
        entry.name = mods[i]->GetDescriptor().name;
        entry.savedLevel = entry.installedLevel = mods[i]->GetPatchCount();
        entry.installedIndex = int(i);
        const std::string text = Mod::eDescriptor{entry.name, entry.installedLevel}.ToText();
        if (std::find(option.begin(), option.end(), text) != option.end()) {
            entry.selected = true;
            entry.order = selectedCount++;
        }
        m_entries.push_back(entry);
    }
}

// Rebuilds both lists from scratch, so rows and highlights from before the call are gone. Move
// therefore takes the row number beforehand and sets the highlight again afterwards.
void eOptionsMods::FillLists()
{
    eMenuSkinScope skin(true);
    m_installed->Clear();
    m_selected->Clear();
    for (const eEntry& entry : m_entries) {
        if (entry.selected)
            continue;
        AddMenuListText(m_installed, RowText(entry.name, entry.installedLevel));
        // The row just added is the last one. Its name carries the index that EntryOf reads back,
        // so the two must use the same number format.
        if (eListboxItem* row = m_installed->GetItem(m_installed->ItemCount() - 1))
            row->SetName(std::to_string(entry.installedIndex));
    }
    for (const eEntry* entry : SelectedInOrder(m_entries)) {
        AddMenuListText(m_selected, RowText(entry->name, entry->savedLevel));
        if (eListboxItem* row = m_selected->GetItem(m_selected->ItemCount() - 1))
            row->SetName(std::to_string(entry->installedIndex));
    }
}

void eOptionsMods::UpdateButtons()
{
    const bool right = m_installed->GetItem(-1) != nullptr;
    const bool left = m_selected->GetItem(-1) != nullptr;
    if (m_right->IsEnabled() != right)
        m_right->SetEnabled(right);
    if (m_left->IsEnabled() != left)
        m_left->SetEnabled(left);
}

// Turns the highlighted row's name back into an entry. Null means that no row is highlighted or no
// entry has that index. The pointer goes into m_entries, so it does not survive LoadEntries.
eOptionsMods::eEntry* eOptionsMods::EntryOf(eListbox* list)
{
    const eListboxItem* row = list->GetItem(-1);
    if (!row)
        return nullptr;
    const int index = std::atoi(row->Name().c_str());
    for (eEntry& entry : m_entries)
        if (entry.installedIndex == index)
            return &entry;
    return nullptr;
}

void eOptionsMods::ShowInfo(eListbox* list)
{
    int was = 0;
    // Every path from here must reach RestoreSkin below, so an early return would leave the small
    // skin selected.
    SelectSkin(was, "main_menu_skin_small");
    // The old text goes before the lookup, so a list without a highlighted row leaves the box
    // empty.
    m_info->DestroyChildren();
    const eEntry* entry = EntryOf(list);
    const Mod::eMod* mod = nullptr;
    if (entry)
        for (const eRefPtr<Mod::eMod>& candidate : Mod::GetLoadedMods())
            if (candidate->GetDescriptor().name == entry->name)
                mod = candidate.Get();
    if (mod) {
        eStaticText* title = NewMenuText(
            m_info, Core::format("%s (%d)") % mod->GetDescriptor().name.c_str() % mod->GetPatchCount(), Placement());
        title->SetSize(-1, -1);
        title->SetPosition(kCentre, 0);
        // Made empty at first because the wrapping needs the text style of the finished control.
        // The width is then fixed to the box and the height follows from the wrapped text.
        eStaticText* desc = NewMenuText(m_info, "", Placement::At({0, title->Height() + kInfoGap}));
        const std::string style = desc->GetSkinText(2);
        desc->SetText(Text::WrapLines(mod->GetDesc(), style.c_str(), m_info->Width(), 0, false));
        desc->SetSize(m_info->Width(), desc->GetNaturalSize().y);
    }
    RestoreSkin(was);
}

void eOptionsMods::Move(bool toSelected)
{
    eListbox* source = toSelected ? m_installed : m_selected;
    // Taken before FillLists clears the rows.
    const int32_t index = source->Selected();
    eEntry* entry = EntryOf(source);
    if (!entry)
        return;
    if (toSelected) {
        // After every selected one: a mod moved back leaves a gap in the
        // orders, and the row count would tie the newcomer with the last.
        int next = 0;
        // With orders 0, 1 and 2, moving the middle mod back leaves 0 and 2, and the next mod gets
        // 3. With nothing selected it gets 0.
        for (const eEntry& other : m_entries)
            if (other.selected)
                next = std::max(next, other.order + 1);
        entry->selected = true;
        entry->order = next;
        entry->savedLevel = entry->installedLevel;
    } else {
        entry->selected = false;
        entry->order = -1;
    }
    FillLists();
    const int32_t count = source->ItemCount();
    // The highlight stays at the same row number, so repeated presses move one mod after another.
    // If the last of three rows (index 2) was moved, two remain and index 1 is taken; an emptied
    // list gets -1.
    source->SetSelected(count == 0 ? -1 : std::min(index, count - 1));
    UpdateButtons();
    // Apply goes by this flag and not by a comparison, so moving a mod over and back still counts
    // as a change.
    User::ModsChanged = true;
    MarkChanged();
}

void eOptionsMods::OnCommand(const eCommandEvent& event)
{
    switch (event.command) {
    case kMoveRight: Move(true); return;
    case kMoveLeft: Move(false); return;
    case kInstalledHighlight:
    case kSelectedHighlight: {
        eListbox* list = event.command == kInstalledHighlight ? m_installed : m_selected;
        eListbox* other = list == m_installed ? m_selected : m_installed;
        // Keeps the highlight in one list at a time, so that one arrow is enabled. Should clearing
        // the other list raise its own notification, that pass finds no highlighted row there and
        // clears nothing in return.
        if (list->GetItem(-1) && other->Selected() >= 0)
            other->SetSelected(-1);
        UpdateButtons();
        ShowInfo(list);
        return;
    }
    default: eSubPage::OnCommand(event);
    }
}

// Cancelling needs no undo here, because moves have touched only this page's entries.
void eOptionsMods::Apply(bool cancelling)
{
    if (cancelling || !User::ModsChanged)
        return;
    std::vector<Mod::eDescriptor> list;
    for (const eEntry* entry : SelectedInOrder(m_entries))
        list.push_back({entry->name, entry->savedLevel});
    // The name is copied because the page itself may be gone after ClosePage. The page is closed
    // before the data under it is reloaded and shown again afterwards.
    const eDialogPage* page = GetCurrentPage();
    const std::string pageName = page ? page->Name() : std::string();
    if (!pageName.empty())
        ClosePage(pageName);
    // Saved ahead of ChangeMods, which takes no list and so has to find the new selection in
    // place.
    Mod::SaveEnabledMods(list);
    if (eMedia* media = eMedia::Instance())
        media->StopCurrent(true);
    // Remounts the tree and reloads every module's data (the live options are read anew).
    Mod::ChangeMods();
    if (!pageName.empty())
        ShowPage(pageName, true);
}

void RegisterModsPage()
{
    RegisterDialog(g_record);
}

void ReleaseModsPage()
{
    UnregisterDialog(g_record);
}

} // namespace GUI::Page::Options
