// What the controller derives from the mouse ray: the anchor that context
// actions test, the own or foreign unit under the mouse, the aim point, and
// the preview of a dragged action.
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eGhosts.h"

#include "core/eClockTicks.h"
#include "core/eConsoleVar.h"
#include "game_ui/control/eActionVisuals.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eControlSettings.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eUnitSelection.h"
#include "gui/eDesktop.h"
#include "scene/battle/eSceneQueries.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "entity/eGameEntityServices.h"
#include "entity/eVolume.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/trace/eConvexQueries.h"
#include "units/actor/eCoverPlace.h"
#include "visuals/eShapeMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <initializer_list>

namespace GameControl {

namespace {

// Radius in world units given to every thick trace. With ten units to half a metre, as for the
// drag limit below, 20 widens the ray by one metre on each side.
Core::eConsoleVarFloat g_autoTargetingRange("g_autoTargetingRange", 20.0f);

// The capsule of the last thick trace, for its debug view.
struct eThickRay
{
    // Stays false until the first thick trace, so the debug view draws no capsule from unset
    // points.
    bool valid = false;
    Vector3 start;
    Vector3 end;
    float radius = 0.0f;
} g_lastThickRay;

// A ring of 16 segments about the centre, spanned by the two radii.
void DrawRing(Render::ePipeline* context, const Vector3& centre, const Vector3& u, const Vector3& v, uint32_t colour,
              int layer)
{
    constexpr int kSegments = 16;
    // Segment i ends at the angle where segment i + 1 begins and segment 15 ends at the full turn,
    // so the ring closes. Radii of equal length at a right angle give a circle.
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 6.2831853f * float(i) / kSegments, a1 = 6.2831853f * float(i + 1) / kSegments;
        eShapeMesh::DrawLine(context, centre + u * std::cos(a0) + v * std::sin(a0),
                             centre + u * std::cos(a1) + v * std::sin(a1), colour, layer);
    }
}

// In hex the two anchor masks are 0x2A80F and 0x2680F: the second has bit 0x4000 where the first
// has 0x8000, and the other bits agree.
constexpr uint32_t kAnchorMask = 174095;
constexpr uint32_t kAnchorAimEntities = 157711;
constexpr uint32_t kUnitMask = 43270;
constexpr uint32_t kAimMask = 417799;
constexpr uint32_t kThick = Scene::TraceThick;
// Half a metre: a shorter drag shows no preview.
constexpr float kPreviewMinimum = 10.0f;
constexpr float kPreviewShortest = 200.0f;
constexpr float kPreviewLongest = 2000.0f;
constexpr int kPreviewLayer = 18;
constexpr uint8_t kPreviewAlpha = 192;
// A point that moved less than this keeps the built preview.
constexpr float kMoved = 0.00001f;

// The relation is asked against the current player, not against the owner of the selected unit.
bool IsEnemy(const eActor& actor)
{
    return Scene::GetPlayerRelation(actor.GetPlayer(), Scene::GetCurrentPlayer()) == Scene::RelationEnemy;
}

void MouseRay(const Point2i& pixel, Vector3& start, Vector3& end)
{
    const Vector3 screen = eSceneControl::PixelToScreen(pixel);
    SceneEditor::ScreenRay(screen.x, screen.y, start, end);
}

// The radius is a setting of the scene and not an argument of the test, so it is set anew before
// each thick trace; a changed console value thus counts from the next pick. A thin trace leaves
// both the radius and the remembered capsule as they were.
std::vector<Scene::eTraceHit> Trace(const Vector3& start, const Vector3& end, uint32_t mask, eGameEntity* ignored)
{
    std::vector<Scene::eTraceHit> hits;
    if (mask & kThick) {
        Scene::SetThickTraceRadius(g_autoTargetingRange.value);
        g_lastThickRay = {true, start, end, g_autoTargetingRange.value};
    }
    Scene::TestSegment(start, end, mask, &hits, ignored);
    return hits;
}

} // namespace

Core::eConsoleVarInt v_aimTarget("v_aimTarget", 0);
Core::eConsoleVarBool v_thickRay("v_thickRay", false);
Core::eConsoleVarBool v_gjkPenetration("v_gjkPenetration", false);
Core::eConsoleVarInt v_coverWall("v_coverWall", 0);

