/*
 * Flies projectiles from launch to their end: a bullet follows an arc quant by quant, is traced
 * against terrain, water and entity volumes, and passes through, detonates, bounces as a new
 * bullet or runs out of range. Callers create a bullet, set its weapon and parameters, then launch
 * it, since the launch reads both. QuantAll steps the list through Quant, which calls MoveTo,
 * HitVolume and then Detonate or Ricochet. Memory comes from a shared pool, and global lists hold
 * the bullets in flight and those whose tracer still fades. The rest draws tracers, saves and
 * loads, and feeds the sync state.
 */
#include "units/weapons/eBullet.h"

#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eDDAService.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eArmor.h"
#include "entity/eGameEntity.h"
#include "entity/eMaterials.h"
#include "entity/eVolume.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "geometry/eBoundingVolumes.h"
#include "render/eCamera.h"
#include "render/sprites/eSprite.h"
#include "scene/eSceneClippers.h"
#include "render/eLineMesh.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eActorComponent.h"
#include "units/damage/eArmorHit.h"
#include "units/eActorParts.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eSectorFog.h"
#include "entity/eEntityServices.h"
#include "units/weapons/eShooters.h"
#include "units/weapons/eStuffBullet.h"
#include "units/weapons/eTrajectoryProbe.h"
#include "units/weapons/eWeaponAimers.h"
#include "units/weapons/eWeaponTrace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace Actor {

Core::eConsoleVarFloat g_bulletSlopeMax("g_bulletSlopeMax", 10.0f, "largest armour slope factor of a bullet hit");
Core::eConsoleVarFloat g_bulletMissDistance("g_bulletMissDistance", 15.0f,
                                            "metres a bullet flies past its target before it ends");
Core::eConsoleVarBool v_bulletPath("v_bulletPath", false, "draw the paths of projectiles");

namespace {

using Core::kPi;
constexpr int32_t kBlock = 512;

// ---- the pool: blocks of 512 that live until shutdown, the last freed first
struct ePool
{
    // Raw bytes without constructed objects: dropping a block runs no bullet destructor, so
    // bullets go through Give first. Blocks are not moved when the vector grows, which keeps
    // bullet pointers valid.
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    std::vector<void*> free;

    void* Take()
    {
        if (free.empty()) {
            blocks.emplace_back(new unsigned char[sizeof(eBullet) * kBlock]);
            unsigned char* block = blocks.back().get();
            // Pushed from the highest slot down, so that the back of the list is slot 0 and a
            // fresh block is handed out in rising addresses.
            for (int32_t i = kBlock; i-- > 0;)
                free.push_back(block + sizeof(eBullet) * size_t(i));
        }
        void* slot = free.back();
        free.pop_back();
        return slot;
    }
    // Ends the object but keeps its memory for the next Take. The caller must drop the pointer
    // from its list as well, since the slot may hold another bullet soon after.
    void Give(eBullet* bullet)
    {
        bullet->~eBullet();
        free.push_back(bullet);
    }
};
// The slots are cut from a plain unsigned char array, which new aligns for the standard types and
// no further. A bullet with a stricter alignment would need another allocation.
static_assert(alignof(eBullet) <= alignof(std::max_align_t));

ePool& Pool()
{
    static ePool pool;
    return pool;
}

// A bullet that has ended but whose tracer is still drawn. The length is what remains visible; it
// shrinks by the bullet's speed times the quant period until it reaches zero and the slot returns
// to the pool.
struct eFading
{
    float length;
    eBullet* bullet;
};

// g_current owns the bullets in flight, in launch and step order. g_other is a spare buffer for
// QuantAll and holds no bullets between quants.
std::vector<eBullet*> g_current, g_other;
std::vector<eFading> g_fading;
// Runs parallel to g_pathStarts, so both are pushed and cleared together. There, 0 joins a point
// to the one before it, 1 starts a new line and 2 marks the tip of a hit's normal, drawn in its
// own colour.
std::vector<Vector3> g_path;
// A new record starts where a point has no predecessor to join.
std::vector<uint8_t> g_pathStarts;

// Source of bullet ids. It starts above 0 because Launch reads an id of 0 as not numbered yet.
eGameTimeBound& Serial()
{
    static eGameTimeBound serial(1, "bullet ids");
    return serial;
}

float Fraction(const char* tag)
{
    return XRnd::Fraction(tag);
}

// Takes a step of the current generator without naming it, so callers record a tag themselves
// where the generator is the synced one. The divisor is 2 to the 24th: a step of 8388608 gives
// 0.5. Adding, dropping or reordering draws shifts the values that later draws get.
float Untagged()
{
    return float(XRnd::Current().Step()) / 16777216.0f;
}

// ---- the saved-state keywords
enum eKeyword : int32_t {
    // The values run on from 860 in the order of kKeywordNames, because registration pairs name i
    // with KW_Owner + i. "Flight", at index 7, is thus 867. A new keyword needs the same place in
    // both lists.
    KW_Owner = 860,
    KW_Position,
    KW_Speed,
    KW_Weapon,
    KW_Params,
    KW_Attacker,
    KW_Distance,
    KW_Flight,
    KW_LastEntity
};
constexpr const char* kKeywordNames[] = {"Owner",    "Position", "Speed",  "Weapon",    "Params",
                                         "Attacker", "Distance", "Flight", "LastEntity"};
eSDLKeyword g_nodes[std::size(kKeywordNames)];
eSDLKeyword* g_keywords = nullptr;

// Joins the name tags with single spaces. Saved games identify a description by this text, and
// loading passes it to Stuff::FindStuff, so the form must stay one that the lookup understands.
std::string JoinNames(const eStuff& stuff)
{
    std::string text;
    for (size_t i = 0; i < stuff.nameTags.Size(); ++i) {
        if (i)
            text += ' ';
        text += stuff.nameTags[i].Str();
    }
    return text;
}

void WriteVector(eSDLWriter& writer, const Vector3& v)
{
    writer.WriteFloatExact(v.x);
    writer.WriteFloatExact(v.y);
    writer.WriteFloatExact(v.z);
}

Vector3 ReadVector(eSDLReader& reader)
{
    Vector3 v;
    // Three statements rather than three constructor arguments: C++ leaves the order in which
    // arguments are evaluated open, and the components must be read in the order WriteVector wrote
    // them.
    v.x = reader.ReadFloat();
    v.y = reader.ReadFloat();
    v.z = reader.ReadFloat();
    return v;
}

bool HasTag(const eStuff* stuff, const char* tag)
{
    return stuff && stuff->allTags.Contains(eTag(tag));
}

// What a damage report names as the hit's cause: the bullet's tags.
const eTags& SourceTags(const eStuff* stuff)
{
    static const eTags none;
    return stuff ? stuff->allTags : none;
}

// Turns v about the unit axis by the angle.
Vector3 Rotate(const Vector3& v, const Vector3& axis, float angle)
{
    // Rodrigues' formula; an axis that is not of unit length would distort the result. Turning (1,
    // 0, 0) about (0, 0, 1) by 90 degrees gives c = 0 and s = 1, which leaves the cross product
    // (0, 1, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + Vector3::Cross(axis, v) * s + axis * (Vector3::Dot(axis, v) * (1.0f - c));
}

} // namespace

