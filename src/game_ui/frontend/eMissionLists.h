// The campaign list ("campaigns_list") and the mission list
// ("missions_list") between the single-player menu and a briefing.
//
// Campaigns are the children of the page location "single", missions their
// children, in the tree's order; a campaign's button works when one of its
// missions is available. The mission list draws the available missions as
// a path of buttons (start0, start1, cycle0/1..., end0, end1; a finished
// mission in the "light3" tint), offers the four difficulties (the user
// option "game/difficulty", written only when the player picks one) and
// opens the chosen mission's briefing. Main thread.
#pragma once

#include "core/eTag.h"
#include "game_ui/frontend/eMenuPage.h"

#include <memory>
#include <string>

class eRadiogroup;
namespace DDA {
template <class T> class eParameter;
}

namespace FrontEnd {

struct eDifficultyRow
{
    const char* tag;
    const char* textKey;
};
inline constexpr eDifficultyRow kDifficulties[4] = {{"easy", "missions/difficulty/easy"},
                                                    {"normal", "missions/difficulty/normal"},
                                                    {"hard", "missions/difficulty/hard"},
                                                    {"heroic", "missions/difficulty/heroic"}};
// The user option the difficulty rows read and write, and the briefing
// hands to the scene manager.
inline constexpr const char* kDifficultyOption = "game/difficulty";
// The text key of a difficulty, null for a tag outside the table.
const char* DifficultyTextKey(const eTag& tag);
// The row of a difficulty, -1 for none.
int DifficultyRow(const eTag& tag);
// The picture of the k-th of count mission buttons.
std::string MissionButtonPicture(int k, int count);
// The gap between the difficulty choice and the missions for the free height.
int MissionGap(int freeHeight);

class eDP_Campaigns_List : public eMainMenuPage
{
public:
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
};

class eDP_Missions_List : public eMainMenuPage
{
public:
    eDP_Missions_List();
    ~eDP_Missions_List() override;
    void OnCreate() override;
    void OnCommand(const GUI::eCommandEvent& event) override;
    eRadiogroup* Difficulty() const { return m_difficulty; }

private:
    eRadiogroup* m_difficulty = nullptr;
    // Bound to the live options for the page's life: read once when built.
    std::unique_ptr<DDA::eParameter<eTag>> m_difficultyOption;
};

void RegisterMissionLists();
void ReleaseMissionLists();

} // namespace FrontEnd
