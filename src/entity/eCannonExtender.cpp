/*
 * Stores the mode number of an entity's "cannon" extender, which OfEntity finds by name and
 * CopyFrom carries over to a copy.
 */
#include "entity/eCannonExtender.h"

#include "entity/eGameEntity.h"

namespace Entity {

namespace {

eExtenderRegistration g_cannon;

const eTag& CannonName()
{
    static const eTag name("cannon");
    return name;
}

} // namespace

eResource* eCannonExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eCannonExtender* from = dynamic_cast<const eCannonExtender*>(&source))
        m_mode = from->m_mode;
    return this;
}

eCannonExtender* eCannonExtender::OfEntity(const eGameEntity* entity)
{
    // Also null when the extender found under the name is of another type.
    return entity ? dynamic_cast<eCannonExtender*>(entity->FindExtender(CannonName())) : nullptr;
}

void eCannonExtender::SetMode(int mode)
{
    // An ignored value leaves the previous mode standing.
    if (mode >= 0 && mode <= 2)
        m_mode = mode;
}

void RegisterCannonExtender()
{
    RegisterExtender(g_cannon, "cannon", []() -> eExtender* { return new eCannonExtender(); });
}

} // namespace Entity
