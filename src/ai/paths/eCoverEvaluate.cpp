// The evaluation of gathered cover places: eight factors against the unit's
// threats and target, the weighted score, and the removal of places that
// fail a hard condition.
#include "ai/paths/eCoverBase.h"
#include "ai/paths/eCoverRequest.h"
#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_NetworkSearch.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "units/actor/eActor.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eActorVision.h"
#include "units/sensing/eActorVisor.h"
#include "units/sensing/eSightField.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace Cover {

Core::eConsoleVarInt& ScoresView();

namespace {

constexpr const char* kSource = "eCoverRequest";
constexpr float kU = LengthUnit;
using Core::kPi;

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Twice the subject's weight at its position, falling to 0 at twice its
// radius, and fading over 60 s since it was last seen.
float ThreatWeight(const Actor::eSensorSubject& subject, const Vector2& at)
{
    const float weight = subject.attackRates[0];
    const float radius = subject.range;
    if (radius <= 0.0f)
        return 0.0f;
    const float d = Vector2::Distance(Vector2(subject.position.x, subject.position.y), at);
    const float near = 2.0f * weight * std::max(0.0f, 1.0f - d / (2.0f * radius));
    const float age = float(GetGameTime() - subject.sightTime);
    return near * std::max(0.0f, 1.0f - std::max(0.0f, age) / 60000.0f);
}

// A network type without a network counts its places outside it; said once per type.
void WarnNoNetwork(uint8_t type)
{
    static std::set<uint8_t> warned;
    if (warned.insert(type).second)
        Core::LogWarning(kSource, __LINE__,
                         Core::format("pather type \"%1%\" has no network: its cover places count as unreachable") %
                             Pather::GetProfile(type)->name);
}

// A vision profile turned to a full circle while it lives.
struct eWidened
{
    explicit eWidened(Actor::eVision& v) : vision(v), fov(v.hFov), wide(v.wide)
    {
        vision.hFov = 2.0f * kPi;
        vision.wide = false;
    }
    ~eWidened()
    {
        vision.hFov = fov;
        vision.wide = wide;
    }
    eWidened(const eWidened&) = delete;
    eWidened& operator=(const eWidened&) = delete;

    Actor::eVision& vision;
    float fov;
    bool wide;
};

} // namespace

// The threat at a request's threat point, alive for one evaluation. A blank
// record weighs 0 and would leave a place facing the point as covered from
// it as one behind the wall: the record weighs 1 out to the far side of the
// gathered circle, which it thus also counts as inside its radius.
struct eThreatPoint
{
    eThreatPoint(const Vector3& point, float reach)
    {
        subject.SetPosition(point);
        subject.sightTime = GetGameTime();
        subject.attackRates[0] = 1.0f;
        subject.range = std::max(1.0f, reach);
        // Without the profile the visor has none: inactive, it sees nothing.
        visor.SetVision(Actor::Vision::FindVision(eTag("cover-detector")));
        visor.SetFixedEye(Vector3(point.x, point.y, point.z + 1.64f * kU));
    }
    eThreatPoint(const eThreatPoint&) = delete;
    eThreatPoint& operator=(const eThreatPoint&) = delete;

    Actor::eSensorSubject subject;
    Actor::eVisor visor;
};

void eRequest::CollectThreats(std::vector<Actor::eSensorSubject*>& list, eGameEntity* forUnit) const
{
    eActor* actor = eActor::Cast(forUnit);
    if (!actor || !actor->GetSensor().IsPresent())
        return;
    for (int type = 0; type < Actor::eSensor::kTypes; ++type)
        for (Actor::eSensorSubject* subject : actor->GetSensor().Subjects(type)) {
            if (!subject || !(subject->relation & (Actor::eSensorSubject::RF_THREATENED | Actor::eSensorSubject::RF_THREAT)))
                continue;
            if (!subject->link.Get() || subject->HasRelation(Actor::eSensorSubject::RF_OUT_OF_ACTION))
                continue;
            list.push_back(subject);
        }
}

