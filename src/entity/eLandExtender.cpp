/*
 * Finds the land extender of an entity, copies its two switches and registers the "land" kind.
 */
#include "entity/eLandExtender.h"

#include "entity/eGameEntity.h"

namespace Entity {

namespace {

eExtenderRegistration g_land;

eExtender* CreateLand()
{
    return new eLandExtender();
}

} // namespace

eLandExtender* eLandExtender::OfEntity(const eEntity* entity)
{
    // The kind bit must be tested before the static_cast, which checks nothing itself.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    const eGameEntity* game = static_cast<const eGameEntity*>(entity);
    // A matching name on an extender of another class yields null here, and the next name is
    // tried.
    for (const char* name : {"land", "land_patch", "land_patch_height"})
        if (eLandExtender* land = dynamic_cast<eLandExtender*>(game->FindExtender(eTag(name))))
            return land;
    return nullptr;
}

eResource* eLandExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // A source of another class leaves both switches as they were.
    if (const eLandExtender* from = dynamic_cast<const eLandExtender*>(&source)) {
        m_on = from->m_on;
        m_patch = from->m_patch;
    }
    return this;
}

void RegisterLandExtenders()
{
    RegisterExtender(g_land, "land", &CreateLand);
}

} // namespace Entity
