/*
 * Shows the campaigns of the current location and then the missions of the chosen one as columns
 * of buttons. Both pages read the children of Nav::Current() and name each button after its
 * location, so a click's source name is enough to step down with GoToChild. Going back steps up
 * with GoToParent before the page changes, which keeps location and page in step. The missions
 * page also writes the chosen difficulty to the user's options.
 */
#include "game_ui/frontend/eMissionLists.h"

#include "core/eFormat.h"
#include "data/eDDAParameter.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eNavigation.h"
#include "gui/eDialogFactory.h"
#include "gui/eFXDialog.h"
#include "gui/eMenuSkinScope.h"
#include "gui/ePages.h"
#include "gui/eRadiogroup.h"
#include "gui/eStaticText.h"
#include "io/eRepository.h"
#include "profile/eOptions.h"

#include <algorithm>

namespace FrontEnd {

namespace Nav = GUI::Navigation;

namespace {
// These must differ from each other and from kCommandBack (263), since one OnCommand tells them
// apart.
constexpr int32_t kCommandPick = 264;
constexpr int32_t kCommandDifficulty = 265;

// Gives each page class a plain function that the factory's record can point to.
template <class T>
eDialog* Make()
{
    return new T();
}
// Registered and unregistered by reference, so the records must stay in place for as long as the
// pages are registered.
GUI::eDialogRecord g_records[] = {{"campaigns_list", &Make<eDP_Campaigns_List>},
                                  {"missions_list", &Make<eDP_Missions_List>}};

// A campaign named "north" gives "mission/single/north/campaign/", to which callers add "name" or
// "title".
std::string CampaignPrefix(const Nav::eDP_Location& campaign)
{
    return Core::format("mission/single/%1%/campaign/") % campaign.name.Str();
}

// False for a campaign without missions as well, so its button is disabled.
bool HasAvailableMission(const Nav::eDP_Location& campaign)
{
    for (const auto& mission : campaign.Children())
        if (mission->IsAvailable())
            return true;
    return false;
}

eStaticText* Label(eDialog* parent, const std::string& text, const Point2i& at)
{
    return GUI::NewMenuText(parent, text, GUI::Placement::At(at));
}
} // namespace

// Null for a tag that is not in the table; callers must test for it.
const char* DifficultyTextKey(const eTag& tag)
{
    const int row = DifficultyRow(tag);
    return row < 0 ? nullptr : kDifficulties[row].textKey;
}

int DifficultyRow(const eTag& tag)
{
    // The search starts from a fixed 3, so it relies on the table having four rows, as does the
    // bound in the missions page's OnCommand.
    for (int row = 3; row >= 0; --row)
        if (tag == eTag(kDifficulties[row].tag))
            return row;
    return -1;
}

// The start pieces win over the end pieces. Six missions give start0, start1, cycle0, cycle1,
// end0, end1; three give start0, start1, end1; two have no end piece.
std::string MissionButtonPicture(int k, int count)
{
    const char* piece = nullptr;
    if (k == 0)
        piece = "start0";
    else if (k == 1)
        piece = "start1";
    else if (count - k == 1)
        piece = "end1";
    else if (count - k == 2)
        piece = "end0";
    else
        piece = (k % 2) ? "cycle1" : "cycle0";
    return std::string("/interface/pages/missions/button/") + piece;
}

// Half the free height, from 5 to 40: 60 gives 30 and 200 gives 40. Below 10, negative values
// included, it is 5, so the list never moves up over the difficulty row.
int MissionGap(int freeHeight)
{
    return freeHeight < 10 ? 5 : std::min(freeHeight / 2, 40);
}

// --- Campaigns.

void eDP_Campaigns_List::OnCreate()
{
    eMainMenuPage::OnCreate();
    GUI::eMenuSkinScope skin(true);
    ePictureDialog* logo = MakeMenuHeader(this);
    eDialog* container = GUI::NewDialog(this, {-1, -1}, {0, 0});
    container->SetName("campaigns");
    int y = 0;
    // Without a current location the column stays empty, but the header and status bar are still
    // built.
    if (const Nav::eDP_Location* single = Nav::Current()) {
        for (const auto& campaign : single->Children()) {
            const std::string prefix = CampaignPrefix(*campaign);
            // Each campaign uses button picture 0. The position that index gives is replaced on
            // the next line, as the titles between the buttons need room.
            eMenuPictureTextButton* button =
                MakeMenuButton(container, MenuText("campaigns/name_style") + MenuText(prefix + "name"), 0);
            button->SetPosition(0, y);
            // OnCommand hands this name to GoToChild, so it must stay the location's own name.
            button->SetName(campaign->name.Str());
            if (HasAvailableMission(*campaign))
                button->MapNotify(this, eButton::kNotifyClick, kCommandPick);
            else
                button->SetEnabled(false);
            const std::string title = MenuText("campaigns/title_style") + MenuText(prefix + "title");
            eStaticText* dark = Label(container, title, {0, 0});
            dark->SetPosition(button->X() + (button->Width() - dark->Width()) / 2, button->Y() - dark->Height());
            // The same title again, in white and one pixel up and left. Made later, it lies over
            // the dark one, which shows as a shadow. Its name has a suffix, so a search for the
            // campaign's name finds the button.
            eStaticText* white = Label(container, "<c(FFFFFF)>" + title, {0, 0});
            white->SetName(campaign->name.Str() + "_title");
            white->SetPosition(dark->X() - 1, dark->Y() - 1);
            // With a title 20 high and a button 60 high, the second button goes to y 85 and its
            // title to 65, 5 below the first button.
            y += white->Height() + button->Height() + 5;
        }
    }
    container->SetSize(-1, -1);
    container->SetPosition(kCentre, BelowLogo(logo, 25, 0) + 56);
    MakeStatusBarWithBack();
    SetStatusTitle(MenuText("statusbar/campaign_list"));
}

void eDP_Campaigns_List::OnCommand(const GUI::eCommandEvent& event)
{
    if (event.command == kCommandBack) {
        Nav::GoToParent();
        GUI::PageBack(true);
        return;
    }
    if (event.command == kCommandPick && event.source) {
        GUI::PushPageHistory("");
        // Must come before ShowPage, because the missions page reads the current location while it
        // is being created.
        Nav::GoToChild(event.source->Name());
        GUI::ShowPage("missions_list", true);
        return;
    }
    eMainMenuPage::OnCommand(event);
}

// --- Missions.

void eDP_Missions_List::OnCreate()
{
    eMainMenuPage::OnCreate();
    GUI::eMenuSkinScope skin(true);
    ePictureDialog* full = GUI::NewPictureDialog(this, "", {0, 0});
    full->SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    full->SetSize(Width(), Height());
    MakeStatusBarWithBack();
    SetStatusTitle(MenuText("statusbar/mission_list"));

    const Nav::eDP_Location* campaign = Nav::Current();
    // Without a campaign the prefix is empty and the page is still built, with no medal and no
    // missions.
    const std::string prefix = campaign ? CampaignPrefix(*campaign) : std::string();
    eDialog* header = GUI::NewDialog(this, {-1, -1}, {0, 0});
    header->SetName("header");
    eDialog* block = GUI::NewDialog(header, {-1, -1}, {0, 0});
    eStaticText* title =
        Label(block, MenuText("missions/campaign_title_style") + MenuText(prefix + "title"), {0, 0});
    Label(block, MenuText("missions/campaign_name_style") + MenuText(prefix + "name"), {0, title->Y() + title->Height()});
    block->SetSize(-1, -1);
    if (campaign) {
        const std::string medal = campaign->MapPath("medal_big");
        // Looked for with and without the extension; without either file the header holds only the
        // texts.
        if (IO::Repository::Exists(medal) || IO::Repository::Exists(medal + ".tga")) {
            ePictureDialog* picture = GUI::NewPictureDialog(header, medal, {0, 0});
            picture->SetName("medal");
            picture->SetSize(-1, -1);
            // The header is sized to the medal first, so the block can be centred against its
            // height; it is sized again below, once the block stands to the right.
            header->SetSize(-1, -1);
            block->SetPosition(picture->X() + picture->Width(), kCentre);
        }
    }
    header->SetSize(-1, -1);
    header->SetPosition(kCentre, IsTallDesktop() ? 30 : 0);

    eStaticText* choose = Label(this, MenuText("missions/select_difficulty"), {0, header->Y() + header->Height() + 10});
    choose->SetPosition(kCentre, choose->Y());
    const int current = DifficultyRow(m_difficultyOption->Get());
    m_difficulty = GUI::NewRadioGroup(this, {0, 0});
    m_difficulty->SetName("difficulty");
    int x = 0;
    // Added in table order, so the group's selected index is also the row in kDifficulties.
    for (const eDifficultyRow& row : kDifficulties) {
        eTextRadiobutton* button = GUI::NewTextRadioButton(m_difficulty, MenuText(row.textKey), x, 0);
        button->SetName(row.tag);
        x += button->Width() + 10;
    }
    m_difficulty->SetSize(-1, -1);
    m_difficulty->SetSize(m_difficulty->Width() + 10, m_difficulty->Height());
    m_difficulty->SetPosition(kCentre, choose->Y() + choose->Height());
    // An option value that is not in the table gives -1 and leaves nothing selected. Selecting
    // before MapNotify keeps this first choice from reaching the page as a command.
    if (current >= 0)
        m_difficulty->Select(current);
    m_difficulty->MapNotify(this, eButton::kNotifyClick, kCommandDifficulty);

    eDialog* missions = GUI::NewDialog(this, {-1, -1}, {0, 0});
    missions->SetName("missions");
    // Counted in a pass of its own, because the button pictures depend on the total.
    int count = 0;
    if (campaign)
        for (const auto& mission : campaign->Children())
            count += mission->IsAvailable() ? 1 : 0;
    const int d = IsTallDesktop() ? 0 : 7;
    // Counts available missions only, so a skipped one leaves no gap in the column or in the run
    // of pictures.
    int k = 0;
    if (campaign)
        for (const auto& mission : campaign->Children()) {
            if (!mission->IsAvailable())
                continue;
            eMenuPictureTextButton* button =
                GUI::NewMenuPictureTextButton(missions, MissionButtonPicture(k, count), {0, 0});
            // A button 60 high gives steps of 55 on a short desktop, where neighbours overlap by
            // 5, and 62 on a tall one.
            button->SetPosition(0, k * (button->Height() - d + 2));
            button->SetSkinner(mission->IsCompleted() ? &GUI::eMenuButtonSkinner::Light3()
                                                      : &GUI::eMenuButtonSkinner::Light2());
            button->SetText(mission->DisplayName());
            // The caption has to be styled again here, as the skinner was changed after the button
            // was made.
            button->RefreshCaption();
            if (eDialog* text = button->FindDialog("text"))
                text->SetPosition(kCentre, 5);
            button->SetName(mission->name.Str());
            button->MapNotify(this, eButton::kNotifyClick, kCommandPick);
            ++k;
        }
    missions->SetSize(-1, -1);
    // What is left below the difficulty row after the missions. A page at y 0, 768 high, with the
    // row at 200, 30 high, and missions 300 high leaves 238; the gap is capped at 40 and the
    // missions start at 270.
    const int freeHeight = Height() - missions->Height() - m_difficulty->Height() - m_difficulty->Y() + Y();
    missions->SetPosition(kCentre, m_difficulty->Y() + m_difficulty->Height() + MissionGap(freeHeight));
}

// Bound to the live options before OnCreate, which reads the current difficulty from it.
eDP_Missions_List::eDP_Missions_List()
    : m_difficultyOption(std::make_unique<DDA::eParameter<eTag>>(User::LiveOptions(), kDifficultyOption))
{
}

// Defaulted here, where the parameter's type is complete, as the unique_ptr needs to delete it.
eDP_Missions_List::~eDP_Missions_List() = default;

void eDP_Missions_List::OnCommand(const GUI::eCommandEvent& event)
{
    switch (event.command) {
    case kCommandBack:
        Nav::GoToParent();
        GUI::PageBack(true);
        return;
    case kCommandPick:
        // A command without a source, or from a widget without a name, is dropped, as it names no
        // mission.
        if (event.source && !event.source->Name().empty()) {
            Nav::GoToChild(event.source->Name());
            GUI::PushPageHistory("");
            GUI::ShowPage("mission_loading", true);
        }
        return;
    case kCommandDifficulty:
        // The index is checked before it is used on the table: a group with nothing selected, or
        // an index past the fourth row, leaves the option as it was.
        if (m_difficulty && m_difficulty->selectedIndex >= 0 && m_difficulty->selectedIndex < 4)
            m_difficultyOption->Set(eTag(kDifficulties[m_difficulty->selectedIndex].tag));
        return;
    default: eMainMenuPage::OnCommand(event); return;
    }
}

void RegisterMissionLists()
{
    for (GUI::eDialogRecord& record : g_records)
        GUI::RegisterDialog(record);
}

void ReleaseMissionLists()
{
    // Takes the same record objects that were registered.
    for (GUI::eDialogRecord& record : g_records)
        GUI::UnregisterDialog(record);
}

} // namespace FrontEnd
