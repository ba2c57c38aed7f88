/*
 * Answers sight questions by walking integer lines over a grid of heights and comparing the
 * straight line from eye to target with the level of each cell it crosses. A look runs in a fixed
 * order: eSightScope calls Begin, which stores the eye, cone and window and takes the looker's own
 * patch out of the grid; the queries read that state; End puts the patch back. Heights along a
 * line are in heightmap units, which ToUnits makes from world heights. LineClear and eLiftScope
 * need no prepared field.
 */
#include "units/sensing/eSightField.h"

#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eWorldScale.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eVolume.h"
#include "entity/physics/ePlacement.h"
#include "geometry/trace/eTraceVolume.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eVisibilityHeightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Visibility {

namespace {

constexpr const char* kSource = "eSightField";
using Core::kPi;
// Just under a quarter turn (1.5707963), so the tangent in AimAtCell stays finite, at about
// 100,000, and keeps its sign even for a look straight up or down.
constexpr float kVerticalLimit = 1.5707864f;
constexpr float kFar = 1e38f;

// The cell a world point lies in, cells centred on their nodes.
int32_t CellOf(float coordinate, float origin)
{
    const float cell = (coordinate + 3.5f - origin) / eVisibilityHeightmap::kCell;
    // The negated test also catches NaN, which ends as INT32_MIN. Quotients beyond these limits
    // would not fit the cast, whose result is undefined outside the int range.
    if (!(cell > -2.0e9f && cell < 2.0e9f))
        return cell > 0.0f ? INT32_MAX : INT32_MIN;
    return int32_t(cell);
}

float ToUnits(float z)
{
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    return (z - map.Base()) * map.Scale();
}

float Wrap(float angle)
{
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}

// A volume the sight tests look at.
bool Usable(const Entity::eVolume& volume)
{
    return !volume.HasFlag(Entity::eVolume::AbleNoLook) &&
           (volume.HasFlag(Entity::eVolume::AbleVisible) || volume.HasFlag(Entity::eVolume::AbleContact) ||
            volume.HasFlag(Entity::eVolume::AbleContactGround));
}

// Raises a patch for the length of a test and lowers it on every return.
// One lifted already (a mounted gun's carrier looked at by the gun) stays
// out for whoever lifted it: lowered here it came back for the rest of his look.
struct eRaised
{
    explicit eRaised(Entity::eVisibilityPatch* p) : patch(p && p->placed && !p->lifted ? p : nullptr)
    {
        if (patch)
            VisibilityPatch::Raise(*patch);
    }
    ~eRaised()
    {
        if (patch)
            VisibilityPatch::Lower(*patch);
    }
    eRaised(const eRaised&) = delete;
    eRaised& operator=(const eRaised&) = delete;
    Entity::eVisibilityPatch* patch;
};

float HeightOnLine(const eVisibilityHeightmap& map, const eSightLine& line, float uncover)
{
    if (float(line.n) * line.lengthPerStep < uncover && map.Kind(line.x, line.y) == 2)
        return map.GroundLevel(line.x, line.y);
    return float(map.Level(line.x, line.y));
}

} // namespace

// Sets up a walk with as many steps as the longer axis has cells, so that axis moves on every
// step. The length per step is the true distance shared over the steps: 4 across and 3 down is 5
// long in 4 steps, 1.25 each. Equal ends give no steps, and HeightAt would divide by zero, so
// callers ask for heights only after a Step has succeeded.
void eSightLine::Start(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, float start)
{
    const int32_t dx = toX - fromX, dy = toY - fromY;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    n = 0;
    steps = std::max(ax, ay);
    minor = std::min(ax, ay);
    major = ay < ax ? 0 : 1;
    error = 0;
    lengthPerStep = steps > 0 ? std::sqrt(float(dx) * float(dx) + float(dy) * float(dy)) / float(steps) : 0.0f;
    signX = dx < 0 ? -1 : 1;
    signY = dy < 0 ? -1 : 1;
    x = fromX;
    y = fromY;
    startHeight = endHeight = start;
}

