/*
 * Installs an entity hook that answers no for every entity.
 */
#include "game_ui/eGameControl.h"

#include "entity/eEntityServices.h"

namespace GameControl {

bool eGameControl::HoldsEntity(const eEntity&)
{
    return false;
}

void ConnectGameControl()
{
    Entity::EntityServices().holdsEntity = &eGameControl::HoldsEntity;
}

void DisconnectGameControl()
{
    // Compared first, so a hook installed later by other code stays in place.
    if (Entity::EntityServices().holdsEntity == &eGameControl::HoldsEntity)
        Entity::EntityServices().holdsEntity = nullptr;
}

} // namespace GameControl
