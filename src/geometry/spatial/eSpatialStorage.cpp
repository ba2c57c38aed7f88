/*
 * Registers areas and keeps their extents filed in two sorted axis lists, a collision table of
 * overlapping pairs and a pyramid. Insert starts a new area from the extents and pairs of an
 * already registered one, then moves it to its real place; Update moves it again and marks it
 * changed. UpdateCollisions walks the pairs, retests those with a changed area and reports
 * contacts through eSpatialArea::Notify. Remove takes an area out of every structure and ends its
 * contacts. Init has to run before the first Insert, which otherwise raises a fatal error.
 */
#include "geometry/spatial/eSpatialStorage.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eBoundingObject.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"

#include <algorithm>
#include <cmath>

namespace {

// Finite on purpose: a place far below ordinary coordinates that still compares and sorts like any
// other value.
constexpr float kFarAway = -1e38f;

int TruncClamp(float f, int n)
{
    if (!(f > -1.0f) || n <= 0) // NaN and everything that truncates below 0
        return 0;
    // With n = 5, an input of 4.2 gives 4, 2.9 gives 2 and -0.3 gives 0.
    if (f >= float(n - 1))
        return n - 1;
    return int(f);
}

} // namespace

namespace {

std::vector<const eSpatialStorage*>& LiveStorages()
{
    // Built on first use, so a storage with static lifetime can register itself in its
    // constructor, and the list is destroyed after that storage.
    static std::vector<const eSpatialStorage*> live;
    return live;
}

} // namespace

eSpatialStorage::eSpatialStorage(int32_t kind) : m_kind(kind) { LiveStorages().push_back(this); }

eSpatialStorage::~eSpatialStorage()
{
    // The storage still counts as live while Clear destroys the anchor areas.
    Clear();
    std::vector<const eSpatialStorage*>& live = LiveStorages();
    live.erase(std::find(live.begin(), live.end(), this));
}

bool eSpatialStorage::IsLive(const eSpatialStorage* storage)
{
    // Only the address is compared; the pointer is not followed, so an area may ask about a
    // storage that has since been destroyed.
    const std::vector<const eSpatialStorage*>& live = LiveStorages();
    return storage && std::find(live.begin(), live.end(), storage) != live.end();
}

void eSpatialStorage::Init(const Box3& box, int32_t setting)
{
    // A second Init without Clear would keep stale nodes and areas beside fresh buckets.
    if (m_collisionTable.GetBucketCount() != 0)
        Clear();
    m_buildingAnchors = 0;
    m_worldBox = box;
    m_setting = setting;
    m_xAxis.Init(0, &m_collisionTable, &m_areaCache);
    m_yAxis.Init(1, &m_collisionTable, &m_areaCache);
    m_collisionTable.Init(this);
    m_pyramid.Init(7, box.min, box.max);
    // Comes last because the anchors go through Insert, which needs the axes and the collision
    // table ready.
    BuildAnchors(5, 5);
}

void eSpatialStorage::BuildAnchors(int32_t columns, int32_t rows)
{
    // While this is set, FindAnchor returns -1 and Insert leaves the area out of the pyramid, so
    // anchors do not turn up in pyramid queries.
    m_buildingAnchors = 1;
    m_anchorColumns = columns;
    m_anchorRows = rows;
    m_anchorWidth = (m_worldBox.max.x - m_worldBox.min.x) / float(columns);
    m_anchorHeight = (m_worldBox.max.y - m_worldBox.min.y) / float(rows);
    // The cache keeps pointers to the anchors: no reallocation after this.
    m_anchorAreas.clear();
    m_anchorAreas.reserve(size_t(columns * rows));
    m_anchorShapes.clear();
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t c = i * columns + j;
            // For a world box from 0 to 1000 in x and 5 columns, the width is 200 and the centres
            // lie at 100, 300, 500, 700 and 900.
            const Vector3 centre((float(j) + 0.5f) * m_anchorWidth + m_worldBox.min.x,
                                 (float(i) + 0.5f) * m_anchorHeight + m_worldBox.min.y, 0.0f);
            m_anchorShapes.push_back(SpatialShapes::MakeSphere(centre, 5.0f));
            // With both masks 0 an anchor fails every filter test, so it takes part in pairs but
            // never in a contact.
            m_anchorAreas.emplace_back(this, m_anchorShapes.back().get(), 0u, 0u);
            // Each anchor starts from the one before it, the first from the head of the lists.
            // This hint and FindAnchor both use the cell index as an area ID, so an anchor's ID
            // has to equal its cell index.
            m_anchorAreas.back().Insert(c - 1);
        }
    }
    m_buildingAnchors = 0;
}

