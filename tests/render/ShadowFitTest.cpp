// The shadow projection fit on a table of view and sun set-ups: what the
// view sees of the ground, projected through the fitted matrix, lands in
// the map (x and y within -1..1, depth within 0..1); the fallbacks give the
// orthographic crop; no depth range makes a matrix that is not finite.
#include "render/eCamera.h"
#include "render/eShadowFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Render;
using namespace Render::Shadow;

namespace {

// One row holds a view, a sun and the ground heights to fit. The sun is a direction from the sun
// toward the ground, and it need not have unit length, because Light normalises it.
struct eSetUp
{
    const char* name;
    float pitch, yaw, fov, distance;
    Vector3 sun;
    int mode;
    float low, high;
    bool orthographic; // the crop is the expected fit
};

// Update follows the setters so that the matrices read later belong to these settings. The camera
// comes back by value, while eFitInputs takes a pointer, so a caller must keep the result in a
// variable for as long as the inputs are used.
eCamera View(float pitch, float yaw, float fov, float distance, const Vector3& target)
{
    eCamera view;
    view.SetViewportSize(800, 600);
    view.SetFov(fov);
    view.SetPitch(pitch);
    view.SetYaw(yaw);
    view.SetDistance(distance);
    view.SetPosition(target);
    view.Update();
    return view;
}

eCamera View(const eSetUp& c)
{
    return View(c.pitch, c.yaw, c.fov, c.distance, {500, 400, 0});
}

// The light's eye stands 1000 units back from the target against the sun's direction. For the sun
// (-0.78, 0, -0.62) the unit vector is about (-0.783, 0, -0.622), so a target at (500, 400, 0)
// puts the eye near (1283, 400, 622). The sun is passed by value, so normalising it leaves the
// table row as it was.
Matrix44 Light(const eCamera& view, Vector3 sun)
{
    Vector3::Normalize(sun);
    eCamera light;
    light.SetViewportSize(2048, 2048);
    light.LookAt(view.GetTarget() - sun * 1000.0f, view.GetTarget(), 0, false);
    return light.GetViewProjection();
}

// A single NaN or infinity in the matrix is enough to reject it.
bool Finite(const Matrix44& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The ground the view shows, as points between the two heights (not past its far plane).
std::vector<Vector3> Receivers(const eCamera& view, float low, float high)
{
    // Each height gets a 9 by 9 grid of screen points in steps of 0.25 from -1 to 1, so 162 points
    // is the most this returns. Points past the far plane drop out, and the callers have to check
    // that enough are left.
    std::vector<Vector3> points;
    for (float h : {low, high})
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j) {
                const Vector3 p = view.ScreenToWorld({-1 + i / 4.0f, -1 + j / 4.0f}, h);
                if (Matrix44::TransformCoord(p, view.GetViewProjection()).z <= 1.0f)
                    points.push_back(p);
            }
    return points;
}

// Boxes of ground cells around the view's target, the whole height range deep.
std::vector<Box3> GroundBoxes(float low, float high)
{
    // The 400 cells run from -10000 to 10000 in x and y, the last one in a row spanning 9000 to
    // 10000.
    std::vector<Box3> boxes;
    for (int x = -10; x < 10; ++x)
        for (int y = -10; y < 10; ++y)
            boxes.push_back(Box3({x * 1000.0f, y * 1000.0f, low}, {x * 1000.0f + 1000, y * 1000.0f + 1000, high}));
    return boxes;
}

const eSetUp kSetUps[] = {
    {"oblique, sun from the west", 0.7f, 0.0f, 0.8f, 1200, {-0.78f, 0, -0.62f}, 3, 0, 40, false},
    {"oblique, sun behind the view", 0.6f, 1.0f, 0.8f, 1500, {0.3f, 0.9f, -0.5f}, 3, -20, 60, false},
    {"steep, turned, sun high", 1.1f, 2.4f, 0.7f, 900, {0.1f, -0.2f, -1.0f}, 4, 0, 20, false},
    {"low, wide, ground map", 0.45f, -0.7f, 1.0f, 1400, {-0.6f, 0.4f, -0.7f}, 2, 0, 30, false},
    {"almost straight down", 1.54f, 0.3f, 0.8f, 1000, {-0.78f, 0, -0.62f}, 3, 0, 40, true},
    {"straight down, ground map", 1.56f, 0.0f, 0.8f, 1000, {0.5f, 0.5f, -0.7f}, 2, 0, 40, true},
};

} // namespace

