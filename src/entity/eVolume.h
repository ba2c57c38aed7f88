// Volumes: the solid parts of a game entity. A volume is a convex trace
// shape (sphere, box, cylinder or polyhedron) hung on one bone of the
// entity's skeleton at a local matrix, with fifteen "able" flags that say
// what it takes part in, an armour thickness per side, a density, a
// material and an optional component name.
//
// A definition's prototype volumes hold their description in a counted
// record that every copy shares; a copy binds to the bone of its own
// entity's skeleton and recomputes its world matrix only when that bone's
// change counter moved. Materials are referenced through eMaterialRef, so
// a reload of the material table leaves no volume pointing into the old one.
// The console variables v_volumes, v_volumeMode and v_volumeNames switch
// the debug view. Main thread (quants, loading) and the draw pass.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/eTags.h"
#include "entity/eMaterials.h"
#include "geometry/eMatrix.h"
#include "geometry/trace/eConvexQueries.h"
#include "geometry/trace/eTraceVolume.h"

#include <cstdint>
#include <memory>
#include <vector>

class eBone;
class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eSDLKeyword;

namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Render {
class ePipeline;
}

namespace Entity {

class eVolume;

// The shared description of a prototype volume and its copies.
class eVolumeGeneric : public eReferenced
{
public:
    eTag bone;
    eTags tags;                     // the first tag is the volume's name
    float thickness[6] = {0, 0, 0, 0, 0, 0}; // front, top, left, right, rear, bottom
    Matrix34 local;
    eRefPtr<TraceVolume::eConvex> shape;
    float density = 1.0f;
    eMaterialRef material;          // not set: none
    eTag component;

    const eTag& GetName() const { return tags.IsEmpty() ? eTag::Empty() : tags[0]; }
};

// One crossing of a volume by a ray.
struct eTraceHit
{
    enum : uint8_t { FlagEntry = 0x1, FlagConsumer = 0x2, FlagFromInside = 0x4 };

    eVolume* volume = nullptr;
    Vector3 normal;
    float distance = 0.0f;
    uint8_t face = 0;
    uint8_t flags = 0;
};

class eVolume
{
public:
    // The "able" flags by bit number.
    enum eAble : int {
        AbleVisible = 0,
        AbleBullet,
        AbleOverlap,
        AbleObstacle,
        AbleContact,
        AbleContactGround,
        AbleBlast,
        AbleSelect,
        AbleHole,
        AbleHoled,
        AbleTouch,
        AbleFloat,
        AbleWindow,
        AbleNoLook,
        AbleNoWoundDecal,
        AbleCount
    };
    static constexpr uint16_t kInitialFlags = 251;
    static const char* const kAbleNames[AbleCount];

    enum eState : uint16_t {
        StateOverlapping = 0x1,
        StateReported = 0x2,
        StateCentroidFolded = 0x8,
        StateByExtender = 0x10,
    };

    // A new volume with its own description holding the name (none for an empty name).
    explicit eVolume(const eTag& name);
    // A copy of a prototype volume: the description and shape are shared.
    eVolume(const eVolume& prototype);
    virtual ~eVolume();
    eVolume& operator=(const eVolume&) = delete;

    // Resolves the bone (and an actor's component) for the owner and
    // refreshes the world placement; false when the bone is missing.
    virtual bool Bind();
    // Binds when the owner changes.
    void SetOwner(eGameEntity* owner);
    void UpdateWorldTransform();
    // The world placement follows the bone when its change counter moved.
    void Refresh();

    // The body of a definition's "Volume" block.
    void Load(eSDLReader& reader);
    // {able ...} with the flags that differ from the prototype's (251 without one).
    void WriteFlags(eSDLWriter& writer, const eVolume* prototype) const;

    // Appends the entry and exit crossings of the ray; false when it misses.
    bool TraceRay(const Vector3& origin, const Vector3& direction, std::vector<eTraceHit>& hits);
    // The shape's raw segment test at the current placement.
    int TestSegment(const Vector3& start, const Vector3& direction, TraceVolume::TraceResult& result);
    static bool CommonPoint(eVolume& a, eVolume& b, TraceVolume::ContactResult& result);
    // Appends the shape's world points.
    void CollectPoints(std::vector<Vector3>& points);

    // Overlap bookkeeping: reported by the contacts, checked once a quant.
    void Overlap(eGameEntity* other);
    void QuantOverlap();

    bool HasFlag(int bit) const { return (m_flags >> bit) & 1u; }
    void SetFlag(int bit, bool on);
    uint16_t GetFlags() const { return m_flags; }
    void SetFlags(uint16_t flags) { m_flags = flags; }
    uint16_t GetState() const { return m_state; }
    void SetState(uint16_t state) { m_state = state; }

