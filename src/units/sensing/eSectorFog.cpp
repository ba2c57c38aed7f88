/*
 * Builds the player's view sectors and turns them into a grid of fogged cells. RebuildGrid(true)
 * discards the visor and circle sectors, makes them again from the scene's actors and rasterises
 * the result; RebuildGrid(false), run when drawing, only moves sectors already listed. The state
 * sits in one eGrid behind Grid(), whose sectors are owned raw pointers that must go through
 * Delete, because visors come from a pool. Cell queries read the last rasterisation, while
 * IsEntityFogged and IsEntityHidden walk the sector list itself. ResetGrid has to measure the map
 * before TestPoint can report a clear point.
 */
#include "units/sensing/eSectorFog.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/eMatrix.h"
#include "geometry/eViewFrustum.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eFogOfWar.h"
#include "render/particles/eParticleServices.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eVisibilityHeightmap.h"
#include "visuals/eMultiMesh.h"
#include "visuals/eVisorMeshes.h"

#include <algorithm>
#include <cmath>

namespace Visibility {

// In metres; RebuildGrid multiplies by 20 world units, so 3 gives a radius of 60. A change shows
// at the next full rebuild, since CopyFrom does not carry the radius over.
Core::eConsoleVarFloat g_fogHumanUnfogRadius("g_fogHumanUnfogRadius", 3.0f);

namespace {

using Core::kPi;
constexpr float kCellSize = 60.0f; // 3 m

// Visor sectors are remade at every full rebuild: pooled in blocks of 1024.
struct eVisorPool
{
    struct eSlot
    {
        alignas(eSectorVisor) unsigned char bytes[sizeof(eSectorVisor)];
    };
    std::vector<std::unique_ptr<eSlot[]>> blocks;
    // Slots taken from the last block only; earlier blocks are used up, and their released slots
    // come back through freeList.
    size_t used = 0;
    std::vector<eSlot*> freeList;

