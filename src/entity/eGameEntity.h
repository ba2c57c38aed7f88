// The game entity: every object on the battlefield that can be hit, moved,
// boarded, simulated or scripted; actors and humans derive from it.
//
// To the entity base it adds the convex volumes on its bones (eVolumes),
// the zones through which the spatial storages find it (its body box, its
// obstacle outline and named areas), the pluggable extenders, the
// interaction handler, the loose-body simulator, the place machinery, an
// obstacle id, tags with a scene-wide index and an event sender. A
// prototype, parsed from a definition, makes the eGeneric record that
// every instance of the definition shares (Props tags, measured size,
// collider profile, obstacle table, simulator id, hearing bias); instances
// copy or clone everything else. The optional parts (place link, placer,
// boarder, extender list) start on shared empty instances, so a plain
// object allocates nothing for them.
//
// The zones live in the scene's two spatial storages (kind 1 the main one,
// kind 2 the obstacles) while the entity's position is given; the obstacle
// zones are entered into the path network while the entity stands still.
// The text form, the reflected properties and the checksum part are in
// eGameEntitySerialize.cpp, the zones in eGameEntityZones.cpp, extenders,
// obstacles, signals and tags in eGameEntityParts.cpp. Main thread only.
#pragma once

#include "core/eQuantTimer.h"
#include "core/eSoftLink.h"
#include "core/eTags.h"
#include "entity/eColliderProfiles.h"
#include "entity/eDelivery.h"
#include "entity/eEntity.h"
#include "entity/physics/eStatusBar.h"
#include "entity/eVolume.h"
#include "geometry/spatial/eSpatialArea.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eBoundingObject;
class eBoundingHandler;
class eSDLReader;
class eSDLWriter;
class eSprite;
namespace Interaction {
class eEntityHandler;
class eEntityInfo;
} // namespace Interaction
namespace Physics {
class eBodySimulator;
}
namespace Scene {
struct eSignalRecord;
}
namespace Entity {
class eArmor;
class eBoarder;
class eExtender;
class eExtenderList;
class ePlaceLink;
class ePlacer;
struct eVisibilityPatch;
} // namespace Entity

class eGameEntity : public eEntity, public Entity::Delivery::eSender
{
public:
    // The kind bit typed interaction actions test (Interaction::eActionFor).
    static constexpr uint8_t kInteractionKind = KindGameEntity;
    enum eGameFlag : uint32_t {
        FlagObstacleFromVolumes = 0x1,
        FlagGrounded = 0x2,
        FlagStatic = 0x4,
        FlagStartedOnRequest = 0x8,
        FlagSimulating = 0x10,
        FlagSimulationAble = 0x20,
        FlagDisableLinked = 0x40,
        FlagSimulationState = 0x80,
        FlagFromPrototype = 0x100,
        // The same bit, read by the scene's signals: the entity listens.
        FlagListensForSignals = 0x100,
        // Told with message 19 when one of its reporting volumes is touched.
        FlagTouchReports = 0x200,
        FlagMassChanged = 0x400,
        FlagSimulatorMode = 0x800,
        FlagPillarFallen = 0x1000,
        FlagExplosive = 0x2000,
        FlagPathObstaclesIn = 0x4000,
        FlagImpregnability = 0x18000,
        FlagObstaclesOff = 0x20000,
        FlagDiscovered = 0x40000,
        FlagExamined = 0x80000,
        FlagStored = 0x200000,
        FlagHasRamVolume = 0x400000,
        FlagOpenForCrush = 0x800000,
        FlagCannonObstacles = 0x1000000,
        // A crew member walks from one place of the carrier to another.
        FlagCrewMoving = 0x100000,
    };
    static constexpr uint32_t kInitialGameFlags = 0x40002;
    static constexpr int kImpregnabilityShift = 15;

    // The game entity's messages besides the base's.
    enum eGameMessage : int32_t {
        MsgLinked = 13,
        MsgLeavingPlace = 14,
        MsgInventoryChanged = 16,
        MsgInventoryMoved = 17,
        MsgObstacleChanged = 18,
        MsgVolumeTouched = 19,
        MsgOccupantLinked = 20,
        MsgPlacesRefreshed = 23,
    };

