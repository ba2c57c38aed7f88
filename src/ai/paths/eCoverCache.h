// The cover cache: the walled cover places found in each square cell of the
// map, kept so a search collects them instead of walking the outlines
// again; a collection may rebuild the cells that changed. Until the cover
// search fills it, the cache has no cells and a collection finds nothing.
// Main thread, inside quants.
#pragma once

#include "core/eVector.h"
#include "geometry/eBoundingAreas.h"

#include <cstdint>
#include <vector>

namespace Cover {

class eCache
{
public:
    // One cover place of a cell.
    struct eSector
    {
        int32_t type = 0;
        Vector2 position;
        int16_t slot = -1;
        Vector2 wall_begin;
        Vector2 wall_end;
    };

    static eCache& Get();

    // The places inside the area (and the circle, when its radius is above
    // 0); allowRebuild lets the changed cells met be rebuilt first.
    void Collect(std::vector<eSector>& out, const eBoundingArea& area, const eBoundingCircle2& circle,
                 bool allowRebuild);
};

} // namespace Cover