TEST(ShadowFit, TheViewedGroundLandsInTheMapAndTheFallbacksCrop)
{
    for (const eSetUp& c : kSetUps) {
        SCOPED_TRACE(c.name);
        const eCamera view = View(c);
        // The boxes overlap the ground heights by 10 on both sides: heights of 0 to 40 give boxes
        // from -10 to 50. The inputs point at this vector and at the view, so both must outlive
        // the fit.
        const std::vector<Box3> boxes = GroundBoxes(c.low - 10, c.high + 10);
        eFitInputs in;
        in.view = &view;
        in.light = Light(view, c.sun);
        in.groundLow = c.low;
        in.groundHigh = c.high;
        in.mode = c.mode;
        in.depthBoxes = &boxes;
        const Matrix44 s = FitProjection(in);
        ASSERT_TRUE(Finite(s));
        float low, high;
        // The points tested below lie between the heights FitHeights gives for these inputs, not
        // between the raw heights of the row.
        FitHeights(in, low, high);
        ASSERT_LE(low, high);
        const Matrix44 crop = FitOrthographic(in, low, high);
        // The comparison is exact on purpose: a fallback has to return the very crop, and for the
        // other rows one differing entry out of 16 is enough.
        bool same = true;
        for (int i = 0; i < 16; ++i)
            same = same && s.m[i] == crop.m[i];
        EXPECT_EQ(same, c.orthographic);
        int inside = 0, total = 0;
        // Without this floor a view that yields no points would pass, since zero inside equals
        // zero in total.
        ASSERT_GT(Receivers(view, low, high).size(), 40u);
        for (const Vector3& p : Receivers(view, low, high)) {
            Vector3 q;
            const float w = Matrix44::TransformHomogeneous(q, p, s);
            // The sign of w is checked before the division. A point with negative w could still
            // divide into the -1..1 range and pass for one that lands in the map.
            ASSERT_GT(w, 0.0f) << p.x << " " << p.y << " " << p.z;
            q = q * (1.0f / w);
            ++total;
            // This flag hides the fit inputs of the same name inside the loop. The 0.001 margin
            // allows for float rounding at the edges of the map.
            const bool in = std::fabs(q.x) <= 1.001f && std::fabs(q.y) <= 1.001f && q.z >= -0.001f && q.z <= 1.001f;
            inside += in;
            if (!in)
                ADD_FAILURE() << p.x << " " << p.y << " " << p.z << " -> " << q.x << " " << q.y << " " << q.z;
        }
        EXPECT_EQ(inside, total);
    }
}

TEST(ShadowFit, AViewAboveTheGroundAndAnEmptyDepthRangeStayFinite)
{
    // The whole view volume above the highest ground: no points between the heights.
    const eSetUp above{"above", 0.5f, 0.0f, 0.8f, 1000, {-0.78f, 0, -0.62f}, 2, -5000, -4900, true};
    eCamera view = View(above);
    eFitInputs in;
    in.view = &view;
    in.light = Light(view, above.sun);
    in.groundLow = above.low;
    in.groundHigh = above.high;
    in.mode = 2;
    float low, high;
    FitHeights(in, low, high);
    Matrix44 s = FitProjection(in);
    EXPECT_TRUE(Finite(s));
    const Matrix44 crop = FitOrthographic(in, low, high);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.m[i], crop.m[i]) << i;

    // Mode 2 without depth boxes: the range would be (1e38, -1e38); the
    // view's own depth is used, so the ground still lands within 0..1.
    const std::vector<Box3> none;
    float zmin, zmax;
    // An empty list leaves both ends at their starting values, with the minimum above the maximum.
    // The fit has to recognise that inverted range instead of scaling depth by it.
    BoxesDepthRange(none, in.light, zmin, zmax);
    EXPECT_EQ(zmin, 1e38f);
    EXPECT_EQ(zmax, -1e38f);
    // The two pitches reach both kinds of fit: 0.7 is the pitch of the first table row, which is
    // not a crop, and 1.55 lies between the two rows that are.
    for (float pitch : {0.7f, 1.55f}) {
        const eSetUp c{"ground map without boxes", pitch, 0.5f, 0.8f, 1000, {-0.6f, 0.2f, -0.8f}, 2, 0, 30, false};
        view = View(c);
        in.view = &view;
        in.light = Light(view, c.sun);
        in.groundLow = 0;
        in.groundHigh = 30;
        in.mode = 2;
        in.depthBoxes = &none;
        s = FitProjection(in);
        ASSERT_TRUE(Finite(s)) << pitch;
        FitHeights(in, low, high);
        for (const Vector3& p : Receivers(view, low, high)) {
            const Vector3 q = Matrix44::TransformCoord(p, s);
            EXPECT_GE(q.z, -0.001f) << pitch;
            EXPECT_LE(q.z, 1.001f) << pitch;
        }
    }
}

