// Type checks of the reflection layer.
//
// Every unpacking and every typed get, set or call compares descriptors first.
// A mismatch stops the program with a message naming both types, unless the
// process-wide check switch is off (the property editor turns it off while it
// rebuilds an object whose entries change); then the check just fails.
// The switch is written on the main thread only.
#pragma once

#include "data/eDDAType.h"

#include <string>

namespace DDA {

class eServer;

bool TypeChecksEnabled();
void SetTypeChecks(bool on);

// True when both descriptors are set and name the same type.
bool CheckType(const char* action, TypeDescriptor encountered, TypeDescriptor required);
// The declaration form: names the property and its declared and the caller's type.
bool CheckPropertyType(const char* action, const char* property, TypeDescriptor declared, TypeDescriptor caller);
// The not-found text; the caller raises it.
std::string FormatNotFound(const char* action, const eServer& server, const char* name);

} // namespace DDA
