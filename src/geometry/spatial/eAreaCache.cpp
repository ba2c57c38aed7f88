/*
 * Hands out slots of a vector as area IDs and reuses freed ones, lowest first. Every slot below
 * m_firstFree is occupied, which lets Allocate start its search there.
 */
#include "geometry/spatial/eAreaCache.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/spatial/eSpatialArea.h"

// Returns the ID without storing it in the area. Until m_id holds that value, IsValid rejects the
// slot, MarkChanged ignores it and Check raises an error.
int32_t eAreaCache::Allocate(eSpatialArea* area)
{
    area->m_changed = 1;
    for (int32_t i = m_firstFree; i < int32_t(m_areas.size()); ++i) {
        if (!m_areas[size_t(i)]) {
            m_areas[size_t(i)] = area;
            m_firstFree = i + 1;
            return i;
        }
    }
    if (int32_t(m_areas.size()) >= kMaxAreas) {
        // A wrapped ID would alias another area in the pair words.
        Core::RaiseFatalErrorFormat("eAreaCache", __LINE__,
            Core::format("too many areas in spatial storage (at most %1%)") % kMaxAreas);
    }
    m_areas.push_back(area);
    m_firstFree = int32_t(m_areas.size());
    return m_firstFree - 1;
}

void eAreaCache::Free(int32_t id)
{
    if (id < 0 || id >= int32_t(m_areas.size()))
        return;
    if (eSpatialArea* area = m_areas[size_t(id)])
        area->m_id = -1;
    m_areas[size_t(id)] = nullptr;
    // The hint only moves down here: after freeing 3 and then 1 it is 1, and the next two
    // allocations return 1 and 3.
    if (id < m_firstFree)
        m_firstFree = id;
}

bool eAreaCache::IsValid(int32_t id) const
{
    return id >= 0 && id < int32_t(m_areas.size()) && m_areas[size_t(id)] && m_areas[size_t(id)]->m_id == id;
}

void eAreaCache::MarkChanged(int32_t id)
{
    if (IsValid(id))
        m_areas[size_t(id)]->m_changed = 1;
}

void eAreaCache::ClearChanged()
{
    for (eSpatialArea* area : m_areas)
        if (area)
            area->m_changed = 0;
}

// Forgets the areas without touching them; their m_id keeps its old value.
void eAreaCache::Clear()
{
    m_areas.clear();
    m_firstFree = 0;
}

void eAreaCache::Check() const
{
    for (int32_t i = 0; i < int32_t(m_areas.size()); ++i)
        if (m_areas[size_t(i)] && !IsValid(i))
            Core::RaiseFatalError("eAreaCache", __LINE__, "error in area cache");
}
