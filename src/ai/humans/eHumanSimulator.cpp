/*
 * Throws a human through the air, slides him over the ground and gets him up again.
 * ChooseThrowVelocity looks for a velocity whose traced flight ends somewhere acceptable, and
 * StartThrowOff opens the throw. SimulateMovement then advances it by one quantum at a time:
 * touching the ground calls Land and starts the slide, and the end of the slide calls EndThrowOff.
 * The throw's state lives in the human, in his flight record, throwDies and the throw animation,
 * and the Physics block functions save and restore it. RegisterHumanSimulator has to run first, as
 * it supplies the keywords and the simulator's factory.
 */
#include "ai/humans/eHumanSimulator.h"

#include "ai/humans/eHuman.h"
#include "animation/eBoneAnimationSystem.h"
#include "ai/orders/eAnimationOrders.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eStatsCause.h"
#include "entity/eVolume.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/interaction/eInteractionInfo.h"
#include "entity/interaction/eInteractionTerrain.h"
#include "entity/terrain/eTerrainServices.h"
#include "entity/terrain/eTerritory.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "geometry/eMatrix.h"
#include "scene/eSceneClippers.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Human {

namespace {

// The trace starts this far above his position, so that it does not begin on the very ground he
// stands on.
constexpr float kStartHeight = 10.0f;
constexpr int kTries = 20;
// The chain a throw holds the state machine in, from the flight to the slide's end.
constexpr const char* kThrowChain = "throwoff";
// With steps of 20 up to 20000, a trace gives up after 1000 steps.
constexpr float kStep = 20.0f;
constexpr float kMaxFlight = 20000.0f;
constexpr float kPathProbe = 40.0f;
constexpr float kDegree = 3.14159265358979f / 180.0f;
// The ground, the water and the entities' volumes.
constexpr uint32_t kTraceFlags = 0x1 | 0x2 | 0x2000;
constexpr uint32_t kHitTerrain = 1;
constexpr uint32_t kHitWater = 2;
// Despite the name, these bits are set when the volumes are switched on and cleared when they are
// switched off.
constexpr uint16_t kVolumeFlagsOff = 0x10 | 0x2 | 0x40;

Physics::eSimulatorRecord g_record{"human", [](eGameEntity& entity) -> std::unique_ptr<Physics::eBodySimulator> {
                                       return std::make_unique<eHumanSimulator>(entity);
                                   }};

// The values must stay consecutive and in the order of the name list in RegisterHumanSimulator,
// which numbers names from the first value: the third name, "Mode", gets 417 + 2 = 419.
enum eKeyword : int32_t {
    KwThrowAnimation = 417,
    KwThrowAnimKoeff = 418,
    KwMode = 419,
    KwStartQuant = 420,
    KwStartPsi = 421,
    KwAngularVelocity = 422,
    KwVelocity = 423,
    KwDieAfterThrow = 424,
    KwDraggingSpeed = 425,
};
// Head of the keyword chain, null until registration; its nodes are static so that they outlive
// each reader and writer using them.
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[9];

int32_t Now()
{
    return GetGameTime();
}

// The sign of a symmetric draw, untagged, with a dead zone of 0.00001.
int DrawSign()
{
    // A step of 8388608 gives about 0.00000006, inside the dead zone, and returns 0; 8388700 gives
    // about 0.000011 and returns 1. Each call moves the current generator by one step.
    const float w = (float(int32_t(XRnd::Current().Step()) - 8388608) + 0.5f) / 8388608.0f;
    return w < -0.00001f ? -1 : (w > 0.00001f ? 1 : 0);
}

bool IsWaterAt(const Vector3& point)
{
    return Scene::IsWaterPP(Scene::GetTerrainType(point) & 0xFF);
}

// The ground under the point, raised to the water surface over water.
float GroundUnder(const Vector3& point, bool& water)
{
    float ground = Scene::GetTerrainHeight(point);
    float level = 0.0f;
    water = false;
    // All three conditions must hold. With the water level at 0, a bed at -150 gives 0 and water,
    // while ground at 20 stays 20 and dry.
    if (Terrain::GetWaterLevel(level) && IsWaterAt(point) && level > ground) {
        ground = level;
        water = true;
    }
    return ground;
}

// Computes v.x * X + v.y * Y + v.z * Z, so the matrix rows are the images of the three axes.
Vector3 Rotated(const Vector3& v, const Matrix3& m)
{
    return Vector3(v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
                   v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z);
}

void ClampIntoMap(const eEntity& entity, Vector3& point)
{
    Scene::Clippers().ForEntity(&entity).ClampPoint(point, 0.0f);
}

// The angle is unsigned, from 0 to pi, and ignores height. A vector without planar length gives 0,
// and the clamp keeps rounding from pushing the cosine out of the range of acos.
float PlanarAngle(const Vector3& a, const Vector3& b)
{
    const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
    if (la <= 0.0f || lb <= 0.0f)
        return 0.0f;
    const float c = std::clamp((a.x * b.x + a.y * b.y) / (la * lb), -1.0f, 1.0f);
    return std::acos(c);
}

// A missing animation system or clip gives 0, which makes the playing factor in StartFlight 0 as
// well.
float ClipLength(eHuman& human, const eTag& clip)
{
    Bone::eAnimationSystem* system = Order::AnimationsOf(&human);
    const Bone::eAnimation* animation = system ? system->FindAnimation(clip) : nullptr;
    return animation ? std::floor(animation->GetDuration(1.0f)) : 0.0f;
}

} // namespace

