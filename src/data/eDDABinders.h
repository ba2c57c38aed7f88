// Binders: one call inside a Describe declares one member variable as a
// property and does whatever the calling thread's current request wants
// with it (get, set, text load, text save). Outside a request a binder does
// nothing. Each bound type has its default attribute set (bool: check box,
// saved when true; texts, tags and names: saved when not empty; enumerations:
// a choice list by name, saved unless -1); a caller's set is combined over it.
//
// Custom binders leave the set to the caller: they return true when a value
// is pending, and the caller takes it with the matching Read function (and
// applies it as it sees fit). A custom entry whose value is not read during a
// text load leaves its tokens unread, and the loader reports them.
#pragma once

#include "data/eDDAAttributes.h"
#include "data/eDDAType.h"

#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;
class eTag;
template <class T> class eIdInString;
template <class T> struct tPoint2;
struct Vector2;
struct Vector3;
namespace IO {
class eResourceName;
}

namespace DDA {

class eString;
class eValue;

// What a binder needs to know of its bound type; the variable is passed
// untyped. A module's own value type binds through PropertyOps with its own
// set (unpack does the type check, see eDDAPack.h).
struct eBinderOps
{
    TypeDescriptor (*type)(const void* variable);
    void (*pack)(const void* variable, eValue& value);
    void (*unpack)(void* variable, const eValue& value);
    void (*read)(void* variable, eSDLReader& reader, const eAttributes& attributes);
    void (*write)(const void* variable, eSDLWriter& writer, const eAttributes& attributes);
    void (*text)(const void* variable, eString& text, const eAttributes& attributes);
};

class eServer;

// Bit 0: the declaration assigned the variable.
struct eBindResult
{
    uint8_t bits = 0;
    bool Assigned() const { return bits & 1u; }
    explicit operator bool() const { return Assigned(); }
};

eBindResult PropertyBool(const char* name, bool& variable);
eBindResult PropertyBoolAttr(const char* name, bool& variable, const eAttributes& attributes);
eBindResult PropertyInt(const char* name, int& variable);
eBindResult PropertyIntAttr(const char* name, int& variable, const eAttributes& attributes);
eBindResult PropertyFloat(const char* name, float& variable);
eBindResult PropertyFloatAttr(const char* name, float& variable, const eAttributes& attributes);
eBindResult PropertyVec2(const char* name, Vector2& variable);
eBindResult PropertyVec3(const char* name, Vector3& variable);
eBindResult PropertyVec2Attr(const char* name, Vector2& variable, const eAttributes& attributes);
eBindResult PropertyVec3Attr(const char* name, Vector3& variable, const eAttributes& attributes);
// A colour kept as its 0xAARRGGBB word: read from an integer or a colour
// text (name, hex digits, decimal channels), written as a "0x" integer.
eBindResult PropertyColorAttr(const char* name, uint32_t& argb, const eAttributes& attributes);
eBindResult PropertyString(const char* name, std::string& variable);
// A variable of a type the layer does not know, bound through its own set.
eBindResult PropertyOps(const char* name, void* variable, const eBinderOps& ops, const eAttributes& defaults);
eBindResult PropertyStringAttr(const char* name, std::string& variable, const eAttributes& attributes);
eBindResult PropertyTag(const char* name, eTag& variable);
eBindResult PropertyTagAttr(const char* name, eTag& variable, const eAttributes& attributes);
eBindResult PropertyIdList(const char* name, eIdInString<int>& variable, const eAttributes& attributes);
eBindResult PropertyResourceNameAttr(const char* name, IO::eResourceName& variable, const eAttributes& attributes);
// A contained server: written as its own blocks inside the entry's block; a
// get hands out its address typed as its class.
eBindResult PropertyServerAttr(const char* name, eServer& server, const eAttributes& attributes);
// A pointer to a server: gets and sets move the pointer; texts are the
// pointed-to server's blocks (nothing for null).
eBindResult PropertyServerPtr(const char* name, eServer*& pointer, const eAttributes* attributes = nullptr);

// A list of texts: quoted strings in the file, where a load empties the list
// and takes every string that follows; saved when not empty.
eBindResult PropertyTextList(const char* name, std::vector<std::string>& variable, const eAttributes* attributes = nullptr);
// A point of two ints, written as two integers.
eBindResult PropertyPoint(const char* name, tPoint2<int>& variable, const eAttributes* attributes = nullptr);
// A 64-bit integer written with all its digits; a load takes an integer of
// any width (a 32-bit one keeps its sign).
eBindResult PropertyInt64(const char* name, int64_t& variable, const eAttributes* attributes = nullptr);

// One entry of an enumeration whose values are not positions: a table of
// them ends with a null name.
struct eEnumName
{
    const char* name;
    int value;
};
// An int whose gets and sets carry its value and whose text is the name of
// the value in the table (bare when it is an identifier, else quoted); a
// name the table lacks loads as -1, a value it lacks saves as its number.
// The choices are the table's names. The table must outlive every request.
eBindResult PropertyEnumTable(const char* name, int& variable, const eEnumName* table,
                              const eAttributes* attributes = nullptr);

// An enumeration held in an int-sized variable, with the function that lists
// its names in value order. Text forms are the names.
eBindResult PropertyEnumAttr(const char* name, void* variable, TypeDescriptor type, BrowseFunction names,
                             const eAttributes* attributes);
template <class E>
eBindResult PropertyEnumAttr(const char* name, E& variable, BrowseFunction names, const eAttributes& attributes)
{
    static_assert(sizeof(E) == sizeof(int));
    return PropertyEnumAttr(name, &variable, TypeOf<E>(), names, &attributes);
}

bool CustomPropertyBool(const char* name, const bool& variable, const eAttributes* attributes = nullptr);
bool CustomPropertyInt(const char* name, const int& variable, const eAttributes* attributes = nullptr);
bool CustomPropertyString(const char* name, const std::string& variable, const eAttributes* attributes = nullptr);
bool CustomPropertyFloat(const char* name, const float& variable, const eAttributes* attributes = nullptr);
bool CustomPropertyEnum(const char* name, const void* variable, TypeDescriptor type, BrowseFunction names,
                        const eAttributes* attributes = nullptr);
template <class E>
bool CustomPropertyEnum(const char* name, const E& variable, BrowseFunction names, const eAttributes* attributes = nullptr)
{
    static_assert(sizeof(E) == sizeof(int));
    return CustomPropertyEnum(name, &variable, TypeOf<E>(), names, attributes);
}

// The pending value of a custom entry (call only after its binder returned true).
bool ReadBool();
int ReadInt();
float ReadFloat();
std::string ReadString();
int ReadEnum(TypeDescriptor type);
template <class E> E ReadEnum() { return E(ReadEnum(TypeOf<E>())); }

// The get half alone: answers the current get with the variable.
void ServeBool(const bool& variable);
void ServeString(const std::string& variable);
void ServeFloat(const float& variable);
// The set half alone: true when the pending value was taken into the variable.
bool TakeBool(bool& variable);
// Serves gets only; never saved.
void PropertyIntReadOnly(const char* name, const int& variable);

// Default attribute sets of the binders, for callers that build on them.
eAttributes BoolAttributes(bool value);
eAttributes TextAttributes(bool notEmpty);
eAttributes EnumAttributes(BrowseFunction names, int value);

} // namespace DDA
