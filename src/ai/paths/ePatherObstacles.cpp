#include "ai/paths/ePatherObstacles.h"

#include "ai/paths/ePP_Types.h"

#include <map>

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
    for (unsigned i = 0; i < GetObstacleCount(); ++i)
        if (eTag(GetObstacle(uint8_t(i))->name) == name)
            return uint8_t(i);
    return kNoObstacle;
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

} // namespace Pather