TEST(ShadowFit, EdgesClipToTheHeightsTowardTheirFirstEnd)
{
    // Points come out in order from a to b. In the second row the edge climbs from -100 to 100, so
    // it meets height 0 halfway, at x = 5, and height 50 after three quarters, at x = 7.5. In the
    // first row the edge descends, so height 50 comes first. A nearly flat edge gives one point,
    // its higher end.
    struct Case
    {
        Vector3 a, b;
        int count;
        Vector3 first, second;
    } cases[] = {
        {{0, 0, 100}, {0, 0, -100}, 2, {0, 0, 50}, {0, 0, 0}},
        {{0, 0, -100}, {10, 0, 100}, 2, {5, 0, 0}, {7.5f, 0, 50}},
        {{0, 0, 200}, {0, 0, 100}, 0, {}, {}},     // wholly above
        {{0, 0, -20}, {0, 0, -10}, 0, {}, {}},     // wholly below
        {{1, 2, 20}, {5, 6, 20.0005f}, 1, {5, 6, 20.0005f}, {}}, // flat: the higher end
        {{0, 0, 30}, {10, 0, 10}, 2, {0, 0, 30}, {10, 0, 10}},   // inside
    };
    for (const Case& c : cases) {
        Vector3 out[2];
        const int n = ClipEdgeToHeights(c.a, c.b, 0.0f, 50.0f, out);
        // The count is settled first because the loop reads just that many entries of the output.
        ASSERT_EQ(n, c.count) << c.a.z << " " << c.b.z;
        const Vector3 expected[2] = {c.first, c.second};
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(out[i].x, expected[i].x, 1e-4f);
            EXPECT_NEAR(out[i].y, expected[i].y, 1e-4f);
            EXPECT_NEAR(out[i].z, expected[i].z, 1e-4f);
        }
    }
}

namespace {

// Unlike the earlier rows these carry their own target and a greatest caster height, which lies
// above the high ground in each row.
struct eVolumeCase
{
    const char* name;
    float pitch, yaw, fov, distance;
    Vector3 target, sun;
    float low, high, maxCaster;
};

eCamera VolumeView(const eVolumeCase& c)
{
    return View(c.pitch, c.yaw, c.fov, c.distance, c.target);
}

// The result points at the view passed in, so it must not outlive it. The mode is fixed at 3 and
// no depth boxes are given.
eFitInputs VolumeInputs(const eVolumeCase& c, const eCamera& view)
{
    eFitInputs in;
    in.view = &view;
    in.light = Light(view, c.sun);
    in.groundLow = c.low;
    in.groundHigh = c.high;
    in.mode = 3;
    in.maxCasterHeight = c.maxCaster;
    return in;
}

// Every point of the view volume between the heights (its corners, each
// frustum edge cut to the heights, and points inside) lands in the map.
void ExpectVolumeInMap(const eCamera& view, float low, float high, const Matrix44& s)
{
    constexpr float kCorners[8][3] = {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0},
                                      {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}};
    // A failed ASSERT in this helper leaves just the helper, so the calling test goes on with its
    // next row.
    ASSERT_TRUE(Finite(s));
    std::vector<Vector3> points;
    Vector3 world[8];
    for (int i = 0; i < 8; ++i)
        world[i] = Matrix44::TransformCoord({kCorners[i][0], kCorners[i][1], kCorners[i][2]},
                                            view.GetInverseViewProjection());
    // This takes all 28 pairs of corners, not just the 12 edges. The volume is convex, so cuts of
    // the diagonals lie inside it too and are fair points to test.
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b) {
            Vector3 cut[2];
            for (int n = ClipEdgeToHeights(world[a], world[b], low, high, cut); n > 0; --n)
                points.push_back(cut[n - 1]);
        }
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
            for (int k = 0; k <= 10; ++k) {
                // The grid is even in projected space, 11 steps along each axis, which makes 1331
                // candidates before the height test.
                const Vector3 p = Matrix44::TransformCoord({-1 + i / 5.0f, -1 + j / 5.0f, k / 10.0f},
                                                           view.GetInverseViewProjection());
                if (p.z >= low && p.z <= high)
                    points.push_back(p);
            }
    ASSERT_GT(points.size(), 50u);
    for (const Vector3& p : points) {
        Vector3 q;
        const float w = Matrix44::TransformHomogeneous(q, p, s);
        ASSERT_GT(w, 0.0f);
        q = q * (1.0f / w);
        EXPECT_TRUE(std::fabs(q.x) <= 1.002f && std::fabs(q.y) <= 1.002f && q.z >= -0.002f && q.z <= 1.002f)
            << p.x << " " << p.y << " " << p.z << " -> " << q.x << " " << q.y << " " << q.z;
    }
}

} // namespace

