// The player's option "mods" as the mods module reads and saves it.
//
// Installed into the mods module while the profiles are up: the list is read
// through a cached parameter on the live options record, bound again
// whenever that record is replaced (a profile switch makes a new one), and
// saved with the current profile's "options" file. Main thread only.
#pragma once

namespace User {

void InstallModsOption();
void RemoveModsOption();

} // namespace User
