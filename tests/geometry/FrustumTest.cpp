/*
 * Checks frustum culling of points, spheres and boxes with cameras whose matrices are worked out
 * by hand. Camera builds a view-projection matrix and its inverse and hands both to the frustum
 * under test. SampledOverlap searches for a shared point by brute force through that same frustum
 * and inverse, which gives the box test an answer to be compared with. The plane construction and
 * its box-side rule are tested on their own at the end.
 */
#include "geometry/eBoundingVolumes.h"
#include "geometry/eViewFrustum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A left-handed perspective camera with row vectors and depth 0..1.
struct Camera
{
    Matrix44 viewProjection, inverse;
    eViewFrustum frustum;

    // forward may have any length but must not be parallel to the z axis, because the right vector
    // is UnitZ x forward and would vanish there. Looking along +x gives right = +y and up = +z.
    Camera(const Vector3& eye, const Vector3& forward, float nearZ, float farZ, float fovY, float aspect)
    {
        Vector3 f = forward;
        Vector3::Normalize(f);
        Vector3 r = Vector3::Cross(Vector3::UnitZ, f);
        Vector3::Normalize(r);
        const Vector3 u = Vector3::Cross(f, r);
        Matrix44 view;
        const Vector3 cols[3] = {r, u, f};
        for (int c = 0; c < 3; ++c) {
            view.m[0 * 4 + c] = c == 0 ? r.x : (c == 1 ? u.x : f.x);
            view.m[1 * 4 + c] = c == 0 ? r.y : (c == 1 ? u.y : f.y);
            view.m[2 * 4 + c] = c == 0 ? r.z : (c == 1 ? u.z : f.z);
            // The last row moves the eye to the view origin: the eye's own dot product with each
            // axis cancels against this term.
            view.m[3 * 4 + c] = -Vector3::Dot(cols[c], eye);
        }
        const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
        Matrix44 proj;
        for (float& v : proj.m)
            v = 0.0f;
        proj.m[0] = xs;
        proj.m[5] = ys;
        // Together with m[14] this maps the near depth to 0 and the far depth to 1 after the
        // divide by w. For planes at 1 and 100, z = 100 gives (10000 - 100) / 99 = 100, and w is
        // 100 too.
        proj.m[10] = farZ / (farZ - nearZ);
        proj.m[11] = 1.0f;
        proj.m[14] = -nearZ * farZ / (farZ - nearZ);
        Matrix44::Multiply(viewProjection, view, proj);
        EXPECT_TRUE(Matrix44::Invert(inverse, viewProjection));
        frustum.Build(viewProjection, inverse);
    }

    Vector3 ClipToWorld(float x, float y, float z) const
    {
        Vector3 p;
        const float w = Matrix44::TransformHomogeneous(p, {x, y, z}, inverse);
        return p * (1.0f / w);
    }
};

// Reference overlap by sampling both solids densely.
bool SampledOverlap(const Camera& cam, const Box3& box, int n)
{
    // Takes (n + 1)^3 samples of each solid, 1331 for n = 10. A hit shows a shared point, while
    // false may only mean that the overlap fell between samples.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            for (int k = 0; k <= n; ++k) {
                const Vector3 t(float(i) / n, float(j) / n, float(k) / n);
                const Vector3 p(box.min.x + (box.max.x - box.min.x) * t.x, box.min.y + (box.max.y - box.min.y) * t.y,
                                box.min.z + (box.max.z - box.min.z) * t.z);
                if (cam.frustum.ContainsPoint(p))
                    return true;
                // The same fractions now span the clip volume, x and y over -1..1 and depth over
                // 0..1. Depth samples crowd towards the near plane: with planes at 1 and 100,
                // depth 0.5 lies only about 1.98 from the eye.
                if (box.ContainsPoint(cam.ClipToWorld(t.x * 2 - 1, t.y * 2 - 1, t.z)))
                    return true;
            }
    return false;
}

TEST(ViewFrustum, BuildRecoversTheCamera)
{
    const Camera cam({1, 2, 3}, {1, 0, 0}, 1.0f, 100.0f, 1.5707964f, 1.0f);
    EXPECT_NEAR(cam.frustum.NearDistance(), 1.0f, 1e-3f);
    EXPECT_NEAR(cam.frustum.FarDistance(), 100.0f, 0.1f);
    EXPECT_NEAR(cam.frustum.Apex().x, 1.0f, 1e-3f);
    EXPECT_NEAR(cam.frustum.Apex().z, 3.0f, 1e-3f);
    EXPECT_NEAR(cam.frustum.ViewAxis().x, 1.0f, 1e-5f);
    EXPECT_TRUE(cam.frustum.ContainsPoint({50, 2, 3}));
    EXPECT_FALSE(cam.frustum.ContainsPoint({0.5f, 2, 3})); // before the near plane
    EXPECT_FALSE(cam.frustum.ContainsPoint({50, 60, 3}));  // beyond the 45-degree side
}

