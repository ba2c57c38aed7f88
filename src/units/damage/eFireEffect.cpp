/*
 * Runs a burning sphere in the scene: it enters a ground circle among the path obstacles and a
 * heat sphere among the scene's areas, then heats what the sphere touches. A new fire gets its
 * shape and deadline from Start; a loaded one gets them from LoadBlock, followed by EnterLoaded.
 * Update then drives the rest: it enters the areas if nothing did so before, moves them, heats,
 * and reports the end by returning false. The destructor withdraws what was entered.
 * RegisterFireModule has to set up the keyword list before a fire is saved or loaded.
 */
#include "units/damage/eFireEffect.h"

#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/extenders/eBurning.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "geometry/trace/eTraceVolume.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryHolder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Damage {

namespace {

enum eKeyword : int32_t { KW_LastFollowPosition = 199, KW_Timer };
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_lastFollowNode, g_timerNode;

eFireServices g_services;

// The ground circle reaches this far beyond the sphere.
constexpr float kGroundMargin = 10.0f;
// The obstacle area: an obstacle (0x40) of a fire (0x8); the heat area
// meets the entities' body zones.
constexpr uint32_t kObstacleType = 0x48;
constexpr uint32_t kHeatType = 0x8;
constexpr uint32_t kHeatFilter = 0x1;
constexpr float kOwnSideFactor = 0.2f;
constexpr int kRelationOwn = 2;

// The cast is unchecked. It holds because RegisterFireModule registers this creator under
// TypeFire, so a description of another class must not reach it.
eEffect* CreateFire(const eEffectDesc& desc)
{
    return new eEffectFire(static_cast<const eEffectDescFire&>(desc));
}

// The entity's box in the world: its body zone's, else its position.
Box3 WorldBox(eGameEntity& entity)
{
    if (const eBoundingObject* shape = entity.GetBodyZone().GetWorldShape()) {
        eBoundingBox3 box;
        shape->GetBox3(box);
        return Box3(box.min, box.max);
    }
    return Box3(entity.GetPosition(), entity.GetPosition());
}

// One buffer serves every fire, so its memory is reused from quant to quant. Its contents last
// only until the next query, which is why Update copies the hits into soft links of its own before
// heating.
std::vector<eSpatialArea*>& Found()
{
    static std::vector<eSpatialArea*> found;
    return found;
}

} // namespace

eFireServices& FireServices()
{
    return g_services;
}

eEffectFire::eEffectFire(const eEffectDescFire& desc) : m_desc(desc)
{
    // Kept apart from the link itself: once this is set, a link gone null means the carrier was
    // lost and Update ends the fire, while a fire that never had a carrier burns on in place.
    m_following = m_desc.follow.Get() != nullptr;
}

eEffectFire::~eEffectFire()
{
    Withdraw();
}

void eEffectFire::Start()
{
    eGameEntity* followed = m_desc.follow.Get();
    m_following = followed != nullptr;
    m_lastFollow = followed ? followed->GetPosition() : Vector3(0.0f, 0.0f, 0.0f);
    if (followed)
        m_placementCount = followed->GetPlacementCounter();
    m_sphere = eBoundingSphere3(position, m_desc.radius);
    m_hasDeadline = true;
    // The sum is made in 64 bits and clamped, so a very long burning time stops at INT32_MAX
    // instead of wrapping into the past. At game time 5000 a timeMs of 3000 gives the deadline
    // 8000.
    m_deadline = int32_t(std::clamp<int64_t>(int64_t(GetGameTime()) + m_desc.timeMs, INT32_MIN, INT32_MAX));
}