void ResetBulletIds()
{
    Serial().value = Serial().Initial();
}

// A shooter that is no actor leaves the party at its default; LaunchJet and Read then fill it from
// the damage cause or the save.
eBullet::eBullet(eGameEntity* from, const eStuffBullet* description) : shooter(from), m_description(description)
{
    if (eActor::Cast(from))
        party.SetEntity(from);
}

eBullet::~eBullet() = default;

eGameEntity* eBullet::GetShooter() const
{
    return shooter.Get();
}

// The bullet joins g_current at once, so the lists own it and callers must not delete it. One
// created while QuantAll runs is stepped from the next quant on.
eBullet* eBullet::Create(eGameEntity* from, const eStuffBullet* description)
{
    eBullet* bullet = new (Pool().Take()) eBullet(from, description);
    g_current.push_back(bullet);
    return bullet;
}

// While QuantAll is stepping, this list holds just the bullets already stepped and kept, plus
// those launched meanwhile.
const std::vector<eBullet*>& eBullet::All()
{
    return g_current;
}

size_t eBullet::FadingCount()
{
    return g_fading.size();
}

const std::vector<Vector3>& eBullet::PathPoints()
{
    return g_path;
}

float eBullet::GetTraceLength() const
{
    return m_description ? m_description->traceLength * traceScale : 0.0f;
}

// The field velocity is the speed at the start of the arc; the present one follows from the
// elapsed time. Gravity counts here even while a rocket still flies straight, which Quant relies
// on to tilt it when its motor range ends.
Vector3 eBullet::Velocity() const
{
    Vector3 v = velocity;
    v.z -= m_gravity * float(m_elapsed);
    return v;
}

void eBullet::RecordPath(const Vector3& point, const Vector3& marker)
{
    if (!v_bulletPath.value)
        return;
    g_path.push_back(point);
    g_pathStarts.push_back(marker.LengthSq() > 0.0f ? 1 : 0);
    if (marker.LengthSq() > 0.0f) {
        g_path.push_back(point + marker * 10.0f);
        g_pathStarts.push_back(2);
    }
}

void eBullet::Launch(const Vector3& from, const Vector3& speed, float gravityFactor)
{
    // An id set beforehand is kept: a ricochet carries its parent's, and a loaded bullet its saved
    // one.
    if (id == 0)
        id = uint32_t(Serial().value++);
    if (v_bulletPath.value) {
        g_path.push_back(from);
        g_pathStarts.push_back(1);
    }
    if (m_description && m_description->GetTraceSprite() && params && std::fabs(params->traceFreq) > 0.00001f) {
        eActor* actor = eActor::Cast(shooter.Get());
        // A shot by a manually controlled actor shows its tracer without a draw. For others a
        // frequency of 0.25 shows about one shot in four. The short cut also decides whether a
        // random number is used up, so it affects the draws that follow.
        bool shown = actor && actor->GetWeaponry().IsManual();
        if (!shown)
            shown = Untagged() <= params->traceFreq;
        if (shown) {
            flags |= FlagTracer;
            if (XRnd::IsSyncedCurrent())
                XRndTagRing::Record("rnd:a.blt.launch.tr");
        }
    }
    if (weapon && weapon->HasFlag(eStuffWeapon::FlagReactive)) {
        XRnd::Draw("rnd:a.blt.launch.rct");
        const float u2 = Untagged();
        // A reactive projectile flies straight for 1.05 to 1.4 times its aim range: with a range
        // of 1000 and u2 = 0.5 that is 1225. A range above zero is also what tells Quant to leave
        // gravity out of the path. The gravity factor passed in is not used in this branch.
        m_rocketRange = (params ? params->aimRange : 0.0f) * (1.05f + 0.35f * u2);
        m_gravity = kGravity;
    } else {
        // A negative factor asks for the weapon's own gravity, or the plain value 1 when there is
        // no weapon.
        const float factor = gravityFactor < 0.0f ? (weapon ? weapon->gravity : 1.0f) : gravityFactor;
        m_gravity = kGravity * factor;
        m_rocketRange = 0.0f;
    }
    start = m_position = from;
    velocity = speed;
    // Up to half a trace length, drawn per launch, so that tracers of a burst do not sit at the
    // same distance behind their bullets. DrawTrace shows nothing until the bullet has flown this
    // far.
    m_traceOffset = GetTraceLength() * 0.5f * Untagged();
    if (!(flags & FlagLoaded))
        flown = 0.0f;
    if (HasTag(m_description, "bullet")) {
        const float u = Fraction("rnd:a.blt.launch.id");
        // The limit lies between 2.2 and 3.2 times the aim range, and squaring u favours the long
        // end: a range of 1000 with u = 0.5 gives 2950. Without params the limit is 0, and the
        // bullet ends after its first step through free air.
        m_maxDistance = (3.2f - u * u) * (params ? params->aimRange : 0.0f);
    } else {
        m_maxDistance = kNoLimit;
    }
    m_elapsed = 0;
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record("rnd:a.blt.launch");
}

void eBullet::SetMissDistance(float distance)
{
    if (!HasTag(m_description, "bullet"))
        return;
    // Call this after Launch, which sets the limit anew. It can shorten the flight but not extend
    // it: a limit of 2950 and a target at 200 become 200 + 15 * 20 = 500.
    m_maxDistance = std::min(m_maxDistance, distance + g_bulletMissDistance.value * 20.0f);
}

// A hard limit, unlike the one Launch draws: HitVolume ignores volumes beyond it, and Quant ends
// the bullet past it whatever the step met. It also has to follow Launch, which overwrites the
// distance.
void eBullet::SetMaxDistance(float distance)
{
    m_maxDistance = distance;
    flags |= FlagRangeLimit;
}

Scene::Stats::eCause eBullet::Cause() const
{
    Scene::Stats::eCause cause;
    cause.party = party;
    cause.means = ammunition ? ammunition : static_cast<const eStuff*>(weapon);
    cause.means2 = m_description;
    cause.kind = Scene::Stats::DamageBullet;
    return cause;
}

