/*
 * Runs the player's controller: it reacts to game events, keeps the selection, groups, forced
 * action and highlight modes, and turns actions into commands. Events enter through OnEvent, and
 * the quant event drives OnQuant, which refreshes the hover and the direct control aim.
 * SetForcedAction and IssueAction build a command for the units CommandUnits picks and hand it to
 * Interface::IssueControl. The rest of the game reaches the live controller through function
 * pointers that ConnectGameControl installs; those functions look up Instance() on each call and
 * give an empty answer when there is none. ConnectGameControl and DisconnectGameControl form a
 * pair around the controller's life.
 */
#include "game_ui/control/eGameControl.h"
#include "game_ui/hud/panel_control/ePanelControl.h"
#include "game_ui/control/eActionVisuals.h"

#include "core/eClockTicks.h"
#include "core/eEventMessage.h"
#include "core/eQuantControl.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "game_ui/control/eControlCommand.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/control/eDirectControl.h"
#include "game_ui/control/eManualCommand.h"
#include "game_ui/control/eUnitSelection.h"
#include "game_ui/control/eSceneView.h"
#include "game_ui/hud/eEntityTexts.h"
#include "gui/eGUICursor.h"
#include "gui/eHint.h"
#include "gui/ePages.h"
#include "profile/eKeys.h"
#include "profile/eOptionSections.h"
#include "profile/eProfiles.h"
#include "profile/eSettings.h"
#include "render/sprites/eSprite.h"
#include "scene/battle/eScene.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/extenders/eStuffExtender.h"
#include "units/eBrain.h"
#include "units/sensing/eFogObserved.h"
#include "units/weapons/eWeaponry.h"

#include <algorithm>