void eSpatialStorage::Clear()
{
    m_areaCache.Clear();
    m_collisionTable.Clear();
    m_xAxis.Clear();
    m_yAxis.Clear();
    m_pyramid.Release();
    m_collisionTable.Release();
    // The areas point at the spheres, so they are destroyed first.
    m_anchorAreas.clear();
    m_anchorShapes.clear();
    m_anchorColumns = 0;
    m_anchorRows = 0;
    m_listedBy.clear();
}

bool eSpatialStorage::Holds(const eSpatialArea* area) const
{
    // Comparing the pointer as well as the ID keeps another object with the same ID from passing
    // as the registered one.
    return area && m_areaCache.IsValid(area->m_id) && m_areaCache.Get(area->m_id) == area;
}

int32_t eSpatialStorage::FindAnchor(const eAxisExtent& x, const eAxisExtent& y) const
{
    if (m_buildingAnchors || m_anchorColumns <= 0 || m_anchorRows <= 0)
        return -1;
    const int column = TruncClamp((x.begin + x.end) * 0.5f / m_anchorWidth - 0.5f, m_anchorColumns);
    const int row = TruncClamp((y.begin + y.end) * 0.5f / m_anchorHeight - 0.5f, m_anchorRows);
    // Row by row, as BuildAnchors numbers them: column 3 of row 2 with 5 columns is 13.
    return column + m_anchorColumns * row;
}

void eSpatialStorage::ReadExtents(const eSpatialArea* area, eAxisExtent extents[3], bool fresh) const
{
    area->GetAxisExtents(extents[0], extents[1], extents[2]);
    bool bad = false;
    // Each axis is judged alone: an area whose z extent is NaN still gets its new x and y.
    for (int axis = 0; axis < 3; ++axis) {
        eAxisExtent& e = extents[axis];
        if (std::isfinite(e.begin) && std::isfinite(e.end) && e.begin <= e.end)
            continue;
        // A NaN or inverted extent would break the ordering of the axis lists:
        // the area stays where it was (or, new, out of everybody's way).
        bad = true;
        if (fresh)
            e = {kFarAway, kFarAway};
        else
            e = {area->m_projection[axis].begin, area->m_projection[axis].end};
    }
    if (bad)
        Core::LogWarning("eSpatialStorage", __LINE__, Core::format("invalid bounding box of spatial area %1%") % area->m_id);
}