void eRequest::MeasureNearness()
{
    eActor* actor = Unit();
    const Vector2 origin = actor ? Vector2(actor->GetPosition().x, actor->GetPosition().y) : centre;
    if (weights[WeightNearness] > 0.0f) {
        const float limit = (Vector2::Distance(origin, centre) + radius) * reach_factor;
        std::vector<float> costs(results.size(), Pather::kImpassable);
        float largest = 0.0f;
        Pather::Network::Goal::eEvaluateNetwork goal(agent, origin, limit, rebuild_network ? 1 : 0);
        Pather::eNetwork* network = Pather::Network::NetworkFor(agent);
        if (network) {
            goal.Run();
            for (size_t i = 0; i < results.size(); ++i) {
                const int32_t node = network->FindNode(results[i].position);
                float g = 0.0f;
                if (node < 0 || !goal.Reached(node, g))
                    continue;
                if (g == 0.0f)
                    g = Vector2::Distance(origin, results[i].position) * network->nodes[size_t(node)].cost;
                costs[i] = g;
                largest = std::max(largest, g);
            }
        } else if (!results.empty()) {
            WarnNoNetwork(agent.type);
        }
        const float scale = std::max(1.0f, std::min(largest + 1.0f, limit));
        for (size_t i = 0; i < results.size(); ++i)
            results[i].factors[WeightNearness] = 1.0f - Clamp01(costs[i] / scale);
    }
    // Factor 5 needs the range of the unit's current weapon place, which
    // the weaponry does not offer yet: it stays untouched.
}

void eRequest::MeasureExposure(const std::vector<Actor::eSensorSubject*>& threats, const eThreatPoint* threatPoint)
{
    // The seeker leaves where he stands for the place he takes: his shape
    // there hid the places behind him from the enemy.
    Visibility::eLiftScope seeker;
    seeker.Lift(unit);
    for (const Actor::eSensorSubject* subject : threats) {
        const bool virtualThreat = threatPoint && subject == &threatPoint->subject;
        Actor::eVisors* visors = nullptr;
        // The enemy's own shape leaves the grid while he looks, as for his
        // sensor: in it, his own cells would hide the places round him.
        Entity::eVisibilityPatch* own = nullptr;
        // A mounted gun looks past its carrier and crew, as its sensor does.
        Visibility::eLiftScope mounts;
        if (!virtualThreat) {
            eActor* viewer = eActor::Cast(subject->link.Get());
            if (!viewer || !viewer->GetSensor().IsPresent() || !viewer->GetSensor().GetVisors())
                continue;
            visors = viewer->GetSensor().GetVisors();
            own = viewer->GetVisibilityPatch();
            mounts.LiftMounts(*viewer, own);
        }
        const bool isTarget = subject == target;
        const size_t count = virtualThreat ? 1 : visors->Count();
        for (size_t v = 0; v < count; ++v) {
            const Actor::eVisor& visor = virtualThreat ? threatPoint->visor : visors->At(v);
            if (!visor.IsActive() || !visor.GetVision())
                continue;
            // Measured all round: the profile's cone comes back on every way out.
            const eWidened widened(*visor.GetVision());
            const float range = widened.vision.maxRadius;
            {
                Visibility::eSightScope scope(visor, range, own);
                const Visibility::eSightField& field = Visibility::eSightField::Instance();
                for (ePlace& place : results) {
                    if (Vector2::Subtract(place.position, Vector2(visor.GetEyePosition().x, visor.GetEyePosition().y))
                            .LengthSq() > range * range)
                        continue;
                    // The field's sight height is a heightmap level; the poses
                    // are world heights over the ground, which the hidden depth gives.
                    const float h = field.GetHiddenDepth(Vector3(place.position.x, place.position.y, 0.0f));
                    bool fire = false, hide = false;
                    if (place.type == TypeSnipeCover) {
                        fire = h < 1.6f * kU;
                        hide = h < 1.16f * kU;
                    } else {
                        hide = h < PoseHeight(place.hide_pose);
                        fire = h < PoseHeight(place.fire_pose ? place.fire_pose : place.hide_pose);
                    }
                    if (fire)
                        place.exposure |= isTarget ? 8u : 2u;
                    if (hide)
                        place.exposure |= isTarget ? 4u : 1u;
                }
            }
        }
    }
}

