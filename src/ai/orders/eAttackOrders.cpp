/*
 * Drives attacks as small state machines: Process links the target, runs the child order, and
 * calls a Step when no child is left and the nextStep time has come. Each Step checks the needs of
 * a shot in turn (weapon, ammunition, range, line of fire) and starts a child or a reload for the
 * first one missing, so the same checks are passed again after every repair. eAttack and
 * eWeaponShot share AttackStep and its counters from eAttackBasic and differ in how they get a
 * weapon and fire. The proximity charge and the aimed shot keep their own state. Try counters
 * bound the repairs, and the save blocks must be read in the order they are written.
 */
#include "ai/orders/eAttackOrders.h"

#include "ai/brains/eAttackPositionLocator.h"
#include "ai/brains/eTargetSelector.h"
#include "ai/eCannonExtender.h"
#include "ai/eTargetingStandIn.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eBasicOrders.h"
#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanFight.h"
#include "ai/humans/eWeaponChoice.h"
#include "ai/orders/eFightOrder.h"
#include "ai/orders/eItemOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderProgress.h"
#include "ai/orders/eUnitStateOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "ai/paths/ePP_Tasks.h"
#include "ai/paths/ePP_Types.h"
#include "core/XRnd.h"
#include "core/eCRC32.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/terrain/eTerritory.h"
#include "geometry/eBoundingAreas.h"
#include "scene/eSceneIds.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "entity/eVolume.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"
#include "units/sensing/eActorSensor.h"
#include "units/sensing/eTimedMarks.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eStuffWeapon.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponMechanics.h"
#include "units/weapons/eWeaponTrace.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Order {

