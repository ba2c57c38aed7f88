/*
 * Holds the orders that bring a tagged weapon to readiness and fire it at an area or at entities
 * from a selector, plus the change of a soldier's cover look. Suppression fire uses the preload
 * order as its first child, then alternates between moving into range and firing or aiming, each
 * step waiting for both its child and a deadline. The selector attack fires with the current
 * weapon and waits a drawn interval between bursts. Deadlines are game times in milliseconds where
 * 0 means unarmed, and they are saved as seconds relative to the current time. Two file-wide lists
 * are filled and emptied within a single call, so nothing may rely on their contents between
 * calls.
 */
#include "ai/orders/eFireSupportOrders.h"

#include "ai/brains/eTargetSelector.h"
#include "ai/orders/eAttackOrders.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "ai/orders/eOrderSelector.h"
#include "entity/eGameEntity.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "geometry/eBoundingAreas.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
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

#include <algorithm>
#include <cmath>

namespace Order {

namespace {
eOrderRegistration g_preload, g_suppression, g_bySelector, g_coverMove;

// One list for every attack by selector, grown once and reused.
std::vector<eGameEntity*> g_selected;

// One list for every suppression fire, grown once and reused.
std::vector<Actor::eSensorSubject*> g_near;

// Seen this recently, the subject still counts as where the fight is; a
// unit under its player's close control forgets sooner.
constexpr int32_t kEnemyMemoryMs = 20000;
constexpr int32_t kControlledMemoryMs = 10000;

// The age limit is inclusive and depends on who controls the unit: a subject seen at 5000 is 11000
// ms old at 16000, still an enemy for most units but forgotten by one whose brain has control
// setting 1. A unit without a brain uses the longer memory.
bool IsEnemySubject(const eActor& unit, const Actor::eSensorSubject& subject)
{
    const eActor* other = subject.LiveActor();
    if (!other || other == &unit || subject.HasRelation(Actor::eSensorSubject::RF_OUT_OF_ACTION))
        return false;
    if (Scene::GetPlayerRelation(unit.GetPlayer(), other->GetPlayer()) != Scene::RelationEnemy)
        return false;
    const Actor::eBrain* brain = unit.GetBrain();
    const int32_t memory = brain && brain->ControlSetting() == 1 ? kControlledMemoryMs : kEnemyMemoryMs;
    return eQuantControl::Instance().GetGameTime() - subject.sightTime <= memory;
}

// False for no weapon and for a weapon without a description, so callers may pass the current
// weapon unchecked and use it once this returns true.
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
    // Squared distances avoid a root. The comparison is strict, so radius 0 collects nobody, and
    // height counts as much as ground distance.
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
    // The first phase only records the wanted look in the cover; the state machine is asked from
    // phase 1 on. Each later failure that follows the machine's answer sets the wanted look back
    // to the current one, so the cover does not keep asking for a look nobody is moving to.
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
    Actor::eFsm& machine = m_actor->GetFsm();
    const eTag& tag = Cover::LookModeTag(lookMode);
    // A machine without the look's request is not asked (that is fatal):
    // the move ends as one refused.
    if (machine.IsLoaded() && machine.GetRequestStatus(tag) == 0) {
        cover.requested_look = cover.look;
        return Failed;
    }
    if (machine.Request(1, tag, 2, "none")) {
        // Taken in the state he stands in: entering no state, it would not
        // give him the look, and whoever asked would ask again.
        if (machine.CurrentStateHas(tag))
            cover.look = lookMode;
        return Done;
    }
    // Never to be taken from where the machine stands (no way there, or a
    // hold that keeps him): the move ends instead of waiting on it, and the
    // request goes, so that the machine does not walk there later unasked.
    if (machine.Refuses(tag)) {
        machine.StopRequest(tag);
        cover.requested_look = cover.look;
        return Failed;
    }
    // Neither taken nor refused for good: the same request is made again on the next pass.
    return Running;
}

void eCoverMove::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(lookMode);
    // Only a saved game goes on: a copy (another unit's, or a sequence
    // given again) asks for the look from its start.
    if (SavesProgress(*this, IsResumed()))
        writer.WriteInteger(1);
}

