// The 38 built-in kinds in their creation order, and what a control
// command of code 1 does with the action it names. Kinds whose behaviour
// comes with later parts of the game keep their base's here; the
// movement, facing and selection kinds answer their availability tests.
#include "game_ui/control/ePlayerActions.h"

#include "ai/eCannonExtender.h"
#include "ai/orders/eMovementOrders.h"
#include "ai/orders/eOrderEmit.h"
#include "ai/orders/ePlayerMoveOrders.h"
#include "ai/orders/eWeaponOrders.h"
#include "animation/eBoneAnimationSystem.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eActionKindSupport.h"
#include "game_ui/control/eActionKinds.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eSelectionSets.h"
#include "game_ui/control/eUnitSelection.h"
#include "geometry/eMatrix.h"
#include "render/particles/eParticleManager.h"
#include "scene/eSceneParticles.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/actor/eTalkExtender.h"
#include "units/eBrain.h"
#include "units/inventory/eInventoryManager.h"

#include <cmath>

namespace Interface::Action {

namespace {

// The position in this table is the kind's identity: CreateBuiltIn, its switch and
// HasWellKnownPointer all go by it, as with 3 for move and 28 for advance. Moving a name means
// changing those numbers too.
const char* const kNames[kBuiltInActions] = {
    "none",          "select",           "disable",          "move",           "rotate",
    "cover",         "accelerate",       "cancel",           "drop",           "pour_in",
    "pour_out",      "board",            "emit",             "enter",          "repair",
    "collect",       "examine",          "care",             "injection",      "attach",
    "detach",        "reinforce",        "throw_ap_grenade", "throw_at_grenade", "throw_sk_grenade",
    "aimed_shot",    "bazooka_shot",     "suppression_fire", "advance",        "attack",
    "attack_ground", "attack_melee",     "heal",             "call_ally",      "mine",
    "barricade",     "barbwire",         "hedgehog",
};

// Well-known pointers, by index; null for the kinds without one.
eGeneric* g_known[kBuiltInActions] = {};

bool HasWellKnownPointer(size_t index)
{
    // pour_in, pour_out, enter, care, injection
    return index != 9 && index != 10 && index != 13 && index != 17 && index != 18;
}

template <class Base>
class eKind : public Base
{
public:
    // A second object of the same index takes over the pointer from the first.
    explicit eKind(size_t index) : m_slot(index)
    {
        if (HasWellKnownPointer(index))
            g_known[index] = this;
    }
    ~eKind() override
    {
        // Clears the entry only if it still points here. When a new object of the same kind was
        // made before this one goes, the newer entry survives.
        if (g_known[m_slot] == this)
            g_known[m_slot] = nullptr;
    }

private:
    size_t m_slot;
};

class e_none : public eKind<eGeneric>
{
public:
    using eKind::eKind;
    bool CanPerform(uint8_t, eActor*, const eTarget&) const override { return true; }
};

class e_select : public eKind<eGeneric>
{
public:
    using eKind::eKind;
    // Asks for the current player and ignores the player passed in. A click on a passenger is
    // judged here by the passenger, and by his carrier only in Perform.
    bool CanPerform(uint8_t, eActor*, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        return actor && eActor::IsControllableBy(actor, Scene::GetCurrentPlayer());
    }
    void Perform(const std::vector<eActor*>&, const eTarget& target, uint8_t modifiers) override
    {
        GameControl::eGameControl* control = GameControl::eGameControl::Instance();
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (!control || !actor)
            return;
        // A passenger stands for his outermost carrier, as in PickActor. The cast may give null,
        // which the next test catches.
        if (actor->IsLinked() && actor->GetPlaceLink().GetKind() != 5)
            actor = eActor::Cast(SceneEditor::TopCarrier(actor));
        // Tested again because the carrier is a different unit from the one CanPerform saw.
        if (!actor || !eActor::IsControllableBy(actor, Scene::GetCurrentPlayer()))
            return;
        SceneEditor::eSelectionActor& selection = control->Selection();
        // Has to come before the squad test below, which looks at what is left selected: without
        // Shift nothing is left of the former selection.
        if (!(modifiers & ModShift))
            selection.Clear();
        eActor* leader = selection.FormsOneSquadLeader(2);
        if (leader && actor != leader) {
            // When the selected units make up one squad, the added unit is sent to join it by a
            // command, and the selection itself is not changed here.
            Interface::WriteCommand(Interface::eSelect(Interface::eSelect::MoveToSquad, actor, false, leader));
            return;
        }
        selection.Select(actor, true);
    }
};

class e_disable : public eKind<eGeneric>
{
public:
    using eKind::eKind;
};

// The movement mode a pace gives the unit's chassis (foot chassis, or a
// slow unit: the slow and fast codes differ).
int SpeedCode(const eActor& unit, bool fast)
{
    // Usual and fast codes are 1 and 2 for a normal unit of either chassis. A slow unit gets 3 and
    // 0 on foot, 0 and 1 otherwise, so the numbers do not rise with speed. A unit without a brain
    // counts as not slow.
    const bool foot = unit.GetChassis().GetChassisType() == 1;
    const Actor::eBrain* brain = unit.GetBrain();
    const bool slow = brain && (brain->settings & Actor::eBrain::SettingSlow) != 0;
    if (!foot)
        return slow ? (fast ? 1 : 0) : (fast ? 2 : 1);
    return slow ? (fast ? 0 : 3) : (fast ? 2 : 1);
}

// Such a unit has to be given an eLeave order ahead of its move, as e_move does.
bool SitsInPlace(const eActor& unit)
{
    return unit.IsLinked() && unit.GetPlaceLink().GetKind() == Entity::ePlaceLink::KindPlace;
}

// In e_move the first order takes the mode and delay the caller asked for, and each order after it
// is added with mode 1 and no delay.
void AddOrder(eActor& unit, eOrder* order, int32_t mode, int32_t delay)
{
    eActor::OrderMode placement;
    placement.flags = mode;
    placement.delay = delay;
    unit.AddOrder(order, placement);
}

// Movement orders of the player carry 4 tries and the player's mark.
eOrder* MarkedMove(eOrder* order)
{
    order->SetRetryCount(4);
    order->SetFlag(0x200000, true);
    return order;
}

void ClearBrainFlag(eActor& unit, uint32_t bit)
{
    if (Actor::eBrain* brain = unit.GetBrain())
        brain->flags &= ~bit;
}

} // namespace

// Only the flat position counts. A double click gives the plain move task, a single click an
// advance.
eOrder* MoveOrAdvance(uint8_t modifiers, const Vector3& point)
{
    const Vector2 at(point.x, point.y);
    if (modifiers & ModDoubleClick)
        return Order::eMoveTask::Create(at);
    return Order::eAdvance::Create(at);
}

void SetMovePace(eActor& unit, uint8_t modifiers)
{
    Actor::eChassis& chassis = unit.GetChassis();
    // GetChassis returns a reference and so cannot answer null. The owner tells whether the
    // chassis is really this unit's; if not, the pace is left alone.
    if (chassis.owner != &unit)
        return;
    const bool fast = (modifiers & ModDoubleClick) != 0;
    // A run starts from standing.
    if (fast)
        chassis.SetMovementType(0);
    chassis.SetMovementMode(SpeedCode(unit, fast));
}

namespace {

// Speeds each running animator of the names up by its own length, so it
// ends at its next step.
void EndAnimations(eActor& unit, std::initializer_list<const char*> names)
{
    // Units without the tag or an animation system are left alone, and a name that is not running
    // is passed over, so callers can list every variant without knowing the pose.
    if (!Interface::HasTag(unit, "human"))
        return;
    Bone::eAnimationSystem* system = unit.GetAnimationSystem();
    if (!system)
        return;
    for (const char* name : names)
        if (Bone::eAnimator* animator = system->FindActive(eTag(name)))
            if (const Bone::eAnimation* definition = animator->GetDefinition())
                animator->Command(Bone::ANM_SPEED, definition->GetDuration(1.0f));
}

} // namespace

void EndReloading(eActor& unit)
{
    EndAnimations(unit, {"stand_reload_bazooka", "squat_reload_bazooka"});
}

// Only the opening animations are listed; a treatment already past them is not touched.
void EndSelfTreatment(eActor& unit)
{
    EndAnimations(unit, {"squat_self-treatment_hand_begin", "squat_self-treatment_head_begin",
                         "squat_self-treatment_leg_begin"});
}

namespace {

class e_move : public eKind<eGeneric>
{
public:
    using eKind::eKind;
    bool CanPerform(uint8_t, eActor*, const eTarget&) const override { return true; }