// Advances the bullet by one quant. False means its flight is over, and QuantAll then frees it or
// lets its tracer fade; the bullet does not free itself.
bool eBullet::Quant()
{
    if (flags & FlagRestored) {
        // The arc, its draws and its limits came back whole.
        flags &= ~(FlagLoaded | FlagRestored);
    } else if (flags & FlagLoaded) {
        // A save without a flight block holds just the position and speed, so the bullet is
        // launched again from there. The loaded flag is put back around Launch because Launch
        // would otherwise reset the distance flown, which damage and range depend on.
        flags &= ~FlagLoaded;
        if (!params && weapon && m_description)
            params = weapon->GetBulletParams(m_description->nameTags);
        const float kept = flown;
        flags |= FlagLoaded;
        Launch(start, velocity, -1.0f);
        flags &= ~FlagLoaded;
        flown = kept;
    }
    // A bullet that has just bounced off a volume starts from that volume's present place, in case
    // it moved since the hit. The link is dropped right after, so this happens on the first step
    // alone and the bullet then flies free.
    if (eGameEntity* attached = m_attached.Get()) {
        if (Entity::eVolume* volume = attached->GetVolumes().FindByName(m_attachedVolume)) {
            if (volume->CheckBoneMoved())
                volume->UpdateWorldTransform();
            start = m_position = volume->GetWorldMatrix().TransformPoint(m_attachedPoint);
        }
    }
    m_attached = nullptr;
    m_elapsed += eQuantControl::Instance().GetQuantPeriod();
    const float t = float(m_elapsed);
    // The point comes from the arc's start and the total time, not from the last position.
    // Rounding errors do not add up, and a step cut short by a hit is made up for by the next one.
    // Speed 2 along x after 50 time units gives x = start + 100.
    Vector3 next = start + velocity * t;
    if (!(m_rocketRange > 0.0f && !(flags & FlagBallistic)))
        next.z -= m_gravity * t * t * 0.5f;
    const int r = MoveTo(next);
    if (m_rocketRange > 0.0f && !(flags & FlagBallistic) && m_rocketRange < flown) {
        // The straight phase is over and a new arc starts here, in the direction gravity has bent
        // the speed to but with the launch speed kept. A velocity of (3, 0, 0) with a drop of 4
        // gives (3, 0, -4), of length 5, and becomes (1.8, 0, -2.4).
        Vector3 v = Velocity();
        Vector3::Normalize(v);
        velocity = v * velocity.Length();
        start = m_position;
        flags |= FlagBallistic;
        m_elapsed = 0;
    }
    // Stands before the switch so that a bullet past its hard limit does not bounce.
    if ((flags & FlagRangeLimit) && m_maxDistance < flown)
        return false;
    switch (r) {
    // Nothing stopped the bullet: it ends if it left the clippers' area or outran its limit. A
    // step that pierced something (case 1) skips this test, so the limit is looked at again on the
    // next free step.
    case 0: {
        Vector3 clamped = m_position;
        if (Scene::Clippers().ForEntity(shooter.Get()).ClampPoint(clamped, 0.0f) || m_maxDistance < flown) {
            RaiseTalkEvent(shooter.Get(), 25, 0);
            return false;
        }
        return true;
    }
    case 1:
        return true;
    case 2:
        return false;
    default:
        Ricochet();
        return false;
    }
}

// Moves along one straight segment and handles what it meets, nearest first. Returns 0 for a free
// flight, 1 when something was pierced, 2 when the bullet detonated and 3 when it has to bounce,
// with the hit data left in the members for Ricochet.
int eBullet::MoveTo(const Vector3& point)
{
    static std::vector<Weapon::eTraceRecord> traced;
    struct eRecord
    {
        Entity::eVolume* volume;
        // The surface normal for a volume, but the point of contact for ground and water, whose
        // records have no volume.
        Vector3 vector;
        float distance;
        // The face of a volume; without a volume it is 0 for ground and 255 for water.
        int side;
        bool entry;
        // An earlier record's events may destroy the entity.
        SoftLink<eGameEntity> entity;
    };
    static std::vector<eRecord> records;
    static std::vector<Entity::eTraceHit> crossings;
    traced.clear();
    records.clear();
    if (!Weapon::TraceSegment(m_position, point, 3, shooter.Get(), traced) || traced.empty()) {
        if (!(flags & FlagNoDistance))
            flown += (point - m_position).Length();
        m_position = point;
        RecordPath(point, Vector3());
        return 0;
    }
    Vector3 dir = point - m_position;
    const float len = dir.Length();
    Vector3::Normalize(dir);
    // The entity handled last is skipped, also on later segments, or a bullet still within it
    // would hit it again. The link is saved with the bullet for the same reason.
    eGameEntity* last = m_lastEntity.Get();
    for (const Weapon::eTraceRecord& hit : traced) {
        if (!hit.entity) {
            records.push_back({nullptr, hit.point, hit.distance,
                               hit.kind == Weapon::eTraceRecord::KindWater ? 255 : 0, true, SoftLink<eGameEntity>()});
            continue;
        }
        if (hit.entity == last)
            continue;
        crossings.clear();
        for (const std::unique_ptr<Entity::eVolume>& volume : hit.entity->GetVolumes().Items())
            if (volume->HasFlag(Entity::eVolume::AbleBullet))
                volume->TraceRay(m_position, dir, crossings);
        bool within = false;
        // The rays are not cut at the segment's end, so an entity counts once at least one
        // crossing lies within it. Crossings farther out are recorded too, and the distance test
        // in the loop below drops them.
        for (const Entity::eTraceHit& c : crossings)
            if (!(c.flags & Entity::eTraceHit::FlagConsumer) && c.distance <= len)
                within = true;
        if (!within)
            continue;
        for (const Entity::eTraceHit& c : crossings) {
            if (c.flags & Entity::eTraceHit::FlagConsumer)
                continue;
            // A bounced bullet starts at the surface it left and does not inherit its parent's
            // last entity. Entry crossings seen from inside are therefore ignored, or it could hit
            // that same surface again at once.
            if (ricochets > 0 && (c.flags & Entity::eTraceHit::FlagFromInside) && (c.flags & Entity::eTraceHit::FlagEntry))
                continue;
            records.push_back({c.volume, c.normal, c.distance, c.face, (c.flags & Entity::eTraceHit::FlagEntry) != 0,
                               SoftLink<eGameEntity>(hit.entity)});
        }
        m_lastEntity = hit.entity;
        last = hit.entity;
    }
    // Records come grouped by entity, so they are sorted by distance to be handled in flight
    // order. The stable sort keeps ties in trace order, which makes equal distances come out the
    // same way on each run.
    std::stable_sort(records.begin(), records.end(),
                     [](const eRecord& a, const eRecord& b) { return a.distance < b.distance; });
    static std::vector<SoftLink<eGameEntity>> hitEntities;
    hitEntities.clear();
    bool passed = false;
    float lastDistance = 0.0f;
    // The handling below may raise events that run other traces: work on a copy.
    const std::vector<eRecord> work = records;
    for (const eRecord& record : work) {
        const float d = record.distance;
        if (d > len)
            break;
        if (!record.volume) {
            if (record.side == 0) {
                m_position = record.vector;
                Detonate();
                RaiseTalkEvent(shooter.Get(), 25, 0);
                return 2;
            }
            // Marks the bullet so that its tracer is no longer drawn. Except for "fg" ammunition,
            // which detonates on the surface, water just gets an effect and the flight goes on to
            // the next record.
            flags |= FlagInWater;
            if (HasTag(m_description, "fg")) {
                m_position = record.vector;
                Detonate();
                return 2;
            }
            Interaction::eInfo info;
            info.SetPosition(record.vector);
            Interaction::SpawnTerrainEffect(0, info);
            RaiseTalkEvent(shooter.Get(), 25, 0);
            continue;
        }
        // The volume's entity may have gone with an earlier record's events.
        const SoftLink<eGameEntity>& owner = record.entity;
        if (!owner.Get())
            continue;
        // The stored pointer may be stale, so it is compared by address with the volumes the
        // entity has now and is not followed until one matches.
        Entity::eVolume* volume = nullptr;
        for (const std::unique_ptr<Entity::eVolume>& v : owner.Get()->GetVolumes().Items())
            if (v.get() == record.volume)
                volume = v.get();
        if (!volume)
            continue;
        int result;
        {
            // HitVolume reads the current cause for its hit statistics, so the scope has to
            // enclose the call.
            const Scene::Stats::eCauseScope scope(Cause());
            result = HitVolume(*volume, d, record.vector, record.side, record.entry, dir, hitEntities);
        }
        lastDistance = d;
        if (result == 1) {
            passed = true;
        } else if (result == 2) {
            // Backs off 0.3 from the surface so that the blast starts in front of it: a hit at 5
            // detonates at 4.7.
            m_position = m_position + dir * (d - 0.3f);
            Detonate();
            return 2;
        } else if (result == 3) {
            m_position = m_position + dir * (d - 0.3f);
            m_hitNormal = record.vector;
            // The hit's events may have destroyed the entity. Volume and material then stay null,
            // and Ricochet falls back to the default material.
            m_hitVolume = owner.Get() ? volume : nullptr;
            m_hitMaterial = nullptr;
            if (m_hitVolume && volume->GetDescription())
                m_hitMaterial = volume->GetDescription()->material.Get();
            m_attached = owner.Get();
            m_attachedVolume = m_hitVolume ? volume->GetName() : eTag();
            return 3;
        }
    }
    if (passed) {
        // Stops 0.3 behind the last surface, so that the next trace starts past it. The rest of
        // the segment is covered by the next quant, which aims at a point on the arc and not at a
        // fixed step from here.
        m_position = m_position + dir * (lastDistance + 0.3f);
        if (!(flags & FlagNoDistance))
            flown += lastDistance;
        return 1;
    }
    if (!(flags & FlagNoDistance))
        flown += (point - m_position).Length();
    m_position = point;
    RecordPath(point, Vector3());
    return 0;
}

