/*
 * Turns console input into state changes on actor components. ComponentCommand reads an operation
 * and a component name, maps the operation to a component state and applies it to the actors that
 * ComponentTargets collects from the game control. RegisterUnitCommands has to run before the
 * console knows either command.
 */
#include "units/eUnitCommands.h"

#include "core/eActiveTemplate.h"
#include "core/eActiveTemplateCommands.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "units/actor/eActor.h"
#include "units/actor/eActorComponent.h"
#include "units/actor/eGameControlServices.h"

#include <vector>

#include <cstring>

namespace Actor {

namespace {

// The game control's selected actors, or its active entity when nothing is
// selected and that is an actor.
std::vector<eActor*> ComponentTargets()
{
    std::vector<eActor*> targets;
    GameControl::eControl* control = GetGameControl();
    if (!control)
        return targets;
    SceneEditor::eSelectionAbstract& selection = control->GetSelection();
    for (size_t i = 0; i < selection.GetCount(); ++i)
        if (eActor* actor = selection.GetActor(i))
            targets.push_back(actor);
    // The test is on the selection's count, not on the actors found: a selection holding only
    // other entities gives no targets, and the active entity is not used in its place.
    if (selection.GetCount() == 0)
        if (eActor* actor = eActor::Cast(control->GetActiveEntity()))
            targets.push_back(actor);
    return targets;
}

} // namespace

// The match is exact and case-sensitive, so "Break" gives None.
eComponentOperation ParseComponentOperation(const char* word)
{
    if (std::strcmp(word, "break") == 0)
        return eComponentOperation::Break;
    if (std::strcmp(word, "destroy") == 0)
        return eComponentOperation::Destroy;
    if (std::strcmp(word, "restore") == 0)
        return eComponentOperation::Restore;
    return eComponentOperation::None;
}

void ComponentCommand(ActiveTemplate::eParser& parser)
{
    parser.NextToken();
    const std::string word = parser.GetIdent();
    parser.NextToken();
    const std::string component = parser.GetString();
    // Checked after both words are read, so a parse error ends the command before a component is
    // touched.
    if (!parser.Error().empty())
        return;
    const eComponentOperation operation = ParseComponentOperation(word.c_str());
    if (operation == eComponentOperation::None) {
        Core::LogWarning("eUnitCommands", 425, "Unknown operation for component");
        return;
    }
    // None was turned away above, so the last branch stands for Restore alone.
    const uint8_t state = operation == eComponentOperation::Break     ? eComponentGeneric::StateBroken
                          : operation == eComponentOperation::Destroy ? eComponentGeneric::StateDestroyed
                                                                      : eComponentGeneric::StateWork;
    const eTag name(component);
    for (eActor* actor : ComponentTargets()) {
        // An actor without the component gets a warning, and the loop goes on with the others.
        if (eComponent* entry = actor->FindComponent(name))
            eComponentGeneric::SetState(*entry, state);
        else
            Core::LogWarning("eUnitCommands", 437,
                             Core::format("Can't find component in entity \"%s\"") % eEntity::GetDebugName(actor));
    }
}

void RegisterUnitCommands()
{
    ActiveTemplate::RegisterCommand("ui_clearStuffViewManager", &Stuff::ClearViewCacheCommand,
                                    "clears stuff sprites cache");
    ActiveTemplate::RegisterCommand("g_component", &ComponentCommand,
                                    "component [break, destroy, restore] \"<<component_name>\"");
}

} // namespace Actor