TEST(ShadowFit, TheWholeViewVolumeBetweenTheHeightsLandsInTheMap)
{
    // Views whose light-space footprint gives a trapezoid with its sides
    // meeting beyond the base, or sides so nearly parallel that float warp
    // loses the footprint's edges; and an ordinary one.
    const eVolumeCase cases[] = {
        {"grazing sun across a steep view", 1.33251965f, -0.38883543f, 0.456967294f, 315.306519f,
         {23.401001f, -61.9688721f, -39.9362679f}, {0.218690768f, -0.974177659f, -0.0561455451f}, -22.4685249f,
         22.447216f, 30.5619965f},
        {"nearly parallel sides, wide view", 1.41373622f, -1.92116678f, 1.05105412f, 1541.32654f,
         {-868.12793f, -619.459595f, -27.3542194f}, {0.444730848f, -0.787415683f, -0.426838398f}, -19.6560116f,
         126.632439f, 136.955566f},
        {"nearly parallel sides, grazing sun", 0.905399978f, 2.75351357f, 1.22748411f, 2795.9917f,
         {640.811401f, -244.76062f, -3.50956726f}, {0.924652457f, 0.379069328f, -0.0363893472f}, -9.64472198f,
         66.4386292f, 104.039978f},
        {"ordinary", 0.8f, 0.3f, 0.8f, 1200.0f, {100, 200, 0}, {-0.78f, 0.1f, -0.62f}, 0, 40, 60},
    };
    for (const eVolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const eCamera view = VolumeView(c);
        const eFitInputs in = VolumeInputs(c, view);
        float low, high;
        FitHeights(in, low, high);
        ExpectVolumeInMap(view, low, high, FitProjection(in));
    }
}

TEST(ShadowFit, TheCropOfAViewOverTheHorizonEndsAtItsFarEdge)
{
    // Nearly level views: the top corners never come down to the lowest
    // ground in front of the eye, so the crop takes the far edge's points.
    const eVolumeCase cases[] = {
        {"level, wide", 0.054969281f, 0.390686989f, 1.18252921f, 146.659149f, {-459.733093f, 775.231567f, -32.65448f},
         {0.716694236f, -0.69489044f, -0.0589617528f}, -33.1156921f, 155.830704f, 183.580841f},
        {"level, narrow", 0.0792353898f, 2.08288121f, 0.454713285f, 346.482574f, {299.803223f, 716.375f, -36.1427956f},
         {-0.951269686f, -0.136194453f, -0.276653618f}, -15.8699112f, 46.513752f, 79.2902222f},
        {"level, sun high", 0.0946154296f, 0.570012808f, 1.24571037f, 203.236237f,
         {-887.588745f, -425.047058f, -30.714716f}, {-0.597515285f, -0.631708264f, -0.493882746f}, -20.1940346f,
         173.200806f, 180.588531f},
    };
    for (const eVolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const eCamera view = VolumeView(c);
        // A row without a horizon would not reach the case this test is about, so that is made
        // sure of first.
        ASSERT_TRUE(view.HasHorizon());
        const eFitInputs in = VolumeInputs(c, view);
        float low, high;
        FitHeights(in, low, high);
        // The crop is called directly, so it is tested whatever fit FitProjection would choose for
        // these views.
        ExpectVolumeInMap(view, low, high, FitOrthographic(in, low, high));
    }
}
