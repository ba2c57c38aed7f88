// Straight and circular path pieces: points, directions, the nearest point
// and its parameter, the shorter arc across the wrap at pi, and the
// degenerate pieces (no length, no radius, a query at the centre).
#include "units/chassis/eTrajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using Trajectory::Arc;
using Trajectory::Basic;
using Trajectory::Line;

constexpr float kPi = 3.14159265f;

TEST(Trajectory, PiecesAnswerPointsDirectionsAndNearestPoints)
{
    const Line line({0, 0}, {100, 0});
    const Line still({5, 5}, {5.001f, 5});
    // A quarter from (10, 0) to (0, 10) round the origin.
    const Arc quarter({10, 0}, {0, 10}, {0, 0}, 10);
    // From just above the negative x axis to just below it: the short way crosses the wrap at pi.
    const Arc across({-10, 1}, {-10, -1}, {0, 0}, 10.05f);
    const Arc dot({3, 3}, {3, 3}, {3, 3}, 0);
    struct eCase
    {
        const char* name;
        const Basic* piece;
        float length;
        Vector2 query, nearest;
        float parameter;
    };
    const eCase cases[] = {
        {"line, beside the middle", &line, 100, {50, 7}, {50, 0}, 0.5f},
        {"line, before its start", &line, 100, {-20, 3}, {0, 0}, 0.0f},
        {"line, past its end", &line, 100, {130, -4}, {100, 0}, 1.0f},
        {"a line shorter than the limit has no length", &still, 0, {9, 9}, {5, 5}, 0.0f},
        {"arc, outside its middle", &quarter, 10 * kPi / 2, {20, 20}, {7.0710678f, 7.0710678f}, 0.5f},
        {"arc, at its centre", &quarter, 10 * kPi / 2, {0, 0}, {10, 0}, 0.0f},
        {"arc, behind its start: the start", &quarter, 10 * kPi / 2, {5, -8}, {10, 0}, 0.0f},
        {"arc, behind its end: the end", &quarter, 10 * kPi / 2, {-8, 5}, {0, 10}, 1.0f},
        {"the short way across pi", &across, 10.05f * 2 * std::atan2(1.0f, 10.0f), {-20, 0}, {-10.05f, 0}, 0.5f},
        {"no radius: the centre", &dot, 0, {9, 9}, {3, 3}, 0.0f},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.piece->GetLength(), c.length, 1e-3f);
        Vector2 nearest(-99, -99);
        const float d = c.piece->DistanceSquared(c.query, nearest);
        EXPECT_NEAR(nearest.x, c.nearest.x, 1e-3f);
        EXPECT_NEAR(nearest.y, c.nearest.y, 1e-3f);
        const float dx = c.query.x - c.nearest.x, dy = c.query.y - c.nearest.y;
        EXPECT_NEAR(d, dx * dx + dy * dy, 1e-2f);
        EXPECT_NEAR(c.piece->Parameter(c.query), c.parameter, 1e-4f);
        for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f, NAN}) {
            const Vector2 p = c.piece->Point(t), dir = c.piece->Direction(t);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << t;
            EXPECT_NEAR(std::hypot(dir.x, dir.y), 1.0f, 1e-4f) << t;
        }
    }
    // Parameters beyond the ends are the ends.
    EXPECT_NEAR(line.Point(2.0f).x, 100.0f, 1e-4f);
    EXPECT_NEAR(quarter.Point(-1.0f).x, 10.0f, 1e-4f);
    // Travel runs from the start to the end: counter-clockwise for the
    // quarter, clockwise across pi.
    EXPECT_GT(quarter.GetSweep(), 0.0f);
    EXPECT_NEAR(quarter.Direction(0.0f).y, 1.0f, 1e-4f);
    EXPECT_GT(across.GetSweep(), 0.0f) << "from above -x to below it the short way is counter-clockwise";
    EXPECT_LT(across.Direction(0.5f).y, -0.99f);
    const Arc clockwise({0, 10}, {10, 0}, {0, 0}, 10);
    EXPECT_LT(clockwise.GetSweep(), 0.0f);
    EXPECT_NEAR(clockwise.Direction(0.0f).x, 1.0f, 1e-4f);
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
            const float d = piece->DistanceSquared(query, nearest);
            // Never farther than the best sample, and no nearer than the
            // piece can be (a sample step away at most).
            const float step = length / kSamples + 1e-3f;
            EXPECT_LE(std::sqrt(d), std::sqrt(best) + 1e-3f * (1 + std::sqrt(best)));
            EXPECT_GE(std::sqrt(d), std::sqrt(best) - step - 1e-3f * (1 + std::sqrt(best)));
            const float t = piece->Parameter(query);
            const Vector2 at = piece->Point(t);
            EXPECT_NEAR(at.x, nearest.x, 1e-3f * (1 + std::fabs(at.x)));
            EXPECT_NEAR(at.y, nearest.y, 1e-3f * (1 + std::fabs(at.y)));
            // Where the nearest point is unique, the parameter is the sample's.
            if (q != 0 && length > 1.0f && best > 1.0f) {
                EXPECT_NEAR(t, bestT, 0.01f);
            }
        }
    }
}

} // namespace
