// Path pieces in the ground plane: straight lines, circular arcs and three
// kinds of cubic curves, the pieces locomotion paths and rail segments are
// made of.
//
// A piece is walked by a parameter t from 0 (its start) to 1 (its end); its
// length is fixed when it is built (curves measure 32 chords once). The
// facing mode turns the tangent into the direction the mover faces: along,
// reversed (backing), left or right. Degenerate geometry never fails: a line
// or curve direction over (nearly) coinciding points is (1, 0), and the
// parameter of a point on a zero-length line or a zero-sweep arc is 0.
// Pieces are plain values apart from the mode; any thread. A piece's own
// numbers can be taken out and a piece made again from them bit for bit
// (saves keep built paths that way).
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Trajectory {

class Basic
{
public:
    enum eMode : int32_t { ModeAlong = 0, ModeReversed = 1, ModeLeft = 2, ModeRight = 3 };

    virtual ~Basic() = default;
    virtual std::unique_ptr<Basic> Clone() const = 0;
    // The facing at t, a unit vector (the tangent through the mode).
    virtual void GetDirection(float t, Vector2& out) const = 0;
    virtual void GetPoint(float t, Vector2& out) const = 0;
    // The squared distance to the closest point of the piece, written to out;
    // 1e38 and nothing written where the kind knows no closest point.
    virtual float FindClosestPoint(const Vector2& point, Vector2& out) const;
    virtual float GetParameter(const Vector2& point) const;

    enum eStateKind : int32_t { StateNone = 0, StateLine = 1, StateArc = 2, StateBezier = 3, StateHermite = 4,
                                StatePoly = 5 };
    // Its kind and own numbers (StateNone: a kind that has none to give);
    // the base fields below are not among them.
    virtual int32_t GetStateKind() const { return StateNone; }
    virtual void GetState(std::vector<float>& out) const { out.clear(); }
    // The piece of that kind with those numbers; null when the kind is
    // unknown or the count does not fit it.
    static std::unique_ptr<Basic> FromState(int32_t kind, const std::vector<float>& values);

    Vector2 Point(float t) const
    {
        Vector2 p;
        GetPoint(t, p);
        return p;
    }
    Vector2 Direction(float t) const
    {
        Vector2 d;
        GetDirection(t, d);
        return d;
    }
    float GetLength() const { return length; }
    Vector2 ApplyMode(const Vector2& v) const;
    void SetReversed(bool reversed) { mode = reversed ? ModeReversed : ModeAlong; }
    bool IsReversed() const { return mode == ModeReversed; }

    // The foot chassis's chosen movement plus one (0 none); copied with the piece.
    int32_t movementTag = 0;
    float length = 0.0f;
    int32_t mode = ModeAlong;

protected:
    Basic() = default;
    Basic(const Basic&) = default;
    Basic& operator=(const Basic&) = default;
};

class Line : public Basic
{
public:
    Line(const Vector2& start, const Vector2& end);
    std::unique_ptr<Basic> Clone() const override;
    void GetDirection(float t, Vector2& out) const override;
    void GetPoint(float t, Vector2& out) const override;
    float FindClosestPoint(const Vector2& point, Vector2& out) const override;
    float GetParameter(const Vector2& point) const override;

    const Vector2& GetStart() const { return m_start; }
    Vector2 GetEnd() const { return Vector2::Add(m_start, m_delta); }
    int32_t GetStateKind() const override { return StateLine; }
    void GetState(std::vector<float>& out) const override;

private:
    friend class Basic;
    Line() = default;
    Vector2 m_start, m_delta, m_direction;
};

class Arc : public Basic
{
public:
    // The shorter way round from start to end (sweep in -pi..pi].
    Arc(const Vector2& start, const Vector2& end, const Vector2& centre, float radius);
    // A given sweep, positive counterclockwise.
    Arc(const Vector2& start, const Vector2& centre, float radius, float sweep);
    // The way the flag names, however long.
    Arc(const Vector2& start, const Vector2& end, const Vector2& centre, float radius, bool counterclockwise);
    std::unique_ptr<Basic> Clone() const override;
    void GetDirection(float t, Vector2& out) const override;
    void GetPoint(float t, Vector2& out) const override;
    float FindClosestPoint(const Vector2& point, Vector2& out) const override;
    float GetParameter(const Vector2& point) const override;

    const Vector2& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; }
    float GetStartAngle() const { return m_startAngle; }
    // Radians, negative clockwise.
    float GetSweep() const { return m_sweep; }
    int32_t GetStateKind() const override { return StateArc; }
    void GetState(std::vector<float>& out) const override;

private:
    friend class Basic;
    Arc() = default;
    void SetLength();

    float m_startAngle = 0.0f;
    float m_sweep = 0.0f;
    float m_radius = 0.0f;
    Vector2 m_centre;
};

// The shared base of the three cubic curves: direction by a central
// difference, length by 32 chords.
class Curve : public Basic
{
public:
    void GetDirection(float t, Vector2& out) const override;

protected:
    void MeasureLength();
};

class Bezier : public Curve
{
public:
    Bezier(const Vector2& p0, const Vector2& p1, const Vector2& p2, const Vector2& p3);
    std::unique_ptr<Basic> Clone() const override;
    void GetPoint(float t, Vector2& out) const override;
    int32_t GetStateKind() const override { return StateBezier; }
    void GetState(std::vector<float>& out) const override;

private:
    friend class Basic;
    Bezier() = default;
    // {cubic, quadratic, linear, constant}
    float m_x[4] = {};
    float m_y[4] = {};
};

class Hermite : public Curve
{
public:
    // From p1 to p2, the tangents taken from the neighbours p0 and p3.
    Hermite(const Vector2& p0, const Vector2& p1, const Vector2& p2, const Vector2& p3, float startBias,
            float endBias);
    // The end points and tangents as given.
    Hermite(const Vector2& p1, const Vector2& p2, const Vector2& t1, const Vector2& t2);
    std::unique_ptr<Basic> Clone() const override;
    void GetPoint(float t, Vector2& out) const override;

    const Vector2& GetStartTangent() const { return m_t1; }
    const Vector2& GetEndTangent() const { return m_t2; }
    int32_t GetStateKind() const override { return StateHermite; }
    void GetState(std::vector<float>& out) const override;

private:
    friend class Basic;
    Hermite() = default;
    Vector2 m_p1, m_p2, m_t1, m_t2;
};

class BezierPoly : public Curve
{
public:
    // Needs at least one point: an empty list is a fatal error.
    explicit BezierPoly(std::vector<Vector2> points);
    std::unique_ptr<Basic> Clone() const override;
    void GetPoint(float t, Vector2& out) const override;
    int32_t GetStateKind() const override { return StatePoly; }
    void GetState(std::vector<float>& out) const override;

private:
    std::vector<Vector2> m_points;
};

} // namespace Trajectory
