// The floating-point control state saved before the engine starts.
//
// The synchronised simulation must compute with the same rounding and
// exception masks whatever a driver or library changed meanwhile: the quant
// control restores the saved state each time the synchronised generator
// becomes current. Main thread.
#pragma once

namespace Render {

void SaveFpuControlWord();
// Does nothing before a save.
void RestoreFpuControlWord();

} // namespace Render