    // Sends the units off in one of three ways. Several units move as one squad if one can be
    // found or made; a commander alone takes his squad along; others go on their own through
    // Start. Start has no parameter for the modifiers or the squad, so both are handed to it in
    // members.
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        m_modifiers = modifiers;
        m_group = nullptr;
        const Vector3 point = target.anchor.GetPoint();
        Actor::eSquad* led = nullptr;
        if (units.size() >= 2) {
            // A squad the units already share is used first; otherwise the eligible ones form a
            // new one, if there are at least two. With fewer, m_group stays null and each unit
            // gets its own order in Start.
            m_group = Actor::eSquad::FindCommonSquad(units, true, 2);
            if (!m_group) {
                std::vector<eActor*> eligible;
                for (eActor* unit : units)
                    if (Actor::eSquad::IsEligibleMember(unit))
                        eligible.push_back(unit);
                if (eligible.size() >= 2)
                    m_group = Actor::eSquad::Create(eligible, false, 2);
            }
            if (m_group) {
                m_group->DropMoveTask();
                // The pace comes from the commander, or from the first unit if there is none, and
                // it is the usual one: a double click does not speed up a squad moved this way.
                eActor* leader = m_group->commander ? m_group->commander : units[0];
                if (leader)
                    m_group->SetMemberModes(SpeedCode(*leader, false), -1);
                m_group->SetMoveMode(2);
                m_group->MoveTo(Vector2(point.x, point.y));
            }
        } else if (units.size() == 1 && units[0]) {
            eActor& unit = *units[0];
            Actor::eSquad* squad = Actor::eSquad::OfActor(unit);
            if (squad && squad->commander && squad->commander != &unit) {
                // Ordered alone, he holds where he is sent instead of following.
                ClearBrainFlag(unit, Actor::eBrain::FlagMayLeave);
            } else if (squad && squad->commander == &unit && squad->members.size() >= 2) {
                led = squad;
                // The squad starts over: its task goes and its step comes due in 50 ms.
                squad->DropMoveTask();
                squad->stepTimer.Start(kRestartMs);
                // The mates are freed for the move: they may leave cover, their reloading and
                // treatment end, and those in a place get out. The commander is skipped after the
                // flag, since Start does the same for him.
                for (const Actor::eSquad::eMember& member : squad->members) {
                    eActor* mate = member.actor;
                    if (!mate)
                        continue;
                    ClearBrainFlag(*mate, Actor::eBrain::FlagStayInCover);
                    if (mate == &unit)
                        continue;
                    EndReloading(*mate);
                    EndSelfTreatment(*mate);
                    if (SitsInPlace(*mate))
                        AddOrder(*mate, Order::eLeave::Create(), 5, 0);
                }
            }
        }
        eGeneric::Perform(units, target, modifiers);
        if (led) {
            // Given only after the base has handled the commander's own order, and before the
            // modifiers are reset, which the choice of task still needs. The task gets the 4
            // tries, but not the player's mark.
            eOrder* task = MoveOrAdvance(m_modifiers, point);
            task->SetRetryCount(4);
            led->SetMoveTask(task);
        }
        // Reset so that a later Start from elsewhere sees neither old modifiers nor an old squad.
        m_modifiers = 0;
        m_group = nullptr;
    }

    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        // Members of the squad moved by Perform are already under way with it, and an order of
        // their own would pull them out. Units that were not taken into it go on from here.
        if (!unit || (m_group && m_group->IsMember(unit)))
            return;
        // The first point is the destination and the second gives the facing on arrival. Without a
        // drag the two coincide, and the difference stays below the threshold.
        const Vector3 press = target.anchor.GetPoint(), current = target.anchor.GetSecondPoint();
        const Vector3 d = press - current;
        const bool dragged = std::fabs(d.x) > 0.00001f || std::fabs(d.y) > 0.00001f || std::fabs(d.z) > 0.00001f;
        uint8_t modifiers = m_modifiers;
        // A dragged vehicle or gun moves as if double-clicked: it gets the fast pace and the plain
        // move task in place of an advance.
        if (dragged && !Interface::HasTag(*unit, "human"))
            modifiers |= ModDoubleClick;
        Actor::RaiseTalkEvent(unit, kTalkMoveEvent, 0);
        SetMovePace(*unit, modifiers);
        EndReloading(*unit);
        EndSelfTreatment(*unit);
        Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(unit);
        // Units that are not guns, and guns in state 1, just move. A gun in another state goes
        // there first if it can move and was dragged or double-clicked; on a plain click it only
        // turns toward the point.
        if (!cannon || cannon->GetState() == 1) {
            if (SitsInPlace(*unit)) {
                // Leaving takes the caller's mode and delay and the move follows it. In the other
                // order the unit would be told to walk while still in its place.
                AddOrder(*unit, Order::eLeave::Create(), mode, delay);
                AddOrder(*unit, MarkedMove(MoveOrAdvance(modifiers, press)), 1, 0);
            } else {
                AddOrder(*unit, MarkedMove(MoveOrAdvance(modifiers, press)), mode, delay);
            }
        } else if (cannon->CanMove() && ((modifiers & ModDoubleClick) || dragged)) {
            // The gun's state must change before the move, which is therefore added behind it.
            // This move carries the 4 tries without the player's mark.
            AddOrder(*unit, Order::eCannonState::New(1), mode, delay);
            eOrder* move = Order::eMoveTask::Create(Vector2(press.x, press.y));
            move->SetRetryCount(4);
            AddOrder(*unit, move, 1, 0);
        } else {
            AddOrder(*unit, Order::eLookAt::Create(::eTarget(current), true), mode, delay);
        }
        ClearBrainFlag(*unit, Actor::eBrain::FlagStayInCover);
        // A drag sets the facing on arrival.
        if (dragged)
            AddOrder(*unit, Order::eLookAt::Create(::eTarget(current), true), 1, 0);
    }

private:
    static constexpr int32_t kRestartMs = 50;
    // The talk event a unit sent off says.
    static constexpr int kTalkMoveEvent = 2;
    // Both members hold a value only while Perform runs; outside it Start sees no modifiers and no
    // squad.
    uint8_t m_modifiers = 0;
    Actor::eSquad* m_group = nullptr;
};

