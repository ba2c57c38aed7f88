/*
 * Hands out ids by walking from the root of a counter tree down to one bitmap word, and takes them
 * back by climbing from that word to the root. Each node's free counter must equal the number of
 * clear in-range bits below it, so every change of a bit is paired with a change along its whole
 * path. Release marks steer the choice between children but never make an allocation fail.
 */
#include "core/eUIDManager.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <algorithm>
#include <cstdint>

eUIDManager::eUIDManager(int capacity)
{
    m_capacity = std::max(capacity, 0);
    m_words = (m_capacity + 31) / 32;
    m_depth = 0;
    // The leaf level is the smallest power of two that holds all words. Capacity 100 needs 4
    // words, so depth 2, with nodes 0..6 in heap order and the leaves at 3..6.
    while ((1 << m_depth) < m_words)
        ++m_depth;
    m_leafLevel = m_depth;
    m_bitmap.assign(size_t(m_words), 0u);
    m_nodes.resize(size_t(2) << m_depth);

    for (int level = 0; level <= m_depth; ++level)
    {
        const int begin = (1 << level) - 1;
        const int end = (2 << level) - 1;
        const int span = Span(level);
        for (int i = begin; i < end; ++i)
        {
            // Counters are clipped to the capacity: with 100 ids the last leaf starts at 96 and
            // gets 4 free ids instead of 32, and a leaf wholly past the range gets 0.
            const int first = FirstId(i, level);
            Node& node = m_nodes[size_t(i)];
            if (first + span <= m_capacity)
                node.free = span;
            else if (first <= m_capacity)
                node.free = m_capacity - first;
            else
                node.free = 0;
            node.mark = 0;
        }
    }
}

eUIDManager::~eUIDManager() = default;

int eUIDManager::Span(int level) const
{
    return 1 << (m_depth - level + 5);
}

int eUIDManager::FirstId(int node, int level) const
{
    return (node - ((1 << level) - 1)) * Span(level);
}

int eUIDManager::Remaining(int node) const
{
    // Marks already reached count as 0, so all expired hold-offs compare equal.
    return std::max(0, m_nodes[size_t(node)].mark - m_clock);
}

bool eUIDManager::Allocate(int& id)
{
    if (m_capacity == 0)
        return false;
    return AllocateAt(0, 0, id);
}

bool eUIDManager::AllocateAt(int node, int level, int& id)
{
    Node& n = m_nodes[size_t(node)];
    // The unused bits of the last word stay clear in the bitmap; only the exhausted counter keeps
    // them from being handed out.
    if (n.free == 0 || FirstId(node, level) >= m_capacity)
        return false;

    if (level == m_leafLevel)
    {
        const int word = node - ((1 << level) - 1);
        uint32_t& bits = m_bitmap[size_t(word)];
        if (bits == 0xFFFFFFFFu)
            RAISE_FATAL("non-empty leaf node doesn't contain any free ID");
        int bit = 0;
        while (bits & (1u << bit))
            ++bit;
        --n.free;
        bits |= 1u << bit;
        id = word * 32 + bit;
        return true;
    }

    const int left = 2 * node + 1;
    const int right = 2 * node + 2;
    // A tie goes left, towards the lower ids.
    const bool rightFirst = Remaining(right) < Remaining(left);
    const int first = rightFirst ? right : left;
    const int second = rightFirst ? left : right;
    // The other child is tried when the preferred one is full, so ids still held back are used
    // before allocation gives up.
    if (!AllocateAt(first, level + 1, id) && !AllocateAt(second, level + 1, id))
        return false;
    // Counted only after a child succeeded, so a failed attempt leaves the counters unchanged.
    --m_nodes[size_t(node)].free;
    return true;
}

void eUIDManager::CheckRange(int id, const char* operation) const
{
    if (id < 0 || id >= m_capacity)
        RAISE_FATAL(Core::format("Id %1% out of range 0..%2% in %3%") % id % (m_capacity - 1) % operation);
}

bool eUIDManager::IsUsed(int id) const
{
    if (id < 0 || id >= m_capacity)
        return false;
    return (m_bitmap[size_t(id >> 5)] >> (id & 31)) & 1u;
}

bool eUIDManager::MarkUsed(int id)
{
    CheckRange(id, "MarkUsed");
    uint32_t& bits = m_bitmap[size_t(id >> 5)];
    const uint32_t mask = 1u << (id & 31);
    if (bits & mask)
        return false;
    bits |= mask;
    // Climbs from the word's leaf to the root. With capacity 100, id 70 lies in word 2, so nodes
    // 5, 2 and 0 each lose one free id.
    for (int node = (1 << m_leafLevel) - 1 + (id >> 5);; node = (node - 1) / 2)
    {
        --m_nodes[size_t(node)].free;
        if (node == 0)
            break;
    }
    return true;
}

bool eUIDManager::Release(int id, int holdOffTicks)
{
    CheckRange(id, "Release");
    uint32_t& bits = m_bitmap[size_t(id >> 5)];
    const uint32_t mask = 1u << (id & 31);
    if (!(bits & mask))
        return false;
    bits &= ~mask;
    // A huge hold-off saturates instead of wrapping into a mark in the past.
    const int mark = int(std::clamp<int64_t>(int64_t(m_clock) + holdOffTicks, 0, INT32_MAX));
    for (int node = (1 << m_leafLevel) - 1 + (id >> 5);; node = (node - 1) / 2)
    {
        Node& n = m_nodes[size_t(node)];
        ++n.free;
        // The latest release replaces the mark on the whole path, even when the earlier mark lay
        // further ahead.
        n.mark = mark;
        if (node == 0)
            break;
    }
    return true;
}

void eUIDManager::SetNodeHold(int node, int ticks)
{
    if (node < 0 || node >= int(m_nodes.size()))
        RAISE_FATAL(Core::format("Node %1% out of range 0..%2% in SetNodeHold") % node % (int(m_nodes.size()) - 1));
    // Sets this node alone, not its parents, so restoring a tree takes one call per node. Negative
    // ticks count as 0.
    m_nodes[size_t(node)].mark = int(std::clamp<int64_t>(int64_t(m_clock) + std::max(ticks, 0), 0, INT32_MAX));
}

void eUIDManager::Tick()
{
    if (++m_clock < ClockWrap)
        return;
    // Marks are rebased before the clock returns to 0, which keeps the remaining hold-offs: a mark
    // 5 ticks ahead of the clock becomes 5.
    for (Node& n : m_nodes)
        n.mark = std::max(0, n.mark - m_clock);
    m_clock = 0;
}
