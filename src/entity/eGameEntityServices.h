// What game entities reach of the modules above them, until those exist:
// the inventory's mass and checksum part, the visibility heightmap's patch
// of an entity, the path network's obstacles and obstacle classes, the
// cover cache, the registry of moving entities, the mission's modifiers,
// what the vitality, stuff and cannon extenders (made above) answer, the
// game control's highlighted entity.
//
// Each entry is installed by its owner at start-up; one not installed gives
// the neutral answer written beside it. The blocks of parts that are not
// built yet ("Placer", "Boarder", "Interaction") are skipped, each
// with one warning naming the file. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class eBone;
class eBoundingObject;
class eEntity;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSyncer;
class eTag;
struct Vector3;

namespace Entity {

class eExtender;

// The entity's patch of the visibility heightmap: the cells its sight-
// blocking volumes raise, each with what the grid held before it was
// written. The sensing module builds, places and lifts it.
struct eVisibilityPatch
{
    struct eCell
    {
        int32_t cx = 0, cy = 0;
        uint8_t level = 0;
        int32_t kind = 0;
        uint8_t savedLevel = 0;
        int32_t savedKind = 0;
    };
    std::vector<eCell> cells;
    // The entity's placement counter at the last build; -1 before the first.
    int16_t placementStamp = -1;
    // Out of the grid for one sight test.
    bool lifted = false;
    bool placed = false;
    // Narrower than half a grid cell both ways: never written into the grid.
    bool small = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The grid's count of writes when the patch was last written: later
    // patches have larger numbers.
    uint32_t order = 0;
    // The cells came from a saved game, built where the entity stood then:
    // updates up to the load's first forced one keep them (building anew
    // would take the pose the load has).
    bool restored = false;
};

struct eGameEntityServices
{
    // ---- inventory
    // Total mass of the entity's inventory box. 0
    float (*inventoryMass)(const eGameEntity& entity) = nullptr;
    // The inventory manager's part of the checksum. Nothing
    void (*writeInventoryState)(const eGameEntity& entity, eSyncer& syncer) = nullptr;

    // ---- sensing
    // Patches the visibility heightmap with the entity's volumes. Nothing
    void (*updateVisibilityPatch)(eGameEntity& entity, eVisibilityPatch& patch, bool force) = nullptr;
    // Takes the patch out of the heightmap. Nothing
    void (*removeVisibilityPatch)(eVisibilityPatch& patch) = nullptr;
    // Patch updates are held back. False
    bool (*patchUpdatesHeld)() = nullptr;

    // ---- path planning and cover
    // The position of an obstacle class name in the path network's table. 255
    uint8_t (*obstacleClassId)(const eTag& name) = nullptr;
    // Enters an obstacle shape (of the entity, or of none: a fire) and
    // answers its path id. -1
    int32_t (*addPathObstacle)(const eBoundingObject& shape, eGameEntity* entity, uint8_t obstacleId) = nullptr;
    // Removes an entered obstacle by its path id. Nothing
    void (*removePathObstacle)(int32_t pathId) = nullptr;
    // Hands a value to an entered obstacle. Nothing
    void (*updatePathObstacle)(int32_t pathId, int value) = nullptr;
    // Marks the cover-cache sectors under the entity's zones for update. Nothing
    void (*coverChanged)(eGameEntity& entity) = nullptr;
    // Removes every record of the entity from the scene's moving registry. Nothing
    void (*leaveMovingRegistry)(eGameEntity& entity) = nullptr;

    // ---- mission
    // Applies the mission's modifier files that match the entity. Nothing
    void (*applyModifiers)(eGameEntity& entity) = nullptr;

    // ---- game control
    // The entity the game control highlights, with its highlight value and
    // name text. None
    const eEntity* (*highlightedEntity)(int& value, std::string& name) = nullptr;

    // ---- extender kinds of the modules above
    // A vitality extender's state word (bit 0 dead, 1 incapacitated, 2 downed). 0
    uint32_t (*vitalityState)(const eExtender& vitality) = nullptr;
    // A stuff extender holds an item. False
    bool (*stuffHoldsItem)(const eExtender& stuff) = nullptr;
    // The bone a "cannon" extender turns, which its entity's obstacle zones follow. None
    eBone* (*cannonBone)(const eExtender& cannon) = nullptr;
    // A "cannon" extender lets its gun move (not disabled, not towed, with
    // move workers, not firing in a stationary mode). Not installed: the
    // chassis takes the gun for one without the extender
    bool (*cannonCanMove)(const eExtender& cannon) = nullptr;
    // A "cannon" extender's state (0 fire, 1 move, 2 trailing). 0
    int (*cannonState)(const eExtender& cannon) = nullptr;

    // ---- what the extenders ask of actors, weapons and the mission
    // The actor's id-release flag (set while it is deleted or changes its id). False
    bool (*actorIdRelease)(const eGameEntity& actor) = nullptr;
    // The actor's current weapon place is aimed. False
    bool (*currentPlaceAimed)(const eGameEntity& actor) = nullptr;
    // The world position of the mission waypoint of that name. False (no waypoint)
    bool (*waypointPosition)(const eTag& name, Vector3& position) = nullptr;
    // The waypoint's weighted random choice among its links. Empty
    eTag (*nextWaypoint)(const eTag& name) = nullptr;
    // The actor's breakable components whose look changed rebuild it now
    // (the slicer copies bones as they look). Nothing
    void (*updatePendingComponents)(eGameEntity& actor) = nullptr;
};
eGameEntityServices& GameEntityServices();
void ResetGameEntityServices();

// Skips the rest of a block whose reader is not built yet, with one warning
// naming the file and line.
void SkipUnreadBlock(eSDLReader& reader, const char* keyword);

} // namespace Entity