// The range variable is local to this file, so it can only be registered from here, along with the
// switches that other files can reach.
void RegisterPickingSwitches()
{
    g_autoTargetingRange.Register();
    v_aimTarget.Register();
    v_thickRay.Register();
    v_gjkPenetration.Register();
    v_coverWall.Register();
}

// Returns how many views were drawn, 0 to 2, not how many lines.
int eGameControl::PaintDebugViews(Render::ePipeline* context) const
{
    constexpr int kLayer = 4;
    constexpr uint32_t kRayColour = 0xff00ff00u, kPenetrationColour = 0xffffff00u;
    int drawn = 0;
    if (v_thickRay.value && g_lastThickRay.valid) {
        // The capsule's outline: its axis, four sides and a ring at each end.
        Vector3 axis = g_lastThickRay.end - g_lastThickRay.start;
        // A ray of no length has no direction to normalise, so the X axis stands in and the two
        // rings still show.
        if (Vector3::Normalize(axis, 1.0f) <= 0.0f)
            axis = Vector3::UnitX;
        Vector3 side = Vector3::Cross(axis, Vector3::UnitZ);
        // A vertical ray is parallel to Z, and their cross product is zero. Y then serves as the
        // side: for an axis of +Z, up becomes Y x Z = X, and the capsule keeps its width.
        if (Vector3::Normalize(side, 1.0f) <= 0.0f)
            side = Vector3::UnitY;
        const Vector3 up = Vector3::Cross(side, axis);
        const float r = g_lastThickRay.radius;
        eShapeMesh::DrawLine(context, g_lastThickRay.start, g_lastThickRay.end, kRayColour, kLayer);
        for (const Vector3& offset : {side * r, side * -r, up * r, up * -r})
            eShapeMesh::DrawLine(context, g_lastThickRay.start + offset, g_lastThickRay.end + offset, kRayColour, kLayer);
        for (const Vector3& centre : {g_lastThickRay.start, g_lastThickRay.end})
            DrawRing(context, centre, side * r, up * r, kRayColour, kLayer);
        ++drawn;
    }
    // The queries keep their witnesses only while the view is on: off, the
    // collision pairs pay nothing for it.
    static bool kept = false;
    // The query code is told only when the switch changes. The flag is static, so all controllers
    // share it, and a change made on the console takes effect at the next paint.
    if (kept != v_gjkPenetration.value) {
        kept = v_gjkPenetration.value;
        TraceVolume::KeepCollisionDebugLines(kept);
    }
    if (v_gjkPenetration.value) {
        const TraceVolume::eCollisionDebugLines& lines = TraceVolume::CollisionDebugLines();
        if (lines.valid) {
            eShapeMesh::DrawLine(context, lines.first, lines.second, kPenetrationColour, kLayer);
            ++drawn;
        }
    }
    return drawn;
}

int eGameControl::PaintCoverWalls(Render::ePipeline* context) const
{
    if (v_coverWall.value == 0)
        return 0;
    constexpr int kLayer = 4;
    constexpr uint32_t kWallColour = 0xffff4000u;
    constexpr float kEndRadius = 2.0f;
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    // Wall ends are flat points, so each gets the terrain height at its own place, or 0 without a
    // height map. The line between them is straight and does not follow the ground.
    const auto ground = [territory](const Vector2& p) {
        const float z = territory && territory->HasHeightmap() ? territory->GetHeight(p.x, p.y) : 0.0f;
        return Vector3(p.x, p.y, z);
    };
    int drawn = 0;
    for (const Cover::ePlace& place : m_coverMarks) {
        if (!place.has_wall)
            continue;
        const Vector3 a = ground(place.wall_begin), b = ground(place.wall_end);
        eShapeMesh::DrawLine(context, a, b, kWallColour, kLayer);
        for (const Vector3& end : {a, b})
            DrawRing(context, end, Vector3::UnitX * kEndRadius, Vector3::UnitY * kEndRadius, kWallColour, kLayer);
        ++drawn;
    }
    return drawn;
}