eGameEntity* eBullet::GetLastEntity() const
{
    return m_lastEntity.Get();
}

// Spares allied humans, though not allied vehicles, unless the bullet is flagged to hit friends.
// With no shooter left the sides cannot be compared, and the answer is yes.
bool eBullet::CanHit(const eActor* actor) const
{
    const eGameEntity* from = shooter.Get();
    if (!from || (flags & FlagHitsFriends) || !actor)
        return true;
    const eActor* own = eActor::Cast(from);
    if (own && (actor->GetKind() & eEntity::KindHuman) &&
        Scene::GetPlayerRelation(own->GetPlayer(), actor->GetPlayer()) == Scene::RelationAlly)
        return false;
    // A soldier behind the wall of his cover place is not hit by a shot
    // launched from the far side of it.
    const Actor::eCover& cover = actor->GetCover();
    if (cover.IsPresent() && cover.HoldsPlace() && cover.IsProtectedFrom(start))
        return false;
    return true;
}

// Resolves one crossing of a volume d ahead of the present position. Returns 0 if the bullet
// ignores it, 1 to fly on, 2 to detonate and 3 to bounce. Events raised here may destroy the
// target or rebuild its volumes, so both are checked again after each of them.
int eBullet::HitVolume(Entity::eVolume& volume, float d, const Vector3& normal, int side, bool entry,
                       const Vector3& dir, std::vector<SoftLink<eGameEntity>>& hit)
{
    eGameEntity* target = volume.GetOwner();
    if (!target)
        return 0;
    SoftLink<eGameEntity> alive(target);
    eActor* actor = eActor::Cast(target);
    if (target->GetImpregnability() == 2)
        return 0;
    if (actor && !CanHit(actor))
        return 0;
    if (flags & FlagRangeLimit) {
        if (flown + d > m_maxDistance)
            return 0;
    } else if (m_description && m_description->cumulative > 0.0f) {
        // From a hit on, such a projectile has just this much path left: with 100 flown, the hit 5
        // ahead and a value of 20, the limit becomes 125. A further hit sets it anew.
        m_maxDistance = flown + d + m_description->cumulative;
    }
    const Vector3 point = m_position + dir * d;
    RecordPath(point, normal);
    const eTag volumeName = volume.GetName();
    Interaction::eInfo info(target);
    info.SetPosition(point);
    info.SetDirection(dir);
    info.SetNormal(Vector3::Cross(normal, dir));
    info.SetBullet(this, m_description);
    if (eGameEntity* from = shooter.Get())
        info.SetEffector(from);
    info.SetVolume(&volume);
    info.SetData(float(side));
    // The hit event and the statistics go out once per entity and segment, even when the bullet
    // crosses several of its volumes. The armour below is resolved for each crossing.
    const bool first = std::none_of(hit.begin(), hit.end(),
                                     [target](const SoftLink<eGameEntity>& e) { return e.Get() == target; });
    if (first) {
        if (actor) {
            Scene::Stats::eEvent event =
                Scene::Stats::eEvent::FromCause(Scene::Stats::EventHit, target, Scene::Stats::CurrentCause());
            event.tag = volumeName;
            Scene::Stats::Notify(event);
        }
        hit.emplace_back(target);
        info.RaiseFixedEvent(Interaction::FixedBulletHit);
        if (!alive.Get())
            return 1;
    }
    // The events may have rebuilt the volumes.
    Entity::eVolume* now = target->GetVolumes().FindByName(volumeName);
    if (!now)
        return 1;
    float c = std::fabs(Vector3::Dot(normal, dir));
    // The floor keeps the division finite for a grazing hit. A cosine of 0.5 gives a slope factor
    // of 2, while 0.05 would give 20 and is capped at 10 by the default setting.
    c = std::max(c, 0.01f);
    const float slope = std::min(1.0f / c, g_bulletSlopeMax.value);
    const float damage = (params ? params->GetProjectileDamage(flown) : 0.0f) * damageScale;
    Entity::eVolumeHit armorHit{point, normal, dir, side, now, uint8_t(entry ? 1 : 0)};
    Entity::eArmorDamage record;
    record.energy = Damage::eEnergy(Damage::eEnergy::UnitProjective, damage);
    record.calibre = weapon ? weapon->calibre : 0.0f;
    float overmatch = 1.0f;
    // The table is read by the angle between path and normal, 0 for a head-on hit. The min keeps a
    // cosine rounded above 1 from turning acos into NaN.
    if (params && !params->overmatchDamping.IsEmpty())
        overmatch = params->overmatchDamping.GetLinear(std::acos(std::min(c, 1.0f)));
    record.overmatchDamping = overmatch;
    record.obliquity = slope;
    record.thresholdDivisor = params ? params->projectileDamageThreshold : 0.0f;
    Entity::eArmorHit armor(*target, shooter.Get(), armorHit, &record);
    armor.Resolve();
    // Resolve has written its outcome into the record. Armour on which the shot had no effect
    // throws the bullet off, unless its tags forbid a bounce, in which case it detonates.
    if (!(record.flags & Entity::eArmorDamage::FlagEffect))
        return HasTag(m_description, "fg") || HasTag(m_description, "no_ricochet") ? 2 : 3;
    const float taken = record.energy.Get(Damage::eEnergy::UnitProjective);
    auto* component = static_cast<Actor::eComponent*>(now->GetComponent());
    if (m_description && m_description->detonationThickness.Get(Damage::eEnergy::UnitProjective) <= taken) {
        if (component)
            Actor::eComponentGeneric::ReportChange(SourceTags(m_description), *component, false);
        return HasTag(m_description, "fg") || HasTag(m_description, "no_ricochet") ? 2 : 3;
    }
    const int result = (record.flags & Entity::eArmorDamage::FlagPierced) ? 1 : 2;
    // Wounds and energy loss belong to the way in, so that one volume does not count twice. A
    // bullet that has not flown yet may start inside a volume and have no entry crossing; it
    // counts here as well.
    if (entry || flown == 0.0f) {
        if (result == 1) {
            info.RaiseFixedEvent(Interaction::FixedPierce);
            if (!alive.Get())
                return 1;
        }
        armor.AddWound();
        // What this layer took is missing for the next one: a scale of 1 with damage 100 and 30
        // taken leaves 0.7. The test guards the division when there is no damage.
        if (damage > 0.0f)
            damageScale = std::clamp(damageScale - taken / damage, 0.0f, 1.0f);
        bool forced = false;
        if (record.flags & Entity::eArmorDamage::FlagBroken) {
            Entity::RaiseBreakArmor(info, record.energy);
            if (!alive.Get())
                return result;
            // The break event may have replaced the volume, so it and its component are looked up
            // again by name before the state changes.
            now = target->GetVolumes().FindByName(volumeName);
            component = now ? static_cast<Actor::eComponent*>(now->GetComponent()) : nullptr;
            if (component && (component->state == Actor::eComponentGeneric::StateWork ||
                              (component->flags & Actor::eComponent::FlagRepair))) {
                Actor::eComponentGeneric::SetState(*component, Actor::eComponentGeneric::StateBroken, &info);
                forced = true;
            }
        }
        if (alive.Get() && component)
            Actor::eComponentGeneric::ReportChange(SourceTags(m_description), *component, forced);
        return result;
    }
    if (component)
        Actor::eComponentGeneric::ReportChange(SourceTags(m_description), *component, false);
    if (result == 1)
        return 1;
    return HasTag(m_description, "fg") || HasTag(m_description, "no_ricochet") ? 2 : 3;
}

