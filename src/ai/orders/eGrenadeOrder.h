// "eAvoidGrenade": what a soldier does about a grenade lying or rolling
// near him. In this order of preference: stay in a cover place that shields
// him ("grenade-cover"), throw himself down after running off
// ("grenade-lie"), kick a grenade lying at his feet away, run up to one
// close by to kick it, run off in the best of 16 directions, run into
// cover, or leave the grenade's surroundings by a planned path. Once the
// grenade is no threat he waits 0.5 to 1.5 s and the order ends.
// The brain's grenade scanner makes it by name and hands it the grenade
// (SetGrenade). A copy through text keeps nothing (it has no grenade and
// only waits out its end); a saved game keeps its progress, so that the
// loaded game avoids on as the unsaved one. Main thread, inside quants.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"

#include <cstdint>

class eActor;
class eGameEntity;
namespace Cover {
struct ePlace;
}

namespace Order {

class eAvoidGrenade : public eSingleOrder
{
public:
    enum eStep : int32_t { StepDeciding = 0, StepRanOff = 1, StepReacting = 2, StepOver = 3 };

    eAvoidGrenade() = default;
    static eAvoidGrenade* Create(eGameEntity* grenade);
    void SetGrenade(eGameEntity* grenade) { m_grenade = grenade; }
    eGameEntity* GetGrenade() const { return m_grenade.Get(); }

    const char* GetName() const override { return "eAvoidGrenade"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    // Only a saved game's order under way writes "{step alerted end
    // grenade {child}}"; bad fields are an error naming the file.
    void Save(eSDLWriter& writer) const override;
    void Load(eSDLReader& reader) override;
    void DescribeDetails(std::string& text) const override;

    int32_t GetStep() const { return m_step; }
    bool IsAlerted() const { return m_alerted != 0; }
    int32_t GetEndTime() const { return m_endTime; }

    // The place's wall stands between the grenade and a man crouching there.
    bool IsSafePlace(const Cover::ePlace& place) const;
    // Away from the friends around, along the unit's facing.
    Vector2 FleeDirection() const;

private:
    int Decide();
    bool IsLive() const;
    int React(const char* tag);
    bool KickGrenade();
    bool RunToGrenade();
    bool Flee();
    bool TakeCover();
    bool LeaveArea();

    eActor* m_actor = nullptr;
    SoftLink<eGameEntity> m_grenade;
    int32_t m_step = StepDeciding;
    uint8_t m_alerted = 0;
    int32_t m_endTime = 0;
};

// "eAvoidGrenade" into the order registry.
void RegisterGrenadeOrder();

} // namespace Order
