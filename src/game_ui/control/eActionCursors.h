// The cursors of the player's actions that other modules show: the
// forbidding action "disable" gives the cursor of a drop that is not
// accepted. The player actions are not read yet, so there is none (null);
// the drag shows the default cursor instead. Main thread.
#pragma once

class eSprite;

namespace Interface::Action {

// The "disable" action's cursor, or null; not owned by the caller.
eSprite* ForbiddingCursor();

} // namespace Interface::Action