bool eSightLine::Step()
{
    if (n >= steps)
        return false;
    ++n;
    // The minor axis moves once the straight line has passed half a cell
    // beyond it: each step takes the cell the line passes through, and the
    // last one is the target's. (Moving only when the error exceeded the
    // whole step count left every slanted line a cell short of its target,
    // and a diagonal one walking straight.)
    error += minor;
    // For 5 across and 2 down the doubled error reads 4, 8, 2, 6, 0 against 5, so y moves on steps
    // 2 and 4 and the walk ends on the target.
    const bool minorMoves = 2 * error >= steps;
    if (minorMoves)
        error -= steps;
    if (major == 0) {
        x += signX;
        if (minorMoves)
            y += signY;
    } else {
        y += signY;
        if (minorMoves)
            x += signX;
    }
    return true;
}

eSightField& eSightField::Instance()
{
    static eSightField field;
    return field;
}

// Turns the visor's pose and vision into the values the queries compare against, with range and
// uncover distance in cells. A visor without a vision gets a half angle of zero, so InCone passes
// no cell but the eye's own.
void eSightField::Begin(const Actor::eVisor& visor, float range, Entity::eVisibilityPatch* owner)
{
    // One field: a second preparation would answer with the wrong eye and
    // lower the first one's patch too early.
    if (m_prepared)
        Core::RaiseFatalError(kSource, __LINE__, "sight field prepared twice at once");
    const Actor::eVision* vision = visor.GetVision();
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    // Only a patch this look takes out goes back at its end.
    m_raised = owner && owner->placed && !owner->lifted ? owner : nullptr;
    if (m_raised)
        VisibilityPatch::Raise(*m_raised);
    m_prepared = true;
    m_visor = &visor;
    // At least two cells each way; the upper cap keeps the float within int range before the cast.
    // The size is odd, so the eye's cell is the middle one.
    m_half = std::max(2, int32_t(std::min(range / eVisibilityHeightmap::kCell, 1.0e6f)));
    m_size = 2 * m_half + 1;
    const Vector3 look = visor.GetEyeDirection();
    m_direction = std::atan2(look.y, look.x);
    const float length = look.Length();
    m_elevation = length > 0.0f ? kPi / 2.0f - std::acos(std::clamp(look.z / length, -1.0f, 1.0f)) : 0.0f;
    m_halfAngle = vision ? vision->hFov / 2.0f : 0.0f;
    m_vFov = vision ? vision->vFov : 0.0f;
    const float d = range / eVisibilityHeightmap::kCell;
    m_rangeSquared = d * d;
    m_uncover = vision ? vision->uncover / eVisibilityHeightmap::kCell : 0.0f;
    m_wide = vision && vision->wide ? 1 : 0;
    m_curvePower = vision ? vision->curvePower : 1.0f;
    // The wide field is bounded by a curve, forward = factor * |lateral|^power, scaled to meet the
    // cone's edge at full range. With d 10, a half angle of 30 degrees and power 2, side is 25 and
    // the factor 8.66 / 25, about 0.35, so 5 cells sideways need 8.66 cells forward.
    const float side = std::pow(std::fabs(d * std::sin(m_halfAngle)), m_curvePower);
    m_curveFactor = side > 0.0f ? std::fabs(d * std::cos(m_halfAngle)) / side : 0.0f;
    const Vector3 eye = visor.GetEyePosition();
    const int32_t ex = CellOf(eye.x, map.OriginX()), ey = CellOf(eye.y, map.OriginY());
    m_eyeCentre[0] = map.OriginX() + eVisibilityHeightmap::kCell * float(ex);
    m_eyeCentre[1] = map.OriginY() + eVisibilityHeightmap::kCell * float(ey);
    m_eyeCentre[2] = eye.z;
    m_windowX = ex - m_half;
    m_windowY = ey - m_half;
    // The part of the window that lies on the grid, in window cells, low bounds included and high
    // ones excluded. With the eye in column 3 and a half size of 10 the window starts at -7, and
    // its first usable column is 7.
    m_window[0] = std::max(0, -m_windowX);
    m_window[1] = std::max(0, -m_windowY);
    m_window[2] = std::min(m_size, map.Width() - m_windowX);
    m_window[3] = std::min(m_size, map.Height() - m_windowY);
    m_eyeHeight = ToUnits(eye.z);
}

