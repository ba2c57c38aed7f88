#include "game_ui/control/eGameControl.h"

#include "gui/ePages.h"

#include "core/eSoftLink.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"

#include <algorithm>

namespace GameControl {

namespace {
struct eSelectionState
{
    std::vector<SoftLink<eEntity>> selected;
    SoftLink<eEntity> focus;
};
eSelectionState& State()
{
    static eSelectionState state;
    return state;
}
} // namespace

bool eGameControl::HoldsEntity(const eEntity&)
{
    return false;
}

void eGameControl::Select(eEntity* entity, bool on)
{
    if (!entity)
        return;
    std::vector<SoftLink<eEntity>>& selected = State().selected;
    auto found = std::find_if(selected.begin(), selected.end(),
                              [entity](const SoftLink<eEntity>& link) { return link.Get() == entity; });
    if (on && found == selected.end())
        selected.emplace_back(entity);
    else if (!on && found != selected.end())
        selected.erase(found);
}

void eGameControl::ClearSelection()
{
    State().selected.clear();
}

void eGameControl::SetFocus(eEntity* entity)
{
    State().focus = entity;
}

void eGameControl::GetSelection(std::vector<eEntity*>& out)
{
    out.clear();
    for (const SoftLink<eEntity>& link : State().selected)
        if (eEntity* entity = link.Get())
            out.push_back(entity);
    if (out.empty())
        if (eEntity* focus = State().focus.Get())
            out.push_back(focus);
}

void ConnectGameControl()
{
    Entity::EntityServices().holdsEntity = &eGameControl::HoldsEntity;
    Entity::EntityServices().selection = &eGameControl::GetSelection;
}

void DisconnectGameControl()
{
    if (Entity::EntityServices().holdsEntity == &eGameControl::HoldsEntity)
        Entity::EntityServices().holdsEntity = nullptr;
    if (Entity::EntityServices().selection == &eGameControl::GetSelection)
        Entity::EntityServices().selection = nullptr;
    eGameControl::ClearSelection();
    eGameControl::SetFocus(nullptr);
}

bool IsGameRunning()
{
    return GUI::GetPage("singleplayer", true) != nullptr;
}

} // namespace GameControl
