// The pyramid of a spatial storage's areas: answers queries from shapes that
// are not registered in the storage. Each node keeps the count, box and OR of
// type masks of the areas below it; a leaf entry keeps its area's type mask
// and enabled flag. Used by eSpatialStorage only.
#pragma once

#include "geometry/eBox.h"
#include "geometry/spatial/eSpatialPyramid.h"

#include <cstdint>
#include <vector>

class eBoundingObject;
class eSpatialArea;

namespace SpatialPyramid {

namespace Area {

struct eNode
{
    int32_t count = 0;
    Box3 box;
    uint32_t bits = 0;
    // Entries below whose box was not a finite size: outside the node's box.
    int32_t open = 0;
};

struct eEntry
{
    enum : uint32_t { kEnabledBit = 0x80000000u };
    uint32_t word = 0; // type mask in bits 0-30, enabled in bit 31
    eSpatialArea* area = nullptr;
    // Its box was a finite size at the last refresh, so it is in the leaf's box.
    bool counted = false;
};

struct eLeaf
{
    std::vector<eEntry> entries;
};

} // namespace Area

// A segment from start to start + span (inverse: 1 / span per axis, 0 where
// it is 0) with a margin: a query given one skips every node below which no
// box comes within the margin of it (SegmentMeetsGrownBox).
struct eSegmentReach
{
    Vector3 start, span, inverse;
    float margin = 0.0f;
};

// The leaves a walk with one box reaches, copied with their figures, so that
// many queries of smaller shapes inside that box (a search's places) give
// the pyramid's own answer, the same areas in the same order, without
// walking it again each. A copy is good while the storage is unchanged:
// gather it again after any insert, move, removal or refresh.
class eNearAreas
{
public:
    // False when the shape's box leaves the gathered box or the filter asks
    // for a type the gathering did not: the caller asks the storage.
    bool Query(std::vector<eSpatialArea*>& out, const eBoundingObject* object, uint32_t filter) const;
    bool IsGathered() const { return m_gathered; }
    void Clear();

private:
    friend class eAreaPyramid;
    struct eLeafCopy
    {
        Box3 box;
        uint32_t bits = 0;
        uint32_t first = 0, end = 0;
    };
    struct eEntryCopy
    {
        uint32_t word = 0;
        bool counted = false;
        eSpatialArea* area = nullptr;
    };
    std::vector<eLeafCopy> m_leaves;
    std::vector<eEntryCopy> m_entries;
    Box3 m_box;
    uint32_t m_filter = 0;
    bool m_gathered = false;
};

class eAreaPyramid : public eTemplate<Area::eNode, Area::eLeaf>
{
public:
    void Init(int levels, const Vector3& minimum, const Vector3& maximum);
    void Insert(int32_t id, const Vector3& centre, eSpatialArea* area);
    void Remove(int32_t id, const Vector3& centre);
    void Move(int32_t id, const Vector3& oldCentre, const Vector3& newCentre);
    void RefreshEntry(int32_t id, const Vector3& centre);
    void Query(std::vector<eSpatialArea*>& out, const eBoundingObject* object, uint32_t filter,
               const eSegmentReach* reach = nullptr);

    // The leaves a query of the box with the filter would reach.
    void Gather(eNearAreas& out, const Box3& box, uint32_t filter) const;

    static uint32_t EntryWord(const eSpatialArea* area);

private:
    void RefreshUp(Cell leaf);
    void Visit(int level, Cell cell);
    bool MayHold(const Area::eNode& node) const;
    void GatherBelow(eNearAreas& out, int level, Cell cell) const;

    std::vector<eSpatialArea*>* m_output = nullptr;
    const eBoundingObject* m_queryObject = nullptr;
    Box3 m_queryBox;
    uint32_t m_queryFilter = 0;
    const eSegmentReach* m_queryReach = nullptr;
};

} // namespace SpatialPyramid
