/*
 * Runs a blast wave as an effect that lasts several quants. Start gathers the volumes within the
 * outer radius, sends a ray at each to find the energy that gets through, and sorts those reached
 * by the time the front arrives. Update serves that list from the back as game time passes, and
 * HitTarget raises the events, wounds the armour and breaks components. The rays only measure;
 * lasting damage is done in HitTarget, against the armour as it is by then. The pending targets,
 * the hits so far and the front's timing are saved, so a loaded wave goes on where it was.
 */
#include "units/damage/eBlastwave.h"

#include "core/eConsoleVar.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eFXEntity.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "geometry/trace/eTraceVolume.h"
#include "scene/eCameraShaker.h"
#include "scene/eSceneIds.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/damage/eArmorHit.h"
#include "units/actor/eFsm.h"

#include <algorithm>
#include <cmath>

namespace Damage {

namespace {

Core::eConsoleVarBool dbg_blast("dbg_blast", false, "logs blast waves and what they hit");

// The two constants are reciprocals and have to change together.
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kMetresPerUnit = 0.05f;

// "Components" and "Front" follow the original two: the saved game's hits
// and front timing, which the next quants read.
enum eKeyword : int32_t { KW_Hits = 431, KW_Volume, KW_Components, KW_Front };
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_volumeNode, g_hitsNode, g_componentsNode, g_frontNode;

// Filled in from outside through BlastServices; the ground test in it is optional and checked
// before use.
eBlastServices g_services;

// The difficulty factors of the distance factor, by their numbers.
constexpr int kBlastCrawl = 19;
constexpr int kBlastCrawlPrepared = 20;
constexpr int kBlastCoverPrepared = 22;
constexpr int kBlastSquat = 23;

eEffect* CreateBlastwave(const eEffectDesc& desc)
{
    // The cast holds because this creator is registered for TypeBlastwave alone.
    return new eEffectBlastwave(static_cast<const eEffectDescBlastwave&>(desc));
}

// One crossing of the ray with a target's volume.
struct eCrossing
{
    float distance;
    // An index into m_targets, valid only while that list is neither resized nor reordered.
    size_t target;
    int32_t face;
};

std::vector<eCrossing>& Crossings()
{
    // One list is reused by every ray to save allocations. SendRay clears it first, so a ray must
    // not be sent from within another.
    static std::vector<eCrossing> list;
    return list;
}

eGameEntity* Attacker(const Scene::Stats::eCause& cause)
{
    // May be null when the unit is gone; the armour code then treats the attacker as no player's.
    return cause.party.unit.Get();
}

uint16_t IdOf(const eGameEntity& entity)
{
    return uint16_t(entity.GetSlotId());
}

eGameEntity* ReadEntity(eSDLReader& reader)
{
    // The id is read from the stream in any case, and 0xFFFF stands for no entity. A stored id has
    // to be remapped before the lookup, as it may differ from the one in the running scene.
    uint16_t id = Scene::ReadStoredId(reader, 0xFFFFu, "Blast wave entity");
    if (id == 0xFFFFu)
        return nullptr;
    Scene::RemapEntityId(id);
    return Scene::FindEntityById(id);
}

} // namespace

eBlastServices& BlastServices()
{
    return g_services;
}

float eEffectBlastwave::EnergyAt(float x) const
{
    if (x > m_desc.r1)
        return 0.0f;
    if (x < m_desc.r0)
        return m_desc.energy;
    // r0 = r1 leaves no falloff: the full energy up to the edge, not 0/0.
    if (m_desc.r1 <= m_desc.r0)
        return m_desc.energy;
    // Falls linearly from full energy at r0 to nothing at r1: with energy 50, r0 100 and r1 300, a
    // distance of 200 gives 50 * -100 / -200 = 25.
    return m_desc.energy * (x - m_desc.r1) / (m_desc.r0 - m_desc.r1);
}

float eEffectBlastwave::DistanceFactor(eGameEntity* entity, const Vector3& centre)
{
    (void)centre; // no cover protects anybody yet: only the stance counts
    // The factor stretches the distance at which SendRay reads the energy, so a value above 1
    // weakens the blast. Anything but an actor tagged human with a state machine gets 1.
    if (!entity || !(entity->GetKind() & eEntity::KindActor) || !entity->HasGeneric() ||
        !entity->GetGeneric().props.Contains(eTag("human")))
        return 1.0f;
    auto* actor = static_cast<eActor*>(entity);
    if (!actor->HasFsm())
        return 1.0f;
    static const eTag lie("grenade-lie"), cover("grenade-cover"), squat("squat"), down("down");
    int factor = -1;
    const Actor::eFsm& fsm = actor->GetFsm();
    // The first match wins, so a state that carries several of these tags takes the factor of the
    // earliest test.
    if (fsm.CurrentStateHas(lie))
        factor = kBlastCrawlPrepared;
    else if (fsm.CurrentStateHas(cover))
        factor = kBlastCoverPrepared;
    else if (fsm.CurrentStateHas(squat))
        factor = kBlastSquat;
    else if (fsm.CurrentStateHas(down))
        factor = kBlastCrawl;
    if (factor < 0)
        return 1.0f;
    auto* difficulty = Actor::ActorServices().difficultyFactor;
    return difficulty ? difficulty(*actor, factor) : 1.0f;
}

bool IsBlastLogOn() { return dbg_blast.value; }

void eEffectBlastwave::Start()
{
    m_startTime = GetGameTime();
    // The time the front needs to reach r1: 200 units are 10 metres, which at a speed of 100
    // metres a second take 100 ms.
    m_duration = SecondsToMs((m_desc.r1 * kMetresPerUnit) / Entity::g_damageSpeed.value);
    if (dbg_blast.value)
        Core::eLogStream(1) << m_desc.GetText() << "\n";
    if (Scene::eCameraShaker* shaker = Scene::CameraShaker())
        shaker->Shake(position, m_desc.energy);
    // The rays refer to targets by index and address, so the whole list is gathered before the
    // first ray, and nothing is removed or sorted until the last one is done.
    GatherTargets();
    for (size_t i = m_targets.size(); i-- > 0;)
        SendRay(m_targets[i]);
    // Drops the volumes that no ray reached with any energy. Written as a negated test, it also
    // drops a NaN.
    m_targets.erase(std::remove_if(m_targets.begin(), m_targets.end(),
                                   [](const eBlastTarget& t) { return !(t.energy > 0.0f); }),
                    m_targets.end());
    const int32_t now = GetGameTime();
    // The front's speed in units a second, since positions are in units. The arrival follows from
    // the point that was hit, not from the entity's position.
    const float speed = Entity::g_damageSpeed.value * kUnitsPerMetre;
    for (eBlastTarget& target : m_targets)
        target.arrival = now + SecondsToMs((position - target.hitPoint).Length() / speed);
    // Latest first, so the earliest is served from the back; ties keep the
    // gathering order, so runs repeat.
    std::stable_sort(m_targets.begin(), m_targets.end(),
                     [](const eBlastTarget& a, const eBlastTarget& b) { return a.arrival > b.arrival; });
}

void eEffectBlastwave::GatherTargets()
{
    m_targets.clear();
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    if (!storage)
        return;
    // The sphere has the outer radius, beyond which EnergyAt gives 0 for an unstretched distance.
    eBoundingSphere3 sphere(position, m_desc.r1);
    std::vector<eSpatialArea*> found;
    eSpatialArea probe(storage, &sphere, 0, 5);
    probe.QueryIntersecting(found);
    std::vector<const eGameEntity*> seen;
    for (const eSpatialArea* area : found) {
        auto* entity = static_cast<eGameEntity*>(area->m_owner);
        if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        // An entity with several areas is gathered once.
        if (std::find(seen.begin(), seen.end(), entity) != seen.end())
            continue;
        seen.push_back(entity);
        // The stance belongs to the entity, so it is asked once and shared by its volumes.
        const float factor = DistanceFactor(entity, position);
        for (const std::unique_ptr<Entity::eVolume>& volume : entity->GetVolumes().Items()) {
            if (!volume->HasFlag(Entity::eVolume::AbleBlast) || !volume->GetShape())
                continue;
            volume->Refresh();
            TraceVolume::SurfaceResult surface;
            const int inside = volume->GetShape()->NearestSurface(volume->GetPlacement(), position, surface);
            eBlastTarget target;
            // With the blast centre inside the volume the aim point is the centre itself, which
            // leaves SendRay with a zero offset.
            target.point = inside == 1 ? position : surface.point;
            target.volume = volume.get();
            // The name outlives the pointer: Update finds the volume again by it, as the volume
            // may have been rebuilt before the front arrives.
            target.volumeName = volume->GetName();
            target.entity = entity;
            target.distanceFactor = factor;
            m_targets.push_back(std::move(target));
        }
    }
}

void eEffectBlastwave::SendRay(const eBlastTarget& aim)
{
    const Vector3 offset = aim.point - position;
    // Stands when the aim point is the blast centre, where an offset of zero length gives no
    // direction.
    Vector3 d(0.0f, 0.0f, 1.0f);
    if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z > 1e-10f)
        d = offset * (1.0f / offset.Length());
    // The ground is not tested for a point straight above or below the centre. Otherwise the test
    // runs to one unit, 5 cm, above the aim point. A blocked ray gives up here, but a ray aimed at
    // another volume may still cross this one.
    if (!(std::fabs(offset.x) <= 0.00001f && std::fabs(offset.y) <= 0.00001f) && g_services.groundBlocks &&
        g_services.groundBlocks(position, aim.point + Vector3(0.0f, 0.0f, 1.0f)))
        return;
    std::vector<eCrossing>& crossings = Crossings();
    crossings.clear();
    // Every gathered volume is tested, not just the one aimed at, because whatever lies nearer on
    // the ray takes energy from what lies behind.
    for (size_t i = m_targets.size(); i-- > 0;) {
        Entity::eVolume* volume = m_targets[i].volume;
        TraceVolume::TraceResult result;
        const int answer = volume->TestSegment(position, d, result);
        if (answer == 1)
            crossings.push_back({result.exit, i, result.exitSide});
        else if (answer == 2)
            crossings.push_back({result.entry, i, result.entrySide});
    }
    // A ray aimed at the nearest point of a box often only grazes its edge;
    // the volume it was aimed at is reached at that point all the same.
    const size_t own = size_t(&aim - m_targets.data());
    if (std::none_of(crossings.begin(), crossings.end(), [own](const eCrossing& c) { return c.target == own; }))
        crossings.push_back({offset.Length(), own, -1});
    // Nearest first, so that the energy stopped adds up in the order the wave travels.
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const eCrossing& a, const eCrossing& b) { return a.distance < b.distance; });
    float stopped = 0.0f;
    for (const eCrossing& crossing : crossings) {
        eBlastTarget& u = m_targets[crossing.target];
        // What the wave still has at this distance, less what nearer armour took: 100 with 40
        // stopped leaves 60. When nothing is left, the volumes farther along this ray get nothing
        // from it.
        const float h = EnergyAt(u.distanceFactor * crossing.distance) - stopped;
        if (h <= 0.0f)
            break;
        // Several rays may cross the same volume. The strongest one counts, and its direction, hit
        // point and face are kept together with its energy.
        if (h > u.energy) {
            u.energy = h;
            u.normal = d;
            u.direction = d;
            u.hitPoint = position + d * crossing.distance;
            u.face = crossing.face;
        }
        eGameEntity* entity = u.entity.Get();
        if (!entity)
            continue;
        Entity::eVolumeHit hit{u.point, u.normal, u.direction, u.face, u.volume, u.flag};
        Entity::eArmorDamage damage;
        damage.energy = eEnergy(eEnergy::UnitBlast, h);
        Entity::eArmorHit armor(*entity, Attacker(cause), hit, &damage);
        // Resolved for the energy it stops alone. No wound is added and no event raised, so
        // sending rays leaves the armour as it was.
        armor.Resolve();
        // Resolve may leave the energy in raw units, so it is converted back to the blast units
        // that EnergyAt works in.
        stopped += damage.energy.Get(eEnergy::UnitBlast);
    }
}