namespace {
eOrderRegistration g_attackBasic, g_attack, g_weaponShot, g_charge, g_aimedShot;

using eAimer = Actor::Weapon::eWeaponAimer;
// Given to each Attack call here, so that the end of eAttack can reset just the weapons that were
// set going under this number.
constexpr int32_t kOrderRequester = 3;
// Moves aim inside the range, not at its edge: with a range of 1000 the goal circle has a radius
// of 950, which leaves room before the range test fails again.
constexpr float kApproachShare = 0.95f;
constexpr int32_t kMoveRetries = 3;
// The flag of a seated crew member's parts a shot may aim at, and how far
// from his box centre such a part still counts as his.
constexpr uint16_t kCrewAimFlag = 0x100;
constexpr float kCrewAimReach = 100.0f;

int32_t Now()
{
    return eQuantControl::Instance().GetGameTime();
}

// now + a uniform time in [from, to) seconds, as a quant deadline arms it.
int32_t RandomDeadline(float from, float to)
{
    // A fraction of 0.5 with the bounds 0.3 and 0.5 gives 0.4 s, so the deadline is the game time
    // plus 400 ms.
    const float r = XRnd::Fraction("rnd:qt.d");
    return Now() + int32_t(std::lround((from + (to - from) * r) * 1000.0f));
}

bool IsSoldier(const eActor* unit)
{
    return unit && (unit->GetKind() & eEntity::KindHuman) != 0;
}

// Each axis is compared on its own with a tiny tolerance, so this asks whether the unit has stood
// still, not whether it is close by.
bool SamePosition(const Vector3& a, const Vector3& b)
{
    return std::fabs(a.x - b.x) <= 0.00001f && std::fabs(a.y - b.y) <= 0.00001f && std::fabs(a.z - b.z) <= 0.00001f;
}

float HorizontalDistanceSq(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

float DistanceSq(const Vector3& a, const Vector3& b)
{
    const float dz = a.z - b.z;
    return HorizontalDistanceSq(a, b) + dz * dz;
}

bool RightHandCarries(const eActor& unit, const eTags& tags)
{
    const eStuff* stuff = Inventory::GetRightHandStuff(&unit);
    return stuff && stuff->allTags.ContainsAll(tags);
}

bool RightHandTagged(const eActor& unit, const char* tag)
{
    const eStuff* stuff = Inventory::GetRightHandStuff(&unit);
    return stuff && stuff->allTags.Contains(eTag(tag));
}

// A weapon without a supply item does not count as needing a reload, nor does one whose ammunition
// is busy, so a reload in progress is not started twice.
bool AmmoNeedsReload(const Actor::eWeapon& weapon)
{
    const Actor::Weapon::eAmmo& ammo = weapon.GetAmmo();
    return ammo.GetSupplyItem() && ammo.GetAmount() == 0 && !ammo.IsBusy();
}

// Besides the new order it hands back the circle it used. The callers keep centre and radius
// because WriteChild needs them when the move is saved.
eOrder* MoveIntoRange(const eTarget& target, float range, Vector2& centre, float& radius)
{
    const Vector3 at = target.GetPosition();
    centre = Vector2(at.x, at.y);
    radius = kApproachShare * range;
    eMoveTask* move = eMoveTask::CreateInArea(eBoundingCircle2(centre, radius));
    move->SetRetryCount(kMoveRetries);
    return move;
}

eTags TagsOfText(const std::string& text)
{
    eTags tags;
    tags.Parse(text, ' ');
    return tags;
}
} // namespace

// Accepts a null unit, so an order may clear its tag while ending without an owner. Tags are
// changed on a copy, and SetTags is skipped when the unit already has the wanted state.
void SetUnitTag(eActor* unit, const char* tag, bool on)
{
    if (!unit)
        return;
    const eTag name(tag);
    if (unit->GetTags().Contains(name) == on)
        return;
    eTags tags = unit->GetTags();
    if (on)
        tags.Insert(name);
    else
        tags.Remove(name);
    unit->SetTags(tags);
}

// The stance or movement mode is set on the chassis at once, while the order is being built, so
// call this only when the result will be used. Holding the present spot adds no move. Each variant
// ends with waiting for the weapon to be ready, and the caller takes over the order.
eComplexOrder* MakeAttackPositionOrder(eActor& unit, const Human::eAttackPosition& found, const eTarget& target)
{
    eComplexOrder* order = new eComplexOrder();
    // A cover place brings its own stance; a point or the spot he holds is
    // fired from in the stance the search found the shot in.
    if (found.kind == Human::eAttackPosition::KindCover) {
        unit.GetChassis().SetMovementMode(4);
        order->Push(eMoveToCover::Create(found.place));
    } else {
        if (unit.GetChassis().IsPresent())
            unit.GetChassis().SetPose(found.stance);
        if (found.kind == Human::eAttackPosition::KindPoint)
            order->Push(eMoveTask::Create(found.point));
    }
    order->Push(eWeaponWaitReady::Create(target));
    return order;
}

// ---- the attack loop

void eAttackBasic::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// Grows the search by 1.4 with each failed attempt. The first call gives 20 * 1.4 = 28 units and
// the seventh about 211. The eighth would have a factor of 14.8, so it is held at 12, giving 240,
// and the counter returns to 0 to begin again with small circles.
float eAttackBasic::SearchRadius(int32_t& widening)
{
    ++widening;
    float factor = std::pow(1.4f, float(widening));
    if (factor > 12.0f) {
        factor = 12.0f;
        widening = 0;
    }
    return 20.0f * factor;
}

// Zero stands for no step planned, so it must not be taken as a time long past.
bool eAttackBasic::StepDue() const
{
    return nextStep != 0 && Now() >= nextStep;
}

// Called from phase 0 of the orders built on this class. Setting nextStep to the present lets the
// first step run as soon as no child is in the way, and lastAimTime starts the clock that
// SeekLineOfFire checks for a lack of any solution.
void eAttackBasic::Reset()
{
    AimAtLinkedCrew();
    state = StateStart;
    prepareTries = reloadTries = approachTries = stillSteps = searchWidening = 0;
    checkReady = true;
    lastPosition = Vector3(0.0f, 0.0f, 0.0f);
    nextStep = Now();
    lastAimTime = Now();
}

void eAttackBasic::AimAtLinkedCrew()
{
    // A crew member seated in a gun or vehicle is hit through the part of
    // him nearest his box centre, not through the carrier around him.
    eActor* crew = target.GetType() == eTarget::TypeActor ? target.GetActor() : nullptr;
    if (!IsSoldier(crew) || !crew->IsLinked())
        return;
    // The buffer is shared by all calls to save allocations. It is cleared once the box is known,
    // and nothing may keep a reference into it.
    static std::vector<Vector3> s_points;
    crew->GetVolumes().CollectPoints(-1, s_points);
    Vector3 centre = crew->GetPosition();
    // Without collected points the crew member's own position stands in for the centre of the box.
    if (!s_points.empty()) {
        Vector3 low = s_points[0], high = s_points[0];
        for (const Vector3& p : s_points) {
            low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
        centre = (low + high) * 0.5f;
    }
    s_points.clear();
    const Entity::eVolume* nearest = nullptr;
    float best = 0.0f;
    for (const std::unique_ptr<Entity::eVolume>& volume : crew->GetVolumes().Items()) {
        if (!(volume->GetFlags() & kCrewAimFlag))
            continue;
        volume->Refresh();
        const float d = DistanceSq(volume->GetWorldMatrix().T, centre);
        if (!nearest || d < best) {
            nearest = volume.get();
            best = d;
        }
    }
    // A part 100 units or more from the centre is not taken, and the target then stays as it was.
    // The same holds when no volume carries the aim flag.
    if (nearest && best < kCrewAimReach * kCrewAimReach)
        target.SetPoint(nearest->GetWorldMatrix().T);
}

// The order of the checks matters: ammunition comes before range, and range before readiness and
// aim, because walking or getting ready would undo an earlier aim. Each repair returns Running and
// a later step starts again from the top. Fire is reached only when all checks pass in one step.
int eAttackBasic::AttackStep()
{
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return Failed;
    if (IsSoldier(m_actor) && RightHandTagged(*m_actor, "proximity_charge")) {
        state = StateCharge;
        SetChild(eAttackProximityCharge::Create(target));
        return Running;
    }
    // No child is set for a reload. The following steps see the ammunition as busy and go on to
    // the range and aim checks while loading continues.
    if (AmmoNeedsReload(*weapon) && !weapon->GetAmmo().IsBusy()) {
        if (!Try(reloadTries, kReloadLimit))
            return Failed;
        state = StateReload;
        weapon->GetAmmo().AutoReload();
        return Running;
    }
    // A thrown weapon's reach depends on the target, other weapons use their fixed maximum. The
    // test ignores height, and a target at exactly the range counts as too far.
    const float range = weapon->IsThrowing() ? weapon->GetReachTo(target.GetActor()) : weapon->GetParams().maxRange;
    if (HorizontalDistanceSq(m_actor->GetPosition(), target.GetPosition()) >= range * range) {
        if (!Try(approachTries, kApproachLimit))
            return Failed;
        state = StateMove;
        SetChild(MoveIntoRange(target, range, moveCentre, moveRadius));
        return Running;
    }
    // Readiness is checked once after a start or a change of position, and at each step while
    // closing in. Clearing the flag first keeps the finished wait from being started over and
    // over.
    if (checkReady || state == StateCloseIn) {
        checkReady = false;
        if (!IsReadyToFire(m_actor)) {
            SetChild(eWeaponWaitReady::Create(target));
            return Running;
        }
    }
    approachTries = 0;
    state = StateAim;
    int32_t chain = 0;
    Actor::Weapon::eTraceRecord hit;
    // Only a full solution counts. Aimed at the limit of the weapon's travel is treated as no line
    // of fire here, though CheckShot accepts it.
    if (weapon->GetAimer().ComputeAim(target, chain, hit, nullptr) != eAimer::Aimed)
        return SeekLineOfFire();
    lastAimTime = Now();
    state = StateFire;
    Fire();
    return Running;
}

// Finds something to do when no aim solution exists. The limits apply only if the unit has not
// moved since the last such step: too many still steps, where it may reposition, or kNoSolutionMs
// without a solution. A unit that is moving may go on looking.
int eAttackBasic::SeekLineOfFire()
{
    const Vector3 position = m_actor->GetPosition();
    if (SamePosition(position, lastPosition)) {
        if (reposition && ++stillSteps > kStillLimit)
            return Failed;
        if (Now() - lastAimTime >= kNoSolutionMs)
            return Failed;
    }
    lastPosition = position;
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    const bool throwing = weapon && weapon->IsThrowing();
    // Throwers look for a new place even when repositioning is not allowed, since the spot decides
    // whether the throw can reach at all.
    if (IsSoldier(m_actor) && (reposition || throwing)) {
        const float radius = SearchRadius(searchWidening);
        Human::eAttackPosition found;
        if (Human::eAttackPositionLocator(*m_actor, target).Find(found, radius)) {
            searchWidening = 0;
            state = StateMove;
            // The new place may change stance or movement mode, so readiness has to be checked
            // again before firing.
            checkReady = true;
            SetChild(MakeAttackPositionOrder(*m_actor, found, target));
            return Running;
        }
        nextStep = RandomDeadline(0.1f, 0.3f);
        const eStuff* supply = weapon ? weapon->GetAmmo().GetStuff() : nullptr;
        const float area = supply ? supply->GetPossibleDamageRadius() : 0.0f;
        // He walks closer unless he is already within the damage radius of his own ammunition.
        // With no supply the radius is 0, the distance is never below it, and he closes in.
        if (!(HorizontalDistanceSq(position, target.GetPosition()) < area * area)) {
            state = StateCloseIn;
            // In this state steps go on while the child walks, so a walk under way is kept instead
            // of being planned anew at every step.
            if (!GetChild()) {
                const Vector3 at = target.GetPosition();
                SetChild(eMoveTask::Create(Vector2(at.x, at.y)));
            }
        }
        return Running;
    }
    if (IsSoldier(m_actor)) {
        SetChild(eLookAt::Create(target, false));
        return Running;
    }
    // Other units turn only if the aimer says the mount cannot cover the angle. Otherwise they
    // wait and the next step computes the aim again.
    if (weapon && weapon->GetAimer().state == eAimer::MustTurn)
        SetChild(eLookAt::Create(target, false));
    return Running;
}

void eAttackBasic::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    // The two flags share one word: checkReady is 1 and reposition 2, so both together give 3.
    // SaveProgress and LoadProgress use the same packing.
    const int32_t words[10] = {state,          int32_t(checkReady) | int32_t(reposition) << 1,
                               prepareTries,   reloadTries,
                               approachTries,  stillSteps,
                               searchWidening, nextStep,
                               lastAimTime,    0};
    syncer.Add(words, sizeof words);
    syncer.Add(&lastPosition, sizeof lastPosition);
    loadedTarget.WriteSyncState(syncer, target);
}

// Writes one of three things: a short block for an order not yet started, the full block for one
// under way, or nothing. A field added here must be added at the same place in LoadProgress.
void eAttackBasic::SaveProgress(eSDLWriter& writer) const
{
    if (SavesGiven(*this, IsResumed())) {
        // Given and not started: how it was told to fight; the load starts it.
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteInteger(kNotStarted);
        writer.WriteInteger(int32_t(checkReady) | int32_t(reposition) << 1);
        writer.Apply(eSDLWriter::BlockEnd);
        return;
    }
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(state);
    writer.WriteInteger(int32_t(checkReady) | int32_t(reposition) << 1);
    writer.WriteInteger(prepareTries);
    writer.WriteInteger(reloadTries);
    writer.WriteInteger(approachTries);
    writer.WriteInteger(stillSteps);
    writer.WriteInteger(searchWidening);
    writer.WriteInteger(nextStep);
    WritePoint(writer, lastPosition);
    writer.WriteInteger(lastAimTime);
    WriteChild(writer, GetChild(), moveCentre, moveRadius);
    writer.Apply(eSDLWriter::BlockEnd);
}

// Returns true only when the state of a running order was read. eAttack relies on this to know
// whether its own second block follows. For an order not yet started the flags are still taken
// over before false is returned.
bool eAttackBasic::LoadProgress(eSDLReader& reader)
{
    if (!reader.Peek(SDL::kBlockStart))
        return false;
    reader.ReadBlockStart();
    const int32_t read = ReadNumberIn(reader, kNotStarted, StateCharge, "attack state");
    const int32_t bits = ReadNumberIn(reader, 0, 3, "attack flags");
    checkReady = (bits & 1) != 0;
    reposition = (bits & 2) != 0;
    if (read == kNotStarted) {
        reader.ReadBlockEnd();
        return false;
    }
    if (read < StateStart)
        reader.RaiseError("eAttackOrders", __LINE__, "attack state " + std::to_string(read) + " is outside the states in a saved order");
    state = read;
    // The upper bound is one above the limit, because a counter can pass the limit on the very try
    // that fails. In SeekLineOfFire, for example, stillSteps has already reached kStillLimit + 1
    // when Failed is returned.
    prepareTries = ReadNumberIn(reader, 0, kPrepareLimit + 1, "weapon tries");
    reloadTries = ReadNumberIn(reader, 0, kReloadLimit + 1, "reload tries");
    approachTries = ReadNumberIn(reader, 0, kApproachLimit + 1, "approach tries");
    stillSteps = ReadNumberIn(reader, 0, kStillLimit + 1, "still steps");
    searchWidening = ReadNumberIn(reader, 0, 64, "search widening");
    nextStep = reader.ReadInteger();
    lastPosition = ReadPoint(reader, "last position");
    lastAimTime = reader.ReadInteger();
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    reader.ReadBlockEnd();
    // Phase 0 sets this flag on a fresh start. A restored order takes up its state here instead,
    // so the flag is set along with it.
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
    return true;
}

// ---- eAttack

eAttack* eAttack::Create(const eTarget& target, bool reposition)
{
    eAttack* order = new eAttack();
    order->target = target;
    order->reposition = reposition;
    return order;
}

void eAttack::Start()
{
    Reset();
    // A crewed gun turns to the target first, as a vehicle that may move does.
    if (Entity::eCannonExtender::OfEntity(m_actor) || (!IsSoldier(m_actor) && reposition))
        SetChild(eLookAt::Create(target, false));
}

// Phase 0 falls through, so the first step may happen in the call that starts the order. While
// closing in, steps run beside the child, so a shot that becomes possible on the way is taken.
// While looking through a visor, they only check that the target is still in view.
int eAttack::Process(int phase)
{
    const bool lost = loadedTarget.Link(target);
    if (!m_actor)
        return Failed;
    if (phase == 2) {
        // Weapons are reset before the old place is selected again, which leaves the unit with the
        // weapon place it had when the order started.
        m_actor->GetWeaponry().ResetWeaponsOfRequester(kOrderRequester);
        m_actor->GetWeaponry().SelectPlace(savedPlace);
        return Done;
    }
    if (phase != 0 && phase != 1)
        return Done;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        Start();
        savedPlace = m_actor->GetWeaponry().IndexOfPlace(m_actor->GetWeaponry().GetSelectedPlace());
        // A target lost while linking still counts as an actor, so the check below ends the order
        // with Done instead of treating it as a point.
        targetIsActor = target.GetType() == eTarget::TypeActor || lost;
        fireAgain = false;
        // Being due at once, the re-evaluation makes the first step choose a weapon before any
        // shot.
        lastSeen = reevaluateAt = Now();
    }
    // A broken aimed part ends nothing: the step moves to a whole one.
    if (targetIsActor && (!target.GetActor() || !target.GetActor()->IsOperatable()))
        return Done;
    RunChild(true);
    if (!GetChild() || state == StateCloseIn) {
        if (StepDue())
            return Step();
        return Running;
    }
    if (state == StateVisor && StepDue())
        return CheckTargetSeen();
    return Running;
}

