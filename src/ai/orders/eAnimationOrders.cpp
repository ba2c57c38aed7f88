#include "ai/orders/eAnimationOrders.h"

#include "ai/eFsmHandlers.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"

#include <algorithm>

namespace Order {

namespace {

eOrderRegistration g_fsmRequest;
eOrderRegistration g_playAnimation;
eOrderRegistration g_playAnimations;

} // namespace

eFsmRequest* eFsmRequest::Create(const eTag& request)
{
    auto* order = new eFsmRequest();
    order->m_request = request;
    return order;
}

void eFsmRequest::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eFsmRequest::Process(int phase)
{
    if (phase == 2 || !m_actor || !m_actor->HasFsm())
        return Done;
    // An empty name (a blank order) asks nothing.
    if (m_request.IsEmpty())
        return Done;
    return m_actor->GetFsm().Request(1, m_request, 2, "none") ? Done : Running;
}

void eFsmRequest::Load(eSDLReader& reader)
{
    m_request = eTag(reader.ReadString());
}

void eFsmRequest::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_request.Str());
}

void eFsmRequest::DescribeDetails(std::string& text) const
{
    text += "\"" + std::string(m_request.Str()) + "\"";
}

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
    // Loaded while it played: the animation is back before the next quant
    // steps it, as it was in the saved game.
    if (m_actor && m_started)
        ResumeAnimation();
}

void ePlayAnimation::ResumeAnimation()
{
    if (m_resumeAt < 0.0f || (m_flags & kByStateMachine))
        return;
    Bone::eAnimationSystem* system = AnimationsOf(m_actor);
    if (!system)
        return;
    // Where the skeleton did not bring it back, it goes on from the saved position.
    const float position = m_resumeAt;
    m_resumeAt = -1.0f;
    if (system->FindActive(eTag(m_name)))
        return;
    if (Bone::eAnimator* animator = system->Play(eTag(m_name), uint32_t(m_flags), m_speed, 0))
        if (position != 0.0f)
            animator->Command(Bone::ANM_POSITION, position);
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
    if (phase == 0 && m_resume) {
        // Loaded while it played: the animation goes on from the saved
        // skeleton; it is not played a second time.
        m_resume = false;
        SetFlag(FlagNeedsFinish, true);
    } else if (phase == 0) {
        m_started = false;
        SetFlag(FlagNeedsFinish, true);
        if (Human::eFsmHandler* handler = Human::eFsmHandler::OfEntity(*actor)) {
            const bool pending = (m_flags & kByStateMachine) != 0;
            handler->pendingAnimation = pending ? m_name : std::string();
            handler->pendingSpeed = pending ? m_speed : 1.0f;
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
    if (m_started)
        ResumeAnimation();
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
    // Older saves end here: such an order starts over.
    m_started = false;
    m_resumeAt = -1.0f;
    if (reader.Peek(SDL::kNumber)) {
        m_started = reader.ReadInteger() != 0;
        m_resumeAt = reader.ReadFloat();
        if (!(m_resumeAt >= 0.0f))
            reader.RaiseError("eAnimationOrders", __LINE__, "Animation order position is negative");
    }
    m_resume = m_started;
}

void ePlayAnimation::Save(eSDLWriter& writer) const
{
    writer.WriteString(m_name);
    // To the bit, as the animation states: the quant it ends in follows from it.
    writer.WriteFloatExact(m_speed);
    writer.WriteInteger(m_flags);
    // Started, and where the animation stands: a loaded order goes on
    // instead of playing it again.
    if (m_started) {
        writer.WriteInteger(1);
        const Bone::eAnimationSystem* system = m_actor ? AnimationsOf(m_actor) : nullptr;
        const Bone::eAnimator* animator = system ? system->FindActive(eTag(m_name)) : nullptr;
        writer.WriteFloatExact(animator ? animator->GetPosition() : std::max(m_resumeAt, 0.0f));
    }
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
    eOrder::Register(g_fsmRequest, "eFsmRequest", []() -> eOrder* { return new eFsmRequest(); });
    eOrder::Register(g_playAnimation, "ePlayAnimation", []() -> eOrder* { return new ePlayAnimation(); });
    eOrder::Register(g_playAnimations, "ePlayAnimations", []() -> eOrder* { return new ePlayAnimations(); });
}

} // namespace Order
