// Path pieces in the ground plane: the straight and circular pieces that rail
// segments (and later the chassis that follow them) are made of.
//
// A piece is walked by a parameter t in 0..1 from its start to its end;
// parameters outside that range are clamped. Every query is answered for
// every piece, degenerate ones included: a line of (nearly) zero length is
// its start point, an arc of zero radius its centre; no query divides by
// zero or returns NaN for finite input. Plain values, any thread.
#pragma once

#include "core/eVector.h"

#include <cstddef>
#include <vector>

namespace Trajectory {

class Basic
{
public:
    virtual ~Basic() = default;
    // The unit direction of travel at the parameter; (1, 0) where there is none.
    virtual Vector2 Direction(float t) const = 0;
    virtual Vector2 Point(float t) const = 0;
    // The squared distance from the point to the piece, and the nearest point on it.
    virtual float DistanceSquared(const Vector2& point, Vector2& nearest) const = 0;
    // The parameter of the nearest point.
    virtual float Parameter(const Vector2& point) const = 0;

    float GetLength() const { return m_length; }

protected:
    float m_length = 0.0f;
};

class Line : public Basic
{
public:
    // Its length is |b - a|, 0 below a squared length of 0.00001.
    Line(const Vector2& a, const Vector2& b);
    Vector2 Direction(float t) const override;
    Vector2 Point(float t) const override;
    float DistanceSquared(const Vector2& point, Vector2& nearest) const override;
    float Parameter(const Vector2& point) const override;

    const Vector2& GetStart() const { return m_a; }
    const Vector2& GetEnd() const { return m_b; }

private:
    Vector2 m_a, m_b;
};

class Arc : public Basic
{
public:
    // From start to end around the centre: the shorter way (the sweep
    // normalised into -pi..pi); the length is radius times the absolute sweep.
    Arc(const Vector2& start, const Vector2& end, const Vector2& centre, float radius);
    Vector2 Direction(float t) const override;
    Vector2 Point(float t) const override;
    float DistanceSquared(const Vector2& point, Vector2& nearest) const override;
    float Parameter(const Vector2& point) const override;

    const Vector2& GetCentre() const { return m_centre; }
    float GetRadius() const { return m_radius; }
    // Radians, negative clockwise.
    float GetSweep() const { return m_sweep; }

private:
    Vector2 m_centre;
    float m_radius = 0.0f;
    float m_startAngle = 0.0f;
    float m_sweep = 0.0f;
};

// A sequence of pieces driven one after the other.
using ePieces = std::vector<const Basic*>;

// A place on a sequence of pieces: the piece, the parameter on it and the
// distance driven from the start. Advancing moves it along the pieces by a
// distance and answers the part it could not advance past the end.
struct eCursor
{
    explicit eCursor(const ePieces& path) : pieces(&path) {}

    float Advance(float distance);
    bool AtEnd() const;
    Vector2 Point() const;

    const ePieces* pieces;
    size_t element = 0;
    float t = 0.0f;
    float driven = 0.0f;
};

} // namespace Trajectory