void eSightField::End(Entity::eVisibilityPatch* owner)
{
    if (owner && owner == m_raised)
        VisibilityPatch::Lower(*owner);
    m_raised = nullptr;
    m_prepared = false;
    m_visor = nullptr;
}

bool eSightField::EyeInWindow() const
{
    return m_half >= m_window[0] && m_half < m_window[2] && m_half >= m_window[1] && m_half < m_window[3];
}

bool eSightField::InCone(int32_t x, int32_t y) const
{
    const float fx = float(x), fy = float(y);
    if (!(fx * fx + fy * fy < m_rangeSquared))
        return false;
    if (m_wide) {
        // Turns the offset so that the look points along forward: for a look along x, a is a
        // quarter turn, forward becomes x and lateral becomes -y.
        const float a = kPi / 2.0f - m_direction;
        const float lateral = std::cos(a) * fx - std::sin(a) * fy;
        const float forward = std::cos(a) * fy + std::sin(a) * fx;
        return std::pow(std::fabs(lateral), m_curvePower) * m_curveFactor <= forward;
    }
    // A full turn holds every direction, the one straight behind too (its
    // angle off the look is pi, never below a half angle of pi).
    if ((x == 0 && y == 0) || m_halfAngle >= kPi)
        return true;
    return std::fabs(Wrap(m_direction - std::atan2(fy, fx))) < m_halfAngle;
}

// Follows both edges of the vertical field from the eye out to the cell's distance. A level look
// with a 90 degree field spans, 100 units away, from 100 below the eye to 100 above it, before the
// conversion to heightmap units.
void eSightField::AimAtCell(int32_t cx, int32_t cy, float& low, float& high) const
{
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    const float x = map.OriginX() + eVisibilityHeightmap::kCell * float(cx) - m_eyeCentre[0];
    const float y = map.OriginY() + eVisibilityHeightmap::kCell * float(cy) - m_eyeCentre[1];
    const float l = std::sqrt(x * x + y * y);
    const float below = std::clamp(m_elevation - m_vFov / 2.0f, -kVerticalLimit, kVerticalLimit);
    const float above = std::clamp(m_elevation + m_vFov / 2.0f, -kVerticalLimit, kVerticalLimit);
    low = ToUnits(m_eyeCentre[2] + l * std::tan(below));
    high = ToUnits(m_eyeCentre[2] + l * std::tan(above));
}

float eSightField::CellHeight(const eSightLine& line) const
{
    return HeightOnLine(eVisibilityHeightmap::Instance(), line, m_uncover);
}

bool eSightField::IsLineVisible(eSightLine& line, float target) const
{
    if (!line.Step())
        return true;
    line.endHeight = target;
    float low = 0.0f, high = 0.0f;
    AimAtCell(line.x, line.y, low, high);
    // The line and the view's lower edge both leave from the eye's height, so their order in the
    // first cell stands for the whole walk.
    if (line.HeightAt(line.n) <= low)
        return false;
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    do {
        if (line.HeightAt(line.n) <= HeightOnLine(map, line, m_uncover))
            return false;
    } while (line.Step());
    return true;
}

// Finds the lowest height still seen over the line's last cell by tilting the line up as obstacles
// are met. From 50 over 4 steps, with the lower edge at 40 in the first cell, the end starts at
// 10; a level of 35 in cell 2, where the line is at 30, lifts the end to 20, which is returned if
// nothing later reaches the line.
float eSightField::GetVisibleHeight(eSightLine& line) const
{
    if (!line.Step())
        return line.startHeight;
    float low = 0.0f, high = 0.0f;
    AimAtCell(line.x, line.y, low, high);
    line.endHeight = line.startHeight + (low - line.startHeight) * float(line.steps) / float(line.n);
    float h = line.startHeight;
    do {
        h = line.HeightAt(line.n);
        const float w = CellHeight(line);
        if (h <= w) {
            line.endHeight = line.startHeight + (w - line.startHeight) * float(line.steps) / float(line.n);
            h = w;
        }
    } while (line.Step());
    return h;
}

