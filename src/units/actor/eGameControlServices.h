// What actors use of the game control, the HUD settings and the damage
// reports, which live in libraries above them.
//
// The selection list (SceneEditor::eSelectionTemplate) keeps soft links to
// entities in the order they were added, and calls its change hook with
// the entity and whether it was added. The game control is reached through
// Actor::ControlServices(): null outside play (then actors select, mark and
// highlight nothing); the upper library installs it with play and removes
// it after. The selection marker's look comes from the "selection" block
// of the interface settings, whose defaults stand here. Main thread.
#pragma once

#include "core/eSoftLink.h"

#include <cstdint>
#include <string>
#include <vector>

class eEntity;
class eActor;
class eTag;

namespace SceneEditor {

class eSelectionTemplate
{
public:
    eSelectionTemplate() = default;
    virtual ~eSelectionTemplate() = default;
    eSelectionTemplate(const eSelectionTemplate&) = delete;
    eSelectionTemplate& operator=(const eSelectionTemplate&) = delete;

    // Adds (on) or removes the entity; false when nothing changed.
    bool Set(eEntity* entity, bool on);
    bool Contains(const eEntity* entity) const;
    size_t Size() const { return m_entries.size(); }
    eEntity* At(size_t index) const { return m_entries[index].Get(); }
    eEntity* GetChanged() const { return m_changed; }

protected:
    virtual void OnChanged(bool added) { (void)added; }

private:
    std::vector<SoftLink<eEntity>> m_entries;
    eEntity* m_changed = nullptr;
};

class eSelectionActor : public eSelectionTemplate
{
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
    virtual SceneEditor::eSelectionActor& Selection() = 0;
    virtual void DropManualControl(eActor& actor) = 0;
    virtual bool IsHighlightOn() const = 0;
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
    // The damage reports of the in-game dialogs; nothing without them.
    void (*addDamageReport)(eComponent& component, bool forced) = nullptr;
    // A damage report line of the actor under the key, showing the text key's text.
    void (*postDamageReport)(eActor& actor, const eTag& key, const std::string& text) = nullptr;
    // The other side of the examine pair the actor is in, or null.
    const eActor* (*examinePartner)(const eActor& actor) = nullptr;
    // The 16-bit id of the entity the controller designates (0: none).
    uint16_t (*designatedEntityId)() = nullptr;
};
eControlServices& ControlServices();
inline GameControl::eControl* GetGameControl()
{
    return ControlServices().control;
}

} // namespace Actor
