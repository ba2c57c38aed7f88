// The cover search's obstacle probe: the collision volumes of the scene's
// entities inside an area, collected once when the probe is made (by the
// scene's query for the flag word, leaving out one entity) and dropped with
// it, answering whether a 3D segment meets any of them. The scene above
// installs the query; without it nothing blocks. Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>

class eBoundingObject;
class eGameEntity;

namespace Cover {

class eProbe
{
public:
    static constexpr uint32_t kFlags = 0x186012;
    static constexpr uint32_t kFlagsExtra = 0x186016;

    eProbe(uint32_t flags, const eBoundingObject& area, eGameEntity* excluded);
    ~eProbe();
    eProbe(const eProbe&) = delete;
    eProbe& operator=(const eProbe&) = delete;

    bool HitsSegment(const Vector3& from, const Vector3& to) const;
    // The segment between the points, both lifted to the height above the
    // ground at from, meets nothing.
    bool IsLineFree(const Vector2& from, const Vector2& to, float height) const;

private:
    void* m_query = nullptr;
};

struct eProbeServices
{
    void* (*make)(uint32_t flags, const eBoundingObject& area, eGameEntity* excluded) = nullptr;
    bool (*hits)(void* query, const Vector3& from, const Vector3& to) = nullptr;
    void (*destroy)(void* query) = nullptr;
    float (*groundHeight)(const Vector2& point) = nullptr;
};
eProbeServices& ProbeServices();

} // namespace Cover
