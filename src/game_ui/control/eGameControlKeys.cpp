// The controller's keyboard: its bindings, what each bound key does in
// battle, the nine groups, cycling through one's own units and the camera
// keys. Keys that change the simulation only build commands; the commands
// act at the next quant.
#include "game_ui/control/eGameControl.h"

#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eMainLoop.h"
#include "device/eKeyNames.h"
#include "entity/eGameEntity.h"
#include "entity/physics/ePlacement.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eInventoryCommand.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/control/eSelectCommands.h"
#include "game_ui/control/eSquadForming.h"
#include "game_ui/control/eUnitSelection.h"
#include "gui/eDesktop.h"
#include "gui/eDialog.h"
#include "gui/eDialogFactory.h"
#include "gui/eGUI.h"
#include "gui/eGUICursor.h"
#include "profile/eKeys.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"

#include <algorithm>

namespace GameControl {

namespace {

// Turns raw key codes into actions on units, groups and the camera. LoadKeyBindings fills m_keys,
// a map from binding name to key code, and copies some of the codes into the actions' hotKey
// fields; until it has run, no binding is recognised. OnMouseDown then offers a press to one
// consumer after another: groups, manual control, interface keys, actions, camera, units. That
// order decides who gets a key bound twice. OnMouseUp ends what lasts only while a key is held,
// such as highlights, camera movement and the held form of manual control.
eGameControl::eEquipmentToggle g_equipmentToggle = nullptr;


// The low 24 bits of a key code name the key or button; the modifier flags sit above them. Code
// that must recognise a key whatever its modifiers compares through this mask.
constexpr int32_t kKeyMask = 0xFFFFFF;
constexpr int32_t kModifierMask = 0xFF000000;
constexpr int32_t kInsert = 210, kKeyC = 46;

// The position in this table is the key's bit in m_cameraKeys: entry 0 owns 0x01, entry 4
// (zoom_in) owns 0x10. Reordering the entries changes what each bit means, and the four scroll
// names must stay first for kScrollBits.
const char* const kCameraBindings[] = {
    "control_camera/scroll_forward", "control_camera/scroll_backward", "control_camera/scroll_left",
    "control_camera/scroll_right",   "control_camera/zoom_in",         "control_camera/zoom_out",
    "control_camera/rotate_left",    "control_camera/rotate_right",    "control_camera/increase_view",
    "control_camera/decrease_view"};
// Bits 0 to 3, the four scroll entries above; zoom, rotation and view keys fall outside it.
constexpr uint32_t kScrollBits = 0x0F;

// Names looked up later with GetKeyCode have to be listed here or in one of the other tables,
// because a name that was never read yields 0 and its key does nothing.
const char* const kBindings[] = {
    "common/weapon_reload", "common/weapon_unload", "common/weapon_prepare", "common/center_active",
    "common/prev_unit", "common/next_unit", "common/toggle_attack", "common/toggle_position",
    "common/toggle_autotargetting", "common/slowdown", "common/stuff_highlight", "common/corpses_highlight",
    "common/toggle_objectives", "common/toggle_message_history", "common/toggle_equipment",
    "common/set_commander", "common/dismiss_squad", "common/toggle_map", "common/toggle_map_control",
    "control_manual/toggle", "control_manual/modify", "control_manual/next_ammo", "control_manual/next_mgun",
    "control_human/stay_lie", "control_human/pose_up", "control_human/pose_down",
    "control_human/drop_from_hands", "multiplayer/show_statistics"};

// The actions that take the key of their own name under "actions/".
const char* const kActionBindings[] = {
    "cancel", "emit", "examine", "drop", "attack", "attack_melee", "rotate", "throw_ap_grenade",
    "throw_at_grenade", "throw_sk_grenade", "aimed_shot", "bazooka_shot", "suppression_fire", "heal",
    "call_ally"};

// Summary slots of the selection.
enum eSlot : size_t {
    // These values are indexes into the selection's states, so they can't be renumbered freely.
    // The fire slots don't follow the mode numbers: mode 0 is in slot 2, mode 1 in slot 0 and mode
    // 2 in slot 1.
    SlotFire1 = 0,
    SlotFire2 = 1,
    SlotFire0 = 2,
    SlotMove1 = 3,
    SlotLying = 6,
    SlotSquatting = 7,
    SlotStanding = 8,
    SlotCannon0 = 11,
    SlotCannon1 = 12,
    SlotTowing = 18,
    SlotCanTow = 19,
};

// A tri-state slot where at least one unit has the property.
bool Some(int32_t state)
{
    // Both 0 and -1 count as "no unit", so callers that must tell them apart compare the state
    // directly.
    return state == 1 || state == 2;
}

// Puts the number in place of the three characters "%1%": "groups/assign_%1%" with 3 becomes
// "groups/assign_3". The form must contain the mark; otherwise find gives npos and replace throws.
std::string GroupBinding(const char* form, int number)
{
    std::string name(form);
    name.replace(name.find("%1%"), 3, std::to_string(number));
    return name;
}

// A negative value means the command goes out with its value never set, which differs from sending
// 0. Other values are cut to eight bits, so they must lie within 0 to 255.
void IssueCode(uint8_t code, int value = -1)
{
    Interface::eControl command(code);
    if (value >= 0)
        command.SetValue(uint8_t(value));
    Interface::IssueControl(command);
}

// As OnUnitKey uses them, pose 0 is standing, 1 lying and 2 squatting.
void IssuePose(int32_t pose)
{
    Interface::IssueControl(Interface::eControl(pose, -1));
}

void LookAtPoint(const Vector3& point)
{
    if (eSceneView* view = eSceneView::Current())
        view->LookAt(point);
}

} // namespace

// ---- bindings

void eGameControl::LoadKeyBindings()
{
    // The function may run again after the settings change; clearing first keeps codes of the
    // previous load from surviving.
    m_keys.clear();
    const auto read = [this](const std::string& name) {
        // A binding that is missing or has an empty text is stored as 0, the value that Matches
        // and the action loop take for "no key".
        const User::eKeyValue* value = User::LiveKeyBindings().values.Find(name.c_str());
        m_keys[name] = value && !value->value.empty() ? User::GetKeyBindingCode(name.c_str()) : 0;
    };
    for (const char* name : kBindings)
        read(name);
    for (const char* name : kCameraBindings)
        read(name);
    // Binding names count groups from 1, while AssignGroup and SelectGroup take an index from 0,
    // hence the n - 1 in OnMouseDown.
    for (int n = 1; n <= kGroups; ++n) {
        read(GroupBinding("groups/assign_%1%", n));
        read(GroupBinding("groups/select_%1%", n));
    }
    // Has to follow the kBindings loop: before it the map holds no such name, and operator[] would
    // add it with code 0.
    m_slowdownKey = m_keys["common/slowdown"];
    // Every action's key is read again, so a binding cleared in the settings
    // leaves its action with none.
    for (size_t i = 0; i < Interface::Action::ActionCount(); ++i)
        Interface::Action::ActionAt(i)->hotKey = 0;
    // A name for which no action is registered is skipped, and its binding is not read either.
    for (const char* name : kActionBindings)
        if (Interface::Action::eGeneric* action = Interface::Action::FindAction(name)) {
            const std::string binding = std::string("actions/") + name;
            read(binding);
            action->hotKey = m_keys[binding];
        }
    // Custom actions on the "use" button share the button's key.
    for (size_t i = 0; i < Interface::Action::ActionCount(); ++i) {
        Interface::Action::eGeneric* action = Interface::Action::ActionAt(i);
        // This pass comes after the named one, so an action on the "use" button ends with that
        // button's key even if it was given a key of its own just before.
        if (action->GetButton() == "use") {
            read("actions/use");
            action->hotKey = m_keys["actions/use"];
        }
    }
    DirectControls().LoadBindings();
}

// Uses find and not operator[], so asking for an unknown name adds nothing to the map. Callers
// can't tell an unknown name from an unbound one: both give 0.
int32_t eGameControl::GetKeyCode(const std::string& name) const
{
    const auto found = m_keys.find(name);
    return found == m_keys.end() ? 0 : found->second;
}

namespace {

// The test for 0 comes first so that an unbound name is never compared with the incoming key.
bool Matches(const eGameControl& control, int32_t key, const char* name)
{
    const int32_t code = control.GetKeyCode(name);
    return code != 0 && Input::MatchKeyCode(key, code);
}

constexpr int32_t kLeftAlt = 56, kRightAlt = 184;

// Alt changes what a drop on the scene would do: while the scene view takes
// drops, the GUI re-reads the capture (and so the hover and the cursor); the
// capture holder itself stays.
void NotifyAltForDrop(int32_t key)
{
    // The modifier bits are dropped so that Alt is recognised even when its own flag, or that of
    // another modifier, is set in the code.
    const int32_t plain = key & 0xFFFFFF;
    if (plain != kLeftAlt && plain != kRightAlt)
        return;
    eSceneView* view = eSceneView::Current();
    if (view && view->HasFlag(eDialog::FlagDropTarget))
        GUI::RequestHoverUpdate(false);
}

} // namespace

// ---- key press

bool eGameControl::OnMouseDown(int32_t key)
{
    // Despite the name, keyboard presses arrive here as well as mouse buttons. Returning true
    // means the press was used; the early returns keep it from the consumers further down.
    NotifyAltForDrop(key);
    bool used = false;
    // The loop doesn't stop at the first hit, so a key bound to several groups acts on each of
    // them. For one group, assigning wins over selecting. Under manual control the select keys are
    // off, which leaves them to the direct controls below, while assigning still works.
    for (int n = 1; n <= kGroups; ++n) {
        if (Matches(*this, key, GroupBinding("groups/assign_%1%", n).c_str())) {
            AssignGroup(n - 1);
            used = true;
        } else if (!GetManualUnit() && Matches(*this, key, GroupBinding("groups/select_%1%", n).c_str())) {
            SelectGroup(n - 1);
            used = true;
        }
    }
    if (used)
        return true;
    // The manually controlled unit gets the key before the interface and unit keys, so a key bound
    // in both places drives the unit.
    if (GetManualUnit() && DirectControls().OnKeyDown(key))
        return true;
    // Codes 0x100 and 0x200 are the mouse buttons handled here, with any modifiers. They skip the
    // keyboard branches and go to OnButtonDown.
    const bool mouse = (key & kKeyMask) == 0x100 || (key & kKeyMask) == 0x200;
    if (!mouse) {
        // The game speed dialog; a network game runs at the host's speed.
        if (Matches(*this, key, "common/slowdown")) {
            // In a network game the key is still used up, only without the dialog, so it doesn't
            // fall through to another binding.
            if (!Core::IsNetworkGame())
                GUI::CreateTopDialog("game_speed_dialog");
            return true;
        }
        if (Matches(*this, key, "common/toggle_equipment")) {
            // The pointer is null until SetEquipmentToggle is called; the key counts as used
            // either way.
            if (g_equipmentToggle)
                g_equipmentToggle();
            return true;
        }
        // Each key maps to the event it sends. The first match ends the search, so if two of these
        // share a key, the earlier entry wins.
        static const std::pair<const char*, int32_t> kEvents[] = {{"common/toggle_objectives", 118},
                                                                   {"common/toggle_message_history", 120},
                                                                   {"common/toggle_map", 121},
                                                                   {"common/toggle_map_control", 122},
                                                                   {"multiplayer/show_statistics", 1122}};
        for (const auto& [name, event] : kEvents)
            if (Matches(*this, key, name)) {
                eEventMessage message(event);
                if (event == 118 || event == 120)
                    message.b = 1;
                message.Send();
                return true;
            }
    }
    // Ctrl+Insert or Ctrl+C: the selected units' ids, for bug reports.
    if (m_dragState == DragIdle && (key & Input::kCtrl) && ((key & kKeyMask) == kInsert || (key & kKeyMask) == kKeyC)) {
        // The ids are joined with single spaces: units 12 and 40 give "12 40". With nothing
        // selected the text is empty.
        std::string ids;
        for (eActor* actor : m_selection->GetSelectedActors())
            ids += (ids.empty() ? "" : " ") + std::to_string(uint16_t(actor->GetSlotId()));
        GUI::CopyToClipboard(ids);
        return true;
    }
    // The mouse buttons keep their own order (a double press first, then
    // nothing while a drag runs).
    if (mouse)
        used = OnButtonDown(key);
    // While a drag runs, keyboard keys skip this block, so actions, camera, unit and highlight
    // keys wait until it is over.
    if (m_dragState == DragIdle || mouse) {
        if (!mouse) {
            // Only the first action with this key is toggled. The function doesn't return here, so
            // the same press still reaches the camera and unit keys.
            for (Interface::Action::eGeneric* action : m_selection->GetActions())
                if (action && action->hotKey != 0 && Input::MatchKeyCode(key, action->hotKey)) {
                    ToggleForcedAction(action);
                    break;
                }
            // The result is true only when scrolling starts. A zoom or rotation key sets its bit,
            // gives false, and the press goes on to the keys below.
            if (UpdateCameraKeys(key, true))
                return true;
            if ((GetActiveEntity() || m_selection->GetCount() > 0) && OnUnitKey(key))
                return true;
            // A flag instead of a return, so that one key may centre the camera and also do one
            // thing from the chain that follows.
            bool done = false;
            if (Matches(*this, key, "common/center_active")) {
                CenterOnActive();
                done = true;
            }
            if (Matches(*this, key, "common/next_unit")) {
                CycleUnit(true);
                done = true;
            } else if (Matches(*this, key, "common/prev_unit")) {
                CycleUnit(false);
                done = true;
            } else if (Matches(*this, key, "common/toggle_autotargetting")) {
                // Written straight into the settings without a command, so the log line after it
                // already shows the new value.
                ControlSettings().autoAiming = !ControlSettings().autoAiming;
                Core::eLogStream(1) << "Autoaiming " << (ControlSettings().autoAiming ? "1" : "0") << "\n";
                done = true;
            } else if (Matches(*this, key, "common/stuff_highlight")) {
                // Stays on until OnMouseUp sees the same key released; the corpse highlight works
                // alike.
                SetItemHighlight(true);
                done = true;
            } else if (Matches(*this, key, "common/corpses_highlight")) {
                SetCorpseHighlight(true);
                done = true;
            }
            if (done)
                return true;
        }
    }
    // Stands outside the idle-drag block, so manual control can be entered in the middle of a
    // drag, which EndDrag closes first. The double press flag is removed for the "modify" key
    // only, so pressing it twice quickly still matches.
    if (!mouse && GetActiveEntity() &&
        (Matches(*this, key, "control_manual/toggle") ||
         Matches(*this, key & ~int32_t(kDoublePress), "control_manual/modify"))) {
        EndDrag();
        // The second argument tells the held form from the toggled one; releasing the "modify" key
        // calls ManualSet again with the same true.
        ManualSet(true, Matches(*this, key & ~int32_t(kDoublePress), "control_manual/modify"));
        used = true;
    }
    // The base class is called first on purpose: with the operands swapped, a press already used
    // would never reach it.
    return eSceneControl::OnMouseDown(key) || used;
}

bool eGameControl::OnMouseUp(int32_t key)
{
    // Releases take the same early order as presses: Alt, then the manual unit, then the mouse.
    // The remaining checks don't exclude each other, so a key bound to several held functions ends
    // all of them.
    NotifyAltForDrop(key);
    if (GetManualUnit() && DirectControls().OnKeyUp(key))
        return true;
    const bool mouse = (key & kKeyMask) == 0x100 || (key & kKeyMask) == 0x200;
    if (mouse)
        return OnButtonUp(key);
    bool used = UpdateCameraKeys(key, false);
    const int32_t plain = key & kKeyMask;
    // Compares without modifiers, unlike a press. If the binding is Ctrl with a key and Ctrl is
    // let go first, the release comes without the Ctrl flag and must still end the function.
    const auto released = [&](const char* name) {
        const int32_t code = GetKeyCode(name);
        return code != 0 && (code & kKeyMask) == plain;
    };
    if (released("common/stuff_highlight")) {
        SetItemHighlight(false);
        used = true;
    }
    if (released("common/corpses_highlight")) {
        SetCorpseHighlight(false);
        used = true;
    }
    if (GetManualUnit() && released("control_manual/modify")) {
        ManualSet(false, true);
        used = true;
    }
    return used;
}

// The keys for the selection or the active unit.
bool eGameControl::OnUnitKey(int32_t key)
{
    // Chooses a command from the selection's summary states. A recognised key returns true even
    // when no state fits and nothing is sent; the exceptions are the drop key with nothing to drop
    // and the commander keys.
    const SceneEditor::eSelectionActor& s = *m_selection;
    const auto state = [&s](size_t slot) { return s.GetState(slot); };
    if (Matches(*this, key, "control_human/stay_lie")) {
        // Only when all are lying (1) do they stand up; with a mixed state (2) everyone lies down,
        // so a second press raises them together. At -1 the key serves guns and towing instead,
        // and the first state that fits wins.
        if (state(SlotLying) != -1)
            IssuePose(state(SlotLying) == 1 ? 0 : 1);
        else if (Some(state(SlotCannon0)))
            IssueCode(Interface::eControl::CannonState, 1);
        else if (Some(state(SlotCannon1)))
            IssueCode(Interface::eControl::CannonState, 0);
        else if (Some(state(SlotTowing)))
            IssueCode(Interface::eControl::Tow, 0);
        else if (Some(state(SlotCanTow)))
            IssueCode(Interface::eControl::Tow, 1);
        return true;
    }
    if (Matches(*this, key, "control_manual/next_ammo")) {
        // Three keys share this command and differ by value: 0 reloads, 1 unloads, 2 takes the
        // next ammunition.
        IssueCode(Interface::eControl::WeaponAmmo, 2);
        return true;
    }
    if (Matches(*this, key, "control_manual/next_mgun")) {
        // Sent without a value, as the default -1 leaves it unset.
        IssueCode(Interface::eControl::MachineGun);
        return true;
    }
    if (Matches(*this, key, "control_human/pose_up")) {
        // Moves up one step at a time: all lying gives 2 (squat), and the next press, with all
        // squatting, gives 0 (stand). If even one unit stands, the rest go straight to standing;
        // squatting mixed with lying gives squatting.
        if (Some(state(SlotStanding)) || state(SlotSquatting) == 1)
            IssuePose(0);
        else if (Some(state(SlotLying)))
            IssuePose(2);
        return true;
    }
    if (Matches(*this, key, "control_human/pose_down")) {
        // The mirror of the key above: all standing gives 2, then all squatting gives 1. One lying
        // unit is enough to send everyone down at once.
        if (Some(state(SlotLying)) || state(SlotSquatting) == 1)
            IssuePose(1);
        else if (Some(state(SlotStanding)))
            IssuePose(2);
        return true;
    }
    if (Matches(*this, key, "common/toggle_attack")) {
        // Cycles 0, 1, 2 and back to 0. With all units in mode 1, SlotFire1 is 1 and SlotFire0 is
        // 0, so the second test gives 2. A selection split between modes 0 and 1, with slots at 2,
        // 2 and 0, passes every test and gets the initial 1.
        int mode = 1;
        if (state(SlotFire0) == 1 || state(SlotFire1) == -1)
            mode = 1;
        else if (state(SlotFire1) == 1 || state(SlotFire2) == -1)
            mode = 2;
        else if (state(SlotFire2) == 1 || state(SlotFire0) == -1)
            mode = 0;
        IssueCode(Interface::eControl::FireMode, mode);
        return true;
    }
    if (Matches(*this, key, "common/toggle_position")) {
        // Mode 1 is chosen only if no unit has it yet (0); a mixed selection therefore goes to
        // mode 0 first.
        IssueCode(Interface::eControl::MoveMode, state(SlotMove1) == 0 ? 1 : 0);
        return true;
    }
    if (Matches(*this, key, "common/weapon_reload")) {
        IssueCode(Interface::eControl::WeaponAmmo, 0);
        return true;
    }
    if (Matches(*this, key, "common/weapon_unload")) {
        IssueCode(Interface::eControl::WeaponAmmo, 1);
        return true;
    }
    if (Matches(*this, key, "common/weapon_prepare")) {
        IssueCode(Interface::eControl::WeaponPrepare, 2);
        return true;
    }
    // The item in the active unit's hand to the ground; with none, or one
    // on its way, the key is another's.
    if (Matches(*this, key, "control_human/drop_from_hands")) {
        eActor* active = eActor::Cast(GetActiveEntity());
        // Only the active unit's right hand counts, however many units are selected.
        Inventory::eHolder* right = active ? Inventory::GetRightHandHolder(active) : nullptr;
        if (right && right->GetItem() && !Inventory::RightHandHasPending(active)) {
            Interface::eInventory drop(Interface::eInventory::Drop);
            drop.SetSource(Inventory::eLocation::AtHolder(right));
            Interface::WriteCommand(drop);
            return true;
        }
    }
    // The commander keys let the search go on: one key may also centre.
    if (Matches(*this, key, "common/set_commander"))
        SendSelectActive();
    else if (Matches(*this, key, "common/dismiss_squad"))
        SendSelectFirst();
    return false;
}

void eGameControl::SendSelectActive()
{
    // Codes 1 and 2 name one unit; a list given to them is dropped.
    if (eActor* active = eActor::Cast(GetActiveEntity())) {
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::MakeCommander, active, false, nullptr));
    } else {
        // Reached when the active entity is missing or is not an actor; the whole selection is
        // then asked to form a squad.
        const std::vector<eActor*> units = m_selection->GetSelectedActors();
        if (!units.empty())
            Interface::WriteCommand(Interface::eSelect(Interface::eSelect::FormSquad, &units, nullptr));
    }
}

