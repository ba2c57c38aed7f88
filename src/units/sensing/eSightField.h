// Sight queries on the visibility heightmap. A sight field is prepared for
// one visor at a time: the eye's cell, a square window of cells around it,
// the visor's cone (or wide curve), its range and uncover distance. It
// answers whether a point or an entity is seen along an integer line over
// the cells, and how high a thing at a point must reach to be seen. Cells
// of kind 2 count with the ground under them while the line is nearer the
// eye than the uncover distance. The plain line test between two points
// serves the sector fog.
//
// The one field is prepared and released by eSightScope, so it is never
// prepared twice at once and a patch raised for it always goes back.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class eGameEntity;
struct Vector3;
namespace Actor {
class eVisor;
}
namespace Entity {
struct eVisibilityPatch;
}

namespace Visibility {

struct eSightLine
{
    void Start(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, float start);
    bool Step();
    float HeightAt(int32_t step) const { return startHeight + (endHeight - startHeight) * float(step) / float(steps); }

    int32_t n = 0;
    int32_t steps = 0;
    float lengthPerStep = 0.0f;
    float startHeight = 0.0f, endHeight = 0.0f;
    int32_t major = 0;
    int32_t error = 0;
    int32_t minor = 0;
    int32_t signX = 1, signY = 1;
    int32_t x = 0, y = 0;
};

// Which volume, and which point of its shape, last showed an entity.
struct eSightCache
{
    int16_t volume = -1;
    int16_t point = -1;
};

class eSightField
{
public:
    static eSightField& Instance();

    // Prepares the field for the visor (range in world units); the owner's
    // patch, placed, is raised out of the grid until End.
    void Begin(const Actor::eVisor& visor, float range, Entity::eVisibilityPatch* owner);
    void End(Entity::eVisibilityPatch* owner);
    bool IsPrepared() const { return m_prepared; }

    bool CanSeeEntity(eGameEntity& entity, eSightCache& cache);
    bool CanSeePoint(const Vector3& point) const;
    bool InCone(int32_t x, int32_t y) const;
    // How much lower than the height the line of sight passes over the
    // ground at the point (world units); 1e38 off the field.
    float GetHiddenDepth(const Vector3& point) const;
    bool GetSightHeight(const Vector3& point, float& height) const;
    bool IsLineVisible(eSightLine& line, float target) const;
    float GetVisibleHeight(eSightLine& line) const;
    // The view's lower and upper edge over the cell's centre (heightmap units).
    void AimAtCell(int32_t cx, int32_t cy, float& low, float& high) const;

    int32_t EyeX() const { return m_windowX + m_half; }
    int32_t EyeY() const { return m_windowY + m_half; }
    int32_t Half() const { return m_half; }
    int32_t Size() const { return m_size; }
    bool EyeInWindow() const;

private:
    // The height a line meets in the cell at its step.
    float CellHeight(const eSightLine& line) const;

    int32_t m_windowX = 0, m_windowY = 0;
    float m_eyeCentre[3] = {0.0f, 0.0f, 0.0f};
    float m_direction = 0.0f;
    float m_halfAngle = 0.0f;
    float m_rangeSquared = 0.0f;
    float m_uncover = 0.0f;
    float m_eyeHeight = 0.0f;
    int32_t m_window[4] = {0, 0, 0, 0};
    int32_t m_half = 2;
    int32_t m_size = 5;
    uint8_t m_wide = 0;
    float m_curvePower = 1.0f;
    float m_curveFactor = 0.0f;
    // The eye's elevation and the vision's vertical field.
    float m_elevation = 0.0f;
    float m_vFov = 0.0f;
    const Actor::eVisor* m_visor = nullptr;
    Entity::eVisibilityPatch* m_raised = nullptr;
    bool m_prepared = false;
};

// Begin and End around a scope, also when it is left by an error.
class eSightScope
{
public:
    eSightScope(const Actor::eVisor& visor, float range, Entity::eVisibilityPatch* owner);
    ~eSightScope();
    eSightScope(const eSightScope&) = delete;
    eSightScope& operator=(const eSightScope&) = delete;
    eSightField& Field() const { return eSightField::Instance(); }

private:
    Entity::eVisibilityPatch* m_owner;
};

// Patches of other entities out of the grid for a look, back in at the
// scope's end in the order they left: a mounted gun looks past its carrier
// and its crew, and a place weighed for a unit is seen without the unit's
// own shape where it stands now.
class eLiftScope
{
public:
    eLiftScope() = default;
    ~eLiftScope();
    eLiftScope(const eLiftScope&) = delete;
    eLiftScope& operator=(const eLiftScope&) = delete;

    // The entity's patch when it is placed, not lifted already and not the
    // one excepted (the looker's own, which the sight scope raises).
    void Lift(const eGameEntity* entity, const Entity::eVisibilityPatch* except = nullptr);
    // The looker's carrier, when it is linked, and the occupants of its places.
    void LiftMounts(const eGameEntity& looker, const Entity::eVisibilityPatch* except);

private:
    std::vector<Entity::eVisibilityPatch*> m_lifted;
};

// No cell between the points rises to the line from a to b; true when
// either end is off the grid or both lie in one cell.
bool LineClear(const Vector3& a, const Vector3& b, float uncover);

// The overlay's colour (alpha, red, green, blue) of a height above the ground.
uint32_t HeightmapDebugColor(float height);
// The overlay's cell step at the squared distance from the camera; 0 not drawn.
int32_t HeightmapDebugStep(const Vector3& camera, const Vector3& point);

} // namespace Visibility
