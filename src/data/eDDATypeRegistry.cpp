/*
 * Keeps the table that converts typed values to and from text, one pair of functions per type.
 * RegisterDataTypes fills it at start-up; FromString and ToString then pick the record by the
 * value's current type and call its function. Text functions return a pointer into a per-thread
 * buffer of their own, so the result must be used or copied before the next call for the same type
 * on that thread. The display helpers at the end add the choice lists: a value bound to one shows
 * the list's text.
 */
#include "data/eDDATypeRegistry.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABrowseItems.h"
#include "core/eRGBAColor.h"
#include "core/eTag.h"
#include "data/eDDAPack.h"
#include "data/eDDAPackTypes.h"
#include "core/eVector.h"
#include "core/tPoint2.h"
#include "io/eResourceName.h"
#include "core/eTextHelpers.h"
#include "core/eTokenizer.h"
#include "data/eDDAIdList.h"
#include "data/eDDAValue.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace DDA {

namespace {
// Created on first use, so registration does not depend on the order in which static objects are
// set up.
std::vector<eTypeRegistration>& Registry()
{
    static std::vector<eTypeRegistration> registry;
    return registry;
}

void BoolFromText(eValue& value, const char* text) { Pack(Core::ParseBool(text), value); }
void IntFromText(eValue& value, const char* text) { Pack(Core::ParseInt(text), value); }
void FloatFromText(eValue& value, const char* text) { Pack(Core::ParseFloat(text), value); }
void StringFromText(eValue& value, const char* text) { value.SetText(text, TypeOf<std::string>()); }
void EStringFromText(eValue& value, const char* text) { value.SetText(text, TypeOf<eString>()); }

// The result of Unpack is not examined, which is why v gets a starting value first. The other
// number conversions do the same.
const char* BoolToText(const eValue& value)
{
    thread_local eString text;
    bool v = false;
    Unpack(v, value);
    DisplayText(v, text);
    return text.c_str();
}

const char* IntToText(const eValue& value)
{
    thread_local eString text;
    int v = 0;
    UnpackInt(v, value);
    // The attributes travel inside the value, so an int bound to a choice list shows the text of
    // its choice and one marked hexadecimal shows hex digits.
    EnumToText(v, text, value.attributes);
    return text.c_str();
}

const char* FloatToText(const eValue& value)
{
    thread_local eString text;
    float v = 0;
    UnpackFloat(v, value);
    DisplayText(v, text);
    return text.c_str();
}

// Names held as text show the canonical spelling of their enumeration entry;
// each kind keeps its own buffer, as every text function does.
const char* NameChars(const std::string& v) { return v.c_str(); }
const char* NameChars(const eString& v) { return v.c_str(); }
const char* NameChars(const eTag& v) { return v.CStr(); }
const char* NameChars(const IO::eResourceName& v) { return v.CStr(); }

// The NameChars overloads give each name type a common way to reach its characters, so one
// template serves them all. The name is looked up in the choice list before it is shown.
template <class Name>
const char* NameToText(const eValue& value)
{
    thread_local eString text;
    Name v;
    UnpackStr(v, value);
    EnumCanonicalText(NameChars(v), text, value.attributes);
    return text.c_str();
}

void TagFromText(eValue& value, const char* text) { Pack(eTag(text), value); }

void ResourceNameFromText(eValue& value, const char* text) { Pack(IO::eResourceName(text), value); }

void PointFromText(eValue& value, const char* text)
{
    tPoint2<int> v;
    Core::ParsePoint(text, v.x, v.y);
    Pack(v, value);
}

void Vector2FromText(eValue& value, const char* text)
{
    Vector2 v;
    Core::ParseVector2(text, v.x, v.y);
    Pack(v, value);
}

void Vector3FromText(eValue& value, const char* text)
{
    Vector3 v;
    Core::ParseVector3(text, v.x, v.y, v.z);
    Pack(v, value);
}

// The leading :: selects the global function; without it the name would find this two-argument
// function and not compile.
void ColorFromText(eValue& value, const char* text) { Pack(::ColorFromText(text), value); }

// Works for any type that has a DisplayText overload, which is why colours and text lists are
// registered with it as well as points and vectors.
template <class T> const char* VectorToText(const eValue& value)
{
    thread_local eString text;
    T v;
    Unpack(v, value);
    DisplayText(v, text);
    return text.c_str();
}

// As the integer parser reads: hexadecimal after "0x", else decimal (a
// leading zero is no octal mark).
void Int64FromText(eValue& value, const char* text)
{
    // "0x10" gives 16 and "010" gives 10. Looking at text[1] is fine for an empty text, because
    // the test of text[0] fails first. Numbers out of range are clamped by strtoll to the nearest
    // 64-bit limit.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    Pack(int64_t(std::strtoll(hex ? text + 2 : text, nullptr, hex ? 16 : 10)), value);
}

const char* Int64ToText(const eValue& value)
{
    thread_local std::string text;
    int64_t v = 0;
    Unpack(v, value);
    text = std::to_string(v);
    return text.c_str();
}

void TextListFromText(eValue& value, const char* text) { Pack(ParseTextList(text), value); }

// A word that is not a number counts as what the integer parser makes of it.
void IdListFromText(eValue& value, const char* text)
{
    std::vector<int> ids;
    // Token is static and reads the current word without naming the tokenizer; an empty word ends
    // the loop.
    for (Core::eTokenizer tokens(text, " "); *Core::eTokenizer::Token(); tokens.Next())
        ids.push_back(Core::ParseInt(Core::eTokenizer::Token()));
    // The ids are stored as raw ints back to back, so the byte length gives their number: with
    // 4-byte ints, "3 7 12" is stored as 12 bytes. IdListToText relies on this layout.
    value.SetRaw(ids.data(), TypeOf<eIdInString<int>>(), uint32_t(ids.size() * sizeof(int)));
}

const char* IdListToText(const eValue& value)
{
    thread_local std::string text;
    text.clear();
    const size_t count = value.Length() / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
        int id = 0;
        // Copied byte by byte because the value's data need not be aligned for an int.
        std::memcpy(&id, value.Data() + i * sizeof(int), sizeof id);
        if (i)
            text += ' ';
        text += std::to_string(id);
    }
    return text.c_str();
}