class e_rotate : public eKind<eGeneric>
{
public:
    using eKind::eKind;
    bool IsAvailableFor(eActor* unit) const override { return unit && unit->GetPlayer() != Scene::kNoPlayer; }
    // Open ground is fine, and so is an actor, unless it is the active unit itself, its carrier or
    // its load. With no active unit, every actor passes.
    bool CanPerform(uint8_t, eActor* active, const eTarget& target) const override
    {
        eActor* actor = eActor::Cast(target.anchor.GetActor());
        if (!actor)
            return true;
        if (actor == active)
            return false;
        return !active || (actor->GetCarrier() != active && active->GetCarrier() != actor);
    }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        eGeneric::Perform(ExpandToSquad(units), target, modifiers);
        CancelForced(*this);
    }
    // Turns toward the point or the actor clicked, unless that is himself or his carrier or load.
    void Start(eActor* unit, const eTarget& target, int32_t mode, int32_t delay) override
    {
        if (!unit)
            return;
        // Tested again for each unit, because Perform widens the order to whole squads: a
        // squadmate of the active unit may be the very one clicked.
        const eEntity* actor = target.anchor.GetActor();
        if (actor && IsSelfOrLinked(actor, unit))
            return;
        GiveOrder(*unit, Order::eLookAt::Create(TargetOf(target), true), mode, delay);
    }
};

