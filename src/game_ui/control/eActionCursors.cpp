#include "game_ui/eActionCursors.h"

namespace Interface::Action {

eSprite* ForbiddingCursor()
{
    return nullptr;
}

} // namespace Interface::Action
