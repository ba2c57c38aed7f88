// The cursors of the player's actions that other modules show: the
// forbidding action "disable" gives the cursor of a drop that is not
// accepted (null while the actions are not loaded or it has no cursor; the
// drag then shows the default cursor). Main thread.
#pragma once

class eSprite;

namespace Interface::Action {

// The "disable" action's cursor, or null; not owned by the caller.
eSprite* ForbiddingCursor();

} // namespace Interface::Action
