/*
 * Each slot is a POSIX thread-specific key kept as a ThreadSlot and created without a destructor,
 * so the end of a thread frees nothing its slots point to.
 */
#include "platform/system/eThreadLocal.h"

#include <pthread.h>

namespace Platform {

int AllocThreadSlot(ThreadSlot* slot)
{
    pthread_key_t key{};
    const int error = pthread_key_create(&key, nullptr);
    if (error != 0)
        return error;
    *slot = ThreadSlot(key);
    return 0;
}

void FreeThreadSlot(ThreadSlot slot)
{
    pthread_key_delete(pthread_key_t(slot));
}

void* GetThreadSlot(ThreadSlot slot)
{
    return pthread_getspecific(pthread_key_t(slot));
}

void SetThreadSlot(ThreadSlot slot, void* value)
{
    pthread_setspecific(pthread_key_t(slot), value);
}

} // namespace Platform
