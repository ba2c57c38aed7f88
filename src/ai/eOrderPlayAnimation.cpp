#include "ai/eOrderPlayAnimation.h"

#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "units/eActor.h"

namespace Order {

namespace {

eOrderRegistration g_playAnimation;

Bone::eAnimationSystem* AnimationOf(eOrdered* owner)
{
    eActor* actor = dynamic_cast<eActor*>(owner);
    eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
    return skeleton ? skeleton->GetAnimationSystem() : nullptr;
}

} // namespace

ePlayAnimation* ePlayAnimation::Create(const eTag& animation, float speed, uint32_t flags)
{
    ePlayAnimation* order = new ePlayAnimation();
    order->m_animation = animation;
    order->m_speed = speed;
    order->m_flags = flags;
    return order;
}

int ePlayAnimation::Step(int phase)
{
    Bone::eAnimationSystem* animation = AnimationOf(owner);
    if (!animation || !animation->FindAnimation(m_animation))
        return Done;
    if (phase == 0)
        return animation->Play(m_animation, m_flags, m_speed, 0) ? Running : Done;
    return animation->FindActive(m_animation) ? Running : Done;
}

void ePlayAnimation::Load(eSDLReader& reader)
{
    m_animation = eTag(reader.ReadString());
    m_speed = reader.ReadFloat();
    m_flags = uint32_t(reader.ReadInteger());
}

void ePlayAnimation::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_animation.Str());
    writer.WriteFloat(m_speed);
    writer.WriteInteger(int32_t(m_flags));
}

void RegisterPlayAnimationOrder()
{
    RegisterOrder(g_playAnimation, "play_animation", []() -> eOrder* { return new ePlayAnimation(); });
}

} // namespace Order