// Acts only if the target names a volume whose component is no longer in state 0. A replacement is
// drawn from the parts still in state 0 that are not tagged "no_target". If there are none, the
// aim stays where it is.
void eAttack::SwapBrokenPart()
{
    eActor* victim = target.GetType() == eTarget::TypeActor ? target.GetActor() : nullptr;
    if (!victim || target.GetVolumeName().IsEmpty())
        return;
    const Entity::eVolume* aimed = victim->GetVolumes().FindByName(target.GetVolumeName());
    const auto* component = aimed ? static_cast<const Actor::eComponent*>(aimed->GetComponent()) : nullptr;
    if (!component || component->state == 0)
        return;
    static std::vector<const Entity::eVolume*> s_whole;
    s_whole.clear();
    for (const std::unique_ptr<Entity::eVolume>& volume : victim->GetVolumes().Items()) {
        const auto* part = static_cast<const Actor::eComponent*>(volume->GetComponent());
        const Entity::eVolumeGeneric* description = volume->GetDescription();
        if (part && part->state == 0 && !(description && description->tags.Contains(eTag("no_target"))))
            s_whole.push_back(volume.get());
    }
    if (s_whole.empty())
        return;
    // The empty case has returned above, so the remainder never divides by zero.
    const Entity::eVolume* picked = s_whole[XRnd::Draw("rnd:o.a.th.r") % uint32_t(s_whole.size())];
    s_whole.clear();
    target.SetActorVolume(victim, picked);
}