void eGameControl::SendSelectFirst()
{
    // The command carries one unit, the first of the selection; with nothing selected nothing is
    // sent.
    const std::vector<eActor*> units = m_selection->GetSelectedActors();
    if (!units.empty())
        Interface::WriteCommand(Interface::eSelect(Interface::eSelect::DismissSquad, units.front(), false, nullptr));
}

// ---- groups, cycling, the active unit

void eGameControl::SelectGroup(int index)
{
    // Gathers the group's units into a list, then either centres the camera, if they are already
    // the selection, or makes them the selection. An index out of range is ignored.
    if (index < 0 || index >= kGroups)
        return;
    std::vector<eActor*> list;
    Vector3 sum(0.0f, 0.0f, 0.0f);
    const auto take = [&](eActor* unit) {
        // Nulls and repeats are left out, so each unit adds to the sum once and the average taken
        // later is correct.
        if (!unit || std::find(list.begin(), list.end(), unit) != list.end())
            return;
        list.push_back(unit);
        const Vector3 at = unit->GetPosition();
        sum = sum + Vector3(at.x, at.y, at.z);
    };
    const auto members = [&] {
        for (uint16_t id : m_groups[size_t(index)])
            take(ResolveGroupMember(id));
    };
    if (ControlSettings().rtsStyleSelection) {
        // The group must be exactly one whole squad to be selected directly. Four units from a
        // squad of six give sizes 4 and 6, so a command to form a new squad is sent and the
        // selection is not touched here.
        members();
        if (Actor::eSquad* squad = SceneEditor::FormsOneSquad(list, 1, false);
            squad && squad->members.size() == list.size()) {
            if (squad->commander) {
                // The list shrinks to the commander alone. The sum has to be reset with it, or the
                // camera would be centred using positions of units no longer listed.
                list.clear();
                sum = Vector3(0.0f, 0.0f, 0.0f);
                take(squad->commander);
            }
        } else if (!list.empty()) {
            Interface::WriteCommand(Interface::eSelect(Interface::eSelect::FormSquad, &list, nullptr));
            return;
        }
    } else if (Actor::eSquad* squad = m_squadGroups[size_t(index)] >= 0
                                          ? Actor::eSquad::FindById(m_squadGroups[size_t(index)])
                                          : nullptr) {
        // A stored squad id takes precedence over the stored unit ids. If it is negative or the
        // squad is no longer found, the branch below falls back to the units.
        if (squad->commander) {
            take(squad->commander);
        } else {
            // Members go through ResolveGroupMember by slot id, so they pass the same filter as
            // units stored singly.
            for (const Actor::eSquad::eMember& member : squad->members)
                if (member.actor)
                    take(ResolveGroupMember(uint16_t(member.actor->GetSlotId())));
        }
    } else {
        members();
    }
    if (list.empty())
        return;
    // The list holds no repeats, so equal size and every unit contained mean the same set, in
    // whatever order.
    const bool same = list.size() == m_selection->GetCount() &&
                      std::all_of(list.begin(), list.end(), [this](eActor* unit) { return m_selection->Contains(unit); });
    if (same) {
        // The list can't be empty here, so the division is sound. Units at x 10, 20 and 60 sum to
        // 90, and the camera looks at x 30.
        const float n = 1.0f / float(list.size());
        LookAtPoint(Vector3(sum.x * n, sum.y * n, sum.z * n));
        return;
    }
    m_selection->Clear();
    if (eActor* manual = GetManualUnit())
        Interface::WriteCommand(Interface::eManual(Interface::eManual::kReleaseAll, manual));
    for (eActor* unit : list)
        m_selection->Select(unit, true);
    // Called once after the loop, when the selection is complete.
    m_selection->Update();
}

