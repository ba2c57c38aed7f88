/*
 * Routes calls from the entity code to function pointers that other modules install in one shared
 * table. Each wrapper looks its entry up anew on every call and falls back to a neutral answer
 * when it is null, so callers need no test of their own. Entries may therefore be installed or
 * reset at any time between calls.
 */
#include "entity/eEntityServices.h"

#include "entity/eEntity.h"
#include "scene/eSceneState.h"

namespace Entity {

eEntityServices& EntityServices()
{
    // Created on first use, so start-up code in another source file can install entries whatever
    // the order of static initialisation.
    static eEntityServices services;
    return services;
}

void ResetEntityServices()
{
    // The table is overwritten in place, so references to it stay valid.
    EntityServices() = eEntityServices();
}

void AddActiveEntity(eEntity& entity)
{
    if (EntityServices().addActiveEntity)
        EntityServices().addActiveEntity(entity);
}

void SetSweepFlag()
{
    if (EntityServices().setSweepFlag)
        EntityServices().setSweepFlag();
}

int CurrentManagerValue()
{
    return EntityServices().currentManagerValue ? EntityServices().currentManagerValue() : 0;
}

const eEntity* LandEntity()
{
    return EntityServices().landEntity ? EntityServices().landEntity() : nullptr;
}

bool RegisterSpawnedEntity(eEntity& entity)
{
    return EntityServices().registerEntity && EntityServices().registerEntity(entity);
}

void SetHumanModel(eEntity& human, const eTag& model, int options)
{
    if (EntityServices().setHumanModel)
        EntityServices().setHumanModel(human, model, options);
}

int ComponentState(const eEntity& actor, const char* name, bool& partless)
{
    // Without an entry "partless" is left untouched, so the caller must give it a value
    // beforehand.
    return EntityServices().componentState ? EntityServices().componentState(actor, name, partless) : -1;
}

bool ChassisAccepts(const eEntity& actor, const Vector3& point)
{
    // The negation makes a missing entry accept every point; the && form used by the next function
    // would refuse instead.
    return !EntityServices().chassisAccepts || EntityServices().chassisAccepts(actor, point);
}

bool ChassisRefusesFall(const eEntity& actor)
{
    return EntityServices().chassisRefusesFall && EntityServices().chassisRefusesFall(actor);
}

void ActiveEntities(std::vector<eEntity*>& out)
{
    out.clear();
    if (EntityServices().sceneEntities)
        EntityServices().sceneEntities(out);
    // Filters in place and keeps the order; the entries are dereferenced, so the provider must not
    // deliver null.
    std::erase_if(out, [](const eEntity* entity) { return !entity->IsActive(); });
}

void AddDecalReceiver(eEntity& entity, bool add)
{
    if (EntityServices().addDecalReceiver)
        EntityServices().addDecalReceiver(entity, add);
}

eEntity* FindEntityById(uint16_t id)
{
    return EntityServices().findEntityById ? EntityServices().findEntityById(id) : nullptr;
}

bool OutsideMapLimits(const Box3& box)
{
    return EntityServices().outsideMapLimits && EntityServices().outsideMapLimits(box);
}

bool IsEntityVisible(const Box3& box)
{
    if (EntityServices().isEntityVisible)
        return EntityServices().isEntityVisible(box);
    // Without sectors only the scene's state decides.
    return Scene::GetLifeState() == Scene::Loaded;
}

bool FogOfWarActive()
{
    return EntityServices().fogOfWarActive && EntityServices().fogOfWarActive();
}

bool HeldByGameControl(const eEntity& entity)
{
    return EntityServices().holdsEntity && EntityServices().holdsEntity(entity);
}

bool HighlightSwitch(int which)
{
    return EntityServices().highlightSwitch && EntityServices().highlightSwitch(which);
}

void Selection(std::vector<eEntity*>& out)
{
    // Cleared first, so a missing entry gives an empty list and not the caller's old contents.
    out.clear();
    if (EntityServices().selection)
        EntityServices().selection(out);
}

eEntity* ActiveEntity()
{
    return EntityServices().activeEntity ? EntityServices().activeEntity() : nullptr;
}

} // namespace Entity
