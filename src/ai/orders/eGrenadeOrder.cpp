/*
 * Makes a man react to a grenade near him: kick it away, run up to kick it, flee, take cover,
 * leave the area or drop into a protective pose. Process runs the current movement child to its
 * end and then lets Decide choose again from the present positions, so a reaction is built up from
 * several short decisions. The step member carries what the last decision was, and the grenade is
 * looked up anew each time because it may vanish in between. Once it is gone or harmless the order
 * waits briefly and ends. Saving and loading keep the step, the grenade and the child.
 */
#include "ai/orders/eGrenadeOrder.h"

#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "ai/paths/eCoverRequest.h"
#include "ai/paths/ePP_Probe.h"
#include "ai/paths/ePP_Tasks.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryServices.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"

#include <cmath>
#include <memory>
#include <string>

namespace Order {

namespace {
eOrderRegistration g_avoidGrenade;

using Core::kMetre;
// 1 m/s in world units per millisecond.
constexpr float kMetrePerSecond = 0.02f;
// Nine metres a second, which is 9 * 0.02 = 0.18 world units per millisecond.
constexpr float kKickSpeed = 9.0f * kMetrePerSecond;
// How far short of the grenade a run up to it stops: inside the 0.5 m
// kicking reach, clear of the man's own body.
constexpr float kKickStandOff = 0.4f * kMetre;
// Stands for "no distance yet" when searching for a smallest or largest value, and for the threat
// distance when no threat counts.
constexpr float kFar = 1e19f;
// Grenade reactions run under one request name so that the finish can stop
// them all together.
constexpr const char* kAlertChain = "grenade_alert";

float Distance3(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Distance2(const Vector2& a, const Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

Pather::eAgent AgentOf(eActor& actor)
{
    Pather::eAgent agent;
    agent.SetEntity(&actor);
    return agent;
}

// A man loading a weapon stands out the loading's animation before any
// walk: running from a grenade cuts it short, the loading going on by its
// time. A machine without the run's request keeps its way.
void Hurry(eActor& actor)
{
    static const eTag kFlee("flee");
    if (!actor.HasFsm() || !actor.GetFsm().IsLoaded() || actor.GetFsm().GetRequestStatus(kFlee) == 0)
        return;
    // Only the loading's own animation is cut: a man knocked down while
    // loading stays down.
    bool loading = false;
    // Weapons whose ammo is not loaded on the move are skipped, so loading one of those never
    // causes the request.
    for (const Actor::eWeapon* weapon : actor.GetWeaponry().GetWeapons()) {
        if (!weapon || !weapon->GetAmmo().LoadOnTheMove())
            continue;
        const eStuffWeapon* description = weapon->GetDescription();
        loading = loading ||
                  (description && actor.GetFsm().CurrentStateHas(description->states[eStuffWeapon::StateReload]));
    }
    if (loading)
        actor.GetFsm().Request(Actor::Fsm::KindSwitch, kFlee, Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
}

// Runs with weapons lowered: pose 0 (standing), movement mode 2 (run).
void RunAlong(eSingleOrder& order, eActor& actor, const Pather::ePath& path)
{
    Hurry(actor);
    Actor::eChassis& chassis = actor.GetChassis();
    chassis.SetMovementType(0);
    chassis.SetMovementMode(2);
    order.SetChild(eMove::Create(path, 0));
}

bool StuffHas(const eStuff* stuff, const eTag& tag)
{
    return stuff && stuff->allTags.Contains(tag);
}
} // namespace

eAvoidGrenade* eAvoidGrenade::Create(eGameEntity* grenade)
{
    auto* order = new eAvoidGrenade();
    order->m_grenade = grenade;
    return order;
}

void eAvoidGrenade::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Tells whether the entity is an inventory item tagged as a grenade. It is false when the grenade
// is gone, the lookup service is not installed or the entity has no item. Decide still avoids an
// entity that fails this test if it carries the explosive flag.
bool eAvoidGrenade::IsLive() const
{
    eGameEntity* grenade = m_grenade.Get();
    if (!grenade)
        return false;
    const auto entityItem = Inventory::InventoryServices().entityItem;
    const Inventory::eItem* item = entityItem ? entityItem(*grenade) : nullptr;
    static const eTag kGrenade("grenade");
    return item && StuffHas(item->GetStuff(), kGrenade);
}

bool eAvoidGrenade::IsSafePlace(const Cover::ePlace& place) const
{
    const eGameEntity* grenade = m_grenade.Get();
    if (!grenade)
        return false;
    // The crouching man's head, 0.7 m over the ground at the place, is the
    // point shielded; the wall is a segment of the ground plan, so only its
    // x and y count and no height lookup is made.
    const Vector3 g = grenade->GetPosition();
    return place.IsWallBetween(Vector2(g.x, g.y), place.position);
}

// Gives a unit vector on the ground: the man's facing plus the direction from the friends' mean
// position to him. Facing (1, 0) with friends centred at his +y side, the parts (1, 0) and (0, -1)
// add up to about (0.71, -0.71).
Vector2 eAvoidGrenade::FleeDirection() const
{
    Vector2 sum(1.0f, 0.0f);
    if (!m_actor)
        return sum;
    Vector3 f = m_actor->GetPlacement().X;
    const float fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    sum = fl > 0.0f ? Vector2(f.x / fl, f.y / fl) : Vector2(0.0f, 0.0f);
    const auto& friends = m_actor->GetSensor().Subjects(Actor::eSensor::ST_FRIEND);
    // With no friends sensed the facing decides alone, and the mean is not divided by zero.
    if (!friends.empty()) {
        Vector2 mean(0.0f, 0.0f);
        for (const Actor::eSensorSubject* subject : friends) {
            mean.x += subject->position.x;
            mean.y += subject->position.y;
        }
        mean.x /= float(friends.size());
        mean.y /= float(friends.size());
        const Vector3 at = m_actor->GetPosition();
        Vector2 away(at.x - mean.x, at.y - mean.y);
        const float l2 = away.x * away.x + away.y * away.y;
        if (l2 > 0.00001f) {
            const float l = std::sqrt(l2);
            away = Vector2(away.x / l, away.y / l);
        } else {
            away = Vector2(1.0f, 0.0f);
        }
        sum.x += away.x;
        sum.y += away.y;
    }
    const float s2 = sum.x * sum.x + sum.y * sum.y;
    // Friends straight ahead cancel the facing, (1, 0) + (-1, 0), and a zero vector cannot be
    // normalised, so the world's x axis is used.
    if (s2 <= 0.00001f)
        return Vector2(1.0f, 0.0f);
    const float s = std::sqrt(s2);
    return Vector2(sum.x / s, sum.y / s);
}

// Phase 0 marks the chassis and decides in the same call, phase 2 undoes the marks, and any other
// phase runs the child first. When the child has ended, the next decision follows at once without
// an idle step.
int eAvoidGrenade::Process(int phase)
{
    if (!m_actor)
        return Failed;
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        m_step = StepDeciding;
        chassis.flags |= Actor::eChassis::FlagAvoidGrenade;
        m_alerted = 0;
    }
    if (phase == 2) {
        chassis.flags &= ~uint32_t(Actor::eChassis::FlagAvoidGrenade);
        // Only a man who was given a pose or a kick has an animation to undo. The alert chain is
        // stopped before his hands are asked to return to normal.
        if (m_alerted && m_actor->HasFsm()) {
            Actor::eFsm& fsm = m_actor->GetFsm();
            fsm.StopChain(kAlertChain);
            fsm.Request(Actor::Fsm::KindSwitch, eTag("hold-nothing"), Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
        }
        m_alerted = 0;
        return Done;
    }
    if (GetChild()) {
        RunChild(true);
        if (GetChild())
            return Running;
    }
    return Decide();
}

// Requests a protective pose and stays in it: in StepReacting Decide chooses nothing further until
// the grenade is gone or harmless.
int eAvoidGrenade::React(const char* tag)
{
    m_alerted = 1;
    if (m_actor->HasFsm())
        m_actor->GetFsm().Request(Actor::Fsm::KindSwitch, eTag(tag), Actor::Fsm::ChainStart, kAlertChain);
    m_step = StepReacting;
    return Running;
}

// Picks the next action in a fixed order: wait out the end, notice that the danger is over, keep a
// pose, use held cover, lie down after a run, deal with a resting grenade, and last get away.
int eAvoidGrenade::Decide()
{
    const int32_t now = ::GetGameTime();
    if (m_step == StepOver)
        return now >= m_endTime ? Done : Running;
    eGameEntity* grenade = m_grenade.Get();
    // Dropping the reference to a dead grenade makes this and later calls treat it as gone.
    if (grenade && Entity::IsDead(grenade, false))
        m_grenade = nullptr, grenade = nullptr;
    const bool live = IsLive();
    if (!grenade || (!live && !grenade->HasGameFlag(eGameEntity::FlagExplosive))) {
        m_step = StepOver;
        // A random wait keeps several men from relaxing at the same instant. A fraction of 0.25
        // gives 1000 * 0.75 = 750 added to the game time, after which the order is Done.
        const float u = XRnd::Fraction("rnd:o.ag.th");
        m_endTime = now + int32_t(1000.0f * (0.5f + u));
        return Running;
    }
    // Tested after the check for a vanished grenade; placed before it, a man in a pose would never
    // leave it.
    if (m_step == StepReacting)
        return Running;

    const Vector3 here = m_actor->GetPosition();
    const Vector3 g = grenade->GetPosition();
    const bool brainNear = m_actor->IsBrainMode1() && live;
    Actor::eCover& cover = m_actor->GetCover();
    // A held place is used if a wall shields it from the grenade. For a linked man, or with
    // brainNear, it is used even without that wall.
    if (cover.HoldsPlace() && (IsSafePlace(cover.place) || brainNear || m_actor->IsLinked()))
        return React("grenade-cover");
    // A linked man without cover is given no walk or pose and simply waits for the grenade's end.
    if (m_actor->IsLinked()) {
        m_step = StepReacting;
        return Running;
    }
    const Vector3 f = m_actor->GetPlacement().X;
    const Vector3 away(here.x - g.x, here.y - g.y, here.z - g.z);
    // A positive dot product means he looks away from the grenade, within 90 degrees of the line
    // leading from it.
    const bool facingAway = f.x * away.x + f.y * away.y + f.z * away.z > 0.0f;
    // Lying down follows only a successful Flee. Standing 5 m off and facing away he lies down,
    // while at 3 m, without brainNear, he decides again.
    if (m_step == StepRanOff && facingAway && (Distance3(g, here) > 4.0f * kMetre || brainNear))
        return React("grenade-lie");

    // Only Flee moves the step on to StepRanOff, so after a kick, a run to the grenade, cover or
    // leaving the area the next decision starts from the beginning.
    m_step = StepDeciding;
    static const eTag kOneHand("itemin1hand"), kTwoHands("itemin2hands");
    const eStuff* held = Inventory::GetRightHandStuff(m_actor);
    if (StuffHas(held, kOneHand) || StuffHas(held, kTwoHands))
        m_actor->SendMessage(34, 3, 0);
    const Vector3 v = grenade->GetVelocity();
    // Only a grenade almost at rest is approached or kicked. A kick gives it 9 m/s, far above this
    // 0.5 m/s, so he does not kick again while it flies but goes on to get away.
    if (std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) < 0.5f * kMetrePerSecond && live) {
        const float d = Distance3(g, here);
        if (d < 0.5f * kMetre) {
            if (KickGrenade())
                return Running;
        } else if (d < 2.0f * kMetre) {
            // The run stops 0.4 m short, within the 0.5 m reach tested above, so the next decision
            // can kick. From 1.5 m away he covers 1.1 m.
            if (RunToGrenade())
                return Running;
        }
    }
    // Evaluation stops at the first that succeeds, and each sets a child only on success. If none
    // finds a way, the order fails.
    if (Flee() || TakeCover() || LeaveArea())
        return Running;
    return Failed;
}

bool eAvoidGrenade::KickGrenade()
{
    eGameEntity* grenade = m_grenade.Get();
    // Set before anything can fail, because the animation is requested first and phase 2 has to
    // undo it even if the grenade does not move.
    m_alerted = 1;
    if (m_actor->HasFsm())
        m_actor->GetFsm().Request(Actor::Fsm::KindSwitch, eTag("ground-drop"), Actor::Fsm::ChainInside,
                                  Actor::Fsm::kNoChain);
    // The velocity is handed to the grenade's simulator, so a simulation must be running first.
    // Without one the caller goes on to fleeing.
    if (!grenade->StartSimulation(true, "avoid grenade") || !grenade->GetSimulator())
        return false;
    Vector2 d = FleeDirection();
    // Never back through the kicker: a way that leads into him (friends on
    // the grenade's far side, or he faces away from it) has its part toward
    // him turned round, else the grenade strikes his legs, knocks him over
    // and stays by him.
    const Vector3 g = grenade->GetPosition(), at = m_actor->GetPosition();
    Vector2 n(g.x - at.x, g.y - at.y);
    const float nl = std::sqrt(n.x * n.x + n.y * n.y);
    if (nl > 0.0f) {
        n = Vector2(n.x / nl, n.y / nl);
        // The part of the direction pointing back at the man is mirrored, which keeps the length
        // at 1. With n = (1, 0) and d = (-0.6, 0.8), into is -0.6 and d becomes (0.6, 0.8).
        const float into = d.x * n.x + d.y * n.y;
        if (into < 0.0f)
            d = Vector2(d.x - 2.0f * into * n.x, d.y - 2.0f * into * n.y);
    }
    // A unit vector on the ground with 1 upward lifts the kick at 45 degrees. After scaling, the
    // level and the upward speed are each 0.18 / 1.414, about 0.127.
    Vector3 kick(d.x, d.y, 1.0f);
    const float l = std::sqrt(kick.x * kick.x + kick.y * kick.y + kick.z * kick.z);
    kick = Vector3(kick.x / l * kKickSpeed, kick.y / l * kKickSpeed, kick.z / l * kKickSpeed);
    grenade->GetSimulator()->SetVelocity(kick);
    return true;
}

bool eAvoidGrenade::RunToGrenade()
{
    const Vector3 g = m_grenade->GetPosition();
    // Up to kicking reach, not onto it: a man standing over the grenade
    // kicks it into his own legs, is knocked down and it stays at his feet.
    const Vector2 from = m_actor->GetPosition().XY();
    Vector2 to(g.x, g.y);
    const Vector2 along(to.x - from.x, to.y - from.y);
    const float length = std::sqrt(along.x * along.x + along.y * along.y);
    if (length > kKickStandOff)
        to = Vector2(to.x - along.x / length * kKickStandOff, to.y - along.y / length * kKickStandOff);
    Pather::eLineProbe probe(AgentOf(*m_actor), from, to);
    const float cost = probe.Cost();
    // Only the straight line is considered. If it is obstructed he gives up on kicking and the
    // caller looks for a way to flee.
    if (cost >= Pather::kImpassable)
        return false;
    Pather::ePath path;
    probe.MakePath(cost, path);
    RunAlong(*this, *m_actor, path);
    return true;
}

// Scores 16 directions around the man by their distance from the grenade and from threats, then
// runs along the best. In the near case he only turns that way, and the following decision can
// have him lie down at once.
bool eAvoidGrenade::Flee()
{
    const bool near = m_actor->IsBrainMode1() && IsLive();
    const float r = near ? 0.0f : 2.0f * kMetre;
    // The checked point lies 2.5 m beyond the end of the run: 4.5 m out for a run of 2 m, or 2.5 m
    // out when he only turns.
    const float p = 2.5f * kMetre + r;
    const Vector3 here = m_actor->GetPosition();
    const Vector2 P(here.x, here.y);
    const Vector3 g3 = m_grenade->GetPosition();
    const Vector2 g(g3.x, g3.y);
    const Pather::eAgent agent = AgentOf(*m_actor);

    // One candidate way out. It stays invalid unless it passes the distance, passability and
    // height tests, and invalid ones take no part in the ranges or the choice.
    struct eDirection
    {
        bool valid = false;
        float grenade = 0.0f;
        float threat = 0.0f;
        float cost = 0.0f;
    };
    eDirection directions[16];
    const auto& threats = m_actor->GetSensor().Subjects(Actor::eSensor::ST_THREAT);
    const auto height = [](const Vector2& at) { return Scene::GetTerrainHeight(Vector3(at.x, at.y, 0.0f)); };
    for (int i = 0; i < 16; ++i) {
        // Steps of 22.5 degrees from the world's x axis, so index 4 points along y. The same
        // formula rebuilds the chosen direction below.
        const float angle = float(i) * 3.14159265f / 8.0f;
        const Vector2 dir(std::cos(angle), std::sin(angle));
        const Vector2 E(P.x + p * dir.x, P.y + p * dir.y);
        const float ex = E.x - g.x, ey = E.y - g.y;
        // Points within 2.5 m of the grenade are refused before the costlier line probe is made.
        if (ex * ex + ey * ey < (2.5f * kMetre) * (2.5f * kMetre))
            continue;
        Pather::eLineProbe probe(agent, P, E);
        const float cost = probe.Cost();
        if (cost >= Pather::kImpassable)
            continue;
        const Vector2 R(P.x + r * dir.x, P.y + r * dir.y);
        const Vector2 M((R.x + E.x) * 0.5f, (R.y + E.y) * 0.5f);
        const float hR = height(R);
        // The ground from the stopping point to the checked point must be nearly level, sampled at
        // both ends and in the middle.
        if (std::fabs(hR - height(E)) >= 0.3f * kMetre || std::fabs(hR - height(M)) >= 0.3f * kMetre)
            continue;
        eDirection& d = directions[i];
        d.valid = true;
        d.cost = cost;
        d.grenade = Distance2(E, g);
        d.threat = kFar;
        for (const Actor::eSensorSubject* subject : threats) {
            // Besides known threats, a subject not yet classified counts too, provided that its
            // position is known.
            const bool counts = subject->HasRelation(Actor::eSensorSubject::RF_THREAT) ||
                                (!subject->HasRelation(Actor::eSensorSubject::RF_CLASSIFIED) &&
                                 subject->Has(Actor::eSensorSubject::SF_POSITION));
            if (counts)
                d.threat = std::min(d.threat, Distance2(E, Vector2(subject->position.x, subject->position.y)));
        }
    }
    float lo[2] = {kFar, kFar}, hi[2] = {-kFar, -kFar};
    for (const eDirection& d : directions)
        if (d.valid) {
            lo[0] = std::min(lo[0], d.grenade), hi[0] = std::max(hi[0], d.grenade);
            lo[1] = std::min(lo[1], d.threat), hi[1] = std::max(hi[1], d.threat);
        }
    // Maps a distance to 0..1 over the valid directions, so both measures weigh the same:
    // distances of 3, 4 and 5 m give 0, 0.5 and 1. If all are equal the first test returns 0,
    // which also prevents a division by zero; so it is when no threat counts.
    const auto norm = [&](int k, float x) {
        if (x <= lo[k])
            return 0.0f;
        if (x >= hi[k])
            return 1.0f;
        return (x - lo[k]) / (hi[k] - lo[k]);
    };
    int best = -1;
    float bestScore = 0.0f;
    for (int i = 0; i < 16; ++i) {
        if (!directions[i].valid)
            continue;
        const float score = norm(0, directions[i].grenade) + norm(1, directions[i].threat);
        // Strictly greater, so the lowest index wins among equals, and a direction that is worst
        // in both measures, scoring 0, is not chosen.
        if (score > bestScore)
            best = i, bestScore = score;
    }
    if (best < 0)
        return false;
    const float angle = float(best) * 3.14159265f / 8.0f;
    const Vector2 dir(std::cos(angle), std::sin(angle));
    if (near) {
        Hurry(*m_actor);
        Actor::eChassis& chassis = m_actor->GetChassis();
        chassis.SetMovementType(0);
        chassis.SetMovementMode(2);
        eTarget target;
        const Vector2 to(P.x + p * dir.x, P.y + p * dir.y);
        // The point is at the man's own height, so the turn stays level.
        target.SetPoint(Vector3(to.x, to.y, here.z));
        SetChild(eRotate::Create(target, 0.0f));
    } else {
        Pather::eLineProbe probe(agent, P, Vector2(P.x + r * dir.x, P.y + r * dir.y));
        Pather::ePath path;
        probe.MakePath(directions[best].cost, path);
        RunAlong(*this, *m_actor, path);
    }
    m_step = StepRanOff;
    return true;
}

// Looks for cover within 5 m and goes to the first result that a wall shields from the grenade.
// Without such a place no child is set and the caller tries to leave the area.
bool eAvoidGrenade::TakeCover()
{
    Cover::eRequest request(m_actor, m_actor->GetPosition().XY(), 5.0f * kMetre);
    request.bush_pass = false;
    const float weights[8] = {10.0f, 0.0f, 10.0f, 2.0f, 0.0f, 3.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        request.weights[i] = weights[i];
    if (!request.Search())
        return false;
    const int16_t grenadeSlot = m_grenade->GetSlotId();
    for (Cover::ePlace& place : request.results) {
        // A place belonging to the grenade's own entity is refused. The -1 test keeps a grenade
        // without an id from matching places that carry -1.
        if (!IsSafePlace(place) || (grenadeSlot != -1 && place.slot.entity == grenadeSlot))
            continue;
        // Set before the place is handed to the order, which is created from it.
        place.hold_pose = true;
        Hurry(*m_actor);
        Actor::eChassis& chassis = m_actor->GetChassis();
        chassis.SetMovementType(0);
        chassis.SetMovementMode(4);
        SetChild(eMoveToCover::Create(place));
        return true;
    }
    return false;
}

bool eAvoidGrenade::LeaveArea()
{
    const Vector3 g = m_grenade->GetPosition();
    // The circle reaches 2 units past his present distance, so a way out of it ends farther from
    // the grenade than he stands now.
    const eBoundingCircle2 circle(Vector2(g.x, g.y), Distance3(g, m_actor->GetPosition()) + 2.0f);
    Pather::Task::eAreaOutside task(circle);
    Pather::ePath path;
    path.Clear();
    // A plan that returns an unfinished path is refused as well, since it need not end outside the
    // circle.
    if (!task.Plan(AgentOf(*m_actor), path, m_actor->GetPosition().XY()) || !path.done)
        return false;
    RunAlong(*this, *m_actor, path);
    return true;
}

void eAvoidGrenade::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {m_step, m_alerted, m_endTime};
    syncer.Add(words, sizeof words);
    // The child's state is part of this order's: two runs that differ only in the current walk
    // must differ here too.
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

// Writes one of two forms, told apart by the first number: kNotStarted with the grenade's id, or
// the step with the alert, end time, id and child. Load reads them in the same order, so both must
// change together.
void eAvoidGrenade::Save(eSDLWriter& writer) const
{
    const eGameEntity* grenade = m_grenade.Get();
    if (!SavesProgress(*this, IsResumed())) {
        // Given and not started yet: its grenade alone, and the load starts
        // it afresh. Without it the loaded order would have nothing to run
        // from.
        if (!grenade || !SavesGiven(*this, IsResumed()))
            return;
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteInteger(kNotStarted);
        writer.WriteInteger(int32_t(uint16_t(grenade->GetSlotId())));
        writer.Apply(eSDLWriter::BlockEnd);
        return;
    }
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(m_step);
    writer.WriteInteger(m_alerted);
    writer.WriteInteger(m_endTime);
    // Going through uint16_t keeps ids in 0..65535, which leaves -1 free to mean that there is no
    // grenade.
    writer.WriteInteger(grenade ? int32_t(uint16_t(grenade->GetSlotId())) : -1);
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eAvoidGrenade::Load(eSDLReader& reader)
{
    // Save may write nothing at all, and then the order stays as it was constructed.
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    const int32_t step = ReadNumberIn(reader, kNotStarted, StepOver, "grenade avoidance step");
    if (step == kNotStarted) {
        const int32_t id = ReadNumberIn(reader, 0, 0xFFFF, "grenade id");
        // The step keeps its initial value here, as phase 0 sets it when the order starts.
        m_grenade = Scene::FindEntityById(uint16_t(id));
        reader.ReadBlockEnd();
        return;
    }
    m_step = step;
    m_alerted = uint8_t(ReadNumberIn(reader, 0, 1, "grenade avoidance alert"));
    m_endTime = reader.ReadInteger();
    // A grenade gone since the save reads as gone, as it would have died.
    const int32_t id = ReadNumberIn(reader, -1, 0xFFFF, "grenade id");
    m_grenade = id >= 0 ? Scene::FindEntityById(uint16_t(id)) : nullptr;
    // Owned here until the block's end has been read, so the child is not leaked if reading raises
    // an error.
    std::unique_ptr<eOrder> child(ReadChild(reader));
    reader.ReadBlockEnd();
    if (child)
        SetChild(child.release());
    // Normally phase 0 sets this flag. An order loaded in mid-course needs it as well, so that
    // phase 2 clears the chassis flag and the poses.
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eAvoidGrenade::DescribeDetails(std::string& text) const
{
    text += eEntity::GetDebugName(m_grenade.Get());
}

void RegisterGrenadeOrder()
{
    // An order made here has no grenade until Load supplies one; run without it, Decide goes
    // straight to the closing wait.
    eOrder::Register(g_avoidGrenade, "eAvoidGrenade", []() -> eOrder* { return new eAvoidGrenade(); });
}

} // namespace Order
