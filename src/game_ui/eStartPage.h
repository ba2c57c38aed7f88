// What leaving the start page does, as far as the engine needs it before the
// menu pages exist: the resource tree is mounted again with the current
// player's mods over it and every module's data is reloaded (the mods
// module's change sequence), then the mods status goes to the log and the
// shipped demo mission starts through the scene manager. Runs once, after
// the engine started and the desktop exists. Main thread.
#pragma once

namespace FrontEnd {

void ContinueFromStartPage();

} // namespace FrontEnd