void eGameControl::CenterOnActive()
{
    if (eEntity* active = GetActiveEntity())
        LookAtPoint(active->GetPosition());
}

namespace {

// A unit the next and previous unit keys stop at: one of the player's, in
// the game, alive (a downed one too: he may be tended), and not sitting in
// a place of a carrier (the carrier is the one to take).
bool CyclesTo(const eActor& actor, int player)
{
    // Unlike the other tests, the link test is not a plain refusal: a unit linked in some way
    // other than sitting in a place is still a stop.
    if (!eActor::IsControllableBy(&actor, player) || !actor.IsActive() || Entity::IsDead(&actor, false))
        return false;
    return !actor.IsLinked() || actor.GetPlaceLink().GetKind() != Entity::ePlaceLink::KindPlace;
}

} // namespace

void eGameControl::CycleUnit(bool forward)
{
    // The map is sorted by id, so units are visited in order of id and not by position or squad.
    const std::map<uint16_t, eActor*>& actors = Scene::ActorsById();
    if (actors.empty())
        return;
    std::vector<eActor*> order;
    for (const auto& [id, actor] : actors)
        if (actor)
            order.push_back(actor);
    // Going back is the same forward walk over a reversed list, so the search below needs no
    // second version.
    if (!forward)
        std::reverse(order.begin(), order.end());
    eActor* active = eActor::Cast(GetActiveEntity());
    size_t start = 0;
    if (active) {
        const auto at = std::find(order.begin(), order.end(), active);
        // Starts just after the active unit. With ids 3, 7, 9 and 7 active, forward tries 9, then
        // 3; backward the list is 9, 7, 3 and it tries 3, then 9. The start may equal the size,
        // which the modulo wraps to 0.
        start = at == order.end() ? 0 : size_t(at - order.begin()) + 1;
    }
    const int player = Scene::GetCurrentPlayer();
    for (size_t step = 0; step < order.size(); ++step) {
        eActor* actor = order[(start + step) % order.size()];
        // Coming back to the active unit means there is no other to take, so the camera is centred
        // on it instead. With no active unit this never matches, since nulls were left out, and
        // the step count ends the loop.
        if (actor == active)
            break;
        if (!CyclesTo(*actor, player))
            continue;
        MakeActive(actor);
        return;
    }
    CenterOnActive();
}

