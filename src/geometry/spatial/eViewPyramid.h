// The pyramid of the scene's skeletons for drawing. Every node keeps two
// aggregates: all skeletons below it (world boxes) and the shadow-selected ones
// (second boxes), each with an issued flag and, when the renderer offers
// occlusion queries, one query. The walks themselves belong to the scene, the
// entity services and the renderer; this class keeps the data they read and
// mark. Without an occlusion service it works as a plain box hierarchy.
// One global instance (GetViewPyramid); main thread only, no lock.
#pragma once

#include "geometry/eBox.h"
#include "geometry/spatial/eSpatialPyramid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Render {
class eOcclusionQuery;
}

namespace SpatialPyramid {

// What the pyramid reads of a skeleton; the entity's skeleton implements it.
class eViewObject
{
public:
    enum : uint16_t {
        FlagShadowA = 0x4,
        FlagPending = 0x8,
        FlagRegistered = 0x10,
        FlagShadowB = 0x100,
        FlagShadowExcluded = 0x200,
    };

    virtual ~eViewObject() = default;
    virtual const Box3& GetWorldBox() const = 0;
    virtual const Box3& GetSecondBox() const = 0;
    virtual uint16_t GetViewFlags() const = 0;
    virtual void SetViewFlags(uint16_t flags) = 0;
    // True when the refit is complete.
    virtual bool Refit(bool force) = 0;
    // The owning entity's debug name, for warnings.
    virtual std::string GetDebugName() const = 0;

    // Counted in a node's second aggregate.
    bool IsShadowSelected() const
    {
        const uint16_t f = GetViewFlags();
        return (f & FlagShadowA) && (f & FlagShadowB) && !(f & FlagShadowExcluded);
    }
};

namespace View {

struct eAggregate
{
    Box3 box;
    int32_t count = 0;
    uint8_t issued = 1;
    Render::eOcclusionQuery* query = nullptr;
};

struct eNode
{
    eAggregate aggregate[2];
};

struct eLeaf
{
    std::vector<eViewObject*> objects;
};

} // namespace View

// The renderer's occlusion queries, as the pyramid needs them. None installed
// means "not available".
class eOcclusionService
{
public:
    virtual ~eOcclusionService() = default;
    virtual bool Available() const = 0;
    // A new query bound to the aggregate (number 0 or 1), share count 1.
    virtual Render::eOcclusionQuery* New(View::eAggregate& aggregate, int number) = 0;
    // True when the query's box is currently reported hidden.
    virtual bool IsHidden(const Render::eOcclusionQuery* query) const = 0;
    // Lowers the share count; removes and frees the query at 0.
    virtual void Release(Render::eOcclusionQuery* query) = 0;
};

void SetOcclusionService(eOcclusionService* service);
eOcclusionService* GetOcclusionService();

class eViewPyramid : public eTemplate<View::eNode, View::eLeaf>
{
public:
    // Boxes this long on an axis (or not finite) are not filed.
    static constexpr float kMaxBoxSize = 1000000.0f;

    ~eViewPyramid() override;

    void Init(int levels, const Vector3& minimum, const Vector3& maximum);
    // Releases every query and the arrays.
    void Destroy();

    // The position is the centre of the object's world box; false when the
    // object was not filed (a box refused, no pyramid).
    bool Insert(eViewObject* object, const Vector3& position);
    void Remove(eViewObject* object, const Vector3& position);
    void Move(eViewObject* object, const Vector3& oldPosition, const Vector3& newPosition);

    void AddPending(eViewObject* object);
    void RemovePending(eViewObject* object);
    void ProcessPending(bool force);
    const std::vector<eViewObject*>& GetPending() const { return m_pending; }
    // The names the entity services use for the pending list.
    void AddChanged(eViewObject* object) { AddPending(object); }
    void RemoveChanged(eViewObject* object) { RemovePending(object); }
    void UpdateChanged(bool force) { ProcessPending(force); }

    static void ReleaseQuery(View::eAggregate& aggregate);

    // Appends the filed objects whose world boxes meet the box (edges
    // touching count), skipping every node whose aggregate misses it.
    void Query(const Box3& box, std::vector<eViewObject*>& out) const;

    // The walk in progress: who starts one sets the output and clears the byte.
    std::vector<eViewObject*>* m_walkOutput = nullptr;
    uint8_t m_stopIssuing = 0;

private:
    void QueryCell(int level, Cell cell, const Box3& box, std::vector<eViewObject*>& out) const;

    // A leaf's aggregates and those above it, from what the leaf holds. During
    // the pending pass only the leaf is refreshed and its parent marked; every
    // marked node and those above it are brought up to date once when the pass
    // ends: the same aggregates as after each change, for a pass of many moves.
    void RefreshUp(Cell leaf);
    void RefreshLeaf(Cell leaf);
    void RefreshNode(int level, Cell cell);
    void Mark(int level, Cell cell);
    void RefreshMarked();

    std::vector<eViewObject*> m_pending;
    // The pass's working lists, kept so that a pass does not allocate.
    std::vector<eViewObject*> m_work;
    std::vector<eViewObject*> m_kept;
    int m_passDepth = 0;
    // Per level: a mark per node and the marked nodes' indices.
    std::vector<std::vector<uint8_t>> m_marks;
    std::vector<std::vector<uint32_t>> m_marked;
};

// False unless r_occlusionHierarchy is on, the aggregate stayed quiet since the
// last walk and it has a query; then whether that query reports it hidden.
bool OcclusionStopIssuing(const View::eAggregate& aggregate);

eViewPyramid& GetViewPyramid();
// Test reset: empties the global instance and removes the occlusion service.
void ResetViewPyramid();

} // namespace SpatialPyramid

// The name under which the scene's and the renderer's walks ask.
struct eSpatialPyramid
{
    static bool OcclusionStopIssuing(const SpatialPyramid::View::eAggregate& aggregate)
    {
        return SpatialPyramid::OcclusionStopIssuing(aggregate);
    }
};