int32_t eSpatialStorage::Insert(eSpatialArea* area, int32_t hint)
{
    // A second registration would leave a stale entry whose pointer outlives the area.
    if (Holds(area))
        Remove(area);
    if (m_collisionTable.GetBucketCount() == 0)
        Core::RaiseFatalError("eSpatialStorage", __LINE__, "Spatial storage used before Init");
    const int32_t id = m_areaCache.Allocate(area);
    area->m_id = id;
    if (!m_areaCache.IsValid(id))
        Core::RaiseFatalError("eSpatialStorage", __LINE__, "Not allocated");

    eAxisExtent extents[3];
    ReadExtents(area, extents, true);

    // A stale hint would start the area from a removed one; the anchors serve instead.
    if (hint >= 0 && (hint == id || !m_areaCache.IsValid(hint)))
        hint = -1;
    if (hint < 0)
        hint = FindAnchor(extents[0], extents[1]);
    // The anchor index has not been checked yet: it may name no valid area, or be the ID just
    // handed out.
    if (hint >= 0 && (hint == id || !m_areaCache.IsValid(hint)))
        hint = -1;

    if (hint < 0) {
        // Without a starting area the extent begins as a point far away at the head of both lists,
        // with no pairs to take over.
        for (eProjection& p : area->m_projection)
            p = {kFarAway, kFarAway, nullptr, nullptr};
        area->m_projection[0].beginNode = area->m_projection[0].endNode = m_xAxis.First();
        area->m_projection[1].beginNode = area->m_projection[1].endNode = m_yAxis.First();
    } else {
        const eSpatialArea* h = m_areaCache.Get(hint);
        for (int axis = 0; axis < 3; ++axis)
            area->m_projection[axis] = h->m_projection[axis];
        // The new area now has exactly the hint's extents, so it overlaps whatever the hint
        // overlaps, and the hint itself. If hint 7 has partners 3 and 9, area 12 gets the pairs
        // 12-3, 12-9 and 12-7; the moves below then correct them.
        std::vector<int32_t> partners;
        m_collisionTable.CollectPartners(hint, partners);
        for (int32_t p : partners)
            m_collisionTable.Add(eCollisionTable::PairWord(id, p));
        m_collisionTable.Add(eCollisionTable::PairWord(id, hint));
    }

    eProjection* p = area->m_projection;
    m_xAxis.InsertNodes(id, p[0]);
    m_yAxis.InsertNodes(id, p[1]);
    // Endpoints passing on one axis read the other axis's extent from the nodes. Those copies must
    // therefore be right before each Move, and be renewed after it.
    eProjectionAxis::SetOtherExtent(p[0], p[1]);
    eProjectionAxis::SetOtherExtent(p[1], p[0]);
    m_xAxis.Move(id, p[0], extents[0]);
    eProjectionAxis::SetOtherExtent(p[1], p[0]);
    m_yAxis.Move(id, p[1], extents[1]);
    eProjectionAxis::SetOtherExtent(p[0], p[1]);
    // Z has no sorted list and so no nodes; UpdateCollisions compares these two numbers directly.
    area->m_projection[2] = {extents[2].begin, extents[2].end, nullptr, nullptr};
    // A warm start from an anchor walks over every endpoint filed between
    // the two: while a field fills, those walks read the lists from end to
    // end, which only a layout in list order keeps from missing the cache.
    CompactAxes();

    if (!m_buildingAnchors)
        m_pyramid.Insert(id, area->GetCentre(), area);
    // Contacts the area already lists are noted under its new ID, so that removing a partner still
    // purges them.
    for (const eSpatialArea::Contact& c : area->m_contacts)
        NoteContact(id, c.partner);
    return id;
}

void eSpatialStorage::Update(eSpatialArea* area)
{
    if (!Holds(area))
        Core::RaiseFatalError("eSpatialStorage", __LINE__, "Invalid ID");
    const int32_t id = area->m_id;
    // Makes the next UpdateCollisions test this area's pairs again instead of repeating their last
    // result.
    area->m_changed = 1;
    // Read before the projections change, because the pyramid entry is moved from this centre to
    // the one read at the end.
    const Vector3 oldCentre = area->GetCentre();
    eAxisExtent extents[3];
    ReadExtents(area, extents, false);
    eProjection* p = area->m_projection;
    m_xAxis.Move(id, p[0], extents[0]);
    eProjectionAxis::SetOtherExtent(p[1], p[0]);
    m_yAxis.Move(id, p[1], extents[1]);
    eProjectionAxis::SetOtherExtent(p[0], p[1]);
    area->m_projection[2].begin = extents[2].begin;
    area->m_projection[2].end = extents[2].end;
    m_pyramid.Move(id, oldCentre, area->GetCentre());
}

void eSpatialStorage::Remove(eSpatialArea* area)
{
    if (!Holds(area))
        Core::RaiseFatalError("eSpatialStorage", __LINE__, "Invalid ID");
    const int32_t id = area->m_id;
    m_pyramid.Remove(id, area->GetCentre());
    m_xAxis.RemoveNodes(id, area->m_projection[0]);
    m_yAxis.RemoveNodes(id, area->m_projection[1]);
    m_areaCache.Free(id);
    std::vector<int32_t> ended;
    m_collisionTable.RemoveAllOf(id, ended);
    // These pairs have left the table, so UpdateCollisions can no longer report their end; it is
    // done here.
    for (int32_t partner : ended)
        eSpatialArea::EndContact(area, m_areaCache.Get(partner));

    // Whatever the partners' notify masks, none may keep a pointer to this area.
    auto listed = m_listedBy.find(area);
    if (listed != m_listedBy.end()) {
        // A keeper's ID stays in these lists after the keeper itself is removed, hence the
        // validity check.
        for (int32_t keeper : listed->second)
            if (m_areaCache.IsValid(keeper))
                m_areaCache.Get(keeper)->ForgetPartner(area);
        m_listedBy.erase(listed);
    }
    area->m_contacts.clear();
}

