// The actor: the game entity that takes orders. Soldiers, crewed guns and
// vehicles are actors (the soldier class eHuman derives from it).
//
// An actor owns its parts (state machine, brain, sensor, weaponry, chassis,
// cover; eActorParts.h) and its breakable components (eActorComponent.h),
// belongs to one player (0..17, 255 none), shows itself as a mask player,
// keeps a per-player reveal state that fades over 300 ms, a set of named
// abilities and a selection marker. Once per quant the scene calls Quant,
// which steps the parts in a fixed order under the "scene:quant:actor"
// frames; orders enter only through AddOrder, which takes the order in
// every outcome (a refused one is released and deleted at once: the caller
// must not touch it again). Parts that are missing are the shared inert
// instances, so no call tests for null. Text form, copy, reflection and the
// checksum are in eActorSerialize.cpp, abilities, sides and selection in
// eActorSelection.cpp, the reveal state in eActorReveal.cpp. What the actor
// needs of the scene and the interaction tables comes through
// Actor::ActorServices(), of the game control through ControlServices().
// Main thread, inside quants; nothing is locked.
#pragma once

#include "core/eTags.h"
#include "entity/eGameEntity.h"
#include "entity/eTaggedFlags.h"
#include "units/eActorParts.h"

#include <array>
#include <cstdint>
#include <vector>

class eSpriteView;
class eSyncer;

namespace Interaction {
class eInfo;
class eEntityInfo;
} // namespace Interaction

namespace Actor {
class eFsm;
struct eComponent;
struct eAbilityFamily
{
};
} // namespace Actor

using eActorAbilities = eTaggedFlags<32, Actor::eAbilityFamily>;

struct eOrderQuery;

class eActor : public eGameEntity, public eOrdered
{
public:
    enum eActorFlag : uint32_t {
        FlagPatherMask = 0xFF,
        FlagOperatable = 0x100,
        FlagMarkerDeferred = 0x200,
        FlagReleaseMark = 0x400,
        FlagCapturedByUser = 0x800,
        FlagAutoOperatable = 0x1000,
        FlagManualControl = 0x2000,
        FlagInVisor = 0x4000,
        FlagSelected = 0x20000,
        FlagBreedTag = 0x40000,
    };

    // The actor's own messages besides the game entity's.
    enum eActorMessage : int32_t {
        MsgTerrainChanged = 11,
        MsgBoxChanged = 16,
        MsgHolderChanged = 17,
        MsgChassisNotice = 19,
        MsgRefreshMarker = 21,
        MsgMotionChanged = 22,
        MsgStateChanged = 23,
        MsgOperatableChanged = 24,
        MsgWeaponryChanged = 25,
        MsgCarriedChanged = 26,
        MsgChassisNotice2 = 29,
        MsgReload = 37,
    };
    // MsgOperatableChanged's first value when a saved game's load set the state.
    static constexpr intptr_t kOperatableLoaded = 1;

    // The engine events the focused actor sends the interface.
    enum eFocusEvent : int32_t {
        EventBox = 1001,
        EventCarried = 1002,
        EventWeaponry = 1003,
        EventState = 1004,
        EventHolder = 1006,
    };

    static constexpr uint8_t kNoPlayer = 255;
    static constexpr uint8_t kInteractionKind = KindActor;
    static constexpr int kRevealPlayers = 18;
    static constexpr int32_t kFadeTime = 300;

    struct OrderMode
    {
        int32_t flags = 0;
        int32_t delay = 0;
        // 0 to 1 s, from the current generator ("rnd:a.aom.sd").
        void SetRandomDelay();
    };

    struct RevealEntry
    {
        int16_t observers = 0;
        bool visible = false;
        int32_t changedAt = 0;
        int32_t revealUntil = 0;

        // The mirrored start of a running fade keeps the level continuous.
        void SetVisible(bool on, int32_t now);
    };

