// The player controller, "game_manager": the one scene control object of the
// game. It owns the player's unit selection, the nine unit groups, the
// forced action (chosen on the command panel or by hot key, overriding the
// context action) and the anchor of the current action; it turns the mouse
// events the scene view forwards into selections, context actions and
// interface commands that reach the simulation at the next quant.
//
// There is one live instance: the constructor sets the global pointer
// (Instance) and installs it as the actors' game control, the destructor
// clears both. Actions are held by counted references, so a rebuilt action
// registry leaves no dangling pointer. Units are held by soft links or ids.
// Main thread only (input on the clock task, OnQuant in the quant task,
// Paint in the render task).
#pragma once

#include "core/eConsoleVar.h"
#include "entity/eAnchor.h"
#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSceneControl.h"
#include "units/actor/eCoverPlace.h"
#include "units/actor/eGameControlServices.h"

#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class eActor;
class eEntity;
class eSDLReader;
class eSDLWriter;
class eSprite;
class eSceneView;
struct eSDLKeyword;

namespace SceneEditor {
class eSelectionActor;
}
namespace Scene {
struct eTraceHit;
}
namespace Actor::Weapon {
class eWeaponry;
}

namespace GameControl {

class eGameControl : public eSceneControl, public eControl
{
public:
    static constexpr int kGroups = 9;
    static constexpr int kPlayers = 18;
    // Select and action buttons: the mouse buttons with Shift and Alt ignored.
    static constexpr int32_t kSelectButton = 0x50000100;
    static constexpr int32_t kActionButton = 0x50000200;
    static constexpr int32_t kDoublePress = 0x8000000;

    eGameControl();
    ~eGameControl() override;

    static eGameControl* Instance();
    // What "common/toggle_equipment" does: the HUD above installs it.
    using eEquipmentToggle = void (*)();
    static void SetEquipmentToggle(eEquipmentToggle toggle);

    // ---- eSceneControl
    void OnEvent(eEventMessage& message) override;
    void Activate(bool on) override;
    void OnMouseMove(const Point2i& position) override;
    bool OnMouseDown(int32_t button) override;
    bool OnMouseUp(int32_t button) override;
    void UpdateHover() override;
    // The hovered entity's hint in the highlight modes: an item lying in the
    // world (item mode), else the type name (corpse mode).
    void GetHint(std::string& hint) override;
    // An inventory item dragged over the scene (1) or dropped on it (5):
    // dropped to the ground by the active unit. Other payloads are not ours.
    bool OnDrag(int kind) override;
    void Paint(Render::ePipeline* context) override;
    SceneEditor::eSelectionAbstract& GetSelectionSet() override;
    bool FillsDragRect() const override { return true; }

    // ---- what actors see
    eEntity* GetActiveEntity() const override;
    bool IsSelected(const eActor* actor) const override;
    SceneEditor::eSelectionAbstract& GetSelection() override;
    bool SelectEntity(eEntity* entity, bool on) override;
    bool InSelection(const eEntity* entity) const override;
    void DropManualControl(eActor& actor) override;
    bool IsHighlightOn() const override { return m_silhouettes != 0; }
    void ResetAction(const char* builtIn) override;
    bool IsManualControlLocked() const override { return m_manualLocked; }
    void SetManualControlLocked(bool on) override { m_manualLocked = on; }
    eActor* GetManualActor() const override { return GetManualUnit(); }
    void SetManual(eActor& unit, bool on) override { G_ManualSet(unit, on); }

    SceneEditor::eSelectionActor& Selection() { return *m_selection; }
    const SceneEditor::eSelectionActor& Selection() const { return *m_selection; }

    // ---- actions
    Interface::Action::eGeneric* GetForcedAction() const { return m_forced.Get(); }
    void SetForcedAction(Interface::Action::eGeneric* action);
    void ToggleForcedAction(Interface::Action::eGeneric* action);
    void CancelForcedAction(Interface::Action::eGeneric* action);
    // The selection's action list lost the forced action: none, without a command.
    void SetForcedActionQuietly(Interface::Action::eGeneric* action) { m_forced = action; }
    Interface::Action::eGeneric* GetCurrentAction() const { return m_current.Get(); }
    const Interface::Action::eTarget& GetTarget() const { return m_target; }
    // The context action at a pixel; fills the target.
    Interface::Action::eGeneric* FindActionAt(const Point2i& pixel, Interface::Action::eTarget& target);
    // Builds and posts the control command of the action on the target.
    void IssueAction(Interface::Action::eGeneric* action, const Interface::Action::eTarget& target,
                     bool doubleClick = false, uint8_t value = 0);
    // The control command's units for this controller: the active entity,
    // else the selection's actors.
    std::vector<eActor*> CommandUnits(bool needPlayerSide) const;

