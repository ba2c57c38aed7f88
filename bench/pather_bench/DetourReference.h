// The outside reference of the line probes: a Recast navmesh of a square
// map of walls (world units, the ground at height 0) and Detour's raycast
// along it, eroded by the same agent radius.
#pragma once

#include "core/eVector.h"
#include "geometry/eBox.h"

#include <memory>
#include <vector>

class eDetourReference
{
public:
    eDetourReference(float size, const std::vector<Box2>& walls, float radius);
    ~eDetourReference();
    eDetourReference(const eDetourReference&) = delete;
    eDetourReference& operator=(const eDetourReference&) = delete;

    bool Ready() const;
    // The fraction of the way the ray gets before a wall (1: clear).
    float Raycast(const Vector2& from, const Vector2& to);

private:
    struct eImpl;
    std::unique_ptr<eImpl> m_impl;
};
