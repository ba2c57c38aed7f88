// A ballistic arc traced through the scene before anything flies: the same
// analytic arc a projectile follows, stepped with a time step that grows on
// straight stretches and shrinks where the arc bends, each chord traced,
// the hits written to the caller's list with their distance along the path.
//
// A value made on the caller's stack and run once. An arc that starts at
// or above the ceiling, or has no horizontal speed, reports nothing. The
// step never grows past kMaxStep and the probe ends where the arc leaves
// the map box, so an arc without gravity ends too. Main thread only.
#pragma once

#include "core/eVector.h"
#include "units/weapons/eWeaponTrace.h"

#include <cstdint>
#include <vector>

class eGameEntity;
namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Actor::Weapon {

class eTrajectoryProbe
{
public:
    static constexpr uint32_t kDefaultFlags = 24579;
    static constexpr uint32_t FlagAllActors = 0x400000;
    static constexpr float kGravity = 0.0001962f;
    // Milliseconds; a straight arc doubles up to here and no further.
    static constexpr int32_t kMaxStep = 10240;

    void Init(eGameEntity* entity, std::vector<eTraceRecord>& hits, const Vector3& start, const Vector3& velocity);
    void SetFlags(uint32_t value);
    void Run();

    Vector3 PositionAt(int32_t t) const;
    Vector3 VelocityAt(int32_t t) const;

    float tolerance = 4.0f;
    int32_t step = 20;
    float gravity = kGravity;
    float pathLength = 0.0f;
    uint32_t flags = kDefaultFlags;
    eGameEntity* entity = nullptr;
    Vector3 start;
    Vector3 velocity;
    Vector3 current;
    std::vector<eTraceRecord>* hits = nullptr;
    std::vector<Vector3>* recorder = nullptr;
    int32_t elapsed = 0;

private:
    bool Step();
    bool TraceChord(const Vector3& end, int32_t t0, int32_t t1);
};

extern Core::eConsoleVarOf<int> g_maxAltitude;

} // namespace Actor::Weapon
