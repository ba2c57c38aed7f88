/*
 * Keeps the selected units of the current player and turns changes to them into lock and squad
 * commands. A single change runs through OnChanged to WriteLock, while BoxSelect and Clear gather
 * a batch and write one command for it. Update drops units the player may no longer control, then
 * rebuilds the action list and the states, and UpdateState sends an event only when something
 * differs. The flags m_suppress, m_purging and m_notify decide which side effects get through
 * during a batch, so they must be restored after it. Read only stores a saved selection;
 * ApplyPending carries it out once a current player is known.
 */
#include "game_ui/control/eUnitSelection.h"

#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eEntityServices.h"
#include "game_ui/control/eCommandUnits.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSelectCommands.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/chassis/eChassis.h"
#include "units/eBrain.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/weapons/eAmmo.h"
#include "units/weapons/eWeapon.h"
#include "units/weapons/eWeaponry.h"
#include "ai/eCannonExtender.h"
#include "entity/physics/ePlacement.h"

#include <algorithm>

namespace SceneEditor {

namespace {

constexpr const char* kSource = "eGC_Selection";
constexpr int32_t kEventActorChanged = 1004;
constexpr int32_t kEventPlayerSet = 1007;
constexpr int32_t kEventPlayBegins = 1056;
constexpr int32_t kEventQuant = 1023;

bool SelectableByPlayer(eEntity* entity)
{
    eActor* actor = eActor::Cast(entity);
    return actor && eActor::IsControllableBy(actor, Scene::GetCurrentPlayer());
}

// Merges one unit's value into a shared state: -1 means no unit has contributed, 0 or 1 that all
// contributors agree, 2 that they differ. The values 1, 1, 0 give 1, 1, 2, and a 2 stays 2 because
// later values are only 0 or 1.
void Contribute(int32_t& state, int value)
{
    if (state == -1)
        state = value;
    else if (state != value)
        state = 2;
}

bool IsDeadOrDowned(const eActor& unit, bool downedToo)
{
    return Entity::IsDead(&unit, downedToo);
}

// A weapon in the unit's box or on one of its holders (asked only while
// none is in hand).
bool CarriesWeapon(const eActor& unit)
{
    if (const Inventory::eBox* box = Inventory::GetBox(&unit))
        for (const Inventory::eItem* item : box->Items())
            if (item && Inventory::IsWeaponStuffOf(item->GetStuff()))
                return true;
    return !unit.GetWeaponry().GetWeapons().empty();
}

} // namespace

Actor::eSquad* FormsOneSquad(const std::vector<eActor*>& list, size_t minimum, bool leaderCounts)
{
    if (list.empty())
        return nullptr;
    // A lone leader stands for its whole squad here, whatever the minimum says.
    if (leaderCounts && list.size() == 1 && list.front()->GetBrain() && list.front()->GetBrain()->IsSquadLeader())
        return Actor::eSquad::OfActor(*list.front());
    Actor::eSquad* squad = Actor::eSquad::OfActor(*list.front());
    // Equal counts plus the membership test below mean the list is the entire squad: three units
    // of a squad of four give null. This holds only if the list names no unit twice.
    if (!squad || list.size() < minimum || list.size() != squad->members.size())
        return nullptr;
    for (eActor* unit : list)
        if (Actor::eSquad::OfActor(*unit) != squad)
            return nullptr;
    return squad;
}

eSelectionActor::eSelectionActor()
{
    m_states.fill(-1);
    Subscribe(kEventActorChanged);
    Subscribe(kEventPlayerSet);
    // A saved game's selection is read after its current player was set:
    // it is applied once play begins, before the next quant reads the locks.
    Subscribe(kEventPlayBegins);
}

// Control by the current player is asked for only when the caller passes SelectByPlayer; without
// the flag the base rule alone decides.
bool eSelectionActor::CanSelect(eEntity* entity, uint32_t flags) const
{
    if (!eSelectionEntity::CanSelect(entity, flags))
        return false;
    return !(flags & SelectByPlayer) || SelectableByPlayer(entity);
}

void eSelectionActor::WriteLock(eActor& actor, bool on) const
{
    // Set while Clear runs, whose single Unlock command already covers all the units.
    if (m_suppress)
        return;
    // In sync mode a lock command is written only for units that Update is dropping; other changes
    // made then write none.
    if (eQuantControl::Instance().IsSyncMode() && !m_purging)
        return;
    Interface::WriteCommand(Interface::eSelect(Interface::eSelect::Lock, &actor, on, nullptr));
}

void eSelectionActor::OnChanged(bool on)
{
    // Copied first, so that the steps below work on the same entity whatever the base hook does to
    // m_lastChanged.
    eEntity* changed = m_lastChanged;
    eSelectionEntity::OnChanged(on);
    eActor* actor = eActor::Cast(changed);
    if (!actor)
        return;
    Actor::eBrain* brain = actor->GetBrain();
    // A leader's change shows on its whole squad, so every member's marker is refreshed; for
    // another unit its own marker is enough.
    if (brain && brain->IsSquadLeader()) {
        if (Actor::eSquad* squad = Actor::eSquad::OfActor(*actor))
            for (const Actor::eSquad::eMember& member : squad->members)
                if (member.actor)
                    member.actor->SendMessage(eActor::MsgRefreshMarker);
    } else {
        actor->SendMessage(eActor::MsgRefreshMarker);
    }
    WriteLock(*actor, on);
}

void eSelectionActor::Notify()
{
    eEventMessage(kEventUnitSelectionChanged).Send();
}

void eSelectionActor::Clear()
{
    m_suppress = true;
    // The units are collected before the base class empties the list, as the Unlock command needs
    // them. An empty selection writes no command.
    const std::vector<eActor*> actors = GetSelectedActors();
    if (!actors.empty() && !eQuantControl::Instance().IsSyncMode())
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::Unlock, &actors, nullptr));
    eSelectionEntity::Clear();
    m_suppress = false;
    // A saved selection waits for play to begin whatever clears the selection
    // meanwhile: its direct control goes with its ids.
}

