// What the two condition files share: the rows of the actor conditions, and
// the mine's reflected properties the mine conditions read.
#pragma once

#include "core/eTag.h"
#include "data/eSDLReader.h"
#include "entity/interaction/eInteraction.h"

#include <cstddef>

class eGameEntity;

namespace Interaction {

// A condition on one quoted name.
class eCondition_Named : public eCondition
{
public:
    void Load(eSDLReader& reader) override { m_name = eTag(reader.ReadString()); }

protected:
    eTag m_name;
};

// The rows of the actor, human, crew and carrier conditions.
ConditionRegistration* ActorConditionRows(size_t& count);

// The entity's "mine/mined" property; false for an entity without a mine.
bool IsMined(const eGameEntity& entity);
// The mine's owner player from "mine/miner", 255 for none.
int MinerOf(const eGameEntity& entity);

} // namespace Interaction