// Applies the effects at m_position, which callers set beforehand. It does not end the flight; the
// callers do that through their return value.
void eBullet::Detonate()
{
    if (!m_description)
        return;
    const Scene::Stats::eCause cause = Cause();
    Vector3 dir = Velocity();
    Vector3::Normalize(dir);
    for (const std::unique_ptr<Damage::eEffectDesc>& effect : m_description->damages)
        if (effect)
            effect->Apply(m_position, dir, cause);
    Interaction::eInfo info;
    info.SetPosition(m_position);
    Interaction::SpawnTerrainEffect(2, info);
}

void eBullet::Ricochet()
{
    if (weapon && weapon->disableRicochet)
        return;
    const Entity::eMaterial* material = static_cast<const Entity::eMaterial*>(m_hitMaterial);
    if (!material)
        material = Entity::eMaterials::GetDefault();
    if (!material)
        return;
    Vector3 d = Velocity();
    Vector3::Normalize(d);
    Vector3 n = m_hitNormal;
    Vector3::Normalize(n);
    const float c = std::clamp(std::fabs(Vector3::Dot(d, n)), 0.0f, 1.0f);
    // The angle between path and surface, by which the material's curves are read: 0 for a grazing
    // shot, 90 degrees for a head-on one.
    const float alpha = kPi * 0.5f - std::acos(c);
    float p = 0.0f;
    if (!Entity::CurveAt(material->ricochetChance, alpha, p))
        return;
    // Written as a negated comparison so that a NaN chance also means no bounce.
    if (!(p >= Fraction("rnd:a.blt.q.rfl")))
        return;
    // Never faster than the parent: a damping above 1.1 would bounce for ever.
    const float k = std::clamp((0.9f - 0.2f * c) * material->velocityDamping, 0.0f, 1.0f);
    float beta = 0.0f;
    if (!Entity::CurveAt(material->ricochetAngle, alpha, beta))
        beta = 0.0f;
    // The way back, -d, is turned in the plane of path and normal: at alpha 30 and beta 20
    // degrees, by 130. A head-on hit has no such plane, its cross product being zero, and goes
    // straight back.
    Vector3 axis = Vector3::Cross(n, -d);
    Vector3 out;
    if (Vector3::Normalize(axis) > 0.0f)
        out = Rotate(-d, axis, kPi - alpha - beta);
    else
        out = -d;
    out = out * (velocity.Length() * k);
    // Above a cosine of 0.8, a path more than about 53 degrees off the surface, the direction is
    // scattered around out: r2 points along it, r0 and r1 across. The tilt psi runs from 27
    // degrees up to 27 + 63 * c, and the speed is kept.
    if (c > 0.8f) {
        const float u1 = Fraction("rnd:a.blt.q.rfl.k");
        const float u2 = Untagged();
        const float psi = 0.47123894f + 1.0995574f * c * u1, phi = 2.0f * kPi * u2;
        const float length = out.Length();
        const float h = std::atan2(out.y, out.x);
        const float e = length > 0.0f ? std::acos(std::clamp(out.z / length, -1.0f, 1.0f)) : 0.0f;
        const Vector3 r0(std::cos(e) * std::cos(h), std::cos(e) * std::sin(h), -std::sin(e));
        const Vector3 r1(-std::sin(h), std::cos(h), 0.0f);
        const Vector3 r2(std::sin(e) * std::cos(h), std::sin(e) * std::sin(h), std::cos(e));
        out = (r0 * (std::sin(psi) * std::cos(phi)) + r1 * (std::sin(psi) * std::sin(phi)) + r2 * std::cos(psi)) *
              length;
    }
    if (!(out.Length() > 0.002f))
        return;
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record("rnd:a.blt.q.nv");
    // The share of damage that survives the bounce: the speed factor k, unless the parameters have
    // a table by angle.
    float f = k;
    float alphaDamping = 0.0f;
    if (params && !params->ricochetEnergyDamping.IsEmpty())
        alphaDamping = params->ricochetEnergyDamping.GetLinear(alpha), f = alphaDamping;
    // Weapon, params and id go in before Launch, which reads them and would otherwise assign a new
    // id. Gravity, distance, scales and the ballistic flag follow after it, because Launch resets
    // or does not know them.
    eBullet* child = Create(shooter.Get(), m_description);
    child->party = party;
    child->ammunition = ammunition;
    child->weapon = weapon;
    child->SetParams(params);
    child->special = special;
    child->ricochets = ricochets + 1;
    child->id = id;
    child->flags = flags & (FlagNoDistance | FlagHitsFriends | FlagSpecialDamage);
    child->Launch(m_position, out, -1.0f);
    child->m_attached = m_attached;
    child->m_attachedVolume = m_attachedVolume;
    if (eGameEntity* on = m_attached.Get())
        if (Entity::eVolume* volume = on->GetVolumes().FindByName(m_attachedVolume))
            child->m_attachedPoint = volume->GetInverseWorldMatrix().TransformPoint(m_position);
    child->traceScale = traceScale * k * k;
    child->damageScale = damageScale * f;
    child->m_gravity = material->gravityScale * m_gravity;
    if (m_description && m_description->GetTraceSprite())
        child->flags |= FlagTracer;
    child->flags |= FlagBallistic;
    child->flown = flown;
    if (params && params->ricochetDamageClip != 0.0f) {
        // Caps the damage left after a bounce: 100 at this distance with a scale of 0.6 makes 60,
        // and a clip of 45 lowers the scale to 0.45.
        const float product = params->GetProjectileDamage(flown) * child->damageScale;
        if (product > params->ricochetDamageClip)
            child->damageScale *= params->ricochetDamageClip / product;
    }
}

