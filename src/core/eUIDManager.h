// Small integer ids from a fixed range, lowest free first, with hold-off.
//
// Ids 0 .. capacity-1 live in a bitmap of 32-bit words under a complete binary
// tree of free counters; allocation, marking and release walk one path of the
// tree. A release holds its ids back for a number of ticks of the manager's own
// clock: at every node allocation prefers the child whose latest release has
// the smaller remaining hold-off. Ids outside the range (they may come from a
// saved game) are a fatal data error; the tables are never written outside.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eUIDManager
{
public:
    explicit eUIDManager(int capacity);
    ~eUIDManager();

    eUIDManager(const eUIDManager&) = delete;
    eUIDManager& operator=(const eUIDManager&) = delete;

    // Writes id only on success; false when the range is full.
    bool Allocate(int& id);
    // False when the id is already in use.
    bool MarkUsed(int id);
    // False when the id is not in use.
    bool Release(int id, int holdOffTicks);
    void Tick();

    bool IsUsed(int id) const;
    int GetCapacity() const { return m_capacity; }
    int GetClock() const { return m_clock; }
    int GetDepth() const { return m_depth; }
    int GetWordCount() const { return m_words; }
    int GetNodeCount() const { return int(m_nodes.size()); }
    // The release mark of a heap-ordered node (for inspection by tests and tools).
    int GetNodeMark(int node) const { return m_nodes[size_t(node)].mark; }
    int GetNodeFree(int node) const { return m_nodes[size_t(node)].free; }
    // The ticks a node's latest release still holds its ids back (0: none),
    // and that hold set anew from now on: what a saved game carries, so the
    // ids handed out after a load follow the same order as before the save.
    int GetNodeHold(int node) const { return Remaining(node); }
    void SetNodeHold(int node, int ticks);

    static constexpr int ClockWrap = 1 << 30;

private:
    struct Node
    {
        int free = 0;
        int mark = 0;
    };

    bool AllocateAt(int node, int level, int& id);
    int FirstId(int node, int level) const;
    int Span(int level) const;
    int Remaining(int node) const;
    void CheckRange(int id, const char* operation) const;

    int m_capacity = 0;
    int m_words = 0;
    int m_depth = 0;
    int m_leafLevel = 0;
    std::vector<uint32_t> m_bitmap;
    int m_clock = 0;
    std::vector<Node> m_nodes;
};