void eSelectionActor::Update()
{
    bool removed = false;
    {
        // Notifications are held back so that dropping several units sends one event, not one for
        // each. m_purging lets their lock commands through even in sync mode.
        const bool notify = m_notify;
        m_notify = false;
        m_purging = true;
        // Select removes entries from m_members, so the loop runs over a copy. Null links are left
        // to Purge.
        std::vector<eEntity*> members;
        for (const SoftLink<eEntity>& link : m_members)
            members.push_back(link.Get());
        for (eEntity* entity : members)
            if (entity && !SelectableByPlayer(entity))
                removed |= Select(entity, false);
        m_purging = false;
        m_notify = notify;
    }
    if (removed)
        Notify();
    // Purge runs before UpdateState so that the states and actions are built from the units that
    // remain.
    Purge();
    UpdateState();
}

void eSelectionActor::OnEvent(eEventMessage& message)
{
    // An actor change only marks the purge as due, and the work waits for an Update, so many such
    // events between two quants cost one purge.
    if (message.id == kEventActorChanged)
        SetPurgePending();
    else if (message.id == kEventPlayerSet || message.id == kEventPlayBegins)
        ApplyPending();
    else if (message.id == kEventQuant)
        Update();
    else
        eSelectionEntity::OnEvent(message);
}

std::vector<eActor*> eSelectionActor::GetSelectedActors() const
{
    // Null links and entities that are no actors are skipped, so the result can be shorter than
    // GetCount; the order of selection is kept.
    std::vector<eActor*> actors;
    for (const SoftLink<eEntity>& link : m_members)
        if (eActor* actor = eActor::Cast(link.Get()))
            actors.push_back(actor);
    return actors;
}

// Null has two meanings: the selection is not one squad, or it is one that has no leader.
eActor* eSelectionActor::FormsOneSquadLeader(size_t minimum) const
{
    Actor::eSquad* squad = FormsOneSquad(GetSelectedActors(), minimum, true);
    return squad ? squad->commander : nullptr;
}

