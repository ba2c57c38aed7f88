/*
 * Runs a mounted weapon: its item, its ammunition, its target and the burst it has been told to
 * fire. SetItem gives the weapon its description and remakes the aimer and shooter through the
 * installed factories. AimAt and Attack then go through SetTarget, which resets the old request
 * before taking the new target and an aim slot from the mount's owner. Quant ends the request when
 * the target has let go by itself or the shooter's count reaches the shot goal. Saved state may
 * arrive before the item or the target's actor exists, so it is kept until SetItem or
 * LinkLoadedTargets can apply it.
 */
#include "units/weapons/eWeapon.h"

#include "core/XRnd.h"
#include "entity/eSkeleton.h"
#include "core/eCRC32.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "units/actor/eActor.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponPlace.h"
#include "scene/eSceneIds.h"

#include <utility>
#include <vector>

namespace Actor {

namespace Weapon {

// Read by the aim-only requests: a shooter waiting for its actor's fire
// state keeps the target it has.
Core::eConsoleVarInt g_autoLockTarget("g_autoLockTarget", 0, "aim-only requests keep a locked target");

// Slots are reused from the bottom: a mask of binary 1011 gives slot 2.
int16_t LowestFreeSlot(uint32_t mask)
{
    // The count of consecutive set bits from bit 0; all 32 taken leaves none
    // (a shift by 32 would set no bit, or a wrong one).
    for (int16_t slot = 0; slot < 32; ++slot)
        if ((mask & (1u << slot)) == 0)
            return slot;
    return eWeapon::kNoAimSlot;
}

namespace {

// While a factory is null, CreateAimer and CreateShooter make the plain base classes. A factory
// set later reaches an existing weapon only when SetItem remakes its aimer and shooter.
eAimerFactory g_aimerFactory = nullptr;
eShooterFactory g_shooterFactory = nullptr;

} // namespace

void SetAimerFactory(eAimerFactory factory)
{
    g_aimerFactory = factory;
}

void SetShooterFactory(eShooterFactory factory)
{
    g_shooterFactory = factory;
}

void eWeaponAimer::Refresh()
{
    eActor* actor = m_weapon.GetActor();
    const eTag& bone = m_weapon.GetPlace().linkBone;
    eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
    // Looked up again from the actor's present skeleton. Without an actor, a skeleton or a bone
    // name the aim bone becomes null, and CanFire then refuses.
    SetAimBone(skeleton && !bone.IsEmpty() ? skeleton->FindBone(bone) : nullptr);
}

void WriteTimeLeft(eSDLWriter& writer, int32_t deadline)
{
    const int32_t now = eQuantControl::Instance().GetGameTime();
    // Saved as time left, because the clock may stand elsewhere after a load: a deadline of 5200
    // written at 5000 gives 200, and eSavedNumbers::Deadline read at 300 makes it 500. Zero stands
    // for no deadline, and one already past is written the same way.
    writer.WriteInteger(deadline != 0 && deadline > now ? deadline - now : 0);
}

void WriteVector(eSDLWriter& writer, const Vector3& v)
{
    writer.WriteFloatExact(v.x);
    writer.WriteFloatExact(v.y);
    writer.WriteFloatExact(v.z);
}

void eSavedNumbers::Read(eSDLReader& reader)
{
    // The whole block is taken in at once, without knowing what the numbers mean, so it can wait
    // for the aimer or shooter that will read them. The block's end is only peeked at and is left
    // for the caller to consume.
    m_values.clear();
    m_next = 0;
    m_where = reader.CurrentLexer().Location();
    while (!reader.Peek(SDL::kBlockEnd)) {
        if (reader.Peek(SDL::kInteger))
            m_values.push_back(double(reader.ReadInteger()));
        else
            m_values.push_back(double(reader.ReadFloat()));
    }
}

double eSavedNumbers::Next()
{
    // Too few numbers is a fatal error naming the place in the file. Numbers left over are not
    // noticed here, so each LoadState must read just what its SaveState wrote, in the same order.
    if (m_next >= m_values.size())
        Core::RaiseFatalErrorFormat("eWeapon", __LINE__,
                                    Core::format("%1%: a weapon's saved state has %2% numbers, more were expected") %
                                        m_where % m_values.size());
    return m_values[m_next++];
}

int32_t eSavedNumbers::Int()
{
    return int32_t(Next());
}

float eSavedNumbers::Float()
{
    return float(Next());
}

Vector3 eSavedNumbers::Vector()
{
    // Read in separate statements to fix the order x, y, z; as arguments of one constructor call
    // they could be evaluated in any order.
    Vector3 v;
    v.x = Float();
    v.y = Float();
    v.z = Float();
    return v;
}

int32_t eSavedNumbers::Deadline()
{
    const int32_t left = std::max(Int(), 0);
    return left > 0 ? eQuantControl::Instance().GetGameTime() + left : 0;
}

void eWeaponAimer::SaveState(eSDLWriter& writer) const
{
    writer.WriteInteger(state);
}

void eWeaponAimer::LoadState(eSavedNumbers& saved)
{
    state = saved.Int();
}

void eShooter::SaveState(eSDLWriter& writer) const
{
    writer.WriteInteger(shotCount);
    writer.WriteInteger(firing ? 1 : 0);
    writer.WriteInteger(holdFire ? 1 : 0);
    writer.WriteInteger(waitingForFireState ? 1 : 0);
}

void eShooter::LoadState(eSavedNumbers& saved)
{
    shotCount = saved.Int();
    firing = saved.Bool();
    holdFire = saved.Bool();
    waitingForFireState = saved.Bool();
}

eWeaponAimer* CreateAimer(eWeapon& weapon)
{
    return g_aimerFactory ? g_aimerFactory(weapon) : new eWeaponAimer(weapon);
}

void eShooter::Update(bool trigger)
{
    eAmmo& ammo = m_weapon.GetAmmo();
    const bool busy = ammo.IsBusy();
    const bool rounds = ammo.GetAmount() > 0;
    if (trigger == firing || busy) {
        // While loading the firing state stays as it is.
        if (!trigger)
            return;
    } else if (!trigger || rounds) {
        firing = trigger;
        if (!trigger)
            return;
    }
    // Reached only with the trigger held: an empty weapon that is not already busy asks for a
    // reload on every such call. A release returns earlier and so never starts one.
    if (!rounds && !busy)
        ammo.AutoReload();
}

bool eShooter::CanFire() const
{
    return m_weapon.GetAimer().GetAimBone() && m_weapon.IsReady() && m_weapon.GetAmmo().GetAmount() > 0 &&
           m_weapon.CanAim();
}

eShooter* CreateShooter(eWeapon& weapon)
{
    return g_shooterFactory ? g_shooterFactory(weapon) : new eShooter(weapon);
}

} // namespace Weapon

eWeapon::eWeapon(Weapon::ePlace& place)
    : m_aimer(Weapon::CreateAimer(*this)), m_shooter(Weapon::CreateShooter(*this)), m_place(place)
{
    name = place.GetName();
    m_actor = place.GetActor();
}

Weapon::eAmmo& eWeapon::GetAmmo() const
{
    return m_ammo ? *m_ammo : Weapon::eBulletAmmo::SharedEmpty();
}

namespace {
// The weapons loaded with a target still to link.
std::vector<eWeapon*>& WaitingForTargets()
{
    // Holds raw pointers. A weapon is listed while its m_loadedTargetId is not 0xffff; the
    // destructor, LoadState and LinkLoadedTargets all rely on the two agreeing.
    static std::vector<eWeapon*> waiting;
    return waiting;
}
} // namespace

eWeapon::~eWeapon()
{
    if (m_loadedTargetId != 0xffff)
        std::erase(WaitingForTargets(), this);
    GiveAimSlot();
    // The shared empty ammunition belongs to no single weapon and must not be deleted. Setting
    // m_ammo to null lets GetAmmo answer with the shared one while the shooter and aimer are torn
    // down.
    if (m_ammo && m_ammo != &Weapon::eBulletAmmo::SharedEmpty())
        delete m_ammo;
    m_ammo = nullptr;
    m_shooter.reset();
    m_aimer.reset();
    if (m_item && HasFlag(FlagOwnsItem)) {
        Inventory::eItem* item = m_item;
        // Forgotten before it is destroyed, so that a Release for this item arriving meanwhile
        // finds no match and does nothing.
        m_item = nullptr;
        item->DestroyEntity();
        delete item;
    }
    m_target.Clear();
}

void eWeapon::Release(Inventory::eItem* item)
{
    if (item != m_item)
        return;
    if (m_ammo && m_ammo->GetWeapon())
        m_ammo->OnItemLeaving();
    m_item = nullptr;
}

void eWeapon::OnItemRemoved()
{
    if (m_ammo && m_ammo->GetWeapon())
        m_ammo->OnItemLeaving();
    // The weapon lets go of the item before the place is told, so the place finds it already
    // without one. Release does not tell the place at all.
    Inventory::eItem* item = m_item;
    m_item = nullptr;
    if (item)
        m_place.OnWeaponRemoved(*item);
}

void eWeapon::SetItem(Inventory::eItem* item, bool owned)
{
    m_item = item;
    SetFlag(FlagOwnsItem, owned);
    // The description has to be set before the factories run, since they are handed this weapon.
    // Parameters and ammunition are filled in only where missing, and the saved state comes last
    // because it needs the new aimer and shooter.
    m_description = item ? eStuffWeapon::FromStuff(item->GetStuff()) : nullptr;
    m_aimer.reset(Weapon::CreateAimer(*this));
    m_shooter.reset(Weapon::CreateShooter(*this));
    if (!m_params && m_description)
        m_params = eRefPtr<eStuffWeapon::eParamsByAmmo>(const_cast<eStuffWeapon::eParamsByAmmo*>(&m_description->GetParamsList()));
    EnsureAmmo(m_description ? m_description->typeWord : eTag());
    if (owned && item)
        item->SetHolder(this);
    ApplySavedState();
}

void eWeapon::CopyItemFrom(const eWeapon& source)
{
    if (!source.m_item)
        return;
    SetItem(source.m_item->Clone(false), true);
    // Replaces the list SetItem has just shared, so this must follow it. The copy gets a clone of
    // its own, and later changes to either weapon's private list do not reach the other.
    if (source.HasPrivateParams())
        m_params = eRefPtr<eStuffWeapon::eParamsByAmmo>::Adopt(source.m_params->Clone());
}

bool eWeapon::HasPrivateParams() const
{
    // Told by identity, not content: an unchanged clone still counts as private.
    return m_params && m_description && m_params.Get() != &m_description->GetParamsList();
}

void eWeapon::SetPrivateParams(bool on)
{
    if (!m_description || on == HasPrivateParams())
        return;
    // The description's list is shared, so it has to be cloned before one weapon's values may be
    // changed. Switching back drops the private list with its changes.
    if (on)
        m_params = eRefPtr<eStuffWeapon::eParamsByAmmo>::Adopt(m_description->GetParamsList().Clone());
    else
        m_params = eRefPtr<eStuffWeapon::eParamsByAmmo>(const_cast<eStuffWeapon::eParamsByAmmo*>(&m_description->GetParamsList()));
}

void eWeapon::SetActor(eActor* actor)
{
    m_actor = actor;
    m_aimer->Refresh();
    m_shooter->Refresh();
}

void eWeapon::RefreshAimer()
{
    if (m_actor)
        m_aimer->Refresh();
}

void eWeapon::EnsureAmmo(const eTag& kind)
{
    if (m_ammo)
        return;
    // The order of the tests matters: a throwing weapon gets ammunition of its own even when its
    // description names no filling. The shared empty one is only for other described weapons
    // without a filling.
    if (kind == eTag(eStuffWeapon::kFlame))
        m_ammo = new Weapon::eFlamethrowerAmmo(this);
    else if (kind == eTag(eStuffWeapon::kThrowing))
        m_ammo = new Weapon::eBulletAmmo(this);
    else if (m_description && m_description->filling.IsEmpty())
        m_ammo = &Weapon::eBulletAmmo::SharedEmpty();
    else
        m_ammo = new Weapon::eBulletAmmo(this);
}

bool eWeapon::CanAim() const
{
    return m_place.HasFlag(Weapon::ePlace::FlagAim) && m_aimer->HasController();
}

bool eWeapon::IsReady() const
{
    return !m_ammo || !m_ammo->IsBusyOrTimed();
}

bool eWeapon::IsThrowing() const
{
    return m_description && m_description->IsKind(eStuffWeapon::kThrowing);
}

const eStuffWeapon::eStuffWeaponParams& eWeapon::GetParams() const
{
    static const eStuffWeapon::eStuffWeaponParams none;
    if (!m_params)
        return m_description ? m_description->GetDefaultParams() : none;
    eStuff* ammo = m_ammo ? m_ammo->GetStuff() : nullptr;
    const eStuffWeapon::eStuffWeaponParams* set = m_params->Find(ammo ? ammo->allTags : eTags());
    // The default set is dereferenced unchecked, so every parameter list must have one. The result
    // points into the list and must not be kept across SetPrivateParams.
    return set ? *set : *m_params->defaultSet;
}

float eWeapon::GetRange() const
{
    if (IsThrowing() && m_description) {
        eStuff* ammo = m_ammo ? m_ammo->GetStuff() : nullptr;
        if (ammo && ammo->allTags.Contains(eTag("throwable")))
            return m_description->GetRange(ammo);
    }
    return GetParams().aimRange;
}

float eWeapon::GetReachTo(const eEntity* entity) const
{
    return GetRange() + (entity ? entity->GetSize() : 0.0f);
}

void eWeapon::TakeAimSlot()
{
    // Gives back the old slot first, so a weapon never holds two. With no owner or all 32 slots
    // taken it goes on without one.
    GiveAimSlot();
    Weapon::eMountOwner* owner = m_place.GetOwner();
    if (!owner)
        return;
    uint32_t& mask = owner->AimSlotMask();
    m_aimSlot = Weapon::LowestFreeSlot(mask);
    if (m_aimSlot != kNoAimSlot)
        mask |= 1u << m_aimSlot;
}

void eWeapon::GiveAimSlot()
{
    if (m_aimSlot == kNoAimSlot)
        return;
    if (Weapon::eMountOwner* owner = m_place.GetOwner())
        owner->AimSlotMask() &= ~(1u << m_aimSlot);
    m_aimSlot = kNoAimSlot;
}

void eWeapon::Reset(int full)
{
    GiveAimSlot();
    if (!m_target.IsNone())
        m_target.Clear();
    SetFlag(FlagFiringRequested | FlagNoAmmoUse, false);
    m_requester = 0;
    m_fireMode = 0;
    m_shotGoal = 0;
    m_aimer->Reset(full);
    // With 0, as SetTarget calls it, only the request is dropped: the shooter keeps its firing
    // state, and SetTarget decides about the message itself. Any other value also releases the
    // trigger, though eShooter::Update leaves the firing state alone while the ammunition is busy.
    if (full == 0)
        return;
    SetFlag(FlagSniperView, false);
    m_shooter->Update(false);
    m_shooter->holdFire = false;
    if (m_actor)
        m_actor->SendMessage(35);
}

void eWeapon::SetTarget(const eTarget& target)
{
    // Taken before Reset clears the old target, so the actor hears only of a real change. The
    // argument must not be the weapon's own m_target, which Reset would clear before the copy.
    const bool before = CanAim() && HasTarget();
    Reset(0);
    m_target = target;
    TakeAimSlot();
    m_aimer->Restart();
    if ((CanAim() && HasTarget()) != before && m_actor)
        m_actor->SendMessage(35);
    // An actor stepped for nothing else (a gun without a brain) is stepped
    // while it holds the target.
    if (m_actor)
        m_actor->UpdateQuantState();
}

void eWeapon::AimAt(const eTarget& target)
{
    if (target.IsNone()) {
        Reset(1);
        return;
    }
    if (Weapon::g_autoLockTarget.value != 0 && m_shooter->IsWaitingForFireState())
        return;
    SetTarget(target);
    // Set after SetTarget, whose Reset zeroes all three. A shot goal of 0 means that Quant never
    // ends the request by counting shots.
    m_requester = 1;
    m_fireMode = 0;
    m_shotGoal = 0;
}

void eWeapon::Attack(const eTarget& target, int32_t mode, int32_t requester)
{
    if (!CanAim())
        return;
    if (target.IsNone()) {
        Reset(1);
        return;
    }
    SetTarget(target);
    SetFlag(FlagBurstFinished, false);
    m_fireMode = mode;
    m_requester = requester;
    // The goal is an absolute count, because shotCount runs on between bursts: at 12 shots fired,
    // a burst of 3 sets it to 15.
    m_shotGoal = m_shooter->shotCount;
    const eFloatSpread* burst = nullptr;
    float c = 0.0f;
    switch (mode) {
    case 1:
        c = 1.0f;
        break;
    case 2:
    case 3:
        if (m_description)
            burst = &m_description->GetBurst(mode == 3);
        break;
    case 4: {
        const Vector3 muzzle = m_aimer->GetMuzzlePoint();
        const Vector3 point = m_target.GetAimPoint();
        const float dx = point.x - muzzle.x, dy = point.y - muzzle.y, dz = point.z - muzzle.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float range = GetRange();
        // With a factor of 0.5 and a range of 1000, a target within 500 gets the same burst as
        // mode 3, one within 1000 that of mode 2, and one farther off a single shot. Squares are
        // compared to spare the root.
        const float k = m_description ? m_description->GetBurstRangeKoef() : 0.5f;
        if (m_description && d2 <= (k * range) * (k * range))
            burst = &m_description->GetBurst(true);
        else if (m_description && d2 <= range * range)
            burst = &m_description->GetBurst(false);
        else
            c = 1.0f;
        break;
    }
    case 5:
        m_shotGoal = 0;
        return;
    default:
        c = 0.0f;
        break;
    }
    if (burst) {
        if (burst->spread == 0.0f) {
            c = burst->centre + 0.5f;
        } else {
            // The burst size is drawn without a call-site tag.
            const uint32_t r = XRnd::Current().Step();
            // For r from 0 to 16777215 the factor runs from just above -1 to just below 1. The 0.5
            // added rounds to nearest when the fraction is cut later: centre 5 and spread 2 give 3
            // to 7 shots. A spread of zero draws nothing and leaves the random sequence where it
            // was.
            c = burst->centre + burst->spread * (float(int32_t(r) - 8388608) + 0.5f) * (1.0f / 8388608.0f) + 0.5f;
        }
    }
    if (m_description && m_description->HasFlag(eStuffWeapon::FlagAutomatic)) {
        if (m_actor)
            m_actor->ApplyDifficultyFactor(5, c);
        // At least one shot is always asked for: 3.7 gives 3, and 0.4 gives 1. A weapon that is
        // not automatic adds one, whatever the burst came to.
        m_shotGoal += c >= 1.0f ? int32_t(c) : 1;
    } else {
        m_shotGoal += 1;
    }
}

void eWeapon::Quant()
{
    // The target can let go by itself when its actor changes or dies; the slot still held shows
    // that the request has yet to be ended. This reset also zeroes the shot goal, so the check
    // below does not report a finished burst.
    if (m_target.IsNone() && m_aimSlot != kNoAimSlot)
        Reset(1);
    // The thrower-hand weapon rides on a place that may have a weapon of its
    // own: the place's motion is sampled once a quant, by that weapon.
    if (!m_place.GetWeapon() || m_place.GetWeapon() == this)
        m_place.UpdateAccuracy(m_aimer->GetAimBone());
    if (m_ammo && m_ammo->GetWeapon())
        m_ammo->Quant();
    if (m_shotGoal != 0 && m_shooter->shotCount >= m_shotGoal) {
        Reset(1);
        // Set after the reset and kept until the next Attack clears it.
        SetFlag(FlagBurstFinished, true);
        m_shotGoal = 0;
    }
}

void eWeapon::SaveState(eSDLWriter& writer) const
{
    // LoadState reads the same sequence: four integers, then a block each for target, aimer and
    // shooter. The shot goal only makes sense beside the shooter's saved shot count.
    writer.WriteInteger(m_fireMode);
    writer.WriteInteger(m_requester);
    writer.WriteInteger(m_shotGoal);
    writer.WriteInteger(m_flags & kSavedFlags);
    writer.Apply(eSDLWriter::BlockStart);
    // A target dropped keeps the point it had: the aimers turn to it.
    m_target.WriteInBlock(writer);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.Apply(eSDLWriter::BlockStart);
    m_aimer->SaveState(writer);
    writer.Apply(eSDLWriter::BlockEnd);
    writer.Apply(eSDLWriter::BlockStart);
    m_shooter->SaveState(writer);
    writer.Apply(eSDLWriter::BlockEnd);
}

void eWeapon::LoadState(eSDLReader& reader)
{
    m_fireMode = reader.ReadInteger();
    m_requester = reader.ReadInteger();
    m_shotGoal = reader.ReadInteger();
    // Only the bits in kSavedFlags come from the file; the others, set by the weapon's present
    // setup, stay.
    m_flags = uint16_t((m_flags & ~kSavedFlags) | (uint16_t(reader.ReadInteger()) & kSavedFlags));
    reader.ReadBlockStart();
    eTarget target;
    // Taken off the list before the id is overwritten, or a second load would list the weapon
    // twice.
    if (m_loadedTargetId != 0xffff)
        std::erase(WaitingForTargets(), this);
    target.ReadInBlock(reader, m_loadedTargetId, m_loadedTargetVolume);
    if (m_loadedTargetId != 0xffff)
        WaitingForTargets().push_back(this);
    reader.ReadBlockEnd();
    // The aim slot goes with the target, as when it was given.
    GiveAimSlot();
    m_target = target;
    if (!m_target.IsNone())
        TakeAimSlot();
    reader.ReadBlockStart();
    m_savedAimer.Read(reader);
    reader.ReadBlockEnd();
    reader.ReadBlockStart();
    m_savedShooter.Read(reader);
    reader.ReadBlockEnd();
    ApplySavedState();
}

void eWeapon::LinkLoadedTargets()
{
    std::vector<eWeapon*> waiting;
    // The list is emptied before the walk, and each id is reset as its weapon comes up, so a
    // weapon destroyed later does not search for itself.
    waiting.swap(WaitingForTargets());
    for (eWeapon* weapon : waiting) {
        const uint16_t id = std::exchange(weapon->m_loadedTargetId, uint16_t(0xffff));
        // Gone for good (left out of the save): no target, as before.
        eActor* actor = Scene::FindActorById(id);
        if (!actor || !weapon->m_target.IsNone())
            continue;
        // Assigned directly, not through SetTarget, whose Reset would wipe the fire mode,
        // requester and shot goal just loaded.
        weapon->m_target = eTarget(actor, weapon->m_loadedTargetVolume);
        weapon->TakeAimSlot();
    }
}

void eWeapon::ApplySavedState()
{
    // The item makes the real aimer and shooter; a weapon still without it
    // keeps the numbers for then.
    if (!m_description)
        return;
    if (!m_savedAimer.IsEmpty()) {
        m_aimer->LoadState(m_savedAimer);
        // Emptied once used, so that a later SetItem does not bring the old state back.
        m_savedAimer = Weapon::eSavedNumbers();
    }
    if (!m_savedShooter.IsEmpty()) {
        m_shooter->LoadState(m_savedShooter);
        m_savedShooter = Weapon::eSavedNumbers();
    }
}

void eWeapon::WriteSyncState(eSyncer& syncer) const
{
    syncer.Add(&m_flags, sizeof m_flags);
    if (eSyncer::IsTracing())
        eSyncer::Trace("eWeapon", __LINE__, "state", m_flags);
    m_target.WriteSyncState(syncer);
}

} // namespace Actor
