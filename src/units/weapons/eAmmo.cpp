#include "units/weapons/eAmmo.h"

#include "core/eQuantControl.h"
#include "core/eSharedObject.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "device/eDeviceSoundPlayback.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffObject.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponPlace.h"

#include <algorithm>

namespace Actor::Weapon {

namespace {

constexpr const char* kSource = "eWeaponAmmo";

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

int32_t Ms(float seconds)
{
    return int32_t(seconds * 1000.0f);
}

eActor* ActorOf(const eWeapon* weapon)
{
    return weapon ? weapon->GetActor() : nullptr;
}

void Notify(const eWeapon* weapon, int32_t message, intptr_t parameter = 0)
{
    if (eActor* actor = ActorOf(weapon))
        actor->SendMessage(message, parameter);
}

int32_t Capacity(const eWeapon* weapon)
{
    const eStuffWeapon* description = weapon ? weapon->GetDescription() : nullptr;
    return description ? description->fillingAmount : 0;
}

} // namespace

// ---- queries

bool eAmmo::CanLoad() const
{
    if (!m_weapon || m_weapon->IsThrowing())
        return false;
    const eStuffWeapon* description = m_weapon->GetDescription();
    return description && !description->HasFlag(eStuffWeapon::FlagAmmoLocked);
}

eStuff* eAmmo::GetStuff() const
{
    Inventory::eItem* item = m_weapon ? GetSupplyItem() : nullptr;
    if (!item)
        return nullptr;
    return dynamic_cast<const eFlamethrowerAmmo*>(this) ? item->GetStuff() : item->GetFillingStuff();
}

int32_t eAmmo::GetAmount() const
{
    Inventory::eItem* item = m_weapon ? GetSupplyItem() : nullptr;
    if (!item)
        return 0;
    return dynamic_cast<const eFlamethrowerAmmo*>(this) ? item->GetAmount() : item->GetFillingAmount();
}

eStuff* eAmmo::GetCurrentStuff() const
{
    if (m_flags & FlagUnloading)
        return nullptr;
    // A loading read from a save counts as one before its restart too: the
    // first quant after a load may ask before the ammunition's own quant.
    if (m_flags & (FlagLoading | FlagRestoreLoading))
        return m_loadingStuff;
    return GetStuff();
}

eAmmo::eInfo eAmmo::GetAmmoInfo() const
{
    eInfo info{GetStuff(), GetAmount()};
    if (m_flags & (FlagLoading | FlagRestoreLoading)) {
        info.stuff = m_loadingStuff;
        info.amount += m_loadingAmount;
    }
    return info;
}

int32_t eAmmo::GetRemainingTime() const
{
    return m_timer ? m_timer - Now() : 0;
}

int32_t eAmmo::GetTimerDuration() const
{
    const eStuffWeapon* description = m_weapon ? m_weapon->GetDescription() : nullptr;
    if (!m_timer || !description)
        return 0;
    const eStuffWeapon::eStuffWeaponParams& params = description->GetDefaultParams();
    return Ms(IsBusy() ? params.rechargeTime : params.recoveryTime);
}

// ---- chargers, timers, reservation

bool eAmmo::ReserveChargers()
{
    if (m_flags & FlagChargersReserved)
        return true;
    if (!m_weapon || !m_weapon->GetPlace().ReserveChargers())
        return false;
    m_flags |= FlagChargersReserved;
    return true;
}

void eAmmo::ReleaseChargers()
{
    m_flags &= uint16_t(~FlagChargersReserved);
    if (m_weapon)
        m_weapon->GetPlace().ReleaseChargers();
}

void eAmmo::ReserveItem(bool on)
{
    Inventory::eItem* item = m_weapon ? GetSupplyItem() : nullptr;
    if (on == ((m_flags & FlagItemReserved) != 0))
        return;
    m_flags = on ? uint16_t(m_flags | FlagItemReserved) : uint16_t(m_flags & ~FlagItemReserved);
    if (item)
        item->SetReserved(eSharedObject::RequestFor(m_weapon), on);
}

void eAmmo::StartTimer()
{
    m_flags &= uint16_t(~(FlagUnloadAccepted | FlagReloadAccepted));
    const eStuffWeapon* description = m_weapon->GetDescription();
    eActor* actor = ActorOf(m_weapon);
    if (description && !description->reloadSound.empty() && actor)
        Device::Sound::Play3D(description->reloadSound, actor->GetPosition());
    Notify(m_weapon, 37, reinterpret_cast<intptr_t>(m_weapon));
    m_timer = Now() + Ms(m_weapon->GetParams().rechargeTime);
    // An actor stepped for nothing else (a gun without a brain) is stepped
    // until the timer has run.
    if (actor)
        actor->UpdateQuantState();
    ReserveItem(true);
    Notify(m_weapon, 26);
}

void eAmmo::BeginLoad(const eInfo& load)
{
    StartTimer();
    m_loadingStuff = load.stuff;
    m_loadingAmount = load.amount;
    m_flags |= FlagLoading;
}

// ---- unloading and loading

bool eAmmo::Unload()
{
    if (!CanLoad() || IsBusy())
        return false;
    if (GetAmount() > 0) {
        if (!ReserveChargers()) {
            ReleaseChargers();
            return false;
        }
        m_flags |= FlagUnloading;
        StartTimer();
    } else {
        Notify(m_weapon, 26);
    }
    return true;
}

void eAmmo::FinishUnload()
{
    eActor* actor = ActorOf(m_weapon);
    Inventory::eItem* supply = GetSupplyItem();
    if (actor && actor->IsBrainMode1() && supply && GetStuff() && GetAmount() > 0) {
        // The rounds go back into the box; what does not fit lies on the
        // ground beside the actor rather than vanishing.
        Inventory::eItem* rounds = new Inventory::eItem(eStuffObject(GetStuff(), GetAmount()));
        bool all = false;
        // The actor's box itself: a location at the entity names no box.
        Inventory::eLocation box = Inventory::eLocation::AtBox(Inventory::GetBox(actor));
        Inventory::eItem* rest = box.GetBox() ? box.Insert(rounds, all) : rounds;
        if (rest && !all)
            rest->GetEntity(actor);
    }
    if (supply)
        supply->SetFilling(supply->GetFillingStuff(), 0);
    m_flags &= uint16_t(~(FlagUnloading | FlagUnloadAccepted));
    ReserveItem(false);
    RefreshAmmoViews();
    Notify(m_weapon, 26);
}

void eAmmo::FinishLoad()
{
    // The state machine's taking of the request ends with the loading: left
    // set, a loaded game (which saves it only with a loading) would differ.
    m_flags &= uint16_t(~(FlagLoading | FlagReloadAccepted));
    ReserveItem(false);
    if (Inventory::eItem* supply = GetSupplyItem())
        supply->SetFilling(m_loadingStuff, GetAmount() + m_loadingAmount);
    m_loadingStuff = nullptr;
    m_loadingAmount = 0;
    RefreshAmmoViews();
    Notify(m_weapon, 26);
}

void eAmmo::FinishNow()
{
    // Ended before the state machine took the request on: the request goes
    // too, or the soldier would play a whole loading for nothing after it.
    const eStuffWeapon* description = m_weapon ? m_weapon->GetDescription() : nullptr;
    eActor* actor = ActorOf(m_weapon);
    // A loading read from a save and not yet restarted is ended the same
    // way: left for the restart, it would come back after an item left.
    if (m_flags & FlagRestoreLoading) {
        m_flags &= uint16_t(~FlagRestoreLoading);
        m_flags |= FlagLoading;
    }
    const auto withdraw = [&](uint16_t flag, int state) {
        if (!(m_flags & flag) && actor && actor->HasFsm() && description)
            actor->GetFsm().StopRequest(description->states[state]);
    };
    if (m_flags & FlagUnloading) {
        withdraw(FlagUnloadAccepted, eStuffWeapon::StateUnload);
        FinishUnload();
    } else if (m_flags & FlagLoading) {
        withdraw(FlagReloadAccepted, eStuffWeapon::StateReload);
        FinishLoad();
    }
}

bool eAmmo::LoadOnTheMove()
{
    // A loading read from a save and not restarted yet is one too: its
    // restart keeps the taken-on mark.
    if (!(m_flags & (FlagLoading | FlagRestoreLoading)))
        return false;
    if (m_flags & FlagReloadAccepted)
        return true;
    const eStuffWeapon* description = m_weapon ? m_weapon->GetDescription() : nullptr;
    eActor* actor = ActorOf(m_weapon);
    if (actor && actor->HasFsm() && description)
        actor->GetFsm().StopRequest(description->states[eStuffWeapon::StateReload]);
    // Saved as taken on: a load does not ask the machine again either.
    m_flags |= FlagReloadAccepted;
    return true;
}

void eAmmo::OnItemLeaving()
{
    // A reload under way ends with it: its rounds stay in the item, and no
    // hold on the item is left behind for a weapon that no longer has it.
    FinishNow();
    ReserveItem(false);
}

eAmmo::eInfo eAmmo::FindReload(bool& human) const
{
    eInfo found{GetStuff(), Capacity(m_weapon) - GetAmount()};
    eActor* actor = ActorOf(m_weapon);
    human = actor && actor->HasGeneric() && actor->GetGeneric().props.Contains(eTag("human"));
    if (found.amount <= 0) {
        found.amount = 0;
        return found;
    }
    if (found.stuff) {
        Inventory::eSquadSearch search(actor, human);
        if (!search.Next(found.stuff->allTags))
            found.stuff = nullptr;
    }
    const eStuffWeapon* description = m_weapon->GetDescription();
    if (!found.stuff && description && !description->filling.IsEmpty()) {
        Inventory::eSquadSearch search(actor, human);
        if (search.Next(description->filling))
            found.stuff = search.Current().GetStuff();
    }
    return found;
}

bool eAmmo::CanReload() const
{
    if (!m_weapon)
        return false;
    bool human = false;
    const eInfo reload = FindReload(human);
    return reload.stuff && reload.amount != 0;
}

void eAmmo::AutoReload()
{
    if (!CanLoad() || IsBusy())
        return;
    bool human = false;
    const eInfo reload = FindReload(human);
    if (reload.amount <= 0)
        return;
    bool started = false;
    if (ReserveChargers()) {
        eActor* actor = ActorOf(m_weapon);
        if (actor && actor->IsBrainMode1()) {
            if (reload.stuff) {
                Inventory::eSquadSearch search(actor, human);
                if (search.Next(reload.stuff->allTags)) {
                    Inventory::eItem* taken = search.Current().ExtractMatching(reload.stuff, reload.amount);
                    const int32_t amount = taken ? taken->GetAmount() : 0;
                    if (taken) {
                        taken->DestroyEntity();
                        delete taken;
                    }
                    if (amount > 0) {
                        BeginLoad({reload.stuff, amount});
                        started = true;
                    }
                }
            }
        } else {
            eStuff* stuff = reload.stuff;
            const eStuffWeapon* description = m_weapon->GetDescription();
            if (!stuff && description && !description->filling.IsEmpty())
                stuff = Stuff::FindStuff(description->filling);
            if (stuff) {
                BeginLoad({stuff, reload.amount});
                started = true;
            }
        }
    }
    if (!started)
        ReleaseChargers();
}

bool eAmmo::LoadFrom(Inventory::eLocation& from)
{
    if (!CanLoad())
        return false;
    FinishNow();
    if (!Unload())
        return false;
    if (GetAmount() > 0)
        FinishNow();
    eStuff* stuff = from.GetStuff();
    const int32_t needed = Capacity(m_weapon) - GetAmount();
    if (!stuff || needed <= 0)
        return false;
    if (!ReserveChargers())
        return false;
    int32_t amount = needed;
    eActor* actor = ActorOf(m_weapon);
    if (actor && actor->IsBrainMode1()) {
        Inventory::eItem* taken = from.ExtractMatching(stuff, needed);
        amount = taken ? taken->GetAmount() : 0;
        if (taken) {
            taken->DestroyEntity();
            delete taken;
        }
        if (amount <= 0) {
            ReleaseChargers();
            return false;
        }
    }
    BeginLoad({stuff, amount});
    return true;
}

// ---- shots and quants

void eAmmo::OnShot()
{
    if (GetAmount() <= 0)
        return;
    const eStuffWeapon* description = m_weapon->GetDescription();
    if (!m_weapon->HasFlag(eWeapon::FlagNoAmmoUse)) {
        Inventory::eItem* supply = GetSupplyItem();
        if (dynamic_cast<const eFlamethrowerAmmo*>(this))
            supply->SetAmount(supply->GetAmount() - 1);
        else
            supply->SetFilling(supply->GetFillingStuff(), supply->GetFillingAmount() - 1);
        m_timer = Now() + Ms(m_weapon->GetParams().recoveryTime);
    } else if (description && description->HasFlag(eStuffWeapon::FlagAutomatic)) {
        m_timer = Now() + Ms(m_weapon->GetParams().recoveryTime);
    }
    Notify(m_weapon, 26);
}

void eAmmo::Quant()
{
    if (m_flags & FlagRefreshViews) {
        m_flags &= uint16_t(~FlagRefreshViews);
        RefreshAmmoViews();
    }
    if (m_flags & FlagRestoreLoading) {
        m_flags &= uint16_t(~FlagRestoreLoading);
        const int32_t saved = m_timer;
        // A loading the state machine had taken on before the save does not
        // ask it again: its reload state has run or runs on from the save.
        const uint16_t accepted = m_flags & FlagReloadAccepted;
        BeginLoad({m_loadingStuff, m_loadingAmount});
        m_flags |= accepted;
        // The restart keeps the time that was left, never a longer one.
        m_timer = saved ? std::min(m_timer, saved) : Now();
    }
    const eStuffWeapon* description = m_weapon->GetDescription();
    eActor* actor = ActorOf(m_weapon);
    const auto accepted = [&](uint16_t flag, int state) {
        if (!(m_flags & flag) && actor && description)
            if (actor->GetFsm().Request(1, description->states[state], 0, "none"))
                m_flags |= flag;
        return (m_flags & flag) != 0 || !actor;
    };
    if (m_flags & FlagUnloading) {
        if (accepted(FlagUnloadAccepted, eStuffWeapon::StateUnload) && Now() >= m_timer)
            FinishUnload();
    } else if (m_flags & FlagLoading) {
        if (accepted(FlagReloadAccepted, eStuffWeapon::StateReload) && Now() >= m_timer)
            FinishLoad();
    }
    if (m_timer != 0 && !IsBusy() && Now() >= m_timer) {
        m_timer = 0;
        ReleaseChargers();
        Notify(m_weapon, 26);
    }
}

void eAmmo::RefreshAmmoViews()
{
    // Round bones are shown by the inventory's view rule once shooters
    // count the rounds; nothing to draw before.
}

// ---- saved games

void eAmmo::Save(eSDLWriter& writer) const
{
    const int32_t left = GetRemainingTime();
    if (m_timer && left >= 1) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Recovering");
        writer.WriteFloat(float(left) / 1000.0f);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Saved again before its restart, a loaded loading is still one.
    if ((m_flags & (FlagLoading | FlagRestoreLoading)) && m_loadingStuff) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Loading");
        eStuffObject(m_loadingStuff, m_loadingAmount).Write(writer);
        writer.Apply(eSDLWriter::BlockEnd);
        if (m_flags & FlagReloadAccepted) {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("Accepted");
            writer.Apply(eSDLWriter::BlockEnd);
        }
    }
}

