// Where world objects register their bounding shapes. Anybody may ask which
// registered, enabled areas whose type matches its filter intersect its shape;
// once per quant UpdateCollisions tests every pair whose X and Y extents
// overlap and tells the areas that asked about contacts that began, continue
// or ended. Inside: an area cache (IDs), two sorted projection axes and a
// collision table (the broad phase), an area pyramid for queries from
// unregistered shapes, and a 5 x 5 grid of anchor areas from which new
// registrations start. Main thread only; nothing is locked.
#pragma once

#include "geometry/eBox.h"
#include "geometry/spatial/eAreaCache.h"
#include "geometry/spatial/eAreaPyramid.h"
#include "geometry/spatial/eCollisionTable.h"
#include "geometry/spatial/eProjectionAxis.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class eBoundingObject;
class eSpatialArea;

class eSpatialStorage
{
public:
    explicit eSpatialStorage(int32_t kind);
    virtual ~eSpatialStorage();
    eSpatialStorage(const eSpatialStorage&) = delete;
    eSpatialStorage& operator=(const eSpatialStorage&) = delete;

    void Init(const Box3& box, int32_t setting);
    void Clear();

    int32_t Insert(eSpatialArea* area, int32_t hintId);
    void Update(eSpatialArea* area);
    void Remove(eSpatialArea* area);
    // An area the storage does not hold asks the pyramid, with the reach
    // when given (SpatialPyramid::eSegmentReach); a held one its partners.
    void QueryIntersecting(std::vector<eSpatialArea*>& out, eSpatialArea* area,
                           const SpatialPyramid::eSegmentReach* reach = nullptr);
    // What the pyramid's queries inside the box would read, for many
    // queries in a row while the storage does not change.
    void GatherNear(SpatialPyramid::eNearAreas& out, const Box3& box, uint32_t filter) const
    {
        m_pyramid.Gather(out, box, filter);
    }
    void UpdateCollisions();
    void CollisionPass() { UpdateCollisions(); }
    void RefreshPyramidEntry(eSpatialArea* area);
    bool Check();

    // True when area is the registered area of its ID here.
    bool Holds(const eSpatialArea* area) const;
    // True while the storage exists: an area may outlive its storage.
    static bool IsLive(const eSpatialStorage* storage);
    int32_t FindAnchor(const eAxisExtent& x, const eAxisExtent& y) const;

    const eAreaCache& GetAreaCache() const { return m_areaCache; }
    eCollisionTable& GetCollisionTable() { return m_collisionTable; }
    eProjectionAxis& GetAxis(int axis) { return axis == 0 ? m_xAxis : m_yAxis; }
    const Box3& GetWorldBox() const { return m_worldBox; }
    int32_t GetSetting() const { return m_setting; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetAnchorCount() const { return m_anchorColumns * m_anchorRows; }

    // The keeper's contact list now names the partner: removing the partner
    // later purges that list, whatever the notify masks.
    void NoteContact(int32_t keeperId, const eSpatialArea* partner);

private:
    void BuildAnchors(int32_t columns, int32_t rows);
    // Lays an axis list out in list order again when enough of it changed.
    void CompactAxes();
    void ReadExtents(const eSpatialArea* area, eAxisExtent extents[3], bool fresh) const;

    SpatialPyramid::eAreaPyramid m_pyramid;
    Box3 m_worldBox;
    int32_t m_setting = 0;
    uint8_t m_buildingAnchors = 0;
    int32_t m_anchorColumns = 0;
    int32_t m_anchorRows = 0;
    float m_anchorWidth = 0.0f;
    float m_anchorHeight = 0.0f;
    std::vector<eSpatialArea> m_anchorAreas;
    std::vector<std::unique_ptr<eBoundingObject>> m_anchorShapes; // spheres of radius 5
    eAreaCache m_areaCache;
    eCollisionTable m_collisionTable;
    eProjectionAxis m_xAxis;
    eProjectionAxis m_yAxis;
    int32_t m_kind = 0;
    // Partner -> IDs of areas whose contact lists may name it (checked on use).
    std::unordered_map<const eSpatialArea*, std::vector<int32_t>> m_listedBy;
};