class e_accelerate : public eKind<eGeneric>
{
public:
    using eKind::eKind;
    // No target makes this action available, but a direct Perform still works.
    bool CanPerform(uint8_t, eActor*, const eTarget&) const override { return false; }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        eGeneric::Perform(ExpandToSquad(units), target, modifiers);
    }
    void Start(eActor* unit, const eTarget&, int32_t, int32_t) override
    {
        // Changes only the pace and gives no order, so a unit keeps whatever it was doing.
        if (unit)
            SetMovePace(*unit, ModDoubleClick);
    }
};

class e_cancel : public eKind<eGeneric>
{
public:
    using eKind::eKind;
    bool CanPerform(uint8_t, eActor*, const eTarget&) const override { return true; }
    void Perform(const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers) override
    {
        eGeneric::Perform(ExpandToSquad(units), target, modifiers);
    }
    void Start(eActor* unit, const eTarget&, int32_t, int32_t) override
    {
        if (!unit)
            return;
        // The brain gets a request to handle itself rather than being stopped here. Brain and
        // inventory are looked up separately, and a unit lacking one still has the other dealt
        // with.
        if (Actor::eBrain* brain = unit->GetBrain())
            brain->PostRequest(kCancelRequest);
        if (Inventory::eManager* inventory = Inventory::eManager::OfEntity(unit))
            inventory->RemoveAll();
    }

private:
    static constexpr uint32_t kCancelRequest = 1991;
};

