// Planning on a path network: goals of the network search.
//
// A goal's Run rebuilds the network where the map changed, takes the
// searching unit's own obstacle copies out of the way, finds the start and
// goal nodes, runs a best-first search over nodes and portals and turns the
// chain of parent portals into a point path (waypoints on the portals,
// smoothed, costed, shortcut). The evaluation goal builds no path: it floods
// the network up to a cost radius; a node was reached when its search word
// holds the network's generation and its closed bit. Main thread; searches
// never nest (one heap serves them all).
#pragma once

#include "ai/paths/ePP_Probe.h"

class eBoundingArea;

namespace Pather {

class eNetwork;

namespace Task {
class eGeneric;
}

namespace Network::Goal {

class eGeneric
{
public:
    eGeneric(const eAgent& agent, const Vector2& start) : start(start), agent(agent) {}
    virtual ~eGeneric() = default;
    virtual void Run() = 0;
    // True ends the search.
    virtual bool Visit(int32_t node) = 0;
    virtual bool UseHeuristic() const { return true; }

    Vector2 start;
    eAgent agent;
    Task::eGeneric* task = nullptr;
    eNetwork* network = nullptr;

protected:
    // Steps shared by every goal; false when no search may run.
    bool Prepare(bool clampTarget, Vector2* target, bool rebuild);
    void Finish();
};

class ePointExact : public eGeneric
{
public:
    ePointExact(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target);
    void Run() override;
    bool Visit(int32_t node) override;

    Vector2 target;
    int32_t targetNode = -1;
    bool found = false;
    ePath& path;
};

class ePoint : public eGeneric
{
public:
    ePoint(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target, int nearestPoint);
    void Run() override;
    bool Visit(int32_t node) override;

    Vector2 target;
    int32_t targetNode = -1;
    int32_t bestNode = -1;
    float bestDistance = 1e38f;
    int nearestPoint = 0;
    ePath& path;
};

class eEvaluateNetwork : public eGeneric
{
public:
    eEvaluateNetwork(const eAgent& agent, const Vector2& start, float radius, int rebuild);
    void Run() override;
    bool Visit(int32_t node) override;
    bool UseHeuristic() const override { return false; }
    // After Run: reached, and its cost from the start node.
    bool Reached(int32_t node, float& g) const;

    int rebuild = 0;
    float radius = 0.0f;
    int32_t startNode = -1;
};

class eAreaInside : public eGeneric
{
public:
    eAreaInside(const eAgent& agent, ePath& path, const Vector2& start, const eBoundingArea& area);
    void Run() override;
    bool Visit(int32_t node) override;

    Vector2 target;
    const eBoundingArea& area;
    int32_t foundNode = -1;
    ePath& path;

protected:
    bool m_outside = false;
};

class eAreaOutside : public eAreaInside
{
public:
    eAreaOutside(const eAgent& agent, ePath& path, const Vector2& start, const eBoundingArea& area);
};

} // namespace Network::Goal

namespace Network {
// Best-first search from node s toward z; nothing for indexes below 0.
void Search(eNetwork& network, int32_t s, int32_t z, Goal::eGeneric& goal);
// The point path from the end node back to the start (end point optional).
void MakePath(Goal::eGeneric& goal, ePath& path, int32_t end, const Vector2& start, const Vector2* endPoint);
Vector2 NearestPointInNode(const eNetwork& network, int32_t node, const Vector2& target);
// The network of a Network type, or null (no network: the grid answers).
eNetwork* NetworkFor(const eAgent& agent);
} // namespace Network

} // namespace Pather
