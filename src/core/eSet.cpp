/*
 * Stops a lookup whose stored type is missing or differs from the requested one, turning both
 * types into readable names for the fatal message.
 */
#include "core/eSet.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <string>

namespace eSet {

const char* TypeName(const std::type_info* type)
{
    if (!type)
        return "unknown";
    if (*type == typeid(int))
        return "int";
    if (*type == typeid(float))
        return "float";
    if (*type == typeid(bool))
        return "bool";
    if (*type == typeid(std::string))
        return "string";
    return type->name();
}

// The null test on found must come first, since the comparison below dereferences it. A null
// requested type counts as a mismatch and prints as "unknown".
void CheckAccess(const char* name, const std::type_info* requested, const std::type_info* found)
{
    // The source and lines the reports have always named.
    if (!found)
        Core::RaiseFatalErrorFormat("eSet", 14, Core::format("set access \"%1%\" failed: unknown") % name);
    if (!requested || *requested != *found)
        Core::RaiseFatalErrorFormat("eSet", 16,
                                    Core::format("set access \"%1%\" failed: requested type %2%, set type %3%") %
                                        name % TypeName(requested) % TypeName(found));
}

} // namespace eSet
