// What entities reach of the modules above them, until those exist: the
// scene's active list, sweep flag, manager value, land entity and id table;
// players' colours and map limits; the game entity's extenders, places and
// tags; the actor and human labels; the skeleton switch of "SkeletonSrc";
// the sector fog of war and the game control's selection and highlight
// switches.
//
// Each entry is installed by its owner at start-up; one not installed gives
// the neutral answer written beside it: no scene lists, no players, no
// sectors (so while a scene runs every entity lies in no active sector: in
// fog), no game control (nothing selected or held, every highlight switch off).
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class eEntity;
class eTag;
struct Box3;
struct Vector3;

namespace Entity {

struct eEntityServices
{
    // ---- scene
    // Sets the entity's in-active-list bit and adds it to the list once. Nothing
    void (*addActiveEntity)(eEntity& entity) = nullptr;
    // Tells the scene that its next quant sweeps dead entities. Nothing
    void (*setSweepFlag)() = nullptr;
    // The manager value the scene gives run-time entities. 0
    int (*currentManagerValue)() = nullptr;
    // The scene's land entity. None
    const eEntity* (*landEntity)() = nullptr;
    // A new entity of a definition standing at the position, facing the direction, spawned into the scene.
    eEntity* (*spawnEntity)(const std::string& definition, const Vector3& position, const Vector3& direction) = nullptr;
    // The live entity of an id. None
    eEntity* (*findEntityById)(uint16_t id) = nullptr;
    // An actor's player colour (ARGB). The marker default
    uint32_t (*playerColor)(const eEntity& actor) = nullptr;
    // The box reaches outside the current player's map limits. False
    bool (*outsideMapLimits)(const Box3& box) = nullptr;
    // Registers a run-time entity with the scene and gives it its id. False (no scene)
    bool (*registerEntity)(eEntity& entity) = nullptr;
    // Replaces the entity's skeleton by the one of a definition ("SkeletonSrc"). Nothing
    void (*setSkeleton)(eEntity& entity, const std::string& definition) = nullptr;
    // The scene's entities, in list order. None
    void (*sceneEntities)(std::vector<eEntity*>& out) = nullptr;
    // Enters the entity into the scene's decal-receiver list, or takes it out. Nothing
    void (*addDecalReceiver)(eEntity& entity, bool add) = nullptr;

    // ---- game entities, actors, humans
    // The game entity carries an item with a non-zero item record. False
    bool (*carriesItem)(const eEntity& entity) = nullptr;
    // The game entity's generic tags hold "vehicle". False
    bool (*isVehicle)(const eEntity& entity) = nullptr;
    // The game entity sits in a place of another entity. False
    bool (*isLinked)(const eEntity& entity) = nullptr;
    // An actor's id text, and a human's own name. "0" and empty
    std::string (*actorIdText)(const eEntity& actor) = nullptr;
    std::string (*humanName)(const eEntity& human) = nullptr;
    // Gives a human its model (the model tag and the options). Nothing
    void (*setHumanModel)(eEntity& human, const eTag& model, int options) = nullptr;
    // The state of an actor's named component (0 whole, 1 broken, 2 destroyed,
    // -1 none) and whether its attached part record is null. -1
    int (*componentState)(const eEntity& actor, const char* name, bool& partless) = nullptr;
    // An actor's chassis accepts standing at the point. True
    bool (*chassisAccepts)(const eEntity& actor, const Vector3& point) = nullptr;
    // An actor's chassis refuses one of its two fall tests. False
    bool (*chassisRefusesFall)(const eEntity& actor) = nullptr;
    // A clone of an actor takes the original's selection marker and selected weapon place. Nothing
    void (*cloneActorState)(const eEntity& original, eEntity& clone) = nullptr;

    // ---- sector fog of war
    // No active sector of the fog contains the box's centre within its sphere:
    // the box lies in fog (the sector fog's own name for the test). True while a scene runs
    bool (*isEntityVisible)(const Box3& box) = nullptr;
    // The fog of war is active for the current player. False
    bool (*fogOfWarActive)() = nullptr;

    // ---- game control
    // Highlight switches 0 silhouettes, 1 corpses, 2 items lying in the world. False
    bool (*highlightSwitch)(int which) = nullptr;
    // The selection in order. Empty
    void (*selection)(std::vector<eEntity*>& out) = nullptr;
    // The unit under direct control, or the only selected actor. None
    eEntity* (*activeEntity)() = nullptr;
    // The game control holds the entity among its controlled or referenced units. False
    bool (*holdsEntity)(const eEntity& entity) = nullptr;
};
eEntityServices& EntityServices();
// Every entry back to not installed (tests).
void ResetEntityServices();

// The neutral answers above, for callers.
void AddActiveEntity(eEntity& entity);
void SetSweepFlag();
int CurrentManagerValue();
const eEntity* LandEntity();
eEntity* FindEntityById(uint16_t id);
bool OutsideMapLimits(const Box3& box);
bool IsEntityVisible(const Box3& box);
bool FogOfWarActive();
bool HighlightSwitch(int which);
void Selection(std::vector<eEntity*>& out);
eEntity* ActiveEntity();
bool HeldByGameControl(const eEntity& entity);
bool RegisterSpawnedEntity(eEntity& entity);
void SetHumanModel(eEntity& human, const eTag& model, int options);
int ComponentState(const eEntity& actor, const char* name, bool& partless);
bool ChassisAccepts(const eEntity& actor, const Vector3& point);
bool ChassisRefusesFall(const eEntity& actor);
// The scene's entities whose active state bit (0x20) is set.
void ActiveEntities(std::vector<eEntity*>& out);
void AddDecalReceiver(eEntity& entity, bool add);

// The colour of the editor marker when no player colour applies.
inline constexpr uint32_t kMarkerColor = 0xff00ffffu;

} // namespace Entity
