// The registered state items: unit modes cycled over the selection, HUD
// toggles, highlights, grid pages and the empty slot.
#include "game_ui/hud/panel_control/ePanelItems.h"
#include "game_ui/hud/panels/eActorBars.h"
#include "game_ui/hud/panels/ePanelActor.h"
#include "game_ui/hud/panel_control/ePanelRegistry.h"

#include "core/eEventMessage.h"
#include "core/eLogStream.h"
#include "core/eMainLoop.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eGameControl.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/dialogs/ePageGeneric.h"
#include "game_ui/frontend/eMainMenus.h"
#include "gui/ePages.h"
#include "units/actor/eActor.h"
#include "units/eBrain.h"

#include <strings.h>

namespace GameControl::PanelControl {

namespace {

// The ids reach eStateToggle through g_records, so moving a dialog to another event means changing
// the number here and nothing in the class.
constexpr int32_t kEventObjectives = 118;
constexpr int32_t kEventMessageHistory = 120;
constexpr int32_t kEventMap = 121;
constexpr int32_t kEventMapControl = 122;

// Code and value are single bytes. A caller holding a wider index has to narrow it, as
// eCycleControl does, and 256 would arrive as 0.
void Issue(uint8_t code, uint8_t value)
{
    Interface::eControl command(code);
    command.SetValue(value);
    Interface::IssueControl(command);
}

// Gate for the buttons that act on the active unit. It answers false when there is no game
// control, the active entity is not an actor, the actor belongs to another side or it is dead. A
// true answer therefore also tells the caller that an active actor exists.
bool OwnLiveActiveUnit()
{
    const eGameControl* control = eGameControl::Instance();
    eActor* unit = control ? eActor::Cast(control->GetActiveEntity()) : nullptr;
    return unit && eActor::IsPlayerSide(unit) && !Entity::IsDead(unit, false);
}

// False covers three cases alike: no battle page, no dialog of that name on it, and a dialog that
// exists but is hidden.
bool BattleDialogShown(const char* name)
{
    ePageGeneric* page = BattlePage();
    eDialog* dialog = page ? page->FindDialog(name) : nullptr;
    return dialog && dialog->IsShown();
}

// Modes, hints and the table in Execute share one order: position 0 is mode 8 with the normal
// hint, 1 is mode 7 with squat, 2 is mode 6 with crawl. Reorder one list and the others must
// follow.
class ePoseControl : public eStateSelection
{
public:
    ePoseControl()
        : eStateSelection("human/pose", {8, 7, 6}, 6, {"human/pose/normal", "human/pose/squat", "human/pose/crawl"},
                          "human/pose/normal", nullptr)
    {
    }
    void Execute() override
    {
        // Translates a list position into the number the command carries, because the two orders
        // differ: position 1 (squat) sends 2 and position 2 (crawl) sends 1. The lookup has no
        // range check, so NextIndex must stay within 0 to 2.
        static constexpr int kMode[3] = {0, 2, 1};
        Interface::IssueControl(Interface::eControl(kMode[NextIndex()], -1));
    }
};

// A mode whose command sends the next index as its value.
class eCycleControl : public eStateSelection
{
public:
    eCycleControl(const char* picture, std::vector<int> modes, int fallback, std::vector<const char*> hints,
                  const char* uniform, uint8_t code)
        : eStateSelection(picture, std::move(modes), fallback, std::move(hints), uniform, nullptr), m_code(code)
    {
    }
    // The value sent is the position in the mode list, not the mode number. For fire, with modes
    // {2, 0, 1}, position 1 sends 1 although the mode there is 0, so reordering a list in
    // g_records changes what a click sends.
    void Execute() override { Issue(m_code, uint8_t(NextIndex())); }

private:
    uint8_t m_code;
};

class eSpeedControl : public eCycleControl
{
public:
    eSpeedControl() : eCycleControl("speed", {9, 10}, 9, {}, nullptr, Interface::eControl::MoveSpeed) {}
    // The hint list passed above is empty, so one name is given here for both modes.
    const char* GetHintName() const override { return "speed"; }
};

class eWeaponControl : public eStateSelection
{
public:
    eWeaponControl()
        : eStateSelection("weapon_prepare", {14, 15}, 14, {"weapon_prepare/on", "weapon_prepare/off"},
                          "weapon_prepare/on", "common/weapon_prepare")
    {
    }
    // Position 1 (mode 15) sends 0; whatever else CurrentIndex reports, position 0 included, sends
    // 1.
    void Execute() override { Issue(Interface::eControl::WeaponPrepare, CurrentIndex() == 1 ? 0 : 1); }
};

class eAmmoControl : public eStateSelection
{
public:
    eAmmoControl()
        : eStateSelection("weapon_reload", {16, 17}, 16, {"weapon_reload/on", "weapon_reload/off"},
                          "weapon_reload/on", "common/weapon_reload")
    {
    }
    // The values run the other way round from eWeaponControl: position 1 (mode 17) sends 1 and
    // anything else sends 0. The two classes cannot be merged without carrying that difference.
    void Execute() override { Issue(Interface::eControl::WeaponAmmo, CurrentIndex() == 1 ? 1 : 0); }
};

class eAttachControl : public eStateSelection
{
public:
    eAttachControl()
        : eStateSelection("vehicle/attach", {19, 18}, 18, {"attach/on", "attach/off"}, "attach/off", nullptr)
    {
    }
    // The modes are listed high to low, so position 0 is mode 19. From there a click sends 1; from
    // position 1 (mode 18) it sends 0.
    void Execute() override { Issue(Interface::eControl::Tow, CurrentIndex() == 0 ? 1 : 0); }
};

// A state with a fixed hint.
class eFixedState : public eState
{
public:
    // The key may be null: the page buttons, the empty slot and the silhouettes highlight have
    // none.
    eFixedState(const char* picture, const char* hint, const char* key) : eState(picture)
    {
        m_hintName = hint;
        m_hintKey = key;
    }
};

// 0: the own live active unit leads its squad (a click dismisses it);
// 1: something is selected (a click names a commander or forms a squad);
// 2: nothing to act on.
int SquadState()
{
    const eGameControl* control = eGameControl::Instance();
    if (!control)
        return 2;
    eActor* active = eActor::Cast(control->GetActiveEntity());
    // OwnLiveActiveUnit casts the same active entity, so once it is true, active is not null and
    // its brain can be asked. The test has to stay first.
    if (OwnLiveActiveUnit() && active->GetBrain() && active->GetBrain()->IsSquadLeader())
        return 0;
    // Also reached when the active unit is dead, foreign or not a leader; then the selection alone
    // decides.
    return control->Selection().GetSelectedActors().empty() ? 2 : 1;
}

class eSquadControl : public eFixedState
{
public:
    eSquadControl() : eFixedState("squad/control", "squad/control", "common/set_commander") {}
    bool IsPressed() const override { return false; }
    bool IsAvailable() const override { return SquadState() != 2; }
    // State 2 shares variant 0 with the leader state, but IsAvailable is false then.
    int GetVariant() const override { return SquadState() == 1 ? 1 : 0; }
    void Execute() override
    {
        // The state is worked out again at the click, since the selection may have changed since
        // the button was last queried.
        eGameControl* control = eGameControl::Instance();
        const int state = SquadState();
        if (!control || state == 2)
            return;
        if (state == 1)
            control->SendSelectActive();
        else
            control->SendSelectFirst();
    }
};

class eStateManualControl : public eFixedState
{
public:
    eStateManualControl() : eFixedState("manual_control", "manual_control", "control_manual/toggle") {}
    bool IsPressed() const override
    {
        const eGameControl* control = eGameControl::Instance();
        return control && control->GetManualUnit();
    }
    bool IsAvailable() const override { return OwnLiveActiveUnit(); }
    void Execute() override
    {
        // The game's manual unit is itself the switch: if there is one, manual control goes off,
        // otherwise on. The item keeps no flag that could drift from it.
        if (eGameControl* control = eGameControl::Instance())
            control->ManualSet(!control->GetManualUnit(), false);
    }
};

// The equipment popup belongs to the actor bar that refreshed last.
class eStateInventory : public eFixedState
{
public:
    eStateInventory() : eFixedState("inventory", "inventory", "common/toggle_equipment") {}
    bool IsPressed() const override
    {
        const eActorBar* bar = eActorBar::Current();
        return bar && bar->IsEquipmentShown();
    }
    bool IsAvailable() const override { return OwnLiveActiveUnit(); }
    // The popup is not opened here. The command is handled by the bar's OnCommand, which flips the
    // shared popup wish after checking that its unit has an inventory box; for a unit without one
    // the click changes nothing.
    void Execute() override
    {
        if (eActorBar* bar = eActorBar::Current())
            bar->SendCommand(eActorBar::CommandEquipment, nullptr);
    }
};

// The dialog toggles: the dialogs answer the event themselves.
class eStateToggle : public eFixedState
{
public:
    eStateToggle(const char* picture, const char* key, int32_t event, intptr_t parameter, const char* dialog)
        : eFixedState(picture, picture, key), m_event(event), m_parameter(parameter), m_dialog(dialog)
    {
    }
    // A toggle without a dialog name, such as map_control, does not show as pressed, yet its click
    // still sends the event.
    bool IsPressed() const override { return m_dialog && BattleDialogShown(m_dialog); }
    bool IsAvailable() const override { return true; }
    void Execute() override
    {
        // In the third word, where the hot keys put it and the dialogs read it.
        eEventMessage(m_event, 0, m_parameter).Send();
        Update();
    }

private:
    int32_t m_event;
    intptr_t m_parameter;
    const char* m_dialog;
};

class eGameMenu : public eFixedState
{
public:
    eGameMenu() : eFixedState("game_menu", "game_menu", "common/game_menu") {}
    bool IsPressed() const override { return false; }
    bool IsAvailable() const override { return true; }
    void Execute() override
    {
        // The mode is written through the returned reference before the page is shown, so the page
        // opens with it already in place.
        FrontEnd::GameMenuMode() = 0;
        GUI::PushPageHistory("");
        GUI::ShowPage("game_menu", false);
    }
};

class eLeaveUnit : public eFixedState
{
public:
    eLeaveUnit() : eFixedState("leave_unit", "leave_unit", "multiplayer/leave_unit") {}
    bool IsPressed() const override { return false; }
    // Needs both a multiplayer game and an active actor tagged as a vehicle. A soldier, no active
    // unit or a single-player game makes the button unavailable.
    bool IsAvailable() const override
    {
        if (!Core::IsMultiplayerGame())
            return false;
        const eGameControl* control = eGameControl::Instance();
        const eActor* unit = control ? eActor::Cast(control->GetActiveEntity()) : nullptr;
        return unit && ePanelActor::HasUnitTag(*unit, "vehicle");
    }
    void Execute() override { Issue(Interface::eControl::Unit, 1); }
};

// Highlights: 0 silhouettes, 1 corpses, 2 items.
class eStateHighlight : public eStateAutoOff
{
public:
    eStateHighlight(const char* picture, const char* hint, const char* key, int which, bool autoOff)
        : eStateAutoOff(picture), m_which(which), m_autoOff(autoOff)
    {
        m_hintName = hint;
        m_hintKey = key;
    }
    bool IsPressed() const override
    {
        const eGameControl* control = eGameControl::Instance();
        return control && control->HighlightSwitch(m_which);
    }
    bool IsAvailable() const override { return true; }
    // The new state comes from the game's own switch, so a highlight changed by other means still
    // toggles the right way. The timer starts just on switching on, and just for records built
    // with autoOff: items and corpses, not silhouettes.
    void Execute() override
    {
        const bool on = !IsPressed();
        Set(on);
        if (on && m_autoOff)
            SetTimer(2, kAutoOffMs);
    }
    // The state is asked again because the player may have switched the highlight off by hand in
    // the meantime.
    void SwitchOff() override
    {
        if (m_autoOff && IsPressed())
            Set(false);
    }

private:
    // Numbers other than 0 and 1 end up at the items, so a further kind of highlight needs its own
    // branch. Without a game control nothing is set and Update is skipped.
    void Set(bool on)
    {
        eGameControl* control = eGameControl::Instance();
        if (!control)
            return;
        if (m_which == 0)
            control->SetSilhouettes(on);
        else if (m_which == 1)
            control->SetCorpseHighlight(on);
        else
            control->SetItemHighlight(on);
        Update();
    }
    int m_which;
    bool m_autoOff;
};

class eStateBrowse : public eFixedState
{
public:
    eStateBrowse(const char* picture, const char* hint, intptr_t page, bool needsSelection)
        : eFixedState(picture, hint, nullptr), m_page(page), m_needsSelection(needsSelection)
    {
    }
    bool CanDrag() const override { return false; }
    bool IsPressed() const override { return false; }
    // The back button is built with needsSelection false, so the player can still leave a page
    // after the selection has become empty.
    bool IsAvailable() const override
    {
        if (!m_needsSelection)
            return true;
        const eGameControl* control = eGameControl::Instance();
        return control && !control->Selection().GetSelectedActors().empty();
    }
    // The page number travels as the event's second argument, whereas eStateToggle leaves that at
    // 0 and uses the third. The records send 1 for attack, 2 for use item and 0 for back.
    void Execute() override { eEventMessage(kEventGridPage, m_page).Send(); }

private:
    intptr_t m_page;
    bool m_needsSelection;
};

class eStateDummy : public eFixedState
{
public:
    eStateDummy() : eFixedState("dummy", "dummy", nullptr) {}
    bool IsPressed() const override { return false; }
    bool IsAvailable() const override { return false; }
    void Execute() override {}
};

// Returning the base pointer gives the creators one return type. Arguments are deduced, which is
// why the records spell out std::vector<int>: a bare braced list cannot be deduced.
template <class T, class... A> std::unique_ptr<eItem> Make(A... args)
{
    return std::make_unique<T>(args...);
}

// Not const, because RegisterPanelItems writes the next pointer of each record. A creator runs
// anew for each request, so two slots with the same name get separate items.
eItemRecord g_records[] = {
    {"gc_cp_state_pose", [] { return Make<ePoseControl>(); }},
    {"gc_cp_state_fire",
     [] {
         return Make<eCycleControl>("fire", std::vector<int>{2, 0, 1}, 0,
                                    std::vector<const char*>{"fire/free", "fire/hold", "fire/back"}, "fire/free",
                                    uint8_t(Interface::eControl::FireMode));
     }},
    {"gc_cp_state_move",
     [] {
         return Make<eCycleControl>("move", std::vector<int>{5, 3}, 3,
                                    std::vector<const char*>{"move/at_will", "move/hold"}, "move/at_will",
                                    uint8_t(Interface::eControl::MoveMode));
     }},
    {"gc_cp_state_speed", [] { return Make<eSpeedControl>(); }},
    {"gc_cp_state_cannon",
     [] {
         return Make<eCycleControl>("vehicle/mount", std::vector<int>{11, 12}, 11,
                                    std::vector<const char*>{"cannon/fire", "cannon/move"}, "cannon/fire",
                                    uint8_t(Interface::eControl::CannonState));
     }},
    {"gc_cp_state_weapon", [] { return Make<eWeaponControl>(); }},
    {"gc_cp_state_reload", [] { return Make<eAmmoControl>(); }},
    {"gc_cp_state_attach", [] { return Make<eAttachControl>(); }},
    {"gc_cp_squad_control", [] { return Make<eSquadControl>(); }},
    {"gc_cp_state_manual_control", [] { return Make<eStateManualControl>(); }},
    {"gc_cp_state_inventory", [] { return Make<eStateInventory>(); }},
    {"gc_cp_state_objectives",
     [] { return Make<eStateToggle>("objectives", "common/toggle_objectives", kEventObjectives, intptr_t(1), "objectives"); }},
    {"gc_cp_state_message_history",
     [] {
         return Make<eStateToggle>("message_history", "common/toggle_message_history", kEventMessageHistory,
                                   intptr_t(0), "message_history");
     }},
    {"gc_cp_state_map", [] { return Make<eStateToggle>("map", "common/toggle_map", kEventMap, intptr_t(0), "map"); }},
    {"gc_cp_state_map_control",
     [] {
         return Make<eStateToggle>("map_control", "common/toggle_map_control", kEventMapControl, intptr_t(0),
                                   static_cast<const char*>(nullptr));
     }},
    {"gc_cp_leave_unit", [] { return Make<eLeaveUnit>(); }},
    {"gc_cp_game_menu", [] { return Make<eGameMenu>(); }},
    {"gc_cp_state_highlight_stuff",
     [] { return Make<eStateHighlight>("highlight_stuff", "highlight/stuff", "common/stuff_highlight", 2, true); }},
    {"gc_cp_state_highlight_corpses",
     [] { return Make<eStateHighlight>("highlight_corpses", "highlight/corpses", "common/corpses_highlight", 1, true); }},
    {"gc_cp_state_highlight_silhouettes",
     [] {
         return Make<eStateHighlight>("highlight_silhouettes", "highlight/silhouettes", static_cast<const char*>(nullptr),
                                      0, false);
     }},
    {"gc_cp_browse_attack", [] { return Make<eStateBrowse>("cp_attack", "browse_attack", intptr_t(1), true); }},
    {"gc_cp_browse_useitem", [] { return Make<eStateBrowse>("cp_use", "browse_useitem", intptr_t(2), true); }},
    {"gc_cp_browse_back", [] { return Make<eStateBrowse>("cp_back", "browse_back", intptr_t(0), false); }},
    {"gc_cp_dummy", [] { return Make<eStateDummy>(); }},
    {"gc_cp_command_use", [] { return std::unique_ptr<eItem>(std::make_unique<eCommandUse>()); }},
    {"gc_cp_command_cancel", [] { return std::unique_ptr<eItem>(std::make_unique<eCommandCancel>()); }},
};

// Null until RegisterPanelItems has run and again after ReleasePanelItems; lookups find nothing in
// either state.
eItemRecord* g_head = nullptr;

} // namespace

// The comparison ignores case, so GC_CP_DUMMY finds gc_cp_dummy, and the earliest match in table
// order wins. The result points into the static table and must not be freed.
const eItemRecord* FindItemRecord(const std::string& name)
{
    for (const eItemRecord* record = g_head; record; record = record->next)
        if (strcasecmp(record->name, name.c_str()) == 0)
            return record;
    return nullptr;
}

// An unknown name gives an empty pointer, not an eStateDummy, so the caller has to test the
// result.
std::unique_ptr<eItem> CreateRegisteredItem(const std::string& name)
{
    const eItemRecord* record = FindItemRecord(name);
    return record ? record->creator() : nullptr;
}

void RegisterPanelItems()
{
    g_head = nullptr;
    // tail addresses the link to fill next: g_head first, then the next field of the record just
    // added. This keeps the table order without a special case for the first record. As the head
    // and the links are rewritten, a second call rebuilds the same list instead of lengthening it.
    eItemRecord** tail = &g_head;
    for (eItemRecord& record : g_records) {
        record.next = nullptr;
        *tail = &record;
        tail = &record.next;
    }
}

// Forgetting the head is enough, since the records are static. Items already created belong to
// whoever received them and are untouched.
void ReleasePanelItems()
{
    g_head = nullptr;
}

} // namespace GameControl::PanelControl
