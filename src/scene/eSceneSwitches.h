// The world axes overlay and the land editor switch (land editing under the
// "editor" manager even with a mission loaded); no code reads them yet, as
// this build has no land editor. Settable by name, with their defaults.
// Main thread, before the main loop.
#pragma once

namespace Scene {

void RegisterSceneSwitches();

} // namespace Scene
