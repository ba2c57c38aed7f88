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

// Keeps the floating-point control state of its scope: a device reset may
// change rounding or exception masks, and the simulation must not notice.
class eFpuControlGuard
{
public:
    eFpuControlGuard();
    ~eFpuControlGuard();
    eFpuControlGuard(const eFpuControlGuard&) = delete;
    eFpuControlGuard& operator=(const eFpuControlGuard&) = delete;

private:
    alignas(16) unsigned char m_state[64];
    bool m_saved;
};

} // namespace Render
