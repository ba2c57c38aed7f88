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
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    static eTagTable& Instance() { return s_instance; }

    // The entry of a text already lower-cased, made when absent.
    eTag::Entry* Intern(const std::string& lowerText);
    // The entry of a text as written: folded (Windows-1252) while it is
    // looked up, so a name already held costs no copy of it.
    eTag::Entry* InternFolded(const char* text, size_t length);
    eTag::Entry* EmptyEntry() { return m_empty; }
    int PurgeUnused();

    size_t Size() const { return m_entries.size() + m_arrivals.size(); }
    // Count of the entry with this exact (lower-case) text; -1 when absent.
    int32_t CountOf(const std::string& lowerText) const;

private:
    eTagTable();
    static eTagTable s_instance;

    // A slot of the hash index: the key's hash, its check word (which with
    // the hash tells short keys apart exactly) and its entry (null: free).
    struct Slot
    {
        uint64_t hash = 0;
        uint64_t check = 0;
        eTag::Entry* entry = nullptr;
    };
    eTag::Entry* Find(const char* lowerText, size_t length, uint64_t hash) const;
    eTag::Entry* InternSlow(const char* text, size_t length);
    eTag::Entry* InsertChunks(uint64_t first, uint64_t second, size_t length, uint64_t hash);
    eTag::Entry* Insert(const char* lowerText, size_t length, uint64_t hash);
    void Unindex(const eTag::Entry* entry);
    void Grow();
    size_t Home(uint64_t hash) const { return size_t(hash >> m_shift); }

    // Entries live in the sorted map (nodes never move); the index over
    // their keys, open addressing with linear probing, only finds them fast.
    // A new entry waits in the arrivals, in the order made, and its node is
    // moved into the sorted map (moved as a node: the entry stays where it
    // is) before the map is next walked: making a name never pays for the
    // sorting.
    struct eArrivalOrder
    {
        bool operator()(const std::string&, const std::string&) const { return false; }
    };
    // Nodes of both maps come from one free list: making and purging names
    // costs no call of the general allocator for the node.
    template <class T> struct eNodeAllocator
    {
        using value_type = T;
        eNodeAllocator() = default;
        template <class U> eNodeAllocator(const eNodeAllocator<U>&) {}
        T* allocate(size_t n) { return static_cast<T*>(n == 1 ? PoolAllocate(sizeof(T)) : ::operator new(n * sizeof(T))); }
        void deallocate(T* p, size_t n) { n == 1 ? PoolFree(p, sizeof(T)) : ::operator delete(p); }
        template <class U> bool operator==(const eNodeAllocator<U>&) const { return true; }
    };
    static void* PoolAllocate(size_t size);
    static void PoolFree(void* p, size_t size);
    using eEntryAllocator = eNodeAllocator<std::pair<const std::string, int32_t>>;
    void SettleArrivals() { m_entries.merge(m_arrivals); }
    std::map<std::string, int32_t, std::less<std::string>, eEntryAllocator> m_entries;
    std::multimap<std::string, int32_t, eArrivalOrder, eEntryAllocator> m_arrivals;
    std::vector<Slot> m_slots;
    size_t m_mask;           // slot count minus one
    int m_shift;             // 64 minus the power of two of the slot count
    size_t m_indexed = 0;
    eTag::Entry* m_empty;
};

// Inline: making a tag from a name is on the path of every file read.
inline eTag::eTag()
    : m_entry(eTagTable::Instance().EmptyEntry())
{
    ++m_entry->second;
}

inline eTag::eTag(const char* text)
    : m_entry(text ? eTagTable::Instance().InternFolded(text, std::strlen(text)) : eTagTable::Instance().EmptyEntry())
{
    ++m_entry->second;
}

inline eTag::eTag(const std::string& text)
    : m_entry(text.empty() ? eTagTable::Instance().EmptyEntry()
                           : eTagTable::Instance().InternFolded(text.data(), text.size()))
{
    ++m_entry->second;
}

inline Core::format& operator%(Core::format& f, const eTag& tag) { return f.Arg(tag.CStr()); }

template <> struct std::hash<eTag>
{
    size_t operator()(const eTag& tag) const noexcept { return std::hash<const void*>()(tag.GetEntry()); }
};
