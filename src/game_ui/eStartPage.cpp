#include "game_ui/eStartPage.h"

#include "game_ui/eMissionLoading.h"
#include "io/resource/eMod.h"

namespace FrontEnd {

void ContinueFromStartPage()
{
    Mod::ChangeMods();
    Mod::LogModsStatus();
    // Until the menu pages exist the game goes straight into the demo mission.
    StartMission(kDemoMission);
}

} // namespace FrontEnd
