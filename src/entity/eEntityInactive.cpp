/*
 * Sets the flag only when it differs but writes the tags for each entity given, so a stale tag is
 * corrected even then.
 */
#include "entity/eEntityInactive.h"

#include "core/eTags.h"
#include "entity/eGameEntity.h"

namespace Helper {

void SetEntityInactive(eGameEntity* entity, bool inactive)
{
    if (!entity)
        return;
    if (entity->IsInactive() != inactive)
        entity->SetInactive(inactive);
    static const eTag hidden("hidden");
    eTags tags = entity->GetTags();
    if (inactive)
        tags.Insert(hidden);
    else
        tags.Remove(hidden);
    entity->SetTags(tags);
}

} // namespace Helper