void eSelectionActor::BoxSelect(const eScreenBox& box, uint32_t flags, bool add)
{
    const bool notify = m_notify;
    m_notify = false;
    std::vector<eEntity*> collected;
    // Box contents and previous selection are both read before Clear, which would otherwise empty
    // the second.
    CollectInBox(collected, box, flags);
    const std::vector<eActor*> stillSelected = add ? GetSelectedActors() : std::vector<eActor*>();
    if (!add)
        Clear();
    std::vector<eActor*> a;
    for (eEntity* entity : collected)
        if (eActor* actor = eActor::Cast(entity))
            if (std::find(a.begin(), a.end(), actor) == a.end())
                a.push_back(actor);
    // Boxed units come first and earlier ones follow, each once. The order matters below, where
    // the first unit with a commanded squad decides the leader.
    for (eActor* actor : stillSelected)
        if (std::find(a.begin(), a.end(), actor) == a.end())
            a.push_back(actor);
    // Zero means no squad command is needed because the selection is changed directly here;
    // otherwise one command carries the whole list.
    int code = 0;
    eActor* leader = nullptr;
    Actor::eSquad* bSquad = FormsOneSquad(stillSelected, 2, true);
    if (GameControl::ControlSettings().rtsStyleSelection) {
        Clear();
        // The units selected before already form a led squad, or are its leader alone, so the
        // boxed ones join that squad.
        if (add && bSquad && bSquad->commander) {
            code = Interface::eSelect::AddToSquad;
            leader = bSquad->commander;
        } else if (!a.empty()) {
            // Here a lone leader does not count as its squad: boxing only the leader of a squad of
            // five gives a list of one against five members, so a new squad is formed from that
            // unit alone.
            Actor::eSquad* squad = FormsOneSquad(a, 1, false);
            eActor* commander = squad ? squad->commander : nullptr;
            // A complete squad is selected through its commander, but a commanding vehicle off its
            // path is passed over and FormSquad chooses a leader anew.
            if (commander && (!Interface::HasTag(*commander, "vehicle") || commander->GetChassis().IsOnPath()))
                Select(commander, true);
            else
                code = Interface::eSelect::FormSquad;
        }
    } else if (a.size() < 2) {
        if (!a.empty())
            Select(a.front(), true);
    } else if (add) {
        if (bSquad && bSquad->commander) {
            code = Interface::eSelect::AddToSquad;
            leader = bSquad->commander;
        } else {
            code = Interface::eSelect::FormSquad;
        }
    } else {
        // The first led squad found wins and only its leader is selected; the other boxed units
        // are ignored. A new squad is formed only if none of them belongs to a led one.
        for (eActor* actor : a)
            if (Actor::eSquad* squad = Actor::eSquad::OfActor(*actor))
                if (squad->commander) {
                    leader = squad->commander;
                    break;
                }
        if (leader)
            Select(leader, true);
        else
            code = Interface::eSelect::FormSquad;
    }
    if (code != 0)
        Interface::WriteCommand(Interface::eSelect(uint8_t(code), &a, leader));
    // The whole batch sends one notification, and Update refreshes states and actions at once
    // instead of at the next quant.
    m_notify = notify;
    Notify();
    Update();
}

// States 6-8, 11-12 and 14-19 of one unit of the current player's side.
void eSelectionActor::ContributeBody(const eActor& unit)
{
    // A state this unit has no say in is left untouched: if no unit has a current weapon, 16 and
    // 17 stay at -1 instead of becoming 0. Dead and downed units give no posture or hand states.
    const bool down = IsDeadOrDowned(unit, true);
    if (!down && unit.HasFsm() && unit.GetFsm().HasState()) {
        const Actor::eFsm& fsm = unit.GetFsm();
        Contribute(m_states[6], fsm.CurrentStateHas(eTag("down")) || fsm.CurrentStateHas(eTag("swim")));
        Contribute(m_states[7], fsm.CurrentStateHas(eTag("squat")));
        Contribute(m_states[8], fsm.CurrentStateHas(eTag("up")));
    }
    if (unit.IsOperatable())
        if (const Entity::eCannonExtender* cannon = Entity::eCannonExtender::OfEntity(&unit))
            if (!cannon->IsDisabled()) {
                Contribute(m_states[11], cannon->GetState() == 0);
                Contribute(m_states[12], cannon->GetState() == 1);
            }
    if (!down && Interface::HasTag(unit, "human")) {
        const bool inHand = Inventory::IsWeaponStuffOf(Inventory::GetRightHandStuff(&unit));
        // State 14 means a weapon is carried but not in hand. The box and holders are searched
        // only when the hand holds none.
        Contribute(m_states[14], !inHand && CarriesWeapon(unit));
        Contribute(m_states[15], inHand);
    }
    if (Actor::eWeapon* weapon = unit.GetWeaponry().GetCurrentWeapon()) {
        const Actor::Weapon::eAmmo& ammo = weapon->GetAmmo();
        if (ammo.CanLoad()) {
            Contribute(m_states[16], ammo.CanReload());
            Contribute(m_states[17], ammo.GetAmount() != 0);
        }
    }
    if (Interface::HasTag(unit, "tractor")) {
        const eGameEntity* towed = unit.GetPlaceLink().FindLinkedByPlaceKind();
        const eActor* trailer = eActor::Cast(towed);
        // Something must be in tow, and either the tractor or the towed actor must be operatable.
        Contribute(m_states[18], towed && (unit.IsOperatable() || (trailer && trailer->IsOperatable())));
        Contribute(m_states[19], Interface::CanHook(unit));
    }
}