// ---- the trace

float TraceFlight(eHuman& human, const Vector3& start, const Vector3& velocity, eFlightContact& contact)
{
    // The result is the time until contact, at least 1, or 0 if nothing was met. Kind 1 is ground,
    // 2 water and 3 an entity.
    contact = eFlightContact();
    auto* trace = Physics::SimulatorServices().traceSegment;
    // The buffer is kept between calls to spare allocations, so a trace must not be started from
    // within another.
    static std::vector<Physics::eSimulatorServices::eHit> hits;
    Vector3 p = start;
    Vector3 v = velocity;
    // The carrier is the moving body while the human still sits on it.
    eGameEntity* carrier = human.IsLinked() ? human.GetCarrier() : nullptr;
    for (float t = 0.0f; t < kMaxFlight; t += kStep) {
        // Each step takes half the gravity term into the position and the whole into the velocity,
        // which keeps the points on the true parabola.
        Vector3 next = p + v * kStep;
        next.z -= 0.5f * kGravity * kStep * kStep;
        if (trace) {
            hits.clear();
            trace(p, next, kTraceFlags, &human, hits);
            // The first hit that is not skipped decides, so this relies on hits arriving nearest
            // first.
            for (const Physics::eSimulatorServices::eHit& hit : hits) {
                if (hit.entity == &human || (carrier && hit.entity == carrier))
                    continue;
                const float whole = (next - p).Length();
                // Time is shared out along the step: a hit 2 units along a segment of 8, in the
                // step starting at 400, gives 400 + 20 * 0.25 = 405.
                const float part = whole > 0.0f ? (hit.point - p).Length() / whole : 1.0f;
                contact.kind = hit.kind == kHitTerrain ? 1 : (hit.kind == kHitWater ? 2 : 3);
                contact.point = hit.point;
                return std::max(t + kStep * part, 1.0f);
            }
        } else {
            // Without a trace service only ground and water are tested, and entities in the way go
            // unnoticed.
            bool water = false;
            const float ground = GroundUnder(next, water);
            if (next.z <= ground) {
                const float drop = p.z - next.z;
                // Falling from 30 to -10 over ground at 0 gives 30 / 40 = 0.75 of the step. The
                // clamp covers a start already below the ground.
                const float part = drop > 0.0f ? std::clamp((p.z - ground) / drop, 0.0f, 1.0f) : 1.0f;
                contact.kind = water ? 2 : 1;
                contact.point = p + (next - p) * part;
                contact.point.z = ground;
                return std::max(t + kStep * part, 1.0f);
            }
        }
        p = next;
        v.z -= kGravity * kStep;
    }
    return 0.0f;
}

