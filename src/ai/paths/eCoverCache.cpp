#include "ai/paths/eCoverCache.h"

#include "core/eQuantControl.h"

#include <cmath>

namespace Cover {

namespace {

int SectorOf(float coordinate)
{
    return int(std::floor(coordinate / eCache::kSectorSize));
}

bool Meets(const Box2& box, const eCircle& circle)
{
    const float x = std::fmax(box.min.x, std::fmin(circle.centre.x, box.max.x));
    const float y = std::fmax(box.min.y, std::fmin(circle.centre.y, box.max.y));
    const float dx = x - circle.centre.x, dy = y - circle.centre.y;
    return dx * dx + dy * dy <= circle.radius * circle.radius;
}

} // namespace

Box2 eCircle::Bounds() const
{
    return Box2(Vector2(centre.x - radius, centre.y - radius), Vector2(centre.x + radius, centre.y + radius));
}

eCache& eCache::Instance()
{
    static eCache cache;
    return cache;
}

Box2 eCache::SectorBox(int x, int y)
{
    return Box2(Vector2(float(x) * kSectorSize, float(y) * kSectorSize),
                Vector2(float(x + 1) * kSectorSize, float(y + 1) * kSectorSize));
}

const eCache::eSector* eCache::FindSector(int x, int y) const
{
    const auto found = m_sectors.find({x, y});
    return found == m_sectors.end() ? nullptr : &found->second;
}

void eCache::MarkForUpdate(const Box2& area)
{
    for (int x = SectorOf(area.min.x); x <= SectorOf(area.max.x); ++x)
        for (int y = SectorOf(area.min.y); y <= SectorOf(area.max.y); ++y)
            m_sectors[{x, y}].marked = true;
}

void eCache::Collect(std::vector<const eCachedPlace*>& out, const Box2& area, const eCircle* circle, bool refresh)
{
    const int32_t now = eQuantControl::Instance().GetGameTime();
    for (int x = SectorOf(area.min.x); x <= SectorOf(area.max.x); ++x)
        for (int y = SectorOf(area.min.y); y <= SectorOf(area.max.y); ++y) {
            const Box2 box = SectorBox(x, y);
            if (circle && !Meets(box, *circle))
                continue;
            const auto found = m_sectors.find({x, y});
            if (found == m_sectors.end())
                continue;
            eSector& sector = found->second;
            if (refresh && sector.marked && (sector.rebuiltAt < 0 || now - sector.rebuiltAt > kRebuildPause)) {
                sector.places.clear();
                if (m_builder)
                    m_builder(box, sector.places);
                sector.marked = false;
                sector.rebuiltAt = now;
            }
            for (const eCachedPlace& place : sector.places)
                out.push_back(&place);
        }
}

} // namespace Cover