bool eEffectBlastwave::WasHit(const eGameEntity* entity) const
{
    for (const SoftLink<eGameEntity>& link : m_hitEntities)
        if (link.Get() == entity)
            return true;
    return false;
}

bool eEffectBlastwave::Update()
{
    const int32_t now = GetGameTime();
    // The earliest target is at the back. As soon as one is not yet due, those before it are not
    // due either.
    while (!m_targets.empty()) {
        eBlastTarget& target = m_targets.back();
        eGameEntity* entity = target.entity.Get();
        // A target whose entity is gone, or that has no energy, is dropped without waiting for its
        // time.
        if (entity && target.energy > 0.0f) {
            if (now < target.arrival)
                return true;
            // The pointer from Start may be stale by now, and a loaded target has none, so the
            // volume is looked up by name.
            target.volume = entity->GetVolumes().FindByName(target.volumeName);
            // Only the higher of the two bits on its own skips the target here. With the lower bit
            // set the events are still raised, but the armour check then refuses the damage.
            if (target.volume && target.volume->HasFlag(Entity::eVolume::AbleBlast) &&
                !entity->HasFlag(eEntity::FlagInactive) && (entity->GetGameFlags() & 0x18000u) != 0x10000u) {
                // A copy is marked as blast damage, so the effect's own cause stays unchanged.
                Scene::Stats::eCause blast = cause;
                blast.kind = Scene::Stats::DamageBlast;
                const Scene::Stats::eCauseScope scope(blast);
                HitTarget(target, *entity);
            }
        }
        // HitTarget works on a reference to this last element, so it is removed only afterwards,
        // and nothing called from there may change m_targets.
        m_targets.pop_back();
    }
    // With the targets served, the wave still lives until its front has had time to reach r1.
    return now - m_startTime <= m_duration;
}