void eRequest::Evaluate()
{
    std::vector<Actor::eSensorSubject*> threats;
    CollectThreats(threats, unit);
    std::unique_ptr<eThreatPoint> threatPoint;
    if (use_threat_point) {
        const float reach = Vector2::Distance(Vector2(threat_point.x, threat_point.y), centre) + radius;
        threatPoint = std::make_unique<eThreatPoint>(threat_point, reach);
        threats.push_back(&threatPoint->subject);
    }
    MeasureNearness();
    MeasureExposure(threats, threatPoint.get());
    // The visor goes now; its blank record still counts in the threat loop below.
    if (threatPoint)
        threatPoint->visor.SetVision(nullptr);
    eCoverBase::Get().MatchPlaces(results);
    DebugScores().clear();
    const int view = ScoresView().value;
    for (ePlace& place : results) {
        if (weights[WeightTargetCover] > 0.0f && target && (place.exposure & 8u)) {
            const Vector2 at(target->position.x, target->position.y);
            place.factors[WeightTargetCover] =
                place.has_wall && SegmentsCross(place.wall_begin, place.wall_end, at, place.position) ? 1.0f : 0.5f;
        }
        if (weights[WeightThreatCover] > 0.0f || weights[WeightOutsideThreatRadii] > 0.0f)
            for (const Actor::eSensorSubject* h : threats) {
                const Vector2 at(h->position.x, h->position.y);
                if (Vector2::Subtract(place.position, at).LengthSq() < h->range * h->range)
                    place.exposure |= 0x10u;
                if (weights[WeightThreatCover] > 0.0f && place.cover_class != ClassBush) {
                    bool covered = false;
                    if (place.cover_class == ClassTerrain)
                        covered = TerrainLineTest(Vector3(h->position.x, h->position.y, h->position.z + 1.35f * kU),
                                                  place.position, 0.45f * kU) != 0.0f;
                    else
                        covered = !place.has_wall || SegmentsCross(place.wall_begin, place.wall_end, at, place.position);
                    const float w = ThreatWeight(*h, place.position);
                    place.total_threat += w;
                    if (covered)
                        place.covered_threat += w;
                }
            }
        place.factors[WeightOutsideThreatRadii] = (place.exposure & 0x10u) ? 0.0f : 1.0f;
        place.factors[WeightFrontRow] = (!place.has_wall || place.row == 0) ? 1.0f : 0.0f;
        if (place.cover_class == ClassBush) {
            place.factors[WeightConcealment] = place.density > 0.95f ? 1.0f : 0.5f;
        } else {
            place.factors[WeightConcealment] = (place.exposure & 5u) ? 0.0f : ((place.exposure & 10u) ? 0.5f : 1.0f);
            place.factors[WeightThreatCover] = place.total_threat == 0.0f ? 1.0f : place.covered_threat / place.total_threat;
        }
        place.factors[WeightSameSlot] = place.slot.entity == slot_entity ? 1.0f : 0.0f;
        if (place.stored)
            place.bonus = float(place.stored->priority);
        float score = 0.0f;
        for (int i = 0; i < 8; ++i)
            score += weights[i] * place.factors[i];
        place.score = score + place.bonus;
        if (view) {
            float value = 0.0f;
            switch (view) {
            case 1: value = place.factors[WeightOutsideThreatRadii]; break;
            case 2: value = place.factors[WeightTargetCover]; break;
            case 3: value = place.factors[WeightThreatCover]; break;
            case 4: value = place.factors[WeightConcealment]; break;
            case 5: value = place.factors[WeightNearness]; break;
            case 7: value = place.factors[WeightTargetInRange]; break;
            case 8: value = place.bonus; break;
            case 10: value = place.score; break;
            default: break;
            }
            DebugScores().push_back({place.position, value});
        }
    }
    // A validator that reads the wall alone gives a wall's places one verdict:
    // it is asked again only when the wall differs from the last one's.
    // (The wall is copied: the erasures below move the places.)
    const bool byWall = validator && validator->JudgesWallOnly();
    bool judged = false, wallRejected = false, hasWall = false;
    Vector2 begin, end;
    const auto rejects = [&](const ePlace& place) {
        if (!byWall)
            return validator->Reject(place);
        if (!judged || place.has_wall != hasWall || place.wall_begin.x != begin.x || place.wall_begin.y != begin.y ||
            place.wall_end.x != end.x || place.wall_end.y != end.y) {
            wallRejected = validator->Reject(place);
            judged = true;
            hasWall = place.has_wall;
            begin = place.wall_begin;
            end = place.wall_end;
        }
        return wallRejected;
    };
    for (size_t i = results.size(); i-- > 0;) {
        const ePlace& place = results[i];
        const bool rejected = (validator && rejects(place)) ||
                              (place.factors[WeightNearness] == 0.0f && weights[WeightNearness] > 0.0f) ||
                              (place.stored && place.stored->IsOff() && !allow_off_covers);
        if (rejected)
            results.erase(results.begin() + std::ptrdiff_t(i));
    }
}

} // namespace Cover
