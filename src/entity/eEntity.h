// The base of every object that stands in the world: plain decorations,
// game entities, actors, humans and effect entities.
//
// An entity holds its placement, the skeleton that carries its views (held
// by counted reference; the skeleton's owner link points back), the name of
// the definition it was cloned from, its object id, a colour, a saturation
// and a word of state flags, and takes every notification through one
// message handler ({type, a, b}; the derived classes call the base first).
// It is a resource: a prototype is parsed once from its definition and
// live entities are its clones; it reads and writes the keyword blocks of
// definitions and scene files (saving only what differs from a reference),
// describes itself for the editors and feeds the synchronisation checksum
// (eEntitySerialize.cpp). Spawn puts it into the world once; Destroy marks it
// dead for the scene's sweep, which finalizes it. What it needs of the scene,
// the players and the game entity comes through Entity::EntityServices.
// The draw state set by Render holds only during one Render call.
// Main thread only.
#pragma once

#include "core/eReferenced.h"
#include "core/eSoftLink.h"
#include "data/eDDAServer.h"
#include "geometry/eMatrix.h"
#include "io/resource/eResource.h"

#include <cstdint>
#include <memory>
#include <string>

class eSkeleton;
class eSyncer;
class eLODClass;
struct Box3;
namespace IO {
class eStream;
}
namespace Render {
class ePipeline;
class eLightIndexList;
}
namespace Bone {
class eAnimationSystem;
}
namespace Core {
template <class T> class eConsoleVarOf;
}

class eEntity : public eResource, public DDA::eServer, public SoftLinkable
{
public:
    enum eKind : uint8_t { KindGameEntity = 1, KindActor = 2, KindHuman = 4 };

    enum eStateFlag : uint32_t {
        FlagManager = 0x3,
        FlagConstrain = 0x1C,
        FlagActive = 0x20,
        FlagInactive = 0x40,
        FlagRaw = 0x80,
        FlagDead = 0x100,
        FlagDestroyMode = 0x200,
        FlagSpawned = 0x400,
        FlagQuantWanted = 0x800,
        FlagInActiveList = 0x1000,
        FlagStoreable = 0x2000,
        FlagFinalized = 0x4000,
        FlagOrientationGiven = 0x8000,
        FlagHeightGiven = 0x10000,
        FlagPositionGiven = 0x20000,
        FlagFogMarkLatch = 0x40000,
        FlagFogable = 0x180000,
        FlagFogState = 0x200000,
        FlagFogMark = 0x400000,
        FlagOpacityMode = 0x1800000,
        FlagForceQuantable = 0x2000000,
        FlagNoGroupMesh = 0x4000000,
        FlagNearClipFade = 0x8000000,
        FlagIgnoreSaturation = 0x10000000,
    };
    static constexpr uint32_t kInitialFlags = 0x20A4;
    static constexpr int kConstrainShift = 2;
    static constexpr int kFogableShift = 19;
    static constexpr int kOpacityModeShift = 23;

    enum eConstrain : int { ConstrainNone = 0, ConstrainGround, ConstrainZero, ConstrainWater, ConstrainSurface };
    enum eFogable : int { FogAuto = 0, FogAlways, FogNever };

    // Message codes of the base; 13 to 41 belong to the derived classes.
    enum eMessageType : int32_t {
        MsgPrototypeCreated = 0,
        MsgDescriptionRead = 1,
        MsgSpawnedCopyPlaced = 2,
        MsgFinalRemoval = 3,
        MsgDestroyRequest = 4,
        MsgAnimationFinished = 5,
        MsgVisualStateRebuilt = 6,
        MsgQuantWantedChanged = 7,
        MsgTexModsChanged = 8,
        MsgEditorSelection = 9,
        MsgScaleChanged = 10,
        MsgPlacementUpdated = 11,
        MsgSimulation = 12,
    };
    // {type, a, b}: a and b are integers or pointers (an entity, a name).
    struct eMessage
    {
        int32_t type;
        intptr_t a;
        intptr_t b;
    };

    // The scene writer's options that Save reads.
    enum eSaveOption : uint32_t { SavePlacement = 0x1, SaveManager = 0x10, SaveSkeletonState = 0x100 };

    eEntity();
    ~eEntity() override;

    // ---- resource
    // The description against the prototype of the definition; mode holds
    // the writer's options.
    void Save(eSDLWriter& writer, int mode) override;
    void LoadBlock(int phase, eSDLReader& reader) override;
    // Every entity prototype asks for copies.
    bool NeedsCopy(int flags) const override { return (flags & AcquireCopy) != 0; }
    eResource* CreateEmpty() const override { return CreateInstance(); }
    virtual eEntity* CreateInstance() const { return new eEntity(); }
    eResource* CopyFrom(const eResource& source, int flags) override;
    // The description's blocks that differ from the reference (null: all).
    virtual void WriteDescription(eSDLWriter& writer, const eEntity* reference, uint32_t options);