    // ---- picking (ePicking.cpp)
    bool PickTarget(const Point2i& pixel, Interface::Action::eTarget& target, Interface::Action::eGeneric* forced,
                    const std::vector<Interface::Action::eGeneric*>* actions) const;
    eActor* PickActor(const Point2i& pixel, bool enemy) const;
    // The aim point of direct control (none is in use yet: the far end of
    // the mouse ray or what it hits).
    void UpdateAimPoint(const char* reason);
    // Whether the quant at this game time takes direct control's 0.1 s aim
    // step: it reaches a new 0.1 s step of the game time, so the step
    // follows the game time alone (a loaded game keeps the saved one's).
    static bool AimStepAt(int32_t gameTime, int32_t quantPeriod);
    // Auto aiming: the plain hits (the first count) and the thick ones are
    // searched apart for the enemy nearest the mouse on the screen that the
    // weaponry may use a weapon on; the list is cut to the chosen record
    // (the thick one only at a higher priority), or to the last target at
    // the last aim point while the ray still hits it.
    void ChooseAutoAimTarget(const Point2i& mouse, std::vector<Scene::eTraceHit>& hits, size_t count,
                             const Actor::Weapon::eWeaponry* weaponry);
    eEntity* GetAutoAimTarget() const;
    // The cursor of an action: for the "attack" action with the active
    // unit's weapon, its reload cursor while it loads or recovers (played
    // over the time that takes, already as far as it went) or its aim
    // cursor; the action's own cursor otherwise or when the weapon has none.
    eSprite* GetAttackCursor(Interface::Action::eGeneric* action, int state = 0) const;
    // With v_aimTarget on under direct control: the HUD's target mark at the
    // aim point (false without the mark).
    // The thick-ray and penetration debug views (v_thickRay, v_gjkPenetration),
    // and the walls of the cover marks (v_coverWall); each returns what it drew.
    int PaintDebugViews(Render::ePipeline* context) const;
    int PaintCoverWalls(Render::ePipeline* context) const;
    bool PaintAimTarget(Render::ePipeline* context) const;
    const Vector3& GetAimPoint() const { return m_aimPoint; }
    int32_t GetAimKind() const { return m_aimKind; }
    int32_t GetAimEntityId() const { return m_aimEntityId; }
    // The preview of an action dragged from target's point to its second
    // point; false when nothing is shown (shorter than 10 world units).
    bool PaintActionDrag(Render::ePipeline* context, const Interface::Action::eTarget& target);
    // The dotted line length the drag preview draws for a drag vector, or
    // 0 when none is drawn.
    static float DragPreviewLength(const Vector3& from, const Vector3& to);

    // ---- cover marks: the places the cover action offers, shown as figures
    // that fade in from the marker time stamp (real time).
    const std::vector<Cover::ePlace>& GetCoverMarks() const { return m_coverMarks; }
    // Taken on event 1067; gone 0.5 s of game time later.
    void TakeCoverMarks(const std::vector<Cover::ePlace>& marks);
    int64_t GetMarkerStamp() const { return m_markerStamp; }
    // The marks settled where they are: the figures fade in afresh.
    void RestartMarkerStamp();
    // The figures of the cover marks; how many were drawn.
    int PaintCoverMarks(Render::ePipeline* context) const;

    // ---- groups
    void AssignGroup(int index);
    int GetGroupOf(const eEntity* entity) const;
    eActor* ResolveGroupMember(uint16_t id) const;
    const std::vector<uint16_t>& GetGroup(int index) const { return m_groups[size_t(index)]; }
    // The id of the squad that has the group number index + 1, or -1.
    int32_t GetSquadOfGroup(int index) const { return m_squadGroups[size_t(index)]; }
    // The unit becomes the only selected one.
    void SelectAlone(eActor* unit);

    // ---- direct control and examinations (direct control comes later)
    // Direct control switched on for the active unit by a loaded selection,
    // past the manual lock.
    void SwitchManualOnFromSave();
    // The controller's switch, from manual code 1 for its own unit.
    void SetDirectControl(eActor* unit, bool on, bool modify);
    // A loaded game's frame state of the scene view, put into the view (the
    // loading view when the block is read, and again after the reset that
    // ends the load, or a view made later); the last call drops it.
    void TakeLoadedView(eSceneView& view);
    const std::pair<SoftLink<eActor>, SoftLink<eGameEntity>>& GetExamination(int player) const;
    // Whether the controller holds the entity: selected, in a group, under
    // direct control or in an examination pair.
    bool Holds(const eEntity& entity) const;
    bool HighlightSwitch(int which) const;
    void SetItemHighlight(bool on);
    void SetCorpseHighlight(bool on);
    void SetSilhouettes(bool on);
    eEntity* GetHoveredEntity() const;

