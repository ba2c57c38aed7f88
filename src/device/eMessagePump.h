// The window message pump of the main loop.
//
// PumpMessage takes at most one window message: while the main window is
// active, or a scene is loading, it only looks (waiting at most maxWait for
// the next due task, so an idle loop sleeps instead of spinning); otherwise it
// waits until a message arrives or a quit signal ends the wait. A message
// taken first makes the input devices be polled, then is itself dispatched:
// activation changes set the main window's active flag, release every held
// key and throw away the input buffered so far; a quit message requests the
// quit. Returns 1 when a message was taken. Main thread.
#pragma once

#include <cstdint>

namespace Device {

int PumpMessage(int64_t maxWaitNanoseconds = 0);

} // namespace Device
