#include "ai/paths/ePP_Prediction.h"

#include "units/actor/eActor.h"

#include <algorithm>

namespace Pather {

ePrediction::ePrediction(const eActor& entity, uint8_t patherType, float agentRadius, float agentSpeed)
    : entityId(uint32_t(uint16_t(entity.GetSlotId()))), type(patherType), radius(agentRadius), speed(agentSpeed)
{
}

void ePrediction::UpdateBox()
{
    if (points.empty()) {
        boxMin = boxMax = Vector2(0.0f, 0.0f);
        return;
    }
    boxMin = boxMax = points.front();
    for (const Vector2& p : points) {
        boxMin = Vector2(std::min(boxMin.x, p.x), std::min(boxMin.y, p.y));
        boxMax = Vector2(std::max(boxMax.x, p.x), std::max(boxMax.y, p.y));
    }
}

ePredictionRegistry& ePredictionRegistry::Get()
{
    static ePredictionRegistry registry;
    return registry;
}

void ePredictionRegistry::Add(ePrediction record)
{
    record.UpdateBox();
    for (ePrediction& held : m_records)
        if (held.entityId == record.entityId) {
            held = std::move(record);
            return;
        }
    m_records.push_back(std::move(record));
}

void ePredictionRegistry::Remove(uint32_t entityId)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [entityId](const ePrediction& p) { return p.entityId == entityId; }),
                    m_records.end());
}

const ePrediction* ePredictionRegistry::Find(uint32_t entityId) const
{
    for (const ePrediction& held : m_records)
        if (held.entityId == entityId)
            return &held;
    return nullptr;
}

} // namespace Pather
