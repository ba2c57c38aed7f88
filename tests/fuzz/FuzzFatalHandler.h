// Fatal errors in a fuzz target unwind as std::runtime_error, so a rejected
// input ends the run of that input instead of the process.
#pragma once

#include "core/eErrors.h"

#include <stdexcept>

namespace FuzzSupport {

inline void ThrowingHandler(const char* message, const char*)
{
    throw std::runtime_error(message);
}

// Call at the top of every input; installs once.
inline void InstallThrowingHandler()
{
    static const bool installed = (Core::SetFatalErrorHandler(ThrowingHandler), true);
    (void)installed;
}

} // namespace FuzzSupport