void eBullet::QuantAll()
{
    const float period = float(eQuantControl::Instance().GetQuantPeriod());
    // Shortened before the bullets are stepped, so that a tracer which starts fading in this quant
    // keeps its full length until the next.
    for (eFading& fading : g_fading)
        fading.length -= fading.bullet->Velocity().Length() * period;
    g_other.clear();
    g_other.swap(g_current);
    // g_other holds the old list; launches during the steps join g_current.
    std::vector<eBullet*> old;
    old.swap(g_other);
    for (eBullet* bullet : old) {
        if (bullet->Quant()) {
            g_current.push_back(bullet);
        } else if (!(bullet->flags & FlagTracer)) {
            Pool().Give(bullet);
        } else {
            // A tracer cannot be longer than the path flown since the arc's start, so a bullet
            // stopped close by leaves a short one.
            const float length = std::min((bullet->start - bullet->m_position).Length(), bullet->GetTraceLength());
            g_fading.push_back({length, bullet});
        }
    }
    old.clear();
    // Hands the emptied buffer back, so that its capacity is used again in the next quant.
    old.swap(g_other);
    // Closes the gaps in place: entries still visible move forward in their order, and the
    // finished ones return to the pool.
    size_t kept = 0;
    for (eFading& fading : g_fading) {
        if (fading.length <= 0.0f)
            Pool().Give(fading.bullet);
        else
            g_fading[kept++] = fading;
    }
    g_fading.resize(kept);
}

void eBullet::DrawTrace(Render::ePipeline* pipeline, float length) const
{
    if ((flags & FlagInWater) || !m_description || !m_description->GetTraceSprite())
        return;
    if (IsHiddenByFog())
        return;
    if (length < 0.0f)
        length = GetTraceLength();
    // With 100 flown from the start, an offset of 20 and a trace length of 50, f is 80: the head
    // lies 20 behind the bullet and the tail another 50 behind the head. Near the muzzle f itself
    // limits the length.
    const float f = (m_position - start).Length() - m_traceOffset;
    if (f < 0.0f)
        return;
    Vector3 launch = velocity;
    Vector3::Normalize(launch);
    Vector3 now = Velocity();
    Vector3::Normalize(now);
    const Vector3 head = m_position - launch * m_traceOffset;
    const float shown = std::min(f, length);
    if (!(shown > 0.0f))
        return;
    const Vector3 tail = head - now * shown;
    if (Render::CurrentCamera &&
        !Render::CurrentCamera->GetFrustum().IntersectsSphere(eBoundingSphere3((head + tail) * 0.5f, shown * 0.5f)))
        return;
    eSprite* sprite = m_description->GetTraceSprite();
    Matrix34 world;
    sprite->MakeAxisMatrix(tail, head, world);
    sprite->Render(pipeline, 12, world, nullptr);
}

bool eBullet::IsHiddenByFog() const
{
    // Only another player's soldiers and vehicles hide in the fog; a shooter
    // that is no actor (a mine, a gone shooter) never hides its tracer.
    const eActor* actor = eActor::Cast(shooter.Get());
    if (!actor || actor->GetPlayer() == Scene::GetCurrentPlayer() || !Entity::FogOfWarActive())
        return false;
    return Visibility::eSectorFog::TestPoint(m_position);
}