    // The events passed to the extenders.
    enum eExtenderEvent : int {
        EventRefresh = 0,
        EventDescriptionRead = 1,
        EventDestroyed = 6,
        EventPlacement = 7,
        EventVisualState = 9,
        EventSignal = 10,
        EventQuant = 11,
        EventRender = 12,
        EventActive = 15,
        EventLinked = 17,
    };

    // Zone kinds: the bits of the proper and permit masks.
    enum eZoneKind : uint32_t { KindBody = 1, KindSensible = 2, KindParticle = 4, KindBodyBox = 16, KindObstacle = 0x40 };

    // One shape through which the entity is registered in a spatial storage.
    class eZone
    {
    public:
        enum eZoneFlag : uint32_t {
            FlagActive = 0x1,
            FlagStorageMask = 0x6,
            FlagStorageFlags = 0x8,
            FlagModeMask = 0x70,
            FlagHeap = 0x80,
            FlagOwnedWorld = 0x100,
            FlagBodyBlock = 0x200,
            FlagShapeSet = 0x400,
            FlagInterior = 0x800,
        };
        enum eMode : int { ModeStatic = 0, ModeMove = 1, ModeRotate = 2 };
        // The registration flags of an attached zone with bit 3 (bits 0, 2 and 5).
        static constexpr uint32_t kAttachedFlags = 37;

        eZone() = default;
        ~eZone();
        eZone(const eZone&) = delete;
        eZone& operator=(const eZone&) = delete;

        eZone& SetStorage(int kind);
        eZone& SetOwnership(bool heap, bool ownedWorld);
        eZone& SetStorageFlags(bool on);
        eZone& SetMode(int mode);
        // The local shape; a moving or rotating zone keeps its own world copy.
        eZone& SetShape(std::unique_ptr<eBoundingObject> shape);
        // SetShape, refusing a null shape for a zone that has none and may not
        // ("null volume for area").
        eZone& SetShapeChecked(std::unique_ptr<eBoundingObject> shape, const eSDLReader* reader = nullptr);
        eZone& SetMasks(uint32_t proper, uint32_t permit);
        eZone& Attach(eGameEntity* entity);
        eZone& SetName(const eTag& name);
        void CopyFrom(const eZone& prototype, eGameEntity* entity);

        int GetStorageKind() const { return int((flags & FlagStorageMask) >> 1); }
        int GetMode() const { return int((flags & FlagModeMask) >> 4); }
        bool IsActive() const { return (flags & FlagActive) != 0; }
        void SetActive(bool on) { flags = on ? (flags | FlagActive) : (flags & ~uint32_t(FlagActive)); }
        bool IsObstacle() const { return (registration.m_typeMask & KindObstacle) != 0; }
        bool IsInStorage() const { return registration.m_id >= 0; }
        eBoundingObject* GetWorldShape() const { return registration.m_object; }
        const eBoundingObject* GetLocalShape() const { return local.get(); }
        // Frees the shapes (the world copy, then the local one).
        void FreeShapes();

        uint32_t flags = 0;
        eSpatialArea registration;
        std::unique_ptr<eBoundingObject> local;
        std::unique_ptr<eBoundingObject> pathObstacle;
        int32_t pathId = -1;
        eTag name;
        eTags tags;

    private:
        std::unique_ptr<eBoundingObject> m_ownedWorld;
    };

    struct eObstacleEntry
    {
        eTag name;
        uint8_t id = 255;
    };

    // What every entity of one definition shares.
    class eGeneric : public eReferenced
    {
    public:
        // Takes the default collider profile (the fatal "no default collider profile" without one).
        eGeneric();

        // The interaction description and the load it came from
        // (Interaction::DescriptionOf fetches it again after a reload).
        const Interaction::eEntityInfo* interactionType = nullptr;
        uint32_t interactionGeneration = 0;
        eTags props;
        float size = -1.0f;
        Entity::eColliderRef collider;
        std::vector<eObstacleEntry> obstacles;
        eTag simulatorId{"generic"};
        float hearingBias = 0.0f;
    };

    eGameEntity();
    ~eGameEntity() override;
    static eEntity* Create();