    // ---- the silhouette highlight (eGameControlServices.cpp)
    // Only the global controller highlights; an unpinned highlight does not
    // replace a pinned one.
    void SetHighlight(eEntity* entity, const eTag& part, const eTag& name, int32_t value, bool pinned);
    void ClearHighlight();
    // The highlighted entity; while pinned it blinks (null on even steps of
    // 1/15 s since pinning).
    eEntity* GetHighlightedEntity() const;
    int32_t GetHighlightValue() const { return m_highlight.value; }
    const eTag& GetHighlightName() const { return m_highlight.name; }
    // A pinned highlight goes 0.5 s after it was set.
    void UpdatePinnedHighlight();

    // ---- examination pairs, one per player 0-17
    void BeginExamination(eActor* examiner, eGameEntity* examined, bool useHolder) override;
    void EndExamination(int player) override;
    bool HasExamination(int player) const override;
    bool IsInExamination(const eEntity* entity) const override;
    eEntity* GetExaminationPartner(const eEntity* entity) const;

    // ---- the saved game's "Control" block
    void Write(eSDLWriter& writer) const;
    void Read(eSDLReader& reader);
    // The unit under direct control, or null.
    eActor* GetManualUnit() const;
    bool IsManualLocked() const { return m_manualLocked; }
    void SetManualLocked(bool on) { m_manualLocked = on; }
    // The bone the camera follows, as the saved game gave it.
    struct eFollowedBone
    {
        SoftLink<eEntity> owner;
        std::string bone;
    };
    const eFollowedBone& GetFollowedBone() const { return m_followBone; }
    void SetFollowedBone(eEntity* owner, const std::string& bone);

    // ---- the keyboard (eGameControlKeys.cpp)
    // Every binding the controller and its direct control read; at creation
    // and on event 133. An unbound name gives a code that matches nothing.
    void LoadKeyBindings();
    int32_t GetKeyCode(const std::string& name) const;
    // Selects group index (0-8), or centres on it when it is the selection.
    void SelectGroup(int index);
    void CycleUnit(bool forward);
    void MakeActive(eActor* unit);
    void CenterOnActive();
    // The camera key word from a key; true when holding some scroll key changed.
    bool UpdateCameraKeys(int32_t key, bool pressed);
    // Direct control of the active unit on or off, through the stream.
    void ManualSet(bool on, bool modify);
    // Direct control of the unit on or off at once, not through the stream:
    // for code every machine runs alike (the mission's lock). The unit need
    // not be the active one; a unit of the local player becomes the
    // controller's.
    void G_ManualSet(eActor& unit, bool on);
    // The active unit becomes its squad's commander, else the selection forms a squad.
    void SendSelectActive();
    // The first selected unit's squad is dismissed.
    void SendSelectFirst();

    // The options the controller reads ("game/..."), and its own defaults.
    void ReadOptions();

    // The held camera keys (bits 0x01..0x200), read by the scene view; a
    // cut-scene message clears them so no scroll outlives the key's owner.
    uint32_t GetCameraKeys() const { return m_cameraKeys; }
    void SetCameraKeys(uint32_t keys) { m_cameraKeys = keys; }
    // The code bound to "common/slowdown", read at creation and on 133;
    // 0 when the player has none.
    int32_t GetSlowdownKey() const { return m_slowdownKey; }

private:
    void Reset();
    // No handler in use and no unit under direct control, without commands
    // (the battle is going, or the controller is).
    void DropDirectControlHandler();
    bool OnButtonDown(int32_t button);
    bool OnButtonUp(int32_t button);
    bool OnUnitKey(int32_t key);
    void OnSceneStart();
    void OnQuant();
    void ResolveLeftRelease(int32_t button);
    void ResolveRightRelease();
    void PlainLeftClick(bool shift);
    void IssueDoubleClickForm();
    void RefreshHighlightOutput();
    // Writes the mode back to the profile's "highlight_silhouettes".
    void OnSilhouettesChanged();
    // The mode alone, the profile untouched: a loaded game's mode is that
    // game's, not a choice of the player's.
    void ApplySilhouettes(bool on);