// Settles what to fight with before AttackStep deals with the shot. Weapon choice is repeated when
// there is no weapon, when it is empty, or every 3 to 5 seconds, so a better one can be taken up
// during a long fight.
int eAttack::Step()
{
    SwapBrokenPart();
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (weapon) {
        const eStuff* kind = weapon->GetDescription();
        // An item tagged "visor" is only aimed and held, never fired. Process then leaves the rest
        // to CheckTargetSeen while the aiming child runs.
        if (kind && kind->allTags.Contains(eTag("visor"))) {
            state = StateVisor;
            weapon->Attack(target, 0, kOrderRequester);
            SetChild(eWeaponAiming::Create(false));
            return Running;
        }
        // Set by Fire. After a finished burst the weapon is given its target again, so it keeps
        // tracking while the next shot is prepared.
        if (fireAgain) {
            fireAgain = false;
            weapon->Attack(target, 0, kOrderRequester);
        }
    }
    if (!weapon || AmmoNeedsReload(*weapon) || (reevaluateAt != 0 && Now() >= reevaluateAt)) {
        reevaluateAt = RandomDeadline(3.0f, 5.0f);
        m_actor->GetChassis().SetMovementMode(2);
        if (eActor* opponent = CloseEnoughToFight()) {
            // Blows are struck standing: a lying or squatting soldier gets up.
            m_actor->GetChassis().SetPose(0);
            SetChild(eFight::Create(opponent));
            return Running;
        }
        // A result of 3 means go on with the weapon in hand; anything else is the result of this
        // step. The weapon is fetched again afterwards, since the earlier pointer may be null.
        const int result = ChooseWeapon();
        if (result != 3)
            return result;
        weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    }
    if (!weapon)
        return Failed;
    prepareTries = 0;
    return AttackStep();
}

