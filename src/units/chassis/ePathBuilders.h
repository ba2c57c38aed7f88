// Path builders: turn a route of the path planner (points in the ground
// plane that ignore how the unit turns) into a drivable locomotion path.
//
// eCarPathBuilder joins route points by Hermite curves no tighter than the
// vehicle can steer, inserting a short straight or turning manoeuvre where
// the direct curve fails; eTurnCircleBuilder puts a shrinking turning circle
// at each route point and joins the circles by common tangents;
// BuildTwoPointCandidates makes the ten start-to-end candidates a chassis
// chooses among. Pieces are tested through the piece cost the caller gives
// (the pather's, for the unit); 100000 or more is impassable. Builders are
// short-lived locals; the pieces they append belong to the path. Circles
// shrink at most six times each and then collapse, so building always ends.
#pragma once

#include "units/chassis/eLocomotionPath.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Locomotion {

// The cost of moving along a piece between two parameters.
using ePieceCost = std::function<float(const Trajectory::Basic& piece, float from, float to)>;
constexpr float kImpassableCost = 100000.0f;

struct TurnCircle
{
    static constexpr int kLargestStep = 5;

    void SetStep(int step);
    // No circle: the path runs straight through the route point.
    void Collapse() { SetStep(-1); }
    // At the route's first or last point, turning toward the other point.
    void InitAtEnd(const Vector2& point, const Vector2& facing, const Vector2& other, int step, float minimum,
                   float radiusStep);
    void InitAtCorner(const Vector2& previous, const Vector2& point, const Vector2& next, float minimum,
                      float radiusStep);
    void InitBeside(const Vector2& point, const Vector2& towardCentre, bool ccw, float circleRadius);
    void ShrinkUntilOutside(const Vector2& p);
    // The tangent points toward a point outside: the exit leads forward to
    // it in the circle's own sense, the entry in reverse.
    void TangentToPoint(const Vector2& point);
    Trajectory::Arc MakeArc() const;

    Vector2 centre;
    float radius = 0.0f;
    Vector2 routePoint;
    Vector2 offset{1.0f, 0.0f};
    uint8_t counterclockwise = 0;
    uint8_t entryValid = 0;
    uint8_t exitValid = 0;
    Vector2 entry, exit;
    int32_t stepIndex = -1;
    float radiusStep = 0.0f;
    float minimumRadius = 0.0f;
};

// The unit normals n with n . (a.centre - b.centre) = -x, in the solver's
// order; false when there are none.
bool CircleTangent(const TurnCircle& a, const TurnCircle& b, float x, Vector2& first, Vector2& second);

class eTurnCircleBuilder
{
public:
    void Init(const std::vector<Vector2>& route, float minimumRadius, float maximumRadius);
    void SetStartDirection(const Vector2& facing);
    void SetEndDirection(const Vector2& facing);
    void BuildCircles();
    void ResolveConflicts();
    void CheckPassability(const ePieceCost& cost);
    void ComputeTangents();
    bool IsCircleBad(const TurnCircle& circle) const;

    const std::vector<TurnCircle>& GetCircles() const { return m_circles; }
    std::vector<TurnCircle>& GetCircles() { return m_circles; }

private:
    std::vector<TurnCircle> m_circles;
    const std::vector<Vector2>* m_route = nullptr;
    float m_minimumRadius = 0.0f;
    float m_maximumRadius = 0.0f;
    float m_radiusStep = 0.0f;
    bool m_hasStartFacing = false;
    Vector2 m_startFacing{1.0f, 0.0f};
    bool m_hasEndFacing = false;
    Vector2 m_endFacing{1.0f, 0.0f};
};

// Arcs split at each route point, tangent lines between the circles.
void AppendTurnCircles(Path& path, const eTurnCircleBuilder& builder);

class eCarPathBuilder
{
public:
    // The vehicle stands at position facing the given way; R is its turning
    // radius, Rmin the tightest curvature radius it drives.
    void Init(Path& path, const std::vector<Vector2>& route, const Vector2& position, const Vector2& facing, float R,
              float Rmin, ePieceCost cost);
    // Segment by segment; a segment neither sense can build ends the path.
    void Build(float manoeuvreLength, bool forwardAllowed, bool reverseAllowed);

    // The manoeuvre types: straight forward and back, forward right and
    // left, reversed right and left.
    bool Manoeuvre(int type, float amount);
    bool IsCurveDrivable(const Trajectory::Basic& curve) const;
    bool IsPassable(const Trajectory::Basic& piece) const;

private:
    void PrepareSegment(int target);
    bool TryStep(float x);
    bool DirectCurve();

    Path* m_path = nullptr;
    const std::vector<Vector2>* m_route = nullptr;
    Vector2 m_position0;
    Vector2 m_initialFacing{1.0f, 0.0f};
    float m_R = 0.0f;
    float m_Rmin = 0.0f;
    float m_startBias = 1.0f;
    Vector2 m_previous;
    Vector2 m_facing{1.0f, 0.0f};
    Vector2 m_position;
    int32_t m_target = 0;
    int32_t m_after = 0;
    Vector2 m_rightCentre, m_leftCentre;
    uint8_t m_allowed[6] = {};
    uint8_t m_reverse = 0;
    bool m_forwardAllowed = true;
    bool m_reverseAllowed = true;
    ePieceCost m_cost;
};

// Ten candidates from start to end, every task on route segment 0.
void BuildTwoPointCandidates(const Vector2& start, const Vector2& end, const Vector2& facing, float radius,
                             std::vector<Path>& candidates);

} // namespace Locomotion
