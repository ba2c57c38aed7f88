// The mine's reflected properties "mine/mined" and "mine/miner", read from
// the entity's mine extender.
#include "ai/interaction/eIA_IfConditions.h"

#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "data/eDDACheck.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eInteractionEntityInfo.h"
#include "entity/extenders/eMineExtender.h"

namespace Interaction {

bool IsMined(const eGameEntity& entity)
{
    const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(&entity);
    return mine && mine->IsMined();
}

int MinerOf(const eGameEntity& entity)
{
    const Entity::eMineExtender* mine = Entity::eMineExtender::OfEntity(&entity);
    // The property a mine condition reads is missing: the reflection layer's
    // own error, with the entity (whose description asks a non-mine) on the
    // report's stack so that a modder finds the description.
    if (!mine) {
        Core::eDebugStack& stack = *Core::eDebugStack::Get();
        stack.PushText("mine_effector on " + eEntity::GetDebugName(&entity) + " (its type's description in " +
                       Interaction::kEntityFile + ")");
        struct ePop
        {
            Core::eDebugStack& stack;
            ~ePop() { stack.Pop(); }
        } pop{stack};
        Core::RaiseFatalError("dda_parameter", 38, DDA::FormatNotFound("Property", entity, "mine/miner").c_str());
    }
    return mine->GetMiner();
}

} // namespace Interaction
