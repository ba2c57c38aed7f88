// The end of a mission on the battle page: the game-over bar, a strip at
// the right edge with the one button that leaves the battle ("completed"
// or "failed"), and the game-over dialog, a modal menu box with the
// mission's result, outro and statistics.
//
// The bar sits below the page's dialogs that touch the right edge in the
// upper half of the page (not the map); building it again replaces it.
// The dialog shows the result stored in the player's progress for the
// mission; a mission without an outro text gets no dialog. Its one button
// closes it and the player goes on watching the battlefield. The game
// result travels in engine event 1018: parameter B the won flag, C the
// result text (a C string, valid during the send). Main thread.
#pragma once

#include "game_ui/frontend/eMenuDialogBox.h"

#include <string>

struct eEventMessage;

namespace User {
struct eMissionResult;
}

namespace GameControl {

inline constexpr const char* kGameOverBarName = "GameOverBar";
inline constexpr const char* kGameOverDialogName = "GameOver";
inline constexpr int32_t kEventGameResult = 1018;
inline constexpr int kOutroWidth = 740;

class eGameOverDlg : public eMenuDialogBox
{
public:
    explicit eGameOverDlg(const User::eMissionResult& result);
    void Build(const User::eMissionResult& result);
};

// Result 1 (won) or 2 (lost); a change is stored and sent (event 1018).
// False when it equals the stored one and nothing was sent.
bool SetGameResult(bool won, const std::string& text);
// The result text of an event 1018, empty when it carries none.
std::string GameResultText(const eEventMessage& message);

void BuildGameOverBar(eDialog* page, bool won);
// The bar's top: below the right-edge dialogs of the upper half, 0 for none.
int32_t GameOverBarTop(const eDialog* page);
// The dialog for the mission's stored result, null when it has no outro.
eGameOverDlg* ShowGameOverDialog(const std::string& mission);

} // namespace GameControl
