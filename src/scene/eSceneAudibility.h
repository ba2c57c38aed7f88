// How well the player hears a point of the battlefield.
//
// With the fog of war on, a sound far from every unit of the current player
// fades: full within the minimum distance of the nearest own unit, silent
// beyond the maximum. Without a loaded scene, or with its fog of war off,
// everything is heard in full. The loaded scene installs the source that
// knows its fog mode and its units. Main thread.
#pragma once

#include "core/eVector.h"

namespace Scene {

class eAudibilitySource
{
public:
    virtual ~eAudibilitySource() = default;
    virtual bool IsFogOfWarOn() const = 0;
    // Distance from the point to the nearest unit of the current player;
    // 1e19 when there is none.
    virtual float NearestOwnUnitDistance(const Vector3& point) const = 0;
};

// Null: no scene.
void SetAudibilitySource(const eAudibilitySource* source);

bool IsFogOfWarOn();
// In [0, 1].
float GetAudibility(const Vector3& point, float minDistance, float maxDistance);

} // namespace Scene
