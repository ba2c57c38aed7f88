/*
 * Parses text such as "a=1;b" into a map from names to heap strings that the object owns. Parse
 * clears the old content, takes a slot from Get and fills it through SetValue; a null slot is a
 * name without a value.
 */
#include "core/eParameters.h"

#include "core/eErrors.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

bool IsSpace(char c)
{
    // The cast matters because isspace is undefined for negative char values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

} // namespace

eParameters::eParameters(const eParameters& other)
{
    *this = other;
}

eParameters& eParameters::operator=(const eParameters& other)
{
    if (this == &other)
        return *this;
    Clear();
    for (const auto& [name, value] : other.m_values)
        SetValue(Get(name), value);
    return *this;
}

void eParameters::Parse(const char* text)
{
    Clear();
    const char* p = text ? text : "";
    for (;;)
    {
        while (*p && IsSpace(*p))
            ++p;
        if (!*p)
            return;

        const char* nameStart = p;
        while (IsNameChar(*p))
            ++p;
        // An empty entry, as in "a=1;;b", ends up here.
        if (p == nameStart)
            RAISE_FATAL("Invalid bone params");
        char*& slot = Get(eTag(std::string(nameStart, p)));

        if (!*p)
            return;
        while (*p && IsSpace(*p))
            ++p;
        if (!*p)
            return;

        if (*p == '=')
        {
            ++p;
            while (*p && IsSpace(*p))
                ++p;
            if (!*p)
                return;
            // The value runs to ';' with inner and trailing blanks kept. "a=;" stores an empty
            // string, while "a=" at the end of the text leaves the slot null.
            const char* valueStart = p;
            while (*p && *p != ';')
                ++p;
            SetValue(slot, std::string(valueStart, p).c_str());
            if (!*p)
                return;
        }
        if (*p == ';')
            ++p;
    }
}

char** eParameters::Find(const eTag& name)
{
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

const char* const* eParameters::Find(const eTag& name) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

char*& eParameters::Get(const eTag& name)
{
    return m_values.try_emplace(name, nullptr).first->second;
}

void eParameters::SetValue(char*& slot, const char* text)
{
    if (!text)
    {
        delete[] slot;
        slot = nullptr;
        return;
    }
    const size_t length = std::strlen(text);
    // Room is judged by the current string, not the allocation: after "abcd" becomes "a", storing
    // "ab" allocates again.
    if (slot && std::strlen(slot) >= length)
    {
        // The text may be a part of the old value itself.
        std::memmove(slot, text, length + 1);
        return;
    }
    char* buffer = new char[length + 1];
    std::memcpy(buffer, text, length + 1);
    delete[] slot;
    slot = buffer;
}

void eParameters::Clear()
{
    for (auto& entry : m_values)
        delete[] entry.second;
    m_values.clear();
}