// Attempt 0 leaves the request unchanged. Later ones stray further: by attempt 19 up to 38 percent
// in speed, 57 degrees about Z and 6.3 degrees about X and Y. A sign of 0 leaves its part alone.
Vector3 TryVelocity(const Vector3& requested, int i, int s1, int s2, int s3, int s4)
{
    Vector3 v = requested * (1.0f + 0.02f * float(i * s1));
    Matrix3 turn;
    Matrix3::SetIdentity(turn);
    turn.RotateZ(3.0f * float(i * s2) * kDegree);
    turn.RotateX(float(i * s3) / 3.0f * kDegree);
    turn.RotateY(float(i * s4) / 3.0f * kDegree);
    return Rotated(v, turn);
}

// Short flights have one clip per direction and draw no random number. Long ones choose evenly
// between two clips forwards, and with shares of 30, 30 and 40 percent backwards.
const char* ChooseFlightClip(bool forward, bool longFlight)
{
    if (forward) {
        if (!longFlight)
            return "stand_fly_forward";
        return XRnd::Symmetric("rnd:eHS.start.ff") < 0.0f ? "stand_fly_forward_far" : "stand_fly_tumble_forward_far";
    }
    if (!longFlight)
        return "stand_fly_back";
    const float u = XRnd::Fraction("rnd:eHS.start.ff2");
    return u < 0.3f ? "stand_fly_back_far" : (u < 0.6f ? "stand_fly_tumble_back" : "stand_fly_tumble_back_far");
}

// ---- choosing and starting a throw

} // namespace Human

// Returns the flight time in whole units, at least 1, with the velocity in out. If all attempts
// fail it returns 0, and out holds the request as it came.
int eHuman::ChooseThrowVelocity(eHuman& human, const Vector3& requested, Vector3& out)
{
    if (const eActor* carrier = eActor::Cast(human.IsLinked() ? human.GetCarrier() : nullptr))
        if (carrier->HasGeneric() && carrier->GetGeneric().props.Contains(eTag("cannon")))
            human.entityToActOn = carrier->GetActorId();
    const Vector3 start = human.GetPosition() + Vector3(0.0f, 0.0f, Human::kStartHeight);
    for (int i = 0; i < Human::kTries; ++i) {
        // The four draws are taken in written order on each attempt, even the first, where they
        // have no effect on the velocity.
        const int s1 = Human::DrawSign(), s2 = Human::DrawSign(), s3 = Human::DrawSign(), s4 = Human::DrawSign();
        const Vector3 v = Human::TryVelocity(requested, i, s1, s2, s3, s4);
        Human::eFlightContact contact;
        const float time = Human::TraceFlight(human, start, v, contact);
        if (time <= 0.0f || contact.kind == 0)
            continue;
        Vector3 clamped = contact.point;
        Human::ClampIntoMap(human, clamped);
        // A clamp that changes the point shows that the landing would be outside the map, so the
        // attempt is dropped.
        if (clamped.x != contact.point.x || clamped.y != contact.point.y || clamped.z != contact.point.z)
            continue;
        // Water is accepted outright and ground only with a free path ahead; a flight ending on an
        // entity stays rejected.
        bool accepted = contact.kind == 2;
        if (contact.kind == 1) {
            const float planar = std::sqrt(v.x * v.x + v.y * v.y);
            Vector3 ahead = contact.point;
            // The probe runs 40 units on in the direction of flight, where the slide would take
            // him. A purely vertical throw has no such direction and probes the landing point
            // itself.
            if (planar > 0.0f) {
                ahead.x += v.x / planar * Human::kPathProbe;
                ahead.y += v.y / planar * Human::kPathProbe;
            }
            accepted = Human::IsWaterAt(contact.point) || human.IsPathFree(contact.point, ahead, nullptr);
        }
        if (!accepted)
            continue;
        out = v;
        return std::max(1, int(time));
    }
    out = requested;
    return 0;
}

