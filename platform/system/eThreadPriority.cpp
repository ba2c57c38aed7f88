#include "platform/system/eThreadPriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

bool LowerThreadPriority()
{
    // On Linux the nice value belongs to the thread named by its id.
    const id_t thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0)
        return false;
    return ::setpriority(PRIO_PROCESS, thread, current + 1) == 0;
}

} // namespace Platform