namespace GameControl {

namespace {

eGameControl* g_instance = nullptr;

constexpr int32_t kEventKeyOptions = 133;
constexpr int32_t kEventGameOptions = 134;
constexpr int32_t kEventCutScene = 116;
constexpr int32_t kEventActorState1 = 1002;
constexpr int32_t kEventActorState2 = 1006;
constexpr int32_t kEventPlayerChanged = 1007;
constexpr int32_t kEventSceneStarted = 1008;
constexpr int32_t kEventSceneReset = 1013;
constexpr int32_t kEventQuant = 1023;
constexpr int32_t kEventSelectionChanged = 1026;
constexpr int32_t kEventCover = 1067;
// In milliseconds of game time, so the marks do not age while game time stands still.
constexpr int64_t kCoverMarksLife = 500;
constexpr int32_t kEventForcedChanged = 1079;
constexpr int32_t kEventHighlightChanged = 1080;
// An item's hint stands this far above the pointer, clear of the item.
constexpr int kItemHintLift = 16;
// The periodic hover refresh: 0.1 s of game time.
constexpr int32_t kRefreshPeriod = 100;

eSceneControl* CreateGameControl()
{
    return new eGameControl();
}

eSceneControl::eRecord g_gameManager{"game_manager", &CreateGameControl, nullptr};

// Asks for "game_manager" at the start of every mission load.
struct eLoadListener : eEventable
{
    eLoadListener() { Subscribe(1042); }
    void OnEvent(eEventMessage& message) override
    {
        if (message.b == 0)
            eSceneControl::Get(eTag("game_manager"));
    }
};
std::unique_ptr<eLoadListener> g_loadListener;

} // namespace

eGameControl* eGameControl::Instance()
{
    return g_instance;
}

// The selection has to exist before events are handled, because several handlers use m_selection
// without a null test. The closing OnSceneStart gives the examination tables their 18 entries, so
// they are usable even if no scene start event follows the creation.
eGameControl::eGameControl()
{
    m_current = Interface::Action::FindAction("move");
    g_instance = this;
    Actor::ControlServices().control = this;
    Scene::SetGameControlExists(true);
    for (int32_t id : {kEventQuant, kEventPlayerChanged, kEventCutScene, kEventSelectionChanged, kEventSceneStarted,
                       kEventSceneReset, kEventActorState2, kEventActorState1, kEventCover, kEventKeyOptions,
                       kEventGameOptions})
        Subscribe(id);
    m_selection = std::make_unique<SceneEditor::eSelectionActor>();
    // The handlers outlive a controller: none is in use for a new one.
    DropDirectControlHandler();
    // Set directly and not through SetSilhouettes: the value comes from the settings, so there is
    // nothing to save or announce.
    m_silhouettes = User::LiveSettings().highlightSilhouettes ? 1 : 0;
    ReadOptions();
    LoadKeyBindings();
    PanelControl::LoadItemsOptions();
    OnSceneStart();
}

// The global pointer and the actors' service are cleared only if they still name this object, so a
// controller that has taken over either of them keeps it. The direct control handler is detached
// while the selection still exists.
eGameControl::~eGameControl()
{
    PanelControl::ReleaseItemsOptions();
    if (m_addCursor)
        m_addCursor->Release();
    ClearDragPreview();
    DropDirectControlHandler();
    m_selection.reset();
    if (Actor::ControlServices().control == this)
        Actor::ControlServices().control = nullptr;
    Scene::SetGameControlExists(false);
    if (g_instance == this)
        g_instance = nullptr;
}

void eGameControl::ReadOptions()
{
    ReadControlSettings();
}

// Puts the controller back to a state without a battle. The examination pairs are blanked in
// place, so that table keeps its size, while the hold lists are dropped whole and get their size
// again in OnSceneStart. The forced action goes without a change event, and the current action
// stays.
void eGameControl::Reset()
{
    m_forced = nullptr;
    m_aimTarget = nullptr;
    m_selection->Clear();
    m_weaponryRevision = 0;
    m_cutScene = m_restoreManual = m_doubleClick = m_actionDrag = m_aimChanged = false;
    DropDirectControlHandler();
    for (auto& pair : m_examinations)
        pair = {};
    m_examinationHolds.clear();
    for (std::vector<uint16_t>& group : m_groups)
        group.clear();
    m_squadGroups.fill(-1);
    m_manualLocked = false;
    m_loadedAim = {};
    m_loadedAimPoint = {};
    m_loadedView = {};
    m_followBone = {};
    ClearHighlight();
    Visibility::SetObservedActor(nullptr);
    m_coverMarks.clear();
    // The last aim sent names a unit by id and ids come again in the next
    // battle: kept, his first aim there at the same point would be dropped.
    Interface::eManualUpdateTarget::ResetSent();
}

// The handler is detached from its unit first and then taken out of use; in the other order
// Current() would no longer give the handler to detach.
void eGameControl::DropDirectControlHandler()
{
    if (eManualControl* control = DirectControls().Current())
        control->Attach(nullptr, false);
    DirectControls().SetCurrent(nullptr);
    m_manualUnit = nullptr;
}

// Copies the marks, replacing earlier ones and restarting their time. Marks taken at game time
// 12000 expire at 12500 and go on the first quant at or after that. The sum is made in 64 bits so
// that adding the life cannot overflow.
void eGameControl::TakeCoverMarks(const std::vector<Cover::ePlace>& marks)
{
    m_coverMarks = marks;
    m_coverMarksExpiry = int64_t(eQuantControl::Instance().GetGameTime()) + kCoverMarksLife;
}

void eGameControl::RestartMarkerStamp()
{
    m_markerStamp = ClockNow();
}

// Runs at creation and at each scene start. Replacing the tables invalidates references
// GetExamination gave out earlier. The zero refresh time makes the next quant refresh the hover
// even if the new scene's game time is lower than the old one's.
void eGameControl::OnSceneStart()
{
    m_examinations.assign(kPlayers, {});
    m_examinationHolds.assign(kPlayers, {});
    Subscribe(kEventQuant);
    m_nextRefresh = 0;
}

// Compares the 100 ms step of this quant with that of the quant before. With a period of 40, time
// 120 gives steps 1 and 0, so true; time 160 gives 1 and 1, so false; time 200 gives 2 and 1, so
// true. A period of 0 counts as 1, since otherwise both times would be equal and no step would be
// found.
bool eGameControl::AimStepAt(int32_t gameTime, int32_t quantPeriod)
{
    const int32_t before = gameTime - std::max(quantPeriod, 1);
    // The negative case needs its own test because integer division truncates towards zero: at
    // time 20 with period 40, -20 / 100 and 20 / 100 are both 0, and the first step would be
    // missed.
    return before < 0 || gameTime / kRefreshPeriod != before / kRefreshPeriod;
}

// The order matters: the aim point is refreshed before m_aimChanged is read, so a change flagged
// in this quant is also sent in it, and the handler's own update comes last.
void eGameControl::OnQuant()
{
    if (!m_coverMarks.empty() && int64_t(eQuantControl::Instance().GetGameTime()) >= m_coverMarksExpiry)
        m_coverMarks.clear();
    UpdatePinnedHighlight();
    const int32_t now = int32_t(eQuantControl::Instance().GetGameTime());
    // Null unless there is both a unit under direct control and a handler in use; the aim steps
    // below depend on this.
    eManualControl* manual = GetManualUnit() ? DirectControls().Current() : nullptr;
    // Counted from the last refresh, not from fixed steps: after a refresh at 130 the next is due
    // at 230. This differs from AimStepAt, whose result depends on game time and period alone.
    if (now >= m_nextRefresh) {
        m_nextRefresh = now + kRefreshPeriod;
        UpdateHover();
    }
    // Under direct control the aim follows the mouse on the quants that
    // reach a new step of the game time: what it sends falls on the same
    // quants in a loaded game as in the one that was saved.
    if (manual && AimStepAt(now, eQuantControl::Instance().GetQuantPeriod()))
        UpdateAimPoint("from quant");
    if (m_aimChanged) {
        // The flag is used up even without direct control, so an old change is not sent when a
        // unit is taken over later.
        m_aimChanged = false;
        if (manual) {
            // Rebuilt weapons hold no target yet: the aim goes again even to
            // the point last sent.
            eActor* unit = GetManualUnit();
            // Tested for inequality alone, so a counter that wraps from 65535 to 0 still counts as
            // a rebuild.
            const uint16_t revision = unit->GetWeaponry().rebuildCounter;
            const bool rebuilt = revision != m_weaponryRevision;
            m_weaponryRevision = revision;
            Interface::eManualUpdateTarget(unit, m_aimPoint, rebuilt).Send();
        }
    }
    if (manual)
        manual->Update();
}

void eGameControl::OnEvent(eEventMessage& message)
{
    // Handled events are passed on to the base class as well, after the switch; a case must
    // therefore leave with break and not return.
    switch (message.id) {
    case kEventCutScene:
        // A nonzero value starts the cut-scene, zero ends it.
        if (message.a) {
            m_cutScene = true;
            EndDrag();
            // Direct control gives way to the cut-scene and comes back after
            // it, unless it was only held by the modify key.
            if (GetActiveEntity()) {
                // Decided before direct control is switched off below. A unit without the manual
                // flag was held by the modify key alone and is not given back afterwards.
                if (eActor* unit = GetManualUnit(); unit && !unit->HasActorFlag(eActor::FlagManualControl))
                    m_restoreManual = true;
                ManualSet(false, false);
            }
            // Without the quant event the hover refresh, the aim, the expiry of cover marks and
            // the pinned highlight's update all pause until the cut-scene ends.
            Subscribe(kEventQuant, false);
        } else {
            m_cutScene = false;
            Subscribe(kEventQuant);
            if (m_restoreManual) {
                m_restoreManual = false;
                ManualSet(true, false);
            }
        }
        UpdateHover();
        break;
    case kEventKeyOptions:
        LoadKeyBindings();
        break;
    case kEventGameOptions:
        ReadOptions();
        break;
    // Both events refresh the hover, but only the second also picks the aim point again.
    case kEventActorState1:
    case kEventActorState2:
        UpdateHover();
        if (message.id == kEventActorState2)
            UpdateAimPoint("cmAEC_HolderStuff");
        break;
    case kEventPlayerChanged: {
        std::vector<eEntity*> entities;
        // The service is an optional hook; without it the list stays empty and no marker is
        // updated.
        if (Entity::EntityServices().sceneEntities)
            Entity::EntityServices().sceneEntities(entities);
        for (eEntity* entity : entities)
            if (eActor* actor = eActor::Cast(entity))
                actor->UpdateSelectionMarker();
        break;
    }
    case kEventSceneStarted:
        OnSceneStart();
        break;
    case kEventSceneReset:
        Reset();
        break;
    case kEventQuant:
        OnQuant();
        break;
    case kEventCover:
        // The message carries the address of the sender's vector as an integer, so the vector must
        // live until the handler returns. The marks are copied, so it is not needed later.
        if (message.a)
            TakeCoverMarks(*reinterpret_cast<const std::vector<Cover::ePlace>*>(message.a));
        break;
    case kEventSelectionChanged:
        if (m_selection->GetCount() > 0)
            if (eEntity* first = m_selection->Get(0))
                first->SendMessage(eActor::MsgRefreshMarker);
        break;
    default:
        break;
    }
    eSceneControl::OnEvent(message);
}

void eGameControl::Activate(bool on)
{
    if (on) {
        eEventMessage(kEventSelectionChanged).Send();
        Scene::SetEntityKindFilter(0);
    } else
        Visibility::SetObservedActor(nullptr);
}

SceneEditor::eSelectionAbstract& eGameControl::GetSelectionSet()
{
    return *m_selection;
}

// While a direct control handler is in use its unit is the answer, even when that is null; the
// selection is not asked. Otherwise exactly one selected entity counts as active: with none or
// with two or more the result is null.
eEntity* eGameControl::GetActiveEntity() const
{
    // Direct control clears the selection: the player acts through his unit.
    if (DirectControls().Current())
        return GetManualUnit();
    if (m_selection->GetCount() == 1)
        return m_selection->GetActor(0);
    return nullptr;
}

// Despite the name this tells whether the actor takes part in an examination. InSelection answers
// for the unit selection.
bool eGameControl::IsSelected(const eActor* actor) const
{
    return IsInExamination(actor);
}

SceneEditor::eSelectionAbstract& eGameControl::GetSelection()
{
    return *m_selection;
}

bool eGameControl::SelectEntity(eEntity* entity, bool on)
{
    return m_selection->Select(entity, on);
}

bool eGameControl::InSelection(const eEntity* entity) const
{
    return m_selection->Contains(entity);
}

// An out-of-range player gets a shared pair of empty links, so callers may use the reference
// without checking the number first.
const std::pair<SoftLink<eActor>, SoftLink<eGameEntity>>& eGameControl::GetExamination(int player) const
{
    static const std::pair<SoftLink<eActor>, SoftLink<eGameEntity>> none;
    return player >= 0 && size_t(player) < m_examinations.size() ? m_examinations[size_t(player)] : none;
}

// Matches by name, not by pointer. A forced action is cleared before the event goes out, so
// listeners already see none; a current action falls back to "move", the same default as at
// creation.
void eGameControl::ResetAction(const char* builtIn)
{
    const eTag name(builtIn);
    if (m_forced && m_forced->GetName() == name) {
        m_forced = nullptr;
        eEventMessage(kEventForcedChanged).Send();
    }
    if (m_current && m_current->GetName() == name)
        m_current = Interface::Action::FindAction("move");
}

// Tests the cheapest and most common holders first and stops at the first match; group membership
// counts by id, so units in a group are held without being selected.
bool eGameControl::Holds(const eEntity& entity) const
{
    if (m_selection->Contains(&entity))
        return true;
    if (GetGroupOf(&entity) >= 0)
        return true;
    // Direct control empties the selection: the unit is held all the same.
    if (m_manualUnit.Get() == &entity)
        return true;
    for (const auto& pair : m_examinations)
        if (pair.first.Get() == &entity || pair.second.Get() == &entity)
            return true;
    return false;
}

// The numbers are the contract with callers of the highlightSwitch service; renumbering them would
// silently swap the modes.
bool eGameControl::HighlightSwitch(int which) const
{
    switch (which) {
    case 0: return m_silhouettes != 0;
    case 1: return m_corpseHighlight != 0;
    case 2: return m_itemHighlight != 0;
    default: return false;
    }
}

// The caller's text stays untouched when nothing is hovered or no mode applies. In item mode a
// hovered non-actor without an item clears it instead. An actor skips the item branch and can
// still get its type name from corpse mode.
void eGameControl::GetHint(std::string& hint)
{
    eEntity* hovered = m_hovered.Get();
    if (!hovered)
        return;
    if (m_itemHighlight && !eActor::Cast(hovered)) {
        const auto* entity = dynamic_cast<const eGameEntity*>(hovered);
        const Entity::eStuffExtender* stuff = entity ? Entity::eStuffExtender::OfEntity(entity) : nullptr;
        if (stuff && stuff->GetItem()) {
            hint = GetItemHint(*stuff->GetItem());
            GUI::SetHintLift(kItemHintLift);
        } else {
            hint.clear();
        }
        return;
    }
    if (m_corpseHighlight)
        hint = GetEntityTypeName(*hovered);
}

// The hover comes first because GetHint builds its text from m_hovered.
void eGameControl::RefreshHighlightOutput()
{
    UpdateHover();
    // A hint of the scene shown now follows the new mode at once.
    if (eSceneView* view = eSceneView::Current())
        GUI::RefreshHint(view);
    eEventMessage(kEventHighlightChanged).Send();
}

void eGameControl::SetItemHighlight(bool on)
{
    if (m_itemHighlight == uint8_t(on))
        return;
    m_itemHighlight = on;
    RefreshHighlightOutput();
}

void eGameControl::SetCorpseHighlight(bool on)
{
    if (m_corpseHighlight == uint8_t(on))
        return;
    m_corpseHighlight = on;
    RefreshHighlightOutput();
}

// The saving variant, used for a choice by the player. An unchanged value returns early and so
// writes no profile.
void eGameControl::SetSilhouettes(bool on)
{
    if (m_silhouettes == uint8_t(on))
        return;
    // Must precede the save, which reads the new value from m_silhouettes.
    ApplySilhouettes(on);
    OnSilhouettesChanged();
}

void eGameControl::ApplySilhouettes(bool on)
{
    if (m_silhouettes == uint8_t(on))
        return;
    m_silhouettes = on;
    RefreshHighlightOutput();
}

void eGameControl::OnSilhouettesChanged()
{
    // The player's choice outlives the battle: it goes into the profile.
    User::LiveSettings().highlightSilhouettes = m_silhouettes != 0;
    // Without a current profile the choice lives on in the live settings alone.
    if (const User::eProfile* profile = User::GetCurrentProfile())
        profile->SaveOptions(User::MaskSettings);
}

// ---- forced action

void eGameControl::SetForcedAction(Interface::Action::eGeneric* action)
{
    static const eTag kCancel("cancel");
    // "cancel" acts at once and does not stay forced. Its command goes out with an empty target,
    // and it is forced just while the change event is sent, so listeners can see it. Clearing it
    // afterwards sends no second event.
    if (action && action->GetName() == kCancel) {
        IssueAction(action, Interface::Action::eTarget());
        m_forced = action;
        eEventMessage(kEventForcedChanged).Send();
        m_forced = nullptr;
        UpdateHover();
        return;
    }
    m_forced = action;
    UpdateHover();
    eEventMessage(kEventForcedChanged).Send();
    // Such an action also sends a command at the moment it is chosen, with an empty target and the
    // value 1; IssueAction's default value 0 sets none.
    if (action && action->HasFlag(Interface::Action::FlagNotifySelect))
        IssueAction(action, Interface::Action::eTarget(), false, 1);
}

void eGameControl::ToggleForcedAction(Interface::Action::eGeneric* action)
{
    SetForcedAction(m_forced == action ? nullptr : action);
}

void eGameControl::CancelForcedAction(Interface::Action::eGeneric* action)
{
    // Quieter than SetForcedAction(nullptr): neither the hover is refreshed nor the change event
    // sent. A different forced action is left alone.
    if (m_forced == action)
        m_forced = nullptr;
}

std::vector<eActor*> eGameControl::CommandUnits(bool needPlayerSide) const
{
    std::vector<eActor*> units;
    // An active actor settles the answer alone. If it fails the side test the list is empty; the
    // selection is not used in its place.
    if (eActor* active = eActor::Cast(GetActiveEntity())) {
        if (!needPlayerSide || eActor::IsPlayerSide(active))
            units.push_back(active);
        return units;
    }
    for (eActor* actor : m_selection->GetSelectedActors())
        if (!needPlayerSide || eActor::IsPlayerSide(actor))
            units.push_back(actor);
    return units;
}

// Units that cannot perform the action are left out, but the command is issued even if none
// remain. Callers need not check for a null action, which does nothing.
void eGameControl::IssueAction(Interface::Action::eGeneric* action, const Interface::Action::eTarget& target,
                               bool doubleClick, uint8_t value)
{
    if (!action)
        return;
    Interface::eControl command(int(action->GetIndex()), target.anchor,
                                action->HasAimFlag(Interface::Action::AimRayTrace));
    std::vector<eActor*> units;
    for (eActor* unit : CommandUnits(true))
        if (action->IsAvailableFor(unit))
            units.push_back(unit);
    command.SetUnits(units);
    if (action->HasAimFlag(Interface::Action::AimRayTrace))
        command.SetRay(target.rayStart, target.rayEnd);
    if (doubleClick)
        command.SetDoubleClick();
    if (value)
        command.SetValue(value);
    Interface::IssueControl(command);
}

// ---- groups

void eGameControl::AssignGroup(int index)
{
    // Indexes run from 0 to 8, and others are ignored. What the group held before is dropped
    // first, so assigning with nothing selected empties it.
    if (index < 0 || index >= kGroups)
        return;
    std::vector<eActor*> list = m_selection->GetSelectedActors();
    // Direct control empties the selection, so its unit is added here; the search keeps a selected
    // active unit from being listed twice.
    if (eActor* active = eActor::Cast(GetActiveEntity()))
        if (std::find(list.begin(), list.end(), active) == list.end())
            list.push_back(active);
    m_squadGroups[size_t(index)] = -1;
    m_groups[size_t(index)].clear();
    // Taking the id out of every list before appending it keeps a unit in at most one group, and
    // also keeps it from appearing twice in this one.
    auto add = [this, index](eActor* unit) {
        const uint16_t id = uint16_t(unit->GetSlotId());
        for (std::vector<uint16_t>& group : m_groups)
            group.erase(std::remove(group.begin(), group.end(), id), group.end());
        m_groups[size_t(index)].push_back(id);
    };
    Actor::eSquad* squad = SceneEditor::FormsOneSquad(list, 2, true);
    if (ControlSettings().rtsStyleSelection) {
        if (squad) {
            // With this selection style a squad is stored as the ids of its present members; empty
            // places are skipped.
            for (const Actor::eSquad::eMember& member : squad->members)
                if (member.actor)
                    add(member.actor);
        } else {
            for (eActor* unit : list)
                add(unit);
        }
    } else if (squad) {
        // Here the squad's id is stored and the unit list stays empty. A squad has one number at
        // most: if squad 7 had index 2 and is now given index 4, entry 2 becomes -1 and entry 4
        // becomes 7.
        for (int32_t& id : m_squadGroups)
            if (id == squad->id)
                id = -1;
        m_squadGroups[size_t(index)] = squad->id;
    } else {
        for (eActor* unit : list)
            add(unit);
    }
}

// Searches the unit lists alone, so a group stored as a squad id gives -1 here; GetSquadOfGroup
// has that number. Null and entities that are not game entities also give -1.
int eGameControl::GetGroupOf(const eEntity* entity) const
{
    // The kind bit is what permits the static cast, so it has to be tested first.
    const eGameEntity* game = entity && (entity->GetKind() & eEntity::KindGameEntity)
                                  ? static_cast<const eGameEntity*>(entity)
                                  : nullptr;
    if (!game)
        return -1;
    for (int i = 0; i < kGroups; ++i)
        if (std::find(m_groups[size_t(i)].begin(), m_groups[size_t(i)].end(), uint16_t(game->GetSlotId())) !=
            m_groups[size_t(i)].end())
            return i;
    return -1;
}

// Groups hold ids, so a member may be gone or no longer controllable when it is looked up; both
// give null. Control is tested on the member itself, but the result is its top carrier, which can
// be a different actor.
eActor* eGameControl::ResolveGroupMember(uint16_t id) const
{
    eActor* actor = eActor::Cast(Scene::FindEntityById(id));
    if (!actor || !eActor::IsControllableBy(actor, Scene::GetCurrentPlayer()))
        return nullptr;
    eActor* top = eActor::Cast(SceneEditor::TopCarrier(actor));
    return top ? top : nullptr;
}

// A null unit leaves the selection as it is. Update follows both changes, so it works on the
// finished selection. The camera moves only if a scene view exists.
void eGameControl::SelectAlone(eActor* unit)
{
    if (!unit)
        return;
    m_selection->Clear();
    m_selection->Select(unit, true);
    m_selection->Update();
    if (eSceneView* view = eSceneView::Current())
        view->LookAt(unit->GetPosition());
}

// ---- the module

bool IsGameRunning()
{
    return GUI::GetPage("singleplayer", true) != nullptr;
}

namespace {

bool HoldsEntity(const eEntity& entity)
{
    eGameControl* control = eGameControl::Instance();
    return control && control->Holds(entity);
}

// Falls back to the hovered entity when nothing is selected, and skips null entries, so the result
// can hold one entity that is not selected.
void SelectionOf(std::vector<eEntity*>& out)
{
    out.clear();
    if (eGameControl* control = eGameControl::Instance()) {
        SceneEditor::eSelectionAbstract& selection = control->GetSelection();
        for (size_t i = 0; i < selection.GetCount(); ++i)
            if (eEntity* entity = selection.Get(i))
                out.push_back(entity);
        if (out.empty())
            if (eEntity* hovered = control->GetHoveredEntity())
                out.push_back(hovered);
    }
}

eEntity* ActiveEntityOf()
{
    eGameControl* control = eGameControl::Instance();
    return control ? control->GetActiveEntity() : nullptr;
}

bool HighlightOf(int which)
{
    eGameControl* control = eGameControl::Instance();
    return control && control->HighlightSwitch(which);
}

eActor* ActiveActor()
{
    return eActor::Cast(ActiveEntityOf());
}

// Unlike SelectionOf this has no hover fallback and passes on the selection's entries as they
// come, null ones included.
std::vector<eEntity*> SelectedEntities()
{
    std::vector<eEntity*> out;
    if (eGameControl* control = eGameControl::Instance()) {
        SceneEditor::eSelectionAbstract& selection = control->GetSelection();
        for (size_t i = 0; i < selection.GetCount(); ++i)
            out.push_back(selection.Get(i));
    }
    return out;
}

} // namespace

// The controller's record is registered before the load listener is made, so the listener's
// request for "game_manager" can find it.
void ConnectGameControl()
{
    Entity::eEntityServices& services = Entity::EntityServices();
    services.holdsEntity = &HoldsEntity;
    services.selection = &SelectionOf;
    services.activeEntity = &ActiveEntityOf;
    services.highlightSwitch = &HighlightOf;
    Interface::Action::ControllerView().activeEntity = &ActiveActor;
    Interface::Action::ControllerView().selection = &SelectedEntities;
    Interface::SetRunsAtOnce(&Interface::Action::RunsAtOnce);
    eSceneControl::Register(g_gameManager);
    ConnectControlSection();
    ConnectHighlight();
    InstallManualHandlers();
    g_loadListener = std::make_unique<eLoadListener>();
    // The preview's pictures follow the scene's resources from start-up on.
    ActionVisuals().Listen(true);
}

// The load listener goes before the controls are destroyed, so a mission load cannot ask for a new
// controller in between. The entity services are still installed during the destruction and give
// empty answers once Instance() is null.
void DisconnectGameControl()
{
    ActionVisuals().Listen(false);
    DisconnectControlSection();
    DisconnectHighlight();
    g_loadListener.reset();
    eSceneControl::DestroyAll();
    Entity::eEntityServices& services = Entity::EntityServices();
    // Each hook is cleared only if it is still the one installed here, so a replacement set by
    // other code survives.
    if (services.holdsEntity == &HoldsEntity)
        services.holdsEntity = nullptr;
    if (services.selection == &SelectionOf)
        services.selection = nullptr;
    if (services.activeEntity == &ActiveEntityOf)
        services.activeEntity = nullptr;
    if (services.highlightSwitch == &HighlightOf)
        services.highlightSwitch = nullptr;
    // The action hooks are reset as a whole, without such a test.
    Interface::Action::ControllerView() = Interface::Action::eControllerView();
    Interface::SetRunsAtOnce(nullptr);
}

void RegisterSceneControls()
{
    eSceneControl::Register(g_gameManager);
}

// Live controls are destroyed first, while their records are still registered.
void ReleaseSceneControls()
{
    eSceneControl::DestroyAll();
    eSceneControl::UnregisterAll();
}

} // namespace GameControl

// The link is soft: the result can be null, even between two hover updates, so callers must test
// it.
eEntity* GameControl::eGameControl::GetHoveredEntity() const
{
    return m_hovered.Get();
}
