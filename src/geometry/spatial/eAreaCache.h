// The ID table of a spatial storage: each registered area gets the lowest free
// small integer ID at or after the first-free hint. IDs fit the 15-bit fields of
// collision pair words, so at most kMaxAreas areas can be registered at a time;
// one more is a fatal error rather than an ID that wraps onto another area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eSpatialArea;

class eAreaCache
{
public:
    static constexpr int32_t kMaxAreas = 32768;

    int32_t Allocate(eSpatialArea* area);
    void Free(int32_t id);
    bool IsValid(int32_t id) const;
    void MarkChanged(int32_t id);
    void ClearChanged();
    void Clear();
    void Check() const;

    eSpatialArea* Get(int32_t id) const { return m_areas[size_t(id)]; }
    int32_t GetCount() const { return int32_t(m_areas.size()); }

private:
    std::vector<eSpatialArea*> m_areas;
    int32_t m_firstFree = 0;
};
