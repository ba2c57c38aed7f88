/*
 * Converts engine values, text lists and memory streams to typed values and back, and renders some
 * of them as display text. Names and fixed-size types go through the shared text and byte helpers,
 * while the text list has its own layout of zero-terminated texts. Unpacking compares type
 * descriptors before it uses the bytes and reports the outcome as a bool. The display functions go
 * one way, except that ParseTextList reads the quoted list back.
 */
#include "data/eDDAPackTypes.h"

#include "core/eRGBAColor.h"
#include "core/eTag.h"
#include "data/eDDAPack.h"
#include "core/eTextHelpers.h"
#include "core/eVector.h"
#include "core/tPoint2.h"
#include "io/eIOStreamMemory.h"
#include "io/eResourceName.h"

namespace DDA {

void Pack(const eTag& v, eValue& value) { value.SetText(v.CStr(), TypeOf<eTag>()); }
void Pack(const IO::eResourceName& v, eValue& value) { value.SetText(v.CStr(), TypeOf<IO::eResourceName>()); }
void Pack(const tPoint2<int>& v, eValue& value) { PackFixed(v, value); }
void Pack(const Vector2& v, eValue& value) { PackFixed(v, value); }
void Pack(const Vector3& v, eValue& value) { PackFixed(v, value); }
void Pack(const eRGBAColor& v, eValue& value) { PackFixed(v, value); }
void Pack(const int64_t& v, eValue& value) { PackFixed(v, value); }

// The list {"ab", ""} becomes the four bytes a, b, 0, 0, so an empty text keeps its place, and an
// empty list has length 0. No count is stored: unpacking finds the texts by their zeros, so a text
// must not contain a zero itself.
void Pack(const std::vector<std::string>& v, eValue& value)
{
    std::string bytes;
    for (const std::string& text : v) {
        bytes += text;
        bytes += '\0';
    }
    value.SetRaw(bytes.data(), TypeOf<std::vector<std::string>>(), uint32_t(bytes.size()));
}

bool UnpackStr(eTag& v, const eValue& value)
{
    bool ok;
    // Assigned before ok is looked at: a failure yields "", so the tag's old content does not
    // survive it.
    v = UnpackedText(value, TypeOf<eTag>(), ok);
    return ok;
}

bool Unpack(eTag& v, const eValue& value) { return UnpackStr(v, value); }
bool UnpackStr(IO::eResourceName& v, const eValue& value)
{
    bool ok;
    v = UnpackedText(value, TypeOf<IO::eResourceName>(), ok);
    return ok;
}

bool Unpack(IO::eResourceName& v, const eValue& value) { return UnpackStr(v, value); }
bool Unpack(tPoint2<int>& v, const eValue& value) { return UnpackFixed(v, value); }
bool Unpack(Vector2& v, const eValue& value) { return UnpackFixed(v, value); }
bool Unpack(Vector3& v, const eValue& value) { return UnpackFixed(v, value); }
bool Unpack(eRGBAColor& v, const eValue& value) { return UnpackFixed(v, value); }
bool Unpack(int64_t& v, const eValue& value) { return UnpackFixed(v, value); }

bool Unpack(std::vector<std::string>& v, const eValue& value)
{
    if (!CheckType("Unpack", value.Type(), TypeOf<std::vector<std::string>>()))
        return false;
    // Cleared only after the type check, so a mismatch leaves the list as it was.
    v.clear();
    const char* bytes = reinterpret_cast<const char*>(value.Data());
    const uint32_t length = value.Length();
    uint32_t start = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] == '\0') {
            // Two zeros in a row give a length of 0 and so an empty text. With the bytes a, 0, b
            // the list receives "a", start ends at 2 against a length of 3, and the result is
            // false with "a" kept in the list.
            v.emplace_back(bytes + start, i - start);
            start = i + 1;
        }
    }
    // Bytes after the last zero are not a whole text.
    return start == length;
}

void PackStream(eValue& value, const IO::eMemoryStream& stream, TypeDescriptor type)
{
    value.SetRaw(stream.GetData(), type, uint32_t(stream.GetLength()));
}

bool UnpackStream(const eValue& value, IO::eBufferStream& stream, TypeDescriptor type)
{
    if (!CheckType("Unpack", value.Type(), type))
        return false;
    // The stream points into the value's own bytes, so the value must stay alive and unchanged
    // while the stream is in use. The cast is there because the value hands out const bytes; a
    // write through the stream would alter the value.
    stream.Attach(const_cast<uint8_t*>(value.Data()), value.Length(), value.Length());
    return true;
}

void DisplayText(const tPoint2<int>& value, eString& text)
{
    text.Assign(Core::PointToText(value.x, value.y));
}

void DisplayText(const Vector2& value, eString& text)
{
    text.Assign(Core::Vector2ToText(value.x, value.y));
}

void DisplayText(const Vector3& value, eString& text)
{
    text.Assign(Core::Vector3ToText(value.x, value.y, value.z));
}

void DisplayText(const eRGBAColor& value, eString& text)
{
    text.Assign(ColorToText(value));
}

void DisplayText(const std::vector<std::string>& value, eString& text)
{
    std::string joined;
    for (const std::string& item : value) {
        // The quotes make the joined text non-empty even after an empty first item, so the test is
        // false only for the first one.
        if (!joined.empty())
            joined += ' ';
        joined += '"' + item + '"';
    }
    text.Assign(joined.c_str());
}

// The text "a b" c, with quotes around the first part, gives the two entries a b and c. Null or
// only blanks give an empty list.
std::vector<std::string> ParseTextList(const char* text)
{
    std::vector<std::string> list;
    const char* p = text ? text : "";
    while (*p) {
        if (*p == ' ' || *p == '\t') {
            ++p;
            continue;
        }
        const char* start = p;
        if (*p == '"') {
            start = ++p;
            while (*p && *p != '"')
                ++p;
            list.emplace_back(start, size_t(p - start));
            // A missing closing quote ends the text at the terminating zero, which must not be
            // stepped over or the outer loop would read past the end.
            if (*p)
                ++p;
            continue;
        }
        // At least one character is taken here, since blanks and the end were ruled out above, so
        // the outer loop always advances. A quote inside a bare word stays part of it.
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        list.emplace_back(start, size_t(p - start));
    }
    return list;
}

} // namespace DDA