// Returns the opponent only if both are soldiers, the attacker has a brain and can fight, and the
// way there is short. The cheap tests come first and the path search last. The brain's constant is
// scaled by 20: a value of 5 allows 100 units in a straight line and a path cost of up to 150.
eActor* eAttack::CloseEnoughToFight() const
{
    eActor* opponent = target.GetType() == eTarget::TypeActor ? target.GetActor() : nullptr;
    // One who knows no blow would only chase him: he keeps shooting.
    if (!IsSoldier(m_actor) || !IsSoldier(opponent) || !m_actor->GetBrain() ||
        !Human::CanFight(static_cast<const eHuman&>(*m_actor.Get())))
        return nullptr;
    const float fightDistance = m_actor->GetBrain()->GetConstant(eTag("fight/distance")) * 20.0f;
    const Vector3 at = target.GetPosition();
    if (!(DistanceSq(m_actor->GetPosition(), at) <= fightDistance * fightDistance))
        return nullptr;
    // Nobody is fought on a roof or a tower.
    if (at.z - Scene::GetTerrainHeight(at) >= 40.0f)
        return nullptr;
    Pather::eAgent agent;
    agent.SetEntity(m_actor);
    Pather::Task::ePoint task(at.XY(), true);
    // Only the existence of a path within the cost limit matters, and the path itself is thrown
    // away. A wall between the two makes the way too long, and the soldier keeps shooting.
    task.optimize = false;
    task.costLimit = 1.5f * fightDistance;
    Pather::ePath path;
    path.Clear();
    if (!task.Plan(agent, path, m_actor->GetPosition().XY()))
        return nullptr;
    return opponent;
}

// Returns 3 to go on at once, Running if a child or a wait was started, or Failed. Soldiers may
// change weapons, while other units keep the one they have.
int eAttack::ChooseWeapon()
{
    if (IsSoldier(m_actor)) {
        // With a change of the right hand pending, any choice would rest on the wrong item. The
        // step is put off by 0.3 to 0.5 s and the choice stays due.
        if (Inventory::RightHandHasPending(m_actor)) {
            nextStep = RandomDeadline(0.3f, 0.5f);
            reevaluateAt = Now();
            return Running;
        }
        // Without an actor there is nothing to weigh weapons against, so any weapon in hand will
        // do. With empty hands one is prepared, within kPrepareLimit tries.
        if (!targetIsActor) {
            if (m_actor->GetWeaponry().GetCurrentWeapon())
                return 3;
            if (!Try(prepareTries, kPrepareLimit))
                return Failed;
            state = StateTake;
            SetChild(eWeaponPrepare::Create(1, 1));
            return Running;
        }
        // The target as a subject seen where it stands.
        Actor::eSensorSubject subject;
        subject.entity = target.GetActor();
        subject.actor = target.GetActor();
        subject.link = target.GetActor();
        subject.position = target.GetPosition();
        subject.state |= Actor::eSensorSubject::SF_POSITION | Actor::eSensorSubject::SF_SEEN;
        subject.relation |= Actor::eSensorSubject::RF_CLASSIFIED;
        Human::eWeaponChoice choice;
        choice.Init(static_cast<eHuman&>(*m_actor.Get()), subject);
        choice.ChooseForOrder();
        if (!choice.best)
            return Failed;
        // A fallback is not taken up. The order waits a moment and asks again.
        if (choice.fallback) {
            nextStep = RandomDeadline(0.3f, 0.5f);
            reevaluateAt = Now();
            return Running;
        }
        if (choice.best == choice.held)
            return 3;
        state = StateTake;
        // The mark is set as the weapon is taken, before any throw, at the place where the target
        // stands now.
        Actor::eTimedMarks::AddForItem(m_actor.Get(), subject.position, choice.best->GetStuff());
        SetChild(eWeaponTake::Create(Inventory::eLocation::AtItem(choice.best)));
        return Running;
    }
    if (!m_actor->GetWeaponry().GetCurrentWeapon())
        return Failed;
    if (targetIsActor)
        m_actor->GetWeaponry().GetCurrentWeapon()->Attack(target, 0, kOrderRequester);
    return 3;
}

// Fails once more than 5000 ms have passed since the target was last in view. A point counts as
// seen each time, so it never runs into this limit.
int eAttack::CheckTargetSeen()
{
    nextStep = RandomDeadline(0.3f, 0.5f);
    bool seen = !targetIsActor;
    if (!seen && target.GetActor() && !target.IsOutOfAction()) {
        // The sensor's subject records join with the sensing helpers; a
        // living target stays in view meanwhile.
        seen = true;
    }
    if (seen)
        lastSeen = Now();
    return Now() - lastSeen > 5000 ? Failed : Running;
}

// A shot proves that the position works, so the reload and still counters start again. This lets a
// long attack go on without using up its tries.
void eAttack::Fire()
{
    reloadTries = 0;
    stillSteps = 0;
    fireAgain = true;
    SetChild(eWeaponFire::Create(target, 4, false));
}

void eAttack::WriteSyncState(eSyncer& syncer) const
{
    eAttackBasic::WriteSyncState(syncer);
    const int32_t words[4] = {int32_t(targetIsActor) | int32_t(fireAgain) << 1, reevaluateAt, lastSeen, savedPlace};
    syncer.Add(words, sizeof words);
}

