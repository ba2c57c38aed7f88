// What actors use of the game control, the HUD settings and the damage
// reports, which live in libraries above them.
//
// The player's selection is reached through the game control's interface:
// its members in the order they were added, and adding or removing one. The game control is reached through
// Actor::ControlServices(): null outside play (then actors select, mark and
// highlight nothing); the upper library installs it with play and removes
// it after. The selection marker's look comes from the "selection" block
// of the interface settings, whose defaults stand here. Main thread.
#pragma once

#include "core/eSoftLink.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>
#include <vector>

class eEntity;
class eGameEntity;
class eActor;
class eTag;
class eTags;

namespace Render {
class ePipeline;
}

namespace SceneEditor {

// The interface every selection set offers the code that shows or edits
// the selected things; the sets themselves live with the game control.
// Indices are below GetCount.
class eSelectionAbstract
{
public:
    virtual ~eSelectionAbstract() = default;
    virtual void Paint(Render::ePipeline* context) { (void)context; }
    virtual void Clear() {}
    virtual void DeleteSelected() {}
    virtual void SetTransform(size_t index, int flag) { (void)index, (void)flag; }
    virtual Vector3 GetPosition(size_t index) const;
    virtual void Rotate(size_t index, float angle) { (void)index, (void)angle; }
    virtual size_t GetCount() const { return 0; }
    virtual SoftLinkable* GetLinkable(size_t index) const { (void)index; return nullptr; }
    virtual int Reserved() const { return 0; }
    virtual eEntity* Get(size_t index) const { (void)index; return nullptr; }
    virtual eGameEntity* GetGameEntity(size_t index) const { (void)index; return nullptr; }
    virtual eActor* GetActor(size_t index) const { (void)index; return nullptr; }
    virtual void SelectObject(eEntity* object, bool on) { (void)object, (void)on; }
    virtual void Update() {}
};

} // namespace SceneEditor

namespace GameControl {

// The game control as actors see it.
class eControl
{
public:
    virtual ~eControl() = default;
    virtual eEntity* GetActiveEntity() const = 0;
    // The actor being examined.
    virtual bool IsSelected(const eActor* actor) const = 0;
    // The player's unit selection: its members, adding or removing one
    // (false when nothing changed) and membership.
    virtual SceneEditor::eSelectionAbstract& GetSelection() = 0;
    virtual bool SelectEntity(eEntity* entity, bool on) = 0;
    virtual bool InSelection(const eEntity* entity) const = 0;
    virtual void DropManualControl(eActor& actor) = 0;
    virtual bool IsHighlightOn() const = 0;
    // Examinations: one {examiner, examined} pair per player (0..17). A
    // controller without them has none open and opens none.
    virtual bool HasExamination(int player) const
    {
        (void)player;
        return false;
    }
    // The entity is one side of any player's pair.
    virtual bool IsInExamination(const eEntity* entity) const
    {
        (void)entity;
        return false;
    }
    // Opens the pair for the examiner's player, closing the one before; with
    // useHolder the examiner side is the item in the examiner's right hand
    // when there is one.
    virtual void BeginExamination(eActor* examiner, eGameEntity* examined, bool useHolder)
    {
        (void)examiner, (void)examined, (void)useHolder;
    }
    virtual void EndExamination(int player) { (void)player; }
    // The default interface action comes back when the current one is the
    // named built-in action ("collect", "repair").
    virtual void ResetAction(const char* builtIn) { (void)builtIn; }
    // The mission's hold on direct control: while held the player can
    // neither leave nor change the unit under it.
    virtual bool IsManualControlLocked() const { return false; }
    virtual void SetManualControlLocked(bool on) { (void)on; }
    virtual eActor* GetManualActor() const { return nullptr; }
    // Puts the unit under direct control at once, or lets it go; run alike
    // on every machine.
    virtual void SetManual(eActor& unit, bool on) { (void)unit, (void)on; }
};

// The "selection" block of the interface settings.
struct eSelectionSettings
{
    float normalScale = 1.0f;
    float squadMemberScale = 0.5f;
    uint32_t examining = 0xffffffffu;
    uint32_t manual = 0xffffffffu;
    uint32_t active = 0xffffffffu;
    uint32_t selected = 0xffffffffu;
    uint32_t selectable = 0xffffffffu;
    uint32_t senseless = 0xffffffffu;
};

} // namespace GameControl

namespace Actor {

struct eComponent;

struct eControlServices
{
    GameControl::eControl* control = nullptr;
    GameControl::eSelectionSettings selection;
    // The damage reports of the in-game dialogs; nothing without them. A
    // component's change carries the tags of what caused it (a bullet's
    // description tags; none for a script).
    void (*addDamageReport)(const eTags& source, eComponent& component, bool broken) = nullptr;
    // A script's own message for the actor's component, by localisation key.
    void (*postDamageReport)(eActor& actor, const eTag& component, const std::string& key) = nullptr;
    // The other side of the examine pair the actor is in, or null.
    const eActor* (*examinePartner)(const eActor& actor) = nullptr;
    // The 16-bit id of the entity the controller designates (0: none).
    uint16_t (*designatedEntityId)() = nullptr;
    // Towing, as the player's tow command does it: whether the tractor can
    // take the trailer, and hitching it (the trailer's orders cancelled, its
    // gun limbered, linked to the tractor). Nothing hitches without them.
    bool (*canHitch)(const eActor& tractor, const eActor& trailer) = nullptr;
    bool (*hitch)(eActor& tractor, eActor& trailer) = nullptr;
};
eControlServices& ControlServices();
inline GameControl::eControl* GetGameControl()
{
    return ControlServices().control;
}

} // namespace Actor
