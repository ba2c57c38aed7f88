/*
 * Compares type descriptors for unpacking and for declared properties, and builds the not-found
 * text. Both checks accept equal types first and consult the switch only on a mismatch, so turning
 * it off never changes the answer for matching types. With the switch on, a mismatch ends in the
 * fatal error and no value comes back.
 */
#include "data/eDDACheck.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAServer.h"

namespace DDA {

namespace {
bool g_typeChecks = true;
}

bool TypeChecksEnabled() { return g_typeChecks; }
void SetTypeChecks(bool on) { g_typeChecks = on; }

bool CheckType(const char* action, TypeDescriptor encountered, TypeDescriptor required)
{
    if (SameType(encountered, required))
        return true;
    // The caller sees false only with checks off, so it must still handle a failed conversion.
    if (!g_typeChecks)
        return false;
    // The value's own type is the one encountered, the variable's the one required.
    Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
        Core::format("Type mismatch when %s\nRequired type: '%s'\nEncounted type: '%s'")
            % action % TypeName(required) % TypeName(encountered));
}

bool CheckPropertyType(const char* action, const char* property, TypeDescriptor declared, TypeDescriptor caller)
{
    if (SameType(declared, caller))
        return true;
    if (!g_typeChecks)
        return false;
    Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
        Core::format("Type mismatch when %s \"%s\"\nRequired type: '%s'\nEncounted type: '%s'")
            % action % property % TypeName(declared) % TypeName(caller));
}

// Only builds the text, for example: Get "speed" not found in class "Car".
std::string FormatNotFound(const char* action, const eServer& server, const char* name)
{
    return (Core::format("%s \"%s\" not found in class \"%s\"") % action % name % server.GetClassName()).str();
}

} // namespace DDA