// Hands the areas the addresses of m_circle and m_sphere, so later moves change those members and
// then update the areas. Where a storage does not exist its area stays unregistered, yet
// m_registered is set all the same and the attempt is not repeated.
void eEffectFire::Register()
{
    m_circle = eBoundingCircle2(Vector2(m_sphere.center.x, m_sphere.center.y), m_sphere.radius + kGroundMargin);
    Entity::eGameEntityServices& services = Entity::GameEntityServices();
    static const eTag kind("fire");
    const uint8_t level = services.obstacleClassId ? services.obstacleClassId(kind) : uint8_t(255);
    eGameEntity* source = cause.party.unit.Get();
    if (eSpatialStorage* obstacles = Scene::GetSpatialStorage(1)) {
        m_obstacleArea.Init(obstacles, &m_circle, kObstacleType, 0);
        // Set before Insert, so the area enters the storage already carrying its level.
        // SetObstacle passes the same level on with the path obstacle.
        m_obstacleArea.m_level = level;
        m_obstacleArea.Insert(-1);
    }
    if (eSpatialStorage* main = Scene::GetSpatialStorage(0)) {
        m_heatArea.Init(main, &m_sphere, kHeatType, kHeatFilter);
        // The id of the source's area is of use only within its own storage; if that area lives
        // elsewhere, or there is no source, -1 is passed instead.
        const eSpatialArea* hint = source ? &source->GetBodyZone().registration : nullptr;
        m_heatArea.Insert(hint && hint->m_storage == main ? hint->m_id : -1);
    }
    m_registered = 1;
}

void eEffectFire::Withdraw()
{
    if (!m_registered)
        return;
    m_registered = 0;
    SetObstacle(false);
    // A storage already gone (the scene's teardown) holds nothing to take back.
    for (eSpatialArea* area : {&m_obstacleArea, &m_heatArea})
        if (area->IsRegistered() && eSpatialStorage::IsLive(area->m_storage) && area->m_storage->Holds(area))
            area->Remove();
}

void eEffectFire::SetObstacle(bool on)
{
    if (on == HasObstacle())
        return;
    Entity::eGameEntityServices& services = Entity::GameEntityServices();
    if (on) {
        // m_obstacle owns the clone for as long as the handle is valid. Without a service, or when
        // the service answers -1, the clone is dropped and HasObstacle stays false, so the next
        // update tries again.
        m_obstacle = m_circle.Clone();
        m_obstacleHandle =
            services.addPathObstacle ? services.addPathObstacle(*m_obstacle, nullptr, m_obstacleArea.m_level) : -1;
        if (m_obstacleHandle == -1)
            m_obstacle.reset();
        return;
    }
    // The obstacle is removed before its shape is freed, because the service was given a reference
    // to that shape.
    if (services.removePathObstacle)
        services.removePathObstacle(m_obstacleHandle);
    m_obstacle.reset();
    m_obstacleHandle = -1;
}

// The shapes move first and the registered areas are updated after them, since the areas work on
// pointers to these shapes. Only the centres change; the radii stay as they were set.
void eEffectFire::MoveTo(const Vector3& point)
{
    position = point;
    m_sphere.center = point;
    m_circle.center = Vector2(point.x, point.y);
    if (m_obstacleArea.IsRegistered())
        m_obstacleArea.Update();
    if (m_heatArea.IsRegistered())
        m_heatArea.Update();
}

// The factors multiply. With a heating of 10, an actor of the cause's own side gets 10 * 0.2 = 2;
// if he is also a human with an avoidance of 0.5, that becomes 1 before the armour damping. An
// entity that is neither actor nor human takes the full 10.
float eEffectFire::HeatFor(eGameEntity& entity) const
{
    float factor = 1.0f;
    if (entity.GetKind() & eEntity::KindActor) {
        const eActor& actor = static_cast<const eActor&>(entity);
        if (Scene::GetPlayerRelation(actor.GetPlayer(), cause.party.player) == kRelationOwn)
            factor = kOwnSideFactor;
    }
    if (entity.GetKind() & eEntity::KindHuman) {
        const float avoidance = g_services.fireAvoidance ? g_services.fireAvoidance(entity) : 0.0f;
        factor *= 1.0f - avoidance;
        static const eTag body("body");
        factor *= Inventory::GetArmorHeatDamping(&entity, body);
    }
    return factor * m_desc.heating;
}

void eEffectFire::EnterLoaded()
{
    eGameEntity* followed = m_desc.follow.Get();
    // A fire whose carrier is gone ends at its next update, as it would have.
    if (m_following && (!followed || followed->IsFinalized() || followed->IsDead()))
        return;
    if (!m_registered)
        Register();
    // The left operand guards the right one: followed can be null here only when m_following is
    // false, as the check above has returned otherwise. Update relies on the same order.
    SetObstacle(!m_following || followed->HasGameFlag(eGameEntity::FlagStatic));
}

