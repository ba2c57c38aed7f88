/*
 * Maps one path id to the obstacle's separate index in each network. AddObstacle enters a shape
 * into all built networks at once, while BindPathId fills an id one network at a time; removal,
 * disabling and lookup then go through the same shared map. An id missing from the map is ignored
 * or answers -1.
 */
#include "ai/paths/ePatherObstacles.h"

#include "ai/paths/ePP_Network.h"
#include "ai/paths/ePP_Types.h"
#include "geometry/eBoundingAreas.h"

#include <unordered_map>
#include <vector>

namespace Pather {

namespace {

struct ePathIds
{
    // Per id, one obstacle index per network table entry (-1 none).
    std::unordered_map<int32_t, std::vector<int32_t>> ids;
    int32_t next = 0;
};

ePathIds& PathIds()
{
    static ePathIds ids;
    return ids;
}

int32_t NewId()
{
    ePathIds& table = PathIds();
    // The counter moves before use, so the first id is 1. After INT32_MAX it wraps to 0 and skips
    // ids still in the map.
    do
        table.next = table.next == INT32_MAX ? 0 : table.next + 1;
    while (table.ids.count(table.next));
    table.ids[table.next].assign(NetworkTableSize(), -1);
    return table.next;
}

bool IsFlatArea(const eBoundingObject& shape)
{
    const int type = shape.GetType();
    return type >= BoundingType::Box2 && type <= BoundingType::CompoundArea;
}

} // namespace

uint8_t ObstacleClassId(const eTag& name)
{
    for (unsigned i = 0; i < GetObstacleCount(); ++i)
        if (eTag(GetObstacle(uint8_t(i))->name) == name)
            return uint8_t(i);
    return kNoObstacle;
}

int32_t AddObstacle(const eBoundingObject& shape, eGameEntity* entity, uint8_t obstacleClass)
{
    // The cast below is valid only for flat area types, so other shapes are refused first.
    if (!IsFlatArea(shape))
        return -1;
    const eBoundingArea& area = static_cast<const eBoundingArea&>(shape);
    std::vector<int32_t> indexes(NetworkTableSize(), -1);
    bool any = false;
    for (size_t t = 0; t < indexes.size(); ++t) {
        eNetwork* network = GetNetwork(uint8_t(t));
        if (!network || !network->built)
            continue;
        indexes[t] = network->AddObstacleAndMark(area, entity, obstacleClass);
        any = any || indexes[t] >= 0;
    }
    // No id is spent when every network refused the shape; one acceptance is enough, and the
    // others keep -1.
    if (!any)
        return -1;
    const int32_t id = NewId();
    PathIds().ids[id] = indexes;
    return id;
}

void RemoveObstacle(int32_t pathId)
{
    const auto found = PathIds().ids.find(pathId);
    if (found == PathIds().ids.end())
        return;
    for (size_t t = 0; t < found->second.size(); ++t)
        if (eNetwork* network = GetNetwork(uint8_t(t)))
            network->RemoveObstacle(found->second[t]);
    PathIds().ids.erase(found);
}

void UpdateObstacle(int32_t pathId, int value)
{
    const auto found = PathIds().ids.find(pathId);
    if (found == PathIds().ids.end())
        return;
    for (size_t t = 0; t < found->second.size(); ++t)
        if (eNetwork* network = GetNetwork(uint8_t(t)); network && network->built)
            network->SetObstacleDisabled(found->second[t], value != 0);
}

int32_t ObstacleIndexIn(int32_t pathId, uint8_t type)
{
    const auto found = PathIds().ids.find(pathId);
    if (found == PathIds().ids.end() || type >= found->second.size())
        return -1;
    return found->second[type];
}

size_t PathIdCount()
{
    return PathIds().ids.size();
}

void BindPathId(int32_t& slot, int32_t network, int32_t index)
{
    // A slot may still hold an id that ForgetPathIds dropped, which counts as no id. An index of
    // -1 creates no new id, but under an existing one it is recorded.
    if (slot < 0 || !PathIds().ids.count(slot)) {
        if (index < 0)
            return;
        slot = NewId();
    }
    std::vector<int32_t>& indexes = PathIds().ids[slot];
    // The id may have been made when the network table was shorter, so the list grows on demand
    // with -1 in the gap.
    if (size_t(network) >= indexes.size())
        indexes.resize(size_t(network) + 1, -1);
    indexes[size_t(network)] = index;
}

void ForgetPathIds()
{
    // The counter is kept, so ids issued later differ from stale ones still held by entities.
    // ResetObstacles also restarts the counter.
    PathIds().ids.clear();
}

void ResetObstacles()
{
    PathIds() = ePathIds();
}

} // namespace Pather
