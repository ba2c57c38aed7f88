/*
 * Carries out the towing order as a fresh decision whenever no child order holds it up: couple the
 * pair if the two bones are near enough, otherwise start a child order that brings this closer.
 * Create or Load fills the target and OnOwnerSet finds the owning actor. Phase 0 then fixes which
 * side tows, and the checks after it rely on that choice. Save keeps the target and the retry
 * state but no child.
 */
#include "ai/orders/eAttachOrder.h"

#include "ai/eCannonExtender.h"
#include "ai/orders/eExamineOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "animation/eBone.h"
#include "core/eCRC32.h"
#include "core/eTags.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eSkeleton.h"
#include "units/actor/eActor.h"
#include "units/actor/eGameControlServices.h"
#include "units/chassis/eChassis.h"

namespace Order {

namespace {
eOrderRegistration g_attach;

// Bone to bone, as the tow command hitches.
constexpr float kHitchReach = 12.0f * 20.0f;

// The kind's tags ("trailer", "human", ...).
bool Tagged(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

eBone* BoneOf(const eGameEntity& entity, const char* name)
{
    eSkeleton* skeleton = entity.GetSkeleton();
    return skeleton ? skeleton->FindBone(eTag(name)) : nullptr;
}
} // namespace

eAttach::~eAttach() noexcept(false)
{
    if (GetChild())
        DropChild();
}

eAttach* eAttach::Create(eActor* entity)
{
    auto* order = new eAttach();
    order->target.SetActor(entity, eTag::Empty());
    return order;
}

void eAttach::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eAttach::Process(int phase)
{
    loadedTarget.Link(target);
    eActor* other = target.GetActor();
    // A missing actor or target fails the order, yet an ending call (phase 2) still reports Done.
    if (!m_actor || !other)
        return phase == 2 ? Done : Failed;
    if (phase == 0) {
        m_hitching = m_actor;
        m_hitched = other;
        if (Tagged(*m_actor, "trailer"))
            std::swap(m_hitching, m_hitched);
    }
    if (phase == 2)
        return Running;
    if (other->eEntity::HasFlag(uint32_t(eEntity::FlagFinalized)) || !other->HasFlag(eActor::FindAbleFlag(eTag("select"))) ||
        (other->HasActorFlag(eActor::FlagOperatable) && other->GetPlayer() != m_actor->GetPlayer()))
        return Failed;
    // The child runs only while the two units are apart. Any result but Done keeps this order
    // running; on Done the checks below follow in the same call, so the next stage starts without
    // a lost turn.
    if (!Touches(*m_hitching, *m_hitched) && GetChild()) {
        if (RunChild(true) != Done)
            return Running;
    }
    eBone* hook = BoneOf(*m_hitching, "link2");
    eBone* eye = BoneOf(*m_hitched, "link1");
    // The limit is 240 units and strict: bones 239 apart couple, 240 apart do not. Within reach a
    // refusal by either service fails the order instead of driving on.
    if (hook && eye && Vector3::Distance(hook->GetWorldPosition(), eye->GetWorldPosition()) < kHitchReach) {
        const Actor::eControlServices& services = Actor::ControlServices();
        if (services.canHitch && services.hitch && services.canHitch(*m_hitching, *m_hitched) &&
            services.hitch(*m_hitching, *m_hitched))
            return Done;
        return Failed;
    }
    const Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(m_actor);
    // A unit without a cannon extender, or with one in state 1, may drive. It heads for "link2" of
    // a tractor and "link1" of anything else.
    if (!cannon || cannon->GetState() == 1) {
        Actor::eChassis& chassis = m_actor->GetChassis();
        eBone* goal = BoneOf(*other, Tagged(*other, "tractor") ? "link2" : "link1");
        if (!goal || !chassis.IsPresent() || chassis.GetChassisType() == 0 || !chassis.IsOnPath())
            return Failed;
        SetChild(eMoveTask::Create(goal->GetWorldPosition().XY()));
        return Running;
    }
    if (!cannon->IsDisabled()) {
        SetChild(eCannonState::New(1));
        return Running;
    }
    return Failed;
}

void eAttach::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    loadedTarget.WriteSyncState(syncer, target);
    if (GetChild())
        GetChild()->WriteSyncState(syncer);
}

void eAttach::Load(eSDLReader& reader)
{
    loadedTarget.Read(reader, target);
    ReadRetryState(reader);
}

void eAttach::Save(eSDLWriter& writer) const
{
    // No target is written as its kind, and the point it kept after it.
    loadedTarget.Write(writer, target);
    WriteRetryState(writer, 0);
}

void RegisterAttachOrder()
{
    eOrder::Register(g_attach, "eAttach", []() -> eOrder* { return new eAttach(); });
}

} // namespace Order