class e_advance : public eKind<eGeneric>
{
public:
    using eKind::eKind;
    bool CanPerform(uint8_t, eActor*, const eTarget&) const override { return true; }
};

using e_plain = eKind<eGeneric>;
using e_squad = eKind<eActionSquad>;
using e_custom = eKind<eCustom>;

} // namespace

// The table lives as long as the program and has kBuiltInActions entries, with no null at its end,
// so a reader must count.
const char* const* BuiltInActionNames()
{
    return kNames;
}

// Asks the other modules by name first and falls back to the kinds of this file. The index is not
// checked and must be below kBuiltInActions. Each call makes a new object.
eGeneric* CreateBuiltIn(size_t index)
{
    const char* name = kNames[index];
    using eMaker = eGeneric* (*)(const char*);
    static constexpr eMaker kMakers[] = {CreateFightAction, CreateCoverAction, CreateVehicleAction, CreateItemAction,
                                         CreateMineAction};
    // Which module makes each kind, found on the first load: the later
    // loads ask that one alone (none: the kinds below). The makers answer
    // by the name only.
    static int8_t maker[kBuiltInActions] = {};
    // Holds 0 while nobody was asked, the maker's position plus one once found, and -1 when none
    // answers. If CreateItemAction, at position 3, makes the kind, 4 is stored and the next load
    // calls it directly.
    int8_t& known = maker[index];
    if (known > 0) {
        if (eGeneric* kind = kMakers[known - 1](name))
            return kind;
    }
    if (known >= 0) {
        // Set before the loop, so it remains if every maker declines, and later loads go straight
        // to the switch. A remembered maker that declines also leads here and is searched for
        // anew.
        known = -1;
        for (size_t i = 0; i < std::size(kMakers); ++i)
            if (eGeneric* kind = kMakers[i](name)) {
                known = int8_t(i + 1);
                return kind;
            }
    }
    // Reached only for kinds no maker claimed. A number listed here has no effect while a module
    // answers to the same name, and unlisted ones become plain kinds that keep the base's
    // behaviour.
    switch (index) {
    case 0: return new e_none(index);
    case 1: return new e_select(index);
    case 2: return new e_disable(index);
    case 3: return new e_move(index);
    case 4: return new e_rotate(index);
    case 6: return new e_accelerate(index);
    case 7: return new e_cancel(index);
    case 28: return new e_advance(index);
    case 8: case 9: case 10: case 17: case 18:
    case 35: case 36: case 37:
        return new e_custom(index);
    case 31: case 32: case 33: case 34:
        return new e_squad(index);
    default: return new e_plain(index);
    }
}

void RunControlAction(int index, const std::vector<eActor*>& units, const eTarget& target, uint8_t modifiers,
                      uint8_t value, bool local, uint8_t issuer, uint8_t& actingPlayer)
{
    // The range is tested before narrowing to a byte: 256 would otherwise wrap to 0 and run the
    // first action.
    eGeneric* action = index >= 0 && index < 256 ? FindActionByIndex(uint8_t(index)) : nullptr;
    if (!action)
        return;
    // Values 1 and 2 run the variants that take only the units. They return before the effect is
    // started and the acting player is set.
    if (value == 1) {
        action->PerformInstant(units);
        return;
    }
    if (value == 2) {
        action->PerformOnDoubleClick(units);
        return;
    }
    // Keeps a reference until the function returns, so the action is not let go in the middle of
    // its own Perform, for instance when the registry is rebuilt.
    eActionRef hold(action);
    // The effect starts at the anchor before the orders go out, whether or not Perform then does
    // anything. Without a particle manager it is skipped.
    if (!action->GetFx().empty())
        if (ParticleSystem::eParticleManager* particles = Scene::GetParticleManager()) {
            Matrix34 placement;
            placement.T = target.anchor.GetPosition();
            particles->Add(nullptr, action->GetFx(), placement, false, local);
        }
    // Names the issuer for the length of Perform only, so code it calls can tell who gave the
    // order. Afterwards it is set to no player and not to its former value, so a nested call
    // leaves the outer one without an issuer.
    actingPlayer = issuer;
    action->Perform(units, target, uint8_t(modifiers | (local ? ModLocal : 0)));
    actingPlayer = Scene::kNoPlayer;
}

} // namespace Interface::Action
