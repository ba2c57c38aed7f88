// The aim-point choice: a subject becomes a target for one weapon, a whole
// part of a subject seen a moment ago, a point on the ground around it, or
// guesses around where a vaguely known one is believed to be.
#include "ai/brains/eTargetSelector.h"

#include "ai/paths/eCoverRequest.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "entity/eGameEntity.h"
#include "entity/eVolume.h"
#include "entity/terrain/eTerritory.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"

#include <algorithm>
#include <cmath>

namespace {

using Actor::eSensorSubject;
using Actor::Weapon::eTraceRecord;

using Core::kMetre;
// A position counts as fresh while its age is strictly below this: 2999 passes, 3000 does not.
constexpr int32_t kFreshAge = 3000;
constexpr float kDefaultSpread = 5.0f;
constexpr float kCoverGuessRadius = 30.0f * kMetre;
constexpr float kCoverSearchRadius = 15.0f * kMetre;
constexpr int kCoverTries = 2;
constexpr float kMinScatter = 2.0f * kMetre;
constexpr float kDistanceGate = 10.0f * kMetre;
constexpr size_t kMostParts = 5;
constexpr float kTwoPi = 6.28318530718f;

float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void Tag(const char* tag)
{
    // Only draws from the synchronised generator are put on record; with another generator current
    // the ring stays untouched.
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

int32_t Aim(Actor::eWeapon& weapon, const eTarget& target, eTraceRecord& hit)
{
    int32_t chain = 0;
    return weapon.GetAimer().ComputeAim(target, chain, hit, nullptr);
}

// The height of the entity's volumes, or the default when it has none.
float SpreadOf(const eSensorSubject& subject)
{
    // An empty link, or one to something other than a game entity, casts to null and takes the
    // default.
    auto* entity = dynamic_cast<eGameEntity*>(subject.link.Get());
    if (!entity)
        return kDefaultSpread;
    std::vector<Vector3> points;
    entity->GetVolumes().CollectPoints(-1, points);
    if (points.empty())
        return kDefaultSpread;
    // Starts from the first point rather than from zero, so volumes far above or below zero
    // measure right: heights 12 and 14 give 2.
    float low = points[0].z, high = points[0].z;
    for (const Vector3& p : points) {
        low = std::min(low, p.z);
        high = std::max(high, p.z);
    }
    return high - low;
}

} // namespace

// Compares squares to save the root. A point exactly at the reach is out, and a weapon without an
// actor reaches nothing.
bool eTargetSelector::IsInReach(const Actor::eWeapon& weapon, const Vector3& point, const eActor* entity)
{
    const eActor* shooter = weapon.GetActor();
    if (!shooter)
        return false;
    const float reach = weapon.GetReachTo(entity);
    return DistanceSquared(shooter->GetPosition(), point) < reach * reach;
}

// Sets the target to a random point in an upright cylinder that rises from the centre by at most
// the spread. Without accept the point is kept only if it passes the reach and shot tests.
void eTargetSelector::PickRandomPoint(eTarget& target, bool accept, Actor::eWeapon& weapon, eActor* actor,
                                      const Vector3& centre, float spread, float radius)
{
    // All three draws come before any test, even with a spread of 0, so each call advances the
    // generator by the same three steps. The divisor is 2^24: a step of 8388608 with a radius of 2
    // m gives r = 1 m.
    const float r = float(XRnd::Current().Step()) * radius / 16777216.0f;
    const float angle = float(XRnd::Current().Step()) * kTwoPi / 16777216.0f;
    const float lift = float(XRnd::Current().Step()) * spread / 16777216.0f;
    target.SetPoint(Vector3(centre.x + r * std::sin(angle), centre.y + r * std::cos(angle), centre.z + lift));
    if (accept)
        return;
    // Reach is tested first, so the aimer is not asked about points too far away. A trace that
    // ends on the actor is good enough whatever the result code; without an actor only code 3
    // counts.
    if (IsInReach(weapon, target.GetPosition(), actor)) {
        eTraceRecord hit;
        const int32_t result = Aim(weapon, target, hit);
        if (result == 3 || (actor && hit.entity == actor))
            return;
    }
    // Failure is reported as an empty target, which ChooseAimPoint checks with IsNone before it
    // makes its next guess.
    target.Clear();
    Tag("rnd:a.br.str");
}

void eTargetSelector::PickRandomPart(eTarget& target, bool accept, Actor::eWeapon& weapon, eActor& actor,
                                     const eTag& partTag)
{
    static const eTag noTarget("no_target");
    std::vector<const Entity::eVolume*> parts;
    for (const auto& volume : actor.GetVolumes().Items()) {
        // A part with a component must be working, while a volume without one stays eligible.
        // HasWholePart in the ammunition rules differs: it skips volumes without a component.
        const auto* component = static_cast<const Actor::eComponent*>(volume->GetComponent());
        if (component && component->state != Actor::eComponentGeneric::StateWork)
            continue;
        const Entity::eVolumeGeneric* description = volume->GetDescription();
        const bool hasTag = description && description->tags.Contains(partTag);
        // An empty part tag means any part will do.
        if (!partTag.IsEmpty() && !hasTag)
            continue;
        if (description && description->tags.Contains(noTarget))
            continue;
        parts.push_back(volume.get());
    }
    const char* outcome = "rnd:a.br.st.none";
    // Parts are drawn without replacement, at most five: 2 parts allow 2 tries, 8 allow 5. Each
    // failed try erases one part and the tries never exceed the starting count, so the modulus
    // below cannot be zero.
    const size_t tries = std::min(parts.size(), kMostParts);
    for (size_t i = 0; i < tries && !parts.empty(); ++i) {
        const size_t d = size_t(XRnd::Current().Step() % uint32_t(parts.size()));
        target.SetActorVolume(&actor, parts[d]);
        if (accept) {
            Tag("rnd:a.br.st.any");
            return;
        }
        // One part out of reach ends the whole draw; only a blocked shot moves on to another part.
        if (!IsInReach(weapon, target.GetAimPoint(), &actor)) {
            outcome = "rnd:a.br.st.range";
            break;
        }
        eTraceRecord hit;
        if (Aim(weapon, target, hit) == 3) {
            Tag("rnd:a.br.st.hit");
            return;
        }
        parts.erase(parts.begin() + ptrdiff_t(d));
        outcome = "rnd:a.br.st.none";
    }
    Tag(outcome);
    target.Clear();
}

void eTargetSelector::ChooseAimPoint(eTarget& target, bool accept, Actor::eWeapon& weapon,
                                     const eSensorSubject& subject, const eTargetSelectAmmoChoice* choice)
{
    target.Clear();
    eActor* shooter = weapon.GetActor();
    const int32_t now = GetGameTime();
    const bool seen = subject.Has(eSensorSubject::SF_SEEN);
    const bool designated = shooter && shooter->GetSensor().GetExternal() == &subject;
    eActor* unit = subject.LiveActor();
    // A known live unit is aimed at directly when it is seen, when its position is fresh, or when
    // it is the shooter's external subject. Everything else goes on to the guesses below.
    if (unit && (seen || now - subject.positionTime < kFreshAge || designated)) {
        // Ground fire passes a spread of 0, so the point keeps the height of the subject's
        // position. For a unit of size 5 the radius is 1.5 when it is seen and 5 when it is not.
        if (choice && choice->Has(eTargetSelectAmmoChoice::FlagGround))
            PickRandomPoint(target, accept, weapon, unit, subject.position, 0.0f,
                            unit->GetSize() * (seen ? 0.3f : 1.0f));
        else if (choice && choice->Has(eTargetSelectAmmoChoice::FlagVolume))
            PickRandomPart(target, accept, weapon, *unit, choice->part);
        else
            PickRandomPart(target, accept, weapon, *unit, eTag::Empty());
        // There is no fallback from here: if no part or point passes, the target stays empty even
        // though the guesses below might have found one.
        return;
    }

    const float spread = SpreadOf(subject);
    const float r = subject.uncertainty;
    // A human believed to be somewhere within a wide circle is looked for at cover places first,
    // with a 1 m scatter round each. These tries demand a clear shot even when the caller would
    // accept any point.
    if (unit && (unit->GetKind() & eEntity::KindHuman) && r > kCoverGuessRadius) {
        Cover::eRequest request(unit, Vector2(subject.position.x, subject.position.y),
                                std::min(r, kCoverSearchRadius));
        request.check_places = false;
        request.evaluate = false;
        request.keep_apart = false;
        if (request.Search())
            for (int i = 0; i < kCoverTries && !request.results.empty(); ++i) {
                const size_t index = request.GetRandomPlace();
                const Vector2& at = request.results[index].position;
                // The search gives flat positions, so the height comes from the terrain.
                const Vector3 point(at.x, at.y, Scene::GetTerrainHeight(Vector3(at.x, at.y, 0.0f)));
                PickRandomPoint(target, false, weapon, unit, point, spread, kMetre);
                if (!target.IsNone())
                    return;
            }
    }
    const float scatter = std::max(r, kMinScatter);
    if (target.IsNone() && shooter && subject.link.Get()) {
        const float toBelief = DistanceSquared(shooter->GetPosition(), subject.position);
        // Both sides are squared, so 16 stands for a factor of 4 in distance. A belief 20 m away
        // is shot at only if the subject really is less than 80 m from it; a belief within 10 m is
        // never tried here.
        if (toBelief > kDistanceGate * kDistanceGate &&
            16.0f * toBelief > DistanceSquared(subject.position, subject.link->GetPosition()))
            PickRandomPoint(target, false, weapon, unit, subject.position, spread, scatter);
    }
    // The last resort skips the shot test, so in this branch a caller that accepts any point
    // always leaves with a target.
    if (target.IsNone() && accept)
        PickRandomPoint(target, true, weapon, unit, subject.position, spread, scatter);
}