void eAmmo::LoadBlock(eSDLReader& reader)
{
    const std::string key = reader.ReadIdentifier(true);
    if (key == "recovering") {
        const int32_t left = std::max(0, Ms(reader.ReadFloat()));
        m_timer = Now() + left;
    } else if (key == "loading") {
        eStuffObject load;
        load.Read(reader);
        m_loadingStuff = load.stuff;
        m_loadingAmount = load.amount;
        if (m_loadingStuff)
            m_flags |= FlagRestoreLoading;
    } else if (key == "accepted") {
        m_flags |= FlagReloadAccepted;
    } else {
        reader.RaiseError(kSource, __LINE__, "unexpected token");
    }
}

// ---- the kinds

eBulletAmmo::~eBulletAmmo()
{
    if (m_weapon)
        ReserveItem(false);
}

Inventory::eItem* eBulletAmmo::GetSupplyItem() const
{
    return m_weapon ? m_weapon->GetItem() : nullptr;
}

eBulletAmmo& eBulletAmmo::SharedEmpty()
{
    static eBulletAmmo* empty = new eBulletAmmo(nullptr);
    return *empty;
}

Inventory::eItem* eFlamethrowerAmmo::GetSupplyItem() const
{
    eActor* actor = ActorOf(m_weapon);
    Inventory::eBox* box = actor ? Inventory::GetBox(actor) : nullptr;
    if (!box)
        return nullptr;
    static const eTags balloon = [] {
        eTags tags;
        tags.Add("balloon");
        return tags;
    }();
    for (Inventory::eItem* item : box->Items())
        if (item->GetStuff() && item->GetStuff()->allTags.ContainsAll(balloon))
            return item;
    return nullptr;
}

} // namespace Actor::Weapon