void eAttack::Load(eSDLReader& reader)
{
    targetIsActor = reader.ReadOptionalBool();
    loadedTarget.Read(reader, target);
    if (!LoadProgress(reader))
        return;
    // The second block exists only for an order under way. Save tests the same condition before
    // writing it, and the two must stay in step.
    reader.ReadBlockStart();
    fireAgain = ReadNumberIn(reader, 0, 1, "fire again") != 0;
    reevaluateAt = reader.ReadInteger();
    lastSeen = reader.ReadInteger();
    savedPlace = reader.ReadInteger();
    reader.ReadBlockEnd();
}

void eAttack::Save(eSDLWriter& writer) const
{
    writer.WriteInteger(targetIsActor ? 1 : 0);
    loadedTarget.Write(writer, target);
    SaveProgress(writer);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(fireAgain ? 1 : 0);
    writer.WriteInteger(reevaluateAt);
    writer.WriteInteger(lastSeen);
    writer.WriteInteger(savedPlace);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- eWeaponShot

eWeaponShot* eWeaponShot::Create(const eTags& weaponTags, int32_t fireMode, const eTarget& target)
{
    eWeaponShot* order = new eWeaponShot();
    order->weaponTags = weaponTags;
    order->fireMode = fireMode;
    order->target = target;
    return order;
}

// The "shooting" tag is set in phase 0 and removed in phase 2. The ending comes before the actor
// check, so it reports Done even without an owner.
int eWeaponShot::Process(int phase)
{
    loadedTarget.Link(target);
    if (phase == 2) {
        SetUnitTag(m_actor, "shooting", false);
        return Done;
    }
    if (phase != 0 && phase != 1)
        return Done;
    if (!m_actor)
        return Failed;
    if (phase == 0) {
        SetFlag(FlagNeedsFinish, true);
        Reset();
        SetUnitTag(m_actor, "shooting", true);
    }
    RunChild(true);
    if ((GetChild() && state != StateCloseIn) || nextStep == 0)
        return Running;
    return StepDue() ? Step() : Running;
}

// Arriving here in StateFire means the firing child has ended, so one round of fire completes the
// order. This is the main difference from eAttack, which goes on until its target is gone.
int eWeaponShot::Step()
{
    if (state == StateFire)
        return Done;
    // The tags are checked at every step, so an item lost from the hand on the way is fetched
    // again, within kPrepareLimit tries.
    if (RightHandCarries(*m_actor, weaponTags))
        return AttackStep();
    if (!Try(prepareTries, kPrepareLimit))
        return Failed;
    state = StateTake;
    SetChild(eTakeItem::Create(weaponTags));
    return Running;
}

void eWeaponShot::Fire()
{
    SetChild(eWeaponFire::Create(target, fireMode, false));
}

void eWeaponShot::Load(eSDLReader& reader)
{
    // The tags are stored as one string joined by spaces and split the same way here, so a tag
    // must not contain a space.
    weaponTags = TagsOfText(reader.ReadString());
    fireMode = reader.ReadInteger();
    loadedTarget.Read(reader, target);
    LoadProgress(reader);
}

void eWeaponShot::Save(eSDLWriter& writer) const
{
    writer.WriteString(weaponTags.Join(' '));
    writer.WriteInteger(fireMode);
    loadedTarget.Write(writer, target);
    SaveProgress(writer);
}

// ---- eAttackProximityCharge

eAttackProximityCharge* eAttackProximityCharge::Create(const eTarget& target)
{
    eAttackProximityCharge* order = new eAttackProximityCharge();
    order->target = target;
    return order;
}

void eAttackProximityCharge::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// The state is built in phase 0 and there is nothing to undo in phase 2. A step waits for both the
// end of the walk and the nextStep time.
int eAttackProximityCharge::Process(int phase)
{
    loadedTarget.Link(target);
    if (phase != 0 && phase != 1)
        return Done;
    if (!m_actor)
        return Failed;
    if (phase == 0) {
        lastPosition = Vector3(0.0f, 0.0f, 0.0f);
        stillSteps = 0;
        nextStep = Now();
        state = 0;
    }
    RunChild(true);
    if (!GetChild() && nextStep != 0 && Now() >= nextStep)
        return Step();
    return Running;
}

// Walks to the target and launches the charge once within reach. Done follows the launch at once,
// without waiting for its effect. The hand is checked first, because the charge may have been lost
// during the walk.
int eAttackProximityCharge::Step()
{
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon || !IsSoldier(m_actor) || !RightHandTagged(*m_actor, "proximity_charge"))
        return Failed;
    const Vector3 position = m_actor->GetPosition();
    // Steps without movement add up over the whole order and are not cleared by walking, so a unit
    // that keeps getting stuck fails in the end.
    if (SamePosition(position, lastPosition) && ++stillSteps > eAttackBasic::kStillLimit)
        return Failed;
    lastPosition = position;
    const float reach = weapon->GetReachTo(target.GetActor());
    if (HorizontalDistanceSq(position, target.GetPosition()) < reach * reach) {
        state = 2;
        weapon->GetShooter().Launch();
        return Done;
    }
    state = 1;
    const Vector3 at = target.GetPosition();
    SetChild(eMoveTask::Create(Vector2(at.x, at.y)));
    nextStep = RandomDeadline(0.2f, 0.5f);
    return Running;
}

void eAttackProximityCharge::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[3] = {state, stillSteps, nextStep};
    syncer.Add(words, sizeof words);
    syncer.Add(&lastPosition, sizeof lastPosition);
    loadedTarget.WriteSyncState(syncer, target);
}

void eAttackProximityCharge::Load(eSDLReader& reader)
{
    // Older saves wrote nothing.
    loadedTarget.Read(reader, target);
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    state = ReadNumberIn(reader, 0, 2, "charge state");
    stillSteps = ReadNumberIn(reader, 0, eAttackBasic::kStillLimit + 1, "still steps");
    nextStep = reader.ReadInteger();
    lastPosition = ReadPoint(reader, "last position");
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    reader.ReadBlockEnd();
    MarkResumed();
}

