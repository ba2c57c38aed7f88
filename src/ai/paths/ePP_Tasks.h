// Path tasks: where a unit wants to go (a point, the exact point, into an
// area, out of an area) and how to plan a path there for an agent. Point
// tasks and the area entry take the straight line unless it costs more than
// 1.3 times its length, and only then search. Types with the Network flag
// search their network; without one (no scene built it) they search the
// grid. A clone starts with optimize true and costLimit 100000.
// Main thread.
#pragma once

#include "ai/paths/ePP_Probe.h"

#include <memory>

class eBoundingArea;

namespace Pather::Task {

class eGeneric
{
public:
    virtual ~eGeneric() = default;
    virtual void GetTargetPoint(Vector2& out) const = 0;
    // Fills the path; answers its done flag.
    virtual bool Plan(const eAgent& agent, ePath& path, const Vector2& start) = 0;
    virtual eGeneric* Clone() const = 0;
    virtual bool AcceptsPoint(const Vector2& point) const
    {
        (void)point;
        return true;
    }

    bool optimize = true;
    float costLimit = kImpassable;
};

class ePointTask : public eGeneric
{
public:
    explicit ePointTask(const Vector2& target) : m_target(target) {}
    void GetTargetPoint(Vector2& out) const override { out = m_target; }
    bool Plan(const eAgent& agent, ePath& path, const Vector2& start) override;
    virtual bool Search(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target) = 0;

protected:
    Vector2 m_target;
};

class ePoint : public ePointTask
{
public:
    ePoint(const Vector2& target, bool nearestByRule) : ePointTask(target), nearestByRule(nearestByRule) {}
    eGeneric* Clone() const override { return new ePoint(m_target, true); }
    bool Search(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target) override;

    bool nearestByRule;
};

class ePointExact : public ePointTask
{
public:
    explicit ePointExact(const Vector2& target) : ePointTask(target) {}
    eGeneric* Clone() const override { return new ePointExact(m_target); }
    bool Search(const eAgent& agent, ePath& path, const Vector2& start, const Vector2& target) override;
};

class eAreaTask : public eGeneric
{
public:
    explicit eAreaTask(const eBoundingArea& area);
    void GetTargetPoint(Vector2& out) const override { out = m_centre; }
    const eBoundingArea& Area() const { return *m_area; }

protected:
    std::unique_ptr<eBoundingArea> m_area;
    Vector2 m_centre;
    float m_radius = 0.0f;
};

class eAreaInside : public eAreaTask
{
public:
    explicit eAreaInside(const eBoundingArea& area) : eAreaTask(area) {}
    bool Plan(const eAgent& agent, ePath& path, const Vector2& start) override;
    eGeneric* Clone() const override { return new eAreaInside(*m_area); }
    bool AcceptsPoint(const Vector2& point) const override;
};

class eAreaOutside : public eAreaTask
{
public:
    explicit eAreaOutside(const eBoundingArea& area) : eAreaTask(area) {}
    bool Plan(const eAgent& agent, ePath& path, const Vector2& start) override;
    eGeneric* Clone() const override { return new eAreaOutside(*m_area); }
};

// The human target rule: a blocked target within 10 m moves to the first
// free point of six rings around it (turned by the actor's id), else to the
// last reachable sample toward it.
Vector2 AdjustHumanTarget(const eAgent& agent, const Vector2& start, const Vector2& target);

} // namespace Pather::Task
