#include "entity/eLandExtender.h"

#include "entity/eGameEntity.h"

namespace Entity {

namespace {

eExtenderKind g_land;

eExtender* CreateLand()
{
    return new eLandExtender();
}

} // namespace

eLandExtender* eLandExtender::OfEntity(const eEntity* entity)
{
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return nullptr;
    const eGameEntity* game = static_cast<const eGameEntity*>(entity);
    for (const char* name : {"land", "land_patch", "land_patch_height"})
        if (eLandExtender* land = dynamic_cast<eLandExtender*>(game->FindExtender(eTag(name))))
            return land;
    return nullptr;
}

eExtender* eLandExtender::Clone() const
{
    eLandExtender* copy = new eLandExtender();
    copy->m_name = m_name;
    copy->m_flags = m_flags;
    copy->m_on = m_on;
    copy->m_patch = m_patch;
    return copy;
}

void RegisterLandExtenders()
{
    RegisterExtenderKind(g_land, "land", &CreateLand);
}

} // namespace Entity