const std::vector<Interface::Action::eGeneric*>& eSelectionActor::GetActions() const
{
    // m_actions holds plain pointers into the registry, valid only for the generation they were
    // taken from. Callers get a reference to the member, so it changes with the next UpdateState.
    if (m_heldGeneration != Interface::Action::RegistryGeneration()) {
        // The registry was rebuilt: the held actions are found again by
        // name, so nothing offered is one the registry no longer has.
        m_heldGeneration = Interface::Action::RegistryGeneration();
        m_actions.clear();
        for (const Interface::Action::eFollowingRef& held : m_held)
            if (Interface::Action::eGeneric* action = held.Get())
                m_actions.push_back(action);
        // The references are rewritten too, so that names no longer found are dropped and both
        // lists match again.
        m_held.assign(m_actions.begin(), m_actions.end());
    }
    return m_actions;
}

// Has to follow every refill of m_actions: it stores the references GetActions needs after a
// rebuild and the generation that marks the pointers as current.
void eSelectionActor::HoldActions()
{
    m_held.assign(m_actions.begin(), m_actions.end());
    m_heldGeneration = Interface::Action::RegistryGeneration();
}

void eSelectionActor::UpdateState()
{
    using Interface::Action::eGeneric;
    // Taken through GetActions and not from m_actions, so that after a registry rebuild the
    // comparison below uses current pointers. It is a copy because the list is refilled next.
    const std::vector<eGeneric*> oldActions = GetActions();
    const std::array<int32_t, kStates> oldStates = m_states;
    m_actions.clear();
    m_states.fill(-1);
    GameControl::eGameControl* control = GameControl::eGameControl::Instance();
    std::vector<eActor*> units;
    // An actor under direct control replaces the selection as the source of actions and states.
    if (eActor* active = control ? eActor::Cast(control->GetActiveEntity()) : nullptr)
        units.push_back(active);
    else
        units = GetSelectedActors();
    for (eActor* unit : units)
        Interface::Action::CollectActions(m_actions, unit);
    // Actions come from the units themselves, but states from their squads as well, so a selected
    // leader shows the mode of its members.
    for (eActor* unit : Interface::Action::ExpandToSquad(units)) {
        // True only when bit 0x10000 is set and 0x8000 is clear: 0x10000 gives 1, while 0x18000
        // and 0 give 0. This state also counts units that are not on the player's side.
        Contribute(m_states[13], (unit->GetGameFlags() & 0x18000u) == 0x10000u);
        if (!eActor::IsPlayerSide(unit))
            continue;
        Actor::eBrain* brain = unit->GetBrain();
        // Only dead units are left out here; downed ones still contribute their fire and move
        // modes.
        if (brain && !IsDeadOrDowned(*unit, false)) {
            const int fire = brain->FireMode(), move = brain->MoveMode();
            Contribute(m_states[0], fire == 1);
            Contribute(m_states[1], fire == 2);
            Contribute(m_states[2], fire == 0);
            Contribute(m_states[3], move == 1);
            Contribute(m_states[4], move == 2);
            Contribute(m_states[5], move == 0);
            Contribute(m_states[9], !brain->IsSlow());
            Contribute(m_states[10], brain->IsSlow());
        }
        ContributeBody(*unit);
    }
    // This counts the selection, not the units list, and comes before HoldActions so that the
    // removed actions are not held.
    if (GetCount() >= 2)
        m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(),
                                       [](eGeneric* a) { return a->HasFlag(Interface::Action::FlagSingleUnit); }),
                        m_actions.end());
    HoldActions();
    bool countChanged = false;
    // Runs over the whole registry and not just the offered actions, as the last count shown is
    // kept in each action itself.
    for (size_t i = 0; i < Interface::Action::ActionCount(); ++i) {
        eGeneric* action = Interface::Action::ActionAt(i);
        if (!action->HasFlag(Interface::Action::FlagShowCount))
            continue;
        const int32_t count = action->GetCount(units);
        if (count != action->shownCount) {
            action->shownCount = count;
            countChanged = true;
        }
    }
    // If only counts differ, the smaller event is sent. A change of actions or states sends just
    // the actions event, even if counts changed too.
    if (m_actions == oldActions && m_states == oldStates) {
        if (countChanged)
            eEventMessage(kEventCountsChanged).Send();
        return;
    }
    // A forced action that is no longer offered is dropped before the event goes out, so receivers
    // already find it gone.
    if (control && control->GetForcedAction() &&
        std::find(m_actions.begin(), m_actions.end(), control->GetForcedAction()) == m_actions.end())
        control->SetForcedActionQuietly(nullptr);
    eEventMessage(kEventActionsChanged).Send();
}

