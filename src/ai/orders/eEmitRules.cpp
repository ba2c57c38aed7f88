/*
 * Picks exit points around a vehicle and queues the orders of the units that leave it. The rules
 * reach the vehicle through Body() and leave their last pick in the stored point for when it is
 * gone. The random draws come from the current generator, so their number and order are part of
 * the result. The sink rule switches AI movement off and relies on the eResetWaypointOnly it
 * queues to switch it on again.
 */
#include "ai/orders/eEmitRules.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eKitOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "core/XRnd.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eStatsCause.h"
#include "entity/extenders/eBurning.h"
#include "geometry/eBoundingVolumes.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <cmath>

namespace Order {

namespace {

using Core::kPi;
constexpr float kDegree = kPi / 180.0f;
// Ten degrees in radians: a unit this close to the line behind the vehicle counts as leaving by
// the rear.
constexpr float kBehind = 0.17453292f;

eEmitToRegistration g_onSink;
eEmitToRegistration g_onAttack;
eEmitToRegistration g_andBurn;
eEmitToRegistration g_andRepair;
eOrderRegistration g_resetWaypointOnly;

// Untagged: the callers record their tag where the draw belongs.
float Unit()
{
    return float(XRnd::Current().Step()) / 16777216.0f;
}

float Symmetric()
{
    // The added half keeps the result off zero: a step of 8388608 gives 0.5 / 8388608, about
    // 0.00000006, which SignWithDeadZone still turns into side 0.
    return (float(int32_t(XRnd::Current().Step()) - 8388608) + 0.5f) / 8388608.0f;
}

void RecordTag(const char* tag)
{
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
}

float Wrapped(float angle)
{
    while (angle > kPi)
        angle -= 2.0f * kPi;
    while (angle < -kPi)
        angle += 2.0f * kPi;
    return angle;
}

float Heading(const eActor& body)
{
    const Vector3& x = body.GetPlacement().X;
    return std::atan2(x.y, x.x);
}

} // namespace

int SignWithDeadZone(float value)
{
    if (value < -0.00001f)
        return -1;
    if (value > 0.00001f)
        return 1;
    return 0;
}

// ---- the body

eEmitWithBody::eEmitWithBody(eActor* vehicle)
{
    m_body = static_cast<eGameEntity*>(vehicle);
}

eActor* eEmitWithBody::Body() const
{
    // The id is looked up once and cleared even when nothing is found, so a vehicle missing then
    // stays missing.
    if (m_pendingId != 0) {
        m_body = static_cast<eGameEntity*>(Scene::FindActorById(m_pendingId));
        m_pendingId = 0;
    }
    return eActor::Cast(m_body.Get());
}

Vector3 eEmitWithBody::PointBeside(const eActor& body, float angle, float distance) const
{
    const Vector3& at = body.GetPosition();
    return Vector3(at.x + std::cos(angle) * distance, at.y + std::sin(angle) * distance, at.z);
}

void eEmitWithBody::Load(eSDLReader& reader)
{
    eEmitToPoint::Load(reader);
    uint16_t id = uint16_t(reader.ReadInteger());
    Scene::RemapActorId(id);
    m_pendingId = id;
    m_body = static_cast<eGameEntity*>(nullptr);
}

void eEmitWithBody::Save(eSDLWriter& writer) const
{
    eEmitToPoint::Save(writer);
    // Asks Body(), not the link: a loaded rule not yet used has only its pending id and would
    // otherwise save 0.
    const eActor* body = Body();
    writer.WriteInteger(body ? int32_t(body->GetActorId()) : 0);
}

// ---- sinking and attack

Vector3 eEmitOnSink::PickSide(int side) const
{
    // A vehicle gone (after a load): the stored point, and no draws.
    const eActor* body = Body();
    if (!body)
        return point;
    RecordTag("rnd:emit_on_sink.pos");
    // Drawn in two statements, so the angle takes the first value and the distance the second;
    // inside one expression the order would be open.
    const float u1 = Unit();
    const float u2 = Unit();
    // Whole degrees: u1 = 0.5 gives 75, and side 0 leaves the heading itself. With r = 2 and u2 =
    // 0.5 the distance is 3 + (7 - 3) * 0.5 = 5.
    const float angle = Heading(*body) + float(side) * std::floor(60.0f + 30.0f * u1) * kDegree;
    const float r = body->GetSize();
    const float distance = 1.5f * r + (3.5f * r - 1.5f * r) * u2;
    // The picked point is the rule's own: a save keeps it.
    const_cast<eEmitOnSink*>(this)->point = PointBeside(*body, angle, distance);
    return point;
}

const Vector3& eEmitOnSink::GetPoint() const
{
    // With a vehicle, each call picks afresh and spends three draws: one for the side, two in
    // PickSide.
    if (Body())
        PickSide(SignWithDeadZone(Symmetric()));
    return point;
}

void eEmitOnSink::SendOn(eGameEntity& human)
{
    eActor* unit = eActor::Cast(&human);
    const eActor* body = Body();
    // A vehicle gone since the rule was made: the unit keeps its own mind.
    if (!unit || !body || !unit->GetBrain())
        return;
    unit->GetBrain()->SetAiMove(false);
    if (attack)
        if (Actor::eHumanBrain* brain = Actor::HumanBrainOf(unit)) {
            brain->ArmAfter(0.4f + Unit() / 2.0f);
            RecordTag("rnd:emit_on_sink.prcss.pw");
        }
    const Vector3& rear = body->GetPlacement().X;
    const Vector3 toUnit = unit->GetPosition() - body->GetPosition();
    // Positive when the unit is on the side of growing angles: for a heading along +x and a unit
    // at +y the difference wraps to pi / 2, so side +1 sends it on towards +y.
    float x = Wrapped(std::atan2(-rear.y, -rear.x) - std::atan2(toUnit.y, toUnit.x));
    if (std::fabs(x) < kBehind) {
        x = Symmetric();
        RecordTag("rnd:emit_on_sink.prcss.a");
    }
    const Vector3 to = PickSide(SignWithDeadZone(x));
    unit->AddOrder(eMoveTask::Create(to.XY()), eActor::OrderMode{1, 0});
    unit->AddOrder(eResetWaypointOnly::Create(), eActor::OrderMode{1, 0});
}

// ---- burning

const Vector3& eEmitAndBurn::GetPoint() const
{
    if (const eActor* body = Body()) {
        RecordTag("rnd:emit_and_burn.pos");
        const float u1 = Unit();
        const float u2 = Unit();
        const float r = body->GetSize();
        const_cast<eEmitAndBurn*>(this)->point = PointBeside(*body, u1 * 2.0f * kPi, 3.0f * r + (5.0f * r - 3.0f * r) * u2);
    }
    return point;
}

void eEmitAndBurn::OnWalkerStarted(eGameEntity& human)
{
    // Drawn before the checks, so the generator advances by one whether or not the vehicle is
    // still there.
    const float u = Unit();
    RecordTag("rnd:emit_and_burn.pre_prcss.nc");
    eActor* body = Body();
    if (!(u < 0.3f) || !body)
        return;
    // The vehicle's own burning is only a condition; the heat goes to the walker, with the vehicle
    // as its cause.
    Entity::eBurning* own = Entity::eBurning::OfEntity(body, true);
    Entity::eBurning* theirs = Entity::eBurning::OfEntity(&human, true);
    if (!own || !theirs)
        return;
    Scene::Stats::eCause cause;
    cause.FromEntity(body);
    theirs->AddHeat(Entity::eBurning::kIgniteAtOnce, eBoundingSphere3(body->GetPosition(), body->GetSize()), cause);
    if (eActor* unit = eActor::Cast(&human))
        unit->SetAbleFlag(eActor::FindAbleFlag(eTag("select")), false);
}

void eEmitAndBurn::SendOn(eGameEntity& human)
{
    eActor* unit = eActor::Cast(&human);
    if (!unit || !Body())
        return;
    // Reads the stored point instead of calling GetPoint, which would draw a new one and move the
    // goal.
    unit->AddOrder(eMoveTask::Create(point.XY()), eActor::OrderMode{1, 0});
    unit->AddOrder(eHideout::Create(200.0f), eActor::OrderMode{1, 0});
}

// ---- repair

const Vector3& eEmitAndRepair::GetPoint() const
{
    if (const eActor* body = Body())
        const_cast<eEmitAndRepair*>(this)->point = body->GetPosition();
    return point;
}

void eEmitAndRepair::SendOn(eGameEntity& human)
{
    eActor* unit = eActor::Cast(&human);
    eActor* body = Body();
    if (!unit || !body)
        return;
    unit->AddOrder(eSmartRepair::Create(body), eActor::OrderMode{1, 0});
}

// ---- eResetWaypointOnly

void eResetWaypointOnly::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// The work sits here because a finished and a dropped order both pass through the destructor; one
// that never got an owner has no actor and does nothing.
eResetWaypointOnly::~eResetWaypointOnly() noexcept(false)
{
    // Dropped with its brain: nothing left to enable.
    if (m_actor)
        if (Actor::eBrain* brain = m_actor->GetBrain())
            if (!brain->IsBeingDestroyed())
                brain->SetAiMove(true);
}

void RegisterEmitRules()
{
    // Blank rules: the mode and the attack flag come from the constructors, the vehicle's id from
    // Load.
    RegisterEmitTo(g_onSink, "eEmitOnSink", []() -> eEmitTo* { return new eEmitOnSink(); });
    RegisterEmitTo(g_onAttack, "eEmitOnAttack", []() -> eEmitTo* { return new eEmitOnAttack(); });
    RegisterEmitTo(g_andBurn, "eEmitAndBurn", []() -> eEmitTo* { return new eEmitAndBurn(); });
    RegisterEmitTo(g_andRepair, "eEmitAndRepair", []() -> eEmitTo* { return new eEmitAndRepair(); });
    eOrder::Register(g_resetWaypointOnly, "eResetWaypointOnly",
                     []() -> eOrder* { return new eResetWaypointOnly(); });
}

} // namespace Order
