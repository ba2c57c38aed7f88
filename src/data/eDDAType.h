// Type descriptors of the reflection layer.
//
// A descriptor is the address of a type's std::type_info; null means no type.
// Two descriptors name the same type when both are set and the records compare
// equal. Display names for messages come from a list filled at start-up
// (RegisterTypeName), else from the demangled type name.
#pragma once

#include <typeinfo>

namespace DDA {

using TypeDescriptor = const std::type_info*;

template <class T> TypeDescriptor TypeOf() { return &typeid(T); }

inline bool SameType(TypeDescriptor a, TypeDescriptor b) { return a && b && *a == *b; }

// "unknown" for null, else the registered display name, else the type's own name.
const char* TypeName(TypeDescriptor type);
void RegisterTypeName(const char* name, TypeDescriptor type);
// Forgets every display name (tests).
void ResetTypeNames();

} // namespace DDA
