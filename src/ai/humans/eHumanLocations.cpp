/*
 * Runs a soldier's choice between idling, fighting and searching while he stands on one kind of
 * place. Events and updates arrive at a location state, whose shared base clears and then picks
 * among the child states that the derived class makes on event 1. The choice rests on the brain's
 * movement mode, enemy and suspect. On open ground an enemy alarm can interrupt it: the active
 * child is pushed out, a hide or a short order runs, and event 16 at the order's end brings the
 * choice back.
 */
#include "ai/humans/eHumanLocations.h"

#include "ai/humans/eHumanTreeSave.h"
#include "ai/humans/eHumanBattle.h"
#include "ai/humans/eHumanBrain.h"
#include "ai/humans/eHumanCoverStates.h"
#include "ai/humans/eHumanOpenStates.h"
#include "ai/humans/eHumanTreeTime.h"
#include "ai/orders/eMovementOrders.h"
#include "core/eConsoleVar.h"
#include "core/eWorldScale.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorCover.h"
#include "units/eOrderComplex.h"
#include "units/weapons/eTarget.h"

namespace Human {

namespace {

Actor::eBrainStateKind g_outdoors;
Actor::eBrainStateKind g_vertical;
Actor::eBrainStateKind g_horizontal;
Actor::eBrainStateKind g_civilianIdle;

Core::eConsoleVarInt ai_tree("ai_tree", 1, "soldiers' location states under the roots (0: the roots alone)");

const char kEnemyAlarm[] = "enemy_alarm";
using Core::kFiveDegrees;

} // namespace

void AddLocationTokens()
{
    // The open-ground state asks MayIssue with this same token, so both must keep using the one
    // constant.
    AddIssueTokens({kEnemyAlarm});
}

bool TreeStatesOn()
{
    return ai_tree.value != 0;
}

void SetTreeStatesOn(bool on)
{
    ai_tree.value = on ? 1 : 0;
}

int PlaceKindOf(const eActor* unit)
{
    // A missing unit counts as kind 0, which open ground accepts and both covers refuse.
    return unit ? int(unit->GetCover().place.cover_class) : 0;
}

eHumanState* CreateTreeChild(eHumanState& parent, const char* kind)
{
    // Null, with nothing adopted, when the registry gives no human state for that kind; check
    // before use.
    auto* child = dynamic_cast<eHumanState*>(Actor::eBrainState::Create(kind));
    if (child)
        parent.AddChild(child);
    return child;
}

// ---- the location base

void eLocationGeneric::OnEvent(const Actor::eBrainEvent& event)
{
    eHumanState::OnEvent(event);
    switch (event.code) {
    case 1:
        // Derived classes call this handler first and make their children after it; the other way
        // round, this line would wipe the fresh pointers.
        idleChild = battleChild = searchChild = lastChosen = nullptr;
        break;
    case 2:
        ChooseChild(event.param == 1);
        break;
    case 14:
        ChooseChild();
        break;
    case 3:
        if (event.param == 0) {
            if (!IsSuitable())
                Leave(0);
            else
                ChooseChild();
        }
        break;
    default:
        break;
    }
}

void eLocationGeneric::Update()
{
    if (!GetActiveChild())
        ChooseChild();
    else
        ActivateChild();
}

void eLocationGeneric::CheckTransitions()
{
    if (!GetActiveChild())
        ChooseChild();
}

void eLocationGeneric::ChooseChild(bool resume)
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain || !idleChild)
        return;
    // The covers set no searchChild, so a suspect there leads back to the idle child.
    eHumanState* candidate = searchChild && brain->MayAdvance() ? searchChild : idleChild;
    eHumanState* chosen = idleChild;
    // The movement mode outranks the enemy: unless it is ModeEnable, even a soldier with an enemy
    // gets the idle child.
    if (brain->AiMove().mode != Actor::eMoveControl::ModeEnable)
        chosen = idleChild;
    else if (brain->GetEnemy())
        chosen = battleChild ? battleChild : idleChild;
    else if (brain->GetSuspect() && brain->GetSuspect()->markId >= 0)
        chosen = candidate;
    // Only a change away from idle sets the mark. lastChosen is null at the first choice, so a
    // soldier who starts in battle sets none; the comparison must come before lastChosen is
    // overwritten.
    if (lastChosen == idleChild && chosen != idleChild)
        brain->SetStateMark(true);
    lastChosen = chosen;
    if (resume && chosen == GetActiveChild())
        ActivateChild(chosen);
    else
        SwitchChild(chosen);
}

