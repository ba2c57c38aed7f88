#include "core/eFormat.h"

#include "core/eTextHelpers.h"
#include "core/eThreadStorage.h"

#include <cstdio>
#include <cstring>

namespace Core {

namespace {
struct eBuf
{
    char data[format::kFmtBufSize];
};

eThreadStorage<eBuf>& BufferStorage()
{
    static eThreadStorage<eBuf> storage;
    return storage;
}

enum class DirectiveClass { Invalid, Integer, Floating, Text };

// A width or precision beyond this is taken for a broken directive, not a request
// for megabytes of blanks.
const long kLargestField = 65536;

// A directive rebuilt without its length modifiers; short enough for the stack.
// The argument's own kind sets how wide it is read, except "h" and "hh",
// which narrow an integer to short or char as the C library does.
struct eSpec
{
    char text[48];
    size_t length = 0;
    int narrow = 0; // 1 for "h", 2 for "hh"
    bool Add(char c)
    {
        if (length + 3 >= sizeof text) // room for "ll" and the terminator
            return false;
        text[length++] = c;
        text[length] = 0;
        return true;
    }
    void InsertLongLong()
    {
        const char conversion = text[length - 1];
        text[length - 1] = 'l';
        text[length++] = 'l';
        text[length++] = conversion;
        text[length] = 0;
    }
};

// Parses the directive at text[at] ('%'); on success fills conversionSpec, its
// conversion last, and returns the directive's class and end.
DirectiveClass ParseDirective(const std::string& text, size_t at, size_t end, eSpec& conversionSpec, size_t& directiveEnd)
{
    size_t i = at + 1;
    conversionSpec.Add('%');
    while (i < end && std::strchr("-+ #0'", text[i])) {
        if (!conversionSpec.Add(text[i++]))
            return DirectiveClass::Invalid;
    }
    long field = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        field = field * 10 + (text[i] - '0');
        if (field > kLargestField || !conversionSpec.Add(text[i++]))
            return DirectiveClass::Invalid;
    }
    if (i < end && text[i] == '.') {
        conversionSpec.Add(text[i++]);
        field = 0;
        while (i < end && text[i] >= '0' && text[i] <= '9') {
            field = field * 10 + (text[i] - '0');
            if (field > kLargestField || !conversionSpec.Add(text[i++]))
                return DirectiveClass::Invalid;
        }
    }
    const size_t modifiers = i;
    while (i < end && std::strchr("hlLqjzt", text[i]))
        ++i;
    if (i - modifiers <= 2 && text.compare(modifiers, i - modifiers, std::string(i - modifiers, 'h')) == 0)
        conversionSpec.narrow = int(i - modifiers);
    if (i >= end || !text[i])
        return DirectiveClass::Invalid;
    const char conversion = text[i];
    directiveEnd = i + 1;
    DirectiveClass kind = DirectiveClass::Invalid;
    if (std::strchr("diouxXc", conversion))
        kind = DirectiveClass::Integer;
    else if (std::strchr("fFeEgGaA", conversion))
        kind = DirectiveClass::Floating;
    else if (conversion == 's')
        kind = DirectiveClass::Text;
    if (kind != DirectiveClass::Invalid && !conversionSpec.Add(conversion))
        return DirectiveClass::Invalid;
    return kind;
}
} // namespace

format::format(const char* text)
    : m_text(text ? text : "")
{
    m_positional = m_text.find("%1%") != std::string::npos;
}

format::format(const std::string& text)
    : m_text(text)
{
    m_positional = m_text.find("%1%") != std::string::npos;
}

char* format::FmtBuf()
{
    return BufferStorage().Get()->data;
}

void format::FillPositional(const char* text)
{
    ++m_argumentCounter;
    char placeholder[24];
    const int placeholderLength = std::snprintf(placeholder, sizeof placeholder, "%%%d%%", m_argumentCounter);
    const size_t length = std::strlen(text);
    for (size_t at = m_text.find(placeholder); at != std::string::npos;
         at = m_text.find(placeholder, at + length)) {
        m_text.replace(at, size_t(placeholderLength), text, length);
    }
}

