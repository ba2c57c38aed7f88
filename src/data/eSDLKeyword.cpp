#include "data/eSDLKeyword.h"

#include "data/eSDLText.h"

#include "core/eAnsiCase.h"
#include "core/eTextChunks.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Bumped by every registration and release, so no remembered answer
// outlives a change of any list.
std::atomic<uint64_t> g_listsGeneration{1};

// A list's names folded into a hash table, built on a thread's first lookup in
// the list and rebuilt after any registration or release. Names of up to
// kLongestHashed bytes are in it (the first node of a name wins, as in the
// walk); a longer text walks the list.
constexpr size_t kLongestHashed = 16;

struct eEntry
{
    uint64_t first = 0, second = 0; // the name's chunks, A-Z folded
    uint32_t length = 0;            // 0: a free entry
    int32_t id = 0;
};

struct eTable
{
    const eSDLKeyword* list = nullptr;
    uint64_t generation = 0;
    std::vector<eEntry> entries;
    uint32_t shift = 64;
};

// The tables of the lists a thread reads, the last one used first.
constexpr size_t kTables = 8;
struct eTables
{
    eTable tables[kTables];
    eTable* last = nullptr;
    size_t next = 0;
};
thread_local eTables t_tables;

struct eKey
{
    uint64_t first, second;
};

[[gnu::always_inline]] inline eKey Fold(const char* text, size_t length)
{
    return {Core::AsciiLowerWord(Core::TextChunk(text, length, 0)),
            length > 8 ? Core::AsciiLowerWord(Core::TextChunk(text, length, 8)) : 0};
}

[[gnu::always_inline]] inline size_t Slot(const eKey& key, size_t length, uint32_t shift)
{
    return size_t(((key.first ^ (key.second * 0xC2B2AE3D27D4EB4Full) ^ length) * 0x9E3779B97F4A7C15ull) >> shift);
}

void Build(eTable& table, const eSDLKeyword* list, uint64_t generation)
{
    table.list = list;
    table.generation = generation;
    size_t count = 0;
    for (const eSDLKeyword* node = list; node; node = node->Next())
        ++count;
    uint32_t bits = 4;
    while ((size_t(1) << bits) < count * 2)
        ++bits;
    table.shift = 64 - bits;
    table.entries.assign(size_t(1) << bits, eEntry{});
    const size_t mask = (size_t(1) << bits) - 1;
    for (const eSDLKeyword* node = list; node; node = node->Next()) {
        const size_t length = std::strlen(node->Name());
        if (length == 0 || length > kLongestHashed)
            continue;
        const eKey key = Fold(node->Name(), length);
        for (size_t i = Slot(key, length, table.shift);; i = (i + 1) & mask) {
            eEntry& entry = table.entries[i];
            if (entry.length == 0) {
                entry = eEntry{key.first, key.second, uint32_t(length), node->Id()};
                break;
            }
            if (entry.length == length && entry.first == key.first && entry.second == key.second)
                break; // an earlier node has the name
        }
    }
}

const eTable& TableOf(const eSDLKeyword* list, uint64_t generation)
{
    eTables& tables = t_tables;
    for (eTable& table : tables.tables)
        if (table.list == list && table.generation == generation) {
            tables.last = &table;
            return table;
        }
    eTable& table = tables.tables[tables.next++ % kTables];
    Build(table, list, generation);
    tables.last = &table;
    return table;
}

// The walk's comparison for a text of known length, not terminated.
bool NameEquals(const char* name, const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const unsigned char a = static_cast<unsigned char>(name[i]);
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (a == 0 || (a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b))
            return false;
    }
    return name[length] == 0;
}

} // namespace

eSDLKeyword* eSDLKeyword::Register(eSDLKeyword& node, eSDLKeyword*& head, const char* name, int32_t id)
{
    g_listsGeneration.fetch_add(1, std::memory_order_relaxed);
    node.m_name = name;
    node.m_id = id;
    if (!head) {
        node.m_next = nullptr;
        head = &node;
        return &node;
    }
    eSDLKeyword* last = head;
    for (;;) {
        if (last == &node)
            return &node;
        if (!last->m_next)
            break;
        last = last->m_next;
    }
    node.m_next = nullptr;
    last->m_next = &node;
    return &node;
}

void eSDLKeyword::Release(eSDLKeyword*& head)
{
    g_listsGeneration.fetch_add(1, std::memory_order_relaxed);
    eSDLKeyword* node = head;
    while (node) {
        eSDLKeyword* next = node->m_next;
        node->m_next = nullptr;
        node = next;
    }
    head = nullptr;
}

int32_t eSDLKeyword::FindId(const eSDLKeyword* list, const char* text)
{
    // The first letters are compared here, so most nodes cost one test.
    const char first = char(text[0] | 0x20);
    for (const eSDLKeyword* node = list; node; node = node->m_next)
        if (char(node->m_name[0] | 0x20) == first && SDL::EqualsNoCase(node->m_name, text))
            return node->m_id;
    return 0;
}

int32_t eSDLKeyword::FindId(const eSDLKeyword* list, const char* text, size_t length)
{
    if (!list)
        return 0;
    if (length == 0 || length > kLongestHashed) {
        for (const eSDLKeyword* node = list; node; node = node->m_next)
            if (NameEquals(node->m_name, text, length))
                return node->m_id;
        return 0;
    }
    const uint64_t generation = g_listsGeneration.load(std::memory_order_relaxed);
    const eTable* last = t_tables.last;
    const eTable& table = last && last->list == list && last->generation == generation ? *last
                                                                                       : TableOf(list, generation);
    const eKey key = Fold(text, length);
    const size_t mask = table.entries.size() - 1;
    for (size_t i = Slot(key, length, table.shift);; i = (i + 1) & mask) {
        const eEntry& entry = table.entries[i];
        if (entry.length == length && entry.first == key.first && entry.second == key.second)
            return entry.id;
        if (entry.length == 0)
            return 0;
    }
}

const char* eSDLKeyword::FindName(const eSDLKeyword* list, int32_t id)
{
    for (const eSDLKeyword* node = list; node; node = node->m_next)
        if (node->m_id == id)
            return node->m_name;
    return nullptr;
}