void eEffectBlastwave::HitTarget(eBlastTarget& target, eGameEntity& entity)
{
    // Event handlers may destroy the entity, so this link is checked after each event before the
    // reference is used again.
    SoftLink<eGameEntity> alive(&entity);
    Entity::eVolume* volume = target.volume;
    auto* component = static_cast<Actor::eComponent*>(volume->GetComponent());
    const eTag componentName = component ? component->GetName() : eTag();
    if (component) {
        // Several volumes can belong to one component. The first to be reached counts, and later
        // ones return before any event or damage. Volumes without a component are not held back
        // this way.
        for (const auto& [owner, name] : m_hitComponents)
            if (owner.Get() == &entity && name == componentName)
                return;
        m_hitComponents.emplace_back(SoftLink<eGameEntity>(&entity), componentName);
    }
    Interaction::eInfo info(&entity);
    info.SetPosition(target.hitPoint);
    const float length = target.normal.Length();
    // The target's normal holds the ray's direction, pointing away from the blast, so the surface
    // normal given to the event is its opposite.
    const Vector3 direction = length > 0.0f ? target.normal * (1.0f / length) : Vector3(0.0f, 0.0f, 1.0f);
    info.SetDirection(direction);
    info.SetNormal(Vector3(-direction.x, -direction.y, -direction.z));
    info.SetVolume(volume);
    info.SetData(target.energy);
    if (const eStuff* means = cause.means ? cause.means : cause.means2)
        info.SetStuff(means);
    eGameEntity* attacker = Attacker(cause);
    // The hit statistic and the first event come once per entity, while the blast event below
    // comes for every volume that gets this far. Hits on the attacker itself or on things that are
    // no actors are not counted.
    if (!WasHit(&entity)) {
        if ((entity.GetKind() & eEntity::KindActor) && &entity != attacker) {
            Scene::Stats::eEvent event = Scene::Stats::eEvent::FromCause(Scene::Stats::EventHit, &entity, cause);
            event.kind = Scene::Stats::DamageBlast;
            Scene::Stats::Notify(event);
        }
        info.RaiseFixedEvent(Interaction::FixedBlastHit);
        m_hitEntities.emplace_back(&entity);
    }
    // The events may destroy the entity or rebuild its volumes.
    if (!alive.Get())
        return;
    info.RaiseFixedEvent(Interaction::FixedBlast);
    if (!alive.Get())
        return;
    volume = entity.GetVolumes().FindByName(target.volumeName);
    if (!volume)
        return;
    target.volume = volume;
    component = static_cast<Actor::eComponent*>(volume->GetComponent());
    info.SetVolume(volume);

    Entity::eVolumeHit hit{target.hitPoint, target.normal, target.direction, target.face, volume, target.flag};
    Entity::eArmorDamage damage;
    // Resolved anew, since earlier targets of this wave or other hits may have worn the armour
    // since the rays were sent. Only the energy comes from the ray.
    damage.energy = eEnergy(eEnergy::UnitBlast, target.energy);
    Entity::eArmorHit armor(entity, attacker, hit, &damage);
    armor.Resolve();
    // Has to be measured before AddWound, so the log can show the thickness before and after.
    const float remainingAtHit = dbg_blast.value ? armor.GetRemainingThickness() : 0.0f;
    if (damage.flags & Entity::eArmorDamage::FlagEffect) {
        bool forced = false;
        // The wound is stored before the break event, because a handler may destroy the entity and
        // with it the armour this context refers to.
        armor.AddWound();
        if (damage.flags & Entity::eArmorDamage::FlagBroken) {
            // Raised while the component still has its old state, by which the event chosen is the
            // first or the repeated one. The state is changed only below.
            Entity::RaiseBreakArmor(info, damage.energy);
            if (!alive.Get())
                return;
            volume = entity.GetVolumes().FindByName(target.volumeName);
            component = volume ? static_cast<Actor::eComponent*>(volume->GetComponent()) : nullptr;
            // A component that is already broken is left alone unless it is flagged for repair.
            if (component && (component->state == Actor::eComponentGeneric::StateWork ||
                              (component->flags & Actor::eComponent::FlagRepair))) {
                Actor::eComponentGeneric::SetState(*component, Actor::eComponentGeneric::StateBroken, &info);
                forced = true;
            }
        }
        // Reported for a wound that broke nothing too; the last argument tells whether the state
        // was changed here. The component is null if the handlers removed its volume.
        if (alive.Get() && component) {
            const eStuff* means = cause.means ? cause.means : cause.means2;
            Actor::eComponentGeneric::ReportChange(means ? means->allTags : eTags(), *component, forced);
        }
    }
    if (dbg_blast.value && alive.Get()) {
        std::string line = (Core::format("BLAST[%1%/%2%-%3%]: ") % m_desc.energy % (m_desc.r0 * kMetresPerUnit) %
                            (m_desc.r1 * kMetresPerUnit))
                               .str();
        Core::eLogStream(1) << line << "\n";
        line = eEntity::GetDebugName(&entity) + "/" + target.volumeName.Str();
        if (!componentName.IsEmpty())
            line += (Core::format("{%1%}") % componentName.Str()).str();
        Entity::eVolume* now = entity.GetVolumes().FindByName(target.volumeName);
        float after = 0.0f;
        if (now) {
            const Entity::eVolumeHit again{target.hitPoint, target.normal, target.direction, target.face, now, 0};
            // Without a record the context just measures what is left after the wound: thickness
            // 40 with a wound of 0.25 gives 30.
            after = Entity::eArmorHit(entity, attacker, again, nullptr).GetRemainingThickness();
        }
        line += (Core::format(" (%1%) %2%->%3%") % target.energy % remainingAtHit % after).str();
        Core::eLogStream(1) << line << "\n";
    }
}