// The human needs this simulator, must be active and must not be in a throw already; anything else
// is a fatal error.
void eHuman::StartThrowOff(eHuman& human, const Vector3& velocity, bool dieAfterThrow)
{
    auto* simulator = dynamic_cast<Human::eHumanSimulator*>(human.GetSimulator());
    if (!simulator || human.eEntity::HasFlag(uint32_t(eEntity::FlagInactive)) || human.flight.mode != Human::eThrowFlight::ModeNone)
        Core::RaiseFatalErrorFormat("eHumanSimulator", 325,
                                    Core::format("Invalid human state for simulation: %1%") %
                                        eEntity::GetDebugName(&human));
    // Taken before the hit message and written back after it, so the flight starts from where he
    // was, whatever handling the message did to his placement.
    const Matrix34 placement = human.GetPlacement();
    human.SendMessage(eHuman::MsgHitReaction, 1, 0);
    human.SetVolumesActive(false);
    human.Placement() = placement;
    human.UpdatePlacement(3, 0);
    human.throwDies = dieAfterThrow;
    // The cause is copied now because the landing comes many quanta later; EndThrowOff clears it.
    human.LastCause().Assign(Scene::Stats::CurrentCause());
    const float factor = simulator->StartFlight(velocity);
    human.SetThrowAnimation(human.ThrowAnimation(), factor);
    // The throw opens the chain "throwoff": while it is open no other
    // request walks the body out of its flight pose or its landing.
    human.GetFsm().Request(Actor::Fsm::KindAction, eTag("throwoff"), Actor::Fsm::ChainStart, Human::kThrowChain);
}

void eHuman::SetVolumesActive(bool on)
{
    for (const std::unique_ptr<Entity::eVolume>& volume : GetVolumes().Items()) {
        const uint16_t flags = volume->GetFlags();
        volume->SetFlags(on ? uint16_t(flags | Human::kVolumeFlagsOff) : uint16_t(flags & ~Human::kVolumeFlagsOff));
    }
}

// With keepState only the state is set, without pose, chain, events or effects. Otherwise he is
// posed first, then the state is requested within the throw's chain, and last the ground hit is
// raised.
void eHuman::Land(float impactSpeed, bool keepState)
{
    bool water = false;
    if (!keepState) {
        Human::GroundUnder(GetPosition(), water);
        GetChassis().SetPose(water ? 3 : 1);
        UpdatePlacement(1, 0);
    } else {
        Human::GroundUnder(GetPosition(), water);
    }
    // throwDies alone is not enough: if either of these two game flags is set, he lands alive.
    const bool dead = throwDies && (GetGameFlags() & 0x18000) == 0;
    const eTag state(dead ? "dead" : (water ? "swim" : "down"));
    if (keepState) {
        GetFsm().SetState(state);
        return;
    }
    // Lying after the landing keeps the chain open for the slide; swimming
    // (no slide) closes it.
    GetFsm().Request(Actor::Fsm::KindAction, state, water ? Actor::Fsm::ChainEnd : Actor::Fsm::ChainInside,
                     Human::kThrowChain);
    Interaction::eInfo hit(this);
    // The speed is passed on negated.
    hit.SetData(-impactSpeed);
    hit.RaiseFixedEvent(Interaction::FixedGroundHit);
    Interaction::eInfo effect(nullptr);
    effect.SetPosition(GetPosition());
    effect.SetEffector(this);
    Interaction::SpawnTerrainEffect(Interaction::EffectHit, effect);
}

// The order matters: the mode is cleared before the simulation stops, the volumes are back before
// the event is raised, and the cause is cleared after it, so that handlers can still read it.
void eHuman::EndThrowOff()
{
    flight.mode = Human::eThrowFlight::ModeNone;
    StopSimulation();
    SetVolumesActive(true);
    Interaction::eInfo info(this);
    info.RaiseMappedEvent(throwDies ? "throw_off_end_die" : "throw_off_end");
    LastCause().Clear();
    StandUpAfterThrow();
}

