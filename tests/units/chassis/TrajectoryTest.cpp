// Straight and circular path pieces: points, directions, the nearest point
// and its parameter, the shorter arc across the wrap at pi, and the
// degenerate pieces (no length, no radius, a query at the centre).
#include "units/chassis/eTrajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Trajectory::Arc;
using Trajectory::Basic;
using Trajectory::Line;

constexpr float kPi = 3.14159265f;

TEST(Trajectory, PiecesAnswerPointsDirectionsAndNearestPoints)
{
    const Line line({0, 0}, {100, 0});
    const Line still({0, 0}, {0.001f, 0.001f});
    // A quarter from (10, 0) to (0, 10) round the origin.
    const Arc quarter({10, 0}, {0, 10}, {0, 0}, 10);
    // From 170 to -170 degrees: the short way crosses the wrap at pi.
    const float a170 = 170.0f * kPi / 180.0f;
    const Arc across({10 * std::cos(a170), 10 * std::sin(a170)}, {10 * std::cos(-a170), 10 * std::sin(-a170)},
                     {0, 0}, 10);
    const Arc dot({3, 3}, {3, 3}, {3, 3}, 0);
    const Arc clockwise({0, 10}, {10, 0}, {0, 0}, 10);
    struct eCase
    {
        const char* name;
        const Basic* piece;
        float length;
        Vector2 query, nearest;
        float parameter;
    };
    const eCase cases[] = {
        {"line, beside the middle (the parameter is the distance from the start)", &line, 100, {50, 7}, {50, 0},
         std::hypot(50.0f, 7.0f) / 100.0f},
        {"line, before its start", &line, 100, {-20, 0}, {0, 0}, 0.2f},
        {"line, past its end", &line, 100, {130, 0}, {100, 0}, 1.3f},
        {"a line shorter than the limit has no length and parameter 0", &still, 0, {9, 9}, {0.001f, 0.001f}, 0.0f},
        {"arc, outside its middle", &quarter, 10 * kPi / 2, {20, 20}, {7.0710678f, 7.0710678f}, 0.5f},
        {"arc, behind its start: the start", &quarter, 10 * kPi / 2, {5, -8}, {10, 0}, 0.0f},
        {"arc, beyond its end: the end", &quarter, 10 * kPi / 2, {-8, 5}, {0, 10}, 1.0f},
        {"arc, more than pi round from the start wraps negative: the start", &quarter, 10 * kPi / 2,
         {-1, -0.1f}, {10, 0}, 0.0f},
        {"the short way across pi", &across, 10 * 20.0f * kPi / 180.0f, {-20, 0}, {-10, 0}, 0.5f},
        {"no sweep: parameter 0", &dot, 0, {9, 9}, {3, 3}, 0.0f},
        {"clockwise arc, outside its middle", &clockwise, 10 * kPi / 2, {20, 20}, {7.0710678f, 7.0710678f}, 0.5f},
        {"clockwise arc, beyond its end: the end", &clockwise, 10 * kPi / 2, {5, -8}, {10, 0}, 1.0f},
        {"clockwise arc, behind its start: the start", &clockwise, 10 * kPi / 2, {-8, 5}, {0, 10}, 0.0f},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.piece->GetLength(), c.length, 1e-3f);
        Vector2 nearest(-99, -99);
        const float d = c.piece->FindClosestPoint(c.query, nearest);
        EXPECT_NEAR(nearest.x, c.nearest.x, 1e-3f);
        EXPECT_NEAR(nearest.y, c.nearest.y, 1e-3f);
        const float dx = c.query.x - c.nearest.x, dy = c.query.y - c.nearest.y;
        EXPECT_NEAR(d, dx * dx + dy * dy, 1e-2f);
        EXPECT_NEAR(c.piece->GetParameter(c.query), c.parameter, 1e-4f);
        for (float t : {0.0f, 0.5f, 1.0f}) {
            const Vector2 p = c.piece->Point(t), dir = c.piece->Direction(t);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << t;
            EXPECT_NEAR(std::hypot(dir.x, dir.y), 1.0f, 1e-4f) << t;
        }
    }
    EXPECT_EQ(still.Direction(0.5f).x, 1.0f);
    EXPECT_NEAR(across.GetSweep(), 0.349066f, 1e-4f) << "+20 degrees, not -340";
    // A line's parameter is not clamped.
    EXPECT_NEAR(line.Point(2.0f).x, 200.0f, 1e-4f);
    EXPECT_GT(quarter.GetSweep(), 0.0f);
    EXPECT_NEAR(quarter.Direction(0.0f).y, 1.0f, 1e-4f);
    EXPECT_LT(clockwise.GetSweep(), 0.0f);
    EXPECT_NEAR(clockwise.Direction(0.0f).x, 1.0f, 1e-4f);
    // The way the flag names, however long; and a given sweep.
    const Arc longWay({0, 10}, {10, 0}, {0, 0}, 10, true);
    EXPECT_NEAR(longWay.GetSweep(), 1.5f * kPi, 1e-4f);
    EXPECT_NEAR(Arc({10, 0}, {0, 10}, {0, 0}, 10, false).GetSweep(), -1.5f * kPi, 1e-4f);
    EXPECT_NEAR(Arc({10, 0}, {0, 0}, 10, -1.0f).GetLength(), 10.0f, 1e-5f);
    // The base kinds of the curves know no closest point.
    const Trajectory::Bezier curve({0, 0}, {10, 0}, {20, 10}, {30, 10});
    Vector2 untouched(-7, -7);
    EXPECT_EQ(curve.FindClosestPoint({1, 1}, untouched), 1e38f);
    EXPECT_EQ(untouched.x, -7.0f);
    EXPECT_EQ(curve.GetParameter({1, 1}), 0.0f);
}

