#include "ai/orders/eFireSupportOrders.h"

#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eItemOrders.h"
#include "core/eQuantControl.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/actor/eCoverPlace.h"
#include "units/actor/eFsm.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"
#include "units/weapons/eWeaponry.h"

namespace Order {

namespace {
eOrderRegistration g_preload;

// Seen this recently, the subject still counts as where the fight is; a
// unit under its player's close control forgets sooner.
constexpr int32_t kEnemyMemoryMs = 20000;
constexpr int32_t kControlledMemoryMs = 10000;

bool IsEnemySubject(const eActor& unit, const Actor::eSensorSubject& subject)
{
    const eActor* other = subject.actor;
    if (!other || other == &unit || subject.HasRelation(Actor::eSensorSubject::RF_OUT_OF_ACTION))
        return false;
    if (Scene::GetPlayerRelation(unit.GetPlayer(), other->GetPlayer()) != Scene::RelationEnemy)
        return false;
    const Actor::eBrain* brain = unit.GetBrain();
    const int32_t memory = brain && brain->ControlSetting() == 1 ? kControlledMemoryMs : kEnemyMemoryMs;
    return eQuantControl::Instance().GetGameTime() - subject.sightTime <= memory;
}

bool CarriesAll(const Actor::eWeapon* weapon, const eTags& tags)
{
    const eStuffWeapon* kind = weapon ? weapon->GetDescription() : nullptr;
    return kind && kind->allTags.ContainsAll(tags);
}
} // namespace

void CollectEnemiesNear(eActor& unit, const Vector3& centre, float radius, std::vector<Actor::eSensorSubject*>& out)
{
    out.clear();
    const Actor::eSensor& sensor = unit.GetSensor();
    const float radius2 = radius * radius;
    for (int type = 0; type < Actor::eSensor::kTypes; ++type)
        for (Actor::eSensorSubject* subject : sensor.Subjects(type)) {
            if (!subject || !IsEnemySubject(unit, *subject))
                continue;
            const Vector3 d = subject->position - centre;
            if (d.x * d.x + d.y * d.y + d.z * d.z < radius2)
                out.push_back(subject);
        }
}

// ---- eCoverMove

eCoverMove* eCoverMove::Create(int lookMode)
{
    eCoverMove* order = new eCoverMove();
    order->lookMode = lookMode;
    return order;
}

void eCoverMove::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eCoverMove::Process(int phase)
{
    if (!m_actor)
        return Failed;
    Actor::eCover& cover = m_actor->GetCover();
    if (phase == 0) {
        // The shared cover of units without one of their own moves nobody.
        if (!cover.owner)
            return Failed;
        if (cover.look == lookMode)
            return Done;
        cover.requested_look = lookMode;
        return Running;
    }
    if (phase != 1)
        return Done;
    if (!m_actor->HasFsm())
        return Failed;
    return m_actor->GetFsm().Request(1, Cover::LookModeTag(lookMode), 2, "none") ? Done : Running;
}

// ---- eWeaponPreload

eWeaponPreload* eWeaponPreload::Create(const eTags& weaponTags)
{
    eWeaponPreload* order = new eWeaponPreload();
    order->weaponTags = weaponTags;
    return order;
}

void eWeaponPreload::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eWeaponPreload::Process(int phase)
{
    if (phase == 0) {
        loadTries = 0;
        takeTries = 0;
    } else if (phase != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    RunChild(true);
    if (GetChild())
        return Running;
    Actor::Weapon::eWeaponry& weaponry = m_actor->GetWeaponry();
    Actor::eWeapon* weapon = weaponry.GetCurrentWeapon();
    if (CarriesAll(weapon, weaponTags)) {
        Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
        if (ammo.IsBusy())
            return Running;
        if (!Try(loadTries, 1))
            return !ammo.GetSupplyItem() || ammo.GetAmount() == 0 ? Failed : Done;
        const int32_t filling = weapon->GetDescription()->fillingAmount;
        if (filling > 0 && ammo.GetAmount() < filling) {
            ammo.AutoReload();
            return Running;
        }
        return Done;
    }
    if (!Try(takeTries, 1))
        return Failed;
    if (Inventory::GetRightHandHolder(m_actor)) {
        SetChild(eTakeItem::Create(weaponTags));
        return Running;
    }
    // A vehicle or a gun: the first place whose weapon matches.
    for (Actor::eWeapon* candidate : weaponry.GetWeapons())
        if (CarriesAll(candidate, weaponTags)) {
            weaponry.SelectPlace(&candidate->GetPlace());
            break;
        }
    return Running;
}

void eWeaponPreload::Load(eSDLReader& reader)
{
    weaponTags.Clear();
    weaponTags.Parse(reader.ReadString(), ' ');
}

void eWeaponPreload::Save(eSDLWriter& writer) const
{
    writer.WriteString(weaponTags.Join(' '));
}

void RegisterFireSupportOrders()
{
    eOrder::Register(g_preload, "eWeaponPreload", []() -> eOrder* { return new eWeaponPreload(); });
}

} // namespace Order
