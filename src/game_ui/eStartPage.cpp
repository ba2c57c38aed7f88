#include "game_ui/eStartPage.h"

#include "io/resource/eMod.h"

namespace FrontEnd {

void ContinueFromStartPage()
{
    Mod::ChangeMods();
    Mod::LogModsStatus();
}

} // namespace FrontEnd
