// Hand-to-hand combat of one soldier against one opponent, or against a
// random enemy he knows near a point: he closes in with tight binds, picks
// a blow for the pair, plays its animation and lands the hit at the blow's
// hit moment (hit time / his melee agility), blow after blow until the
// opponent is gone or he is interrupted. Main thread, inside quants.
#pragma once

#include "ai/humans/eHumanFight.h"
#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"
#include "units/weapons/eTarget.h"

#include <cstdint>

class eActor;
class eHuman;

namespace Order {

class eFight : public eSingleOrder
{
public:
    enum eState : int32_t { StateNew = 0, StateApproach = 1, StateClose = 2, StateStrike = 3 };

    static eFight* Create(eActor* opponent);
    static eFight* CreateAtPoint(const Vector3& point, float radius);
    ~eFight() override;

    const char* GetName() const override { return "eFight"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;
    void WriteSyncState(eSyncer& syncer) const override;

    int32_t state = StateNew;
    eOperationTarget target;
    eLoadedTarget loadedTarget;
    const Human::eBlow* blow = nullptr;
    const Human::eBlow::eOpponentCase* hit = nullptr;
    // Game time the current blow lands; 0 = not armed.
    int32_t hitTime = 0;
    float radius = 0.0f;
    float speed = 1.0f;

private:
    eActor* Opponent() const;
    void Approach();
    bool CloseForStrike();
    void ApplyHit();
    void Release();
    bool PickOpponent();
    void ArmHit();

    SoftLink<eHuman> m_soldier;
};

// "eFight" into the order registry.
void RegisterFightOrder();

} // namespace Order
