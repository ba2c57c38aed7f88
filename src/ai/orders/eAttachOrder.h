// "eAttach": hitch a gun or trailer to a tractor, or a tractor to its
// trailer. The hitching unit tows, the hitched one is towed; a unit tagged
// "trailer" given the order swaps the two, so the tractor backs onto it.
// Once the tractor's "link2" and the trailer's "link1" lie within 12 m the
// pair is hitched through the game control's towing hook; until then a gun
// is limbered first (eCannonState 1) and the unit drives toward the other
// side's bone. Saved as its target. Main thread.
#pragma once

#include "units/eOrderSingle.h"
#include "units/weapons/eTarget.h"

class eActor;

namespace Order {

class eAttach : public eSingleOrder
{
public:
    eAttach() = default;
    ~eAttach() noexcept(false) override;
    static eAttach* Create(eActor* entity);

    const char* GetName() const override { return "eAttach"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eActor* GetHitching() const { return m_hitching; }
    eActor* GetHitched() const { return m_hitched; }

    eOperationTarget target;
    eLoadedTarget loadedTarget;

private:
    eActor* m_actor = nullptr;
    eActor* m_hitching = nullptr;
    eActor* m_hitched = nullptr;
};

// "eAttach" into the order registry.
void RegisterAttachOrder();

} // namespace Order
