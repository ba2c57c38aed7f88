// One sorted axis of the sweep and prune: the begin and end values of every
// registered area's extent along world X (axis 0) or Y (axis 1) in a doubly
// linked list with a sentinel. Moving an endpoint walks only over the
// endpoints it passes, and each pass adds or removes one collision pair.
// Among equal values every begin node stands in front of every end node, so
// two extents that touch count as overlapping whatever order they met in, and
// the table holds exactly the pairs whose closed X and Y extents overlap.
// Nodes never move in memory, so an area's projection record keeps naming
// its own two nodes.
#pragma once

#include <memory>

#include "geometry/spatial/eSpatialArea.h"

#include <cstdint>

class eAreaCache;
class eCollisionTable;

class eProjectionAxis
{
public:
    eProjectionAxis();
    ~eProjectionAxis();
    eProjectionAxis(const eProjectionAxis&) = delete;
    eProjectionAxis& operator=(const eProjectionAxis&) = delete;

    void Init(int axis, eCollisionTable* table, eAreaCache* cache);
    void InsertNodes(int32_t id, eProjection& record);
    void RemoveNodes(int32_t id, eProjection& record);
    void Move(int32_t id, eProjection& record, const eAxisExtent& extent);
    // Writes the area's current extent on the other axis into its two nodes;
    // the storage calls it after every change of that extent.
    static void SetOtherExtent(eProjection& record, const eProjection& other);
    void Clear();
    void Check() const;
    // Lays the nodes out again in list order, so the short walks of the
    // moves that follow read neighbouring memory; the records are pointed at
    // the new nodes. Worth it once many nodes have changed places since the
    // last time (NeedsCompaction); never during a move.
    bool NeedsCompaction() const { return 2 * (m_relinks + m_single) > m_count; }
    void Compact();

    eEndpointNode* First() { return m_head.next; }
    const eEndpointNode* Head() const { return &m_head; }
    int GetCount() const { return m_count; }

private:
    void Unlink(eEndpointNode* node);
    void LinkBefore(eEndpointNode* node, eEndpointNode* position);
    void Relink(eEndpointNode* node, eEndpointNode* position);
    bool InBlock(const eEndpointNode* node) const
    {
        return m_block && node >= m_block.get() && node < m_block.get() + m_blockSize;
    }
    void Release(eEndpointNode* node);

    int m_axis = 0;
    eEndpointNode m_head; // sentinel: head.next is the first node, head.prev the last
    int m_count = 0;
    eCollisionTable* m_table = nullptr;
    eAreaCache* m_cache = nullptr;
    // Nodes laid out by the last compaction; nodes made since are single.
    std::unique_ptr<eEndpointNode[]> m_block;
    int m_blockSize = 0;
    int m_relinks = 0; // nodes moved in the list since the last compaction
    int m_single = 0;  // nodes made one by one since then
};
