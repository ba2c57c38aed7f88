/*
 * Keeps a row of radio buttons and a stack of pages in step by index alone: the selected button's
 * index picks the page that is shown. A selection in the radio group comes back to the sheet as a
 * command, which switches the pages and then notifies the owner. The links to the group and the
 * page holder are set in OnCreate, so it has to run before pages are added. The plain sheet only
 * fills the page area, while the skinned one paints its tabs itself from pictures that must be
 * loaded before the first tab is made.
 */
#include "gui/eFrameSheet.h"

#include "gui/eButton.h"
#include "gui/eDialogEvents.h"
#include "gui/ePaintContext.h"
#include "gui/eRadiogroup.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"

namespace {
constexpr int32_t kGroupNotifySelection = 3;
constexpr int kFaceColourKey = 0;
constexpr const char* kPictureNames[eFrameSheetSkinned::PictureCount] = {
    "active_left", "active_center", "active_right", "passive_left", "passive_center", "passive_right", "divider"};

// Layout, neighbour search and skinned painting share this test, so a tab that is disabled but
// still visible takes no room, is never chosen as neighbour and gets no skin pictures.
bool IsShownTab(const eDialog* tab)
{
    return tab->IsVisible() && tab->IsEnabled();
}

template <class Sheet> Sheet* MakeSheet(eDialog* parent, const Point2i& size)
{
    auto* sheet = new Sheet();
    sheet->SetParent(parent);
    // Only 0 x 0 together asks for the parent's size: {0, 50} is kept as given, and without a
    // parent 0 x 0 stays 0 x 0.
    const Point2i wanted = size.x == 0 && size.y == 0 && parent ? parent->Size() : size;
    sheet->SetSize(wanted.x, wanted.y);
    sheet->OnCreate();
    return sheet;
}
} // namespace

// --- eFrameSheet ----------------------------------------------------------------

void eFrameSheet::OnCreate()
{
    eDialog::OnCreate();
    eRadiogroup* tabs = GUI::NewRadioGroup(this, {0, 0});
    // Without this mapping a click on a tab would change the group's selection but never reach
    // OnCommand, and the old page would stay up.
    tabs->MapNotify(this, kGroupNotifySelection, kCommandTab);
    m_tabs = tabs;
    auto* pages = new eDialog();
    pages->OnCreate();
    pages->SetParent(this);
    pages->SetPosition(0, 0);
    // AddPage copies the holder's size once, so the owner gives the holder its real size before
    // adding pages; a page added now would become 0 x 0.
    pages->SetSize(0, 0);
    m_pages = pages;
}

void eFrameSheet::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandTab) {
        ShowCurrentPage();
        return;
    }
    eDialog::OnCommand(event);
}

eRadiogroup* eFrameSheet::GetTabs() const
{
    // The cast is unchecked and relies on m_tabs holding the group that OnCreate made. The link is
    // null before that, hence the null tests in the callers.
    return static_cast<eRadiogroup*>(m_tabs.Get());
}

eDialog* eFrameSheet::GetPageHolder() const
{
    return m_pages.Get();
}

// Returns the page even when nothing was added for want of a holder, so the result does not prove
// success. The page's visibility is left as it was until ShowCurrentPage next runs.
eDialog* eFrameSheet::AddPage(eDialog* page, const std::string& caption)
{
    eDialog* holder = GetPageHolder();
    if (!page || !holder)
        return page;
    // The page needs its name before it is added, because FindTab, and through it SetPageVisible,
    // searches the tabs by the name given here.
    if (eRadiobutton* tab = CreateTab(caption))
        tab->SetName(page->Name());
    page->SetParent(holder);
    page->SetSize(holder->Width(), holder->Height());
    LayoutTabs();
    return page;
}

