/*
 * Parses the path into a property path, tries the call with the given values, and raises a fatal
 * error when that fails, printing a null path as empty text.
 */
#include "ai/orders/eOrderCall.h"

#include "core/eErrors.h"
#include "data/eDDACheck.h"
#include "data/eDDAFunction.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAServer.h"
#include "data/eDDAValue.h"

namespace DDA {

void Call(eServer& server, const char* path, const std::vector<eValue>* values)
{
    ePropertyPath parsed(path);
    if (!CallWithValues(server, parsed, nullptr, values, nullptr))
        Core::RaiseFatalError(__FILE__, __LINE__, FormatNotFound("Function", server, path ? path : "").c_str());
}

} // namespace DDA
