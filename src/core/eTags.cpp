/*
 * Keeps each set as a vector of tags, unique and in insertion order. Insert is the guard for
 * uniqueness. Add lays the '-' rule over Insert and Remove; Parse and ReadBody cut text into
 * pieces and pass them to Add, while Join and WriteStrings turn the set back into text.
 */
#include "core/eTags.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"

#include <algorithm>

bool eTags::Contains(const eTag& tag) const
{
    return std::find(m_tags.begin(), m_tags.end(), tag) != m_tags.end();
}

bool eTags::ContainsAll(const eTags& other) const
{
    // An empty other set counts as contained; ContainsAny answers false for it.
    for (const eTag& tag : other.m_tags)
        if (!Contains(tag))
            return false;
    return true;
}

bool eTags::ContainsAny(const eTags& other) const
{
    for (const eTag& tag : other.m_tags)
        if (Contains(tag))
            return true;
    return false;
}

void eTags::Add(const std::string& text)
{
    if (text.empty())
        return;
    if (text[0] == '-')
        Remove(eTag(text.c_str() + 1));
    else
        Insert(eTag(text));
}

void eTags::Insert(const eTag& tag)
{
    if (!Contains(tag))
        m_tags.push_back(tag);
}

void eTags::Remove(const eTag& tag)
{
    // Stopping at the first match is enough, since no tag is held twice.
    auto it = std::find(m_tags.begin(), m_tags.end(), tag);
    if (it != m_tags.end())
        m_tags.erase(it);
}

void eTags::AddAll(const eTags& other)
{
    // Adding a set to itself is harmless: every tag is already held, so the walked vector never
    // grows.
    for (const eTag& tag : other.m_tags)
        Insert(tag);
}

void eTags::RemoveAll(const eTags& other)
{
    // Walking our own vector while erasing from it would skip elements.
    if (&other == this) {
        m_tags.clear();
        return;
    }
    for (const eTag& tag : other.m_tags)
        Remove(tag);
}

void eTags::Erase(size_t position)
{
    // The position must be below Size(); it is not checked.
    m_tags.erase(m_tags.begin() + std::ptrdiff_t(position));
}

void eTags::Erase(size_t first, size_t last)
{
    // Half-open range: first <= last <= Size(), last itself stays.
    m_tags.erase(m_tags.begin() + std::ptrdiff_t(first), m_tags.begin() + std::ptrdiff_t(last));
}

void eTags::Parse(const std::string& text, char separator)
{
    m_tags.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos)
            at = text.size();
        // "a,b,-a" leaves only b; doubled separators give empty pieces, which Add ignores.
        Add(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string eTags::Join(char separator) const
{
    std::string text;
    for (size_t i = 0; i < m_tags.size(); ++i) {
        if (i)
            text += separator;
        text += m_tags[i].Str();
    }
    return text;
}

void eTags::ReadBody(const std::string* keyword, const std::vector<std::string>& strings)
{
    if (keyword) {
        std::string lower = *keyword;
        Core::AnsiLowerInPlace(lower);
        if (lower != "clear")
            Core::RaiseFatalError("eTags", 36, "unexpected token");
        m_tags.clear();
    }
    if (strings.empty())
        return;
    // With two or more strings the first is one name, blanks included: "a b", "c" adds two tags, a
    // lone "a b" also two, a and b.
    if (strings.size() >= 2) {
        Add(strings[0]);
    } else {
        // A lone string is a space-separated list: its '-' pieces cancel only
        // earlier pieces of the same string.
        eTags pieces;
        pieces.Parse(strings[0], ' ');
        for (const eTag& tag : pieces.m_tags)
            Add(tag.Str());
    }
    for (size_t i = 1; i < strings.size(); ++i)
        Add(strings[i]);
}

std::vector<std::string> eTags::WriteStrings(const eTags* base) const
{
    std::vector<std::string> strings;
    // With base {a, b} and this set {b, c} the result is "c", "-a"; read over a copy of the base,
    // it gives {b, c}.
    VisitWritten(base, [&strings](const std::string& text) { strings.push_back(text); });
    return strings;
}

const eTags& eTags::Empty()
{
    static const eTags empty;
    return empty;
}