    // ---- resource and text (eGameEntitySerialize.cpp)
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    eEntity* CreateInstance() const override { return new eGameEntity(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    void LoadKeyword(int32_t idOrPhase, eSDLReader& reader);
    // The game entity's part of a block as differences from the prototype.
    void SaveGameEntityPart(eSDLWriter& writer, const eGameEntity* prototype);
    const char* GetClassName() const override { return "game entity"; }
    void Describe() override;
    void SerializeState(eSyncer& syncer) override;
    void StartSimulationOnLoad();
    // The counters and static flag a saved game holds, once its load has
    // placed everything.
    void RestoreSavedCounters();
    static void ClearRestoredVelocities();
    static size_t RestoredVelocityCount();
    // An entity read before it had an id (the land) finds what its file
    // held under the id it is given.
    static void RenumberRestored(int16_t from, int16_t to);
    // A load of its own in the middle of play (a carried slot): it starts
    // with no restored physics entries and leaves none behind, and the
    // entries of a load around it are back as they were at its end.
    class eRestoredLoadScope
    {
    public:
        eRestoredLoadScope();
        ~eRestoredLoadScope();
        eRestoredLoadScope(const eRestoredLoadScope&) = delete;
        eRestoredLoadScope& operator=(const eRestoredLoadScope&) = delete;

    private:
        std::shared_ptr<void> m_outer;
    };

    // ---- the entity's operations
    void ApplyActive() override;
    void ApplyGroupMesh() override;
    void RefreshBoneNotify() override;
    void ApplyIgnoreSaturation() override;
    void ApplySaturation() override;
    float GetSize() const override;
    void Render(Render::ePipeline* pipeline) override;
    bool IsInFog() override;
    void LatchFogMark() override;
    // The entities linked into this one, and theirs, latch again.
    void LatchLinkedFogMarks();
    int GetFogState() override;
    void Collide() override;
    void Quant() override;
    bool WantsQuant() override;
    void Refresh() override;
    void UpdatePlacement(int reason, intptr_t argument) override;
    void UpdatePlacementAll() override;
    // Placed on the ground (a fallen pillar): on the terrain, lying along a
    // given direction; otherwise the entity's own placement rules.
    void ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    bool SavesPlacementWithBody() const override { return IsSimulating() && m_simulator; }
    void OnMessage(const eMessage& message) override;
    float GetNearClipFade(const Box3* box) override;
    const eLODClass* GetLODControl() override;
    // ---- added operations
    virtual void OnStaticChanged();
    virtual void UpdateAreasAndSimulator();
    virtual void NotifySimulator();
    virtual void LeaveMovingRegistry();
    virtual uint32_t GetHighlightColor();
    // The renderer's highlight mode for this entity's draw (-1 none); what
    // an actor carries takes the actor's.
    virtual int GetHighlightMode();
    virtual Vector3 GetCarrierVelocity();
    virtual void CopyZonesFrom(const eGameEntity& prototype, bool rebuild);
    virtual bool CanSimulate();
    virtual void RebuildAreas();
    virtual void OnSignal(const Scene::eSignalRecord& signal);
    virtual void OnVolumeCreated(Entity::eVolume& volume) { (void)volume; }
    virtual void GetModifierFiles();

    // ---- flags
    uint32_t GetGameFlags() const { return m_gameFlags; }
    bool HasGameFlag(uint32_t flag) const { return (m_gameFlags & flag) != 0; }
    // The written mark of a scene file being saved.
    void SetStoredMark(bool on) { SetGameFlag(FlagStored, on); }
    bool IsStatic() const { return HasGameFlag(FlagStatic); }
    bool IsGrounded() const { return HasGameFlag(FlagGrounded); }
    bool IsSimulating() const { return HasGameFlag(FlagSimulating); }
    void SetStatic(bool on);
    void SetGrounded(bool on);
    int GetImpregnability() const { return int((m_gameFlags & FlagImpregnability) >> kImpregnabilityShift); }
    void SetImpregnability(int value);
    bool IsDiscovered() const;
    void SetDiscovered(bool on) { SetGameFlag(FlagDiscovered, on); }
    void SetExamined(bool on) { SetGameFlag(FlagExamined, on); }
    void SetExplosive(bool on) { SetGameFlag(FlagExplosive, on); }
    // A crewed gun deployed to fire: its obstacle zones follow the barrel.
    void SetCannonDeployed(bool on) { SetGameFlag(FlagCannonObstacles, on); }
    bool IsListening() const { return HasGameFlag(FlagListensForSignals); }
    void SetListening(bool on) { SetGameFlag(FlagListensForSignals, on); }
    // Seated in an open-for-crush place: vehicles may drive over it.
    void SetOpenForCrush(bool on) { SetGameFlag(FlagOpenForCrush, on); }
    void SetCrewMoving(bool on) { SetGameFlag(FlagCrewMoving, on); }

    // ---- simulation (the physics side)
    // Starts when the entity may be simulated and does not simulate yet.
    bool StartSimulation(bool request, const char* reason);
    void StopSimulation();
    // Touching the other gives this entity no contact (NoContactsAtAll,
    // NoContactWith, pushing actors, pushing broken ones).
    bool IgnoresContactWith(const eGameEntity& other) const;
    Vector3 GetVelocity();
    Physics::eBodySimulator* GetSimulator() const { return m_simulator.get(); }
    void SettleOnGround();
    void WakeRestingEntities();
    void AddRestingEntity(eGameEntity& entity);
    // Forgets the bodies listed at rest on this one that are not among these
    // (a carried slot's list may name bodies left behind, by ids that are
    // others' in the next mission).
    void KeepRestingEntitiesAmong(const std::vector<eEntity*>& entities);
    bool IsInWater() const { return HasGameFlag(FlagSimulatorMode); }
    // The in-water flag; a change reaches the simulator's mode.
    void SetInWater(bool on);
    // Whether the body touches the ground or water: its obstacle areas follow.
    void SetTouching(bool on);
    // Physics allowed (the definition's "Able"): without it the entity never simulates.
    void SetSimulationAble(bool on) { SetGameFlag(FlagSimulationAble, on); }
    // Later placements put the entity on the terrain (a fallen pillar).
    void SetPlacedOnGround(bool on);
    // The other is active, alive, of a kind this profile collides with, and
    // not hung on a bone unless open for crush.
    bool CollidesWith(const eGameEntity& other) const;
    void AddCarriedLoad(float mass) { m_carriedLoad += mass; }
    float GetCarriedLoad() const { return m_carriedLoad; }

    // ---- mass
    void SetMass(float mass);
    void UpdateMass();
    float GetOwnMass() const { return m_mass; }
    float GetInventoryMass() const { return m_inventoryMass; }

    // ---- parts
    Entity::eVolumes& GetVolumes() { return m_volumes; }
    const Entity::eVolumes& GetVolumes() const { return m_volumes; }
    eGeneric& GetGeneric() const { return *m_generic; }
    bool HasGeneric() const { return m_generic.Get() != nullptr; }
    Interaction::eEntityHandler* GetInteraction() const { return m_interaction.get(); }
    Interaction::eEntityHandler& CreateInteractionHandler();
    // Both give the handler it has, made when missing (never replaced).
    Interaction::eEntityHandler& EnsureInteractionHandler()
    {
        return m_interaction ? *m_interaction : CreateInteractionHandler();
    }
    Entity::ePlaceLink& GetPlaceLink() const { return *m_placeLink; }
    Entity::ePlacer& GetPlacer() const { return *m_placer; }
    Entity::eBoarder& GetBoarder() const { return *m_boarder; }
    Entity::eExtenderList& GetExtenders() const { return *m_extenders; }
    Entity::eStatusBar& GetStatusBar() { return m_statusBar; }
    // The entity's own armour, or null; GetArmor answers the shared empty one then.
    Entity::eArmor* GetOwnArmor() const { return m_armour.get(); }
    Entity::eArmor& GetArmor() const;
    // The entity's own armour, made as a copy of the shared empty one when
    // it has none: writing the shared one would change every such entity.
    Entity::eArmor& MakeOwnArmor();
    Entity::eVisibilityPatch* GetVisibilityPatch() const { return m_visibilityPatch.get(); }
    void CreatePlaceLink();
    void CreatePlacer();
    bool IsLinked() const;
    eGameEntity* GetCarrier() const;
    uint16_t GetTerrainType() const { return m_terrainType; }
    int16_t GetPlacementCounter() const { return m_placementCounter; }
    int16_t GetMotionlessCounter() const { return m_motionlessCounter; }
    int32_t GetMotionlessTime() const { return m_motionlessTime; }
    void UpdateVisibilityPatch(bool force);
    void EnsureVisibilityPatch();

    // ---- extenders, obstacles, signals, tags (eGameEntityParts.cpp)
    Entity::eExtender* FindExtender(const eTag& name) const;
    Entity::eExtender* GetOrCreateExtender(const eTag& name);
    void LoadExtender(eSDLReader& reader, const eTag& name);
    void NotifyExtenders(int event, intptr_t parameter = 0);
    void SetObstacle(const eTag& name);
    uint8_t GetObstacleId() const { return m_obstacleId; }
    const eQuantTimer& GetCheckDeadline() const { return m_checkDeadline; }
    const eTags& GetTags() const { return m_tags; }
    void SetTags(const eTags& tags);

    // ---- zones (eGameEntityZones.cpp)
    void RefreshZone(eZone& zone);
    void RefreshZones();
    void SetZonesActive(bool active);
    void SetZonesActiveByTags(const eTags& tags, bool active);
    void SetObstaclesActive(bool active);
    // The first volume whose points pass the obstacle height test makes the
    // entity an obstacle; false when none does.
    bool IsObstacleByVolumes();
    void EnableZones(bool on, bool byProper, bool byPermit);
    void EnableObstacleZones(bool on);
    void ApplyObstacleId();
    eZone* FindObstacleZone() const;
    eZone* FindZone(const eTag& name) const;
    static float ObstacleDistance(const std::vector<eZone*>& zones, const eGameEntity& other);
    void CreateObstacleZone();
    void UpdateObstacleZone(bool force);
    void RemoveObstacleZones();
    void BuildBodyZone();
    void RefreshBodyZone();
    void SetBodyBox(const Box3& box);
    // A loaded game's measured body box and volume check, over what the
    // spawn measured: the running game measures them every 0.15 s only.
    void RestoreLoadedBody();
    void ComputeBodyBox(eBoundingHandler& box);
    void ComputeSize(bool force);
    void FreeZone(eZone& zone);
    void FreeZones();
    void SetPathObstacles(bool on);
    // Whether a loaded game had this entity's obstacles in the path
    // networks: as saved, or by the static flag for saves without it.
    bool SavedPathObstaclesIn() const { return m_savedPathObstacles < 0 ? IsStatic() : m_savedPathObstacles != 0; }
    // Whether its save said so itself (a save without the word loads as
    // such saves always did: by what the network build finds).
    bool HasSavedPathObstacles() const { return m_savedPathObstacles >= 0; }
    void RefreshPathObstacles();
    void UpdatePathObstacles(int value);
    // For the path network: the zone whose world shape it is, with its clone
    // (made when missing) and its path-id slot; false when none matches.
    bool GetPathObstacle(const eBoundingObject* world, eBoundingObject*& clone, int32_t*& pathId);
    eZone& GetBodyZone() { return m_bodyZone; }
    const std::vector<eZone*>& GetZones() const { return m_zones; }
    // Reads a zone block ({Body ...}, {Obstacle ...}, {Area ...}).
    void ReadZone(int32_t keyword, eSDLReader& reader);
    static uint32_t ReadZoneMask(uint32_t allowed, eSDLReader& reader);

    static eSDLKeywordList GameKeywords();

protected:
    void SetGameFlag(uint32_t flag, bool on)
    {
        m_gameFlags = on ? (m_gameFlags | flag) : (m_gameFlags & ~flag);
    }

private:
    // After a write into the tags that bypasses SetTags: an entity whose set
    // became empty leaves the index, which must never outlive it.
    void LeaveTagIndexWhenUntagged();
    bool MaySimulate() const;
    // The simulator made on first need (its body to be set up), then its
    // body set up while the mass changed.
    void MakeSimulator();
    void SetUpSimulator();
    void OnSimulationMessage(bool started);
    void DestroyRequest();
    void FinalRemoval();
    bool ObstacleHeightTest(const std::vector<Vector3>& points) const;
    // The obstacle shape from the obstacle volumes, in the frame chosen by aligned.
    std::unique_ptr<eBoundingObject> BuildObstacleShape(bool& aligned);
    // A saved game's obstacle outline from the volumes in place of the one
    // the load measured (null: the zone is off).
    void TakeObstacleShape(std::unique_ptr<eBoundingObject> shape, int mode);
    void PushZone(eZone* zone) { m_zones.push_back(zone); }
    // Takes a made extender into the list, its owner set.
    void AdoptExtender(Entity::eExtender* made);
    void ReadSimulation(eSDLReader& reader);
    void ReadObstacleId(eSDLReader& reader);
    void ReadVolume(eSDLReader& reader);
    void WriteImpregnability(eSDLWriter& writer) const;
    void Clone();

    // What every quant and checksum reads comes first, in few cache lines.
    uint32_t m_gameFlags = kInitialGameFlags;
    int16_t m_placementCounter = 0;
    int16_t m_motionlessCounter = 0;
    int32_t m_motionlessTime = 0;
    // A loaded game's word on its path obstacles (-1: none said).
    int8_t m_savedPathObstacles = -1;
    int16_t m_zonesCounter = -1;
    uint16_t m_terrainType = 0;
    std::unique_ptr<Interaction::eEntityHandler> m_interaction;
    std::unique_ptr<Physics::eBodySimulator> m_simulator;
    Entity::eVolumes m_volumes;
    eTags m_tags;
    eRefPtr<eGeneric> m_generic;
    std::unique_ptr<Entity::eVisibilityPatch> m_visibilityPatch;
    Entity::ePlaceLink* m_placeLink;
    Entity::ePlacer* m_placer;
    Entity::eBoarder* m_boarder;
    Entity::eExtenderList* m_extenders;
    std::unique_ptr<Entity::eArmor> m_armour;
    int32_t m_slotHints[2] = {-1, -1};
    eZone m_bodyZone;
    std::vector<eZone*> m_zones;
    float m_inventoryMass = 0.0f;
    float m_mass = 1.0f;
    float m_carriedLoad = 0.0f;
    uint8_t m_obstacleId = 255;
    eQuantTimer m_checkDeadline;
    // Read with the check's beat, until RestoreLoadedBody.
    struct eLoadedBody
    {
        Box3 box;
        bool moved = false;
    };
    std::unique_ptr<eLoadedBody> m_loadedBody;
    Entity::eStatusBar m_statusBar;
    std::vector<SoftLink<eGameEntity>> m_resting;
};

namespace Entity {

// The entity's vitality extender, from the vitality slot of its list; null
// for a null entity and one that has none.
eExtender* GetVitality(const eGameEntity* entity);
// Dead (state bit 0), or with includeDowned downed (bit 2).
bool IsDead(const eGameEntity* entity, bool includeDowned);
// The entity's stuff extender holds an item (an item lying in the world).
bool HoldsItem(const eGameEntity& entity);

// What the views see of the game entity being drawn; the neutral values
// outside a draw.
struct eDrawContext
{
    int highlightValue = -1;
    std::string highlightName;
    uint32_t highlightColour = 0;
    uint32_t skeletonValue = 0;
};
const eDrawContext& DrawContext();
// The highlight kind of the entity about to be drawn (an actor's side); the
// game entity's draw ends with the neutral context again.
void SetDrawHighlightValue(int value);

// dbg_signal, dbg_volumes, mp_syncLevel, dbg_volumeMatrixLoad.
extern Core::eConsoleVarOf<int> dbg_signal;
extern Core::eConsoleVarOf<int> dbg_volumes;
extern Core::eConsoleVarOf<int> mp_syncLevel;
extern Core::eConsoleVarOf<int> dbg_volumeMatrixLoad;

// The game-entity type "game_entity", its keyword lists, the console
// variables and the answers it gives the entity base.
void RegisterGameEntityModule();
void ReleaseGameEntityModule();

} // namespace Entity

namespace Scene {

// The tagged game entities whose tags hold every given tag (all for an
// empty set), in index order; valid until the next query.
const std::vector<eGameEntity*>& FindEntitiesByTags(const eTags& tags);
const std::vector<eGameEntity*>& FindEntitiesByTag(const eTag& tag);
void CollectEntityTags(eTags& tags);
// The index itself (tests) and its reset.
const std::vector<eGameEntity*>& TaggedEntities();
void ResetTaggedEntities();
// Joins at the end (once) and leaves, keeping the others' order.
void AddTaggedEntity(eGameEntity* entity);
void RemoveTaggedEntity(eGameEntity* entity);

} // namespace Scene

namespace IntVector {
bool Equals(const std::vector<int32_t>& a, const std::vector<int32_t>& b);
}
