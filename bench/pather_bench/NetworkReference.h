// The outside reference of the network benchmarks: Recast building a
// navmesh of a square map whose obstacles stand as boxes 50 units tall on
// flat ground, and Detour's findPath with findStraightPath over it.
#pragma once

#include "core/eVector.h"
#include "geometry/eBox.h"

#include <memory>
#include <vector>

class eRecastNetwork
{
public:
    eRecastNetwork();
    ~eRecastNetwork();
    eRecastNetwork(const eRecastNetwork&) = delete;
    eRecastNetwork& operator=(const eRecastNetwork&) = delete;

    // The whole build, heightfield to navmesh; false when a step failed.
    bool Build(float size, const std::vector<Box2>& obstacles, float radius);
    // Polygons found and a straight path made; its length in world units.
    bool FindPath(const Vector2& from, const Vector2& to, float& length);

private:
    struct eImpl;
    std::unique_ptr<eImpl> m_impl;
};