TEST(Trajectory, ModesTurnTheTangentIntoTheFacing)
{
    Line line({0, 0}, {10, 0});
    const Vector2 expected[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 0}};
    for (int mode = 0; mode < 5; ++mode) {
        line.mode = mode;
        const Vector2 d = line.Direction(0.3f);
        EXPECT_NEAR(d.x, expected[mode].x, 1e-6f) << mode;
        EXPECT_NEAR(d.y, expected[mode].y, 1e-6f) << mode;
    }
    line.SetReversed(true);
    EXPECT_EQ(line.mode, 1);
    line.SetReversed(false);
    EXPECT_EQ(line.mode, 0);
    // A clone keeps its kind, mode and tag.
    line.mode = 3;
    line.movementTag = 4;
    const std::unique_ptr<Basic> copy = line.Clone();
    EXPECT_NE(dynamic_cast<const Line*>(copy.get()), nullptr);
    EXPECT_EQ(copy->mode, 3);
    EXPECT_EQ(copy->movementTag, 4);
}

// The tangents from the neighbours: a start bias of 1 takes the incoming
// leg, -1 the span; an end bias of 1 the span, -1 the outgoing leg.
TEST(Trajectory, HermiteTangentsFollowTheBiases)
{
    // in = (10, 0), span = (0, 20), out = (10, 0): both scales are 2 * 20 / 30.
    const Vector2 p0(-10, 0), p1(0, 0), p2(0, 20), p3(10, 20);
    const float k = 2.0f / 3.0f;
    struct eCase
    {
        float startBias, endBias;
        Vector2 t1, t2;
    };
    const eCase cases[] = {
        {1, 0, {k * 20, 0}, {k * 10, k * 20}},
        {0, 1, {k * 10, k * 20}, {0, k * 40}},
        {-1, -1, {0, k * 40}, {k * 20, 0}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.startBias);
        const Trajectory::Hermite h(p0, p1, p2, p3, c.startBias, c.endBias);
        EXPECT_NEAR(h.GetStartTangent().x, c.t1.x, 1e-4f);
        EXPECT_NEAR(h.GetStartTangent().y, c.t1.y, 1e-4f);
        EXPECT_NEAR(h.GetEndTangent().x, c.t2.x, 1e-4f);
        EXPECT_NEAR(h.GetEndTangent().y, c.t2.y, 1e-4f);
    }
    // All points together: no division by the empty legs.
    const Trajectory::Hermite still({4, 4}, {4, 4}, {4, 4}, {4, 4}, 1.0f, 0.0f);
    for (const Vector2& t : {still.GetStartTangent(), still.GetEndTangent()}) {
        EXPECT_EQ(t.x, 0.0f);
        EXPECT_EQ(t.y, 0.0f);
    }
    EXPECT_EQ(still.GetLength(), 0.0f);
}

