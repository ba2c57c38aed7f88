// Thread priority of the calling thread. Callable from any thread.
#pragma once

namespace Platform {

// One step below normal; false when the system refuses.
bool LowerThreadPriority();

} // namespace Platform