// Picks in two steps: a thin ray decides between an entity and a ground point, then a thick ray
// may replace a ground point by a unit close to the mouse. The result tells only whether the thin
// ray hit anything, so it can be true with a ground anchor, or false with a unit found by the
// thick ray.
bool eGameControl::PickTarget(const Point2i& pixel, Interface::Action::eTarget& target,
                              Interface::Action::eGeneric* forced,
                              const std::vector<Interface::Action::eGeneric*>* actions) const
{
    using namespace Interface::Action;
    Vector3 start, end;
    MouseRay(pixel, start, end);
    uint32_t mask = kAnchorMask;
    // This replaces the whole mask, so it has to come before the single bits are changed below;
    // placed later, it would drop them.
    if (forced && forced->HasFlag(FlagAimEntities))
        mask = kAnchorAimEntities;
    // From the usual mask this gives 0x2284F. The mask for aiming at entities has no 0x8000 to
    // clear and only gains the new bit. The highlight cases below work alike and can add up, since
    // none excludes another.
    if (forced && forced->HasAimFlag(AimCreatureOnly))
        mask = (mask & ~0x8000u) | 0x40u;
    if (m_itemHighlight)
        mask = (mask & ~0x8000u) | 0x20u;
    if (m_corpseHighlight)
        mask = (mask & ~0x8000u) | 0x80u;
    const std::vector<Scene::eTraceHit> hits = Trace(start, end, mask, nullptr);
    // Only the first hit counts. If it has no entity, one further down the list is not taken.
    eGameEntity* entity = hits.empty() ? nullptr : hits.front().entity;
    // While items are highlighted, an entity linked to another is passed over and the anchor falls
    // back to the ground.
    if (entity && m_itemHighlight && entity->IsLinked())
        entity = nullptr;
    target.anchor.Clear();
    // When the mask already asks for the ground, its point can be taken from the hits at hand;
    // otherwise PickGround works it out from the pixel.
    if (entity)
        target.anchor.SetEntityPoint(hits.front().point, entity, eTag());
    else
        target.anchor.SetPoint((mask & Scene::TraceGround) ? GroundOfRay(hits, start, end) : PickGround(pixel));
    target.rayStart = start;
    target.rayEnd = end;

    static const eTag kAttack("attack");
    // Decides which units the thick ray may catch: enemies if true, the current player's own if
    // false. A forced action settles this by its flag alone; the list is looked at only when none
    // is forced, and without either it stays false.
    bool stick = false;
    if (forced)
        stick = forced->HasAimFlag(AimStickToEnemy);
    else if (actions)
        stick = std::any_of(actions->begin(), actions->end(), [](eGeneric* a) { return a->GetName() == kAttack; });
    if (!m_itemHighlight && !m_corpseHighlight && !entity) {
        // For the usual mask 0x2A80F this gives 0x2A90E plus the thick flag.
        const uint32_t second = ((mask & ~0x1u) | 0x100u | kThick);
        for (const Scene::eTraceHit& hit : Trace(start, end, second, nullptr)) {
            eActor* actor = eActor::Cast(hit.entity);
            if (!actor)
                continue;
            // The first unit of the wanted side takes over the anchor set above. If there is none,
            // the ground point stands.
            if (stick ? IsEnemy(*actor) : actor->GetPlayer() == Scene::GetCurrentPlayer()) {
                target.anchor.SetEntityPoint(hit.point, actor, eTag());
                break;
            }
        }
    }
    return !hits.empty();
}

