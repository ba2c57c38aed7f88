/*
 * Looks up "disable" on every call, so no cursor pointer is kept here.
 */
#include "game_ui/control/eActionCursors.h"

#include "game_ui/control/ePlayerActions.h"

namespace Interface::Action {

eSprite* ForbiddingCursor()
{
    eGeneric* disable = FindAction("disable");
    return disable ? disable->GetCursor() : nullptr;
}

} // namespace Interface::Action