// Writes the form Read expects: the player, then either the word manual with one id or the ids of
// the selected actors. Ids are widened without sign, so the bits 0x9000 are written as 36864, not
// -28672.
void eSelectionActor::Write(eSDLWriter& writer, eEntity* manual) const
{
    writer.WriteInteger(m_player);
    if (eActor* actor = eActor::Cast(manual)) {
        writer.WriteWord("manual");
        // The slot id as the 16-bit id it is: the signed form reads back as no id.
        writer.WriteInteger(int32_t(uint16_t(actor->GetSlotId())));
        return;
    }
    for (eActor* actor : GetSelectedActors())
        writer.WriteInteger(int32_t(uint16_t(actor->GetSlotId())));
}

void eSelectionActor::Read(eSDLReader& reader)
{
    // Nothing is selected yet: player, ids and manual flag wait for ApplyPending. The flag and the
    // ids are reset so that nothing of an earlier read remains.
    m_player = uint8_t(reader.ReadInteger());
    m_pendingManual = false;
    if (reader.Peek(SDL::kIdentifier) || reader.Peek(SDL::kString)) {
        const std::string word = reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier();
        if (word != "manual")
            reader.RaiseError(kSource, __LINE__, "unexpected token");
        m_pendingManual = true;
    }
    m_pendingIds.clear();
    Scene::ReadStoredEntityIds(reader, "selected unit", m_pendingIds);
    // Another keyword or word here is no selection of ours.
    if (!reader.Peek(SDL::kBlockEnd))
        reader.RaiseError(kSource, __LINE__, "unexpected token");
}

void eSelectionActor::ApplyPending()
{
    // A load names its players after the controller's block: the selection
    // waits for the one it is applied to.
    if (Scene::GetCurrentPlayer() == Scene::kNoPlayer)
        return;
    if (Scene::GetCurrentPlayer() != m_player)
        Clear();
    m_player = uint8_t(Scene::GetCurrentPlayer());
    // An id that finds no entity, or one that is no actor, is skipped. For an unlocked unit
    // setting the lock is enough, as the selection follows it.
    for (uint16_t id : m_pendingIds)
        if (eActor* actor = eActor::Cast(Scene::FindEntityById(id))) {
            if (!actor->HasActorFlag(eActor::FlagSelected))
                actor->SetManualControlLock(true);
            else if (eActor::IsPlayerSide(actor))
                // Locked by the loaded game before a player was named: the
                // selection did not follow the lock then.
                Select(actor, true);
        }
    // Direct control is switched on after the units are selected, as it builds on the selection
    // restored above.
    if (m_pendingManual)
        if (GameControl::eGameControl* control = GameControl::eGameControl::Instance())
            control->SwitchManualOnFromSave();
    // Both events that lead here may arrive for one load; clearing the stored data keeps the
    // second from applying it again. The early return above keeps it for a later call.
    m_pendingIds.clear();
    m_pendingManual = false;
}

} // namespace SceneEditor