void eSpatialStorage::NoteContact(int32_t keeperId, const eSpatialArea* partner)
{
    std::vector<int32_t>& keepers = m_listedBy[partner];
    for (int32_t k : keepers)
        if (k == keeperId)
            return;
    keepers.push_back(keeperId);
}

void eSpatialStorage::QueryIntersecting(std::vector<eSpatialArea*>& out, eSpatialArea* p,
                                        const SpatialPyramid::eSegmentReach* reach)
{
    if (!Holds(p)) {
        m_pyramid.Query(out, p->m_object, p->m_filterMask, reach);
        return;
    }
    // Partners overlap in x and y only; the exact test decides the rest. Only the asking area's
    // filter counts here, whereas UpdateCollisions accepts a match in either direction. Results
    // are appended to out.
    std::vector<int32_t> partners;
    m_collisionTable.CollectPartners(p->m_id, partners);
    for (int32_t id : partners) {
        eSpatialArea* q = m_areaCache.Get(id);
        if ((p->m_filterMask & q->m_typeMask) != 0 && q->IsEnabled() && SpatialShapes::Intersect(p->m_object, q->m_object))
            out.push_back(q);
    }
}

void eSpatialStorage::UpdateCollisions()
{
    using T = eCollisionTable;
    for (T::Cursor cursor = m_collisionTable.Begin(); !cursor.AtEnd(); cursor.Next()) {
        uint32_t& w = cursor.Word();
        eSpatialArea* a = m_areaCache.Get(T::Lower(w));
        eSpatialArea* b = m_areaCache.Get(T::Higher(w));
        if (a->m_changed || b->m_changed) {
            w &= ~T::kNow;
            if (a->IsEnabled() && b->IsEnabled() &&
                ((a->m_typeMask & b->m_filterMask) != 0 || (a->m_filterMask & b->m_typeMask) != 0) &&
                b->m_projection[2].begin < a->m_projection[2].end && a->m_projection[2].begin < b->m_projection[2].end &&
                SpatialShapes::Intersect(a->m_object, b->m_object))
                w |= T::kNow;
        } else {
            // Neither area changed, so the last result stands. The pair goes on only if it is in
            // contact and at least one side wants NotifyContinue.
            w = (w & T::kBefore) ? (w | T::kNow) : (w & ~T::kNow);
            if (!(((a->m_flags | b->m_flags) & eSpatialArea::NotifyContinue) && (w & T::kNow)))
                continue;
        }
        const bool now = (w & T::kNow) != 0, before = (w & T::kBefore) != 0;
        // The values are the area's notify bits: 2 is NotifyContinue, 4 is NotifyEnd, and 3 is
        // NotifyBegin with NotifyContinue. A pair that meets, stays and parts gives 3, 2 and 4 in
        // turn.
        uint32_t mask = 0;
        if (now && before)
            mask = 2;
        else if (before)
            mask = 4;
        else if (now)
            mask = 3;
        if (mask) {
            // The second call takes the first one's result as its reported argument, so the two
            // cannot be swapped freely.
            const int32_t r = eSpatialArea::Notify(0, mask, a, b);
            eSpatialArea::Notify(r, mask, b, a);
        }
        w = now ? (w | T::kBefore) : (w & ~T::kBefore);
    }
    // Only after the loop: an area can be in many pairs, and each of them has to see its flag.
    m_areaCache.ClearChanged();
    // Between quants no move is under way: the lists may be laid out anew.
    CompactAxes();
}

void eSpatialStorage::CompactAxes()
{
    for (eProjectionAxis* axis : {&m_xAxis, &m_yAxis})
        if (axis->NeedsCompaction())
            axis->Compact();
}

void eSpatialStorage::RefreshPyramidEntry(eSpatialArea* area)
{
    // Works on the stored ID without checking it, so the area must be registered here.
    m_pyramid.RefreshEntry(area->m_id, area->GetCentre());
}

bool eSpatialStorage::Check()
{
    m_areaCache.Check();
    m_xAxis.Check();
    m_yAxis.Check();
    m_collisionTable.Check();
    return true;
}
