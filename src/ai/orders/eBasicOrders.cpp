/*
 * Gives a unit two small orders: one raises a flag on its brain and ends at once, the other pins
 * the unit to a bone of another entity quant after quant. Both take their actor when the owner is
 * set and work in Process, where phase 0 starts and phase 2 cleans up. The following order keeps
 * an id and a bone name rather than pointers, so it can be saved, synced and looked up afresh.
 */
#include "ai/orders/eBasicOrders.h"

#include "animation/eBone.h"
#include "core/eCRC32.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"

#include <string>

namespace Order {

namespace {
eOrderRegistration g_brainUpdate;
eOrderRegistration g_followAnimation;
} // namespace

// ---- eBrainUpdate

void eBrainUpdate::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eBrainUpdate::Process(int phase)
{
    // A unit without a brain is passed over, and the order still ends as done.
    if (phase == 0 && m_actor)
        if (Actor::eBrain* brain = m_actor->GetBrain())
            brain->flags |= Actor::eBrain::FlagUpdateRequested;
    return Done;
}

// ---- eFollowAnimation

eFollowAnimation* eFollowAnimation::Create(int32_t entityId, const eTag& bone)
{
    auto* order = new eFollowAnimation();
    order->m_entityId = entityId;
    order->m_bone = bone;
    return order;
}

void eFollowAnimation::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eFollowAnimation::Process(int phase)
{
    if (!m_actor)
        return Failed;
    Actor::eChassis& chassis = m_actor->GetChassis();
    if (phase == 2) {
        chassis.flags &= ~uint32_t(Actor::eChassis::FlagFollowAnimation);
        return Done;
    }
    if (phase == 0) {
        // Set before the checks below can fail, since phase 2 is what takes the chassis flag back.
        SetFlag(FlagNeedsFinish, true);
        chassis.flags |= Actor::eChassis::FlagFollowAnimation;
    }
    if (!chassis.CanMove())
        return Failed;
    // Looked up every quant: an entity removed (or not back after a load)
    // or a bone cut off ends the order, never a stale pointer.
    eGameEntity* entity = m_entityId >= 0 && m_entityId <= 0xFFFF ? Scene::FindEntityById(uint16_t(m_entityId)) : nullptr;
    eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
    eBone* bone = skeleton ? skeleton->FindBone(m_bone) : nullptr;
    if (!bone)
        return Failed;
    m_actor->Placement() = Entity::PlacementAtBone(bone->GetWorldMatrix());
    m_actor->UpdatePlacement(3, 0);
    return Running;
}

void eFollowAnimation::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    // Id and bone name decide the result of every later quant, so both go into the sync state.
    syncer.Add(&m_entityId, sizeof m_entityId);
    const std::string name = m_bone.Str();
    syncer.Add(name.data(), name.size());
}

void eFollowAnimation::Load(eSDLReader& reader)
{
    m_entityId = reader.ReadInteger();
    // The id of a loaded game passes through its id remapping, as the ids
    // of the entities it names do.
    if (m_entityId >= 0 && m_entityId <= 0xFFFF) {
        // The range test comes before the narrowing: 70000 would wrap to 4464 and name another
        // entity. Ids out of range stay as they are, and Process fails on them.
        uint16_t id = uint16_t(m_entityId);
        Scene::RemapEntityId(id);
        m_entityId = id;
    }
    m_bone = eTag(reader.ReadString());
}

void eFollowAnimation::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(m_entityId);
    writer.WriteString(m_bone.Str());
}

void eFollowAnimation::DescribeDetails(std::string& text) const
{
    text += std::to_string(m_entityId) + " \"" + std::string(m_bone.Str()) + "\"";
}

void RegisterBasicOrders()
{
    eOrder::Register(g_brainUpdate, "eBrainUpdate", []() -> eOrder* { return new eBrainUpdate(); });
    eOrder::Register(g_followAnimation, "eFollowAnimation", []() -> eOrder* { return new eFollowAnimation(); });
}

} // namespace Order