void eCoverMove::Load(eSDLReader& reader)
{
    int64_t mode = 0, started = 0;
    // Checked as a 64-bit number before it is narrowed, so that a huge value cannot wrap into the
    // valid range.
    if (!reader.ReadIntegerIn(0, Cover::kLookModeCount - 1, mode))
        reader.RaiseError("eOrderFireSupport", __LINE__, "cover look mode " + std::to_string(mode) + " is out of range");
    // The flag is optional: without it the move starts from phase 0 like a new one.
    if (reader.Peek(SDL::kInteger) && !reader.ReadIntegerIn(0, 1, started))
        reader.RaiseError("eOrderFireSupport", __LINE__, "cover move started flag is neither 0 nor 1");
    lookMode = int32_t(mode);
    // Under way: it goes on asking its state machine, not from its start.
    if (started)
        MarkResumed();
}

// ---- eSuppressionFire

namespace {
int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

int32_t RandomDeadline(float from, float to)
{
    // Takes seconds and gives a game time: from 0.2 to 0.5 with a fraction of 0.5 is 0.35 s, so at
    // 10000 the deadline is 10350.
    return Now() + int32_t(std::lround((from + (to - from) * XRnd::Fraction("rnd:qt.d")) * 1000.0f));
}

// Saved as seconds from now, -1 unarmed.
void WriteDeadline(eSDLWriter& writer, int32_t deadline)
{
    writer.WriteFloatExact(deadline == 0 ? -1.0f : float(deadline - Now()) / 1000.0f);
}

int32_t ReadDeadline(eSDLReader& reader)
{
    const float seconds = reader.ReadFloat();
    // Relative times survive a game clock that differs at load: 12500 saved at 10000 is 2.5 s, and
    // read at 3000 it becomes 5500. The lower bound of 1 keeps a deadline falling on time 0 from
    // reading as unarmed.
    return seconds < 0.0f ? 0 : std::max(Now() + int32_t(std::lround(seconds * 1000.0f)), 1);
}
} // namespace

eSuppressionFire* eSuppressionFire::Create(const eTags& weaponTags, const Vector3& centre, float radius)
{
    eSuppressionFire* order = new eSuppressionFire();
    order->weaponTags = weaponTags;
    order->centre = centre;
    order->radius = radius;
    return order;
}

void eSuppressionFire::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eSuppressionFire::Process(int phase)
{
    loadedTarget.Link(target);
    if (phase == 0) {
        stepKind = StepNone;
        preloadTries = moveTries = spare = steps = 0;
        // Due at once, so the first step is taken in this same call.
        nextStep = Now();
    } else if (phase != 1) {
        return Done;
    }
    if (!m_actor)
        return Failed;
    // Tested before the child runs, so the time limit ends the order even in the middle of a burst
    // or a move.
    if (end != 0 && Now() >= end) {
        end = 0;
        return Done;
    }
    // The child's result is not looked at: a failed move or burst simply makes room for the next
    // step, and the try counters in Step() decide when to give up.
    RunChild(true);
    if (GetChild() || nextStep == 0 || Now() < nextStep)
        return Running;
    return Step();
}

