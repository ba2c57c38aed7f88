// Free functions through which other modules act on entities without
// knowing their classes. A missing bone, definition or zone is a warning
// (where one is named below) and otherwise nothing. The free-place search,
// the decal refit and the standing-entities snapshot keep their lists
// between calls and are not re-entrant. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"
#include "core/eVector.h"
#include "geometry/eMatrix.h"

#include <string>
#include <vector>

class eBoundingArea;
class eEntity;
struct Box2;

namespace Entity {

// Shows or hides the named bone and its subtree (bit 1 of the bone flags).
void SetBoneVisible(eEntity* entity, const eTag& bone, bool visible);

// One of the two carries the other, through any number of carriers.
bool AreLinked(const eEntity* a, const eEntity* b);

// The entity is of the kind ("human", "vehicle", "tank", "nocover"...): its
// definition's Props name it, or its mission or a script gave it the tag.
// False for anything but a game entity.
bool HasKindTag(const eEntity* entity, const eTag& tag);

// An actor is destroyed: its tags hold "destroyed", or its "body" or
// "turret" component is destroyed, or broken without its part record.
bool IsDestroyed(const eEntity* entity);

// Instances every view of the definition's skeleton (sprite, particle,
// light and poly views) onto the entity's named bone, each named viewName.
void AddView(eEntity* entity, const std::string& definition, const eTag& viewName, const eTag& bone);

// Starts the entity's simulation and pushes its body at the world point;
// false when the entity does not simulate.
bool ImpulsiveForce(eEntity* entity, const Vector3& point, const Vector3& impulse);

// Actions on the views named viewName (all when empty) below the named bone
// (the whole skeleton when empty): 0 start and restart, 1 stop and restart,
// 2 stop, 3 show, 4 hide.
enum eViewAction : int { ViewStart = 0, ViewStopRestart = 1, ViewStop = 2, ViewShow = 3, ViewHide = 4 };
void ProcessView(eEntity* entity, int action, const eTag& viewName, const eTag& bone);

// A copy of the entity at the position, facing as it does; a game entity's
// occupants are cloned into the same places of the copy.
eEntity* Clone(eEntity& entity, const Vector3& position);
// The "Clone" function: a copy at a free place near the entity; a game
// entity, or null.
eEntity* CloneNearby(eEntity& entity);

// A place near the point where the entity fits: the point itself when free,
// else the first free point (z 0) on square rings 1..50 around it with the
// entity's footprint radius as spacing. The exclusion circle (radius above
// 0.00001) keeps the footprint out of it.
bool FindFreePlace(eEntity& entity, Vector3& point, float exclusionRadius);

// Knocks the entity over: nothing when it simulates or is linked; a human
// falls through its interaction; any other entity starts simulating with a
// random spin of up to 30 degrees a second about a level axis.
void Falldown(eEntity* entity);

// While the scene is loaded: re-projects the ground decals of the entities
// whose view boxes meet the area; the number of entities refitted.
int RefitViewsInArea(const Box2& area);

// Replaces the entity's skeleton by an instance of the definition's; with
// keepPose the bones the two share keep their world matrices.
void SetSkeleton(eEntity* entity, const std::string& definition, bool keepPose);

// The entities standing on a piece of land, with their placements relative
// to the ground, so that they can be put back after the land moved.
class eStandingEntities
{
public:
    eStandingEntities() = default;
    // Every active entity whose skeleton's view box meets the area, but the
    // one to skip (a structure the land belongs to).
    explicit eStandingEntities(const eBoundingArea& area, const eEntity* skip = nullptr);
    // Entities with a land extender of their own, and linked game entities, are left out.
    void Add(eEntity* entity);
    // Puts every entity back by its record and empties the lists. A restore
    // within a restore (a land the restore moved) puts its own back too; past
    // eight nested ones the innermost lists are only emptied.
    void Restore();
    const std::vector<SoftLink<eEntity>>& Entities() const { return m_entities; }

private:
    // An entity that goes before the restore is skipped.
    std::vector<SoftLink<eEntity>> m_entities;
    std::vector<Matrix34> m_relative;
};

// Installs the skeleton source hook and the decal refit of the mesh services.
void RegisterEntityFunctions();
void ReleaseEntityFunctions();

} // namespace Entity