// Lists that also accept free input are left out, since their values may be valid without being in
// the list.
bool ChoicesOnly(const eAttributes& attributes, eAttributes::ValueMode mode)
{
    return attributes.GetValueMode() == mode && attributes.Has(eAttributes::HasChoices) &&
           !attributes.Has(eAttributes::FreeInput);
}
} // namespace

// A type may be registered once only; a second attempt is fatal rather than replacing the first
// pair. The descriptors are compared by address, as in FindTypeRegistration.
void RegisterType(TypeDescriptor type, FromTextFunction fromText, ToTextFunction toText)
{
    for (const eTypeRegistration& record : Registry()) {
        if (record.type == type)
            RAISE_FATAL("Type already registered");
    }
    Registry().push_back({type, fromText, toText});
}

const std::vector<eTypeRegistration>& TypeRegistrations()
{
    return Registry();
}

// The pointer leads into the registry's vector, so a later RegisterType or a reset can invalidate
// it. Use it at once and do not keep it.
const eTypeRegistration* FindTypeRegistration(TypeDescriptor type)
{
    if (!type)
        return nullptr;
    for (const eTypeRegistration& record : Registry()) {
        if (record.type == type)
            return &record;
    }
    return nullptr;
}

// The value must already carry a type, because that type chooses the parser. A null text is passed
// on as an empty one, so the parsers can read text[0] without a check.
void FromString(eValue& value, const char* text)
{
    const eTypeRegistration* record = FindTypeRegistration(value.Type());
    if (!record)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
            Core::format("DDA::FromString() failed: unregistered type %1%") % TypeName(value.Type()));
    record->fromText(value, text ? text : "");
}

// For a name or number the value's attributes can change the result, so two values with equal data
// may give different texts.
const char* ToString(const eValue& value)
{
    const eTypeRegistration* record = FindTypeRegistration(value.Type());
    if (!record)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
            Core::format("DDA::ToString() failed: unregistered type %1%") % TypeName(value.Type()));
    return record->toText(value);
}

// Must run before FromString or ToString is used. Running it again without ResetTypeRegistry in
// between ends in the fatal error for duplicates.
void RegisterDataTypes()
{
    RegisterType(TypeOf<bool>(), &BoolFromText, &BoolToText);
    RegisterType(TypeOf<int>(), &IntFromText, &IntToText);
    RegisterType(TypeOf<float>(), &FloatFromText, &FloatToText);
    RegisterType(TypeOf<std::string>(), &StringFromText, &NameToText<std::string>);
    RegisterType(TypeOf<eTag>(), &TagFromText, &NameToText<eTag>);
    RegisterType(TypeOf<eString>(), &EStringFromText, &NameToText<eString>);
    RegisterType(TypeOf<IO::eResourceName>(), &ResourceNameFromText, &NameToText<IO::eResourceName>);
    RegisterType(TypeOf<tPoint2<int>>(), &PointFromText, &VectorToText<tPoint2<int>>);
    RegisterType(TypeOf<Vector2>(), &Vector2FromText, &VectorToText<Vector2>);
    RegisterType(TypeOf<Vector3>(), &Vector3FromText, &VectorToText<Vector3>);
    RegisterType(TypeOf<eRGBAColor>(), &ColorFromText, &VectorToText<eRGBAColor>);
    RegisterType(TypeOf<int64_t>(), &Int64FromText, &Int64ToText);
    RegisterType(TypeOf<std::vector<std::string>>(), &TextListFromText, &VectorToText<std::vector<std::string>>);
    RegisterType(TypeOf<eIdInString<int>>(), &IdListFromText, &IdListToText);
    // Without this entry, messages would show the long demangled template name of std::string.
    RegisterTypeName("string", TypeOf<std::string>());
}

void ResetTypeRegistry()
{
    Registry().clear();
    ResetTypeNames();
}

void DisplayText(bool value, eString& text)
{
    text.Assign(Core::BoolToText(value));
}

void DisplayText(float value, eString& text)
{
    text.Assign(Core::FloatToTextRounded(value, 4));
}

void EnumToText(int value, eString& text, const eAttributes& attributes)
{
    if (ChoicesOnly(attributes, eAttributes::ValueChoiceIndex)) {
        eBrowseItems& items = GetBrowseItems(attributes, 0);
        // The range is tested before the list is asked for a text: with three choices, -1 and 3
        // both show "{invalid}" and only 0 to 2 reach the list.
        text.Assign(value < 0 || value >= items.Size() ? "{invalid}" : items.Text(value));
        return;
    }
    text.Assign(Core::IntToText(value, attributes.Has(eAttributes::Hexadecimal)));
}

// The list's own spelling replaces the given one when Find knows the value. A value not in the
// list is shown unchanged, and null ends up as the empty text.
void EnumCanonicalText(const char* value, eString& text, const eAttributes& attributes)
{
    if (ChoicesOnly(attributes, eAttributes::ValueChoiceText)) {
        eBrowseItems& items = GetBrowseItems(attributes, 0);
        int index = items.Find(value ? value : "");
        if (index >= 0) {
            text.Assign(items.Text(index));
            return;
        }
    }
    text.Assign(value);
}

} // namespace DDA
