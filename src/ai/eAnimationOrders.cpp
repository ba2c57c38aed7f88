#include "ai/eAnimationOrders.h"

#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "units/eActor.h"

namespace Order {

namespace {

eOrderRegistration g_playAnimation;
eOrderRegistration g_playAnimations;

Bone::eAnimationSystem* SystemOf(eOrdered* owner)
{
    return AnimationsOf(dynamic_cast<eActor*>(owner));
}

} // namespace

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
    return nullptr;
}

ePlayAnimation* ePlayAnimation::Create(const eTag& animation, float speed, uint32_t flags)
{
    ePlayAnimation* order = new ePlayAnimation();
    order->animation = animation;
    order->speed = speed;
    order->flags = flags;
    return order;
}

int ePlayAnimation::PlayStep(int phase, uint32_t startFlags)
{
    Bone::eAnimationSystem* system = SystemOf(owner);
    if (!system || animation.IsEmpty())
        return Done;
    if (phase == 0) {
        if (!system->Play(animation, startFlags, speed, 0))
            return Done;
        return Running;
    }
    const Bone::eAnimator* animator = system->FindActive(animation);
    return animator && animator->IsPlaying() ? Running : Done;
}

int ePlayAnimation::Step(int phase)
{
    return PlayStep(phase, flags);
}

void ePlayAnimation::Load(eSDLReader& reader)
{
    animation = eTag(reader.ReadString());
    speed = reader.ReadFloat();
    flags = uint32_t(reader.ReadInteger());
}

void ePlayAnimation::Save(eSDLWriter& writer) const
{
    writer.WriteString(animation.Str());
    writer.WriteFloat(speed);
    writer.WriteInteger(int32_t(flags));
}

ePlayAnimations* ePlayAnimations::Create(const eDescriptor& descriptor)
{
    ePlayAnimations* order = new ePlayAnimations();
    order->animation = descriptor.animation;
    order->speed = descriptor.speed;
    order->delayBefore = descriptor.delayBefore;
    order->delayAfter = descriptor.delayAfter;
    return order;
}

int ePlayAnimations::Step(int phase)
{
    const int32_t now = GetGameTime();
    if (phase == 0) {
        m_stage = 0;
        m_startAt = now + delayBefore;
    }
    if (m_stage == 0) {
        if (now < m_startAt)
            return Running;
        m_stage = 1;
        if (PlayStep(0, 1) == Running)
            return Running;
        m_stage = 2;
        m_endAt = now + delayAfter;
    }
    if (m_stage == 1) {
        if (PlayStep(1, 1) == Running)
            return Running;
        m_stage = 2;
        m_endAt = now + delayAfter;
    }
    return now < m_endAt ? Running : Done;
}

void ePlayAnimations::Load(eSDLReader& reader)
{
    animation = eTag(reader.ReadString());
    speed = reader.ReadFloat();
    delayBefore = reader.ReadInteger();
    delayAfter = reader.ReadInteger();
}

void ePlayAnimations::Save(eSDLWriter& writer) const
{
    writer.WriteString(animation.Str());
    writer.WriteFloat(speed);
    writer.WriteInteger(delayBefore);
    writer.WriteInteger(delayAfter);
}

void RegisterAnimationOrders()
{
    RegisterOrder(g_playAnimation, "ePlayAnimation", []() -> eOrder* { return new ePlayAnimation(); });
    RegisterOrder(g_playAnimations, "ePlayAnimations", []() -> eOrder* { return new ePlayAnimations(); });
}

} // namespace Order
