// Packing of the engine's own value types: interned names, resource names and
// vectors. Same rules as eDDAPack.h: names travel as their text with a zero,
// vectors as their floats; unpacking checks the type first.
#pragma once

class eTag;
struct Vector2;
struct Vector3;
namespace IO { class eResourceName; }

namespace DDA {

class eString;
class eValue;
class eAttributes;

void Pack(const eTag& v, eValue& value);
void Pack(const Vector2& v, eValue& value);
void Pack(const Vector3& v, eValue& value);
// The empty tag on a mismatch with checks off.
bool UnpackStr(eTag& v, const eValue& value);
bool Unpack(eTag& v, const eValue& value);
bool Unpack(Vector2& v, const eValue& value);
bool Unpack(Vector3& v, const eValue& value);

// "%g %g" and "%g %g %g".
void DisplayText(const Vector2& value, eString& text);
void DisplayText(const Vector3& value, eString& text);

} // namespace DDA