    eSectorVisor* Allocate()
    {
        eSlot* slot;
        // Released slots go first, so a full rebuild mostly reuses the visors it has just
        // returned.
        if (!freeList.empty()) {
            slot = freeList.back();
            freeList.pop_back();
        } else {
            if (blocks.empty() || used == 1024) {
                blocks.emplace_back(new eSlot[1024]);
                used = 0;
            }
            slot = &blocks.back()[used++];
        }
        return new (slot->bytes) eSectorVisor();
    }
    // Takes only sectors from Allocate. The cast back holds because bytes is the slot's sole
    // member and shares its address; the block stays allocated for reuse.
    void Free(eSectorVisor* sector)
    {
        sector->~eSectorVisor();
        freeList.push_back(reinterpret_cast<eSlot*>(sector));
    }
};

eVisorPool& VisorPool()
{
    static eVisorPool pool;
    return pool;
}

// Cells are stored by rows, x + cellsX * y, with 1 for fogged and 0 for clear. The list owns its
// sectors. A cell size of 0 means there is no usable map.
struct eGrid
{
    std::vector<eSectorFog*> sectors;
    std::vector<uint8_t> cells;
    int cellsX = 256, cellsY = 256;
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float cellWidth = 0.0f, cellHeight = 0.0f;
    int32_t nextRebuild = 0;
    SoftLink<eActor> watched;
    // Not reset with the grid, so a zone added later does not take the key of an earlier one.
    uint32_t areaSerial = 0;
    uint16_t stampCounter = 0;
};

eGrid& Grid()
{
    static eGrid grid;
    return grid;
}

// A visor lives inside a pool block, so plain delete on it would corrupt the heap; circles and
// areas come from new.
void Delete(eSectorFog* sector)
{
    if (sector->GetKind() == eSectorFog::KindVisor)
        VisorPool().Free(static_cast<eSectorVisor*>(sector));
    else
        delete sector;
}

// If the rectangles do not overlap, a minimum ends up above its maximum; RebuildGrid tests for
// that and skips the sector.
void Clip(float out[4], const float clip[4])
{
    out[0] = std::max(out[0], clip[0]);
    out[1] = std::max(out[1], clip[1]);
    out[2] = std::min(out[2], clip[2]);
    out[3] = std::min(out[3], clip[3]);
}

// The cell rule: shifted by half a cell, truncated toward zero.
int CellOf(float coordinate, float minimum, float size)
{
    // With minimum 0 and size 60, 89 falls in cell 0 and 90 in cell 1. Truncation also sends -29
    // (-0.98) to cell 0, while -30 gives -1, off the grid. RebuildGrid and TestPoint must share
    // this rule, or a query would read another cell than the one its position cleared.
    return int((coordinate - minimum) / size - 0.5f);
}

// Two atan2 angles can differ by almost a full turn: 170 degrees less -170 gives 340, which wraps
// to the real gap of -20.
float WrapPi(float angle)
{
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}

bool SceneRunning()
{
    return Scene::GetLifeState() == Scene::Loaded;
}

// The scene's switch and the player's option.
bool SceneFogOn()
{
    return Scene::GetFogMode() && Scene::GetFogOption() != 0;
}

bool FogActive()
{
    return SceneRunning() && SceneFogOn();
}

bool EntityFoggedBox(const Box3& box)
{
    return eSectorFog::IsEntityFogged(box);
}

bool PointFogged(const Vector3& point)
{
    return eSectorFog::TestPoint(point);
}

// Shows this player's units: the player's, with "select", a working sensor,
// not inactive, and not a soldier riding hidden in a vehicle.
bool RevealsFog(eActor& actor, bool watched)
{
    // A watched unit skips the fog switch, ownership and "select" tests, but the sensor, inactive
    // and rider tests below still apply to it.
    if (!watched) {
        if (!Scene::GetFogMode() || actor.GetPlayer() != Scene::GetCurrentPlayer())
            return false;
        const int select = eActor::FindAbleFlag(eTag("select"));
        if (select < 0 || !actor.HasFlag(select))
            return false;
    }
    if (!actor.GetSensor().IsActive() || actor.IsInactive())
        return false;
    if (actor.HasGameFlag(0x10) && actor.HasGeneric() && actor.GetGeneric().props.Contains(eTag("human")))
        return false;
    return true;
}

// Takes ownership of made, so the caller must not touch it afterwards. A full rebuild lists it;
// otherwise matching sectors copy its position and it is destroyed. A unit that starts to reveal
// between full rebuilds therefore waits for the next one to get a sector, and one that stops keeps
// its sector until then.
void Place(eSectorFog* made, bool full)
{
    eGrid& grid = Grid();
    if (full) {
        grid.sectors.push_back(made);
        return;
    }
    for (eSectorFog* listed : grid.sectors)
        if (listed->Matches(*made))
            listed->CopyFrom(*made);
    Delete(made);
}

} // namespace

// ---- the circle

bool eSectorFog::Contains(const Vector3& point) const
{
    // Height counts here: with radius 60, a point 70 straight above the centre is outside.
    const Vector3 d = point - centre;
    return d.x * d.x + d.y * d.y + d.z * d.z < radius * radius;
}

void eSectorFog::GetRect(float out[4], const float clip[4]) const
{
    out[0] = centre.x - radius;
    out[1] = centre.y - radius;
    out[2] = centre.x + radius;
    out[3] = centre.y + radius;
    Clip(out, clip);
}

uint64_t eSectorFog::Key() const
{
    // Kind and watched bit go in beside the serial because circles, visors and areas number their
    // serials independently, so two kinds can hold the same value.
    return Render::Fog::VisorKey(serial, uint32_t(GetKind()) | (watched ? 0x100u : 0u));
}

// ---- the visor

void eSectorVisor::MakeFrom(const Actor::eVisor& visor, eActor& owner, uint32_t index)
{
    const Actor::eVision* vision = visor.GetVision();
    centre = visor.GetEyePosition();
    const Vector3 d = visor.GetEyeDirection();
    direction = std::atan2(d.y, d.x);
    // Without a vision profile the radius is 0, and Contains then rejects every point, so the
    // sector reveals nothing.
    radius = vision ? vision->vehicleRange : 0.0f;
    rangeSquared = radius * radius;
    halfAngle = vision ? vision->hFov / 2.0f : 0.0f;
    curvePower = vision && vision->wide && vision->hFov < kPi ? vision->curvePower : 0.0f;
    if (curvePower != 0.0f) {
        const float side = std::fabs(radius * std::sin(halfAngle));
        // Scales the curve to meet the range circle at the edge of the view angle. With radius
        // 100, half angle 60 degrees and power 2, side is 86.6 and the factor 50 / 7500 = 0.00667,
        // so a point 86.6 to the side must be 50 forward, which is that corner. The test on side
        // avoids a division by zero.
        curveFactor = side > 0.0f ? std::fabs(radius * std::cos(halfAngle)) / std::pow(side, curvePower) : 0.0f;
    }
    uncover = vision ? vision->uncover : 0.0f;
    humanRange = vision ? vision->humanRange : 0.0f;
    // Matches compares both pointers, so a visor whose profile changes stops following its unit
    // until the next full rebuild.
    identity[0] = vision;
    identity[1] = &visor;
    // Actor 5 with visor 2 gives 0x502; the low byte tells one unit's visors apart.
    serial = uint32_t(owner.GetActorId()) << 8 | (index & 0xFF);
    if (const eBone* bone = visor.GetEyeBone()) {
        changeStamp = int16_t(bone->GetChangeCounter());
    } else {
        // With no bone there is no change counter to follow, so each sector made takes a new
        // number. CopyFrom leaves the stamp alone, so a listed sector keeps its number until it is
        // remade.
        changeStamp = int16_t(Grid().stampCounter++);
    }
    unit = &owner;
}

bool eSectorVisor::Contains(const Vector3& point) const
{
    const float dx = point.x - centre.x, dy = point.y - centre.y;
    if (dx * dx + dy * dy >= rangeSquared)
        return false;
    if (curvePower == 0.0f)
        return std::fabs(WrapPi(direction - std::atan2(dy, dx))) < halfAngle;
    // Turns the offset into the visor's frame, forward along direction and lateral across it. For
    // direction 0 this gives forward = dx and lateral = -dy.
    const float a = kPi / 2.0f - direction;
    const float lateral = std::cos(a) * dx - std::sin(a) * dy;
    const float forward = std::cos(a) * dy + std::sin(a) * dx;
    // Inside means at least as far forward as the curve at that lateral offset. With the figures
    // in MakeFrom, 43.3 to the side needs 12.5 forward, where a straight 60 degree edge would need
    // 25.
    return std::pow(std::fabs(lateral), curvePower) * curveFactor <= forward;
}

void eSectorVisor::GetRect(float out[4], const float clip[4]) const
{
    const float c = std::cos(direction), s = std::sin(direction);
    // At a half angle of 45 degrees and radius 100 the half width is 70.7. From 90 degrees up the
    // sector is widest level with the eye, so the full radius is needed.
    const float w = halfAngle < kPi / 2.0f ? radius * std::sin(halfAngle) : radius;
    out[0] = out[2] = centre.x;
    out[1] = out[3] = centre.y;
    auto add = [&](float x, float y) {
        out[0] = std::min(out[0], x);
        out[1] = std::min(out[1], y);
        out[2] = std::max(out[2], x);
        out[3] = std::max(out[3], y);
    };
    for (float sign : {-1.0f, 1.0f})
        add(centre.x + radius * c + sign * w * -s, centre.y + radius * s + sign * w * c);
    if (halfAngle > kPi / 2.0f) {
        // Beyond a half turn the view reaches behind the eye: a half angle of 120 degrees goes
        // back half the radius, 180 the whole of it.
        const float b = radius * std::sin(halfAngle - kPi / 2.0f);
        for (float sign : {-1.0f, 1.0f})
            add(centre.x - b * c + sign * w * -s, centre.y - b * s + sign * w * c);
    }
    Clip(out, clip);
}

// Only position and direction move; range, angles and stamp stay as the last full rebuild set
// them.
void eSectorVisor::CopyFrom(const eSectorFog& other)
{
    centre = other.centre;
    if (other.GetKind() == KindVisor)
        direction = static_cast<const eSectorVisor&>(other).direction;
}

// ---- the area

eSectorArea::eSectorArea(const eBoundingArea& shape, const eTag& zoneName)
    : zone(static_cast<eBoundingArea*>(shape.Clone().release())), name(zoneName)
{
    // The zone is the sector's own copy, so the caller's shape may go away. Its bounding circle
    // supplies the centre and radius for culling and for the distance test in IsEntityFogged.
    eBoundingCircle2 circle;
    zone->GetCircle(circle);
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    // That distance test includes height, so a centre left at 0 under high ground could put
    // entities standing in the zone out of reach.
    const float z =
        territory ? territory->GetHeightmap().GetHeight(Vector3(circle.center.x, circle.center.y, 0.0f), 0) : 0.0f;
    centre = Vector3(circle.center.x, circle.center.y, z);
    radius = circle.radius;
    identity[0] = zone.get();
    changeStamp = 0;
    serial = ++Grid().areaSerial;
}

bool eSectorArea::Contains(const Vector3& point) const
{
    return zone->ContainsPoint2(Vector2(point.x, point.y));
}

void eSectorArea::GetRect(float out[4], const float clip[4]) const
{
    eBoundingBox2 box;
    zone->GetBox2(box);
    out[0] = box.min.x;
    out[1] = box.min.y;
    out[2] = box.max.x;
    out[3] = box.max.y;
    Clip(out, clip);
}

// ---- the grid

void eSectorFog::InitGrid()
{
    ClearSectors();
    eGrid& grid = Grid();
    // The cells start clear, yet TestPoint calls every point fogged until ResetGrid sets a cell
    // size above 0.
    grid.cells.assign(size_t(256 * 256), 0);
    grid.cellsX = grid.cellsY = 256;
    std::fill(grid.rect, grid.rect + 4, 0.0f);
    grid.cellWidth = grid.cellHeight = 0.0f;
    grid.nextRebuild = 0;
    grid.watched = nullptr;
}

void eSectorFog::OnSceneLoaded(const std::vector<eGameEntity*>& entities)
{
    BuildSceneHeightmap(entities);
    ResetGrid();
}

void eSectorFog::ResetGrid()
{
    eGrid& grid = Grid();
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Without this service the rectangle stays zero and the grid becomes one cell of size 0, which
    // RebuildGrid and TestPoint check for.
    if (Render::Fog::FogServices().mapRect)
        Render::Fog::FogServices().mapRect(rect);
    std::copy(rect, rect + 4, grid.rect);
    const float width = rect[2] - rect[0], height = rect[3] - rect[1];
    // A map narrower than a cell still gets one column (and one row).
    grid.cellsX = std::max(1, int(width / kCellSize));
    grid.cellsY = std::max(1, int(height / kCellSize));
    grid.nextRebuild = 0;
    // The count was rounded down, so the cells stretch to fill the map: a width of 1000 gives 16
    // columns of 62.5.
    grid.cellWidth = width / float(grid.cellsX);
    grid.cellHeight = height / float(grid.cellsY);
    grid.cells.assign(size_t(grid.cellsX) * size_t(grid.cellsY), 1);
    RebuildGrid(true);
}

void eSectorFog::OnSceneDestroyed()
{
    ClearSectors();
    eVisibilityHeightmap::Instance().Clear();
    Render::Fog::ClearVisorMeshes();
}

void eSectorFog::RefreshGrid()
{
    eGrid& grid = Grid();
    const int32_t now = GetGameTime();
    if (now < grid.nextRebuild)
        return;
    // Counted from now, not from the old deadline: a call at 1350 against a deadline of 1200 sets
    // 1550, so a late call causes no run of catch-up rebuilds.
    grid.nextRebuild = now + 200;
    RebuildGrid(true);
}

void eSectorFog::RebuildGrid(bool full)
{
    eGrid& grid = Grid();
    if (full) {
        // Dropped before the actors are walked, so a unit no longer hostile is judged by the
        // ordinary rules in this same pass.
        if (eActor* watched = grid.watched.Get(); watched && !eActor::IsHostileToPlayer(watched))
            grid.watched = nullptr;
        // Zones are carried over because the walk over the actors below would not bring them back.
        std::vector<eSectorFog*> kept;
        for (eSectorFog* sector : grid.sectors) {
            if (sector->GetKind() == KindArea)
                kept.push_back(sector);
            else
                Delete(sector);
        }
        grid.sectors.swap(kept);
    }
    const float humanRadius = g_fogHumanUnfogRadius.value * 20.0f;
    for (const auto& [id, actor] : Scene::ActorsById()) {
        (void)id;
        if (!actor)
            continue;
        // Without flag bit 21 the watched unit is treated as an ordinary actor in this pass.
        const bool watched = actor == grid.watched.Get() && (actor->GetFlags() & (1u << 21));
        if (RevealsFog(*actor, watched)) {
            const Actor::eVisors& visors = actor->GetSensor().Visors();
            for (size_t v = 0; v < visors.Count(); ++v) {
                const Actor::eVisor& visor = visors.At(v);
                if (!visor.IsActive())
                    continue;
                eSectorVisor* sector = VisorPool().Allocate();
                sector->MakeFrom(visor, *actor, uint32_t(v));
                sector->watched = watched;
                Place(sector, full);
            }
            // The circle clears the ground on all sides of a soldier, including where his visors
            // do not look.
            if (!watched && (actor->GetKind() & eEntity::KindHuman)) {
                eSectorFog* circle = new eSectorFog();
                circle->centre = actor->GetPosition();
                circle->radius = humanRadius;
                circle->identity[0] = actor;
                circle->serial = actor->GetActorId();
                const eSkeleton* skeleton = actor->GetSkeleton();
                circle->changeStamp = int16_t(skeleton ? skeleton->GetChangeCounter() : 0);
                Place(circle, full);
            }
        }
    }
    // A partial pass ends here, leaving the cells and the actors' zone flag as the last full
    // rebuild set them.
    if (!full)
        return;
    for (const auto& [id, actor] : Scene::ActorsById()) {
        (void)id;
        if (!actor)
            continue;
        // Covers the actors of all players and clears the flag as well as setting it, so an actor
        // that has left a zone loses it here.
        bool inArea = false;
        for (const eSectorFog* sector : grid.sectors)
            if (sector->GetKind() == KindArea && sector->Contains(actor->GetPosition())) {
                inArea = true;
                break;
            }
        actor->SetActorFlag(0x4000, inArea);
    }
    // Rasterise.
    std::fill(grid.cells.begin(), grid.cells.end(), uint8_t(1));
    if (grid.cellWidth <= 0.0f || grid.cellHeight <= 0.0f)
        return;
    for (const eSectorFog* sector : grid.sectors) {
        if (sector->watched)
            continue;
        float rect[4];
        sector->GetRect(rect, grid.rect);
        // Samples from the maximum down to the minimum edge inclusive: with
        // only the whole cells' count a circle narrower than two cells got a
        // single sample on its corner, outside it, and cleared nothing.
        const int nx = int((rect[2] - rect[0]) / grid.cellWidth) + 1;
        // Over cells of 60, a rectangle 120 high gives 3 samples: its top edge, its middle and its
        // bottom edge.
        const int ny = int((rect[3] - rect[1]) / grid.cellHeight) + 1;
        if (rect[2] < rect[0] || rect[3] < rect[1])
            continue;
        for (int j = 0; j < ny; ++j) {
            // Steps run from the sector's edge, not the grid's, so a sample decides its cell
            // without having to lie at the cell's centre.
            const float y = rect[3] - float(j) * grid.cellHeight;
            const int cy = CellOf(y, grid.rect[1], grid.cellHeight);
            if (cy < 0 || cy >= grid.cellsY)
                continue;
            for (int i = 0; i < nx; ++i) {
                const float x = rect[2] - float(i) * grid.cellWidth;
                const int cx = CellOf(x, grid.rect[0], grid.cellWidth);
                if (cx < 0 || cx >= grid.cellsX)
                    continue;
                // Sectors only ever clear cells, so their order does not matter and a cell already
                // clear needs no further test.
                uint8_t& cell = grid.cells[size_t(cx) + size_t(grid.cellsX) * size_t(cy)];
                // Sampled at the sector's own height: a circle round a soldier
                // on a hill would otherwise clear nothing.
                if (cell && sector->Contains(Vector3(x, y, sector->centre.z)))
                    cell = 0;
            }
        }
    }
}

// Answers from the last full rebuild, so a unit's movement shows here only after the next one.
bool eSectorFog::TestPoint(const Vector3& point)
{
    const eGrid& grid = Grid();
    if (grid.cellWidth <= 0.0f || grid.cellHeight <= 0.0f)
        return true;
    const int x = CellOf(point.x, grid.rect[0], grid.cellWidth);
    const int y = CellOf(point.y, grid.rect[1], grid.cellHeight);
    // Half a cell or more below the minimum truncates to 0 from below: the
    // float test keeps those points off the grid too.
    const float fx = (point.x - grid.rect[0]) / grid.cellWidth - 0.5f;
    const float fy = (point.y - grid.rect[1]) / grid.cellHeight - 0.5f;
    if (fx <= -1.0f || fy <= -1.0f || x < 0 || y < 0 || x >= grid.cellsX || y >= grid.cellsY)
        return true;
    return grid.cells[size_t(x) + size_t(grid.cellsX) * size_t(y)] != 0;
}

bool eSectorFog::IsEntityFogged(const Vector3& centre, float radius)
{
    if (!SceneRunning())
        return false;
    for (const eSectorFog* sector : Grid().sectors) {
        if (sector->watched)
            continue;
        const Vector3 d = sector->centre - centre;
        const float reach = sector->radius + radius;
        // The distance test allows for the entity's size, but Contains takes only its centre, so
        // an entity that merely overlaps a sector's edge stays fogged. The distance test also
        // brings in height, which the visor and zone shapes ignore.
        if (d.x * d.x + d.y * d.y + d.z * d.z < reach * reach && sector->Contains(centre))
            return false;
    }
    return true;
}

bool eSectorFog::IsEntityFogged(const Box3& box)
{
    const Vector3 half = (box.max - box.min) * 0.5f;
    // The sphere encloses the box: half sides of 30, 40 and 0 give a radius of 50.
    return IsEntityFogged(box.min + half, std::sqrt(half.x * half.x + half.y * half.y + half.z * half.z));
}

bool eSectorFog::IsEntityFogged(const eEntity& entity)
{
    const eSkeleton* skeleton = entity.GetSkeleton();
    if (!skeleton)
        return IsEntityFogged(entity.GetPosition(), 0.0f);
    return IsEntityFogged(skeleton->GetViewBox());
}

bool eSectorFog::IsEntityHidden(const eEntity& entity)
{
    const eSkeleton* skeleton = entity.GetSkeleton();
    Vector3 point = entity.GetPosition();
    if (skeleton) {
        const Box3& box = skeleton->GetViewBox();
        // The middle of the top face, so a body behind cover is still seen when its top shows.
        point = Vector3((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, box.max.z);
    }
    // Each patch lifted once and put back by whoever lifted it: a unit asked
    // about from its own sector, or a gun's carrier, stays out for the whole look.
    eLiftScope looked;
    looked.Lift(dynamic_cast<const eGameEntity*>(&entity));
    bool hidden = true;
    for (const eSectorFog* sector : Grid().sectors) {
        if (sector->GetKind() != KindVisor || sector->watched)
            continue;
        const eSectorVisor& visor = static_cast<const eSectorVisor&>(*sector);
        eActor* unit = visor.unit.Get();
        // The link is null once the unit is gone, though its sector can stay listed until the next
        // full rebuild.
        if (!unit || !visor.Contains(point))
            continue;
        bool clear = false;
        {
            // Both scopes close at the inner brace, mounts before own, so this unit's patches are
            // back before another unit's line is tested; otherwise that line could pass through
            // cover that should block it.
            eLiftScope own;
            own.Lift(unit);
            // A mounted gun sees past its carrier and crew, as its sensor does.
            eLiftScope mounts;
            mounts.LiftMounts(*unit, unit->GetVisibilityPatch());
            clear = LineClear(visor.centre, point, visor.uncover);
        }
        if (clear) {
            hidden = false;
            break;
        }
    }
    return hidden;
}

void eSectorFog::SetZone(const eBoundingArea& zone, const eTag& name, bool on)
{
    eGrid& grid = Grid();
    // The name alone identifies a zone, so adding one already present keeps the first shape.
    // IsEntityFogged sees a change at once, the cells at the next full rebuild.
    auto it = std::find_if(grid.sectors.begin(), grid.sectors.end(), [&](const eSectorFog* s) {
        return s->GetKind() == KindArea && static_cast<const eSectorArea*>(s)->name == name;
    });
    if (!on) {
        if (it != grid.sectors.end()) {
            Delete(*it);
            grid.sectors.erase(it);
        }
        return;
    }
    if (it == grid.sectors.end())
        grid.sectors.push_back(new eSectorArea(zone, name));
}

// Unlike a full rebuild this removes the zones too. The cells are left alone, so TestPoint keeps
// its old answers until they are filled again.
void eSectorFog::ClearSectors()
{
    eGrid& grid = Grid();
    for (eSectorFog* sector : grid.sectors)
        Delete(sector);
    grid.sectors.clear();
    grid.watched = nullptr;
}

void eSectorFog::SetWatched(eActor* unit)
{
    Grid().watched = unit;
}

void eSectorFog::DrawSectors(Render::ePipeline* context)
{
    if (!context || !FogActive())
        return;
    // Brings the sectors to their units' present positions, so the drawn shapes do not lag behind
    // until the next full rebuild.
    RebuildGrid(false);
    const eViewFrustum* frustum = Render::CurrentCamera ? &Render::CurrentCamera->GetFrustum() : nullptr;
    Render::eCollectState& state = Render::CollectState();
    const uint32_t savedMode = state.mode;
    for (const eSectorFog* sector : Grid().sectors) {
        eBoundingSphere3 sphere(sector->centre, sector->radius);
        if (frustum && !frustum->IntersectsSphere(sphere))
            continue;
        Matrix34 placement = Matrix34::Identity;
        ePolyMesh* mesh = nullptr;
        const uint16_t version = uint16_t(sector->changeStamp);
        switch (sector->GetKind()) {
        case KindCircle:
            placement.T = Vector3(sector->centre.x, sector->centre.y, 0.0f);
            mesh = Render::Fog::GetSectorMesh(sector->Key(), version, placement, sector->radius,
                                              Render::Fog::kFullCircle, 1.0f, false, sector->radius);
            break;
        case KindVisor: {
            const eSectorVisor& visor = static_cast<const eSectorVisor&>(*sector);
            placement.PreRotateZ(visor.direction);
            placement.T = Vector3(visor.centre.x, visor.centre.y, 0.0f);
            // A straight cone is passed as power 1; 0 is only this class's own mark for it.
            mesh = Render::Fog::GetSectorMesh(sector->Key(), version, placement, visor.humanRange,
                                              2.0f * visor.halfAngle, visor.curvePower == 0.0f ? 1.0f : visor.curvePower,
                                              visor.watched, visor.radius);
            break;
        }
        case KindArea: {
            const eSectorArea& area = static_cast<const eSectorArea&>(*sector);
            // Circles and polygons get a mesh; a zone of another shape is not drawn, though it
            // still clears cells and reveals entities.
            if (area.zone->GetType() == BoundingType::Circle2) {
                placement.T = Vector3(sector->centre.x, sector->centre.y, 0.0f);
                mesh = Render::Fog::GetSectorMesh(sector->Key(), version, placement, sector->radius,
                                                  Render::Fog::kFullCircle, 1.0f, false, sector->radius);
            } else if (area.zone->GetType() == BoundingType::Polygon2) {
                const auto& polygon = static_cast<const eBoundingPolygon2&>(*area.zone).polygon;
                Render::Fog::eFogArea shape;
                shape.centre = polygon.reference;
                for (size_t i = 0; i < polygon.edges.size(); ++i)
                    shape.edges.push_back({polygon.edges[i].start, polygon.edges[i].end});
                mesh = Render::Fog::GetAreaMesh(sector->Key(), version, placement, shape);
            }
            break;
        }
        }
        if (!mesh)
            continue;
        // Watched sectors show in the scene; the others clear the fog map.
        state.mode = sector->watched ? Render::eCollectState::ModeMain : Render::eCollectState::ModeFogOfWar;
        mesh->Render(context, placement, false, -1, 0);
    }
    state.mode = savedMode;
}

int eSectorFog::CellsX()
{
    return Grid().cellsX;
}

int eSectorFog::CellsY()
{
    return Grid().cellsY;
}

// Takes cell indices and, unlike TestPoint, ignores the cell size. Indices off the grid count as
// fogged.
bool eSectorFog::CellFogged(int x, int y)
{
    const eGrid& grid = Grid();
    if (x < 0 || y < 0 || x >= grid.cellsX || y >= grid.cellsY || grid.cells.empty())
        return true;
    return grid.cells[size_t(x) + size_t(grid.cellsX) * size_t(y)] != 0;
}

// The visor and circle pointers are good only until the next full rebuild deletes them.
const std::vector<eSectorFog*>& eSectorFog::Sectors()
{
    return Grid().sectors;
}

// ---- services

void OnSectorFogReset()
{
    Render::Fog::ClearVisorMeshes();
}

bool IsFogOfWarOn()
{
    return Entity::FogOfWarActive();
}

// True means the entity is in fog, the same sense EntityFoggedBox gives the isEntityVisible slot.
bool IsEntityVisible(const eGameEntity& entity)
{
    return eSectorFog::IsEntityFogged(entity);
}

void InstallSectorFog()
{
    g_fogHumanUnfogRadius.Register();
    // Renderer, entities and particles are given the same test, so they agree on when fog is on.
    Render::Fog::FogServices().active = &FogActive;
    Entity::EntityServices().fogOfWarActive = &FogActive;
    Entity::EntityServices().isEntityVisible = &EntityFoggedBox;
    ParticleSystem::Services().fogActive = &FogActive;
    ParticleSystem::Services().pointFogged = &PointFogged;
}

void RemoveSectorFog()
{
    // A slot is cleared only while it still holds the function installed above, so a replacement
    // set since then survives.
    if (Render::Fog::FogServices().active == &FogActive)
        Render::Fog::FogServices().active = nullptr;
    if (Entity::EntityServices().fogOfWarActive == &FogActive)
        Entity::EntityServices().fogOfWarActive = nullptr;
    if (Entity::EntityServices().isEntityVisible == &EntityFoggedBox)
        Entity::EntityServices().isEntityVisible = nullptr;
    if (ParticleSystem::Services().fogActive == &FogActive)
        ParticleSystem::Services().fogActive = nullptr;
    if (ParticleSystem::Services().pointFogged == &PointFogged)
        ParticleSystem::Services().pointFogged = nullptr;
    // The grid holds raw pointers and its own destruction would not free them.
    eSectorFog::ClearSectors();
}

} // namespace Visibility
