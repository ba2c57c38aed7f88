#include "ai/paths/ePatherObstacles.h"

#include <map>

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

namespace Pather {

namespace {

struct eObstacle
{
    const void* owner;
    uint8_t obstacleClass;
    int value;
};

struct eObstacles
{
    std::map<int32_t, eObstacle> entered;
    int32_t next = 0;
};

eObstacles& Obstacles()
{
    static eObstacles obstacles;
    return obstacles;
}

} // namespace

uint8_t ObstacleClassId(const eTag& name)
{
    const std::vector<eRegistryKey> entries = AI::ObstacleEntries();
    for (size_t i = 0; i < entries.size() && i < 255; ++i)
        if (const eRegistryNode* node = entries[i].GetNode(); node && eTag(node->Name()) == name)
            return uint8_t(i);
    return 255;
}

int32_t AddObstacle(const void* owner, uint8_t obstacleClass)
{
    eObstacles& obstacles = Obstacles();
    // Ids wrap at the top of the range and skip the ones still entered.
    do
        obstacles.next = obstacles.next == INT32_MAX ? 0 : obstacles.next + 1;
    while (obstacles.entered.count(obstacles.next));
    obstacles.entered[obstacles.next] = {owner, obstacleClass, 0};
    return obstacles.next;
}

void RemoveObstacle(int32_t pathId)
{
    Obstacles().entered.erase(pathId);
}

void UpdateObstacle(int32_t pathId, int value)
{
    const auto found = Obstacles().entered.find(pathId);
    if (found != Obstacles().entered.end())
        found->second.value = value;
}

size_t ObstacleCount()
{
    return Obstacles().entered.size();
}

uint8_t ObstacleClassOf(int32_t pathId)
{
    const auto found = Obstacles().entered.find(pathId);
    return found == Obstacles().entered.end() ? uint8_t(255) : found->second.obstacleClass;
}

void ResetObstacles()
{
    Obstacles() = eObstacles();
}

uint32_t ProfileFlags(uint8_t type)
{
    (void)type;
    return 0;
}

uint32_t ObstacleFlags(uint8_t obstacleClass)
{
    const std::vector<eRegistryKey> entries = AI::ObstacleEntries();
    if (obstacleClass >= entries.size())
        return 0;
    static const struct
    {
        const char* key;
        uint32_t bit;
    } kFlags[] = {{"flag_damage", 1}, {"flag_human", 2}, {"flag_crush_in_battle", 4}, {"flag_skip_impregnable", 8}};
    uint32_t flags = 0;
    for (const auto& flag : kFlags)
        if (const eRegistryNode* node = entries[obstacleClass].GetNode(); node && node->FindImmediateChild(flag.key))
            flags |= flag.bit;
    return flags;
}

float ObstacleCost(uint8_t obstacleClass, uint8_t type)
{
    // A cost is kept per pather type; without types every class blocks.
    (void)obstacleClass, (void)type;
    return kImpassableCost;
}

} // namespace Pather