void eAttackProximityCharge::Save(eSDLWriter& writer) const
{
    loadedTarget.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(state);
    writer.WriteInteger(stillSteps);
    writer.WriteInteger(nextStep);
    WritePoint(writer, lastPosition);
    // The child here walks to a point, not into an area, so an empty circle is passed.
    WriteChild(writer, GetChild(), Vector2(0.0f, 0.0f), 0.0f);
    writer.Apply(eSDLWriter::BlockEnd);
}

// ---- eAimedShot

eAimedShot* eAimedShot::Create(const eTags& weaponTags, const eTarget& target)
{
    eAimedShot* order = new eAimedShot();
    order->weaponTags = weaponTags;
    order->target = target;
    return order;
}

float eAimedShot::SearchRadius(int32_t widening)
{
    return 20.0f * std::pow(1.5f, float(widening));
}

void eAimedShot::OnOwnerSet()
{
    m_actor = dynamic_cast<eActor*>(GetOwner());
}

// The shot is checked before the child runs, because the aiming child is still active when the aim
// becomes good and would otherwise hold back the trigger.
int eAimedShot::Process(int phase)
{
    loadedTarget.Link(target);
    loadedAimTarget.Link(aimTarget);
    if (phase == 2) {
        SetUnitTag(m_actor, "sniping", false);
        return Done;
    }
    if (phase != 0 && phase != 1)
        return Done;
    if (!m_actor)
        return Failed;
    if (phase == 0) {
        // A target loaded as an entity id is looked up only now, when the order starts. The
        // exchange clears the id, so the lookup happens once and Save then writes the real target.
        if (pendingEntity != 0xffff) {
            eActor* named = eActor::Cast(Scene::FindEntityById(std::exchange(pendingEntity, uint16_t(0xffff))));
            if (!named)
                return Failed;
            target = eTarget(named, eTag());
        }
        SetFlag(FlagNeedsFinish, true);
        // The two targets stay apart: target is the victim as ordered, used for range and
        // position, while aimTarget may be narrowed to one of its parts.
        aimTarget = target;
        state = 0;
        takeTries = reloadTries = approachTries = aimTries = searchWidening = 0;
        partChosen = aimReady = false;
        SetUnitTag(m_actor, "sniping", true);
    }
    const int result = CheckShot();
    if (result != 3)
        return result;
    RunChild(true);
    if (GetChild())
        return Running;
    return Step();
}

// Returns 3 when there is nothing to decide and Process should go on. After the trigger the order
// runs until the weapon lets go of its target, which counts as Done.
int eAimedShot::CheckShot()
{
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (state == StateShot)
        return !weapon || !weapon->HasTarget() ? Done : Running;
    if (state != StateAim)
        return 3;
    if (!weapon || (aimTarget.GetType() != eTarget::TypeActor && target.GetType() == eTarget::TypeActor))
        return 3;
    const int32_t status = weapon->GetAimer().state;
    if (status != eAimer::Aimed && status != eAimer::AimedAtLimit)
        return 3;
    // Aimed, but the hit test does not agree yet: the order waits without running its child or
    // counting another try.
    if (TargetingStandIn::TestHit(*weapon) != 3)
        return Running;
    state = StateShot;
    // The target is copied before the aiming child is dropped, since ending that child may change
    // what the weapon holds.
    const eTarget held = weapon->GetTarget();
    DropChild();
    weapon->Attack(held, 1, kOrderRequester);
    return Running;
}

void eAimedShot::ChooseAimPart(const eTag& tag)
{
    eActor* victim = target.GetActor();
    if (!victim)
        return;
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return;
    // The wanted kind of part is tried first. If that finds nothing, a second pick with the flag
    // set and no tag takes what is left.
    eTargetSelector::PickRandomPart(aimTarget, false, *weapon, *victim, tag);
    if (aimTarget.IsNone())
        eTargetSelector::PickRandomPart(aimTarget, true, *weapon, *victim, eTag());
}

// Runs only without a child, and passes all needs again from the top: the tagged weapon,
// ammunition, range, then aim. Taking, reloading and approaching are each tried against a limit of
// 1, so trouble that comes back soon fails the order.
int eAimedShot::Step()
{
    if (!RightHandCarries(*m_actor, weaponTags)) {
        if (!Try(takeTries, 1))
            return Failed;
        state = StateTake;
        SetChild(eTakeItem::Create(weaponTags));
        return Running;
    }
    Actor::eWeapon* weapon = m_actor->GetWeaponry().GetCurrentWeapon();
    if (!weapon)
        return Failed;
    const bool actorTarget = target.GetType() == eTarget::TypeActor;
    if (!partChosen && actorTarget) {
        partChosen = true;
        ChooseAimPart(eTag("body"));
    }
    Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
    if (ammo.IsBusy())
        return Running;
    // Unlike AmmoNeedsReload, a weapon with no supply item at all also leads to a reload here.
    if (!ammo.GetSupplyItem() || ammo.GetAmount() == 0) {
        if (!Try(reloadTries, 1))
            return Failed;
        state = StateReload;
        ammo.AutoReload();
        return Running;
    }
    const float range = weapon->GetRange();
    // The distance includes height, and a target at exactly the range is near enough. AttackStep
    // differs in both points.
    if (DistanceSq(m_actor->GetPosition(), target.GetPosition()) > range * range) {
        if (!Try(approachTries, 1))
            return Failed;
        state = StateMove;
        SetChild(MoveIntoRange(target, range, moveCentre, moveRadius));
        return Running;
    }
    // A weapon that already holds a target fails the order, as the aim below must start from a
    // free weapon.
    if (weapon->HasTarget() || !Try(aimTries, kAimLimit))
        return Failed;
    state = StateAim;
    aimReady = false;
    int32_t chain = 0;
    Actor::Weapon::eTraceRecord hit;
    // The first choice was the body. If that gave no named part, or the part cannot be hit from
    // here, any part is allowed before the aim is computed again.
    if (actorTarget && (aimTarget.GetVolumeName().IsEmpty() ||
                        weapon->GetAimer().ComputeAim(aimTarget, chain, hit, nullptr) != eAimer::Aimed))
        ChooseAimPart(eTag());
    if (weapon->GetAimer().ComputeAim(aimTarget, chain, hit, nullptr) == eAimer::Aimed) {
        aimReady = true;
        searchWidening = 0;
    } else {
        ++searchWidening;
        Human::eAttackPosition found;
        // No part can be hit, so a better place is looked for in a circle that grows with each
        // failure. After the move the next step begins again at the weapon check.
        if (Human::eAttackPositionLocator(*m_actor, aimTarget).Find(found, SearchRadius(searchWidening))) {
            searchWidening = 0;
            SetChild(MakeAttackPositionOrder(*m_actor, found, target));
            return Running;
        }
    }
    // Reached also when neither a solution nor a place was found: he aims all the same, and
    // CheckShot decides whether a shot comes of it. Running the child now saves waiting for the
    // next call.
    SetChild(eWeaponAimTarget::Create(aimTarget, 500, true));
    RunChild(true);
    return Running;
}