// ---- open ground

void eOutdoorsLocation::OnEvent(const Actor::eBrainEvent& event)
{
    eLocationGeneric::OnEvent(event);
    switch (event.code) {
    case 1:
        name = "outdoors";
        idleChild = new eOutdoorsIdle();
        AddChild(idleChild);
        battleChild = new eOutdoorsBattle();
        AddChild(battleChild);
        searchChild = new eOutdoorsFindEnemy();
        AddChild(searchChild);
        break;
    case 8:
        if (event.extra == 0 && GetActiveChild() != idleChild)
            SwitchChild(idleChild);
        break;
    case 11:
        if (!IsSuitable())
            Leave(0);
        break;
    case 16:
        SetLabel(std::string(), true);
        ChooseChild();
        break;
    default:
        break;
    }
}

bool eOutdoorsLocation::IsSuitable() const
{
    const int kind = PlaceKindOf(Unit());
    // Kinds 0, 3 and 4 belong here, 1 to the vertical and 2 to the horizontal cover; keep the sets
    // apart so that at most one location suits a place.
    return kind == 0 || kind == 3 || kind == 4;
}

void eOutdoorsLocation::CheckTransitions()
{
    Actor::eHumanBrain* brain = HumanBrain();
    if (!brain)
        return;
    // An idle soldier whose movement mode is not ModeEnable does not react to the alarm, since
    // this return precedes the alarm test.
    if (GetActiveChild() == idleChild && brain->AiMove().mode != Actor::eMoveControl::ModeEnable)
        return;
    if (!MayIssue(kEnemyAlarm))
        return;
    if (TakeControlIf(brain->enemyAlarm)) {
        // The enemy alarm pushes the active child out (result 3).
        if (eBrainState* active = GetActiveChild())
            active->Leave(3);
        if (!brain->IsHoldPosition() && brain->FireMode() == 1) {
            TryHide(15.0f, true);
            return;
        }
        SetLabel("prepare", true);
        eComplexOrder* order = NewBrainOrder();
        const Actor::eSensorSubject* enemy = brain->GetEnemy();
        if (enemy)
            order->Push(Order::eRotate::Create(eTarget(enemy->position), kFiveDegrees));
        // Pushed last, behind the turn toward the enemy: event 16 then clears the "prepare" label
        // and chooses a child again, as the one before was pushed out above.
        order->Push(Order::eNotifyState::Create(this, 16));
        return;
    }
    if (!GetActiveChild())
        ChooseChild();
}

// ---- the covers

void eVerticalLocation::OnEvent(const Actor::eBrainEvent& event)
{
    eLocationGeneric::OnEvent(event);
    if (event.code == 1) {
        name = "cover_vertical";
        idleChild = new eVerticalIdle();
        AddChild(idleChild);
        battleChild = new eVerticalBattle();
        AddChild(battleChild);
    }
}

bool eVerticalLocation::IsSuitable() const
{
    return PlaceKindOf(Unit()) == 1;
}

void eHorizontalLocation::OnEvent(const Actor::eBrainEvent& event)
{
    eLocationGeneric::OnEvent(event);
    if (event.code == 1) {
        name = "cover_horizontal";
        idleChild = new eCoverIdle();
        AddChild(idleChild);
        battleChild = new eHorizontalBattle();
        AddChild(battleChild);
    }
}

bool eHorizontalLocation::IsSuitable() const
{
    return PlaceKindOf(Unit()) == 2;
}

void RegisterTreeStates()
{
    ai_tree.Register();
    Actor::eBrainState::Register(g_outdoors, "soldier.outdoors", []() -> Actor::eBrainState* { return new eOutdoorsLocation(); });
    Actor::eBrainState::Register(g_vertical, "soldier.cover_vertical",
                                 []() -> Actor::eBrainState* { return new eVerticalLocation(); });
    Actor::eBrainState::Register(g_horizontal, "soldier.cover_horizontal",
                                 []() -> Actor::eBrainState* { return new eHorizontalLocation(); });
    Actor::eBrainState::Register(g_civilianIdle, "civilian.outdoors_idle",
                                 []() -> Actor::eBrainState* { return new eOutdoorsIdleCivilian(); });
}

} // namespace Human