    struct RevealState
    {
        float level = 1.0f;
        int32_t levelTime = -1;
        int32_t nextUpdate = 0;
        std::array<RevealEntry, kRevealPlayers> entries{};

        float GetLevel(int player);
        bool IsSeenBy(int player) const;
        void RevealFor(int player, int32_t duration);
        void ChangeObservers(int player, bool seen);
        void Update();
        void Evaluate(int player);
    };

    eActor();
    ~eActor() override;
    static eEntity* Create();
    static eActor* Cast(eEntity* entity)
    {
        return entity && (entity->GetKind() & KindActor) ? static_cast<eActor*>(entity) : nullptr;
    }
    static const eActor* Cast(const eEntity* entity)
    {
        return entity && (entity->GetKind() & KindActor) ? static_cast<const eActor*>(entity) : nullptr;
    }

    // ---- resource and text (eActorSerialize.cpp)
    eEntity* CreateInstance() const override { return new eActor(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    void Save(eSDLWriter& writer, int mode) override;
    void SaveBrain(eSDLWriter& writer);
    const char* GetClassName() const override { return "actor"; }
    void Describe() override;
    void SerializeState(eSyncer& syncer) override;
    void CopyActorPart(const eActor& prototype);

    // ---- the entity's operations
    void Quant() override;
    bool WantsQuant() override;
    // A kind's own per-quant step, at the end of the actor's while the actor
    // is still held and alive.
    virtual void QuantOwn() {}
    void Refresh() override;
    void UpdatePlacement(int reason, intptr_t argument) override;
    void OnMessage(const eMessage& message) override;
    void Render(Render::ePipeline* pipeline) override;
    bool IsInFog() override { return IsFogged(); }
    // The entity's fog flag (state bit 18) as the actor recomputes it.
    void LatchFogMark() override { UpdateFogFlag(); }
    uint32_t GetHighlightColor() override;
    Vector3 GetCarrierVelocity() override;
    void OnSignal(const Scene::eSignalRecord& signal) override;
    void ApplyActive() override;
    // With a chassis, the chassis places the actor; one that declines (the
    // inert kind) leaves it to the game entity.
    void ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction) override;
    // The areas changed: the cover cache and marks, then the chassis.
    void OnStaticChanged() override;
    // The modifier files, then the vehicle's bullet difficulty.
    void GetModifierFiles() override;

    // ---- the actor's own virtual operations
    virtual void SetPlayer(uint8_t player);
    virtual void OnSelectionChanged();
    virtual void OnDamaged(uint32_t hitFlags, eEntity* source);
    // A hit the interaction reports: the sensors learn of it (with the
    // effector when the info names an actor) and the extenders hear it.
    virtual void OnHit(const Interaction::eInfo& info);
    // Multiplies the value by the difficulty factor of that number for the
    // actor's side; a vehicle's factor 5 also takes factor 6.
    virtual void ApplyDifficultyFactor(int index, float& value);
    float DifficultyAdjusted(int index, float value)
    {
        ApplyDifficultyFactor(index, value);
        return value;
    }
    // A cover or crawl factor (15 to 18) of the actor's side applied to the
    // value, eased with the shooter's distance (world units).
    float ApplyCoverFactor(int index, float distance, float value) const;
    // The operatable test: false without a brain or when dead; a vehicle
    // that needs a crew while one sits in it; else the automatic switch.
    virtual bool ComputeOperatable();

    // ---- fog
    bool IsFogged();
    void UpdateFogFlag();
    // Linked into a place, except a human in a place of kind 5.
    bool SitsInCarrier() const;
    bool WantsId();
    int GetDisplayClass() const { return 2; }
    // The display class, which spawning keeps in state bits 23-24: the
    // scene's draw fades actors by their reveal level.
    int GetOpacityMode() override { return GetDisplayClass(); }

    // ---- orders
    eOrder* AddOrder(eOrder* order, const OrderMode& mode);
    // The query passed to the order the brain runs; false without one.
    bool QueryOrder(eOrderQuery& query) const;

    // ---- player and sides
    void SetPlayerIfDifferent(uint8_t player)
    {
        if (player != m_player)
            SetPlayer(player);
    }
    void ApplyVehicleBulletDifficulty();
    // The operatable flag follows the operatable test; a change sends entity message 24.
    void UpdateOperatable();
    // The automatic-operatable switch, then the operatable state again.
    void SetAutoOperatable(bool on)
    {
        SetActorFlag(FlagAutoOperatable, on);
        UpdateOperatable();
    }
    // The player's direct control of the chassis and weapons ends (the actor
    // stopped acting or can no longer be selected).
    void ReleaseManualControl();
    // The player lets go of the actor's chassis or weapons: nothing unless
    // one of them is under manual control; else the brain counts one manual
    // control less and is reset for the actions, the game control ends its
    // direct control of the actor, the chassis's manual flag is cleared with
    // its manual-off step, the weaponry's with a refresh and message 21.
    void ReleaseManual();
    void SetIdRelease(bool on);
    bool IsFiringStationary() const;
    bool IsBrainMode0() const { return m_brain && m_brain->ControlSetting() == 0; }
    bool IsBrainMode1() const { return m_brain && m_brain->ControlSetting() == 1; }
    static bool IsFreeHuman(const eActor* actor);
    void NotifyIfFocused(int32_t event, intptr_t value = 0);
    // kind 0 terrain_pp, 1 terrain_fx: the event the type's table binds to
    // the terrain type and direction, when it binds one.
    void RaiseTerrainEvent(int kind, int type, bool entering);
    // The description's event of that number with the info; the listeners
    // hear it under its printed name ("break", "turn on", ...).
    void RaiseInteraction(uint8_t event, const char* name, Interaction::eInfo& info);
    // The interaction description of the actor's type (an empty one when it has none).
    const Interaction::eEntityInfo& GetInteractionType() const;

    // ---- abilities, sides, selection (eActorSelection.cpp)
    // An ability by its index; it hides the entity's state-flag test, which
    // the actor's own code calls as eEntity::HasFlag.
    bool HasFlag(int index) const { return index >= 0 && index < eActorAbilities::kMaximum && m_abilities.Test(index); }
    // The able-name table of every actor (at most 32 names): the index of a
    // name, appended when new ("Number of tagged flags overflow (%d is
    // maximum)" when full, at the reader's line); and the index of a
    // registered name, -1 for any other.
    static int RegisterAbleFlag(const eTag& name, const eSDLReader* reader = nullptr)
    {
        return eActorAbilities::Register(name, reader);
    }
    static int FindAbleFlag(const eTag& name) { return eActorAbilities::Find(name); }
    void SetAbleFlag(int index, bool on)
    {
        if (index >= 0 && index < eActorAbilities::kMaximum)
            m_abilities.Assign(index, on);
    }
    // A state flag given here would read an ability: the call does not compile.
    bool HasFlag(uint32_t stateFlag) const = delete;
    eActorAbilities& Abilities() { return m_abilities; }
    const eActorAbilities& Abilities() const { return m_abilities; }
    static bool IsPlayerSide(const eActor* actor);
    static bool IsHostileToPlayer(const eActor* actor);
    bool IsRevealedToPlayer();
    static bool IsControllableBy(const eActor* actor, int player);
    static bool IsControllableByPlayer(const eActor* actor);
    static bool CanBeCrewedBy(const eActor* actor, int player);
    static bool CanBeCrewedByActor(const eActor* actor, const eActor* other);
    static bool CanBeBoardedBy(const eActor* actor, const eEntity* entity);
    static bool CanBeTurnedOver(const eActor* actor);
    static bool CanBeUsedBy(const eActor* actor, int player);
    void SetSelected(bool on);
    void ApplySelectable();
    void UpdateSelectionMarker();
    eSpriteView* GetSelectionMarker() const { return m_marker; }
    uint32_t GetMarkerColour() const { return m_markerColour; }
    float GetMarkerScale() const { return m_markerScale; }

    // ---- reveal (eActorReveal.cpp)
    float GetRevealLevel();
    RevealState& Reveal() { return m_reveal; }

    // ---- components (eActorComponent.cpp)
    Actor::eComponent* FindComponent(const eTag& name);
    std::vector<Actor::eComponent*>& Components() { return m_components; }
    const std::vector<Actor::eComponent*>& Components() const { return m_components; }
    void MarkComponentsDirty();
    bool AreComponentsDirty() const { return m_componentsDirty != 0; }
    void StepComponents();

    // ---- fields
    uint16_t GetActorId() const { return m_actorId; }
    void SetActorId(uint16_t id) { m_actorId = id; }
    uint8_t GetPlayer() const { return m_player; }
    uint8_t GetMaskPlayer() const { return m_maskPlayer; }
    void SetMaskPlayer(uint8_t player) { m_maskPlayer = player; }
    uint32_t GetActorFlags() const { return m_actorFlags; }
    bool HasActorFlag(uint32_t flag) const { return (m_actorFlags & flag) != 0; }
    void SetActorFlag(uint32_t flag, bool on) { m_actorFlags = on ? (m_actorFlags | flag) : (m_actorFlags & ~flag); }
    // The manual-control lock (the selected flag): true when it changed.
    bool SetManualControlLock(bool locked)
    {
        if (HasActorFlag(FlagSelected) == locked)
            return false;
        SetActorFlag(FlagSelected, locked);
        OnManualControlLockChanged();
        return true;
    }
    // The reaction of an actor kind to its lock changing: the player's
    // selection follows the lock.
    virtual void OnManualControlLockChanged() { OnSelectionChanged(); }
    // Moves whenever what sensors read of the actor changes (its health).
    uint16_t GetStateVersion() const { return m_stateVersion; }
    void BumpStateVersion() { ++m_stateVersion; }
    // A loaded game's count, so the watchers' saved stamps compare as before.
    void SetStateVersion(uint16_t version) { m_stateVersion = version; }
    bool IsOperatable() const { return HasActorFlag(FlagOperatable); }
    void SetOperatable(bool on) { SetActorFlag(FlagOperatable, on); }
    // Read operable from a saved game and not yet refreshed: what its parts
    // bind meanwhile is restored, not newly given.
    bool IsOperatableFromSave() const { return m_operatableFromSave; }
    uint8_t GetPatherId() const { return uint8_t(m_actorFlags & FlagPatherMask); }
    const eTag& GetTargetClass() const { return m_targetClass; }
    const eTags& GetTargetClasses() const { return m_targetClasses; }
    const eTag& GetTargetSelector() const { return m_targetSelector; }

    // ---- parts
    Actor::eFsm& GetFsm() const { return *m_fsm; }
    bool HasFsm() const;
    Actor::eBrain* GetBrain() const { return m_brain; }
    Actor::eChassis& GetChassis() const { return *m_chassis; }
    Actor::eSensor& GetSensor() const { return *m_sensor; }
    Actor::Weapon::eWeaponry& GetWeaponry() const { return *m_weaponry; }
    // Counts the changes of the weapon list (the weaponry's rebuilds).
    uint16_t weaponChangeCounter = 0;
    Actor::eCover& GetCover() const { return *m_cover; }
    // The parts take the actor as owner; the old own part is deleted.
    void SetBrain(Actor::eBrain* brain);
    void SetChassis(Actor::eChassis* chassis);
    void SetSensor(Actor::eSensor* sensor);
    void SetWeaponry(Actor::Weapon::eWeaponry* weaponry);
    void SetCover(Actor::eCover* cover);
    void SetFsm(Actor::eFsm* fsm);
    bool ChassisOwnedByManager() const;

    static eSDLKeywordList ActorKeywords();

private:
    void ReleaseManualParts(bool withBrain);
    // loaded: the state came back with a saved game, which raised its event
    // when it came about; the parts hear it, the handler does not again.
    void OnOperatableChanged(bool loaded);
    void OnMotionMessage(intptr_t kind, intptr_t value);
    void OnTerrainMessage(intptr_t before, intptr_t after);
    void TakeIdIfNone();
    void RecheckId();
    void ReadComponentBlock(eSDLReader& reader);
    void ReleaseParts();

    std::vector<Actor::eComponent*> m_components;
    uint8_t m_componentsDirty = 0;
    // Operable as read from a saved game, until the spawn's refresh.
    bool m_operatableFromSave = false;
    RevealState m_reveal;
    uint16_t m_actorId = 0;
    uint16_t m_stateVersion = 0;
    uint8_t m_player = kNoPlayer;
    uint8_t m_maskPlayer = kNoPlayer;
    eActorAbilities m_abilities;
    uint32_t m_actorFlags = FlagAutoOperatable;
    Actor::eFsm* m_fsm;
    Actor::eCover* m_cover;
    Actor::eBrain* m_brain = nullptr;
    Actor::eSensor* m_sensor;
    Actor::Weapon::eWeaponry* m_weaponry;
    Actor::eChassis* m_chassis;
    eTag m_targetClass;
    eTags m_targetClasses;
    eTag m_targetSelector;
    eSpriteView* m_marker = nullptr;
    uint32_t m_markerColour = 0;
    float m_markerScale = 1.0f;
};

namespace Actor {

// What the actor needs of the layers above it.
struct eActorServices
{
    // The scene's actor registration (taking and giving back its id).
    void (*registerActor)(eActor& actor, bool add) = nullptr;
    // The scene difficulty factor of a number for the actor; 1 without one.
    float (*difficultyFactor)(const eActor& actor, int index) = nullptr;
    // A cover or crawl factor (15 to 18) eased by the difficulty's cover
    // efficiency at the distance (world units). The plain factor
    void (*coverFactor)(const eActor& actor, int index, float distance, float& value) = nullptr;
    // Every interaction event an actor raises, after the description's own
    // handling (tests and the debug overlay listen).
    void (*interactionRaised)(eActor& actor, const char* event, uint8_t number,
                              const Interaction::eInfo& info) = nullptr;
    // The squad code's removal of an actor from its squad at a player change.
    void (*leaveSquad)(eActor& actor) = nullptr;
};
eActorServices& ActorServices();

// The ability names every actor knows, in their start-up order.
enum eAbility : int {
    AbleCrew = 0,
    AbleAllyCrew,
    AbleAnyCrew,
    AbleRepair,
    AbleRepaired,
    AbleTalk,
    AbleSelect,
    AbleFight,
    AblePersonage,
    AbleRecruit,
    AbleUnmask,
    // The brains' names, registered after the actors'.
    AbleEmitOnAttack,
    AbleEmitPassangersOnEnemy,
    AbleEmitCrewOnInjure,
    AbleEmitOnManDie,
    AbleBurning,
    AbleSinking,
};

// The "actor" type, its keyword lists, the ability names and the answers
// actors give the entity base (id text, player colour) and the map limits.
void RegisterActorModule();
void ReleaseActorModule();

} // namespace Actor

namespace Scene {

// 0 without an actor or when it is not operatable; 2 for its own and its
// shown side; else the players' relation.
int GetPlayerEntityRelation(int player, const eActor* actor, bool useRealPlayer);
int GetEntityRelation(const eActor* first, const eActor* second, bool useRealPlayer);
bool IsUnallied(int player, const eEntity* entity);
bool IsUnalliedEntity(const eEntity* first, const eEntity* second);
// No actor of the player in the actors-by-id map is selected.
bool NoSelectedActorOf(int player);

} // namespace Scene