bool eSightField::CanSeePoint(const Vector3& point) const
{
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    const int32_t cx = CellOf(point.x, map.OriginX()), cy = CellOf(point.y, map.OriginY());
    // An eye off the grid would walk its first cells off it too.
    if (!map.Contains(cx, cy) || !EyeInWindow())
        return false;
    const int32_t ex = EyeX(), ey = EyeY();
    if (!InCone(cx - ex, cy - ey))
        return false;
    if (cx == ex && cy == ey)
        return true;
    eSightLine line;
    line.Start(ex, ey, cx, cy, m_eyeHeight);
    // The extra unit keeps a point lying exactly at its cell's level from being hidden by that
    // cell, since an equal height already blocks.
    return IsLineVisible(line, ToUnits(point.z) + 1.0f);
}

// Tests the point that last succeeded, then one random inner point of each usable volume until one
// is seen. A hit on the cached point makes no random draw, so the cache affects the random
// sequence as well as the answer. When nothing is seen the cache is emptied.
bool eSightField::CanSeeEntity(eGameEntity& entity, eSightCache& cache)
{
    if (!EyeInWindow())
        return false;
    // Out of the grid for the whole call, or the entity's own shape could hide its points.
    eRaised raised(entity.GetVisibilityPatch());
    const auto& volumes = entity.GetVolumes().Items();
    auto pointOf = [&](Entity::eVolume& volume, int32_t index) {
        if (index < 0 || !volume.GetShape())
            return volume.GetWorldMatrix().T;
        const std::vector<Vector3>& points = volume.GetShape()->GetInnerPointsForSight();
        if (size_t(index) >= points.size())
            return volume.GetWorldMatrix().T;
        return volume.GetWorldMatrix().TransformPoint(points[size_t(index)]);
    };
    // The cached point is tested where the volume is now: a transform left
    // from an older scan would make a loaded game (whose volumes are placed
    // afresh) see other than the unsaved one.
    if (cache.volume >= 0 && size_t(cache.volume) < volumes.size() && Usable(*volumes[size_t(cache.volume)])) {
        Entity::eVolume& cached = *volumes[size_t(cache.volume)];
        cached.Refresh();
        if (CanSeePoint(pointOf(cached, cache.point)))
            return true;
    }
    for (size_t i = 0; i < volumes.size(); ++i) {
        Entity::eVolume& volume = *volumes[i];
        if (!Usable(volume))
            continue;
        volume.Refresh();
        int32_t index = -1;
        if (volume.GetShape()) {
            const std::vector<Vector3>& points = volume.GetShape()->GetInnerPointsForSight();
            if (!points.empty())
                index = int32_t(XRnd::Current().Step() % uint32_t(points.size()));
        }
        if (CanSeePoint(pointOf(volume, index))) {
            cache.volume = int16_t(i);
            cache.point = int16_t(index);
            return true;
        }
    }
    cache = eSightCache();
    return false;
}

// The height comes back in heightmap units; it is set to 1e38 before the checks, so a false return
// leaves that value.
bool eSightField::GetSightHeight(const Vector3& point, float& height) const
{
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    height = kFar;
    const int32_t cx = CellOf(point.x, map.OriginX()), cy = CellOf(point.y, map.OriginY());
    if (!map.Contains(cx, cy) || !EyeInWindow() || !InCone(cx - EyeX(), cy - EyeY()))
        return false;
    if (cx == EyeX() && cy == EyeY()) {
        height = m_eyeHeight;
        return true;
    }
    eSightLine line;
    line.Start(EyeX(), EyeY(), cx, cy, m_eyeHeight);
    height = GetVisibleHeight(line);
    return true;
}

// Undoes ToUnits and subtracts the ground. With a line height of 30, scale 0.5, base 10 and ground
// at 50, the line passes at 70, which is 20 above the ground, and a lower thing standing there
// stays hidden.
float eSightField::GetHiddenDepth(const Vector3& point) const
{
    float height = 0.0f;
    if (!EyeInWindow() || !GetSightHeight(point, height))
        return kFar;
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    const int32_t gx = std::clamp(int32_t((point.x - map.OriginX()) / eVisibilityHeightmap::kCell), 0, map.Width() - 1);
    const int32_t gy = std::clamp(int32_t((point.y - map.OriginY()) / eVisibilityHeightmap::kCell), 0, map.Height() - 1);
    return height / map.Scale() + map.Base() - map.GroundHeight(gx, gy);
}