    const eTag& GetName() const;
    eVolumeGeneric* GetDescription() const { return m_description.Get(); }
    // A description of the volume's own in place of the shared one.
    void OwnDescription();
    TraceVolume::eConvex* GetShape() const { return m_shape.Get(); }
    void SetShape(TraceVolume::eConvex* shape) { m_shape = shape; }
    eGameEntity* GetOwner() const { return m_owner; }
    eBone* GetBone() const { return m_bone; }
    // The owner actor's breakable component the description names, looked up
    // each time (the actors answer it); null for none.
    void* GetComponent() const;
    const Matrix34& GetWorldMatrix() const { return m_placement.world; }
    const Matrix34& GetInverseWorldMatrix() const { return m_placement.inverse; }
    const TraceVolume::Placement& GetPlacement() const { return m_placement; }
    // The bone counter the quant's periodic check saw last; true when it moved.
    bool CheckBoneMoved();
    // Whether CheckBoneMoved would answer true, without taking the answer;
    // and its answer set (a loaded game's, where the counters start anew).
    bool HasBoneMovedSinceCheck() const;
    void SetBoneMovedSinceCheck(bool moved);

private:
    void ReadAble(eSDLReader& reader);
    void ReadThickness(eSDLReader& reader);
    void AskForQuant();

    int16_t m_boneCounter = -1;
    uint16_t m_flags = kInitialFlags;
    uint16_t m_state = 0;
    eRefPtr<eVolumeGeneric> m_description;
    eGameEntity* m_owner = nullptr;
    eBone* m_bone = nullptr;
    eRefPtr<TraceVolume::eConvex> m_shape;
    TraceVolume::Placement m_placement;
    int16_t m_checkCounter = -1;
};

class eVolumes
{
public:
    eVolumes() = default;
    ~eVolumes() { Clear(); }
    eVolumes(const eVolumes&) = delete;
    eVolumes& operator=(const eVolumes&) = delete;

    eVolume* FindByName(const eTag& name) const;
    void Clear();
    void CopyFrom(const eVolumes& prototype);
    // Each volume takes a description of its own, so that settling a
    // material writes into this entity's volumes only.
    void OwnDescriptions();
    void Append(std::unique_ptr<eVolume> volume) { m_items.push_back(std::move(volume)); }
    // The volume at the index gives way to another (a component's new look).
    // An overlap it is in goes on in the new one, which the next check ends
    // if the new shape is out of it.
    void Replace(size_t index, std::unique_ptr<eVolume> volume)
    {
        constexpr uint16_t kOverlap = eVolume::StateOverlapping | eVolume::StateReported;
        volume->SetState(uint16_t((volume->GetState() & ~kOverlap) | (m_items[index]->GetState() & kOverlap)));
        m_items[index] = std::move(volume);
        m_changed = 1;
    }
    // Binds every volume to the entity and settles the materials.
    void AttachAndResolveMaterials(eGameEntity& entity);
    // Drops the volumes whose bone is missing.
    void RemoveUnbound();
    // Drops the volumes without a shape, each with a warning.
    void ValidateShapes(const eGameEntity& entity);
    void CheckThickness() const;
    void QuantCheck();
    // Clears the list and appends the world points of the volumes with the
    // flag (-1: all).
    void CollectPoints(int flag, std::vector<Vector3>& points) const;
    // The debug view into the line sink (the scene's debug lines when null).
    void DrawDebug(Render::ePipeline* context, TraceVolume::eLineSink* sink = nullptr) const;

    bool HasChanged() const { return m_changed != 0; }
    void MarkChanged() { m_changed = 1; }
    const eMaterialRef& GetDefaultMaterial() const { return m_defaultMaterial; }
    void SetDefaultMaterial(const eMaterialRef& material) { m_defaultMaterial = material; }
    const std::vector<std::unique_ptr<eVolume>>& Items() const { return m_items; }

private:
    std::vector<std::unique_ptr<eVolume>> m_items;
    eMaterialRef m_defaultMaterial;
    uint8_t m_changed = 0;
};

// v_volumes, v_volumeMode, v_volumeNames.
extern Core::eConsoleVarOf<bool> v_volumes;
extern Core::eConsoleVarOf<int> v_volumeMode;
extern Core::eConsoleVarOf<bool> v_volumeNames;

// The volume keyword list (ids 32 to 51) and the console variables.
void RegisterVolumeModule();
const eSDLKeyword* VolumeKeywords();
void ReleaseVolumeModule();

} // namespace Entity