void eBullet::DrawAll(Render::ePipeline* pipeline)
{
    for (const eBullet* bullet : g_current)
        if (bullet->flags & FlagTracer)
            bullet->DrawTrace(pipeline, -1.0f);
    for (const eFading& fading : g_fading)
        fading.bullet->DrawTrace(pipeline, fading.length);
    if (!v_bulletPath.value) {
        // Recording stops when the variable is switched off, and the points gathered so far are
        // dropped here, at the next draw.
        g_path.clear();
        g_pathStarts.clear();
        return;
    }
    for (size_t i = 1; i < g_path.size(); ++i) {
        if (g_pathStarts[i] == 1)
            continue;
        if (eLineMesh* lines = Scene::GetDebugLines())
            lines->AddLine(g_path[i - 1], g_path[i], g_pathStarts[i] == 2 ? 0xFFFF0000u : 0xFFFFFF00u);
    }
}

void eBullet::WriteSyncStateAll(eSyncer& syncer)
{
    // The data goes in by list order, so peers agree only if they launched and stepped their
    // bullets in the same order. At sync level 1 the count alone is added.
    const int32_t count = int32_t(g_current.size());
    syncer.Add(&count, sizeof count);
    if (eSyncer::IsTracing())
        eSyncer::Trace("eBullet", __LINE__, "bullets->size()", count);
    if (Entity::mp_syncLevel.value == 1)
        return;
    for (const eBullet* bullet : g_current) {
        const Vector3 v = bullet->Velocity();
        syncer.Add(&bullet->m_position, sizeof(Vector3));
        syncer.Add(&v, sizeof v);
        syncer.Add(&bullet->flown, sizeof bullet->flown);
    }
}

void eBullet::SetParams(const eStuffWeaponBullet::eStuffWeaponBulletParams* set)
{
    params = set;
    // Holds on to the set besides the plain pointer: the private copy Read makes loses its local
    // eRefPtr at the end of its case.
    m_paramsHold = const_cast<eStuffWeaponBullet::eStuffWeaponBulletParams*>(set);
}

