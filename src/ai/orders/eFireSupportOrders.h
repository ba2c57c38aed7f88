// What suppression fire and the fight share, and the orders that support a
// weapon: the enemies a unit senses near a point, a soldier's move between
// the look modes of his cover, and bringing a weapon named by tags into the
// hands (or selecting it on a vehicle) loaded. Main thread, inside quants.
#pragma once

#include "core/eTags.h"
#include "core/eVector.h"
#include "units/eOrderSingle.h"

#include <cstdint>
#include <vector>

class eActor;
namespace Actor {
struct eSensorSubject;
}

namespace Order {

// The subjects of the unit's sensor that its side takes for current enemies
// and whose recorded position lies strictly within the radius of the centre.
// Fills the caller's list, emptied first, so that a quant allocates nothing
// once it has grown.
void CollectEnemiesNear(eActor& unit, const Vector3& centre, float radius, std::vector<Actor::eSensorSubject*>& out);

// Not registered: the weapon orders make it when they look past a cover.
class eCoverMove : public eSingleOrder
{
public:
    static eCoverMove* Create(int lookMode);
    const char* GetName() const override { return "eCoverMove"; }
    void OnOwnerSet() override;
    int Process(int phase) override;

    int32_t lookMode = 0;

private:
    eActor* m_actor = nullptr;
};

class eWeaponPreload : public eSingleOrder
{
public:
    static eWeaponPreload* Create(const eTags& weaponTags);
    const char* GetName() const override { return "eWeaponPreload"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void Load(eSDLReader& reader) override;
    void Save(eSDLWriter& writer) const override;

    eTags weaponTags;
    int32_t loadTries = 0;
    int32_t takeTries = 0;

private:
    eActor* m_actor = nullptr;
};

// "eWeaponPreload" into the order registry.
void RegisterFireSupportOrders();

} // namespace Order