void eFrameSheet::ShowCurrentPage()
{
    const eRadiogroup* tabs = GetTabs();
    const eDialog* holder = GetPageHolder();
    if (!tabs || !holder)
        return;
    const int selected = tabs->selectedIndex;
    // A page's own handlers may change the holder's children: a copy is walked.
    const std::vector<eDialog*> pages = holder->Children();
    // A page destroyed by an earlier page's handler reads as null here and is skipped, while the
    // others keep their index and so still match their tabs.
    std::vector<SoftLink<eDialog>> links(pages.begin(), pages.end());
    for (size_t i = 0; i < links.size(); ++i)
        if (eDialog* page = links[i].Get()) {
            page->SetVisible(int(i) == selected);
            page->SetEnabled(int(i) == selected);
        }
    // Sent after the whole loop, so a listener finds the new page shown and the others already
    // hidden.
    Notify(kNotifyPageChanged);
}

// With spacing 4 and shown tabs 50 and 30 wide, the tabs land at x 4 and 58 and the group becomes
// 92 wide, the trailing spacing included. Hidden tabs keep their old position.
void eFrameSheet::LayoutTabs()
{
    eRadiogroup* tabs = GetTabs();
    if (!tabs)
        return;
    int32_t x = tabSpacing;
    for (eDialog* child : tabs->Children()) {
        if (!dynamic_cast<eRadiobutton*>(child) || !IsShownTab(child))
            continue;
        child->SetPosition(x, child->Y());
        x = child->X() + child->Width() + tabSpacing;
    }
    tabs->SetSize(x, tabs->GetNaturalSize().y);
}

int eFrameSheet::FindTab(const std::string& name) const
{
    const eRadiogroup* tabs = GetTabs();
    if (!tabs)
        return -1;
    // RadioAt gives null past the last button, which ends the loop. Of two tabs with the same name
    // the first is found.
    for (int i = 0; const eRadiobutton* tab = tabs->RadioAt(i); ++i)
        if (tab->Name() == name)
            return i;
    return -1;
}

bool eFrameSheet::IsTabVisible(const std::string& name) const
{
    const int index = FindTab(name);
    return index >= 0 && GetTabs()->RadioAt(index)->IsVisible();
}

std::string eFrameSheet::GetCurrentTabName() const
{
    const eRadiogroup* tabs = GetTabs();
    const eRadiobutton* tab = tabs ? tabs->RadioAt(tabs->selectedIndex) : nullptr;
    return tab ? tab->Name() : std::string();
}

void eFrameSheet::SetPageVisible(const std::string& name, bool visible)
{
    const int index = FindTab(name);
    if (index < 0)
        return;
    eRadiobutton* tab = GetTabs()->RadioAt(index);
    if (tab->IsVisible() == visible)
        return;
    // Comes before the neighbour search, which starts at the selected tab itself and would
    // otherwise find it still shown and keep it.
    tab->SetVisible(visible);
    LayoutTabs();
    if (!visible && GetTabs() && index == GetTabs()->selectedIndex)
        SelectNeighbourTab();
}

// With tab 2 selected and tabs 1 and 2 hidden, the search tries 2, 1 and 0 and takes 0; if 0 is
// hidden as well it goes on to 3. When no tab is shown the selection stays as it is.
void eFrameSheet::SelectNeighbourTab()
{
    eRadiogroup* tabs = GetTabs();
    if (!tabs)
        return;
    const int selected = tabs->selectedIndex;
    int found = -1;
    for (int i = selected; i >= 0 && found < 0; --i)
        if (const eRadiobutton* tab = tabs->RadioAt(i); tab && IsShownTab(tab))
            found = i;
    for (int i = selected + 1; found < 0; ++i) {
        const eRadiobutton* tab = tabs->RadioAt(i);
        if (!tab)
            break;
        if (IsShownTab(tab))
            found = i;
    }
    if (found >= 0 && found != selected)
        tabs->Select(found);
}

// --- eFrameSheetStd -------------------------------------------------------------

eFrameSheetStd::eFrameSheetStd()
{
    tabSpacing = 0;
    tabHeight = 18;
}

void eFrameSheetStd::OnPaint(GUI::ePaintContext& context)
{
    context.FillRect({0, tabHeight, Width(), Height()}, uint32_t(GetSkinColor(kFaceColourKey)));
}