void eBullet::Write(eSDLWriter& writer) const
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteString(m_description ? JoinNames(*m_description) : std::string());
    eActor* owner = eActor::Cast(shooter.Get());
    if (owner) {
        writer.OpenBlock(KW_Owner);
        writer.WriteInteger(int32_t(owner->GetActorId()));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.OpenBlock(KW_Position);
    WriteVector(writer, m_position);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.OpenBlock(KW_Speed);
    // The present speed, not the arc's first one, for a reader that launches anew from here. The
    // flight block has to come later, since Read stores both in the same field and the last one
    // wins.
    WriteVector(writer, Velocity());
    writer.Apply(eSDLWriter::BlockEnd);
    if (weapon) {
        writer.OpenBlock(KW_Weapon);
        writer.WriteString(JoinNames(*weapon));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // A set of its own (a jet's, a weapon's private one) as its differences
    // from the weapon's set for the description's tags.
    const eStuffWeaponBullet::eStuffWeaponBulletParams* reference =
        weapon && m_description ? weapon->GetBulletParams(m_description->nameTags) : nullptr;
    // Stands after the weapon block because Read needs the weapon to find the set these
    // differences apply to.
    if (params && reference && params != reference) {
        writer.OpenBlock(KW_Params);
        eStuffWeapon::eStuffWeaponParams::eReferenceScope scope(*reference);
        DDA::SaveAll(const_cast<eStuffWeaponBullet::eStuffWeaponBulletParams&>(*params), writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (!owner && party.player < 18) {
        writer.OpenBlock(KW_Attacker);
        party.Write(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (flown != 0.0f) {
        writer.OpenBlock(KW_Distance);
        writer.WriteFloatExact(flown);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // A re-launch from the position and speed would draw its tracer, offset
    // and range again and forget the miss distance: the arc goes whole.
    writer.OpenBlock(KW_Flight);
    // The load marks describe a reading in progress and are left out; Read sets its own. The
    // values that follow have no names, so their order here and in Read must match.
    writer.WriteInteger(int32_t(flags & ~(FlagLoaded | FlagRestored)));
    writer.WriteInteger(m_elapsed);
    WriteVector(writer, start);
    WriteVector(writer, velocity);
    writer.WriteFloatExact(m_gravity);
    writer.WriteFloatExact(m_rocketRange);
    writer.WriteFloatExact(m_maxDistance);
    writer.WriteFloatExact(m_traceOffset);
    writer.WriteFloatExact(traceScale);
    writer.WriteFloatExact(damageScale);
    writer.WriteInteger(ricochets);
    writer.WriteInteger(int32_t(id));
    writer.Apply(eSDLWriter::BlockEnd);
    // The entity whose volumes the last segment took: a loaded projectile
    // that forgot it would hit that entity a second time.
    if (const eGameEntity* last = m_lastEntity.Get(); last && uint16_t(last->GetSlotId()) != Scene::kNoEntityId) {
        writer.OpenBlock(KW_LastEntity);
        writer.WriteInteger(int32_t(uint16_t(last->GetSlotId())));
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.Apply(eSDLWriter::BlockEndLine);
}

void eBullet::SaveAll(eSDLWriter& writer)
{
    // Bullets whose tracer is merely fading are not saved.
    writer.PushKeywords(g_keywords);
    for (const eBullet* bullet : g_current)
        bullet->Write(writer);
    // The next id trails the projectiles: a loaded game that numbered from
    // the start again would give a second projectile an id in flight.
    if (Serial().value != Serial().Initial()) {
        writer.WriteInteger(Serial().value);
        writer.Apply(eSDLWriter::EndLine);
    }
    writer.PopKeywords();
}

void eBullet::Read(eSDLReader& reader)
{
    while (!reader.Peek(SDL::kBlockEnd)) {
        const int32_t keyword = reader.OpenBlock();
        switch (keyword) {
        case KW_Owner: {
            uint16_t owner = uint16_t(reader.ReadInteger());
            // Ids may have changed since the save, so the stored one is mapped first. If no such
            // actor exists, the bullet flies on without a shooter.
            Scene::RemapActorId(owner);
            if (eActor* actor = Scene::FindActorById(owner)) {
                shooter = actor;
                party.SetEntity(actor);
            }
            break;
        }
        case KW_Position:
            m_position = ReadVector(reader);
            if (!(flags & FlagRestored))
                start = m_position;
            break;
        case KW_Speed:
            velocity = ReadVector(reader);
            break;
        case KW_Weapon:
            weapon = eStuffWeaponBullet::FromStuff(Stuff::FindStuff(reader.ReadString()));
            break;
        case KW_Params: {
            // Read into a copy of the weapon's set for the description's tags.
            const eStuffWeaponBullet::eStuffWeaponBulletParams* reference =
                weapon && m_description ? weapon->GetBulletParams(m_description->nameTags) : nullptr;
            if (!reference) {
                Core::LogWarning("eBullet", __LINE__,
                                 Core::format("%1%: \"Params\" before \"Weapon\" or without a weapon, skipped") %
                                     reader.CurrentLexer().Location());
                reader.SkipBlock(true);
                break;
            }
            // The weapon's set is shared, so the differences are loaded into a clone and other
            // bullets keep the original values.
            eRefPtr<eStuffWeapon::eStuffWeaponParams> copy =
                eRefPtr<eStuffWeapon::eStuffWeaponParams>::Adopt(reference->Clone());
            DDA::Load(*copy, reader);
            SetParams(static_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams*>(copy.Get()));
            break;
        }
        case KW_Attacker:
            party.Read(reader);
            break;
        case KW_Distance:
            flown = reader.ReadFloat();
            break;
        case KW_Flight: {
            const int32_t saved = reader.ReadInteger();
            const int32_t elapsed = reader.ReadInteger();
            if (elapsed < 0)
                reader.RaiseError("eBullet", __LINE__, "Flight: a negative flight time");
            // Tells Quant that the arc is complete and must not be launched again, and Read that a
            // later position block must leave the start alone.
            flags = (uint32_t(saved) & ~(FlagLoaded | FlagRestored)) | FlagRestored;
            m_elapsed = elapsed;
            start = ReadVector(reader);
            velocity = ReadVector(reader);
            m_gravity = reader.ReadFloat();
            m_rocketRange = reader.ReadFloat();
            m_maxDistance = reader.ReadFloat();
            m_traceOffset = reader.ReadFloat();
            traceScale = reader.ReadFloat();
            damageScale = std::clamp(reader.ReadFloat(), 0.0f, 1.0f);
            ricochets = reader.ReadInteger();
            id = uint32_t(reader.ReadInteger());
            break;
        }
        case KW_LastEntity: {
            uint16_t stored = Scene::ReadStoredId(reader, Scene::kNoEntityId, "projectile's last entity");
            Scene::RemapEntityId(stored);
            m_lastEntity = stored != Scene::kNoEntityId ? Scene::FindEntityById(stored) : nullptr;
            break;
        }
        default:
            reader.RaiseError("eBullet", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eBullet::LoadAll(eSDLReader& reader)
{
    // Starts from the present value, so loading does not turn the numbering back. Ids 7 and 12
    // with no stored number give 13; a stored 15 gives 15. The 64 bits keep the largest id plus
    // one from overflowing before the clamp.
    int64_t next = Serial().value;
    reader.PushKeywords(g_keywords);
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string names = reader.ReadString();
        const eStuffBullet* description = eStuffBullet::FromStuff(Stuff::FindStuff(names));
        if (!description) {
            Core::LogWarning("eBullet", __LINE__,
                             Core::format("%1%: no bullet description \"%2%\", projectile dropped") %
                                 reader.CurrentLexer().Location() % names);
            // The names are already read, so the remainder of this projectile's block is skipped
            // and loading goes on with the next one.
            reader.SkipBlock(false);
            continue;
        }
        eBullet* bullet = Create(nullptr, description);
        bullet->Read(reader);
        reader.ReadBlockEnd();
        bullet->flags |= FlagLoaded;
        if (bullet->weapon && !bullet->params)
            bullet->SetParams(bullet->weapon->GetBulletParams(description->nameTags));
        next = std::max(next, int64_t(bullet->id) + 1);
    }
    // Older saves have no next id: past every loaded one.
    if (reader.Peek(SDL::kNumber))
        next = std::max(next, int64_t(reader.ReadInteger()));
    Serial().value = int(std::min<int64_t>(next, std::numeric_limits<int32_t>::max()));
    reader.PopKeywords();
}

// Must run outside QuantAll, which keeps the bullets it is stepping in a local list that is out of
// reach from here.
void eBullet::DestroyAll()
{
    for (eBullet* bullet : g_current)
        Pool().Give(bullet);
    for (const eFading& fading : g_fading)
        Pool().Give(fading.bullet);
    g_current.clear();
    g_other.clear();
    g_fading.clear();
    g_path.clear();
    g_pathStarts.clear();
}

namespace {

void LaunchJet(const Damage::eCumulativeShot& shot)
{
    if (!shot.charge)
        return;
    eBullet* jet = eBullet::Create(shot.shooter, shot.charge);
    jet->weapon = shot.launcher;
    jet->SetParams(static_cast<const eStuffWeaponBullet::eStuffWeaponBulletParams*>(shot.params));
    if (shot.cause) {
        jet->party = shot.cause->party;
        // The projectile that carried the charge becomes the jet's ammunition, so that Cause names
        // it as the means and the jet's own description as the second means.
        jet->ammunition = shot.cause->means2 ? shot.cause->means2 : shot.cause->means;
    }
    jet->Launch(shot.start, shot.velocity, -1.0f);
    // Comes last because Launch would overwrite the range.
    jet->SetMaxDistance(shot.maxRange);
}

} // namespace

void RegisterBulletModule()
{
    // Interaction and damage code reach bullets through these hooks, which take an untyped pointer
    // and so need no knowledge of the bullet class.
    Interaction::InteractionServices().bulletShooter = [](const void* bullet) {
        return bullet ? BulletOf(bullet)->GetShooter() : nullptr;
    };
    // The event hands its bullet on read-only; the detonate bit is the one
    // thing an action changes on it.
    Interaction::InteractionServices().detonateBullet = [](const void* bullet) {
        if (bullet)
            const_cast<eBullet*>(BulletOf(bullet))->flags |= eBullet::FlagDetonate;
    };
    Damage::ProjectileServices().launch = &LaunchJet;
    for (size_t i = 0; i < std::size(kKeywordNames); ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kKeywordNames[i], KW_Owner + int32_t(i));
    g_bulletSlopeMax.Register();
    g_bulletMissDistance.Register();
    v_bulletPath.Register();
    Weapon::g_maxAltitude.Register();
    Weapon::RegisterShooters();
    Weapon::RegisterAimers();
    // Creates the id counter now rather than at the first shot or load.
    Serial();
}

void ReleaseBulletModule()
{
    // The bullets go first, while the services and keywords they were made with are still in
    // place; the hooks are then cleared so that no call leads back into this module.
    eBullet::DestroyAll();
    Interaction::InteractionServices().bulletShooter = nullptr;
    Interaction::InteractionServices().detonateBullet = nullptr;
    Damage::ProjectileServices().launch = nullptr;
    eSDLKeyword::Release(g_keywords);
    Weapon::ReleaseShooters();
    Weapon::ReleaseAimers();
}

} // namespace Actor
