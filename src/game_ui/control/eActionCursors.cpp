#include "game_ui/control/eActionCursors.h"

namespace Interface::Action {

eSprite* ForbiddingCursor()
{
    return nullptr;
}

} // namespace Interface::Action
