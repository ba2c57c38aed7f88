// A wall hugging one soldier for the weapons' line traces: while it is up,
// every short probe between two points within 3 m of him is stopped at its
// far end; everything else goes to the scene's own trace.
#pragma once

#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"
#include "units/weapons/eWeaponTrace.h"
#include "units/weapons/eWeaponry.h"

#include <cstdint>
#include <vector>

namespace SceneTest::Wall {

inline uint16_t walled = 0;
inline bool up = true;
inline decltype(Actor::Weapon::eTraceServices::trace) sceneTrace = nullptr;

inline bool Trace(const Vector3& a, const Vector3& b, uint32_t flags, eGameEntity* ignore,
                  std::vector<Actor::Weapon::eTraceRecord>& hits)
{
    const eActor* soldier = eActor::Cast(Scene::FindEntityById(walled));
    if (up && soldier && (a - soldier->GetPosition()).Length() < 60.0f && (b - soldier->GetPosition()).Length() < 60.0f) {
        Actor::Weapon::eTraceRecord hit;
        hit.kind = Actor::Weapon::eTraceRecord::KindTerrain;
        hit.point = b;
        hits.push_back(hit);
        return true;
    }
    return sceneTrace(a, b, flags, ignore, hits);
}

// The scene installs its trace when a game starts or loads: the wall goes
// in front of it.
inline void Raise()
{
    if (Actor::Weapon::TraceServices().trace != Trace) {
        sceneTrace = Actor::Weapon::TraceServices().trace;
        Actor::Weapon::TraceServices().trace = Trace;
    }
}

// Puts the scene's trace back.
inline void Remove()
{
    if (Actor::Weapon::TraceServices().trace == Trace)
        Actor::Weapon::TraceServices().trace = sceneTrace;
}

// The idle one of the blue squad (a weapon, no order of his own), or 0.
inline uint16_t IdleBlueRifleman()
{
    for (uint16_t id = 0x8000; id < 0x8008; ++id) {
        eActor* unit = eActor::Cast(Scene::FindEntityById(id));
        if (unit && unit->GetWeaponry().GetCurrentWeapon() && !unit->GetBrain()->GetCurrentOrder())
            return id;
    }
    return 0;
}

} // namespace SceneTest::Wall
