// Small single orders that brains, human states, mission commands and the
// player give a unit:
// - "eBrainUpdate" asks the unit's brain to think again at its next step;
// - "eFollowAnimation" keeps the unit riding on a bone of another entity
//   (its placement follows the bone's world matrix every quant) until it is
//   stopped or replaced; it fails when the entity or its bone is gone (a
//   loaded order whose entity did not come back too) or the unit cannot
//   move. Its text form is the entity's 16-bit id and the bone's name.
// Main thread.
#pragma once

#include "core/eTag.h"
#include "units/eOrderSingle.h"

#include <cstdint>

class eActor;

namespace Order {

class eBrainUpdate : public eSingleOrder
{
public:
    static eBrainUpdate* Create() { return new eBrainUpdate(); }
    const char* GetName() const override { return "eBrainUpdate"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

private:
    eActor* m_actor = nullptr;
};

class eFollowAnimation : public eSingleOrder
{
public:
    eFollowAnimation() = default;
    static eFollowAnimation* Create(int32_t entityId, const eTag& bone);

    const char* GetName() const override { return "eFollowAnimation"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void DescribeDetails(std::string& text) const override;

    int32_t GetEntityId() const { return m_entityId; }
    const eTag& GetBone() const { return m_bone; }

private:
    eActor* m_actor = nullptr;
    int32_t m_entityId = 0;
    eTag m_bone;
};

// "eBrainUpdate" and "eFollowAnimation" into the order registry.
void RegisterBasicOrders();

} // namespace Order