    std::unique_ptr<SceneEditor::eSelectionActor> m_selection;
    SoftLink<eEntity> m_hovered;
    Vector3 m_aimPoint{0.0f, 0.0f, 0.0f};
    int32_t m_aimKind = 1;
    int32_t m_aimEntityId = -1;
    uint16_t m_weaponryRevision = 0;
    uint32_t m_cameraKeys = 0;
    int32_t m_slowdownKey = 0;
    uint8_t m_itemHighlight = 0;
    uint8_t m_corpseHighlight = 0;
    uint8_t m_silhouettes = 0;
    Interface::Action::eFollowingRef m_forced;
    std::array<std::vector<uint16_t>, kGroups> m_groups;
    // The squad (its id) that carries each group number, -1 for none.
    std::array<int32_t, kGroups> m_squadGroups{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool m_aimChanged = false;
    bool m_cutScene = false;
    // A cut-scene switched direct control off; it comes back after.
    bool m_restoreManual = false;
    bool m_doubleClick = false;
    bool m_actionDrag = false;
    Interface::Action::eTarget m_target;
    Interface::Action::eFollowingRef m_current;
    std::vector<std::pair<SoftLink<eActor>, SoftLink<eGameEntity>>> m_examinations;
    // Per player, the units whose brains an examination holds: the examiner,
    // its carriers and the examined; its end lets go of exactly these.
    std::vector<std::vector<SoftLink<eActor>>> m_examinationHolds;
    void WriteExaminations(eSDLWriter& writer) const;
    void ReadExamination(eSDLReader& reader);
    void ReadAimPoint(eSDLReader& reader);
    void ReadSceneView(eSDLReader& reader);
    SoftLink<eEntity> m_aimTarget;
    int32_t m_nextRefresh = 0;
    // "/interface/cursor/add", shown while box-selecting with Shift; made on first use.
    eSprite* m_addCursor = nullptr;
    bool m_inQuant = false;
    struct eHighlight
    {
        SoftLink<eEntity> entity;
        eTag part;
        eTag name;
        int32_t value = -1;
        int32_t since = 0;
        bool pinned = false;
    } m_highlight;
    SoftLink<eActor> m_manualUnit;
    // A loaded game's aim state of direct control, for the unit it names,
    // put into the control once direct control of him is on again.
    struct eLoadedAim
    {
        uint16_t unit = 0;
        int32_t time = 0;
        std::vector<float> values;
    } m_loadedAim;
    // A loaded game's aim point of direct control for the unit it names:
    // taken at the switch-on in place of a new pick from the mouse, so the
    // rifle keeps the target the saved game had.
    struct eLoadedAimPoint
    {
        uint16_t unit = 0;
        Vector3 point{0.0f, 0.0f, 0.0f};
        int32_t kind = 1;
        int32_t entity = -1;
        int32_t autoTarget = -1;
        bool changed = false;
        bool rebuilt = false;
        bool valid = false;
    } m_loadedAimPoint;
    // The scene view's frame state a loaded game read, until a view takes it.
    struct eLoadedView
    {
        int32_t followed = -1;
        std::vector<float> values;
        bool valid = false;
    } m_loadedView;
    // Puts the loaded aim point in force when it names the unit; false when
    // there is none for him (it is dropped either way).
    bool TakeLoadedAimPoint(const eActor& unit);
    std::map<std::string, int32_t> m_keys;
    bool m_manualLocked = false;
    eFollowedBone m_followBone;
    std::vector<Cover::ePlace> m_coverMarks;
    int64_t m_coverMarksExpiry = 0; // game time, ms
    int64_t m_markerStamp = 0;
};

// A mission is being played: its battle page ("singleplayer") exists.
bool IsGameRunning();

// Installs the controller's answers into the entity services (selection,
// active entity, highlight switches, held units) and the action hooks of
// the control commands; the release takes them out.
void ConnectGameControl();
void DisconnectGameControl();

// The saved block's keywords (606 "Group" to 611 "ManualLocked", and 616
// "Examination") and the
// scene's hooks that read and write the block through the controller.
const eSDLKeyword* ControlKeywords();
void ConnectControlSection();
// The game entities' highlighted-entity service.
void ConnectHighlight();
void DisconnectHighlight();
void DisconnectControlSection();

// The debug mark at direct control's aim point (Paint), 0 off.
extern Core::eConsoleVarInt v_aimTarget;
// The debug views of Paint: the last thick trace, the last penetration, the
// walls of the cover marks.
extern Core::eConsoleVarBool v_thickRay;
extern Core::eConsoleVarBool v_gjkPenetration;
extern Core::eConsoleVarInt v_coverWall;

} // namespace GameControl