void eGameControl::MakeActive(eActor* unit)
{
    if (!unit)
        return;
    // Without manual control the selection changes at once. With it, manual control is ended first
    // and the new unit is then named by a command.
    if (!GetManualUnit()) {
        SelectAlone(unit);
        return;
    }
    ManualSet(false, false);
    Interface::eControl select(Interface::eControl::Unit, unit);
    select.SetValue(0);
    Interface::IssueControl(select);
}

// ---- camera keys

bool eGameControl::UpdateCameraKeys(int32_t key, bool pressed)
{
    if (Scene::GetLifeState() != Scene::Loaded)
        return false;
    // Taken before the bits change, to compare with the state afterwards.
    const bool scrolling = (m_cameraKeys & kScrollBits) != 0;
    for (size_t i = 0; i < std::size(kCameraBindings); ++i) {
        const int32_t code = GetKeyCode(kCameraBindings[i]);
        if (code == 0)
            continue;
        // A press must match with its modifiers, a release only by the key, so that a bit can't
        // stay set because a modifier was let go first.
        const bool match = pressed ? Input::MatchKeyCode(key, code) : (key & kKeyMask) == (code & kKeyMask);
        if (!match)
            continue;
        if (pressed)
            m_cameraKeys |= 1u << i;
        else
            m_cameraKeys &= ~(1u << i);
    }
    // Stops the view once no scroll key is held. If one of two held keys is released, the other's
    // bit keeps the scrolling going.
    if (!pressed && !(m_cameraKeys & kScrollBits))
        if (eSceneView* view = eSceneView::Current())
            view->SetEdgeScroll(0, 0);
    (void)kModifierMask;
    // True only when scrolling starts or ends. Holding forward (0x01) and adding left (0x05) is no
    // change, so the second press gives false.
    return scrolling != ((m_cameraKeys & kScrollBits) != 0);
}

// Passing null takes the handler away again; the key is then used up without effect.
void eGameControl::SetEquipmentToggle(eEquipmentToggle toggle)
{
    g_equipmentToggle = toggle;
}

} // namespace GameControl