TEST(Trajectory, CurvesMeetTheirEndsAndMeasureThirtyTwoChords)
{
    const Trajectory::Bezier bezier({0, 0}, {10, 0}, {20, 10}, {30, 10});
    const Trajectory::BezierPoly same({{0, 0}, {10, 0}, {20, 10}, {30, 10}});
    const Trajectory::Hermite given({0, 0}, {30, 10}, {30, 0}, {30, 0});
    const Trajectory::Hermite neighbours({-10, 0}, {0, 0}, {30, 10}, {40, 10}, 0.0f, 0.0f);
    const Trajectory::BezierPoly single({{5, 6}});
    for (const Basic* curve : std::initializer_list<const Basic*>{&bezier, &same, &given, &neighbours}) {
        EXPECT_NEAR(curve->Point(0).x, 0.0f, 1e-4f);
        EXPECT_NEAR(curve->Point(1).x, 30.0f, 1e-4f);
        EXPECT_NEAR(curve->Point(1).y, 10.0f, 1e-4f);
        double chords = 0.0;
        for (int i = 0; i < 32; ++i) {
            const Vector2 p = curve->Point(i / 32.0f), q = curve->Point((i + 1) / 32.0f);
            chords += std::hypot(q.x - p.x, q.y - p.y);
        }
        EXPECT_NEAR(curve->GetLength(), chords, 1e-3);
        EXPECT_GT(curve->Direction(0).x, 0.9f);
    }
    // The polynomial and the Bernstein sum are one curve.
    for (float t : {0.1f, 0.5f, 0.9f}) {
        EXPECT_NEAR(bezier.Point(t).x, same.Point(t).x, 1e-3f);
        EXPECT_NEAR(bezier.Point(t).y, same.Point(t).y, 1e-3f);
    }
    // A single point: no length, direction (1, 0).
    EXPECT_EQ(single.GetLength(), 0.0f);
    EXPECT_EQ(single.Direction(0.5f).x, 1.0f);
    EXPECT_EQ(single.Point(0.5f).y, 6.0f);
    EXPECT_THROW(Trajectory::BezierPoly(std::vector<Vector2>{}), std::exception);
}

// Random pieces against dense sampling: the length is the walked polyline's,
// the nearest point no sample beats, its parameter the sample's. Arcs come
// from three points in any order (any sweep below a half turn), with tiny
// radii and queries at the centre among them.
TEST(Trajectory, RandomPiecesAgreeWithSampling)
{
    std::mt19937 random(77);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f), unit(0.0f, 1.0f);
    constexpr int kSamples = 4000;
    for (int n = 0; n < 400; ++n) {
        SCOPED_TRACE(n);
        // Tiny arcs lie near the origin, where float steps are far below their size.
        const bool tiny = n % 10 == 1;
        const float scale = tiny ? 1e-4f : 1.0f;
        const Vector2 a(scale * coordinate(random), scale * coordinate(random));
        std::unique_ptr<Basic> piece;
        if (n % 3 == 0) {
            piece = std::make_unique<Line>(a, Vector2(coordinate(random), coordinate(random)));
        } else {
            const float radius = tiny ? 0.01f * unit(random) : 1.0f + 400.0f * unit(random);
            const float from = 2 * kPi * unit(random), to = 2 * kPi * unit(random);
            const Vector2 start(a.x + radius * std::cos(from), a.y + radius * std::sin(from));
            const Vector2 end(a.x + radius * std::cos(to), a.y + radius * std::sin(to));
            piece = std::make_unique<Arc>(start, end, a, radius);
            EXPECT_LE(std::fabs(static_cast<const Arc&>(*piece).GetSweep()), kPi + 1e-6f);
        }
        double walked = 0.0;
        for (int i = 0; i < kSamples; ++i) {
            const Vector2 p = piece->Point(float(i) / kSamples), q = piece->Point(float(i + 1) / kSamples);
            walked += std::hypot(double(q.x - p.x), double(q.y - p.y));
        }
        const float length = piece->GetLength();
        if (length > 0.0f) {
            EXPECT_NEAR(length, walked, 1e-3 * length + 1e-3);
        }
        for (int q = 0; q < 6; ++q) {
            const Vector2 query = q == 0 ? a : Vector2(a.x + coordinate(random), a.y + coordinate(random));
            float best = INFINITY, bestT = 0.0f;
            for (int i = 0; i <= kSamples; ++i) {
                const float t = float(i) / kSamples;
                const Vector2 p = piece->Point(t);
                const float d = (p.x - query.x) * (p.x - query.x) + (p.y - query.y) * (p.y - query.y);
                if (d < best)
                    best = d, bestT = t;
            }
            Vector2 nearest;
            const float d = piece->FindClosestPoint(query, nearest);
            const bool isLine = n % 3 == 0;
            const float t = piece->GetParameter(query);
            // An arc's closest point is its parameter's point; outside the arc
            // that is an end chosen by the angle from the start.
            if (!isLine) {
                const Vector2 at = piece->Point(t);
                EXPECT_NEAR(at.x, nearest.x, 1e-3f * (1 + std::fabs(at.x)));
                EXPECT_NEAR(at.y, nearest.y, 1e-3f * (1 + std::fabs(at.y)));
            }
            if (isLine || (t > 0.0f && t < 1.0f)) {
                // Never farther than the best sample, and no nearer than the
                // piece can be (a sample step away at most).
                const float step = length / kSamples + 1e-3f;
                EXPECT_LE(std::sqrt(d), std::sqrt(best) + 1e-3f * (1 + std::sqrt(best)));
                EXPECT_GE(std::sqrt(d), std::sqrt(best) - step - 1e-3f * (1 + std::sqrt(best)));
                if (!isLine && q != 0 && length > 1.0f && best > 1.0f) {
                    EXPECT_NEAR(t, bestT, 0.01f);
                }
            }
        }
    }
}

