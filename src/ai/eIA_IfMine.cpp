#include "ai/eIA_IfConditions.h"

namespace Interaction {

bool IsMined(const eGameEntity& entity)
{
    (void)entity;
    return false;
}

int MinerOf(const eGameEntity& entity)
{
    (void)entity;
    return 255;
}

} // namespace Interaction