eRadiobutton* eFrameSheetStd::CreateTab(const std::string& caption)
{
    return GetTabs() ? GUI::NewTextRadioButton(GetTabs(), caption, 0, 0) : nullptr;
}

// --- eFrameSheetSkinned ---------------------------------------------------------

void eFrameSheetSkinned::LoadPictures(const std::string& folder)
{
    SetViewerFlag(ViewerFiltered, false);
    for (int id = 0; id < PictureCount; ++id) {
        std::string path = folder + kPictureNames[id];
        IO::NormalizePath(path);
        // Only the divider may be missing without being asked for; OnPaint tests for it before
        // drawing. The folder is joined to the name as it stands, so it must end in a separator.
        if (id != Divider || IO::FileExists(path))
            SetPicture(id, path, 0);
    }
    SetAnimation(-1);
    tabHeight = PictureSize(ActiveCenter).y;
}

Point2i eFrameSheetSkinned::PictureSize(int id) const
{
    const eAnimation* picture = FindAnimation(id);
    if (!picture || !picture->sprite)
        return {0, 0};
    const eIntRect rect = FrameRect(*picture);
    return {rect.Width(), rect.Height()};
}

eRadiobutton* eFrameSheetSkinned::CreateTab(const std::string& caption)
{
    if (!GetTabs())
        return nullptr;
    eTextRadiobutton* tab = GUI::NewTextRadioButton(GetTabs(), caption, 0, 0);
    tab->drawFace = false;
    tab->SetBufferAlpha(true);
    // Read as each tab is made, so changing the flag later leaves existing tabs at their size.
    if (!tabsFitCaptions) {
        const Point2i size = PictureSize(ActiveCenter);
        tab->SetSize(size.x, size.y);
    }
    return tab;
}

// The two pictures after firstPicture must be its middle and right cap, as the enum orders them. A
// tab at x 10, 60 wide, with a left cap of 8 gets its caps at 2 and 70, outside its own bounds.
void eFrameSheetSkinned::DrawTab(GUI::ePaintContext& context, const eDialog& tab, int firstPicture)
{
    const eRadiogroup* tabs = GetTabs();
    const int x = tabs->X() + tab.X(), y = tabs->Y(), width = tab.Width();
    const Point2i left = PictureSize(firstPicture);
    DrawAnimation(context, x - left.x, y, 0, 0, firstPicture);
    DrawAnimation(context, x, y, width, left.y, firstPicture + 1);
    DrawAnimation(context, x + width, y, 0, 0, firstPicture + 2);
}

void eFrameSheetSkinned::OnPaint(GUI::ePaintContext& context)
{
    const eRadiogroup* tabs = GetTabs();
    if (!tabs)
        return;
    const eRadiobutton* selected = tabs->RadioAt(tabs->selectedIndex);
    for (int i = 0; const eRadiobutton* tab = tabs->RadioAt(i); ++i)
        if (tab != selected && IsShownTab(tab))
            DrawTab(context, *tab, PassiveLeft);
    if (selected && IsShownTab(selected))
        DrawTab(context, *selected, ActiveLeft);
    if (HasAnimation(Divider)) {
        const Point2i cap = PictureSize(PassiveRight);
        // Takes the trailing spacing back off the group's width to find the last tab's end, then
        // steps over its right cap: group at 0, width 92, spacing 4 and cap 8 give 96.
        const int x = tabs->X() + tabs->Width() + cap.x - tabSpacing;
        if (x < Width())
            DrawAnimation(context, x, tabs->Y(), Width() - x, cap.y, Divider);
    }
}

namespace GUI {

eFrameSheetStd* NewFrameSheetStd(eDialog* parent, const Point2i& size)
{
    return MakeSheet<eFrameSheetStd>(parent, size);
}

eFrameSheetSkinned* NewFrameSheetSkinned(eDialog* parent, const std::string& folder, const Point2i& size)
{
    eFrameSheetSkinned* sheet = MakeSheet<eFrameSheetSkinned>(parent, size);
    sheet->LoadPictures(folder);
    return sheet;
}

} // namespace GUI
