// Thread-local storage slots: one pointer per thread and slot.
//
// A slot is allocated once and read by any thread; a thread that never set it
// reads null. Allocation fails only when the system has no slot left; the
// caller gets the system's error code and decides (the engine's thread
// storage makes it a fatal error).
#pragma once

#include <cstdint>

namespace Platform {

using ThreadSlot = uint32_t;

// 0 on success, else the system error code.
int AllocThreadSlot(ThreadSlot* slot);
void FreeThreadSlot(ThreadSlot slot);
void* GetThreadSlot(ThreadSlot slot);
void SetThreadSlot(ThreadSlot slot, void* value);

} // namespace Platform
