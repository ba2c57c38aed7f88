/*
 * Plays one named animation on the actor that owns the order. A flag chooses between playing it
 * directly on the skeleton's animation system and passing its name to the state machine handler.
 * Phase 0 resets the order, and later steps wait for the "animation" state, start playback once
 * and poll it until it ends.
 */
#include "ai/eOrderPlayAnimation.h"

#include "ai/eFsmHandlers.h"
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "units/eActor.h"
#include "units/eFsm.h"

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
    eActor* actor = dynamic_cast<eActor*>(owner);
    Bone::eAnimationSystem* animation = AnimationOf(owner);
    const bool byMachine = (m_flags & kByStateMachine) != 0;
    // Without an actor the order ends at once. A missing skeleton or unknown animation ends only
    // direct playback, which dereferences the animation system below.
    if (!actor || (!byMachine && (!animation || !animation->FindAnimation(m_animation))))
        return Done;
    if (phase == 0) {
        m_started = false;
        if (Human::eFsmHandler* handler = Human::eFsmHandler::OfEntity(*actor)) {
            // Direct playback writes an empty name and speed 1, so no earlier order's request
            // stays pending.
            handler->pendingAnimation = byMachine ? m_animation.Str() : std::string();
            handler->pendingSpeed = byMachine ? m_speed : 1.0f;
        }
    }
    const bool active = !actor->HasFsm() || actor->GetFsm().Request(2, eTag("animation"), 2, "none");
    // A refused request keeps an unstarted order waiting, but ends one that is already playing.
    if (!active)
        return m_started ? Done : Running;
    // Finishes once the request is granted, without waiting for the animation; m_started stays
    // false, so Release stops nothing.
    if (byMachine)
        return Done;
    if (!m_started) {
        m_started = true;
        animation->Play(m_animation, m_flags, m_speed, 0);
    }
    const Bone::eAnimator* animator = animation->FindActive(m_animation);
    return animator && animator->IsPlaying() ? Running : Done;
}

void ePlayAnimation::Release()
{
    // Stopped before its end: what it started stops with it.
    if (!m_started)
        return;
    m_started = false;
    if (Bone::eAnimationSystem* animation = AnimationOf(owner))
        animation->Stop(m_animation);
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
    // The cast keeps all 32 bits: 0x80000000 is written as -2147483648, and Load turns it back
    // into 0x80000000.
    writer.WriteInteger(int32_t(m_flags));
}

void RegisterPlayAnimationOrder()
{
    RegisterOrder(g_playAnimation, "ePlayAnimation", []() -> eOrder* { return new ePlayAnimation(); });
}

} // namespace Order
