/*
 * Runs the guns of a crewed vehicle. Each update rebuilds the gun slots and the target list, lets
 * the base brain run, then hands both to the fire control, which picks a weapon and ammunition for
 * a subject and orders it to aim or fire. Between updates the quant hook asks for a rethink once a
 * burst has ended and gathers threats reported by injured crewmen. Slots and targets hold plain
 * pointers, so slots are built again if the weapon set changed during the base update. Burst ends
 * are carried from one build to the next by weapon, and through a saved game by weapon index.
 */
#include "ai/brains/eVehicleBrain.h"
#include "units/actor/eTalkExtender.h"

#include "ai/brains/eAirborneBrain.h"
#include "ai/brains/eAnimalStates.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/brains/eVehicleRoot.h"
#include "ai/eCannonExtender.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "core/eCRC32.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/chassis/eChassis.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eTarget.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <bit>

namespace Actor {

namespace {

eBrainRegistration g_vehicle;
// The kind's own keywords in the brain block.
constexpr int32_t kKwLookAround = 668;
constexpr int32_t kKwGunnery = 669;
eSDLKeyword g_kwLookAround;
eSDLKeyword g_kwGunnery;
// Burst ends survive the rebuild of the slots through this list, shared by
// every vehicle brain (one rebuilds at a time).
std::vector<eVehicleBrain::eGunSlot> g_scratch;

// Marks the attacks this brain orders, so that StandDown and the fire control can let go of their
// own attacks without touching those of other requesters.
constexpr int32_t kRequesterBrain = 2;
constexpr int32_t kAttackAimOnly = 0;
constexpr int32_t kAttackLongBurst = 3;
// Two bits, 0x04 and 0x10; either one is enough to hold the first subject's gun to aiming.
constexpr uint16_t kAmmoLoadingOrRecovering = 0x14;
constexpr uint32_t kStateNoTargets = 1u << 26;

// Every call advances the current generator, so adding, dropping or reordering calls changes all
// later draws. The callers' ranges take the result as a fraction from 0 to 1.
float U(const char* tag)
{
    const float u = float(XRnd::Current().Step()) / 16777216.0f;
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record(tag);
    return u;
}

float DistanceSquared(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// HasGeneric has to be asked before GetGeneric; an actor without a generic counts as untagged.
bool HasDefinitionTag(const eActor& actor, const char* tag)
{
    return actor.HasGeneric() && actor.GetGeneric().props.Contains(eTag(tag));
}

// The weapon's crew post: a gunner sits there and nobody could take over.
bool GunnerWithoutRelief(const eWeapon& weapon)
{
    const Weapon::ePlace& place = weapon.GetPlace();
    return place.HasGunnerPlace() && place.CanManGunnerPlaces();
}

// The first ammunition stuff in the vehicle's box the weapon could load.
eStuff* BoxAmmo(eActor& actor, const eStuff& description, Inventory::eLocation* where)
{
    if (description.filling.IsEmpty())
        return nullptr;
    // A location at the entity names the entity itself, not what it
    // carries: searched, it finds nothing.
    Inventory::eLocation search = Inventory::eLocation::AtBox(Inventory::GetBox(&actor));
    // A match moves the search location itself onto the item, which is why that location is handed
    // back. When nothing matches, the caller's location stays as it was.
    if (!search.NextMatchingItem(description.filling))
        return nullptr;
    if (where)
        *where = search;
    return search.GetStuff();
}

} // namespace

// Entries fill from the front without gaps, so the first null stuff ends the list, and
// ChooseGunSlot stops there. With A and B listed, adding B returns null and adding C takes the
// third entry. A fifth kind finds no room and is dropped.
eVehicleBrain::eAmmoKind* eVehicleBrain::eGunSlot::AddAmmoKind(eStuff* stuff)
{
    for (eAmmoKind& kind : ammoKinds) {
        if (kind.stuff == stuff)
            return nullptr;
        if (!kind.stuff) {
            kind.stuff = stuff;
            return &kind;
        }
    }
    return nullptr;
}

eVehicleBrain::eVehicleBrain()
{
    SetMode(kModeBShift, 1);
}

eVehicleBrain::~eVehicleBrain()
{
    ClearThreats();
}

// The list owns one reference per entry, taken in UpdateCrewThreats. They must be released before
// the clear, or nothing is left to release them through.
void eVehicleBrain::ClearThreats()
{
    for (eSensorSubject* subject : crewThreats)
        eSensorSubject::Release(subject);
    crewThreats.clear();
}

void eVehicleBrain::CopySettings(const eBrain& source)
{
    eBrain::CopySettings(source);
    if (const auto* vehicle = dynamic_cast<const eVehicleBrain*>(&source)) {
        // The value and its given mark travel together: without the mark, Bind would replace a
        // copied setting by the tag's answer.
        lookAround = vehicle->lookAround;
        lookAroundGiven = vehicle->lookAroundGiven;
    }
}

void eVehicleBrain::Bind()
{
    eBrain::Bind();
    if (!owner || Scene::GetLifeState() != Scene::Loading)
        return;
    const bool tank = HasDefinitionTag(*owner, "tank");
    // A value given in text wins over the tag. A tank whose text turns looking around off keeps it
    // off; without text it is turned on, and an untagged vehicle gets it off.
    if (!lookAroundGiven)
        lookAround = tank;
    if (!tank)
        SetMode(kModeBShift, 1);
}

void eVehicleBrain::Start()
{
    eBrain::Start();
    // Has to follow the base Start, which makes the root. If the root is of another kind, the
    // saved state is dropped.
    if (loadedRoot) {
        if (auto* root = dynamic_cast<eVS_Root*>(m_root))
            root->RestoreState(*loadedRoot);
        loadedRoot.reset();
    }
    // A loaded game's guns as the saved one had them at once: the quants
    // before the next update read them (and the checksum does).
    if (owner && !loadedBursts.empty())
        BuildGunSlots();
}

// Returns the longest range among the weapons that can aim, each measured with one ammunition: the
// loaded one, else the first match in the box. Without an owner or any ammunition the result is 0.
float eVehicleBrain::Evaluate()
{
    if (!owner)
        return 0.0f;
    float best = 0.0f;
    for (eWeapon* weapon : owner->GetWeaponry().GetWeapons()) {
        if (!weapon->CanAim() || !weapon->GetDescription())
            continue;
        const eStuffWeapon& description = *weapon->GetDescription();
        const eStuff* ammo = nullptr;
        if (weapon->GetAmmo().GetSupplyItem() && weapon->GetAmmo().GetAmount() != 0)
            ammo = weapon->GetAmmo().GetStuff();
        if (!ammo)
            ammo = BoxAmmo(*owner, description, nullptr);
        // With nothing loaded or carried, the range is still taken from the ammunition the weapon
        // is described with, unless the control setting is 1.
        if (!ammo && ControlSetting() != 1 && !description.filling.IsEmpty())
            ammo = Stuff::FindStuff(description.filling);
        if (ammo)
            best = std::max(best, description.GetRange(ammo));
    }
    return best;
}

// Asks as the brain itself, with a busy count of 0, over the slots of the last rebuild. Crew
// danger therefore rules out weapons here too, and a weapon with only a negative answer can still
// be returned.
eWeapon* eVehicleBrain::ChooseWeapon(const eSensorSubject& subject)
{
    eChoice choice;
    return ChooseGunSlot(subject, 0, choice, 0) ? choice.slot->weapon : nullptr;
}

void eVehicleBrain::OnSignal(int type, const Vector3& position, eEntity* source)
{
    eBrain::OnSignal(type, position, source);
    if (type != 6)
        return;
    if (XRnd::IsSyncedCurrent())
        XRndTagRing::Record("rnd:a.vehbrain.mdie");
    manDied = crewHit = true;
    // Separate statements fix the order of the two draws. The first sets the danger time, 10 to 30
    // s (0.5 gives 20000 ms); the second sets how long gunners stay off their posts, 1 to 2 s.
    const float u1 = float(XRnd::Current().Step()) / 16777216.0f;
    const float u2 = float(XRnd::Current().Step()) / 16777216.0f;
    dangerUntil = GetGameTime() + int32_t((10.0f + 20.0f * u1) * 1000.0f);
    StandDown(false, 1.0f + u2);
}

void eVehicleBrain::OnNotify(const eBrainEvent& event)
{
    // An event that comes before there is a root is dropped.
    if (event.code == 1 && m_root)
        m_root->SendEventParam(10, event.param);
}

void eVehicleBrain::Update()
{
    Weapon::eWeaponry& weaponry = owner->GetWeaponry();
    weaponSetStamp = weaponry.rebuildCounter;
    RefreshGunSlots();
    BuildTargets();
    eBrain::Update();
    // The base update can change the weapon set, and the slots would then point at weapons of the
    // old one. They must be rebuilt before the fire control follows those pointers.
    if (weaponry.rebuildCounter != weaponSetStamp) {
        weaponSetStamp = weaponry.rebuildCounter;
        RefreshGunSlots();
    }
    if (Scene::IsStarted() && weaponry.IsPresent() && MayOpenFire() && !targets.empty())
        FireControl();
}

void eVehicleBrain::RefreshGunSlots()
{
    BuildGunSlots();
    CheckCrewDanger();
}

void eVehicleBrain::BuildGunSlots()
{
    g_scratch = gunSlots;
    gunSlots.clear();
    const int32_t now = GetGameTime();
    const auto& weapons = owner->GetWeaponry().GetWeapons();
    for (eWeapon* weapon : weapons) {
        if (!weapon->CanAim())
            continue;
        eGunSlot slot;
        slot.weapon = weapon;
        Weapon::eAmmo& ammo = weapon->GetAmmo();
        const bool supplied = ammo.GetSupplyItem() && ammo.GetAmount() != 0;
        // The loaded kind goes in first, so it wins a tie against kinds from the box, because
        // ChooseGunSlot replaces its best only for a higher priority.
        if (supplied)
            slot.AddAmmoKind(ammo.GetStuff());
        const eStuffWeapon* description = weapon->GetDescription();
        // Loaded ammunition flagged as commanded keeps the box out of the slot, so the brain has
        // no other kind to switch to.
        if (!(supplied && (ammo.GetFlags() & Weapon::eAmmo::FlagCommanded)) && description &&
            !description->filling.IsEmpty()) {
            Inventory::eLocation search = Inventory::eLocation::AtBox(Inventory::GetBox(owner));
            // Repeated kinds return null, so each kind keeps the location of its first item. The
            // loaded kind keeps its default location even when the box holds more of it.
            while (search.NextMatchingItem(description->filling))
                if (eAmmoKind* kind = slot.AddAmmoKind(search.GetStuff()))
                    kind->location = search;
        }
        // The later source wins: a weapon seen for the first time waits 100 ms, a known one keeps
        // its old burst end, and a loaded game's value overrides both.
        slot.burstEnd = now + 100;
        for (const eGunSlot& old : g_scratch)
            if (old.weapon == weapon)
                slot.burstEnd = old.burstEnd;
        // A saved index can be -1, or lie past the end of the present weapon list; such entries
        // are ignored.
        for (const auto& [index, end] : loadedBursts)
            if (index >= 0 && size_t(index) < weapons.size() && weapons[size_t(index)] == weapon)
                slot.burstEnd = end;
        gunSlots.push_back(slot);
    }
    g_scratch.clear();
    // While no weapon can aim yet there are no slots, and the loaded burst ends must wait for the
    // first build that makes some.
    if (!gunSlots.empty())
        loadedBursts.clear();
}

void eVehicleBrain::CheckCrewDanger()
{
    const int32_t now = GetGameTime();
    // The phase comes from the unit's id, not from a draw: the timer is not
    // saved, and a loaded game must not draw where the saved one did not.
    if (!dangerCheck.TickPeriodic(0.5f, uint32_t(owner->GetSlotId())))
        return;
    const float threat = std::min(owner->GetSensor().GetThreatAt(owner->GetPosition(), false).human, 10.0f);
    const Entity::ePlacer& placer = owner->GetPlacer();
    int occupied = 0;
    for (const Entity::ePlacer::ePlace& place : placer.GetPlaces())
        if (place.occupant.Get())
            ++occupied;
    // A lone crewman of a vehicle with more seats: the crew is down to one.
    // A one-seat gun with its gunner is fully manned, not in danger.
    const bool alone = occupied == 1 && placer.GetPlaces().size() > 1;
    // Worked out afresh at each check, so the danger ends without any other reset. With
    // dangerUntil at 20000 the crew is still in danger at 19999 and, on that count, no longer at
    // 20000.
    crewInDanger = threat > 4.0f || now < dangerUntil || alone;
    if (crewInDanger)
        StandDown(true, 0.0f);
}

// With brainOnly, attacks ordered by other requesters go on. A hold of 0 drops the attack but
// leaves the gunners at their posts, as the periodic crew check does; a comrade's death passes a
// positive hold and covers every requester.
void eVehicleBrain::StandDown(bool brainOnly, float holdSeconds)
{
    for (eWeapon* weapon : owner->GetWeaponry().GetWeapons()) {
        if (brainOnly && weapon->GetRequester() != kRequesterBrain)
            continue;
        if (!GunnerWithoutRelief(*weapon))
            continue;
        weapon->Reset(1);
        if (holdSeconds > 0.0f)
            weapon->GetPlace().VacateGunners(holdSeconds);
    }
}

void eVehicleBrain::BuildTargets()
{
    targets.clear();
    if (!Scene::IsStarted() || (flags & kStateNoTargets))
        return;
    eSensor& sensor = owner->GetSensor();
    eSensorSubject* alert = sensor.GetExternal();
    // The external subject is left out here because it is added at the end; otherwise it could
    // stand in the list twice. The list takes no references, unlike crewThreats.
    for (eSensorSubject* subject : sensor.Subjects(eSensor::ST_THREAT))
        if (subject != alert && IsTargetValid(*subject))
            targets.push_back(subject);
    if (owner->GetWeaponry().IsPresent())
        eTargetSelector::SelectTargets(targets, *owner);
    // Inserted after the selection, so it skips both the validity test and the selector and is the
    // first subject the fire control looks at.
    if (alert)
        targets.insert(targets.begin(), alert);
}

// Goes through the free slots and keeps the ammunition answer with the highest priority. The
// choice holds pointers into gunSlots, so it is good only until the slots are next rebuilt.
bool eVehicleBrain::ChooseGunSlot(const eSensorSubject& subject, int busy, eChoice& choice, int mode)
{
    choice = eChoice();
    int best = -1;
    // The brain's own pass keeps the first catch-all answer (a negative
    // priority) for when nothing better comes: the fire control then skips
    // the subject with several guns or under the user, and a lone gun under
    // the AI still fires. Orders take only real answers.
    eChoice fallback;
    for (eGunSlot& slot : gunSlots) {
        if (slot.done)
            continue;
        eWeapon& weapon = *slot.weapon;
        if (weapon.HasTarget()) {
            const int32_t requester = weapon.GetRequester();
            if (requester == 1 || requester == 3)
                continue;
            // Its group is the aim slot it holds: the ones below the busy
            // count are firing or aiming for someone and keep at it.
            if (weapon.GetAimSlot() < busy)
                continue;
        }
        if (mode == 1) {
            // Measured from the weapon's aim point, not from the vehicle's position; a subject
            // exactly at full range counts as out of reach.
            const float range = weapon.GetRange();
            if (DistanceSquared(weapon.GetAimer().GetAimPoint(), subject.position) >= range * range)
                continue;
        }
        // Holds back only the brain's own choice; an order may still use these weapons while the
        // crew is in danger.
        if (mode == 0 && crewInDanger && GunnerWithoutRelief(weapon))
            continue;
        int32_t chain = 0;
        if (weapon.GetAimer().CheckAim(eTarget(subject.position), chain, 0) ==
            Weapon::eWeaponAimer::NotAimedAtLimit)
            continue;
        Weapon::eAmmo& ammo = weapon.GetAmmo();
        if (!ammo.GetSupplyItem()) {
            // Taken as it is: an earlier slot's answer and location are not
            // this weapon's.
            choice = eChoice();
            choice.slot = &slot;
            return true;
        }
        for (eAmmoKind& kind : slot.ammoKinds) {
            if (!kind.stuff)
                break;
            // Under direct control the brain does not change ammunition, so only the loaded kind
            // is considered.
            if (mode == 0 && kind.stuff != ammo.GetStuff() && IsDirectlyControlled())
                continue;
            const eTargetSelectAmmoChoice* answer =
                eTargetSelectAmmo::eQuery(&weapon, kind.stuff, owner, &subject).Choose();
            // Only a strictly higher priority replaces the best, so the first of equals stays:
            // with 2, 5 and 5 the second entry is chosen. Starting from -1 lets a priority of 0
            // count.
            if (answer && answer->priority >= 0 && answer->priority > best) {
                best = answer->priority;
                choice.slot = &slot;
                choice.answer = answer;
                choice.location = &kind.location;
            } else if (answer && answer->priority < 0 && mode == 0 && !fallback.slot) {
                fallback.slot = &slot;
                fallback.answer = answer;
                fallback.location = &kind.location;
            }
        }
    }
    if (!choice.slot)
        choice = fallback;
    return choice.slot != nullptr;
}

bool eVehicleBrain::IsEngaged(const eSensorSubject& subject) const
{
    // Engagement is matched by actor, so a subject without a live one never counts as engaged and
    // comes up again at each pass.
    const eActor* unit = subject.LiveActor();
    if (!unit)
        return false;
    for (const eGunSlot& slot : gunSlots)
        if (slot.weapon->GetTarget().GetActor() == unit)
            return true;
    return false;
}

void eVehicleBrain::FireControl()
{
    // Stays negative unless this pass finds its first subject out of range, in which case it
    // becomes that weapon's range.
    lookDistance = -1.0f;
    const int32_t now = GetGameTime();
    for (eGunSlot& slot : gunSlots) {
        eWeapon& weapon = *slot.weapon;
        if (weapon.HasFlag(eWeapon::FlagBurstFinished) && weapon.GetDescription() &&
            weapon.GetDescription()->HasFlag(eStuffWeapon::FlagAutomatic)) {
            weapon.SetFlag(eWeapon::FlagBurstFinished, false);
            // The pause lasts 200 to 700 ms; a draw of 0.5 gives 450 ms. Clearing the flag first
            // means one finished burst draws one pause.
            slot.burstEnd = now + int32_t((0.2f + U("rnd:a.vehbrain.at.burst_end") / 2.0f) * 1000.0f);
        }
        // The brain's own attack on a ready weapon is let go at every pass:
        // a gun kept aiming between bursts holds its aim slot, so it stays
        // busy, and the burst due once the pause is over never came (and
        // after a finished burst, which has reset the weapon already, this
        // has nothing to let go).
        if (weapon.GetRequester() == kRequesterBrain && weapon.IsReady())
            weapon.Reset(1);
    }
    const bool several = gunSlots.size() >= 2;
    bool first = true;
    eGunSlot* rememberedSlot = nullptr;
    eSensorSubject* rememberedSubject = nullptr;
    // Busy is the run of set bits from bit 0 upwards: a mask of binary 1011 gives 2, so aim slots
    // 0 and 1 are busy and slot 3 is not. It is read again for each subject, since attacks ordered
    // earlier in the loop may change the mask.
    for (eSensorSubject* subject : targets) {
        if (IsEngaged(*subject))
            continue;
        // The weapons holding the lowest aim slots are busy: without this a
        // gun in the middle of a burst at one subject was turned onto the
        // next one at the following pass, and its bursts never ended.
        const int busy = std::countr_one(owner->GetWeaponry().AimSlotMask());
        eChoice choice;
        if (!ChooseGunSlot(*subject, busy, choice, 0))
            continue;
        if ((several || ControlSetting() == 1) && choice.answer && choice.answer->priority < 0)
            continue;
        bool mark = true;
        eGunSlot& slot = *choice.slot;
        eWeapon& weapon = *slot.weapon;
        Weapon::eAmmo& ammo = weapon.GetAmmo();
        if (choice.answer && choice.location) {
            const eStuff* wanted = nullptr;
            // The kind is recognised by the address of its location, so the choice must point into
            // this very slot and not at a copy.
            for (const eAmmoKind& kind : slot.ammoKinds)
                if (&kind.location == choice.location)
                    wanted = kind.stuff;
            if (wanted && wanted != ammo.GetStuff() && choice.location->GetItem()) {
                // The loading works on a copy, so the location listed in the slot stays as it was
                // built.
                Inventory::eLocation from = *choice.location;
                ammo.LoadFrom(from);
            }
        }
        // Mode and range are read after the loading above, which may have changed the ammunition.
        // A weapon without a supply item is only ever aimed.
        const int32_t mode = ammo.GetSupplyItem() ? kAttackLongBurst : kAttackAimOnly;
        const float range = weapon.GetRange();
        const eTarget position(subject->position);
        bool done = false;
        // Only the first subject that got a weapon goes through these tests. If it is out of range
        // no attack is ordered, yet the slot still counts as used for the rest of the pass.
        if (first) {
            if (DistanceSquared(owner->GetPosition(), subject->position) >= range * range) {
                lookDistance = range;
                retargetDelay.Stop();
                done = true;
            } else if (ammo.GetFlags() & kAmmoLoadingOrRecovering) {
                weapon.Attack(position, kAttackAimOnly, kRequesterBrain);
                retargetDelay.Stop();
                done = true;
            }
        }
        // With a burst end of 12450 the gun only aims at 12400 and may fire from 12450 on. A burst
        // end of 0 means aiming only.
        if (!done && (slot.burstEnd == 0 || slot.burstEnd > now)) {
            // Between bursts the gun keeps aiming.
            weapon.Attack(position, kAttackAimOnly, kRequesterBrain);
            done = true;
        }
        // A weapon that needs 500 ms or more to be ready is left alone; with less to go, the
        // attack is ordered ahead of time.
        if (!done && !weapon.IsReady() && ammo.GetRemainingTime() >= 500)
            done = true;
        if (!done) {
            eTarget aim;
            if (mode == kAttackAimOnly)
                aim = position;
            else
                eTargetSelector::ChooseAimPoint(aim, false, weapon, *subject, choice.answer);
            if (!aim.IsNone()) {
                lastAttackTime = now;
                weapon.Attack(aim, mode, kRequesterBrain);
                retargetDelay.Stop();
            } else {
                // Without an aim point the slot stays free for a later subject. The pair is
                // remembered, and a later failure replaces an earlier one.
                mark = false;
                rememberedSlot = &slot;
                rememberedSubject = subject;
                // Armed once, 2 to 4 s ahead (a draw of 0.25 gives 2500 ms). Further failures
                // neither push the deadline back nor draw again.
                if (first && !retargetDelay.IsArmed())
                    retargetDelay.SetDeadline(now +
                                              int32_t((2.0f + 2.0f * U("rnd:a.vehbrain.at.dtr")) * 1000.0f));
            }
        }
        first = false;
        if (mark)
            slot.done = true;
    }
    // The gun that found no aim point is at least turned towards the subject's position, unless a
    // later subject took it or another gun is now on this one.
    if (rememberedSlot && !IsEngaged(*rememberedSubject) && !rememberedSlot->done)
        rememberedSlot->weapon->Attack(eTarget(rememberedSubject->position), kAttackAimOnly, kRequesterBrain);
    // ChooseGunSlot skips slots marked done, so a mark left behind would hide the gun from orders
    // and from the next caller.
    for (eGunSlot& slot : gunSlots)
        slot.done = false;
}

void eVehicleBrain::Quant()
{
    Weapon::eWeaponry& weaponry = owner->GetWeaponry();
    // The flag is read here and not cleared: the fire control does that when it sets the pause.
    // One finished burst is reason enough to ask.
    for (const eWeapon* weapon : weaponry.GetWeapons())
        if (weapon->HasFlag(eWeapon::FlagBurstFinished)) {
            RequestRethink();
            break;
        }
    if (AiMove().mode == eMoveControl::ModeEnable) {
        // The lookup gives a negative index when there is no such flag; the threats are then
        // cleared but none collected.
        const int emit = eActor::FindAbleFlag(eTag("emit_crew_on_injure"));
        UpdateCrewThreats(emit >= 0 && owner->HasFlag(emit));
    }
    if (HasDefinitionTag(*owner, "cannon")) {
        const int32_t now = GetGameTime();
        const bool busy = owner->IsLinked() || weaponry.IsManual() || !owner->IsOperatable() ||
                          HasQueuedOrders();
        // Anything that keeps the cannon busy restarts the idle count, so the 4 s run from the
        // last busy quant.
        if (busy)
            cannonIdleSince = now;
        if (now - cannonIdleSince >= 4000) {
            // Restarting the count keeps the orders from being added at every quant: idle since
            // 10000, they come at 14000 and, if it is still idle, at 18000.
            cannonIdleSince = now;
            owner->AddOrder(Order::eCannonState::New(0), eActor::OrderMode{1, 0});
            owner->AddOrder(Order::eCannonState::New(0), eActor::OrderMode{2, 0});
        }
    }
    eBrain::Quant();
}

void eVehicleBrain::UpdateCrewThreats(bool collect)
{
    ClearThreats();
    crewHit = false;
    const Entity::ePlacer& placer = owner->GetPlacer();
    const auto& places = placer.GetPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
        eActor* occupant = eActor::Cast(places[i].occupant.Get());
        if (!occupant || !occupant->GetBrain() || !(occupant->GetBrain()->flags & FlagInjured))
            continue;
        if (placer.IsPlaceTaken(int(i))) {
            // Each injured crewman in a taken place costs one draw and overwrites dangerUntil with
            // 10 to 20 s from now, so the last one in seat order decides.
            dangerUntil = GetGameTime() + int32_t((10.0f + 10.0f * U("rnd:a.vehbrain.upd_ca")) * 1000.0f);
            crewHit = true;
        }
        if (collect)
            for (eSensorSubject* subject : occupant->GetSensor().Subjects(eSensor::ST_THREAT))
                if (subject->HasRelation(eSensorSubject::RF_INJURED)) {
                    // The list outlives this call, so each entry takes its own reference, which
                    // ClearThreats gives back.
                    subject->AddRef();
                    crewThreats.push_back(subject);
                }
    }
    const Vector3 at = owner->GetPosition();
    // Nearest first. The stable sort leaves equally distant subjects in seat order, so the result
    // does not depend on how the library sorts.
    std::stable_sort(crewThreats.begin(), crewThreats.end(), [&](const eSensorSubject* a, const eSensorSubject* b) {
        return DistanceSquared(a->position, at) < DistanceSquared(b->position, at);
    });
}

// ---- text and checksum

void eVehicleBrain::WriteSyncState(eSyncer& syncer) const
{
    eBrain::WriteSyncState(syncer);
    // What the next fire-control pass and crew check read.
    std::vector<int32_t> words;
    for (const eGunSlot& slot : gunSlots)
        words.push_back(slot.burstEnd);
    words.push_back(retargetDelay.GetDeadline());
    words.push_back(dangerCheck.GetDeadline());
    words.push_back(dangerUntil);
    words.push_back(cannonIdleSince);
    // The first four bits are the ones the saved game writes; looking around is added here because
    // its text form has a keyword of its own.
    words.push_back(int32_t((crewInDanger ? 1 : 0) | (crewHit ? 2 : 0) | (manDied ? 4 : 0) |
                            (lastEnemyValid ? 8 : 0) | (lookAround ? 16 : 0)));
    if (eSyncer::IsTracing())
        for (size_t i = 0; i < words.size(); ++i)
            eSyncer::Trace("eVehicleBrain", int(i), "gunnery", words[i]);
    for (int32_t word : words) {
        // Written byte by byte, lowest first, so the checksum input is the same whatever the
        // machine's byte order: 0x01020304 goes out as 04 03 02 01.
        uint8_t* at = syncer.Reserve(4);
        for (int i = 0; i < 4; ++i)
            *at++ = uint8_t(uint32_t(word) >> (8 * i));
    }
}

bool eVehicleBrain::LoadOwnBlock(int32_t id, eSDLReader& reader)
{
    if (id == kKwLookAround) {
        lookAround = reader.ReadFloat() != 0.0f;
        lookAroundGiven = true;
        return true;
    }
    if (id != kKwGunnery)
        return false;
    const int32_t count = reader.ReadInteger();
    if (count < 0 || count > 64)
        reader.RaiseError("eVehicleBrain", __LINE__, "Wrong gun slot count");
    loadedBursts.clear();
    for (int32_t i = 0; i < count; ++i) {
        // Read in its own statement, because the order in which two reads in one argument list run
        // is not fixed.
        const int32_t index = reader.ReadInteger();
        loadedBursts.emplace_back(index, reader.ReadInteger());
    }
    // The values carry no names, so from here on the reads must keep exactly the order in which
    // SaveOwnBlocks writes them.
    retargetDelay.SetDeadline(reader.ReadInteger());
    dangerCheck.SetDeadline(reader.ReadInteger());
    dangerUntil = reader.ReadInteger();
    cannonIdleSince = reader.ReadInteger();
    const int32_t bits = reader.ReadInteger();
    crewInDanger = (bits & 1) != 0;
    crewHit = (bits & 2) != 0;
    manDied = (bits & 4) != 0;
    lastEnemyValid = (bits & 8) != 0;
    lookDistance = reader.ReadFloat();
    lastEnemyPosition.x = reader.ReadFloat();
    lastEnemyPosition.y = reader.ReadFloat();
    lastEnemyPosition.z = reader.ReadFloat();
    lastEnemyRadius = reader.ReadFloat();
    // The root's run state follows when the brain had a "vehicle" root;
    // it is handed over once the root is made.
    loadedRoot.reset();
    if (!reader.Peek(SDL::kBlockEnd)) {
        loadedRoot = std::make_unique<eVS_Root::eSaved>();
        eVS_Root::ReadState(reader, *loadedRoot);
    }
    // The slots are built again at the next update (the weapons may not
    // aim yet while the scene loads); each burst then ends where it did.
    gunSlots.clear();
    return true;
}

void eVehicleBrain::SaveOwnBlocks(eSDLWriter& writer, bool game) const
{
    // Gun state belongs to a saved game only; other kinds of text get no gunnery block from here.
    if (!game)
        return;
    const auto& weapons = owner ? owner->GetWeaponry().GetWeapons() : std::vector<eWeapon*>();
    writer.OpenBlock(kKwGunnery);
    writer.WriteInteger(int32_t(gunSlots.size()));
    for (const eGunSlot& slot : gunSlots) {
        const auto at = std::find(weapons.begin(), weapons.end(), slot.weapon);
        // Pointers mean nothing after a load, so the weapon's place in the list stands for it. A
        // weapon no longer listed is written as -1, which the rebuild skips.
        writer.WriteInteger(at == weapons.end() ? -1 : int32_t(at - weapons.begin()));
        writer.WriteInteger(slot.burstEnd);
    }
    writer.WriteInteger(retargetDelay.GetDeadline());
    writer.WriteInteger(dangerCheck.GetDeadline());
    writer.WriteInteger(dangerUntil);
    writer.WriteInteger(cannonIdleSince);
    writer.WriteInteger(int32_t((crewInDanger ? 1 : 0) | (crewHit ? 2 : 0) | (manDied ? 4 : 0) | (lastEnemyValid ? 8 : 0)));
    writer.WriteFloatExact(lookDistance);
    writer.WriteFloatExact(lastEnemyPosition.x);
    writer.WriteFloatExact(lastEnemyPosition.y);
    writer.WriteFloatExact(lastEnemyPosition.z);
    writer.WriteFloatExact(lastEnemyRadius);
    // The root's state is optional and has to come last, since the reader tells that it is there
    // by the block not having ended.
    if (const auto* root = dynamic_cast<const eVS_Root*>(m_root); root && root->ran)
        root->SaveState(writer);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eVehicleBrain::DescribeOwnProperties(const eBrain* prototype)
{
    const auto* base = dynamic_cast<const eVehicleBrain*>(prototype);
    // The value to compare with is the prototype's, or the tag's answer without one; only a
    // difference from it is marked as saved.
    const bool fallback = base ? base->lookAround : (owner && HasDefinitionTag(*owner, "tank"));
    const bool before = lookAround;
    // A value set or changed here counts as given, so a later Bind does not replace it by the
    // tag's answer.
    if (DDA::PropertyBoolAttr("look_around", lookAround, DDA::eAttributes(DDA::eAttributes::Saved, lookAround != fallback)) ||
        lookAround != before)
        lookAroundGiven = true;
}

void RegisterVehicleBrain()
{
    RegisterBrainKeyword(g_kwLookAround, "LookAround", kKwLookAround);
    RegisterBrainKeyword(g_kwGunnery, "VehicleGunnery", kKwGunnery);
    // The brain kinds go "human", "airborne", "vehicle"; the roots follow the soldier's.
    RegisterAirborneBrain();
    RegisterBrain(g_vehicle, "vehicle", []() -> eBrain* { return new eVehicleBrain(); });
    // Lets the talk code ask about targets without knowing this class. A vehicle with no brain, or
    // with one of another kind, answers false, because the cast then gives null.
    TalkServices().vehicleHasTarget = [](const eActor& vehicle) {
        const auto* brain = dynamic_cast<const eVehicleBrain*>(vehicle.GetBrain());
        return brain && !brain->targets.empty() && brain->targets.front() != nullptr;
    };
    RegisterAnimalRoot();
    RegisterAirborneRoot();
    RegisterVehicleRoot();
}

} // namespace Actor
