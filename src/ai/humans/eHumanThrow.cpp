/*
 * Searches for a throw velocity whose arc comes down without meeting another entity, and launches
 * the physical flight. PredictThrow varies the wished velocity and passes each variant to
 * TraceFlight, which walks the arc in time steps. StartThrowSimulation does not call the
 * prediction; it takes the velocity it is given and needs a human whose simulation already runs.
 */
#include "ai/humans/eHumanThrow.h"

#include "ai/humans/eHuman.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "entity/physics/eBodySimulator.h"
#include "entity/eStatsCause.h"
#include "units/actor/eFsm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Human {

namespace {

constexpr float kStartHeight = 10.0f;
constexpr int kTries = 20;
constexpr float kFirstStep = 20.0f;
constexpr float kMaxStep = 160.0f;
// World units a step may move before the step is halved.
constexpr float kStepLength = 40.0f;
constexpr float kMaxFlight = 20000.0f;
// Segment trace: the ground, entities and their volumes.
constexpr uint32_t kTraceFlags = 0x1 | 0x2 | 0x2000;
constexpr uint32_t kHitTerrain = 1;
constexpr uint32_t kHitWater = 2;

// A draw in (-1, 1) that records no tag.
float Symmetric()
{
    // The offset 8388608 is 2 to the power 23, and the added half keeps the result off zero and
    // off both ends: a draw of 0 gives -8388607.5 / 8388608, just inside -1.
    return (float(int32_t(XRnd::Current().Step()) - 8388608) + 0.5f) / 8388608.0f;
}

// The flight time of one try, 0 when it meets an entity first.
float TraceFlight(eHuman& human, const Vector3& velocity)
{
    auto* trace = Physics::SimulatorServices().traceSegment;
    // Static to keep its capacity between steps, which ties this function to one thread.
    static std::vector<Physics::eSimulatorServices::eHit> hits;
    const float ground = human.GetPosition().z;
    Vector3 p = human.GetPosition() + Vector3(0.0f, 0.0f, kStartHeight);
    Vector3 v = velocity;
    float t = 0.0f;
    float dt = kFirstStep;
    while (t < kMaxFlight) {
        Vector3 next = p + v * dt;
        next.z -= 0.5f * kGravity * dt * dt;
        // Nothing has advanced yet, so the step is simply tried again at half length. At 3 units
        // per ms a 20 ms step covers 60 units and is cut to 10 ms, about 30 units. Below 1 ms it
        // is accepted as it is.
        if ((next - p).Length() > kStepLength && dt > 1.0f) {
            dt *= 0.5f;
            continue;
        }
        if (trace) {
            hits.clear();
            trace(p, next, kTraceFlags, &human, hits);
            for (const Physics::eSimulatorServices::eHit& hit : hits) {
                // The arc starts at the human's own position, so its own volume may be among the
                // hits.
                if (hit.entity == &human)
                    continue;
                if (hit.kind == kHitTerrain || hit.kind == kHitWater) {
                    const float whole = (next - p).Length();
                    const float part = whole > 0.0f ? (hit.point - p).Length() / whole : 1.0f;
                    // The time within the step is shared out by distance: a hit halfway through a
                    // 30 ms step begun at 50 gives 65. The floor of 1 keeps an immediate landing
                    // from reading as 0, which means blocked.
                    return std::max(t + dt * part, 1.0f);
                }
                return 0.0f;
            }
        } else if (next.z <= ground) {
            const float drop = p.z - next.z;
            const float part = drop > 0.0f ? (p.z - ground) / drop : 1.0f;
            return std::max(t + dt * part, 1.0f);
        }
        p = next;
        v.z -= kGravity * dt;
        t += dt;
        dt = std::min(dt * 1.5f, kMaxStep);
    }
    // Still in the air after 20000 ms counts as not free.
    return 0.0f;
}

} // namespace

float PredictThrow(eHuman& human, const Vector3& velocity, Vector3& used)
{
    Vector3 v = velocity;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (attempt > 0) {
            // Later tries: the speed within 25% and the heading within 30 degrees.
            const float scale = 1.0f + 0.25f * Symmetric();
            const float turn = 0.5235988f * Symmetric();
            const float c = std::cos(turn), s = std::sin(turn);
            // Each variant starts from the wished velocity, so deviations do not add up over the
            // tries. The turn leaves z alone; the scale applies to all three.
            v = Vector3((velocity.x * c - velocity.y * s) * scale, (velocity.x * s + velocity.y * c) * scale,
                        velocity.z * scale);
        }
        const float time = TraceFlight(human, v);
        if (time > 0.0f) {
            used = v;
            return time;
        }
    }
    // The caller gets its own velocity back, so only the returned 0 tells that no try was free.
    used = velocity;
    return 0.0f;
}

void StartThrowSimulation(eHuman& human, const Vector3& velocity, bool dies)
{
    Physics::eBodySimulator* simulator = human.GetSimulator();
    if (!simulator || !human.IsSimulating())
        Core::RaiseFatalErrorFormat("eHuman", __LINE__,
                                    Core::format("Invalid human state for simulation: %1%") %
                                        eEntity::GetDebugName(&human));
    human.SendMessage(eHuman::MsgHitReaction, 1, 0);
    human.throwDies = dies;
    // Without a current cause the human keeps the last one it had.
    if (Scene::Stats::CurrentCause().kind != Scene::Stats::DamageNone)
        human.LastCause().Assign(Scene::Stats::CurrentCause());
    simulator->SetVelocity(velocity);
    human.GetFsm().Request(Actor::Fsm::KindJob, eTag("throwoff"), Actor::Fsm::ChainInside, "none");
}

} // namespace Human
