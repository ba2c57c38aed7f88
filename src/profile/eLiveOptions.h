// The live options record, read and set by property path.
//
// Every module reads the player's options from one live record by path
// ("sound/rate", "sound/volume/effects") through DDA::eParameter. Until the
// profiles load the real record, a record holding the sound section with its
// built-in defaults answers: speaker configuration "use_system_settings",
// rate 44100, 16 buffers and every volume at 50. The profiles module installs
// its own record with SetLiveOptions. Main thread.
#pragma once

namespace DDA {
class eServer;
}

namespace User {

DDA::eServer& GetLiveOptions();
// Null puts the built-in record back.
void SetLiveOptions(DDA::eServer* record);
// The built-in record back to its defaults (tests).
void ResetBuiltInOptions();

} // namespace User
