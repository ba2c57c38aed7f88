// The moving-unit prediction registry: where each moving unit will be over
// the next seconds, as its chassis last registered it (a point per time
// step from now), with the bounding box of those points. One record per
// entity: a new one replaces the old. Path planning reads it to keep units
// from planning through each other. Cleared with the scene. Main thread.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <vector>

class eActor;

namespace Pather {

struct ePrediction
{
    ePrediction() = default;
    ePrediction(const eActor& entity, uint8_t patherType, float agentRadius, float agentSpeed);

    uint32_t entityId = 0;
    uint8_t type = 0;
    float radius = 0.0f;
    float speed = 0.0f;
    int32_t timeStep = 0;
    std::vector<Vector2> points;
    Vector2 boxMin{0.0f, 0.0f};
    Vector2 boxMax{0.0f, 0.0f};

    void UpdateBox();
};

class ePredictionRegistry
{
public:
    static ePredictionRegistry& Get();
    void Add(ePrediction record);
    void Remove(uint32_t entityId);
    const ePrediction* Find(uint32_t entityId) const;
    const std::vector<ePrediction>& Records() const { return m_records; }
    void Reset() { m_records.clear(); }

private:
    std::vector<ePrediction> m_records;
};

} // namespace Pather
