#include "ai/orders/eAnimationOrders.h"

#include "ai/humans/eHumanFsmHandler.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"

namespace Order {

namespace {

eOrderRegistration g_playAnimation;
eOrderRegistration g_playAnimations;

} // namespace

ePlayAnimation* ePlayAnimation::Create(const std::string& name, float speed, int flags)
{
    auto* order = new ePlayAnimation();
    order->m_name = name;
    order->m_speed = speed;
    order->m_flags = flags;
    return order;
}

void ePlayAnimation::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int ePlayAnimation::Process(int phase)
{
    eActor* actor = m_actor;
    if (phase == 2) {
        // Stopped: what it started stops with it.
        if (m_started) {
            m_started = false;
            if (Bone::eAnimationSystem* system = actor ? AnimationsOf(actor) : nullptr)
                system->Stop(eTag(m_name));
        }
        return Done;
    }
    if (!actor)
        return Done;
    if (phase == 0) {
        m_started = false;
        SetFlag(FlagNeedsFinish, true);
        if (Human::eFsmHandler* handler = Human::eFsmHandler::OfEntity(*actor)) {
            const bool pending = (m_flags & kByStateMachine) != 0;
            handler->SetStandAnimation(!pending, eTag(m_name), m_speed);
        }
    }
    // The state machine lets animations run while its "animation" request
    // is active; a machine without states always does.
    const bool active = !actor->HasFsm() || actor->GetFsm().Request(2, eTag("animation"), 2, "none");
    if (!active)
        return m_started ? Done : Running;
    if (m_flags & kByStateMachine)
        return Done;
    Bone::eAnimationSystem* system = AnimationsOf(actor);
    if (!m_started) {
        m_started = true;
        if (system)
            system->Play(eTag(m_name), uint32_t(m_flags), m_speed, 0);
    }
    const Bone::eAnimator* animator = system ? system->FindActive(eTag(m_name)) : nullptr;
    return animator && animator->IsPlaying() ? Running : Done;
}

void ePlayAnimation::Load(eSDLReader& reader)
{
    m_name = reader.ReadString();
    m_speed = reader.ReadFloat();
    m_flags = reader.ReadInteger();
}

void ePlayAnimation::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_name);
    // To the bit, as the animation states: the quant it ends in follows from it.
    writer.WriteFloatExact(m_speed);
    writer.WriteInteger(m_flags);
}

ePlayAnimations* ePlayAnimations::Create(const eDescriptor& descriptor)
{
    auto* order = new ePlayAnimations();
    order->m_play = descriptor;
    return order;
}

void ePlayAnimations::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int ePlayAnimations::Process(int phase)
{
    if (phase == 2)
        return Done;
    const int32_t now = GetGameTime();
    Bone::eAnimationSystem* system = AnimationsOf(m_actor);
    // Loaded while under way: it goes on from the saved stage and times
    // (the clock comes back with the save) rather than waiting again.
    if (phase == 0 && !m_resume) {
        m_stage = 0;
        m_startAt = now + m_play.delayBefore;
    }
    m_resume = false;
    if (m_stage == 0) {
        if (now < m_startAt)
            return Running;
        m_stage = 1;
        if (!system || m_play.animation.IsEmpty() || !system->Play(m_play.animation, 1, m_play.speed, 0))
            m_stage = 2;
        m_endAt = now + m_play.delayAfter;
        if (m_stage == 1)
            return Running;
    }
    if (m_stage == 1) {
        const Bone::eAnimator* animator = system ? system->FindActive(m_play.animation) : nullptr;
        if (animator && animator->IsPlaying())
            return Running;
        m_stage = 2;
        m_endAt = now + m_play.delayAfter;
    }
    return now < m_endAt ? Running : Done;
}

void ePlayAnimations::Load(eSDLReader& reader)
{
    m_play.animation = eTag(reader.ReadString());
    m_play.speed = reader.ReadFloat();
    m_play.delayBefore = reader.ReadInteger();
    m_play.delayAfter = reader.ReadInteger();
    // Saves before the stage was kept end here: such an order starts over.
    if (!reader.Peek(SDL::kNumber))
        return;
    int64_t stage = 0;
    if (!reader.ReadIntegerIn(0, 2, stage))
        reader.RaiseError("eAnimationOrders", __LINE__, "Animation order stage is outside 0..2");
    m_stage = int(stage);
    m_startAt = reader.ReadInteger();
    m_endAt = reader.ReadInteger();
    m_resume = true;
}

void ePlayAnimations::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_play.animation.Str());
    writer.WriteFloatExact(m_play.speed);
    writer.WriteInteger(m_play.delayBefore);
    writer.WriteInteger(m_play.delayAfter);
    if (HasFlag(FlagStarted)) {
        writer.WriteInteger(m_stage);
        writer.WriteInteger(m_startAt);
        writer.WriteInteger(m_endAt);
    }
}

Bone::eAnimationSystem* AnimationsOf(const eEntity* entity)
{
    eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
    if (!skeleton)
        return nullptr;
    if (skeleton->GetAnimationSystem()->HasAnimations())
        return skeleton->GetAnimationSystem();
    for (eBone* child : skeleton->GetChildren())
        if (child->GetAnimationSystem()->HasAnimations())
            return child->GetAnimationSystem();
    return skeleton->GetAnimationSystem();
}

void RegisterAnimationOrders()
{
    eOrder::Register(g_playAnimation, "ePlayAnimation", []() -> eOrder* { return new ePlayAnimation(); });
    eOrder::Register(g_playAnimations, "ePlayAnimations", []() -> eOrder* { return new ePlayAnimations(); });
}

} // namespace Order
