// The cover cache: cover places kept per square sector of the map (20 m a
// side). Whatever changes the ground under a sector marks it for update;
// a collection with its refresh flag rebuilds each marked sector it meets
// that was last rebuilt more than 1 s of game time earlier (clearing the
// mark, recording the time) before it hands out the places of the sectors
// that meet the query box and, when given, the circle. The places of a
// rebuild come from the builder the cover search installs; without one a
// rebuilt sector holds none. Clear empties the cache. Main
// thread, inside quants.
#pragma once

#include "core/eVector.h"
#include "geometry/eBox.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Cover {

struct eCachedPlace
{
    Vector3 point{0.0f, 0.0f, 0.0f};
    int32_t direction = 0;
    int32_t entity = -1;
};

struct eCircle
{
    Vector2 centre{0.0f, 0.0f};
    float radius = 0.0f;
    Box2 Bounds() const;
};

class eCache
{
public:
    static constexpr float kSectorSize = 400.0f;
    static constexpr int32_t kRebuildPause = 1000;

    struct eSector
    {
        bool marked = false;
        // Game time of the last rebuild, -1 before the first.
        int32_t rebuiltAt = -1;
        std::vector<eCachedPlace> places;
    };
    using eBuilder = void (*)(const Box2& sector, std::vector<eCachedPlace>& places);

    static eCache& Instance();

    void Collect(std::vector<const eCachedPlace*>& out, const Box2& area, const eCircle* circle, bool refresh);
    // Marks every sector the box meets.
    void MarkForUpdate(const Box2& area);
    const eSector* FindSector(int x, int y) const;
    static Box2 SectorBox(int x, int y);
    void SetBuilder(eBuilder builder) { m_builder = builder; }
    void Clear() { m_sectors.clear(); }

private:
    std::map<std::pair<int, int>, eSector> m_sectors;
    eBuilder m_builder = nullptr;
};

} // namespace Cover
