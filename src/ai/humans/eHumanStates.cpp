/*
 * Drives the top of the soldier and civilian state trees: a ranked ladder of interrupts comes
 * first, and below it one child state chosen by the unit's kind of cover. Event 1 binds the
 * scanners to the brain and creates the children; later passes run the ladder through
 * CheckTransitions, while Update activates the chosen child. The rows share the brain's single
 * order and use tokens to tell whose order is running. Some escapes first store a cover place or
 * position, and a lower row brings the unit back there afterwards.
 */
#include "ai/humans/eHumanStates.h"

#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanLocations.h"
#include "ai/humans/eHumanTreeSave.h"
#include "ai/orders/eCoverOrders.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eUnitStateOrders.h"
#include "core/XRnd.h"
#include "core/eQuantControl.h"
#include "entity/eGameEntity.h"
#include "geometry/eMatrix.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/eOrderComplex.h"
#include "units/weapons/eTarget.h"

#include <algorithm>
#include <cmath>

namespace Human {

namespace {

Actor::eBrainStateKind g_soldier;
Actor::eBrainStateKind g_civilian;

// The interrupt rows' tokens: the brain order issued under one holds this
// row and every lower one until it ends.
const char kRestoreOrder[] = "restore_order";
const char kAvoidObstacle[] = "avoid_obstacle";
const char kAvoidCrush[] = "avoid_crush";
const char kAvoidGrenade[] = "avoid_grenade";
const char kRetreatOutOfWorld[] = "retreat_out_of_world";
const char kRestoreAfterAvoid[] = "restore_after_avoid";
const char kStandFromWater[] = "stand_from_water";
const char kCoverExpired[] = "cover_expired";
const char kInterface[] = "interface";

// RunRestore queues this code as the last part of its order, and the root's OnEvent answers it.
constexpr int32_t kNotifyRestored = 16;

// Takes seconds and starts the timer in milliseconds: bounds of 1 and 2 with a draw of 0.5 give
// 1500. The old deadline is cleared first, and the lower limit of 1 rules out a zero or negative
// duration.
void StartRandom(eQuantTimer& timer, float lo, float hi)
{
    timer.SetDeadline(0);
    timer.Start(std::max<int32_t>(1, int32_t((lo + (hi - lo) * XRnd::Fraction("rnd:qt.d")) * 1000.0f)));
}

// A missing unit counts as kind 0. The roots compare this number with locationValue to notice that
// the unit has changed its kind of cover.
int CoverKind(const eActor* unit)
{
    return unit ? int(unit->GetCover().place.cover_class) : 0;
}

} // namespace

// ---- the common base

Actor::eHumanBrain* eHumanState::HumanBrain() const
{
    // Null both without a brain and with a brain of another kind, so callers have to test the
    // result.
    return dynamic_cast<Actor::eHumanBrain*>(GetBrain());
}

eActor* eHumanState::Unit() const
{
    return GetBrain() ? GetBrain()->owner : nullptr;
}

// Gives -1 when the pose is refused or there is no human brain; callers pass the result straight
// into a movement change.
int eHumanState::StanceIfAllowed(int stance) const
{
    const Actor::eHumanBrain* brain = HumanBrain();
    return brain && brain->CanTakePose(stance) ? stance : -1;
}

// Subclasses call this before their own handling, so the shared timers and flags are already set
// when they react to the same event.
void eHumanState::OnEvent(const Actor::eBrainEvent& event)
{
    switch (event.code) {
    case 1:
        // A tree built by a load takes its deadlines from the save, and the
        // synchronised generator must not move for it.
        if (TreeLoading())
            break;
        // The heal check starts from the current time, while the look timer waits a random one to
        // two seconds.
        healDeadline.SetDeadline(std::max<int32_t>(1, ::GetGameTime()));
        StartRandom(lookDeadline, 1.0f, 2.0f);
        break;
    case 2:
    case 15:
        healing = false;
        break;
    case 11:
        SetLabel(std::string(), false);
        break;
    default:
        break;
    }
}

// ---- the roots

eHS_RootGeneric::~eHS_RootGeneric()
{
    DropRestore();
}

// Clearing the kind is what cancels the return; the stored position, facing and stance may stay,
// since they are read only while a kind is set.
void eHS_RootGeneric::DropRestore()
{
    restoreKind = RestoreNone;
    restorePlace.Reset();
}

void eHS_RootGeneric::OnEvent(const Actor::eBrainEvent& event)
{
    eHumanState::OnEvent(event);
    switch (event.code) {
    case 1:
        // Sets the comparison value at the start, so that the first pass of RunInterrupts does not
        // take the present cover for a change. A tree being loaded relies on this, as its roots
        // skip ChooseLocation on event 1.
        locationValue = CoverKind(Unit());
        crush.SetOwner(GetBrain());
        obstacle.SetOwner(GetBrain());
        grenade.SetOwner(GetBrain());
        retreat.SetOwner(GetBrain());
        break;
    case 3:
        if (event.param != 1)
            ChooseLocation();
        break;
    case 13:
        RememberForRestore(true);
        break;
    case kNotifyRestored:
        // Only a parameter of 1 ends the restore. With any other value the kind stays set and the
        // restore row starts the way back again on a later pass.
        if (event.param == 1)
            restoreKind = RestoreNone;
        ChooseLocation();
        break;
    default:
        break;
    }
}

// The child is asked for twice because ChooseLocation may find none to switch to, for instance
// when no children were created.
void eHS_RootGeneric::Update()
{
    if (!GetActiveChild())
        ChooseLocation();
    if (GetActiveChild())
        ActivateChild();
}

// The first memory wins: while a restore is pending, a second escape must not replace the original
// place with the point the unit had fled to. A cover place goes before a bare position, and a
// position is stored only for a unit that holds it or has control setting 1. Others have nothing
// to return to.
void eHS_RootGeneric::RememberForRestore(bool rememberPlace)
{
    eActor* unit = Unit();
    Actor::eBrain* brain = GetBrain();
    if (restoreKind != RestoreNone || !unit || !brain || !rememberPlace)
        return;
    const bool inCover = unit->GetCover().HoldsPlace();
    if (inCover) {
        restoreKind = RestoreCover;
        restorePlace = unit->GetCover().place;
        return;
    }
    if (brain->IsHoldPosition() || brain->ControlSetting() == 1) {
        restoreKind = RestorePosition;
        restorePosition = unit->GetPosition();
        const Vector3 forward = unit->GetPlacement().X;
        // Kept as an offset ten times the forward axis. RunRestore adds it to the position to get
        // a point to face: from (5, 5, 0) looking along x, that is (15, 5, 0).
        restoreFacing = Vector3(forward.x * 10.0f, forward.y * 10.0f, forward.z * 10.0f);
        restoreStance = unit->GetChassis().GetCurrentPose();
    }
}

// Returns true even if the scanner offers no order, so the triggered row still ends the pass. The
// place is remembered before the escape order is set, while the unit is still where it should
// return to.
bool eHS_RootGeneric::Avoid(Actor::eScanner& scanner, const char* label, bool rememberPlace)
{
    SetLabel(label, true);
    eOrder* order = scanner.CreateOrder();
    if (!order)
        return true;
    RememberForRestore(rememberPlace);
    TakeControl();
    // The scanner may hand back the order that is already running; setting it again is skipped so
    // the escape goes on undisturbed.
    if (GetBrain()->GetBrainOrder() != order)
        SetBrainOrder(order);
    return true;
}

// For a position the parts are queued as walk, turn, then stance. The stored stance comes last
// because the way back is made in stance 0.
void eHS_RootGeneric::RunRestore()
{
    eComplexOrder* order = NewBrainOrder();
    if (restoreKind == RestoreCover) {
        SetLabel("restore_cover", true);
        order->Push(Order::eMovementChange::Create(0, 2, 1));
        order->Push(Order::eMoveToCover::Create(restorePlace));
    } else {
        SetLabel("restore_position", true);
        order->Push(Order::eMovementChange::Create(0, 2, 1));
        order->Push(Order::eMoveTask::Create(Vector2(restorePosition.x, restorePosition.y)));
        const eTarget facing(Vector3(restorePosition.x + restoreFacing.x, restorePosition.y + restoreFacing.y,
                                     restorePosition.z + restoreFacing.z));
        order->Push(Order::eRotate::Create(facing, 0.0f));
        order->Push(Order::eMovementChange::Create(restoreStance, -1, 1));
    }
    order->Push(Order::eNotifyState::Create(this, kNotifyRestored));
}

// Goes through the rows from highest to lowest. A refused MayIssue means an order of that row or a
// higher one is still running, so the pass ends there with true. False means no row claimed the
// unit and its child state may act.
bool eHS_RootGeneric::RunInterrupts()
{
    Actor::eBrain* brain = GetBrain();
    eActor* unit = Unit();
    if (!brain || !unit)
        return true;
    // All four scanners run before any row is tested, so their triggers are up to date even in a
    // pass that a running order cuts short.
    crush.Scan();
    obstacle.Scan();
    grenade.Scan();
    retreat.Scan();
    // An escape from an obstacle ends once the unit stands free: one set
    // down elsewhere meanwhile would walk back to the escape point.
    if (brain->orderToken == kAvoidObstacle && brain->GetBrainOrder() && !obstacle.IsTriggered())
        brain->SetOrder(nullptr);

    if (!MayIssue(kRestoreOrder))
        return true;
    // The player's and the script's own orders win: no avoidance cuts into
    // them (a soldier told to ride a truck or to walk through fire does so).
    const bool ownOrders = brain->HasQueuedOrders();
    if (!MayIssue(kAvoidObstacle))
        return true;
    if (!ownOrders && obstacle.IsTriggered())
        return Avoid(obstacle, "obstacle", false);
    if (!MayIssue(kAvoidCrush))
        return true;
    if (!ownOrders && crush.IsTriggered())
        return Avoid(crush, "crush", false);
    if (!MayIssue(kAvoidGrenade))
        return true;
    // Grenade and retreat escapes ask for the place to be remembered; the obstacle and crush rows
    // above pass false and add no way back.
    if (!ownOrders && grenade.IsTriggered())
        return Avoid(grenade, "grenade", true);
    if (!MayIssue(kRetreatOutOfWorld))
        return true;
    if (!ownOrders && retreat.IsTriggered())
        return Avoid(retreat, "retreat", true);
    if (!MayIssue(kRestoreAfterAvoid))
        return true;
    // Queued orders cancel the return for good, and the pass goes on to the lower rows. Otherwise
    // the unit would walk back once those orders were done.
    if (restoreKind != RestoreNone) {
        if (brain->HasQueuedOrders()) {
            DropRestore();
        } else {
            TakeControlIf(true);
            RunRestore();
            return true;
        }
    }
    if (!MayIssue(kStandFromWater))
        return true;
    // Only the low byte of the terrain type is compared, so a value of 0x0203 matches as well.
    if (brain->ControlSetting() == 0 && unit->GetChassis().GetCurrentPose() == 3 && (unit->GetTerrainType() & 0xFF) == 3) {
        TakeControlIf(true);
        SetBrainOrder(Order::eMovementChange::Create(0, -1, 1));
        SetLabel("stand_from_water", true);
        return true;
    }
    if (!MayIssue(kCoverExpired))
        return true;
    // The shared cover of a unit without one of its own holds nothing to
    // lose; the search for another place hands over to the location states.
    if (mainChild && CoverKind(unit) != 0 && unit->GetCover().IsPresent() && coverCheck.TickPeriodic(1.0f, uint32_t(unit->GetActorId())) &&
        unit->GetCover().Revalidate() == 2) {
        TakeControlIf(true);
        // Without permission to flee, TryHide makes no random draw and can only move the unit to
        // another place within 5 m.
        TryHide(5.0f, false);
        return true;
    }
    if (!MayIssue(kInterface))
        return true;
    // No brain order is issued here; taking control and returning true keeps the child states out
    // of the way while the queued orders last.
    if (brain->HasQueuedOrders()) {
        TakeControlIf(true);
        SetLabel("interface", true);
        return true;
    }
    if (CoverKind(unit) != locationValue)
        ChooseLocation();
    SetLabel(std::string(), false);
    return false;
}

void eHS_RootGeneric::CheckTransitions()
{
    RunInterrupts();
}

// The base handler goes first because it binds the scanners before any child exists. A load
// creates children according to the save, a fresh tree according to whether the states are
// switched on, and only the fresh one picks its location here.
void eHS_RootSoldier::OnEvent(const Actor::eBrainEvent& event)
{
    eHS_RootGeneric::OnEvent(event);
    if (event.code == 1) {
        name = "soldier";
        if (TreeLoading() ? TreeLoadsChildren() : TreeStatesOn()) {
            mainChild = CreateTreeChild(*this, "soldier.outdoors");
            verticalChild = CreateTreeChild(*this, "soldier.cover_vertical");
            horizontalChild = CreateTreeChild(*this, "soldier.cover_horizontal");
            if (!TreeLoading())
                ChooseLocation();
        }
    } else if ((event.code == 6 && event.extra == 1) || (event.code == 8 && event.extra == 0)) {
        // These events force the main child whatever the cover. locationValue is left alone, so
        // the ladder does not switch back until the kind of cover changes.
        if (mainChild && GetActiveChild() != mainChild)
            SwitchChild(mainChild);
    }
}

// Kind 1 leads to the vertical child, 2 to the horizontal one, and 0, 3 and 4 to the main child; a
// kind above 4 keeps the present child. The kind is stored even without a switch, otherwise
// RunInterrupts would call this again on every pass.
void eHS_RootSoldier::ChooseLocation()
{
    const int kind = CoverKind(Unit());
    locationValue = kind;
    eHumanState* next = kind == 1 ? verticalChild : kind == 2 ? horizontalChild : kind <= 4 ? mainChild : nullptr;
    if (next)
        SwitchChild(next);
}

void eHS_RootSoldier::CheckTransitions()
{
    Actor::eHumanBrain* brain = HumanBrain();
    // A deadline of 0 means no arming is pending. This runs ahead of the ladder, so a running
    // interrupt order does not delay it.
    if (brain && brain->armDeadline != 0 && brain->armDeadline <= ::GetGameTime()) {
        // Once arming went through the deadline is spent; a refusal (hands
        // busy or locked) tries again at the next pass instead of taking the
        // item into the hands over and over.
        if (brain->Arm(true))
            brain->armDeadline = 0;
    }
    RunInterrupts();
}

void eHS_RootCivilian::OnEvent(const Actor::eBrainEvent& event)
{
    eHS_RootGeneric::OnEvent(event);
    if (event.code == 1) {
        name = "civilian";
        if (TreeLoading() ? TreeLoadsChildren() : TreeStatesOn()) {
            mainChild = CreateTreeChild(*this, "civilian.outdoors_idle");
            if (!TreeLoading())
                ChooseLocation();
        }
    } else if ((event.code == 6 && event.extra == 1) || (event.code == 8 && event.extra == 0)) {
        if (mainChild && GetActiveChild() != mainChild)
            SwitchChild(mainChild);
    }
}

// The one child serves every kind of cover, but the kind is still recorded so that the ladder sees
// each change once.
void eHS_RootCivilian::ChooseLocation()
{
    locationValue = CoverKind(Unit());
    if (mainChild)
        SwitchChild(mainChild);
}

// The tokens are listed in the order in which RunInterrupts asks for them. A new row has to be
// added at the same rank in both places.
void AddStateTokens()
{
    AddIssueTokens({kRestoreOrder, kAvoidObstacle, kAvoidCrush, kAvoidGrenade, kRetreatOutOfWorld, kRestoreAfterAvoid,
                    kStandFromWater, kCoverExpired, kInterface});
}

void RegisterHumanStates()
{
    Actor::eBrainState::Register(g_soldier, "soldier", []() -> Actor::eBrainState* { return new eHS_RootSoldier(); }, 2);
    Actor::eBrainState::Register(g_civilian, "civilian", []() -> Actor::eBrainState* { return new eHS_RootCivilian(); }, 2);
    RegisterTreeStates();
    Order::eNotifyState::RegisterClass();
    // Clearing first keeps a repeated registration from listing tokens twice. The interrupt tokens
    // then go in ahead of those of the location, open, cover and battle states.
    ClearIssueTokens();
    AddStateTokens();
    AddLocationTokens();
    AddOpenStateTokens();
    AddCoverStateTokens();
    AddBattleTokens();
}

} // namespace Human
