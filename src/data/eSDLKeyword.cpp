#include "data/eSDLKeyword.h"

#include "data/eSDLKeywordTable.h"
#include "data/eSDLText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace SDL::Keywords {

std::atomic<uint64_t> g_generation{1};
const eTable g_noTable;

namespace {

// The tables of the lists a thread reads, each list's table placed from a
// slot its address chooses. A file's blocks may take turns among many lists,
// so a table stays until all slots are taken, and is then built again only
// when a list whose place it takes is read. Room for twice the lists the
// readers own, so that the probe for a list's table stays short.
constexpr size_t kTables = 256;
struct eTables
{
    eTable tables[kTables];
};

size_t HomeSlot(const eSDLKeyword* list)
{
    return size_t((uint64_t(uintptr_t(list)) * 0x9E3779B97F4A7C15ull) >> 56);
}
static_assert(kTables == 256, "the home slot takes eight bits");
// On the heap, made on the thread's first lookup: in static thread storage
// the tables would take room from every thread's stack, and a thread made
// with a small stack could not start.
thread_local std::unique_ptr<eTables> t_tables;
thread_local uint64_t t_built = 0;

// Odd multipliers to try, each spreading a chunk's bytes over the top bits.
constexpr uint64_t kMultipliers[] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0xFF51AFD7ED558CCDull,
                                     0x94D049BB133111EBull};
// The largest table grown only to put every name in its own slot.
constexpr uint32_t kMostDirectBits = 8;

// Places the list's names; returns how many missed the slot they hash to.
size_t Place(eTable& table, const eSDLKeyword* list)
{
    size_t displaced = 0;
    table.entries.assign(table.mask + 1, eEntry{});
    for (const eSDLKeyword* node = list; node; node = node->Next()) {
        const size_t length = std::strlen(node->Name());
        if (length == 0 || length > kLongestHashed)
            continue;
        const eKey key = Folded(Chunks(node->Name(), length));
        for (size_t i = Slot(key, table);; i = (i + 1) & table.mask) {
            eEntry& entry = table.entries[i];
            if (entry.length == 0) {
                entry = eEntry{key.first, key.second, uint32_t(length), node->Id()};
                break;
            }
            if (entry.length == length && entry.first == key.first && entry.second == key.second)
                break; // an earlier node has the name
            ++displaced;
        }
    }
    return displaced;
}

void Build(eTable& table, const eSDLKeyword* list, uint64_t generation)
{
    ++t_built;
    table.list = list;
    table.generation = generation;
    size_t count = 0;
    for (const eSDLKeyword* node = list; node; node = node->Next())
        ++count;
    uint32_t first = 4;
    while ((size_t(1) << first) < count * 2)
        ++first;
    // Names sharing their first eight bytes (folded) always share a slot:
    // such a list, or one too long to spread, keeps the layout that displaces
    // the fewest names.
    auto layout = [&](uint32_t bits, uint64_t multiplier) {
        table.shift = 64 - bits;
        table.mask = (size_t(1) << bits) - 1;
        table.multiplier = multiplier;
        return Place(table, list);
    };
    uint32_t bestBits = first;
    uint64_t bestMultiplier = kMultipliers[0];
    size_t fewest = SIZE_MAX;
    for (uint32_t bits = first; bits <= std::min(first + 2, std::max(first, kMostDirectBits)); ++bits) {
        for (const uint64_t multiplier : kMultipliers) {
            const size_t displaced = layout(bits, multiplier);
            if (displaced == 0)
                return;
            if (displaced < fewest) {
                fewest = displaced;
                bestBits = bits;
                bestMultiplier = multiplier;
            }
        }
    }
    layout(bestBits, bestMultiplier);
}

} // namespace

uint64_t TablesBuilt()
{
    return t_built;
}

const eTable& TableOf(const eSDLKeyword* list, uint64_t generation)
{
    if (!t_tables)
        t_tables = std::make_unique<eTables>();
    eTables& tables = *t_tables;
    const size_t home = HomeSlot(list);
    // Slots are never emptied: a list's table is before the first free one.
    for (size_t i = 0; i < kTables; ++i) {
        eTable& table = tables.tables[(home + i) % kTables];
        if (table.list == list || !table.list) {
            if (table.list != list || table.generation != generation)
                Build(table, list, generation);
            return table;
        }
    }
    eTable& table = tables.tables[home];
    Build(table, list, generation);
    return table;
}

int32_t Walk(const eSDLKeyword* list, const char* text, size_t length)
{
    for (const eSDLKeyword* node = list; node; node = node->Next()) {
        const char* name = node->Name();
        size_t i = 0;
        for (; i < length; ++i) {
            const unsigned char a = static_cast<unsigned char>(name[i]);
            const unsigned char b = static_cast<unsigned char>(text[i]);
            if (a == 0 || (a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b))
                break;
        }
        if (i == length && name[length] == 0)
            return node->Id();
    }
    return 0;
}

} // namespace SDL::Keywords

eSDLKeyword* eSDLKeyword::Register(eSDLKeyword& node, eSDLKeyword*& head, const char* name, int32_t id)
{
    SDL::Keywords::g_generation.fetch_add(1, std::memory_order_relaxed);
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
    SDL::Keywords::g_generation.fetch_add(1, std::memory_order_relaxed);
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
    using namespace SDL::Keywords;
    if (!list)
        return 0;
    if (length == 0 || length > kLongestHashed)
        return Walk(list, text, length);
    const eTable& table = TableOf(list, g_generation.load(std::memory_order_relaxed));
    return Find(table, Chunks(text, length), length);
}

const char* eSDLKeyword::FindName(const eSDLKeyword* list, int32_t id)
{
    for (const eSDLKeyword* node = list; node; node = node->m_next)
        if (node->m_id == id)
            return node->m_name;
    return nullptr;
}
