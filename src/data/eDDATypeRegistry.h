// The registry of types that convert between text and values.
//
// One record per type, in registration order, each with a from-text and a
// to-text function. Filled by RegisterDataTypes before any thread exists and
// read-only afterwards. ToString returns the calling thread's text for that
// type: valid until the next ToString of the same type on the same thread.
#pragma once

#include "data/eDDAAttributes.h"
#include "data/eDDAType.h"

#include <vector>

namespace DDA {

class eString;
class eValue;

using FromTextFunction = void (*)(eValue& value, const char* text);
using ToTextFunction = const char* (*)(const eValue& value);

struct eTypeRegistration
{
    TypeDescriptor type;
    FromTextFunction fromText;
    ToTextFunction toText;
};

void RegisterType(TypeDescriptor type, FromTextFunction fromText, ToTextFunction toText);
const eTypeRegistration* FindTypeRegistration(TypeDescriptor type);
// Every registration, in registration order.
const std::vector<eTypeRegistration>& TypeRegistrations();
// Parses the text as the value's current type, replacing type and bytes.
void FromString(eValue& value, const char* text);
const char* ToString(const eValue& value);

// The layer's own types and display names, in their fixed order.
void RegisterDataTypes();
// Forgets every registration and display name (tests).
void ResetTypeRegistry();

// Display texts (also used by binders when a request asks for a value's text).
void DisplayText(bool value, eString& text);
void DisplayText(float value, eString& text);
// An index into the entry's choice list shows the choice, else the number.
void EnumToText(int value, eString& text, const eAttributes& attributes);
// A text that is one of the entry's choices shows the choice's own text.
void EnumCanonicalText(const char* value, eString& text, const eAttributes& attributes);

} // namespace DDA