    // ---- reflection
    const char* GetClassName() const override { return "entity"; }
    void Describe() override;

    // ---- the entity's own operations, in slot order
    virtual void ApplyActive();
    virtual void ApplyGroupMesh();
    virtual void ApplyColor();
    virtual void RefreshBoneNotify();
    virtual void ApplyIgnoreSaturation();
    virtual void ApplySaturation();
    virtual float GetSize() const { return 10.0f; }
    virtual void Render(Render::ePipeline* pipeline);
    virtual bool IsInFog();
    virtual void LatchFogMark();
    virtual int GetFogState();
    virtual void Collide() {}
    virtual void Quant() {}
    virtual void ComputePlacement(Matrix34& out, const Vector3* position, const Vector3* direction);
    // A saved game holds a running body of the entity, whose load places the
    // entity where the body stands: its turn is not written a second time.
    virtual bool SavesPlacementWithBody() const { return false; }
    virtual void SerializeState(eSyncer& syncer);
    virtual bool WantsQuant() { return (m_flags & FlagForceQuantable) != 0; }
    virtual void Refresh();
    virtual void UpdatePlacement(int reason, intptr_t argument);
    virtual void UpdatePlacementAll() { UpdatePlacement(3, 0); }
    virtual void OnMessage(const eMessage& message);
    virtual float GetNearClipFade(const Box3* box);
    virtual const eLODClass* GetLODControl();
    virtual int GetOpacityMode() { return 0; }

    // ---- life
    void SendMessage(int32_t type, intptr_t a = 0, intptr_t b = 0);
    void Spawn();
    void Destroy(int mode);
    void Finalize();
    void UpdateQuantState();

    // ---- placement
    void SetTransform(const Vector3* position, const Vector3* direction);
    // A spawn request's placement; bits of placed: 1 position, 2 its height, 4 direction.
    void SetSpawnPlacement(int placed, const Vector3& position, const Vector3& direction);
    void GetRelativePlacement(Matrix34& out);
    void SetRelativePlacement(const Matrix34& relative, const Vector3& position);
    const Matrix34& GetPlacement() const { return m_placement; }
    Matrix34& Placement() { return m_placement; }
    const Vector3& GetPosition() const { return m_placement.T; }
    float GetScale();
    void SetScale(float scale);

    // ---- skeleton
    eSkeleton* EnsureSkeleton();
    eSkeleton* GetSkeleton() const { return m_skeleton.Get(); }
    void ReplaceSkeleton(eSkeleton* skeleton, const std::string& sourcePath);
    Bone::eAnimationSystem* GetAnimationSystem() const;
    const std::string& GetSkeletonSource() const { return m_skeletonSource; }

    // ---- identity
    const std::string& GetDefinitionName() const { return m_definition; }
    void SetDefinitionName(const std::string& name) { m_definition = name; }
    int16_t GetSlotId() const { return m_slotId; }
    void SetSlotId(int16_t id) { m_slotId = id; }
    uint8_t GetKind() const { return m_kind; }
    bool IsRaw() const { return (m_flags & FlagRaw) != 0; }
    bool IsDead() const { return (m_flags & FlagDead) != 0; }
    bool IsSpawned() const { return (m_flags & FlagSpawned) != 0; }
    bool IsFinalized() const { return (m_flags & FlagFinalized) != 0; }
    static eEntity* AsHuman(eEntity* entity);
    static const char* GetName(const eEntity* entity);
    static std::string GetDebugName(const eEntity* entity);
    static void WriteEntityRef(const eEntity* entity, IO::eStream& stream);
    static eEntity* ReadEntityRef(IO::eStream& stream);