void format::FillPrintf(Kind kind, Value value)
{
    size_t at = size_t(m_scanPosition + 1);
    for (;;) {
        at = m_text.find('%', at);
        if (at == std::string::npos || at + 1 >= m_text.size())
            return;
        if (m_text[at + 1] == '%') {
            at += 2;
            continue;
        }
        break;
    }
    size_t end = m_text.find('%', at + 1);
    if (end == std::string::npos)
        end = m_text.size();

    eSpec conversionSpec;
    size_t directiveEnd = at;
    const DirectiveClass directive = ParseDirective(m_text, at, end, conversionSpec, directiveEnd);
    const bool integer = kind == Kind::Int32 || kind == Kind::Int64 || kind == Kind::UInt64;
    const bool fits = (directive == DirectiveClass::Integer && integer) ||
                      (directive == DirectiveClass::Floating && kind == Kind::Double) ||
                      (directive == DirectiveClass::Text && kind == Kind::Text);
    if (!fits) {
        // Left as written; the argument is used up so the next one takes the next directive.
        m_scanPosition = int((directive == DirectiveClass::Invalid ? at + 1 : directiveEnd)) - 1;
        return;
    }
    const char conversion = conversionSpec.text[conversionSpec.length - 1];
    if (integer && conversionSpec.narrow && conversion != 'c') {
        const int32_t low = kind == Kind::Int32 ? value.i32 : int32_t(kind == Kind::Int64 ? value.i64 : int64_t(value.u64));
        const bool isSigned = conversion == 'd' || conversion == 'i';
        if (conversionSpec.narrow == 1)
            value.i32 = isSigned ? int32_t(int16_t(low)) : int32_t(uint16_t(low));
        else
            value.i32 = isSigned ? int32_t(int8_t(low)) : int32_t(uint8_t(low));
        kind = Kind::Int32;
    } else if ((kind == Kind::Int64 || kind == Kind::UInt64) && conversion == 'c') {
        // "%llc" is no conversion: a character takes the low 32 bits.
        value.i32 = int32_t(kind == Kind::Int64 ? value.i64 : int64_t(value.u64));
        kind = Kind::Int32;
    } else if (kind == Kind::Int64 || kind == Kind::UInt64) {
        conversionSpec.InsertLongLong();
    }

    auto print = [&](char* out, size_t size) {
        switch (kind) {
        case Kind::Int32: return std::snprintf(out, size, conversionSpec.text, value.i32);
        case Kind::Int64: return std::snprintf(out, size, conversionSpec.text, (long long)value.i64);
        case Kind::UInt64: return std::snprintf(out, size, conversionSpec.text, (unsigned long long)value.u64);
        case Kind::Double: return std::snprintf(out, size, conversionSpec.text, value.d);
        case Kind::Text: return std::snprintf(out, size, conversionSpec.text, value.s ? value.s : "");
        }
        return -1;
    };
    char* buffer = FmtBuf();
    const int written = print(buffer, kFmtBufSize);
    if (written < 0) {
        m_scanPosition = int(directiveEnd) - 1;
        return;
    }
    std::string grown;
    const char* result = buffer;
    if (written >= kFmtBufSize) {
        grown.resize(size_t(written) + 1);
        print(grown.data(), grown.size());
        result = grown.c_str();
    }
    m_text.replace(at, directiveEnd - at, result, size_t(written));
    m_scanPosition = int(at) + written - 1;
}

format& format::Arg(int32_t value)
{
    if (m_positional) {
        FillPositional(IntToText(value, false));
    } else {
        Value v;
        v.i32 = value;
        FillPrintf(Kind::Int32, v);
    }
    return *this;
}

format& format::Arg(uint32_t value)
{
    return Arg(int32_t(value));
}

format& format::Arg(int64_t value)
{
    if (m_positional) {
        char text[32];
        std::snprintf(text, sizeof text, "%lld", (long long)value);
        FillPositional(text);
    } else {
        Value v;
        v.i64 = value;
        FillPrintf(Kind::Int64, v);
    }
    return *this;
}

format& format::Arg(uint64_t value)
{
    if (m_positional) {
        char text[32];
        std::snprintf(text, sizeof text, "%llu", (unsigned long long)value);
        FillPositional(text);
    } else {
        Value v;
        v.u64 = value;
        FillPrintf(Kind::UInt64, v);
    }
    return *this;
}

format& format::Arg(double value)
{
    if (m_positional) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value);
        FillPositional(text);
    } else {
        Value v;
        v.d = value;
        FillPrintf(Kind::Double, v);
    }
    return *this;
}

format& format::Arg(const char* value)
{
    if (m_positional) {
        FillPositional(value ? value : "");
    } else {
        Value v;
        v.s = value;
        FillPrintf(Kind::Text, v);
    }
    return *this;
}

} // namespace Core
