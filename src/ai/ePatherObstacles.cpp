/*
 * Turns the registry's iteration over one key into a vector of key handles that callers can index.
 */
#include "ai/ePatherObstacles.h"

namespace AI {

std::vector<eRegistryKey> ObstacleEntries()
{
    std::vector<eRegistryKey> entries;
    eRegistryKey obstacles(kObstaclesKey);
    if (!obstacles.Exists())
        return entries;
    for (eRegistryKey entry : obstacles)
        entries.push_back(entry);
    return entries;
}

} // namespace AI
