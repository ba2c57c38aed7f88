#include "game_ui/eStartPage.h"

#include "io/eMod.h"

namespace FrontEnd {

void ContinueFromStartPage()
{
    Mod::ChangeMods();
    Mod::LogModsStatus();
}

} // namespace FrontEnd
