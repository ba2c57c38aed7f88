// The typed set access check: guards every lookup of a named, typed variable
// (console variables) so a name asked for with the wrong type is a fatal
// error naming both types. Descriptors are type_info addresses.
#pragma once

#include <typeinfo>

namespace eSet {

// Fatal when nothing was found or the two types differ.
void CheckAccess(const char* name, const std::type_info* requested, const std::type_info* found);
// "int", "float", "bool", "string", or the type's own name; "unknown" for null.
const char* TypeName(const std::type_info* type);

} // namespace eSet