    // ---- flag groups
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    bool IsInactive() const { return (m_flags & FlagInactive) != 0; }
    void SetInactive(bool on);
    bool IsActive() const { return (m_flags & FlagActive) != 0; }
    // The drawn flag (0x20), applied to the views when it changes.
    void SetDrawn(bool on)
    {
        if (IsActive() == on)
            return;
        SetFlag(FlagActive, on);
        RefreshBoneNotify();
    }
    int GetManager() const { return int(m_flags & FlagManager); }
    void SetManager(int value) { WriteFlags((m_flags & ~uint32_t(FlagManager)) | (uint32_t(value) & 3u)); }
    int GetConstrain() const { return int((m_flags & FlagConstrain) >> kConstrainShift); }
    void SetConstrain(int mode);
    bool GetFogMark() const { return (m_flags & FlagFogMark) != 0; }
    void SetFogMark(bool on) { SetFlag(FlagFogMark, on); }
    // Placed things take the placer's latched mark until their own latch runs.
    void SetFogMarkLatch(bool on) { SetFlag(FlagFogMarkLatch, on); }
    int GetFogable() const { return int((m_flags & FlagFogable) >> kFogableShift); }
    void SetFogable(int mode);
    int GetStoredOpacityMode() const { return int((m_flags & FlagOpacityMode) >> kOpacityModeShift); }
    void SetStoredOpacityMode(int mode);
    bool GetNearClipFadeBit() const { return (m_flags & FlagNearClipFade) != 0; }
    void SetNearClipFadeBit(bool on) { SetFlag(FlagNearClipFade, on); }
    // The scene's active list and fog refresh keep these two bits.
    void SetQueuedBit(bool on) { SetFlag(FlagInActiveList, on); }
    void SetFogStateBit(bool on) { SetFlag(FlagFogState, on); }
    // The scene's teardown finalizes entities as live, not dead.
    void ClearDeadBit() { SetFlag(FlagDead, false); }
    // The placement is recomputed at the spawn, as for a positioned entity.
    void SetPositionGiven(bool on) { SetFlag(FlagPositionGiven, on); }
    // A name for reports in place of the definition's (the land entity's).
    void SetDebugLabel(const std::string& label) { m_debugLabel = label; }
    bool IsStoreable() const { return (m_flags & FlagStoreable) != 0; }
    void SetStoreable(bool on) { SetFlag(FlagStoreable, on); }
    // Stored and not destroyed: what a save writes of the scene's list.
    bool IsStoredAndLive() const { return IsStoredAndLive(m_flags); }
    // Counts every change of that state in an entity a scene has listed (one
    // count for all of them): a place in the list that counts such entities
    // holds while this count stays. Monotonic; never reset.
    static uint64_t StoredAndLiveRevision();
    // The scene's list took the entity; from now on its changes count.
    void MarkListed() { m_listed = true; }
    uint32_t GetColor() const { return m_color; }
    void SetColor(uint32_t color);
    float GetSaturation() const { return m_saturation; }
    void SetSaturation(float saturation);
    bool GetIgnoreSaturation() const { return (m_flags & FlagIgnoreSaturation) != 0; }
    void SetIgnoreSaturation(bool on);
    uint8_t GetOpacity() const { return m_opacity; }
    void SetOpacity(uint8_t opacity) { m_opacity = opacity; }
    uint8_t GetNearClipFadeLevel() const { return m_fadeLevel; }

    // The auxiliary buffer: owned, freed with the entity.
    std::unique_ptr<uint8_t[]> auxiliary;
    // The renderer's light selection of the last draw.
    uint16_t lightSelection[2] = {0, 0};

    static eSDLKeywordList Keywords();

protected:
    void SetFlag(uint32_t flag, bool on) { WriteFlags(on ? (m_flags | flag) : (m_flags & ~flag)); }
    // Every write of the flags goes here, so a change of the stored-and-live
    // state of a listed entity is never missed.
    void WriteFlags(uint32_t flags)
    {
        if (m_listed && IsStoredAndLive(flags) != IsStoredAndLive(m_flags))
            NoteStoredAndLiveChange();
        m_flags = flags;
    }
    // Pools the skeleton's meshes under the saturation rule (no-group-mesh: nothing).
    void PoolWithSaturation();
    // Reads one keyword block of the entity list; false for another keyword.
    bool ReadKeywordBlock(int32_t id, eSDLReader& reader);

    uint8_t m_kind = 0;

private:
    static bool IsStoredAndLive(uint32_t flags) { return (flags & (FlagStoreable | FlagDead)) == FlagStoreable; }
    static void NoteStoredAndLiveChange();

    Matrix34 m_placement;
    eRefPtr<eSkeleton> m_skeleton;
    std::string m_skeletonSource;
    std::string m_definition;
    std::string m_debugLabel;
    int16_t m_slotId = -1;
    uint32_t m_color = 0xFFFFFFFFu;
    float m_saturation = 1.0f;
    uint32_t m_flags = kInitialFlags;
    // Set once the scene lists the entity; it stays (set wrongly, it costs a
    // count, cleared wrongly, it would miss one).
    bool m_listed = false;
    int64_t m_fadeTime = 0;
    uint8_t m_fadeLevel = 255;
    uint8_t m_opacity = 255;
    std::unique_ptr<Render::eLightIndexList> m_lights;
};

namespace Entity {

// r_hideZNearClip, r_zNearClipHideMs, r_zNearClipOpacity, r_allowMultipleLights.
extern Core::eConsoleVarOf<bool> r_hideZNearClip;
extern Core::eConsoleVarOf<int> r_zNearClipHideMs;
extern Core::eConsoleVarOf<float> r_zNearClipOpacity;
extern Core::eConsoleVarOf<bool> r_allowMultipleLights;

// The console variables, the entity keyword list, the "entity" type and the
// services entities answer for the bones, views and water reflection.
void RegisterEntityModule();
void ReleaseEntityModule();
// The entity keyword list alone (part of the module's registration).
void RegisterEntityKeywords();
void ReleaseEntityKeywords();

// Whether the entity being drawn reaches outside the player's map limits.
bool IsDrawnOutsideMapLimits();

// The clock the near-clip fade steps by, in milliseconds (tests replace it).
using eFadeClock = int64_t (*)();
void SetFadeClock(eFadeClock clock);

} // namespace Entity
