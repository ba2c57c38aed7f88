// What the weapons ask of the scene about a segment: the hits along it
// (terrain 1, water 2, an entity's box 3 or one of its volumes 4, nearest
// first) and whether it leaves the map box of an entity's player.
//
// The battle scene installs the trace; without it nothing is hit. The map
// box comes from the scene's clippers, which live below the weapons. Main
// thread only; the callers keep their hit lists static and reuse them.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <vector>

class eGameEntity;
namespace Entity {
class eVolume;
}

namespace Actor::Weapon {

struct eTraceRecord
{
    enum eKind : uint32_t { KindTerrain = 1, KindWater = 2, KindBox = 3, KindVolume = 4 };

    uint32_t kind = 0;
    float distance = 0.0f;
    Vector3 point;
    eGameEntity* entity = nullptr;
    Entity::eVolume* volume = nullptr;
    Vector3 normal{0.0f, 0.0f, 1.0f};
    int32_t component = -1;
};

struct eTraceServices
{
    bool (*trace)(const Vector3& start, const Vector3& end, uint32_t flags, eGameEntity* own,
                  std::vector<eTraceRecord>& hits) = nullptr;
};
eTraceServices& TraceServices();

// Appends the hits (nearest first); false when nothing is hit.
bool TraceSegment(const Vector3& start, const Vector3& end, uint32_t flags, eGameEntity* own,
                  std::vector<eTraceRecord>& hits);
// True when the segment leaves the world box of the entity's player.
bool SegmentLeavesMap(const eGameEntity* entity, const Vector3& start, const Vector3& end);

} // namespace Actor::Weapon