// Finds an enemy or a controllable unit under the mouse, or null. The two searches differ: the one
// for enemies takes a hit of any kind and skips linked units, while the one for own units needs a
// volume or box hit and answers a linked unit with its carrier.
eActor* eGameControl::PickActor(const Point2i& pixel, bool enemy) const
{
    Vector3 start, end;
    MouseRay(pixel, start, end);
    const uint8_t player = Scene::GetCurrentPlayer();
    // The thick ray is tried only when the thin one gave no answer, so a unit right under the
    // mouse beats one merely close to it.
    for (uint32_t mask : {kUnitMask, kUnitMask | kThick}) {
        eActor* remembered = nullptr;
        for (const Scene::eTraceHit& hit : Trace(start, end, mask, nullptr)) {
            eActor* actor = eActor::Cast(hit.entity);
            if (!actor)
                continue;
            if (enemy) {
                if (IsEnemy(*actor) && !actor->IsLinked())
                    return actor;
                continue;
            }
            if (hit.kind != Scene::eTraceHit::KindVolume && hit.kind != Scene::eTraceHit::KindBox)
                continue;
            if (!eActor::IsControllableBy(actor, player))
                continue;
            // Clicking a passenger picks the outermost carrier, as e_select does when it performs.
            // If that carrier is not an actor, the search goes on with the next hit.
            if (actor->IsLinked() && actor->GetPlaceLink().GetKind() != 5) {
                if (eActor* top = eActor::Cast(SceneEditor::TopCarrier(actor)))
                    return top;
                continue;
            }
            // A human is returned at once, while other units are only remembered. With hits on a
            // tank and then a soldier the soldier is picked; with a tank and then a truck, the
            // tank.
            if (actor->GetKind() & eEntity::KindHuman)
                return actor;
            if (!remembered)
                remembered = actor;
        }
        // Still inside the loop over the masks, so a vehicle on the thin ray wins over a soldier
        // whom only the thick ray would reach.
        if (remembered)
            return remembered;
    }
    return nullptr;
}

void eGameControl::UpdateAimPoint(const char*)
{
    if (Scene::GetLifeState() != Scene::Loaded)
        return;
    Vector3 start, end;
    MouseRay(GUI::GetMousePosition(), start, end);
    // The active unit is left out of the traces, or the ray could end on the very unit that aims.
    // Without an active actor nothing is left out.
    eGameEntity* unit = eActor::Cast(GetActiveEntity());
    std::vector<Scene::eTraceHit> hits = Trace(start, end, kAimMask, unit);
    // Set on every update, even when the point comes out the same as before.
    m_aimChanged = true;
    // With nothing hit the aim goes to the far end of the ray. The auto-aim target is not touched
    // on this path.
    if (hits.empty()) {
        m_aimPoint = end;
        m_aimKind = 1;
        m_aimEntityId = -1;
        return;
    }
    const Actor::Weapon::eWeaponry* weaponry = nullptr;
    if (eActor* actor = eActor::Cast(unit); actor && actor->GetWeaponry().IsPresent())
        weaponry = &actor->GetWeaponry();
    if (ControlSettings().autoAiming && weaponry) {
        // Taken before the thick hits are appended: it marks the border by which
        // ChooseAutoAimTarget tells the two traces apart. The plain hits stay in front, so the
        // first of them is still used when no target is chosen.
        const size_t plain = hits.size();
        for (const Scene::eTraceHit& thick : Trace(start, end, kAimMask | kThick, unit))
            hits.push_back(thick);
        ChooseAutoAimTarget(GUI::GetMousePosition(), hits, plain, weaponry);
    }
    // Looks through the water surface to the hit behind it, one step only. Water with nothing
    // behind it is used itself.
    const Scene::eTraceHit& hit =
        (hits.front().kind == Scene::eTraceHit::KindWater && hits.size() > 1) ? hits[1] : hits.front();
    if (hit.entity) {
        m_aimPoint = hit.point;
        m_aimKind = 3;
        m_aimEntityId = hit.entity->GetSlotId();
    } else {
        m_aimPoint = GroundOfRay(hits, start, end);
        m_aimKind = 1;
        m_aimEntityId = -1;
    }
}

namespace {

// An entity without vitality, or a game without the state service, counts as alive. Only the
// lowest bit of the state is tested.
bool IsDead(const eGameEntity& entity)
{
    const Entity::eExtender* vitality = Entity::GetVitality(&entity);
    const auto state = Entity::GameEntityServices().vitalityState;
    return vitality && state && (state(*vitality) & 0x1u);
}

} // namespace