bool eEffectFire::Update()
{
    if (!m_registered)
        Register();

    eGameEntity* followed = m_desc.follow.Get();
    if (m_following) {
        // Gone, or marked for destruction (it leaves the scene at the end of the quant).
        if (!followed || followed->IsFinalized() || followed->IsDead())
            return false;
        if (followed->GetPlacementCounter() != m_placementCount) {
            m_placementCount = followed->GetPlacementCounter();
            const Vector3 now = followed->GetPosition();
            // Adding the carrier's displacement keeps the fire's offset to it: a fire at x 5 whose
            // carrier goes from x 4 to x 6 ends at x 7. m_lastFollow has to advance with each
            // move, or the same step would be added again.
            const Vector3 moved = position + (now - m_lastFollow);
            m_lastFollow = now;
            MoveTo(moved);
        }
    }
    SetObstacle(!m_following || followed->HasGameFlag(eGameEntity::FlagStatic));

    // Collected first: heating one entity may destroy another, or this fire's list.
    std::vector<SoftLink<eGameEntity>> heated;
    if (m_heatArea.IsRegistered()) {
        std::vector<eSpatialArea*>& found = Found();
        found.clear();
        m_heatArea.QueryIntersecting(found);
        // Squared to match DistanceSquared: a radius of 3 accepts a box whose nearest point is at
        // most 9 squared units from the centre. The query only proposes areas; this test on the
        // entity's box decides.
        const float reach = m_sphere.radius * m_sphere.radius;
        for (const eSpatialArea* area : found) {
            auto* entity = static_cast<eGameEntity*>(area->m_owner);
            if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
                continue;
            // An entity found through more than one area is listed once; otherwise it would be
            // heated several times in one quant.
            if (std::any_of(heated.begin(), heated.end(),
                            [entity](const SoftLink<eGameEntity>& link) { return link.Get() == entity; }))
                continue;
            if (WorldBox(*entity).DistanceSquared(m_sphere.center) <= reach)
                heated.emplace_back(entity);
        }
    }
    for (const SoftLink<eGameEntity>& link : heated) {
        // Asked before each entity and not once, since any AddHeat in this loop may be the call
        // that clears the effect list.
        if (IsWithdrawn())
            break;
        eGameEntity* entity = link.Get();
        if (!entity || entity->IsFinalized())
            continue;
        const float heat = HeatFor(*entity);
        if (Entity::eBurning* burning = Entity::eBurning::OfEntity(entity, true))
            burning->AddHeat(heat, m_sphere, cause);
    }

    // Both endings below come after the heating, so a fire still heats in its last quant.
    if (Scene::IsWaterPP(Scene::GetTerrainType(position) & 0xFF))
        return false;
    if (m_hasDeadline && GetGameTime() >= m_deadline) {
        m_hasDeadline = false;
        m_deadline = 0;
        return false;
    }
    return true;
}

std::string eEffectFire::GetDebugText() const
{
    std::string text = "<c(ffff00)>";
    if (eGameEntity* source = cause.party.unit.Get())
        text += eEntity::GetDebugName(source) + (m_following ? "[follow]\n" : "\n");
    const float left = m_hasDeadline ? float(m_deadline - GetGameTime()) / 1000.0f : 0.0f;
    return text + (Core::format("time : %1%") % left).str();
}

