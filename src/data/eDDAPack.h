// Packing typed variables into values and unpacking them back.
//
// Fixed types copy their bytes; text types store their characters with a
// terminating zero. Every unpacking checks the value's type first ("Unpack",
// or "UnpackStr" for texts): a mismatch stops the program while type checks
// are on; with checks off the unpacking returns false, a fixed variable keeps
// its contents and a text variable becomes empty.
#pragma once

#include "data/eDDACheck.h"
#include "data/eDDAString.h"
#include "data/eDDAValue.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace DDA {

class eServer;

template <class T> void PackFixed(const T& variable, eValue& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    value.SetRaw(&variable, TypeOf<T>(), sizeof(T));
}

// Copies the bytes into destination after the "Unpack" check; a value shorter
// than the type (a descriptor set without bytes) is refused, not over-read.
bool UnpackRaw(void* destination, const eValue& value, TypeDescriptor required, uint32_t length);

template <class T> bool UnpackFixed(T& variable, const eValue& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return UnpackRaw(&variable, value, TypeOf<T>(), sizeof(T));
}

inline void Pack(const bool& v, eValue& value) { PackFixed(v, value); }
inline void Pack(const int& v, eValue& value) { PackFixed(v, value); }
inline void Pack(const float& v, eValue& value) { PackFixed(v, value); }
inline void Pack(eServer* const& v, eValue& value) { PackFixed(v, value); }
inline void Pack(const std::string& v, eValue& value) { value.SetText(v.c_str(), TypeOf<std::string>()); }
inline void Pack(const eString& v, eValue& value) { value.SetText(v.c_str(), TypeOf<eString>()); }

bool Unpack(bool& v, const eValue& value);
bool UnpackInt(int& v, const eValue& value);
bool UnpackFloat(float& v, const eValue& value);
inline bool Unpack(int& v, const eValue& value) { return UnpackInt(v, value); }
inline bool Unpack(float& v, const eValue& value) { return UnpackFloat(v, value); }
bool Unpack(eServer*& v, const eValue& value);
// The stored text after the "UnpackStr" check; "" with ok false on a
// mismatch or when the bytes lack their terminating zero. Every text kind
// unpacks through it.
const char* UnpackedText(const eValue& value, TypeDescriptor required, bool& ok);
bool UnpackStr(std::string& v, const eValue& value);
bool UnpackStr(eString& v, const eValue& value);
inline bool Unpack(std::string& v, const eValue& value) { return UnpackStr(v, value); }
inline bool Unpack(eString& v, const eValue& value) { return UnpackStr(v, value); }

} // namespace DDA
