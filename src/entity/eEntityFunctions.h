// Free functions through which other modules act on entities without
// knowing their classes. A missing bone, definition or zone is a warning
// (where one is named below) and otherwise nothing. The free-place search
// keeps its lists between calls and is not re-entrant. Main thread.
#pragma once

#include "core/eVector.h"

class eEntity;

namespace Entity {

// A place near the point where the entity fits: the point itself when free,
// else the first free point (z 0) on square rings 1..50 around it with the
// entity's footprint radius as spacing. The exclusion circle (radius above
// 0.00001) keeps the footprint out of it.
bool FindFreePlace(eEntity& entity, Vector3& point, float exclusionRadius);

// An actor is destroyed: its tags hold "destroyed", or its "body" or
// "turret" component is destroyed, or broken without its part record.
bool IsDestroyed(const eEntity* entity);

} // namespace Entity
