// The mine's reflected properties "mine/mined" and "mine/miner", read from
// the entity's mine extender.
#include "ai/eIA_IfConditions.h"

#include "core/eErrors.h"
#include "data/eDDACheck.h"
#include "entity/eGameEntity.h"
#include "entity/eMineExtender.h"

namespace Interaction {

bool IsMined(const eGameEntity& entity)
{
    const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(&entity);
    return mine && mine->IsMined();
}

int MinerOf(const eGameEntity& entity)
{
    const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(&entity);
    // The property a mine condition reads is missing: the reflection layer's own error.
    if (!mine)
        Core::RaiseFatalError("eIA_If", __LINE__, DDA::FormatNotFound("Property", entity, "mine/miner").c_str());
    return mine->GetMiner();
}

} // namespace Interaction