// Reduces the hits to the one to aim at. Entries before count come from the thin ray, the others
// from the thick one. When a target is chosen or kept, the list is left with a single hit;
// otherwise it is unchanged apart from moved points, and the target is cleared.
void eGameControl::ChooseAutoAimTarget(const Point2i& mouse, std::vector<Scene::eTraceHit>& hits, size_t count,
                                       const Actor::Weapon::eWeaponry* weaponry)
{
    struct eBest
    {
        size_t index = SIZE_MAX;
        float distance = std::numeric_limits<float>::max();
        int32_t priority = -1;
    } groups[2];
    const Vector3 screen = eSceneControl::PixelToScreen(mouse);
    const bool vehicles = ControlSettings().autoAimVehicle;
    for (size_t i = 0; i < hits.size(); ++i) {
        Scene::eTraceHit& hit = hits[i];
        if (hit.kind != Scene::eTraceHit::KindVolume || !hit.entity || !hit.entity->HasFlag(eEntity::FlagActive))
            continue;
        if (!vehicles && Interface::HasTag(*hit.entity, "vehicle"))
            continue;
        eActor* actor = eActor::Cast(hit.entity);
        if (!actor || !IsEnemy(*actor) || IsDead(*actor))
            continue;
        eBest& best = groups[i < count ? 0 : 1];
        // A thick ray may touch a volume well off the mouse line, so its hit is moved to the
        // volume's origin. The hit is a reference: if it wins, the moved point is also the one
        // aimed at.
        if (i >= count && hit.volume)
            hit.point = hit.volume->GetWorldMatrix().T;
        const Vector3 projected = SceneEditor::ProjectToScreen(hit.point);
        const float dx = projected.x - screen.x, dy = projected.y - screen.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // A later candidate must be nearer on screen and also of no lower priority. After one at
        // distance 30 with priority 2, another at 40 with priority 5 is skipped here before its
        // priority is asked.
        if (distance >= best.distance || !weaponry)
            continue;
        const int32_t priority = weaponry->TargetPriority(*actor);
        if (priority >= 0 && priority >= best.priority) {
            best.index = i;
            best.distance = distance;
            best.priority = priority;
        }
    }
    const eBest& plain = groups[0];
    const eBest& thick = groups[1];
    // With no new candidate the former target is kept as long as some hit, of any kind, is still
    // on it and it lives. A null target fails the first test, so it is not dereferenced in the
    // second.
    if (plain.index == SIZE_MAX && thick.index == SIZE_MAX) {
        eEntity* previous = m_aimTarget.Get();
        const bool stillHit = previous && std::any_of(hits.begin(), hits.end(), [&](const Scene::eTraceHit& hit) {
                                  return hit.entity == previous;
                              });
        if (!stillHit || IsDead(*static_cast<eGameEntity*>(previous))) {
            m_aimTarget = nullptr;
            return;
        }
        Scene::eTraceHit kept;
        kept.kind = Scene::eTraceHit::KindBox;
        kept.entity = static_cast<eGameEntity*>(previous);
        // The former aim point is used again instead of the new hit's, so the aim rests where it
        // was while the target is merely held.
        kept.point = m_aimPoint;
        hits.assign(1, kept);
        return;
    }
    // The thin ray wins a tie: with priorities 2 and 2 its hit is taken, with 2 and 3 the thick
    // one.
    const size_t chosen = (thick.index != SIZE_MAX && (plain.index == SIZE_MAX || thick.priority > plain.priority))
                              ? thick.index
                              : plain.index;
    // Copied out first, because assign replaces the very elements that a reference would point
    // into.
    const Scene::eTraceHit record = hits[chosen];
    m_aimTarget = record.entity;
    hits.assign(1, record);
}

eEntity* eGameControl::GetAutoAimTarget() const
{
    return m_aimTarget.Get();
}

// Zero means no preview. A drag of 5 gives 0, one of 50 is stretched to 200, and one of 5000 is
// cut to 2000. The height difference counts in the length.
float eGameControl::DragPreviewLength(const Vector3& from, const Vector3& to)
{
    const float length = (to - from).Length();
    if (length < kPreviewMinimum)
        return 0.0f;
    return std::clamp(length, kPreviewShortest, kPreviewLongest);
}