int eSuppressionFire::Step()
{
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    // The first step asks for a preload even if the right weapon is already in hand, so that it
    // gets loaded. Later the same branch serves a unit whose current weapon no longer carries the
    // tags.
    if (stepKind == StepNone || !CarriesAll(weapon, weaponTags)) {
        if (!Try(preloadTries, 1))
            return Failed;
        stepKind = StepPreload;
        SetChild(eWeaponPreload::Create(weaponTags));
        return Running;
    }
    // The clock starts only once the weapon is ready, so time spent fetching and loading it does
    // not shorten the fire.
    if (end == 0)
        end = Now() + kDurationMs;
    if (!weapon->GetAmmo().GetSupplyItem() || weapon->GetAmmo().GetAmount() == 0)
        return Failed;
    const bool enemy = PickTarget();
    // A provisional wait: the firing branch below always replaces it and so does a second or later
    // move, which leaves it in force only for the first move.
    if (steps > 0 && !enemy)
        nextStep = RandomDeadline(0.1f, 0.3f);
    ++steps;
    const Vector3 aim = target.IsNone() ? centre : target.GetPosition();
    const float range = weapon->GetRange();
    const Vector3 d = aim - m_actor->GetPosition();
    // Compared in squares and in three dimensions: at range 100, an aim point 120 away gives 14400
    // against 10000 and calls for a move.
    if (d.x * d.x + d.y * d.y + d.z * d.z > range * range) {
        // The count covers the whole order and is not reset by a successful shot, so the fifth
        // need to move fails it.
        if (++moveTries > kMoveLimit)
            return Failed;
        if (moveTries > 1)
            nextStep = RandomDeadline(0.3f, 1.0f);
        stepKind = StepMove;
        moveCentre = Vector2(aim.x, aim.y);
        // Stopping short of full range leaves room for height, which the flat circle ignores: at
        // range 100 the unit may stop 95 away, and the aim point is still in range up to about 31
        // above or below.
        moveRadius = 0.95f * range;
        SetChild(eMoveTask::CreateInArea(eBoundingCircle2(moveCentre, moveRadius)));
        return Running;
    }
    nextStep = RandomDeadline(0.2f, 0.5f);
    if (!target.IsNone()) {
        stepKind = StepFire;
        SetChild(eWeaponFire::Create(target, 4, false));
    } else {
        stepKind = StepAimCentre;
        SetChild(eWeaponAimTarget::Create(eTarget(centre), 500, true));
    }
    return Running;
}

// With no enemy sensed, a random point in the circle becomes the target and also counts as true.
// With enemies near, false means that no aim point was found in four attempts, yet the target is
// then the recorded position of the last subject drawn, so callers must test the target itself
// before using the centre.
bool eSuppressionFire::PickTarget()
{
    target.Clear();
    CollectEnemiesNear(*m_actor, centre, radius, g_near);
    if (g_near.empty()) {
        // Up to 2 m above the ground.
        if (Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon())
            eTargetSelector::PickRandomPoint(target, false, *weapon, nullptr, centre, 40.0f, radius);
        return !target.IsNone();
    }
    bool found = false;
    for (int attempt = 0; attempt < 4 && !found; ++attempt) {
        // Each attempt draws from the full list again, so the same subject can come up more than
        // once.
        Actor::eSensorSubject* subject = g_near[XRnd::Below(uint32_t(g_near.size()), "rnd:o.spf.st")];
        if (Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon())
            eTargetSelector::ChooseAimPoint(target, false, *weapon, *subject, nullptr);
        found = !target.IsNone();
        if (!found)
            target.SetPoint(subject->position);
    }
    // The shared list keeps its capacity but no subject pointers, which could outlive their
    // subjects.
    g_near.clear();
    return found;
}

void eSuppressionFire::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[7] = {stepKind, preloadTries, moveTries, spare, steps, end, nextStep};
    syncer.Add(words, sizeof words);
    loadedTarget.WriteSyncState(syncer, target);
}

void eSuppressionFire::Load(eSDLReader& reader)
{
    weaponTags.Clear();
    weaponTags.Parse(reader.ReadString(), ' ');
    centre.x = reader.ReadFloat();
    centre.y = reader.ReadFloat();
    centre.z = reader.ReadFloat();
    radius = reader.ReadFloat();
    preloadTries = reader.ReadInteger();
    moveTries = reader.ReadInteger();
    spare = reader.ReadInteger();
    steps = reader.ReadInteger();
    end = ReadDeadline(reader);
    nextStep = ReadDeadline(reader);
    stepKind = reader.ReadInteger();
    // Trailing: older saves end here and load with no target at the origin.
    target.Clear();
    loadedTarget.Read(reader, target);
    // A saved game's step under way: its child, and the area of a move.
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    moveCentre.x = ReadFiniteNumber(reader, "suppression move area");
    moveCentre.y = ReadFiniteNumber(reader, "suppression move area");
    moveRadius = ReadFiniteNumber(reader, "suppression move area");
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    reader.ReadBlockEnd();
    MarkResumed();
}

