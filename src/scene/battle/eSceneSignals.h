// The scene's receiver of emitted signals: every game entity whose
// sensible zone meets the sphere of the signal's strength around its point,
// that listens for signals and hears better than the strength (its hearing
// bias below it), gets the record through OnSignal once, the emitter never;
// then the mission's signal listeners are offered it. A source that is no
// actor is passed as none. Installed with the battle scene. Main thread.
#pragma once

namespace Scene {

struct eSignalRecord;

void DeliverSignal(const eSignalRecord& record);
void InstallSignals();
void RemoveSignals();

} // namespace Scene
