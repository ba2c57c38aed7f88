// The editor's text-list value type: a list of keys that travels through
// the reflection layer as one value (a 4-byte count, then each key as a
// length-prefixed string) and shows as the keys separated by spaces.
#pragma once

#include <string>
#include <vector>

namespace DDA {
class eValue;
}

struct eStringKey
{
    std::string text;
    bool operator==(const eStringKey& other) const { return text == other.text; }
};

namespace GUI {

void PackStringKeys(const std::vector<eStringKey>& keys, DDA::eValue& value);
// False and no keys for a value of another type, bytes that end before their
// count says, or a key holding a NUL byte (it could not be packed back).
bool UnpackStringKeys(std::vector<eStringKey>& keys, const DDA::eValue& value);
// Registers the type with the value types (its text form: keys separated by spaces).
void RegisterStringKeyType();

} // namespace GUI