void eSuppressionFire::Save(eSDLWriter& writer) const
{
    // The values carry no names, so their order and number must match Load exactly; a new one in
    // the middle would shift all that follow.
    writer.WriteString(weaponTags.Join(' '));
    for (const float value : {centre.x, centre.y, centre.z, radius})
        writer.WriteFloatExact(value);
    for (const int32_t value : {preloadTries, moveTries, spare, steps})
        writer.WriteInteger(value);
    WriteDeadline(writer, end);
    WriteDeadline(writer, nextStep);
    writer.WriteInteger(stepKind);
    // The target the sync state counts: the burst under way aims at it.
    loadedTarget.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteFloatExact(moveCentre.x);
    writer.WriteFloatExact(moveCentre.y);
    writer.WriteFloatExact(moveRadius);
    WriteChild(writer, GetChild(), moveCentre, moveRadius);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- the selector block

eSelectorMaker& SelectorMaker()
{
    // Created on first use, so whoever fills the slot during start-up need not care about
    // initialization order across source files. It is null until then.
    static eSelectorMaker maker = nullptr;
    return maker;
}

std::unique_ptr<eSelectorLink> ReadSelectorBlock(eSDLReader& reader)
{
    reader.ReadBlockStart();
    if (reader.ReadIdentifier(true) != "selector")
        reader.RaiseError("eOrderAttackAir", __LINE__, "Invalid block");
    const int source = reader.ReadInteger();
    const int kind = reader.ReadInteger();
    std::unique_ptr<eSelectorLink> selector;
    if (eSelectorMaker make = SelectorMaker())
        selector.reset(make(source, kind));
    // Both branches must leave the reader just before the closing brace, which is read after them.
    // Without a selector the block is skipped and null is returned, so the values behind the block
    // still load.
    if (selector)
        selector->ReadLink(reader);
    else
        reader.SkipBlock(true);
    reader.ReadBlockEnd();
    return selector;
}

void WriteSelectorBlock(eSDLWriter& writer, eSelectorLink* selector)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("selector");
    // A null selector still writes a complete block with zeros for source and kind, because the
    // reader expects one in this place.
    writer.WriteInteger(selector ? selector->LinkSource() : 0);
    writer.WriteInteger(selector ? selector->LinkKind() : 0);
    if (selector)
        selector->WriteLink(writer);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- eAttackBySelector

namespace {
float DrawAround(const eAttackBySelector::eSpread& around)
{
    // A zero spread draws no random number at all. Otherwise a mean of 3 and a spread of 1 with a
    // draw of 0.5 gives 3.5.
    if (around.spread == 0.0f)
        return around.mean;
    return around.mean + around.spread * XRnd::Symmetric("rnd:o.abs.d");
}
} // namespace

// Defined here because the header only declares the selector's class, and deleting it through the
// unique_ptr needs the complete type.
eAttackBySelector::~eAttackBySelector() noexcept(false) = default;

eAttackBySelector* eAttackBySelector::Create(const eSelectorLink& selector, int32_t burstMode, eSpread interval,
                                             eSpread duration)
{
    eAttackBySelector* order = new eAttackBySelector();
    order->selector.reset(selector.CloneLink());
    order->burstMode = burstMode;
    // The duration is drawn once and counts from creation, not from the first burst. Both parts
    // zero leave the end at 0, which means no limit.
    if (duration.mean != 0.0f || duration.spread != 0.0f)
        order->end = std::max(Now() + int32_t(std::lround(DrawAround(duration) * 1000.0f)), 1);
    if (interval.mean != 0.0f || interval.spread != 0.0f)
        order->interval = interval;
    return order;
}

void eAttackBySelector::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

int eAttackBySelector::Process(int phase)
{
    Actor::eWeapon* weapon = m_actor ? m_actor->GetWeaponry().GetCurrentWeapon() : nullptr;
    if (!weapon)
        return Failed;
    if (phase == 2) {
        if (Actor::eBrain* brain = m_actor->GetBrain())
            brain->flags &= ~uint32_t(kBrainDirectedFire);
        return Running;
    }
    if (phase != 0 && phase != 1)
        return Running;
    // An interval left at zero is filled from the current weapon, so a later change of weapon does
    // not alter it.
    if (phase == 0 && interval.mean == 0.0f && interval.spread == 0.0f)
        interval = {weapon->GetParams().rechargeTime, 0.0f};
    // A burst under way is finished before the time limit is looked at, so this order can outlast
    // its end by the rest of that burst.
    if (GetChild()) {
        if (RunChild(true) == Running)
            return Running;
    }
    if (end != 0 && Now() >= end) {
        end = 0;
        return Done;
    }
    if (nextAttempt != 0) {
        if (Now() < nextAttempt)
            return Running;
        nextAttempt = 0;
    }
    g_selected.clear();
    // The selector is asked again for each attempt, so entities that appear or become inactive
    // between bursts are taken into account. An order without a selector just keeps looking.
    if (selector)
        for (eGameEntity* entity : selector->SelectActorsNow())
            if (entity && entity->HasFlag(eEntity::FlagActive))
                g_selected.push_back(entity);
    if (g_selected.empty()) {
        nextAttempt = Now() + kLookAgainMs;
        return Running;
    }
    eActor* chosen = eActor::Cast(g_selected[XRnd::Below(uint32_t(g_selected.size()), "rnd:o.abs.exec")]);
    g_selected.clear();
    eTarget target;
    if (chosen && weapon)
        eTargetSelector::PickRandomPart(target, true, *weapon, *chosen, eTag());
    // The short pause stands if the drawn entity is no actor or offers no part to aim at; only a
    // real burst uses the drawn interval.
    int32_t pause = kLookAgainMs;
    if (!target.IsNone()) {
        if (XRnd::IsSyncedCurrent())
            XRndTagRing::Record("rnd:o.abs.exec.t");
        SetFlag(FlagNeedsFinish, true);
        if (Actor::eBrain* brain = m_actor->GetBrain())
            brain->flags |= uint32_t(kBrainDirectedFire);
        SetChild(eWeaponFire::Create(target, burstMode, true));
        pause = int32_t(std::lround(DrawAround(interval) * 1000.0f));
    }
    // Counted from the start of the burst: with an interval of 2 s, a burst lasting 3 s is
    // followed by the next attempt as soon as it ends.
    nextAttempt = std::max(Now() + pause, 1);
    return Running;
}

void eAttackBySelector::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {nextAttempt, end, burstMode};
    syncer.Add(words, sizeof words);
}

