/*
 * Describes cover positions for units: what a cover type means, where its wall stands, which
 * points it shields from and who holds it. Constant tables map a type code to its class and poses,
 * and a look mode index to its types, flags and animation tag. A place is filled by FromStored or
 * MakeAt, which both clear it through Reset before setting the type; the geometric queries then
 * read the position and wall ends left there. Reservations go to a separate registry, with the
 * place remembering the id it registered.
 */
#include "units/actor/eCoverPlace.h"

#include "core/eAnsiCase.h"
#include "core/eWorldScale.h"
#include "entity/eEntity.h"
#include "geometry/eMatrix.h"
#include "units/actor/eCoverReservations.h"

#include <cmath>

namespace Cover {

namespace {

constexpr float kU = LengthUnit;
using Core::kPi;
// Multiplying by this turns degrees into radians, so the angle limits below can be written in
// degrees.
constexpr float kDeg = kPi / 180.0f;

struct eTypeRow
{
    const char* name;
    int32_t coverClass, hidePose, firePose;
};
// Indexed by type code, so row order is part of the data: the look mode masks below use these same
// numbers. The last two columns are pose codes; squat_lie, for instance, hides in pose 1 (lying)
// and fires in pose 2 (squat).
const eTypeRow kTypes[TypeCount] = {
    {"none", 0, 0, 0},        {"look_left", 1, 3, 3},   {"look_right", 1, 3, 3}, {"look_2way", 1, 3, 3},
    {"snipe_cover", 2, 2, 3}, {"squat_lie", 2, 1, 2},   {"hide_stand", 2, 3, 0}, {"hide_squat", 2, 2, 0},
    {"open_lie", 2, 1, 1},    {"bush_stand", 3, 3, 3},  {"bush_squat", 3, 2, 2}, {"bush_lie", 3, 1, 1},
    {"terrain_lie", 4, 1, 1},
};

// Bounds check shared by the Type lookups; null for a bad code lets each caller choose its own
// fallback.
const eTypeRow* Row(int32_t type)
{
    return type >= 0 && type < TypeCount ? &kTypes[type] : nullptr;
}

// Brings an angle into -pi..pi. The difference of two atan2 results lies within two pi of zero, so
// one correction is enough: 270 degrees becomes -90.
float Wrap(float angle)
{
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}

// Sets one bit per type code: Mask({1, 3}) gives 2 | 8 = 0xA. Codes must stay below 32.
constexpr uint32_t Mask(std::initializer_list<int> types)
{
    uint32_t mask = 0;
    for (int type : types)
        mask |= 1u << type;
    return mask;
}

} // namespace

const char* TypeName(int32_t type)
{
    const eTypeRow* row = Row(type);
    return row ? row->name : "???";
}

// Ignores ASCII case. An unknown name gives TypeNone, the same result as "none", so callers can't
// tell the two apart.
int32_t TypeFromName(const char* text)
{
    for (int32_t type = 0; type < TypeCount; ++type)
        if (Core::AsciiEqualNoCase(text, kTypes[type].name))
            return type;
    return TypeNone;
}

int32_t TypeClass(int32_t type)
{
    const eTypeRow* row = Row(type);
    return row ? row->coverClass : 0;
}

int32_t TypeHidePose(int32_t type)
{
    const eTypeRow* row = Row(type);
    return row ? row->hidePose : 0;
}

int32_t TypeFirePose(int32_t type)
{
    const eTypeRow* row = Row(type);
    return row ? row->firePose : 0;
}

// A range test, so it depends on the wall types staying contiguous in the enum.
bool TypeHasWall(int32_t type)
{
    return type >= TypeLookLeft && type <= TypeOpenLie;
}

const char* ClassName(int32_t coverClass)
{
    static const char* const names[] = {"none", "vertical", "horizontal", "bush", "terrain"};
    return coverClass >= 0 && coverClass < 5 ? names[coverClass] : "???";
}

const char* PoseName(int32_t pose)
{
    static const char* const names[] = {"none", "lying", "squat", "standing"};
    return pose >= 0 && pose < 4 ? names[pose] : "???";
}

// Heights scale with the world unit. Pose 0, such as the fire pose of hide_stand, yields 0.
float PoseHeight(int32_t pose)
{
    switch (pose) {
    case PoseLying: return 0.54f * kU;
    case PoseSquat: return 1.16f * kU;
    case PoseStanding: return 1.47f * kU;
    default: return 0.0f;
    }
}

Vector2 UnitDirection(const Vector2& v)
{
    // Vectors too short to normalise reliably yield the x axis, which avoids a division by zero
    // and still gives callers a unit vector.
    const float squared = v.LengthSq();
    if (squared <= 0.00001f)
        return {1.0f, 0.0f};
    const float length = std::sqrt(squared);
    return {v.x / length, v.y / length};
}

// Solves wallBegin + t*r = a + u*s. Touching an end counts as crossing, while parallel segments
// don't cross even if they overlap. Wall (0,0)-(2,0) against (1,-1)-(1,1) gives t = u = 0.5, a
// hit.
bool SegmentsCross(const Vector2& wallBegin, const Vector2& wallEnd, const Vector2& a, const Vector2& b)
{
    const Vector2 r = Vector2::Subtract(wallEnd, wallBegin);
    const Vector2 s = Vector2::Subtract(b, a);
    if (std::fabs(s.x) < 0.00001f && std::fabs(s.y) < 0.00001f)
        return false;
    const float denominator = Vector2::Cross(r, s);
    if (std::fabs(denominator) < 0.00001f)
        return false;
    const Vector2 q = Vector2::Subtract(a, wallBegin);
    const float t = Vector2::Cross(q, s) / denominator;
    const float u = Vector2::Cross(q, r) / denominator;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// ---- look modes

const eLookMode& GetLookMode(int index)
{
    // Built once, on the first call, and kept for the program's life, so returned references stay
    // valid. The index isn't checked: it must lie in 0..kLookModeCount-1.
    static const eLookMode* table = [] {
        static eLookMode rows[kLookModeCount];
        struct eDef
        {
            const char* name;
            uint32_t types;
            uint32_t flags;
            const char* tag;
        };
        const eDef defs[kLookModeCount] = {
            {"none", 0, 0x000, "down"},
            {"look_hide", Mask({1, 2, 3}), 0x022, "look-out"},
            {"look_left_peep", Mask({1, 3}), 0x005, "peep-left-in"},
            {"look_left", Mask({1, 3}), 0x081, "look-left-in"},
            {"look_left_stealth", Mask({1, 3}), 0x091, "look-sleft-in"},
            {"look_right_peep", Mask({2, 3}), 0x009, "peep-right-in"},
            {"look_right", Mask({2, 3}), 0x101, "look-right-in"},
            {"look_right_stealth", Mask({2, 3}), 0x111, "look-sright-in"},
            {"snipe", Mask({4}), 0x041, "snipe"},
            {"snipe_squat", Mask({4}), 0x022, "squat-cover"},
            {"squat", Mask({5}), 0x061, "squat-cover"},
            {"squat_hide", Mask({5}), 0x002, "squat-hide"},
            {"open_lie", Mask({8}), 0x063, "down"},
            {"hide_stand", Mask({6}), 0x022, "up"},
            {"hide_squat", Mask({7}), 0x022, "squat-cover"},
            {"bush_stand", Mask({9}), 0x022, "up"},
            {"bush_squat", Mask({10}), 0x022, "squat"},
            {"bush_lie", Mask({11}), 0x022, "down"},
            {"terrain_lie", Mask({12}), 0x061, "down"},
        };
        for (int i = 0; i < kLookModeCount; ++i)
            rows[i] = eLookMode{i, defs[i].name, defs[i].types, defs[i].flags, eTag(defs[i].tag)};
        return rows;
    }();
    return table[index];
}

const char* LookModeName(int index)
{
    return GetLookMode(index).name;
}

bool LookModeExposed(int index)
{
    return (GetLookMode(index).flags & LookExposed) != 0;
}

const eTag& LookModeTag(int index)
{
    return GetLookMode(index).tag;
}

uint32_t LookModeFlags(int index)
{
    return GetLookMode(index).flags;
}

// ---- slots and places

eSlot eSlot::Make(const eEntity& entity, const Vector2& point)
{
    eSlot slot;
    slot.entity = entity.GetSlotId();
    // The placement is rigid: its inverse is the transposed axes.
    const Matrix34& m = entity.GetPlacement();
    // The point is taken at world height zero, hence -m.T.z. Dotting the offset with the X and Y
    // axes gives local coordinates, which holds only while those axes are unit length and
    // perpendicular.
    const Vector3 d(point.x - m.T.x, point.y - m.T.y, -m.T.z);
    slot.local = {d.x * m.X.x + d.y * m.X.y + d.z * m.X.z, d.x * m.Y.x + d.y * m.Y.y + d.z * m.Y.z};
    return slot;
}

// Compares in the entity's local frame with a tolerance of 0.6 units. Being a distance test it
// isn't transitive: A may match B and B match C while A and C differ.
bool eSlot::SameAs(const eSlot& other) const
{
    return entity == other.entity && Vector2::Subtract(local, other.local).LengthSq() < 0.6f * kU * 0.6f * kU;
}

// Leaves slot alone and clears just the low five exposure bits. It zeroes occupant without telling
// the registry, so call Unreserve first on a reserved place.
void ePlace::Reset()
{
    type = cover_class = hide_pose = fire_pose = 0;
    position = wall_begin = wall_end = Vector2(0.0f, 0.0f);
    has_wall = hold_pose = from_stored = false;
    row = 0;
    occupant = 0;
    stored = nullptr;
    for (float& factor : factors)
        factor = 0.0f;
    bonus = score = 0.0f;
    density = covered_threat = total_threat = 0.0f;
    exposure &= ~0x1Fu;
}

void ePlace::SetType(int32_t code)
{
    type = code;
    cover_class = TypeClass(code);
    hide_pose = TypeHidePose(code);
    fire_pose = TypeFirePose(code);
}

// Keeps the current slot, unlike MakeAt, and leaves stored null.
void ePlace::FromStored(const eStoredCover& cover)
{
    Reset();
    SetType(cover.Type());
    position = cover.position;
    from_stored = true;
    if (TypeHasWall(type)) {
        has_wall = true;
        const float a = cover.orientation;
        // The wall is one unit long, centred 0.35 units to the left of the orientation direction.
        // With orientation 0 and position (0,0) it runs from (-0.5, 0.35) to (0.5, 0.35) units.
        const Vector2 side(-std::sin(a) * 0.35f * kU, std::cos(a) * 0.35f * kU);
        const Vector2 half(std::cos(a) * 0.5f * kU, std::sin(a) * 0.5f * kU);
        const Vector2 centre = Vector2::Add(position, side);
        wall_begin = Vector2::Subtract(centre, half);
        wall_end = Vector2::Add(centre, half);
    }
}

// No wall is built, even for a wall type, so has_wall stays false and GetOrientation returns 0.
void ePlace::MakeAt(const Vector2& point, int32_t code)
{
    slot = eSlot();
    Reset();
    position = point;
    SetType(code);
}

float ePlace::GetOrientation() const
{
    if (!has_wall)
        return 0.0f;
    return std::atan2(wall_end.y - wall_begin.y, wall_end.x - wall_begin.x);
}

bool ePlace::IsWallBetween(const Vector2& a, const Vector2& b) const
{
    return has_wall && SegmentsCross(wall_begin, wall_end, a, b);
}

// A wall is tested in plan view, ignoring the point's height. Terrain cover needs the installed
// line test to return exactly 1; without that hook it counts as unprotected.
bool ePlace::IsProtectedFrom(const Vector3& point) const
{
    const Vector2 from(point.x, point.y);
    if (has_wall)
        return SegmentsCross(wall_begin, wall_end, from, position);
    if (cover_class == ClassTerrain && PlaceServices().terrainLineTest)
        return PlaceServices().terrainLineTest(point, position, 0.45f * kU) == 1.0f;
    return false;
}

// Returns bits in the same positions as the look mode flags: look_left carries 0x80, look_right
// 0x100 and snipe 0x40. Without a wall both ends are zero, so the direction falls back to the x
// axis.
uint32_t ePlace::SideFlags(const Vector2& point) const
{
    if (cover_class == ClassVertical) {
        const Vector2 n = UnitDirection(Vector2::Subtract(wall_end, wall_begin));
        const Vector2 base = Vector2::Add(position, Vector2::Scale(Vector2::PerpendicularLeft(n), 0.35f * kU));
        uint32_t flags = 0;
        if (type == TypeLookLeft || type == TypeLook2Way) {
            // Angles are measured at the wall's begin end from the outward direction -n; negative
            // means the far side of the wall. With orientation 0 and position (0,0), a point
            // straight ahead of that end gives -90 degrees, hence 0x80. The 20 degrees next to the
            // wall line set both bits.
            const Vector2 k = Vector2::Subtract(base, Vector2::Scale(n, 0.5f * kU));
            const Vector2 d = Vector2::Subtract(point, k);
            const float l = Wrap(std::atan2(d.y, d.x) - std::atan2(-n.y, -n.x));
            if (l > -95.0f * kDeg && l < -20.0f * kDeg)
                flags |= 0x80;
            else if (l >= -20.0f * kDeg && l <= 0.0f)
                flags |= 0xA0;
            else if (l > 0.0f && l < 179.0f * kDeg)
                flags |= 0x20;
        }
        if (type == TypeLookRight || type == TypeLook2Way) {
            // Mirror of the left case at the other end, measured from n, so the far side is now
            // positive. A two-way type merges the bits of both ends.
            const Vector2 k = Vector2::Add(base, Vector2::Scale(n, 0.5f * kU));
            const Vector2 d = Vector2::Subtract(point, k);
            const float l = Wrap(std::atan2(d.y, d.x) - std::atan2(n.y, n.x));
            if (l > -179.0f * kDeg && l < 0.0f)
                flags |= 0x20;
            else if (l > 0.0f && l <= 20.0f * kDeg)
                flags |= 0x120;
            else if (l > 20.0f * kDeg && l < 95.0f * kDeg)
                flags |= 0x100;
        }
        return flags;
    }
    if (cover_class == ClassHorizontal) {
        const Vector2 n = UnitDirection(Vector2::Subtract(wall_end, wall_begin));
        const Vector2 normal = Vector2::PerpendicularLeft(n);
        const Vector2 d = Vector2::Subtract(point, position);
        // Angle off the wall normal, taken from the position itself. Between 90 and 100 degrees
        // both bits are set, so the two zones overlap.
        const float c = std::fabs(Wrap(std::atan2(d.y, d.x) - std::atan2(normal.y, normal.x)));
        if (c < 90.0f * kDeg)
            return 0x40;
        if (c < 100.0f * kDeg)
            return 0x60;
        return 0x20;
    }
    return 0x20;
}

void ePlace::Reserve(const eEntity& unit)
{
    // The first holder stays: a later call does nothing, even for another unit.
    if (occupant != 0)
        return;
    occupant = ReservationId(unit);
    // The qualifier is needed because the member of the same name hides the namespace function.
    Cover::Reserve(occupant, position);
}

void ePlace::Unreserve()
{
    if (occupant == 0)
        return;
    // Passes the stored id and current position, so position must not change while reserved. The
    // id is cleared afterwards because this call needs it.
    Cover::Unreserve(occupant, position);
    occupant = 0;
}

void eStoredCover::SetOrientationFromFacing(const Vector2& facing)
{
    // The wall runs a quarter turn clockwise from the facing, which puts it in front: facing (0,1)
    // gives 0. The result isn't wrapped and can reach -3pi/2, which is harmless to the sine and
    // cosine in FromStored but matters when comparing with GetOrientation.
    orientation = std::atan2(facing.y, facing.x) - kPi / 2.0f;
}

ePlaceServices& PlaceServices()
{
    // One shared instance, created on first use and returned by mutable reference so that hooks
    // can be installed.
    static ePlaceServices services;
    return services;
}

} // namespace Cover