void eEffectFire::DebugDraw(TraceVolume::eLineSink& lines)
{
    if (!m_registered)
        return;
    constexpr int kSegments = 24;
    constexpr uint32_t kSphereColour = 0xFFFF4000u, kGroundColour = 0xFFFFFF00u;
    const Vector3 c = m_sphere.center;
    const float r = m_sphere.radius, g = m_circle.radius;
    // Each of the 24 chords spans 15 degrees, from angle a to angle b; the last one ends at a full
    // turn and closes the circle.
    for (int i = 0; i < kSegments; ++i) {
        const float a = 6.2831853f * float(i) / kSegments, b = 6.2831853f * float(i + 1) / kSegments;
        const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        // The sphere as three great circles, the ground circle on the fire's level.
        lines.AddLine(c + Vector3(r * ca, r * sa, 0.0f), c + Vector3(r * cb, r * sb, 0.0f), kSphereColour);
        lines.AddLine(c + Vector3(r * ca, 0.0f, r * sa), c + Vector3(r * cb, 0.0f, r * sb), kSphereColour);
        lines.AddLine(c + Vector3(0.0f, r * ca, r * sa), c + Vector3(0.0f, r * cb, r * sb), kSphereColour);
        lines.AddLine(Vector3(m_circle.center.x + g * ca, m_circle.center.y + g * sa, c.z),
                      Vector3(m_circle.center.x + g * cb, m_circle.center.y + g * sb, c.z), kGroundColour);
    }
}

void eEffectFire::Save(eSDLWriter& writer, int mode)
{
    eEffect::Save(writer, mode);
    writer.PushKeywords(g_keywords);
    writer.OpenBlock(KW_LastFollowPosition);
    writer.WriteFloatExact(m_lastFollow.x);
    writer.WriteFloatExact(m_lastFollow.y);
    writer.WriteFloatExact(m_lastFollow.z);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.OpenBlock(KW_Timer);
    // Stored as the time left, so the clock of the loading game need not match: a deadline of 8000
    // saved at game time 6500 writes 1.5, and loading that at game time 200 gives the deadline
    // 1700.
    writer.WriteFloatExact(m_hasDeadline ? float(m_deadline - GetGameTime()) / 1000.0f : -1.0f);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void eEffectFire::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == eResource::PhaseEnd) {
        // Loaded, not started: the saved state stands; the first update enters the areas.
        m_sphere = eBoundingSphere3(position, m_desc.radius);
        eGameEntity* followed = m_desc.follow.Get();
        m_following = followed != nullptr;
        // With the carrier's present count the first update sees no move, so the fire stays at its
        // saved position until the carrier is placed anew.
        if (followed)
            m_placementCount = followed->GetPlacementCounter();
        eEffect::LoadBlock(phase, reader);
        return;
    }
    if (phase == 0) {
        reader.PushKeywords(g_keywords);
        int32_t keyword = 0;
        // Peeking first leaves a block of another kind unread for the base class. The fire's list
        // is popped again before the values are read and before the base takes its turn.
        if (reader.Peek(SDL::kKeyword, KW_LastFollowPosition) || reader.Peek(SDL::kKeyword, KW_Timer))
            keyword = reader.ReadKeyword();
        reader.PopKeywords();
        if (keyword == KW_LastFollowPosition) {
            m_lastFollow.x = reader.ReadFloat();
            m_lastFollow.y = reader.ReadFloat();
            m_lastFollow.z = reader.ReadFloat();
            return;
        }
        if (keyword == KW_Timer) {
            const float seconds = reader.ReadFloat();
            m_hasDeadline = seconds >= 0.0f;
            // Rounded and not cut, because the seconds pass through a float: 1.4999999 still gives
            // 1500 ms, where cutting would give 1499.
            const double ms = m_hasDeadline ? std::round(double(seconds) * 1000.0) : 0.0;
            m_deadline = m_hasDeadline ? int32_t(std::clamp(double(GetGameTime()) + ms, double(INT32_MIN),
                                                            double(INT32_MAX)))
                                       : 0;
            return;
        }
    }
    eEffect::LoadBlock(phase, reader);
}

const eSDLKeyword* eEffectFire::Keywords()
{
    return g_keywords;
}

void RegisterFireModule()
{
    eSDLKeyword::Register(g_lastFollowNode, g_keywords, "LastFollowPosition", KW_LastFollowPosition);
    eSDLKeyword::Register(g_timerNode, g_keywords, "Timer", KW_Timer);
    RegisterEffectCreator(TypeFire, &CreateFire);
}

void ReleaseFireModule()
{
    eSDLKeyword::Release(g_keywords);
    // With the table empty again, HeatFor counts the avoidance as 0.
    g_services = eFireServices();
}

} // namespace Damage
