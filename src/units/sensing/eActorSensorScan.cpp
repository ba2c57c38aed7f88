// How a sensor comes to know things: the perception scan, classification,
// the signals its owner hears, position-only marks, and the inform pass
// that hands what it knows to one friend nearby. Main thread, inside quants.
//
// A brain told of a close friend or of a spotting may clear the sensor's
// subjects, and an entity event may release one, in the middle of a pass:
// the pass therefore holds a reference on every record it walks and skips
// the released ones, so it never reads a record the pool took back.
#include "units/sensing/eActorSensor.h"

#include "animation/eBone.h"
#include "core/XRnd.h"
#include "core/eLogStream.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "entity/eEntity.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/spatial/eSpatialArea.h"
#include "geometry/spatial/eSpatialShapes.h"
#include "geometry/spatial/eSpatialStorage.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneQuant.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSightField.h"
#include "units/sensing/eTimedMarks.h"
#include "units/sensing/eVisibilityHeightmap.h"
#include "entity/eGameEntityServices.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace Actor {

namespace {

using S = eSensorSubject;
using Core::kMetre;

// Keeps a sensor's records of other entities up to date from sight, from signals and from what
// friends pass on. Scan gathers entities inside a cached view box, tests them against the active
// visors, then walks the records type by type to classify, unmask, mark, forget and refile them.
// OnSignal updates single records between scans, and Inform hands a selection to a friend's
// MergeInformed. Flags in state and relation carry results from step to step. Brain callbacks can
// clear the records in mid-walk, so the loops compare m_clearCount with the value they started
// from.
struct eScanCandidate
{
    eEntity* entity = nullptr;
    eActor* actor = nullptr;
    bool found = false;
};

// One list shared by all sensors, which keeps its storage between scans. Scan empties it at the
// start and again on leaving, so two scans must not overlap.
std::vector<eScanCandidate>& Candidates()
{
    static std::vector<eScanCandidate> list;
    return list;
}

// Scratch list for QueryCandidates, which copies the owners out of it before it calls anything
// that could reach a brain.
std::vector<eSpatialArea*>& Areas()
{
    static std::vector<eSpatialArea*> list;
    return list;
}

float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Leaves height out, so a unit directly overhead counts as near.
float HorizontalSquared(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int Relation(const eActor* owner, const eActor* other, bool real)
{
    return Scene::GetEntityRelation(owner, other, real);
}

// A null actor gives false, so things that are not actors never count as out of action.
bool OutOfAction(const eActor* actor)
{
    return actor && (!actor->IsOperatable() || actor->IsInactive());
}

// A flag name that is not known gives a negative index, which reads as not having the ability.
bool HasAble(const eActor& actor, const char* name)
{
    const int index = eActor::FindAbleFlag(eTag(name));
    return index >= 0 && actor.HasFlag(index);
}

// Holds a reference for the length of a scope: the record stays valid
// whatever a call made meanwhile releases.
struct eHeld
{
    // The subject must not be null, as the reference is taken without a test.
    explicit eHeld(S* s) : subject(s) { subject->AddRef(); }
    ~eHeld() { S::Release(subject); }
    // A copy would release a second time for a single AddRef.
    eHeld(const eHeld&) = delete;
    eHeld& operator=(const eHeld&) = delete;
    S* subject;
};

// Rotates counterclockwise by an angle in radians: (1, 0) turned by a quarter circle gives (0, 1).
void Turn(float x, float y, float angle, float& ox, float& oy)
{
    const float c = std::cos(angle), s = std::sin(angle);
    ox = x * c - y * s;
    oy = x * s + y * c;
}

// The box holds least x, least y, greatest x, greatest y, and can only grow here.
void Extend(float box[4], float x, float y)
{
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
}

} // namespace

// One set of callbacks serves all sensors. A callback may be unset, so test it before calling.
eSensorBrainServices& SensorBrainServices()
{
    static eSensorBrainServices services;
    return services;
}

// Asks with real set to true, while Classify does so only for an unmasked subject. The two answers
// can differ, and that difference is what drives unmasking.
bool eSensor::IsSameSide(const eActor* actor) const
{
    return Relation(owner, actor, true) == Scene::RelationAlly;
}

// The higher the score, the sooner a record is forgotten: one point per minute of age, one per 100
// m of distance plus three times the uncertainty, and half a point if unclassified. A classified
// record 30 s old, 40 m away and uncertain by 10 m scores 0.5 + 0.7 = 1.2.
float eSensor::GetForgetScore(const eSensorSubject& subject) const
{
    const float age = MsToSeconds(GetGameTime() - subject.positionTime);
    const float distance = owner ? Distance(owner->GetPosition(), subject.position) : 0.0f;
    float score = age * 0.016666668f + (distance + 3.0f * subject.uncertainty) / (100.0f * kMetre);
    if (!subject.HasRelation(S::RF_CLASSIFIED))
        score += 0.5f;
    return score;
}

// ---- classification

void eSensor::UpdateSubjectArms(eSensorSubject* subject)
{
    eActor* actor = subject->actor;
    const eWeapon* weapon = actor ? actor->GetWeaponry().GetCurrentWeapon() : nullptr;
    subject->weapon = weapon ? weapon->GetDescription() : nullptr;
    // A subject with no current weapon still gets a range, ten metres.
    subject->range = weapon ? weapon->GetRange() : 10.0f * kMetre;
    Weapon::eRates rates;
    // A friend's rates are read from its own sensor; for others they are worked out from the
    // current weapon.
    if (subject->HasRelation(S::RF_FRIEND)) {
        if (actor)
            rates = {actor->GetSensor().attackRates[0], actor->GetSensor().attackRates[1]};
    } else {
        rates = Weapon::GetCurrentWeaponAttackRates(actor);
    }
    subject->attackRates[0] = rates.human;
    subject->attackRates[1] = rates.tank;
    const Weapon::eRates hitPoints = Weapon::GetTargetHitPoints(actor);
    subject->hitPoints[0] = hitPoints.human;
    subject->hitPoints[1] = hitPoints.tank;
}

// Rebuilds the threat, friend, same side and out of action flags from nothing and leaves the other
// relation flags alone. It may end in a brain callback, so a caller must hold the subject and
// check for a clearing afterwards.
void eSensor::Classify(eSensorSubject* subject)
{
    subject->relation |= S::RF_CLASSIFIED;
    eActor* actor = subject->actor;
    const int r = Relation(owner, actor, subject->HasRelation(S::RF_UNMASKED));
    uint32_t relation = subject->relation & ~uint32_t(S::RF_THREAT | S::RF_FRIEND | S::RF_SAME_SIDE | S::RF_OUT_OF_ACTION);
    const eBrain* brain = actor ? actor->GetBrain() : nullptr;
    // An enemy is a threat only if it has a brain with the targetable setting; without one it ends
    // up harmless below.
    if (r == Scene::RelationEnemy && brain && (brain->settings & eBrain::SettingTargetable))
        relation |= S::RF_THREAT;
    if (r == Scene::RelationAlly)
        relation |= S::RF_FRIEND;
    if (IsSameSide(actor))
        relation |= S::RF_SAME_SIDE;
    if (OutOfAction(actor))
        relation |= S::RF_OUT_OF_ACTION;
    subject->relation = relation;
    // Harmless is only ever set here. Clearing it is left to the scan, the signals and merged
    // news, so reclassifying does not revive a subject.
    if ((relation & S::RF_OUT_OF_ACTION) || !(relation & S::RF_THREAT))
        subject->state |= S::SF_HARMLESS;
    // The arms are worked out again only when the actor's state version has moved. The stamp keeps
    // a 16-bit value, so both the store and the comparison must narrow alike.
    if (actor && subject->armsStamp != int16_t(actor->GetStateVersion())) {
        subject->armsStamp = int16_t(actor->GetStateVersion());
        UpdateSubjectArms(subject);
    }
    bool becameClose = false;
    if ((relation & S::RF_FRIEND) && actor && owner) {
        const float d2 = HorizontalSquared(actor->GetPosition(), owner->GetPosition());
        // Two limits stop flicker: a friend becomes close under 8 m and stops being close at 16 m.
        // At 12 m the flag keeps its value, so wandering between 7 m and 15 m tells the brain
        // once.
        if (d2 >= (16.0f * kMetre) * (16.0f * kMetre))
            subject->state &= ~uint32_t(S::SF_CLOSE);
        else if (d2 < (8.0f * kMetre) * (8.0f * kMetre)) {
            becameClose = !subject->Has(S::SF_CLOSE);
            subject->state |= S::SF_CLOSE;
        }
    } else {
        subject->state &= ~uint32_t(S::SF_CLOSE);
    }
    // Comes last because the brain may clear the subjects during the call; nothing after it reads
    // the record.
    if (becameClose && owner && owner->GetBrain() && !(relation & S::RF_OUT_OF_ACTION) &&
        SensorBrainServices().friendClose)
        SensorBrainServices().friendClose(*owner, *actor);
}

// The spotted actor is the one told, with the owner as the spotter. Callers use it only on the
// change from unseen to seen, so it does not repeat while sight lasts.
void eSensor::NotifySpotted(eSensorSubject* subject)
{
    eActor* actor = subject->actor;
    if (!actor || !owner || !actor->GetBrain() || !actor->IsOperatable())
        return;
    if (Relation(owner, actor, subject->HasRelation(S::RF_UNMASKED)) != Scene::RelationEnemy)
        return;
    if (SensorBrainServices().spottedBy)
        SensorBrainServices().spottedBy(*actor, *owner);
}

void eSensor::OnUnmasked(eSensorSubject* subject)
{
    // Equal flags mean the apparent and the real side agree, so there is nothing to unmask.
    if (subject->HasRelation(S::RF_FRIEND) == subject->HasRelation(S::RF_SAME_SIDE))
        return;
    eActor* actor = subject->actor;
    if (!actor || !HasAble(*actor, "unmask"))
        return;
    // The flag makes the next Classify ask for the real relation; the threat and friend flags stay
    // as they are until then.
    subject->relation |= S::RF_UNMASKED;
    {
        Core::eLogStream log(1);
        log << "unit " << eEntity::GetDebugName(owner) << " detected " << eEntity::GetDebugName(actor);
        log.EndLine();
    }
    // The tag sits on the actor itself, so another sensor may have put it there already; the test
    // saves setting the tags again.
    if (!actor->GetTags().Contains(eTag("unmasked"))) {
        eTags tags = actor->GetTags();
        tags.Insert(eTag("unmasked"));
        actor->SetTags(tags);
    }
}

// ---- marks

void eSensor::SetMarked(eSensorSubject* subject, bool on)
{
    // A loaded record not yet given back its saved mark would register a
    // second time, or leave its registration and vote behind when dropped.
    RestoreMark(subject, false);
    // Makes repeated calls harmless: the scan asks for the mark on each pass, yet it is registered
    // once.
    if (on == subject->Has(S::SF_MARKED))
        return;
    eMarkList* list = GetPlayerMarkList(owner);
    if (on) {
        // Without a list the flag stays off, so a later call tries again.
        if (!list)
            return;
        subject->markId = list->Register(*subject);
        subject->state |= S::SF_MARKED;
        return;
    }
    // The vote is withdrawn first, because that needs both the marked flag and the mark's id,
    // which are wiped below.
    VoteMarkStale(subject, false);
    if (list)
        list->Unregister(subject->markId);
    subject->markId = -1;
    subject->state &= ~uint32_t(S::SF_MARKED);
}

void eSensor::VoteMarkStale(eSensorSubject* subject, bool stale)
{
    RestoreMark(subject, false);
    // Each record has at most one vote on its mark, and the stale flag remembers whether it is
    // cast. Voting the same way twice would upset the count.
    if (!subject->Has(S::SF_MARKED) || subject->Has(S::SF_MARK_STALE) == stale)
        return;
    subject->state = stale ? (subject->state | S::SF_MARK_STALE) : (subject->state & ~uint32_t(S::SF_MARK_STALE));
    if (eMarkList* list = GetPlayerMarkList(owner)) {
        // The newer position first: taken after the vote, it unprepared a
        // mark the last voter had just made ready, and no vote was left to
        // prepare it again, so nobody could ever search it.
        list->UpdateFrom(subject->markId, *subject);
        list->VoteStale(subject->markId, stale);
    }
}

// True when the shared mark holds a later position than this record, as happens when another
// sensor using the list has updated it.
bool eSensor::IsMarkNewer(const eSensorSubject& subject) const
{
    const eMarkList* list = subject.Has(S::SF_MARKED) ? GetPlayerMarkList(owner) : nullptr;
    return list && list->IsNewer(subject.markId, subject.positionTime);
}

// ---- the scan

bool eSensor::InVisorRange(const eVisor& visor, const eActor* subject, bool visible) const
{
    const eVision* vision = visor.GetVision();
    // The radius depends on the subject and on whether it was visible before, so it is asked for
    // each time. This distance test comes ahead of the costlier sight test.
    if (!vision || !subject)
        return false;
    Vision::eContext context;
    context.subject = subject;
    context.visible = visible ? 1 : 0;
    const float radius = vision->GetRadius(context);
    return DistanceSquared(visor.GetEyePosition(), subject->GetPosition()) < radius * radius;
}

// Starts from a square of informRange around the owner and widens it to take in the reach of the
// active visors. QueryCandidates then needs only one query for nearness and sight together.
void eSensor::ComputeViewBox(float box[4]) const
{
    const Vector3 p = owner ? owner->GetPosition() : Vector3();
    box[0] = p.x - informRange;
    box[1] = p.y - informRange;
    box[2] = p.x + informRange;
    box[3] = p.y + informRange;
    for (size_t v = 0; v < m_visors->Count(); ++v) {
        const eVisor& visor = m_visors->At(v);
        const eVision* vision = visor.GetVision();
        if (!visor.IsActive() || !vision)
            continue;
        const Vector3 e = visor.GetEyePosition();
        const Vector3 d = visor.GetEyeDirection();
        const float k = vision->maxRadius;
        const float planar = std::sqrt(d.x * d.x + d.y * d.y);
        // An eye looking straight up or down has no heading on the ground; the x axis stands in,
        // which avoids dividing by zero.
        const float dx = planar > 0.0f ? d.x / planar * k : k, dy = planar > 0.0f ? d.y / planar * k : 0.0f;
        const float h = vision->hFov / 2.0f;
        // Seventeen points along the arc, both ends included. A field of 90 degrees runs from -45
        // to +45 in steps of 5.625.
        for (int i = 0; i <= 16; ++i) {
            float x, y;
            Turn(dx, dy, -h + float(i) * vision->hFov / 16.0f, x, y);
            Extend(box, e.x + x, e.y + y);
        }
        if (vision->wide) {
            const float pw = vision->curvePower;
            const float P = std::fabs(k * std::sin(h));
            if (P <= 0.0f)
                continue;
            // Scales the curve y = R * |x|^pw so that it passes through the ends of the arc. With
            // k = 50, h = 30 degrees and pw = 2, P is 25 and the end lies at y = 43.3, so R is
            // 43.3 / 625 = 0.069.
            const float R = std::fabs(k * std::cos(h)) / std::pow(P, pw);
            // The curve is built along +y, so it is turned by the heading less a quarter circle.
            const float angle = std::atan2(dy, dx) - 1.5707964f;
            for (int j = 0; j <= 20; ++j) {
                // Steps 0 to 10 run from -P to 0 and steps 11 to 20 from P / 10 to P, so the
                // middle is not taken twice.
                const float x = j <= 10 ? -P + float(j) * P / 10.0f : float(j - 10) * P / 10.0f;
                float ox, oy;
                Turn(x, R * std::pow(std::fabs(x), pw), angle, ox, oy);
                Extend(box, e.x + ox, e.y + oy);
            }
        }
    }
}

// Sorts an entity into one of three ways: seen by nearness alone, a known record to be tested for
// sight, or a new candidate for the visors. Entities that are not actors matter only when near.
void eSensor::ConsiderCandidate(eEntity* entity, bool near)
{
    if (S* subject = FindSubject(entity)) {
        // Same side units and classified neutrals need no line of sight. A subject that only
        // appears to be a friend is left out, so it must really be seen and can be unmasked.
        const bool known = subject->HasRelation(S::RF_SAME_SIDE) ||
                           (subject->HasRelation(S::RF_CLASSIFIED) &&
                            !subject->HasRelation(S::RF_THREAT | S::RF_FRIEND));
        if (known) {
            if (near)
                subject->state |= S::SF_SEEN | S::SF_CANDIDATE;
        } else if (subject->actor || near) {
            subject->state |= S::SF_CANDIDATE;
        }
        return;
    }
    eActor* actor = eActor::Cast(entity);
    if (IsSameSide(actor)) {
        if (!near)
            return;
        S* subject = CreateSubject(entity);
        subject->state |= S::SF_SEEN | S::SF_CANDIDATE;
        // Held because Classify may call a brain that clears the list this record has just joined.
        eHeld held(subject);
        Classify(subject);
        return;
    }
    if (!entity->IsActive() || !(actor || near))
        return;
    std::vector<eScanCandidate>& list = Candidates();
    for (const eScanCandidate& c : list)
        if (c.entity == entity)
            return;
    list.push_back({entity, actor, false});
}

void eSensor::QueryCandidates(eSpatialStorage& storage, eBoundingObject& shape, const Vector3& centre, float radius)
{
    std::vector<eSpatialArea*>& found = Areas();
    found.clear();
    eSpatialArea probe(&storage, &shape, 0, eGameEntity::KindBody | eGameEntity::KindSensible);
    probe.QueryIntersecting(found);
    // A fixed order whatever the storage's inner layout: by the owners' slots.
    std::vector<eEntity*> entities;
    for (const eSpatialArea* area : found) {
        auto* entity = static_cast<eGameEntity*>(area ? area->m_owner : nullptr);
        if (!entity || entity == owner || !(entity->GetKind() & eEntity::KindGameEntity))
            continue;
        // A body box is listed by its cell's spread: only one that meets
        // the view box is a candidate, whatever else lies nearby.
        if (!SpatialShapes::Meet(area->m_object, &shape))
            continue;
        // An entity may own several areas that meet the box, but it is considered once.
        if (std::find(entities.begin(), entities.end(), entity) == entities.end())
            entities.push_back(entity);
    }
    std::stable_sort(entities.begin(), entities.end(),
                     [](const eEntity* a, const eEntity* b) { return a->GetSlotId() < b->GetSlotId(); });
    const float r2 = radius * radius;
    const uint32_t clears = m_clearCount;
    for (eEntity* entity : entities) {
        ConsiderCandidate(entity, HorizontalSquared(entity->GetPosition(), centre) < r2);
        // A friend met during the loop may have led its brain to clear the subjects. Going on
        // would fill the emptied lists again; Scan sees the same change and gives up.
        if (clears != m_clearCount)
            return;
    }
}

// Null means that nothing can raise unmasking progress; ScanType casts the pointer back to the
// profile type.
const void* eSensor::UnmaskProfile() const
{
    return unmasking.empty() ? nullptr : Unmask::FindProfile(unmasking);
}

int32_t eSensor::LiveViewStamp() const
{
    if (!owner)
        return 0;
    // Adds up counters so that a move of the owner or of an eye bone changes the total. Inactive
    // visors are left out, as they are in ComputeViewBox.
    int32_t stamp = owner->GetPlacementCounter();
    for (size_t v = 0; v < m_visors->Count(); ++v) {
        const eVisor& visor = m_visors->At(v);
        if (visor.IsActive() && visor.GetEyeBone())
            stamp += visor.GetEyeBone()->GetChangeCounter();
    }
    return stamp;
}

// The order matters: flags from the last scan are wiped, candidates gathered, sight tested, new
// records made, and only then are the lists walked, so that ScanType judges finished sight
// results.
void eSensor::Scan()
{
    const int32_t now = GetGameTime();
    std::vector<eScanCandidate>& candidates = Candidates();
    candidates.clear();
    if (!owner) {
        // The time still moves on, so a later scan does not count the ownerless span as decay.
        lastScan = now;
        return;
    }
    for (int type = 0; type < kTypes; ++type)
        for (S* subject : m_subjects[type]) {
            // Sight must be earned again in each scan. ScanType compares the fresh SF_SEEN with
            // SF_SEEN_BEFORE to notice a change.
            subject->state &= ~uint32_t(S::SF_SEEN | S::SF_CANDIDATE | S::SF_CARRIER_CHECK | 0xFF00u);
            if (subject->actor)
                subject->state |= S::SF_CARRIER_CHECK;
        }
    eSpatialStorage* storage = Scene::GetSpatialStorage(0);
    const uint32_t clears = m_clearCount;
    const int32_t stamp = LiveViewStamp();
    // The first scan after a load works the box out again: the load itself
    // moves the counters, so they cannot tell whether the owner moved since.
    const bool loaded = std::exchange(m_viewStampLoaded, false);
    if (loaded || stamp != m_viewStamp) {
        m_viewStamp = stamp;
        ComputeViewBox(m_viewBox);
    }
    if (storage) {
        const Vector3 p = owner->GetPosition();
        // The box is open in height for practical purposes; only x and y limit the query.
        eBoundingBox3 box(Vector3(m_viewBox[0], m_viewBox[1], -1.0e9f), Vector3(m_viewBox[2], m_viewBox[3], 1.0e9f));
        QueryCandidates(*storage, box, p, informRange);
    }
    // The subjects were cleared during the query, so the rest of this scan is dropped and the next
    // one starts afresh.
    if (clears != m_clearCount) {
        candidates.clear();
        lastScan = now;
        return;
    }
    viewRange = 0.0f;
    Entity::eVisibilityPatch* patch = owner->GetVisibilityPatch();
    {
        // A mounted gun looks out past its own carrier and the crew at it:
        // their patches leave the grid with the owner's for the scan.
        Visibility::eLiftScope mounts;
        mounts.LiftMounts(*owner, patch);
        for (size_t v = 0; v < m_visors->Count(); ++v) {
            const eVisor& visor = m_visors->At(v);
            const eVision* vision = visor.GetVision();
            if (!visor.IsActive() || !vision)
                continue;
            // The longest radius among the active visors; ScanType uses it to scale the time
            // needed for recognition.
            viewRange = std::max(viewRange, vision->maxRadius);
            Visibility::eSightScope scope(visor, vision->maxRadius, patch);
            Visibility::eSightField& field = scope.Field();
            for (eScanCandidate& c : candidates) {
                if (c.found)
                    continue;
                // A new candidate is measured as not yet visible, whereas a known subject further
                // down passes its earlier state, which can give it another radius.
                if (c.actor && !InVisorRange(visor, c.actor, false))
                    continue;
                Visibility::eSightCache cache;
                if (field.CanSeeEntity(*static_cast<eGameEntity*>(c.entity), cache))
                    c.found = true;
            }
            for (int type = 0; type < kTypes; ++type)
                for (S* subject : m_subjects[type]) {
                    // The link is checked before IsActive is called, so an entity that is gone is
                    // not touched. A subject already seen by an earlier visor is skipped.
                    if (!subject->Has(S::SF_CANDIDATE) || subject->Has(S::SF_SEEN) || !subject->entity ||
                        !subject->link.Get() || !subject->entity->IsActive())
                        continue;
                    if (subject->actor && !InVisorRange(visor, subject->actor, subject->Has(S::SF_SEEN_BEFORE)))
                        continue;
                    // The volume and point indexes are loaded from the record and stored back
                    // after the test, so they carry over to the next visor and the next scan.
                    Visibility::eSightCache cache{subject->volumeIndex, subject->pointIndex};
                    if (field.CanSeeEntity(*static_cast<eGameEntity*>(subject->entity), cache))
                        subject->state |= S::SF_SEEN;
                    subject->volumeIndex = cache.volume;
                    subject->pointIndex = cache.point;
                }
        }
    }
    viewRange += 5.0f * kMetre;
    // One record for each found candidate, however many visors could have seen it. It is still
    // unclassified and enters the walk below as newly seen.
    for (const eScanCandidate& c : candidates)
        if (c.found)
            CreateSubject(c.entity)->state |= S::SF_SEEN;
    candidates.clear();
    // Unmasking progress fades by 3 points a second: a gap of 0.5 s gives 1.5.
    const float decay = 3.0f * MsToSeconds(now - lastScan);
    for (int type = 0; type < kTypes && clears == m_clearCount; ++type)
        ScanType(type, now, decay);
    lastScan = now;
}

void eSensor::ScanType(int u, int32_t now, float decay)
{
    // Must be read before the swap below empties the list.
    const bool overLimit = m_subjects[u].size() > size_t(kMostKept[u]);
    float best = 0.0f;
    S* chosen = nullptr;
    std::vector<S*> pass;
    // The list is taken out whole, so that calls made during the walk may add to or clear
    // m_subjects without disturbing the iteration.
    pass.swap(m_subjects[u]);
    for (S* subject : pass)
        subject->AddRef();
    const uint32_t clears = m_clearCount;
    const void* profile = UnmaskProfile();
    std::vector<S*> result;
    for (S* s : pass) {
        if (clears != m_clearCount)
            break;
        if (s->Has(S::SF_RELEASED))
            continue;
        // A subject not seen directly may still count as seen through its carrier, and this must
        // be settled before the change of sight is judged.
        if (!s->Has(S::SF_SEEN) && s->Has(S::SF_CARRIER_CHECK))
            CheckCarrier(s);
        const bool seen = s->Has(S::SF_SEEN);
        if (seen != s->Has(S::SF_SEEN_BEFORE)) {
            s->state = seen ? (s->state | S::SF_SEEN_BEFORE) : (s->state & ~uint32_t(S::SF_SEEN_BEFORE));
            // Holds the time of the last change in either direction. For a seen subject it is the
            // start of the unbroken sighting, which the recognition delay relies on.
            s->sightTime = now;
            // A threat, or something not yet recognised, stops being harmless when it drops out of
            // sight, unless it is out of action or its apparent relation is 0.
            if (!seen && !s->HasRelation(S::RF_OUT_OF_ACTION) &&
                (!s->HasRelation(S::RF_CLASSIFIED) || s->HasRelation(S::RF_THREAT)) && s->Has(S::SF_HARMLESS) &&
                Relation(owner, s->actor, false) != 0)
                s->state &= ~uint32_t(S::SF_HARMLESS);
            if (s->entity && seen && owner->IsBrainMode1())
                if (eGameEntity* game = dynamic_cast<eGameEntity*>(s->entity))
                    game->SetDiscovered(true);
            if (s->actor) {
                SetSighted(s, seen);
                if (seen)
                    NotifySpotted(s);
            }
            // The calls above can reach a brain or release this record, so it is not read further;
            // after a clearing the loop ends at its next turn.
            if (clears != m_clearCount || s->Has(S::SF_RELEASED))
                continue;
        }
        if (s->Has(S::SF_SEEN) && s->entity) {
            s->state |= S::SF_NOTICED;
            // While seen, the position is exact and fresh, hence no uncertainty.
            s->SetPosition(s->entity->GetPosition());
            s->uncertainty = 0.0f;
            if (!s->Has(S::SF_HARMLESS) && Relation(owner, s->actor, false) == 0)
                s->state |= S::SF_HARMLESS;
            const float d = Distance(owner->GetPosition(), s->position);
            // Recognition takes longer with distance: with a viewRange of 60 m and a recognizeTime
            // of 2 s, a subject at 30 m needs more than 1 s of sight. The test stays true
            // afterwards, so a watched subject is classified again on each scan.
            if (viewRange > 0.0f && MsToSeconds(now - s->sightTime) > d / viewRange * recognizeTime) {
                Classify(s);
                if (clears != m_clearCount || s->Has(S::SF_RELEASED))
                    continue;
            }
        }
        // Runs only while the apparent and the real side disagree.
        if (s->HasRelation(S::RF_FRIEND) != s->HasRelation(S::RF_SAME_SIDE)) {
            float increment = 0.0f;
            if (profile && s->Has(S::SF_SEEN) && s->actor && HasAble(*s->actor, "unmask")) {
                Unmask::eSubject seenSubject{s->actor, s->position};
                increment = static_cast<const Unmask::eProfile*>(profile)->Evaluate(*owner, seenSubject,
                                                                                   now - lastScan);
            }
            s->unmaskProgress += increment;
            // At 100 the subject is unmasked and the count starts again from zero.
            if (s->unmaskProgress >= 100.0f) {
                OnUnmasked(s);
                s->unmaskProgress = 0.0f;
            }
            // Progress fades only in a scan that added nothing: 40 with a decay of 1.5 becomes
            // 38.5, and it never falls below zero.
            if (increment == 0.0f)
                s->unmaskProgress = std::max(0.0f, s->unmaskProgress - decay);
            if (clears != m_clearCount || s->Has(S::SF_RELEASED))
                continue;
        }
        // The external subject is followed to its true position even while unseen, as long as its
        // link is alive.
        if (s->entity && s == m_external && s->link.Get())
            s->SetPosition(s->entity->GetPosition());
        // Apparent friends get no mark, nor do entities that are not actors; marks without an
        // entity do.
        if (s->Has(S::SF_POSITION) && !s->HasRelation(S::RF_FRIEND) && (s->actor || s->Has(S::SF_MARK_ONLY)))
            SetMarked(s, true);
        if (s->Has(S::SF_MARKED)) {
            // Another sensor has newer news of this mark, so the subject is worth attention again.
            if (s->Has(S::SF_HARMLESS) && IsMarkNewer(*s))
                s->state &= ~uint32_t(S::SF_HARMLESS);
            // Votes stale once the position is over 0.3 s old. A harmless subject withdraws its
            // vote.
            VoteMarkStale(s, !s->Has(S::SF_HARMLESS) && MsToSeconds(now - s->positionTime) > 0.3f);
        }
        // The zone flags wear off in turn after the last threat. After 1.5 s injured and attack
        // zone are gone, and threat zone lasts until 2 s have passed.
        if (s->HasRelation(S::RF_THREAT_ZONE)) {
            const float t = MsToSeconds(now - s->threatTime);
            if (t > 0.4f)
                s->relation &= ~uint32_t(S::RF_INJURED);
            if (t > 1.0f)
                s->relation &= ~uint32_t(S::RF_ATTACK_ZONE);
            if (t > 2.0f)
                s->relation &= ~uint32_t(S::RF_THREAT_ZONE);
        }
        // Subjects in sight and the external subject are never forgotten here.
        if (!s->Has(S::SF_SEEN) && s != m_external) {
            // Over the limit, the record with the highest score is picked, but it is only flagged
            // after the walk. It goes in a later scan if it is still unseen by then.
            if (overLimit) {
                const float score = GetForgetScore(*s);
                if (score > best) {
                    best = score;
                    chosen = s;
                }
            }
            if (!s->Has(S::SF_POSITION) || s->Has(S::SF_FORGET) ||
                MsToSeconds(now - s->positionTime) > rememberTime || (!s->entity && s->Has(S::SF_HARMLESS))) {
                // The pick is leaving anyway. As best keeps its score, another record is flagged
                // only if it scores higher still.
                if (chosen == s)
                    chosen = nullptr;
                ReleaseSubject(s);
                continue;
            }
        }
        // The type is asked last because the steps above may have changed the flags; a record with
        // a new type moves to that list.
        const int type = s->GetType();
        s->StoreType(type);
        if (type == u)
            result.push_back(s);
        else
            m_subjects[type].push_back(s);
    }
    if (clears == m_clearCount) {
        if (overLimit && chosen) {
            // MergeInformed reads this score later and, while the list is full, refuses told
            // records that score above it.
            forgetThreshold[u] = best;
            chosen->state |= S::SF_FORGET;
        }
        // Records a later call moved into this list meanwhile stay after the pass's.
        for (S* s : m_subjects[u])
            result.push_back(s);
        m_subjects[u].swap(result);
    } else {
        // The clearing could not reach the records this pass had taken out
        // of the list: they go now, as the clearing meant.
        for (S* subject : pass)
            if (!subject->Has(S::SF_RELEASED))
                ReleaseSubject(subject);
    }
    // Dropped last: until here these references keep the released records of the pass readable.
    for (S* subject : pass)
        S::Release(subject);
}

void eSensor::CheckCarrier(eSensorSubject* subject)
{
    eGameEntity* game = subject->link.Get() ? dynamic_cast<eGameEntity*>(subject->entity) : nullptr;
    eGameEntity* carrier = game ? game->GetCarrier() : nullptr;
    if (eActor* actor = eActor::Cast(carrier)) {
        // A carrier without a record gives no sight to what it carries.
        if (S* c = FindSubject(actor); c && c != subject) {
            // The carrier may itself be carried and may come later in the walk, so its own check
            // is settled first.
            if (!c->Has(S::SF_SEEN) && c->Has(S::SF_CARRIER_CHECK))
                CheckCarrier(c);
            if (c->Has(S::SF_SEEN))
                subject->state |= S::SF_SEEN;
        }
    }
    // Cleared whatever the outcome, so the chain is not followed twice in one scan.
    subject->state &= ~uint32_t(S::SF_CARRIER_CHECK);
}

// ---- signals

void eSensor::PlaceMark(const Vector3& point, float radius, bool recon)
{
    // Only marks without an entity count towards maxMarks. Once the limit is reached the oldest is
    // moved instead of adding one: with a limit of 3, a fourth mark overwrites the earliest.
    S* oldest = nullptr;
    int count = 0;
    for (S* s : m_subjects[ST_THREAT])
        if (s->Has(S::SF_MARK_ONLY)) {
            ++count;
            if (!oldest || s->positionTime < oldest->positionTime)
                oldest = s;
        }
    S* mark;
    // The second test covers a limit of zero with no marks yet, where there is nothing to reuse
    // and one is created.
    if (count >= maxMarks && oldest) {
        mark = oldest;
        // A reused mark may have been settled as harmless; the new event makes it count again.
        mark->state &= ~uint32_t(S::SF_HARMLESS);
    } else {
        mark = CreateSubject(nullptr);
    }
    mark->state = recon ? (mark->state | S::SF_RECON) : (mark->state & ~uint32_t(S::SF_RECON));
    mark->state |= S::SF_MARK_ONLY | S::SF_NOTICED;
    mark->SetPosition(point);
    mark->uncertainty = radius;
}

void eSensor::OnSignal(int type, const Vector3& position, eEntity* source)
{
    // The order fixes the numbers, from Movement as 1 to AllyInfo as 8, so an insertion in the
    // middle would shift those after it.
    enum { Movement = 1, Shot, Hit, Injure, Explosion, Mandie, Sound, AllyInfo };
    if (!owner || !owner->IsOperatable())
        return;
    if (type == Shot || type == Hit || type == Explosion || type == Mandie)
        SetCalm(false);
    const int32_t now = GetGameTime();
    // With no known source only a place can be remembered, uncertain by half its distance: an
    // event 40 m off gives 20 m. Movement, injury and sound without a source leave no mark.
    if (!source || type == Mandie) {
        if (type == Shot || type == Hit || type == Explosion || type == Mandie)
            PlaceMark(position, 0.5f * Distance(position, owner->GetPosition()), false);
        return;
    }
    if (source == owner || source->IsFinalized())
        return;
    // The list of an "ally_info" comes through OnInformed.
    if (type == AllyInfo)
        return;
    eActor* sourceActor = eActor::Cast(source);
    S* s = sourceActor ? FindOrCreateSubject(*sourceActor) : FindSubject(source);
    if (!s)
        s = CreateSubject(source);
    eHeld held(s);
    const uint32_t clears = m_clearCount;
    // Real allies are located exactly and need neither a reveal nor a threat check. The second
    // test catches one whose record is not classified yet.
    if (s->HasRelation(S::RF_SAME_SIDE) || (!s->HasRelation(S::RF_CLASSIFIED) && IsSameSide(sourceActor))) {
        if (type == Shot)
            s->shotTime = now;
        s->SetPosition(source->GetPosition());
        s->uncertainty = 0.0f;
        Classify(s);
        return;
    }
    if (s->entity) {
        // The time comes from the "attack" tables at the source's distance. Its carrier and those
        // linked to it get the same time, not one of their own.
        const float t = GetRevealTimeFor(1, *s->entity);
        RevealEntity(s->entity, t);
        if (eGameEntity* game = dynamic_cast<eGameEntity*>(s->entity)) {
            if (eGameEntity* carrier = game->GetCarrier())
                RevealEntity(carrier, t);
            // The crew and passengers it carries are shown with it: a copy,
            // as the list belongs to the place link.
            const std::vector<eGameEntity*> linked = game->GetPlaceLink().GetLinked();
            for (eGameEntity* entity : linked)
                RevealEntity(entity, t);
        }
    }
    if (type == Movement) {
        s->state |= S::SF_NOTICED;
        if (!s->Has(S::SF_SEEN) && !s->HasRelation(S::RF_CLASSIFIED)) {
            // Unless the subject is seen or classified, the error is 0.3 of its distance, and a
            // better earlier value is kept: at 50 m an error of 20 m falls to 15 m.
            const float d = 0.3f * Distance(source->GetPosition(), owner->GetPosition());
            s->uncertainty = s->Has(S::SF_POSITION) ? std::min(s->uncertainty, d) : d;
        }
        s->SetPosition(source->GetPosition());
        s->state &= ~uint32_t(S::SF_HARMLESS);
        return;
    }
    s->state |= S::SF_NOTICED;
    if (type == Hit || type == Injure || type == Explosion) {
        const float d = Distance(position, owner->GetPosition());
        // Measured from where the event happened, not from its source. An injury passes at any
        // distance, here and in the attack zone test below.
        if (d < threatZone || type == Injure) {
            lastThreat = now;
            s->relation |= S::RF_THREATENED | S::RF_THREAT_ZONE;
            s->threatTime = now;
            if (d < attackZone || type == Injure) {
                s->relation |= S::RF_ATTACK_ZONE;
                // An attack this close exposes a disguised source at once, without waiting for the
                // scan's progress.
                OnUnmasked(s);
                if (type == Injure) {
                    s->relation |= S::RF_INJURED;
                    lastInjury = now;
                }
            }
        }
    }
    if (type == Shot || type == Hit || type == Injure || type == Explosion) {
        s->shotTime = now;
        // Refreshed without looking at the state version, as the shot tells which weapon is in use
        // now.
        UpdateSubjectArms(s);
    }
    // A seen subject already has its exact position from the scan, and a less precise one must not
    // replace it.
    if (s->Has(S::SF_SEEN) || clears != m_clearCount || s->Has(S::SF_RELEASED))
        return;
    // Copied before SetPosition overwrites it, because the jump between the two places is needed
    // below.
    const Vector3 old = s->position;
    const bool known = s->Has(S::SF_POSITION);
    // For hits, injuries and explosions the signal's position is where the blow fell, so the
    // source's own position is used.
    const Vector3 p = (type == Hit || type == Injure || type == Explosion) ? source->GetPosition() : position;
    s->SetPosition(p);
    if (!known) {
        s->uncertainty = 0.5f * Distance(p, owner->GetPosition());
    } else {
        // Repeated signals narrow the error by at most 30 percent each, but never below half the
        // jump. From 20 m, a shift of 10 m gives 14 m and a shift of 40 m gives 20 m.
        s->uncertainty = std::max(0.7f * s->uncertainty, 0.5f * Distance(old, p));
        const eGameEntity* game = dynamic_cast<const eGameEntity*>(source);
        const float size = game && game->HasGeneric() ? game->GetGeneric().size : 0.0f;
        // Once the error is smaller than the source itself, the subject is recognised without
        // being seen.
        if (size > s->uncertainty)
            Classify(s);
    }
    if (!s->Has(S::SF_RELEASED))
        s->state &= ~uint32_t(S::SF_HARMLESS);
}

// ---- informing

void eSensor::Inform()
{
    if (!owner)
        return;
    // Only noticed records with an entity and a position are passed on. Marks without an entity
    // stay private, and so do records about to be forgotten.
    std::vector<S*> collected;
    for (int type = 0; type < kTypes; ++type)
        for (S* s : m_subjects[type])
            if (s->entity && s->Has(S::SF_NOTICED) && s->Has(S::SF_POSITION) && !s->Has(S::SF_FORGET) &&
                !s->HasRelation(S::RF_SAME_SIDE))
                collected.push_back(s);
    // Leaving here also spares the random draw, so a sensor with no news does not advance that
    // sequence.
    if (collected.empty())
        return;
    const std::vector<S*>& friends = m_subjects[ST_FRIEND];
    const size_t n = friends.size();
    // With no friends there are no tries, so the modulo below never divides by zero. Draws may
    // repeat, so a pass can end without finding a listener.
    const size_t tries = std::min<size_t>(n, 5);
    for (size_t i = 0; i < tries; ++i) {
        const uint32_t d = XRnd::Draw("rnd:a.sensor.infall");
        const S* f = friends[d % n];
        // The friend must really be on the same side; one that only appears friendly is told
        // nothing.
        if (!f->actor || !f->HasRelation(S::RF_SAME_SIDE) || f->actor->GetSensor().disabled)
            continue;
        if (DistanceSquared(f->actor->GetPosition(), owner->GetPosition()) < informRange * informRange) {
            // Held while the friend merges: its brain may clear this sensor too.
            for (S* s : collected)
                s->AddRef();
            f->actor->GetSensor().OnInformed(*owner, collected);
            for (S* s : collected)
                S::Release(s);
            // At most one friend is told in each pass.
            break;
        }
    }
}

void eSensor::OnInformed(eActor& source, const std::vector<eSensorSubject*>& informed)
{
    if (!owner || !owner->IsOperatable() || &source == owner || source.IsFinalized())
        return;
    MergeInformed(informed);
}

// Folds another sensor's records into this one's, field group by field group, taking the newer
// news. The source records are only read; they belong to the sender, who holds them during the
// call.
void eSensor::MergeInformed(const std::vector<eSensorSubject*>& informed)
{
    const uint32_t clears = m_clearCount;
    for (const S* q : informed) {
        if (clears != m_clearCount)
            return;
        // An earlier turn may have released this record, and a dead link means that its entity is
        // gone.
        if (q->Has(S::SF_RELEASED) || !q->entity || !q->link.Get())
            continue;
        S* r = FindSubject(q->entity);
        if (!r) {
            const int type = q->GetType();
            // Stops a full list from taking in what it would soon forget. The score uses this
            // owner's distance, not the sender's: with a threshold of 1.2, a record scoring 1.5 is
            // refused.
            if (m_subjects[type].size() >= size_t(kMostKept[type]) && GetForgetScore(*q) > forgetThreshold[type])
                continue;
            r = CreateSubject(q->entity);
        }
        eHeld held(r);
        // Zone and injury flags are not taken over, since they tell of danger to the sender.
        r->relation |= q->relation & (S::RF_THREATENED | S::RF_UNMASKED);
        if (!r->Has(S::SF_POSITION) && q->Has(S::SF_POSITION)) {
            // Written directly together with the sender's time, so that old news keeps its age.
            r->state |= S::SF_POSITION;
            r->uncertainty = q->uncertainty;
            r->position = q->position;
            r->positionTime = q->positionTime;
        }
        // The arms go with the latest shot, so whoever heard it last knows the weapon best.
        if (q->shotTime > r->shotTime) {
            r->shotTime = q->shotTime;
            r->weapon = q->weapon;
            r->attackRates[0] = q->attackRates[0];
            r->attackRates[1] = q->attackRates[1];
            r->range = q->range;
        }
        // Equal times change nothing, so a position just copied above is not taken twice. The
        // harmless flag follows the newer position.
        if (q->positionTime > r->positionTime) {
            r->positionTime = q->positionTime;
            r->position = q->position;
            r->uncertainty = q->uncertainty;
            r->state = (r->state & ~uint32_t(S::SF_HARMLESS)) | (q->state & S::SF_HARMLESS);
        }
        if (!r->HasRelation(S::RF_CLASSIFIED) && q->HasRelation(S::RF_CLASSIFIED)) {
            const uint32_t copied = S::RF_THREAT | S::RF_FRIEND | S::RF_OUT_OF_ACTION;
            // A classification made by this sensor is never overwritten. The side is worked out
            // afresh for this owner instead of being copied.
            r->relation = (r->relation & ~copied) | (q->relation & copied) | S::RF_CLASSIFIED;
            r->relation = IsSameSide(r->actor) ? (r->relation | S::RF_SAME_SIDE) : (r->relation & ~uint32_t(S::RF_SAME_SIDE));
            r->hitPoints[0] = q->hitPoints[0];
            r->hitPoints[1] = q->hitPoints[1];
        }
        // The sender sees it now, so the copied flags are replaced by a classification of this
        // sensor's own. This may reach a brain, which is why the record is held and the clear
        // count is tested on the next turn.
        if (!r->Has(S::SF_SEEN) && q->Has(S::SF_SEEN) && q->HasRelation(S::RF_CLASSIFIED))
            Classify(r);
    }
}

} // namespace Actor