namespace {

// The last preview built: rebuilt when it is 100 ms old, when a point
// moved, or for another action. The action is compared, never used: its
// address names it only in the registry it was built from, since a
// rebuilt registry may put another action (or the rebuilt one of the same
// name, read anew) where a let-go one stood.
struct eDragPainter
{
    eVisualShape shape;
    int64_t built = 0;
    Vector3 anchor{0.0f, 0.0f, 0.0f};
    Vector3 second{0.0f, 0.0f, 0.0f};
    const Interface::Action::eGeneric* action = nullptr;
    uint32_t generation = 0;
    Interface::Action::ePreview preview;
    bool valid = false;
};

eDragPainter& DragPainter()
{
    static eDragPainter painter;
    return painter;
}

} // namespace

// A fresh painter is not valid, so the next paint rebuilds whatever the points and the action are.
void ClearDragPreview()
{
    DragPainter() = eDragPainter();
}

// Points into the shared painter, so its contents change with the next rebuild. It stays non-null
// after a drag has ended until ClearDragPreview is called.
const Interface::Action::ePreview* ShownDragPreview()
{
    const eDragPainter& painter = DragPainter();
    return painter.valid ? &painter.preview : nullptr;
}

bool eGameControl::PaintActionDrag(Render::ePipeline* context, const Interface::Action::eTarget& target)
{
    const Vector3 from = target.anchor.GetPoint();
    const Vector3 to = target.anchor.GetSecondPoint();
    const float length = DragPreviewLength(from, to);
    if (length <= 0.0f)
        return false;
    Vector3 direction = to - from;
    // The preview lies level: height is dropped from the direction, though not from the length. A
    // purely vertical drag leaves no direction and points along X.
    direction.z = 0.0f;
    if (Vector3::Normalize(direction, 1.0f) <= 0.0f)
        direction = Vector3::UnitX;
    // X runs along the drag and Z is up, so Y is Z x X. A drag toward +Y gives X = (0, 1, 0) and Y
    // = (-1, 0, 0).
    Matrix34 world;
    world.X = direction;
    world.Z = Vector3::UnitZ;
    world.Y = Vector3::Cross(world.Z, world.X);
    world.T = from;
    // A crewed gun shows where it can fire once turned along the drag.
    const std::vector<eActor*> commanded = m_current ? CommandUnits(false) : std::vector<eActor*>();
    if (!commanded.empty())
        PaintAimingSector(context, *commanded.front(), world, 3);
    eDragPainter& painter = DragPainter();
    const int64_t now = ClockNow();
    // The age limit refreshes the preview under a resting mouse too, since what the action would
    // place can change without the points moving. Distances are compared squared, hence the
    // squared threshold.
    const bool stale = !painter.valid || now - painter.built > MsToTicks(100.0f) ||
                       Vector3::DistanceSq(painter.anchor, from) > kMoved * kMoved ||
                       Vector3::DistanceSq(painter.second, to) > kMoved * kMoved ||
                       painter.action != m_current.Get() ||
                       painter.generation != Interface::Action::RegistryGeneration();
    if (stale) {
        eVisualShapeDesc desc;
        desc.flags = ShapeLine | ShapeBasis | ShapeArrow;
        desc.line = length;
        painter.shape = BuildVisualShape(desc);
        painter.built = now;
        painter.anchor = from;
        painter.second = to;
        painter.action = m_current.Get();
        painter.generation = Interface::Action::RegistryGeneration();
        painter.valid = true;
        // Cleared even without a current action, so no points of the former action are left to
        // draw.
        painter.preview.Clear();
        if (m_current)
            m_current->FillPreview(painter.preview, commanded, target, 0);
    }
    // What a mine or fortification line would place, as see-through ghosts;
    // the line only when the action places nothing (over the ghosts it hides them).
    if (!painter.preview.points.empty()) {
        // Not used by name: it has to live across the DrawPreview call and ends with this block.
        // If no ghost gets drawn, the line below is shown after all.
        const Interface::Action::eGhostPass pass;
        if (Interface::Action::DrawPreview(painter.preview, context))
            return true;
    }
    return painter.shape.Draw(context, world, kPreviewLayer, kPreviewAlpha);
}

} // namespace GameControl