TEST(ViewFrustum, SpheresAgainstPlanes)
{
    const Camera cam({0, 0, 0}, {1, 0, 0}, 1.0f, 100.0f, 1.5707964f, 1.0f);
    // The left plane runs through y = x; the centre is 1 outside of it.
    const float out = 1.0f * std::sqrt(2.0f);
    const eBoundingSphere3 s({20, 20 + out, 0}, 2.0f);
    const Plane3& left = cam.frustum.GetPlane(eViewFrustum::Left);
    const Plane3& right = cam.frustum.GetPlane(eViewFrustum::Right);
    // Distances are positive outside, so the larger one belongs to the side the centre lies
    // beyond, whichever of the two names that side carries.
    const float d = std::fmax(left.Distance(s.center), right.Distance(s.center));
    ASSERT_NEAR(d, 1.0f, 1e-3f);
    // The centre is 1 outside the plane, so radius 2 reaches in without being contained, and
    // radius 0.9 stays out.
    EXPECT_TRUE(cam.frustum.IntersectsSphere(s));
    EXPECT_FALSE(cam.frustum.ContainsSphere(s));
    EXPECT_FALSE(cam.frustum.IntersectsSphere(eBoundingSphere3({20, 20 + out, 0}, 0.9f)));
    EXPECT_TRUE(cam.frustum.ContainsSphere(eBoundingSphere3({50, 0, 0}, 5)));
}

TEST(ViewFrustum, BoxCases)
{
    const Camera cam({0, 0, 0}, {1, 0, 0}, 1.0f, 100.0f, 1.5707964f, 1.0f);
    const eViewFrustum& f = cam.frustum;
    EXPECT_FALSE(f.IntersectsBox(Box3({-10, -1, -1}, {-5, 1, 1}))); // behind the apex
    EXPECT_TRUE(f.IntersectsBox(Box3({40, -1, -1}, {42, 1, 1})));
    EXPECT_TRUE(f.IntersectsBoundingBox(eBoundingBox3({-1, -1, -1}, {1, 1, 1}))); // holds the near rectangle
    // Touching the far plane exactly counts.
    const float farX = f.FarDistance();
    EXPECT_TRUE(f.IntersectsBox(Box3({farX, -1, -1}, {farX + 5, 1, 1})));
    EXPECT_FALSE(f.IntersectsBox(Box3({farX + 0.5f, -1, -1}, {farX + 5, 1, 1})));
}

TEST(ViewFrustum, BoxTestMatchesSampledReference)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> pos(-60, 120), size(0.5f, 25);
    const Camera cams[] = {
        Camera({0, 0, 0}, {1, 0, 0}, 1.0f, 100.0f, 1.0f, 1.3f),
        Camera({10, -5, 20}, {0.6f, 0.7f, -0.3f}, 2.0f, 80.0f, 1.2f, 1.6f),
    };
    // Boxes beside a frustum edge pass every plane test yet share no point;
    // only the cross-product axes reject them.
    int cullOnlyByCrossAxes = 0, hits = 0;
    for (const Camera& cam : cams)
        for (int i = 0; i < 1500; ++i) {
            const Vector3 mn(pos(rng), pos(rng) - 30, pos(rng) - 30);
            const Box3 box(mn, mn + Vector3(size(rng), size(rng), size(rng)));
            const bool exact = cam.frustum.IntersectsBox(box);
            const bool planes = !cam.frustum.BoxOutsidePlanes(box);
            const bool sampled = SampledOverlap(cam, box, 10);
            if (sampled) {
                ASSERT_TRUE(exact) << i; // a shared point is never culled
            }
            if (!planes) {
                ASSERT_FALSE(exact) << i; // never looser than the plane test
            }
            if (exact && !sampled) {
                // Only a sliver can slip between samples: a slightly larger box must show it.
                Box3 grown = box;
                grown.Inflate(0.05f * (box.max.x - box.min.x) + 0.5f);
                ASSERT_TRUE(SampledOverlap(cam, grown, 24)) << i;
            }
            cullOnlyByCrossAxes += planes && !exact;
            hits += exact;
        }
    // Without these two counts the loop could pass on boxes that never reach the cross-product
    // axes or hardly ever overlap.
    EXPECT_GT(cullOnlyByCrossAxes, 0);
    EXPECT_GT(hits, 100);
}

TEST(PlaneMath, FromPointsAndBoxBehind)
{
    const Plane3 p = Plane3::FromPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(p.normal, Vector3(0, 0, 1));
    EXPECT_EQ(p.d, 0.0f);
    // Behind means wholly below the plane: a top face at z = -1 qualifies, one at z = 0 touches
    // and does not.
    EXPECT_TRUE(p.BoxBehind(Box3({0, 0, -3}, {1, 1, -1})));
    EXPECT_FALSE(p.BoxBehind(Box3({0, 0, -3}, {1, 1, 0})));
}

} // namespace