void eAttackBySelector::Load(eSDLReader& reader)
{
    selector = ReadSelectorBlock(reader);
    interval.mean = reader.ReadFloat();
    interval.spread = reader.ReadFloat();
    nextAttempt = ReadDeadline(reader);
    end = ReadDeadline(reader);
    burstMode = reader.ReadInteger();
}

void eAttackBySelector::Save(eSDLWriter& writer) const
{
    WriteSelectorBlock(writer, selector.get());
    writer.WriteFloatExact(interval.mean);
    writer.WriteFloatExact(interval.spread);
    WriteDeadline(writer, nextAttempt);
    WriteDeadline(writer, end);
    writer.WriteInteger(burstMode);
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

// Runs in passes: finish any child, then test the current weapon. A matching weapon is loaded if
// needed, and another one leads to a take or a change of place whose success the next pass sees.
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
        // Once the loading tries are used up, a partly filled weapon still counts as ready and
        // only an empty one fails.
        if (!Try(loadTries, 1))
            return !ammo.GetSupplyItem() || ammo.GetAmount() == 0 ? Failed : Done;
        const int32_t filling = weapon->GetDescription()->fillingAmount;
        // With a filling amount of 30, 12 rounds start a reload and 30 end the order. A filling
        // amount of 0 ends it without looking at the rounds.
        if (filling > 0 && ammo.GetAmount() < filling) {
            ammo.AutoReload();
            return Running;
        }
        return Done;
    }
    if (!Try(takeTries, 1))
        return Failed;
    // A right hand holder means the weapon must be fetched as an item, which takes a child order;
    // otherwise a mounted weapon is selected directly.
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
    // The try counters are left out, as phase 0 sets them to zero.
    writer.WriteString(weaponTags.Join(' '));
}

void RegisterFireSupportOrders()
{
    // The registry gets makers of blank orders, whose values are then filled in by Load.
    eOrder::Register(g_preload, "eWeaponPreload", []() -> eOrder* { return new eWeaponPreload(); });
    eOrder::Register(g_suppression, "eSuppressionFire", []() -> eOrder* { return new eSuppressionFire(); });
    eOrder::Register(g_coverMove, "eCoverMove", []() -> eOrder* { return new eCoverMove(); });
    eOrder::Register(g_bySelector, "eAttackBySelector", []() -> eOrder* { return new eAttackBySelector(); });
}

} // namespace Order