void eAimedShot::WriteSyncState(eSyncer& syncer) const
{
    eSingleOrder::WriteSyncState(syncer);
    const int32_t words[8] = {state,       int32_t(partChosen) | int32_t(aimReady) << 1,
                              takeTries,   reloadTries,
                              approachTries, aimTries,
                              searchWidening, pendingEntity};
    syncer.Add(words, sizeof words);
    loadedTarget.WriteSyncState(syncer, target);
    loadedAimTarget.WriteSyncState(syncer, aimTarget);
}

void eAimedShot::Load(eSDLReader& reader)
{
    weaponTags = TagsOfText(reader.ReadString());
    pendingEntity = 0xffff;
    if (reader.Peek(SDL::kIdentifier)) {
        if (reader.ReadIdentifier(true) != "entity")
            reader.RaiseError("eAttackOrders", __LINE__, "eAimedShot: a target or \"entity\" and an entity id expected");
        pendingEntity = Scene::ReadStoredId(reader, 0xffff, "aimed shot target");
        Scene::RemapEntityId(pendingEntity);
        // The short form ends here. It describes an order not yet started, so no progress block is
        // read after it.
        return;
    }
    loadedTarget.Read(reader, target);
    if (!reader.Peek(SDL::kBlockStart))
        return;
    reader.ReadBlockStart();
    state = ReadNumberIn(reader, 0, StateShot, "aimed shot state");
    const int32_t bits = ReadNumberIn(reader, 0, 3, "aimed shot flags");
    partChosen = (bits & 1) != 0;
    aimReady = (bits & 2) != 0;
    // These three counters work against a limit of 1, so 2 is the highest value a save may hold.
    takeTries = ReadNumberIn(reader, 0, 2, "take tries");
    reloadTries = ReadNumberIn(reader, 0, 2, "reload tries");
    approachTries = ReadNumberIn(reader, 0, 2, "approach tries");
    aimTries = ReadNumberIn(reader, 0, kAimLimit + 1, "aim tries");
    searchWidening = ReadNumberIn(reader, 0, 1 << 20, "search widening");
    // The part aimed at: its own block, so that no target reads as none.
    reader.ReadBlockStart();
    loadedAimTarget.Read(reader, aimTarget);
    reader.ReadBlockEnd();
    if (eOrder* child = ReadChild(reader))
        SetChild(child);
    reader.ReadBlockEnd();
    SetFlag(FlagNeedsFinish, true);
    MarkResumed();
}

void eAimedShot::Save(eSDLWriter& writer) const
{
    writer.WriteString(weaponTags.Join(' '));
    // An id not yet looked up is written back in the same short form, so saving before the start
    // loses nothing.
    if (pendingEntity != 0xffff) {
        writer.WriteWord("entity");
        writer.WriteInteger(pendingEntity);
        return;
    }
    loadedTarget.Write(writer, target);
    if (!SavesProgress(*this, IsResumed()))
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteInteger(state);
    writer.WriteInteger(int32_t(partChosen) | int32_t(aimReady) << 1);
    writer.WriteInteger(takeTries);
    writer.WriteInteger(reloadTries);
    writer.WriteInteger(approachTries);
    writer.WriteInteger(aimTries);
    writer.WriteInteger(searchWidening);
    writer.Apply(eSDLWriter::BlockStart);
    loadedAimTarget.Write(writer, aimTarget);
    writer.Apply(eSDLWriter::BlockEnd);
    WriteChild(writer, GetChild(), moveCentre, moveRadius);
    writer.Apply(eSDLWriter::BlockEnd);
}

// The names are the keys under which saved orders are created again, so changing one breaks the
// reading of saves that hold it. The close combat order is registered along with these, since
// eAttack starts it as a child.
void RegisterAttackOrders()
{
    eOrder::Register(g_attackBasic, "eAttackBasic", []() -> eOrder* { return new eAttackBasic(); });
    eOrder::Register(g_attack, "eAttack", []() -> eOrder* { return new eAttack(); });
    eOrder::Register(g_weaponShot, "eWeaponShot", []() -> eOrder* { return new eWeaponShot(); });
    eOrder::Register(g_charge, "eAttackProximityCharge", []() -> eOrder* { return new eAttackProximityCharge(); });
    eOrder::Register(g_aimedShot, "eAimedShot", []() -> eOrder* { return new eAimedShot(); });
    RegisterFightOrder();
}

} // namespace Order
