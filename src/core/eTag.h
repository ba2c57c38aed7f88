// Interned, case-insensitive names.
//
// An eTag is one pointer to an entry of the process-wide name table; two tags
// are equal exactly when they share the entry, so comparing is one pointer test
// and copying one counter increment. Texts are lower-cased (Windows-1252) when
// interned. Entries are counted but a release never frees one: unused entries
// stay until eTag::PurgeUnused. The table is built before every other static
// object of the process and destroyed after all of them, so any container of
// tags, made whenever, dies while it lives. Main thread only: nothing here is
// locked.
#pragma once

#include "core/eFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class eTag
{
public:
    using Entry = std::pair<const std::string, int32_t>;

    eTag();
    eTag(const char* text);
    eTag(const std::string& text);
    eTag(const eTag& other) : m_entry(other.m_entry) { ++m_entry->second; }
    ~eTag() { --m_entry->second; }

    eTag& operator=(const eTag& other)
    {
        if (m_entry != other.m_entry) {
            --m_entry->second;
            m_entry = other.m_entry;
            ++m_entry->second;
        }
        return *this;
    }
    eTag& operator=(const char* text);

    const char* CStr() const { return m_entry->first.c_str(); }
    const std::string& Str() const { return m_entry->first; }
    bool IsEmpty() const { return m_entry->first.empty(); }

    bool operator==(const eTag& other) const { return m_entry == other.m_entry; }
    bool operator!=(const eTag& other) const { return m_entry != other.m_entry; }
    // Sorted containers order tags by their texts, byte by byte.
    bool operator<(const eTag& other) const { return m_entry->first < other.m_entry->first; }

    const Entry* GetEntry() const { return m_entry; }

    // Erases every entry nobody holds; returns how many went. Also the test reset.
    static int PurgeUnused();
    // The shared empty tag.
    static const eTag& Empty();

private:
    Entry* m_entry;
};

// The one name table. Exposed for the purge, tests and diagnostics.
class eTagTable
{
public:
    static eTagTable& Instance();

    eTag::Entry* Intern(const std::string& lowerText);
    eTag::Entry* EmptyEntry() { return m_empty; }
    int PurgeUnused();

    size_t Size() const { return m_entries.size(); }
    // Count of the entry with this exact (lower-case) text; -1 when absent.
    int32_t CountOf(const std::string& lowerText) const;

private:
    eTagTable();
    static eTagTable s_instance;

    // Entries live in the sorted map (nodes never move); the hash index over
    // their keys only speeds up lookups.
    std::map<std::string, int32_t> m_entries;
    std::unordered_map<std::string_view, eTag::Entry*> m_index;
    eTag::Entry* m_empty;
};

inline Core::format& operator%(Core::format& f, const eTag& tag) { return f.Arg(tag.CStr()); }

template <> struct std::hash<eTag>
{
    size_t operator()(const eTag& tag) const noexcept { return std::hash<const void*>()(tag.GetEntry()); }
};