void eEffectBlastwave::DebugDraw(TraceVolume::eLineSink& lines)
{
    const float elapsed = float(GetGameTime() - m_startTime) / 1000.0f;
    // The front's radius now, from the same speed as the arrival times, drawn as a level circle of
    // 32 chords.
    const float radius = elapsed * Entity::g_damageSpeed.value * kUnitsPerMetre;
    constexpr int kSegments = 32;
    for (int i = 0; i < kSegments; ++i) {
        const float a = 6.2831853f * float(i) / kSegments, b = 6.2831853f * float(i + 1) / kSegments;
        lines.AddLine(position + Vector3(radius * std::cos(a), radius * std::sin(a), 0.0f),
                      position + Vector3(radius * std::cos(b), radius * std::sin(b), 0.0f), 0xFFFF8000u);
    }
}

void eEffectBlastwave::Save(eSDLWriter& writer, int mode)
{
    eEffect::Save(writer, mode);
    writer.PushKeywords(g_keywords);
    // Written in list order, latest first. LoadBlock appends in the same order, so the earliest is
    // again at the back without sorting. The order of the fields has to match LoadBlock as well.
    for (const eBlastTarget& target : m_targets) {
        const eGameEntity* entity = target.entity.Get();
        if (!entity)
            continue;
        writer.OpenBlock(KW_Volume);
        writer.WriteInteger(target.arrival);
        writer.WriteString(target.volumeName.Str());
        writer.WriteInteger(IdOf(*entity));
        // To the bit: whether, and so in which quant, a target breaks or dies follows from them.
        writer.WriteFloatExact(target.energy);
        writer.WriteFloatExact(target.normal.x);
        writer.WriteFloatExact(target.normal.y);
        writer.WriteFloatExact(target.normal.z);
        writer.WriteFloatExact(target.hitPoint.x);
        writer.WriteFloatExact(target.hitPoint.y);
        writer.WriteFloatExact(target.hitPoint.z);
        writer.Apply(eSDLWriter::BlockEndLine);
    }
    writer.OpenBlock(KW_Hits);
    for (const SoftLink<eGameEntity>& link : m_hitEntities)
        if (const eGameEntity* entity = link.Get())
            writer.WriteInteger(IdOf(*entity));
    writer.Apply(eSDLWriter::BlockEndLine);
    // Beyond the original form, read when present: the components already
    // hit and the front's start and travel time.
    writer.OpenBlock(KW_Components);
    for (const auto& [owner, name] : m_hitComponents)
        if (const eGameEntity* entity = owner.Get()) {
            writer.WriteInteger(IdOf(*entity));
            writer.WriteString(name.Str());
        }
    writer.Apply(eSDLWriter::BlockEndLine);
    // Game time, like the arrival times: the saved game restores the clock.
    writer.OpenBlock(KW_Front);
    writer.WriteInteger(m_startTime);
    writer.WriteInteger(m_duration);
    writer.Apply(eSDLWriter::BlockEndLine);
    writer.PopKeywords();
}