// The slide is over: the throw's chain closes and he gets up, unless he
// died, swims or is no longer lying from the throw.
void eHuman::StandUpAfterThrow()
{
    Actor::eFsm& fsm = GetFsm();
    if (!fsm.IsLoaded() || throwDies || fsm.CurrentStateHas(eTag("swim")) || fsm.CurrentStateHas(eTag("dying")))
        return;
    // Another request may have opened a chain of its own by now, and that one is left alone. The
    // throw's chain must be closed before "up" is requested, since an open one holds other
    // requests back.
    if (fsm.GetChain() == Human::kThrowChain)
        fsm.StopChain(Human::kThrowChain);
    const eTag down("down");
    const Actor::Fsm::eState* current = fsm.GetCurrentState();
    if (current && (current->Carries(down) || current->name == down))
        fsm.Request(Actor::Fsm::KindAction, eTag("up"), Actor::Fsm::ChainInside, Actor::Fsm::kNoChain);
}

namespace Human {

// ---- the simulator

eHumanSimulator::eHumanSimulator(eGameEntity& entity)
    : eBodySimulator(entity), m_human(dynamic_cast<eHuman*>(&entity))
{
}

// Whatever stops the simulation also ends the throw, so no flying mode is left to be found at the
// next start.
void eHumanSimulator::OnSimulationChanged(bool started)
{
    if (!started && m_human)
        m_human->flight.mode = eThrowFlight::ModeNone;
}

// Sets up the flight record and returns the animation factor. m_human is not tested, as
// StartThrowOff reaches this through a human's own simulator.
float eHumanSimulator::StartFlight(const Vector3& velocity)
{
    eHuman& human = *m_human;
    eThrowFlight& flight = human.flight;
    const Vector3 axis = human.GetPlacement().X;
    flight.mode = eThrowFlight::ModeFlying;
    flight.startTime = Now();
    flight.velocity = velocity;
    SetVelocity(velocity);
    flight.startPsi = std::atan2(axis.y, axis.x);
    eFlightContact contact;
    // At least 1, because the time is a divisor below and the trace returns 0 when it meets
    // nothing.
    const float time = std::max(1.0f, TraceFlight(human, human.GetPosition() + Vector3(0.0f, 0.0f, kStartHeight),
                                                  velocity, contact));
    float a = PlanarAngle(axis, velocity);
    const bool longFlight = 0.001f * time > 0.9f;
    const bool forward = a < 90.0f * kDegree;
    // Thrown backwards, he is measured from his reversed axis, so the angle stays within a quarter
    // turn: 150 degrees becomes 30.
    if (!forward)
        a = PlanarAngle(axis * -1.0f, velocity);
    const eTag clip(ChooseFlightClip(forward, longFlight));
    const float cross = velocity.x * axis.y - velocity.y * axis.x;
    const float s = cross < -0.00001f ? -1.0f : (cross > 0.00001f ? 1.0f : 0.0f);
    // The angle is spread over the traced time, so 30 degrees in a flight of 600 make 0.05 degrees
    // per unit.
    flight.angularVelocity = Vector3(0.0f, 0.0f, s * a / time);
    // Fits the clip to the flight: a clip of 1200 over a flight of 600 gives a factor of 2.
    const float factor = ClipLength(human, clip) / time;
    human.SetThrowAnimation(clip, factor);
    return factor;
}

// During a throw the general contact detection is skipped; the ground test in SimulateMovement
// takes its place.
void eHumanSimulator::DetectContacts()
{
    if (!m_human || m_human->flight.mode == eThrowFlight::ModeNone)
        eBodySimulator::DetectContacts();
}

void eHumanSimulator::SimulateMovement()
{
    if (!m_human)
        return;
    eHuman& human = *m_human;
    eThrowFlight& flight = human.flight;
    // Simulating without a throw (knocked loose, put down): the plain body
    // step, never the fatal kept for a mode that no throw sets.
    if (flight.mode == eThrowFlight::ModeNone) {
        eBodySimulator::SimulateMovement();
        return;
    }
    const float dt = float(eQuantControl::Instance().GetQuantPeriod());
    Matrix34& placement = human.Placement();
    switch (flight.mode) {
    case eThrowFlight::ModeFlying: {
        placement.T += flight.velocity * dt;
        flight.velocity.z -= dt * kGravity;
        // The turn is worked out anew from the time since the start rather than added up, so the
        // start time and angle have to be saved with the throw.
        const float e = float(Now() - flight.startTime);
        Matrix3 turn;
        Matrix3::SetIdentity(turn);
        turn.RotateX(e * flight.angularVelocity.x);
        turn.RotateY(e * flight.angularVelocity.y);
        turn.RotateZ(flight.startPsi + e * flight.angularVelocity.z);
        placement.X = turn.X;
        placement.Y = turn.Y;
        placement.Z = turn.Z;
        ClampIntoMap(human, placement.T);
        human.UpdatePlacement(3, 0);
        bool water = false;
        // The mode changes before Land is called. The slide begins with the full speed of the
        // fall, vertical part included.
        if (GroundUnder(placement.T, water) > placement.T.z) {
            flight.mode = eThrowFlight::ModeSliding;
            flight.slideSpeed = flight.velocity.Length();
            human.Land(flight.slideSpeed, false);
            flight.startTime = Now();
        }
        break;
    }
    case eThrowFlight::ModeSliding: {
        // The flight velocity no longer changes and gives the direction. From (3, 0, -4) the speed
        // is 5, but the planar part only 3, so a steep fall slides a short way; the height is
        // replaced by the ground's.
        Vector3 d = flight.velocity;
        const float length = d.Length();
        if (length > 0.0f)
            d = d * (1.0f / length);
        placement.T += d * (flight.slideSpeed * dt);
        ClampIntoMap(human, placement.T);
        bool water = false;
        placement.T.z = GroundUnder(placement.T, water);
        // On land he is tilted to the slope with the heading he had at the start of the throw; in
        // water his axes stay as they are.
        if (!water) {
            const Vector3 normal = Scene::GetTerrainNormal(placement.T);
            const Vector3 heading(std::cos(flight.startPsi), std::sin(flight.startPsi), 0.0f);
            Matrix34::SetDirection(placement, normal, heading);
        }
        human.UpdatePlacement(3, 1);
        // The slide loses 0.2 of speed per 1000 units of time, whatever the quantum: a speed of
        // 0.5 lasts 2500.
        flight.slideSpeed -= 0.2f * dt / 1000.0f;
        // Written as a negation so that a speed that is not a number ends the slide too. Water
        // ends it at once.
        if (!(flight.slideSpeed > 0.0f) || water)
            human.EndThrowOff();
        break;
    }
    default:
        Core::RaiseFatalErrorFormat("eHumanSimulator", 110, Core::format("Invalid human physics simulation mode"));
    }
}

// ---- the "Physics" block

void ReadPhysicsBlock(eHuman& human, eSDLReader& reader)
{
    eThrowFlight& flight = human.flight;
    // Starting from the present values lets a block that names only one of the two keep the other;
    // both are set together at the end.
    eTag clip = human.ThrowAnimation();
    float factor = human.ThrowAnimationFactor();
    reader.PushKeywords(g_keywords);
    const auto unexpected = [&reader]() { reader.RaiseError("eHumanSimulator", 459, "unexpected token"); };
    const auto vector = [&reader]() {
        Vector3 v;
        v.x = reader.ReadFloat();
        v.y = reader.ReadFloat();
        v.z = reader.ReadFloat();
        return v;
    };
    // The items are nested blocks of a keyword and its values, accepted in any order; a repeated
    // one overwrites the earlier value.
    while (!reader.Peek(SDL::kBlockEnd)) {
        if (!reader.Peek(SDL::kBlockStart))
            unexpected();
        reader.ReadBlockStart();
        if (!reader.Peek(SDL::kKeyword))
            unexpected();
        const int32_t id = reader.ReadKeyword();
        switch (id) {
        case KwThrowAnimation:
            clip = eTag(reader.ReadString());
            break;
        case KwThrowAnimKoeff:
            factor = reader.ReadFloat();
            break;
        case KwMode: {
            const int32_t mode = reader.ReadInteger();
            // Rejects numbers that SimulateMovement would later meet with a fatal error.
            if (mode < eThrowFlight::ModeNone || mode > eThrowFlight::ModeSliding)
                reader.RaiseError("eHumanSimulator", 110,
                                  (Core::format("Invalid human physics simulation mode %1%") % mode).str());
            flight.mode = mode;
            break;
        }
        case KwStartQuant:
            flight.startTime = reader.ReadInteger();
            break;
        case KwStartPsi:
            flight.startPsi = reader.ReadFloat();
            break;
        case KwAngularVelocity:
            flight.angularVelocity = vector();
            break;
        case KwVelocity:
            flight.velocity = vector();
            break;
        case KwDieAfterThrow:
            // This item carries no value: its presence means true, and the writer leaves it out
            // otherwise.
            human.throwDies = true;
            break;
        case KwDraggingSpeed:
            flight.slideSpeed = reader.ReadFloat();
            break;
        default:
            unexpected();
        }
        reader.ReadBlockEnd();
    }
    reader.PopKeywords();
    human.SetThrowAnimation(clip, factor);
}

void WritePhysicsBlock(const eHuman& human, eSDLWriter& writer)
{
    const eThrowFlight& flight = human.flight;
    // Writes the items that ReadPhysicsBlock understands, under the same keywords, which are
    // pushed here and must be popped at the end.
    writer.PushKeywords(g_keywords);
    const auto vector = [&writer](int32_t id, const Vector3& v) {
        writer.OpenBlock(id);
        writer.WriteFloatExact(v.x);
        writer.WriteFloatExact(v.y);
        writer.WriteFloatExact(v.z);
        writer.Apply(eSDLWriter::BlockEnd);
    };
    writer.OpenBlock(KwThrowAnimation);
    writer.WriteString(human.ThrowAnimation().Str());
    writer.Apply(eSDLWriter::BlockEnd);
    writer.OpenBlock(KwThrowAnimKoeff);
    writer.WriteFloatExact(human.ThrowAnimationFactor());
    writer.Apply(eSDLWriter::BlockEnd);
    writer.OpenBlock(KwMode);
    writer.WriteInteger(flight.mode);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.OpenBlock(KwStartQuant);
    writer.WriteInteger(flight.startTime);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.OpenBlock(KwStartPsi);
    writer.WriteFloatExact(flight.startPsi);
    writer.Apply(eSDLWriter::BlockEnd);
    vector(KwAngularVelocity, flight.angularVelocity);
    vector(KwVelocity, flight.velocity);
    if (human.throwDies) {
        writer.OpenBlock(KwDieAfterThrow);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Written only while there is speed left; without the item the reader leaves the slide speed
    // untouched.
    if (flight.slideSpeed > 0.0f) {
        writer.OpenBlock(KwDraggingSpeed);
        writer.WriteFloatExact(flight.slideSpeed);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    writer.PopKeywords();
}

// Returns null until RegisterHumanSimulator has run.
const eSDLKeyword* SimulatorKeywords()
{
    return g_keywords;
}

void RegisterHumanSimulator()
{
    const char* const names[] = {"ThrowAnimation", "ThrowAnimKoeff", "Mode",           "StartQuant",   "StartPsi",
                                 "AngularVelocity", "Velocity",      "DieAfterThrow", "DraggingSpeed"};
    for (int i = 0; i < 9; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, names[i], KwThrowAnimation + i);
    // The record is handed over as a static object, so it stays valid for as long as the program
    // runs.
    Physics::RegisterSimulator(g_record);
}

} // namespace Human