// Each kind made again from its own numbers answers bit for bit what the
// built piece answers (a save keeps built paths so), base fields aside; a
// kind it does not know or a count that does not fit it makes nothing.
TEST(Trajectory, APieceMadeFromItsStateAnswersAsTheBuiltOne)
{
    std::vector<std::unique_ptr<Basic>> pieces;
    pieces.push_back(std::make_unique<Line>(Vector2{1.3f, -7.1f}, Vector2{91.7f, 33.3f}));
    pieces.push_back(std::make_unique<Arc>(Vector2{10.1f, 0.3f}, Vector2{0.2f, 10.7f}, Vector2{0.1f, 0.1f}, 10.3f));
    pieces.push_back(std::make_unique<Trajectory::Bezier>(Vector2{0, 0}, Vector2{3.3f, 9.1f}, Vector2{7.7f, -2.2f},
                                                          Vector2{11.1f, 4.4f}));
    pieces.push_back(std::make_unique<Trajectory::Hermite>(Vector2{-5, 1}, Vector2{0, 0}, Vector2{9.9f, 3.1f},
                                                           Vector2{14, 8}, 0.3f, -0.2f));
    pieces.push_back(std::make_unique<Trajectory::BezierPoly>(
        std::vector<Vector2>{{0, 0}, {2.5f, 7.5f}, {6.1f, -1.9f}, {9.3f, 2.2f}, {12, 12}}));
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const auto& piece : pieces) {
        SCOPED_TRACE(piece->GetStateKind());
        ASSERT_NE(piece->GetStateKind(), Basic::StateNone);
        std::vector<float> state;
        piece->GetState(state);
        const std::unique_ptr<Basic> copy = Basic::FromState(piece->GetStateKind(), state);
        ASSERT_NE(copy, nullptr);
        copy->length = piece->length;
        for (int i = 0; i <= 16; ++i) {
            const float t = float(i) / 16.0f;
            const Vector2 p = piece->Point(t), q = copy->Point(t);
            const Vector2 d = piece->Direction(t), e = copy->Direction(t);
            EXPECT_TRUE(same(p.x, q.x) && same(p.y, q.y) && same(d.x, e.x) && same(d.y, e.y)) << "t " << t;
        }
        EXPECT_EQ(Basic::FromState(piece->GetStateKind(), std::vector<float>(state.begin(), state.end() - 1)), nullptr);
        EXPECT_EQ(Basic::FromState(Basic::StatePoly + 1, state), nullptr);
    }
}

} // namespace
