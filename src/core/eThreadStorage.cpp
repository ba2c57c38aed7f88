/*
 * Ends in a fatal error whose text carries the system code of the failure.
 */
#include "core/eThreadStorage.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

namespace Core {

void RaiseThreadStorageOverflow(int errorCode)
{
    RaiseFatalErrorFormat("eThreadStorage", 17, format("Thread Storage Overflow : %1%") % errorCode);
}

} // namespace Core
