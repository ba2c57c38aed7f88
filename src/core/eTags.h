// Small sets of interned names kept in insertion order.
//
// An eTags never holds the same tag twice; every operation keeps the order of
// the remaining elements. Sets are searched linearly: they hold a handful of
// names. The text form in structured text is a block body of quoted strings
// with an optional leading "clear", '-' prefixes removing names; ReadBody and
// WriteStrings implement it over already tokenised strings so the reader and
// writer only move tokens. Main thread only, like eTag.
#pragma once

#include "core/eTag.h"

#include <map>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;

class eTags
{
public:
    using Container = std::vector<eTag>;
    using const_iterator = Container::const_iterator;

    bool Contains(const eTag& tag) const;
    bool ContainsAll(const eTags& other) const;
    bool ContainsAny(const eTags& other) const;

    // The text rule: "" changes nothing, "-x" removes x, anything else is added.
    void Add(const std::string& text);
    void Insert(const eTag& tag);
    void Remove(const eTag& tag);
    void AddAll(const eTags& other);
    void RemoveAll(const eTags& other);
    void Clear() { m_tags.clear(); }
    void Erase(size_t position);
    void Erase(size_t first, size_t last);

    // Replaces the contents by the add rule over each separated part.
    void Parse(const std::string& text, char separator);
    std::string Join(char separator) const;

    // One block body of the text form. keyword is the identifier the body
    // starts with (null when it starts with a string): only "clear", in any
    // case, is allowed and empties the set. strings are the body's quoted
    // strings in order, already remapped when the caller remaps.
    void ReadBody(const std::string* keyword, const std::vector<std::string>& strings);
    // The strings to write as the body, each quoted: the whole set, or with a
    // base, the names the base lacks then "-" and each base name this set lacks.
    std::vector<std::string> WriteStrings(const eTags* base = nullptr) const;
    // The same strings one by one: each tag the base lacks (every tag
    // without a base), then "-" with each of the base's tags this set lacks.
    template <class F>
    void VisitWritten(const eTags* base, F&& visit) const
    {
        for (const eTag& tag : m_tags)
            if (!base || !base->Contains(tag))
                visit(tag.Str());
        if (base)
            for (const eTag& tag : base->m_tags)
                if (!Contains(tag))
                    visit("-" + tag.Str());
    }

    // The block body from the reader, names passed through the item-remap
    // table when remap is set; the body written as quoted strings. The text
    // form and its remap table are defined with the reader, in data.
    void Read(eSDLReader& reader, bool remap = false);
    void Write(eSDLWriter& writer, const eTags* base = nullptr) const;
    // The scene's item-remap table (null when no map is loaded).
    using RemapTable = std::map<std::string, std::string>;
    static void SetRemapTable(const RemapTable* table);

    size_t Size() const { return m_tags.size(); }
    bool IsEmpty() const { return m_tags.empty(); }
    const eTag& operator[](size_t i) const { return m_tags[i]; }
    const_iterator begin() const { return m_tags.begin(); }
    const_iterator end() const { return m_tags.end(); }
    bool operator==(const eTags& other) const { return m_tags == other.m_tags; }

    // The shared empty set.
    static const eTags& Empty();

private:
    Container m_tags;
};
