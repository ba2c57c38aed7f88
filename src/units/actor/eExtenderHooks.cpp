/*
 * Puts three functions into the shared entity services, so that code below the actors can ask
 * about an entity it only knows by its base type. Each function checks the kind first: an entity
 * that is no actor answers false, or is left unstepped.
 */
#include "units/actor/eExtenderHooks.h"

#include "entity/eGameEntityServices.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/eActorParts.h"

namespace Actor {

namespace {

const eActor* AsActor(const eGameEntity& entity)
{
    // The kind bit has to be tested first, because static_cast makes no check of its own.
    return (entity.GetKind() & eEntity::KindActor) ? static_cast<const eActor*>(&entity) : nullptr;
}

bool IdRelease(const eGameEntity& entity)
{
    const eActor* actor = AsActor(entity);
    return actor && actor->HasActorFlag(eActor::FlagReleaseMark);
}

bool CurrentPlaceAimed(const eGameEntity& entity)
{
    const eActor* actor = AsActor(entity);
    return actor && actor->GetWeaponry().IsCurrentPlaceAimed();
}

void UpdatePendingComponents(eGameEntity& entity)
{
    if (entity.GetKind() & eEntity::KindActor)
        static_cast<eActor&>(entity).StepComponents();
}

} // namespace

void InstallExtenderHooks()
{
    Entity::eGameEntityServices& services = Entity::GameEntityServices();
    services.actorIdRelease = &IdRelease;
    services.currentPlaceAimed = &CurrentPlaceAimed;
    services.updatePendingComponents = &UpdatePendingComponents;
}

void ReleaseExtenderHooks()
{
    Entity::eGameEntityServices& services = Entity::GameEntityServices();
    // Each hook is cleared only while it still points here, so one installed by others stays.
    if (services.actorIdRelease == &IdRelease)
        services.actorIdRelease = nullptr;
    if (services.currentPlaceAimed == &CurrentPlaceAimed)
        services.currentPlaceAimed = nullptr;
    if (services.updatePendingComponents == &UpdatePendingComponents)
        services.updatePendingComponents = nullptr;
}

} // namespace Actor
