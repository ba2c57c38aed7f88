// The cover vocabulary every soldier, brain and weapon shares: the thirteen
// cover types with their class and poses, the nineteen look modes, and the
// cover place record, plain data copied by value between the cover search,
// the cache, the cover base and a soldier's cover state.
//
// A place's geometry: the unit stands on the right of its wall (from
// wall_begin to wall_end), the wall on its left. Reserving a place puts its
// occupant into the scene's reservations; nothing else here touches the
// scene. The terrain line test belongs to the cover search above, which
// installs it (without it no terrain place protects). Main thread.
#pragma once

#include "core/eTag.h"
#include "core/eVector.h"

#include <cstdint>

class eEntity;

namespace Cover {

// One metre: every cover length is a multiple of it.
inline constexpr float LengthUnit = 20.0f;

enum eCoverType : int32_t {
    TypeNone = 0,
    TypeLookLeft,
    TypeLookRight,
    TypeLook2Way,
    TypeSnipeCover,
    TypeSquatLie,
    TypeHideStand,
    TypeHideSquat,
    TypeOpenLie,
    TypeBushStand,
    TypeBushSquat,
    TypeBushLie,
    TypeTerrainLie,
    TypeCount,
};

enum eCoverClass : int32_t { ClassNone = 0, ClassVertical, ClassHorizontal, ClassBush, ClassTerrain };
enum ePose : int32_t { PoseNone = 0, PoseLying, PoseSquat, PoseStanding };

// "???" above 12 (and below 0).
const char* TypeName(int32_t type);
// Ignoring case; 0 for an unknown name.
int32_t TypeFromName(const char* text);
int32_t TypeClass(int32_t type);
int32_t TypeHidePose(int32_t type);
int32_t TypeFirePose(int32_t type);
bool TypeHasWall(int32_t type);
const char* ClassName(int32_t coverClass);
const char* PoseName(int32_t pose);
// The eye height a viewer must stay below to see a unit in the pose.
float PoseHeight(int32_t pose);

// A 2D direction, (1, 0) when the vector is too short to give one.
Vector2 UnitDirection(const Vector2& v);
// Both segments' parameters taken in [0, 1]; parallel lines and a
// degenerate A-B never cross.
bool SegmentsCross(const Vector2& wallBegin, const Vector2& wallEnd, const Vector2& a, const Vector2& b);

// ---- look modes

enum eLookFlag : uint32_t {
    LookExposed = 0x001,
    LookHiding = 0x002,
    LookPeepLeft = 0x004,
    LookPeepRight = 0x008,
    LookStealth = 0x010,
    LookOpenSide = 0x020,
    LookOverFront = 0x040,
    LookLeftEnd = 0x080,
    LookRightEnd = 0x100,
};

struct eLookMode
{
    int32_t index = 0;
    const char* name = "";
    uint32_t types = 0; // bit 1 << type
    uint32_t flags = 0;
    eTag tag;
};

inline constexpr int kLookModeCount = 19;
const eLookMode& GetLookMode(int index);
const char* LookModeName(int index);
bool LookModeExposed(int index);
const eTag& LookModeTag(int index);
uint32_t LookModeFlags(int index);

// ---- the place record

struct eSlot
{
    int16_t entity = -1;
    Vector2 local;

    // The entity's id and the point (height 0) in its frame.
    static eSlot Make(const eEntity& entity, const Vector2& point);
    bool SameAs(const eSlot& other) const;
};

struct eStoredCover;

struct ePlace
{
    int32_t type = 0;
    int32_t cover_class = 0;
    int32_t hide_pose = 0;
    int32_t fire_pose = 0;
    Vector2 position;
    eSlot slot;
    int32_t occupant = 0;
    const eStoredCover* stored = nullptr;
    bool has_wall = false;
    int32_t row = 0;
    Vector2 wall_begin;
    Vector2 wall_end;
    bool hold_pose = false;
    bool from_stored = false;
    float density = 0.0f;
    uint32_t exposure = 0;
    float covered_threat = 0.0f;
    float total_threat = 0.0f;
    float factors[8] = {};
    float bonus = 0.0f;
    float score = 0.0f;

    // Everything but the slot.
    void Reset();
    void SetType(int32_t code);
    void FromStored(const eStoredCover& cover);
    void MakeAt(const Vector2& point, int32_t code);
    float GetOrientation() const;
    bool IsWallBetween(const Vector2& a, const Vector2& b) const;
    bool IsProtectedFrom(const Vector3& point) const;
    uint32_t SideFlags(const Vector2& point) const;
    // The unit's object id into the reservations, unless reserved already.
    void Reserve(const eEntity& unit);
    void Unreserve();

    static bool IsBetter(const ePlace& a, const ePlace& b) { return a.score > b.score; }
};

// A stored cover of the scene's cover base (flags: 0x2 off, 0x4 automatic,
// bits 3-6 the type).
struct eStoredCover
{
    enum : uint16_t { FlagOff = 0x2, FlagAutomatic = 0x4 };

    eTag name;
    Vector2 position;
    float orientation = 0.0f;
    eSlot slot;
    int16_t priority = 0;
    uint16_t flags = 0;

    int32_t Type() const { return int32_t((flags >> 3) & 0xF); }
    void SetType(int32_t type) { flags = uint16_t((flags & ~0x78u) | ((uint32_t(type) & 0xF) << 3)); }
    bool IsOff() const { return (flags & FlagOff) != 0; }
    bool IsAutomatic() const { return (flags & FlagAutomatic) != 0; }
    void SetOrientationFromFacing(const Vector2& facing);
};

// What the cover search above offers the vocabulary.
struct ePlaceServices
{
    // 0..1: how far the terrain between viewer and place lifts the sight line.
    float (*terrainLineTest)(const Vector3& viewer, const Vector2& place, float tolerance) = nullptr;
};
ePlaceServices& PlaceServices();

} // namespace Cover
