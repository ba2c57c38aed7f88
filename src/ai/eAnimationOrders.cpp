/*
 * Runs the play-animation order on the actor that owns it, one Step at a time. Step waits for the
 * actor's animation request, then leaves the name to the state machine or starts it on the bone
 * animation system and polls it. m_started links the calls: Step sets it at the start, and Release
 * stops the animation when it is set.
 */
#include "ai/eAnimationOrders.h"

#include "ai/eFsmHandlers.h"
#include "animation/eBoneAnimationSystem.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/eActor.h"
#include "units/eFsm.h"

namespace Order {

namespace {

eOrderRegistration g_playAnimation;

eActor* OwnerActor(const eOrder& order)
{
    return dynamic_cast<eActor*>(order.owner);
}

} // namespace

ePlayAnimation* ePlayAnimation::Create(const std::string& name, float speed, int flags)
{
    auto* order = new ePlayAnimation();
    order->m_name = name;
    order->m_speed = speed;
    order->m_flags = flags;
    return order;
}

int ePlayAnimation::Step(int phase)
{
    eActor* actor = OwnerActor(*this);
    if (!actor)
        return Done;
    // For an order without kByStateMachine this clears the handler's pending name, so one left by
    // an earlier order is not played beside it.
    if (phase == 0) {
        m_started = false;
        if (Human::eFsmHandler* handler = Human::eFsmHandler::OfEntity(*actor)) {
            const bool pending = (m_flags & kByStateMachine) != 0;
            handler->pendingAnimation = pending ? m_name : std::string();
            handler->pendingSpeed = pending ? m_speed : 1.0f;
        }
    }
    // The state machine lets animations run while its "animation" request
    // is active; a machine without states always does.
    const bool active = !actor->HasFsm() || actor->GetFsm().Request(2, eTag("animation"), 2, "none");
    // The same lost request means two things: before the start the order keeps waiting, after it
    // the order ends.
    if (!active)
        return m_started ? Done : Running;
    if (m_flags & kByStateMachine)
        return Done;
    Bone::eAnimationSystem* system = actor->GetAnimationSystem();
    if (!m_started) {
        m_started = true;
        if (system)
            system->Play(eTag(m_name), uint32_t(m_flags), m_speed, 0);
    }
    // Looked up in the same step as Play: a name that gives no active animator ends the order at
    // once.
    const Bone::eAnimator* animator = system ? system->FindActive(eTag(m_name)) : nullptr;
    return animator && animator->IsPlaying() ? Running : Done;
}

void ePlayAnimation::Release()
{
    // Stopped before its end: what it started stops with it.
    if (!m_started)
        return;
    m_started = false;
    if (eActor* actor = OwnerActor(*this))
        if (Bone::eAnimationSystem* system = actor->GetAnimationSystem())
            system->Stop(eTag(m_name));
}

// Reads in the order Save writes. m_started is not kept, so a loaded order plays from its start.
void ePlayAnimation::Load(eSDLReader& reader)
{
    m_name = reader.ReadString();
    m_speed = reader.ReadFloat();
    m_flags = reader.ReadInteger();
}

void ePlayAnimation::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_name);
    writer.WriteFloat(m_speed);
    writer.WriteInteger(m_flags);
}

void RegisterAnimationOrders()
{
    RegisterOrder(g_playAnimation, "ePlayAnimation", []() -> eOrder* { return new ePlayAnimation(); });
}

} // namespace Order
