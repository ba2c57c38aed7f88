// Packing of the engine's own value types: interned names, resource names and
// vectors, and of values written through a memory stream. Same rules as
// eDDAPack.h: names travel as their text with a zero, vectors as their floats;
// unpacking checks the type first.
#pragma once

#include "data/eDDAType.h"

#include <cstdint>
#include <string>
#include <vector>

class eTag;
struct eRGBAColor;
template <class T> struct tPoint2;
struct Vector2;
struct Vector3;
namespace IO {
class eResourceName;
class eMemoryStream;
class eBufferStream;
} // namespace IO

namespace DDA {

class eString;
class eValue;
class eAttributes;

void Pack(const eTag& v, eValue& value);
void Pack(const IO::eResourceName& v, eValue& value);
void Pack(const tPoint2<int>& v, eValue& value);
void Pack(const Vector2& v, eValue& value);
void Pack(const Vector3& v, eValue& value);
void Pack(const eRGBAColor& v, eValue& value);
void Pack(const int64_t& v, eValue& value);
// Each text with its terminating zero, one after another.
void Pack(const std::vector<std::string>& v, eValue& value);
// The empty tag on a mismatch with checks off.
bool UnpackStr(eTag& v, const eValue& value);
bool Unpack(eTag& v, const eValue& value);
// Normalised again on the way in.
bool UnpackStr(IO::eResourceName& v, const eValue& value);
bool Unpack(IO::eResourceName& v, const eValue& value);
bool Unpack(tPoint2<int>& v, const eValue& value);
bool Unpack(Vector2& v, const eValue& value);
bool Unpack(int64_t& v, const eValue& value);
bool Unpack(std::vector<std::string>& v, const eValue& value);
bool Unpack(Vector3& v, const eValue& value);
bool Unpack(eRGBAColor& v, const eValue& value);

// Every byte written so far to the stream, under the given type.
void PackStream(eValue& value, const IO::eMemoryStream& stream, TypeDescriptor type);
// The stream reads the value's bytes in place (it does not own them); false
// after a type mismatch with checks off, the stream then being left alone.
bool UnpackStream(const eValue& value, IO::eBufferStream& stream, TypeDescriptor type);

// "%d %d", "%g %g", "%g %g %g", and a colour's name or its eight hex digits.
void DisplayText(const tPoint2<int>& value, eString& text);
void DisplayText(const Vector2& value, eString& text);
void DisplayText(const Vector3& value, eString& text);
void DisplayText(const eRGBAColor& value, eString& text);
// Every text in double quotes, separated by single blanks.
void DisplayText(const std::vector<std::string>& value, eString& text);
// The display form back: quoted texts and bare words separated by blanks.
std::vector<std::string> ParseTextList(const char* text);

} // namespace DDA