eSightScope::eSightScope(const Actor::eVisor& visor, float range, Entity::eVisibilityPatch* owner) : m_owner(owner)
{
    eSightField::Instance().Begin(visor, range, owner);
}

eSightScope::~eSightScope()
{
    eSightField::Instance().End(m_owner);
}

eLiftScope::~eLiftScope()
{
    for (Entity::eVisibilityPatch* patch : m_lifted)
        VisibilityPatch::Lower(*patch);
}

void eLiftScope::Lift(const eGameEntity* entity, const Entity::eVisibilityPatch* except)
{
    Entity::eVisibilityPatch* patch = entity ? entity->GetVisibilityPatch() : nullptr;
    if (patch && patch != except && patch->placed && !patch->lifted) {
        VisibilityPatch::Raise(*patch);
        m_lifted.push_back(patch);
    }
}

void eLiftScope::LiftMounts(const eGameEntity& looker, const Entity::eVisibilityPatch* except)
{
    if (looker.IsLinked())
        Lift(looker.GetCarrier(), except);
    for (const Entity::ePlacer::ePlace& place : looker.GetPlacer().GetPlaces())
        Lift(dynamic_cast<const eGameEntity*>(place.occupant.Get()), except);
}

// The far end's cell is tested like those between, the near end's is not; a cell level with the
// line blocks it.
bool LineClear(const Vector3& a, const Vector3& b, float uncover)
{
    const eVisibilityHeightmap& map = eVisibilityHeightmap::Instance();
    const int32_t ax = CellOf(a.x, map.OriginX()), ay = CellOf(a.y, map.OriginY());
    const int32_t bx = CellOf(b.x, map.OriginX()), by = CellOf(b.y, map.OriginY());
    if (!map.Contains(ax, ay) || !map.Contains(bx, by) || (ax == bx && ay == by))
        return true;
    eSightLine line;
    line.Start(ax, ay, bx, by, (a.z - map.Base()) * map.Scale());
    line.endHeight = (b.z - map.Base()) * map.Scale();
    // In cells, to compare with the line's length. With 3 cells and 1.25 per step, steps 1 and 2
    // (1.25 and 2.5) go through HeightOnLine; step 3 would reach 3.75, and because the distance is
    // checked before Step, the second loop still gets to take it.
    const float cells = uncover / eVisibilityHeightmap::kCell;
    // Within the uncover distance kind-2 cells count with their ground;
    // the distance only grows along the line, so the rest of the walk
    // reads the levels alone.
    while (float(line.n + 1) * line.lengthPerStep < cells && line.Step())
        if (line.HeightAt(line.n) <= HeightOnLine(map, line, cells))
            return false;
    const uint8_t* levels = map.Levels();
    const size_t width = size_t(map.Width());
    while (line.Step())
        if (line.HeightAt(line.n) <= float(levels[size_t(line.y) * width + size_t(line.x)]))
            return false;
    return true;
}

uint32_t HeightmapDebugColor(float height)
{
    if (height <= 5.0f)
        return 0xFF0000FFu;
    if (height <= 25.0f)
        return 0xFFFF00FFu;
    if (height <= 40.0f)
        return 0xFFFFFF00u;
    if (height <= 60.0f)
        return 0xFF7FFF7Fu;
    return 0xFFFF0000u;
}

int32_t HeightmapDebugStep(const Vector3& camera, const Vector3& point)
{
    const Vector3 d = point - camera;
    const float squared = Vector3::Dot(d, d);
    // Squares of 1000, 2000, 4000 and 8000 units, which spares the root; a distance of exactly
    // 1000 already falls in the next band.
    if (squared < 1000000.0f)
        return 1;
    if (squared < 4000000.0f)
        return 2;
    if (squared < 16000000.0f)
        return 5;
    if (squared < 64000000.0f)
        return 10;
    return 0;
}

} // namespace Visibility
