// The build log: the fixed build-identification block the program carries,
// written to "log/ibv.log" (normalised, below the calling thread's current
// folder), truncating it and keeping no backup copy. A file write, so it lies
// in the file layer above the version record. Main thread.
#pragma once

namespace Core {

// False when the file could not be written.
bool WriteVersionLog();

} // namespace Core