void eEffectBlastwave::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase != 0) {
        eEffect::LoadBlock(phase, reader);
        return;
    }
    reader.PushKeywords(g_keywords);
    int32_t keyword = 0;
    // The keyword is only peeked at, so one that is not ours stays in the stream for the base
    // class.
    if (reader.Peek(SDL::kKeyword, KW_Volume) || reader.Peek(SDL::kKeyword, KW_Hits) ||
        reader.Peek(SDL::kKeyword, KW_Components) || reader.Peek(SDL::kKeyword, KW_Front))
        keyword = reader.ReadKeyword();
    // Popped before the switch, so the base class does not read with this effect's keywords still
    // pushed.
    reader.PopKeywords();
    switch (keyword) {
    case KW_Volume: {
        eBlastTarget target;
        target.arrival = reader.ReadInteger();
        target.volumeName = eTag(reader.ReadString());
        // The entity may be missing. The target is still read to its end and kept, and Update
        // drops it.
        target.entity = ReadEntity(reader);
        target.energy = reader.ReadFloat();
        target.normal.x = reader.ReadFloat();
        target.normal.y = reader.ReadFloat();
        target.normal.z = reader.ReadFloat();
        target.hitPoint.x = reader.ReadFloat();
        target.hitPoint.y = reader.ReadFloat();
        target.hitPoint.z = reader.ReadFloat();
        m_targets.push_back(std::move(target));
        break;
    }
    case KW_Hits:
        // The list has no count: it ends at the first value that is no integer. Entities that
        // cannot be found are left out.
        while (reader.Peek(SDL::kInteger))
            if (eGameEntity* entity = ReadEntity(reader))
                m_hitEntities.emplace_back(entity);
        break;
    case KW_Components:
        while (reader.Peek(SDL::kInteger)) {
            eGameEntity* entity = ReadEntity(reader);
            // Read before the entity is checked, or the name of a missing entity would stay in the
            // stream and end the loop early.
            const eTag name(reader.ReadString());
            if (entity)
                m_hitComponents.emplace_back(SoftLink<eGameEntity>(entity), name);
        }
        break;
    case KW_Front:
        m_startTime = reader.ReadInteger();
        // A negative travel time is read as 0, so the wave ends once its targets are served and
        // the clock has passed its start.
        m_duration = std::max(0, reader.ReadInteger());
        break;
    default:
        eEffect::LoadBlock(phase, reader);
    }
}

const eSDLKeyword* eEffectBlastwave::Keywords()
{
    return g_keywords;
}

void RegisterBlastwaveModule()
{
    dbg_blast.Register();
    eSDLKeyword::Register(g_hitsNode, g_keywords, "Hits", KW_Hits);
    eSDLKeyword::Register(g_volumeNode, g_keywords, "Volume", KW_Volume);
    eSDLKeyword::Register(g_componentsNode, g_keywords, "Components", KW_Components);
    eSDLKeyword::Register(g_frontNode, g_keywords, "Front", KW_Front);
    RegisterEffectCreator(TypeBlastwave, &CreateBlastwave);
}

void ReleaseBlastwaveModule()
{
    eSDLKeyword::Release(g_keywords);
    // Puts the services back to their defaults, so callbacks have to be set again after a new
    // registration.
    g_services = eBlastServices();
}

} // namespace Damage
