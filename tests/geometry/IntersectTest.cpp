#include "geometry/eCompoundBounds.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// The entity handler box of code 0x50 lives outside this module.
class HandlerBox : public eBoundingBox3
{
public:
    using eBoundingBox3::eBoundingBox3;
    int GetType() const override { return BoundingType::HandlerBox; }
};

// One shape of every code, all around the origin, so that every pair meets
// unless the dispatch refuses it.
std::vector<std::unique_ptr<eBoundingObject>> ShapesAtOrigin()
{
    std::vector<std::unique_ptr<eBoundingObject>> s;
    s.push_back(std::make_unique<eBoundingBox2>(Vector2(-1, -1), Vector2(1, 1)));
    s.push_back(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    s.push_back(std::make_unique<eBoundingCapsule2>(Vector2(-1, 0), Vector2(1, 0), 0.5f));
    s.push_back(std::make_unique<eBoundingObb2>(Vector2(0, 0), Vector2(0.6f, 0.8f), 1, 0.5f));
    s.push_back(std::make_unique<eBoundingPolygon2>(std::vector<Vector2>{{-1, -1}, {1, -1}, {0, 1}}, Vector2(0, 0), 0.0f));
    auto ca = std::make_unique<eCompoundArea>();
    ca->Add(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    ca->Add(std::make_unique<eBoundingBox2>(Vector2(2, 2), Vector2(3, 3)));
    s.push_back(std::move(ca));
    s.push_back(std::make_unique<eBoundingSphere3>(Vector3(0, 0, 0), 1));
    s.push_back(std::make_unique<eBoundingBox3>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    s.push_back(std::make_unique<eBoundingCapsule3>(Vector3(-1, 0, 0), Vector3(1, 0, 0), 0.5f));
    auto lz = std::make_unique<eBoundingLozenge3>();
    lz->rectangle.origin = {-1, -1, 0};
    lz->rectangle.length0 = 2;
    lz->rectangle.length1 = 2;
    lz->radius = 0.5f;
    s.push_back(std::move(lz));
    auto cv = std::make_unique<eCompoundVolume>();
    cv->Add(std::make_unique<eBoundingSphere3>(Vector3(0, 0, 0), 1));
    s.push_back(std::move(cv));
    s.push_back(std::make_unique<HandlerBox>(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    return s;
}

// The pairs the dispatch refuses, with the start of their message.
std::map<int, const char*> FatalPairs()
{
    std::map<int, const char*> f;
    const char* ssv = "Unknown SSV3 type bounding object";
    for (int area = 0x10; area <= 0x15; ++area)
        for (int volume : {0x21, 0x24}) {
            f[area * 256 + volume] = ssv;
            f[volume * 256 + area] = ssv;
        }
    const char* combo = "Unknown combination of bounding area types";
    f[0x1515] = combo;
    for (int key : {0x2122, 0x2123, 0x2221, 0x2321})
        f[key] = combo;
    return f;
}

TEST(IntersectDispatch, PairMatrix)
{
    const auto near = ShapesAtOrigin();
    auto far = ShapesAtOrigin();
    for (auto& s : far)
        s->Translate({100, 100, 0});
    const auto fatal = FatalPairs();
    for (size_t i = 0; i < near.size(); ++i)
        for (size_t j = 0; j < near.size(); ++j) {
            const eBoundingObject& a = *near[i];
            const int c1 = a.GetType(), c2 = near[j]->GetType();
            const int key = c1 * 256 + c2;
            SCOPED_TRACE(testing::Message() << std::hex << "pair 0x" << key);
            const auto f = fatal.find(key);
            if (f != fatal.end()) {
                EXPECT_FATAL(eBoundingObject::Intersect(c1, a, c2, *near[j]), f->second);
                continue;
            }
            EXPECT_TRUE(eBoundingObject::Intersect(c1, a, c2, *near[j]));
            // The handler box meets everything wherever it is.
            const bool always = c1 == 0x50 || c2 == 0x50;
            EXPECT_EQ(eBoundingObject::Intersect(c1, a, c2, *far[j]), always);
        }
}

TEST(IntersectDispatch, FatalMessagesNameBothCodes)
{
    const auto s = ShapesAtOrigin();
    EXPECT_FATAL(eBoundingObject::Intersect(0x21, *s[7], 0x22, *s[8]),
                 "Unknown combination of bounding area types (0x21, 0x22)");
    EXPECT_FATAL(eBoundingObject::Intersect(0x30, *s[7], 0x22, *s[8]),
                 "Unknown bounding object types combination (0x30, 0x22)");
    EXPECT_FATAL(eBoundingArea::Distance(static_cast<const eBoundingArea&>(*s[0]),
                                         static_cast<const eBoundingArea&>(*s[1])),
                 "Can't calculate distance between areas (0x10, 0x11)");
}

TEST(IntersectDispatch, TouchingAndFlattening)
{
    const eBoundingCircle2 a({0, 0}, 1), b({2, 0}, 1);
    EXPECT_TRUE(eBoundingObject::Intersect(0x11, a, 0x11, b));
    EXPECT_FLOAT_EQ(eBoundingArea::Distance(a, b), 0.0f);
    const eBoundingBox2 box({3, -1}, {5, 1});
    const eBoundingCircle2 c({1, 0}, 2);
    EXPECT_TRUE(eBoundingObject::Intersect(0x10, box, 0x11, c));
    EXPECT_TRUE(eBoundingObject::Intersect(0x11, c, 0x10, box));
    const eBoundingCircle2 c2({0.9f, 0}, 2);
    EXPECT_FALSE(eBoundingObject::Intersect(0x11, c2, 0x10, box));
    // Height is dropped when a volume meets an area.
    const eBoundingSphere3 high({0, 0, 100}, 1);
    EXPECT_TRUE(eBoundingObject::Intersect(0x20, high, 0x11, eBoundingCircle2({1.5f, 0}, 1)));
    EXPECT_FALSE(eBoundingObject::Intersect(0x20, high, 0x11, eBoundingCircle2({2.5f, 0}, 1)));
    // A sphere touching a box meets it here, unlike IntersectsSphere.
    EXPECT_TRUE(eBoundingObject::Intersect(0x20, eBoundingSphere3({2, 0.5f, 0.5f}, 1), 0x21,
                                           eBoundingBox3({0, 0, 0}, {1, 1, 1})));
}

TEST(IntersectDispatch, ObbCapsuleUsesOnlyFourAxes)
{
    // The capsule's rounded end lies diagonally off the rectangle's corner
    // (1, 1): the true gap is 0.424 - 0.32, yet none of the four axes separates.
    const eBoundingObb2 obb({0, 0}, {1, 0}, 1, 1);
    const eBoundingCapsule2 cap({1.3f, 1.3f}, {5, 1.3f}, 0.32f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x13, obb, 0x12, cap));
    EXPECT_TRUE(eBoundingObject::Intersect(0x12, cap, 0x13, obb));
    const eBoundingCapsule2 beside({2.5f, -3}, {2.5f, 3}, 0.3f);
    EXPECT_FALSE(eBoundingObject::Intersect(0x13, obb, 0x12, beside));
}

TEST(IntersectDispatch, CompoundsTestTheirParts)
{
    eCompoundVolume v;
    v.Add(std::make_unique<eBoundingSphere3>(Vector3(10, 0, 0), 1));
    const eBoundingCapsule3 cap({8, -5, 0}, {8, 5, 0}, 1.5f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x22, cap, 0x24, v));
    EXPECT_TRUE(eBoundingObject::Intersect(0x24, v, 0x22, cap));
    const eCompoundVolume empty;
    EXPECT_FALSE(eBoundingObject::Intersect(0x20, eBoundingSphere3({0, 0, 0}, 1e6f), 0x24, empty));

    eCompoundArea a;
    a.Add(std::make_unique<eBoundingCircle2>(Vector2(0, 0), 1));
    a.Add(std::make_unique<eBoundingCircle2>(Vector2(4, 0), 1));
    // Inside the kept circle but between the parts.
    EXPECT_FALSE(eBoundingObject::Intersect(0x15, a, 0x11, eBoundingCircle2({2, 0}, 0.5f)));
    EXPECT_TRUE(eBoundingObject::Intersect(0x11, eBoundingCircle2({2, 0}, 1.5f), 0x15, a));
}

TEST(IntersectDispatch, DegenerateCoresMeasureAsPoints)
{
    // Sides too short for a direction would walk on the fallback (1, 0) lines
    // and measure 1.80 instead of 1.5 here.
    const eBoundingPolygon2 tri({{1.5f, -1}, {3, -1}, {1.5f, 2}}, {2, 0}, 0.9f);
    const eBoundingCapsule2 stub({0, 0}, {0.001f, 0}, 0.7f);
    EXPECT_TRUE(eBoundingObject::Intersect(0x12, stub, 0x14, tri));
    EXPECT_NEAR(eBoundingArea::Distance(tri, stub), -0.1f, 1e-5f);
    const eBoundingBox2 dot({0, 0}, {0, 0});
    EXPECT_FALSE(eBoundingObject::Intersect(0x10, dot, 0x14, tri));
    EXPECT_TRUE(eBoundingObject::Intersect(0x10, eBoundingBox2({0, -0.5f}, {0.001f, 0.5f}), 0x14,
                                           eBoundingPolygon2({{1.5f, -1}, {3, -1}, {1.5f, 2}}, {2, 0}, 1.5f)));
    const eBoundingObb2 needle({0, 0}, {0, 1}, 0.001f, 0.001f);
    EXPECT_NEAR(eBoundingArea::Distance(needle, tri), 0.6f, 2e-3f);
    // A lozenge without width flattens onto its spine.
    eBoundingLozenge3 flat;
    flat.rectangle.origin = {-0.0005f, 0, 7};
    flat.rectangle.length0 = 0.001f;
    flat.radius = 0.7f;
    EXPECT_TRUE(eBoundingObject::Intersect(0x23, flat, 0x14, tri));
    flat.radius = 0.55f;
    EXPECT_FALSE(eBoundingObject::Intersect(0x23, flat, 0x14, tri));
}

TEST(IntersectDispatch, AreaDistances)
{
    const eBoundingCapsule2 cap({0, 0}, {10, 0}, 1);
    const eBoundingCircle2 circle({5, 5}, 1);
    EXPECT_FLOAT_EQ(eBoundingArea::Distance(cap, circle), 3);
    EXPECT_FLOAT_EQ(eBoundingArea::Distance(circle, cap), 3);
    const eBoundingObb2 obb({0, 10}, {1, 0}, 2, 1);
    EXPECT_NEAR(eBoundingArea::Distance(obb, cap), 8.0f, 1e-5f);
    EXPECT_NEAR(eBoundingArea::Distance(obb, eBoundingObb2({10, 10}, {0, 1}, 1, 1)), 7.0f, 1e-5f);
    const eBoundingPolygon2 poly({{20, 0}, {22, 0}, {22, 2}, {20, 2}}, {21, 1}, 0.5f);
    EXPECT_NEAR(eBoundingArea::Distance(poly, cap), 8.5f, 1e-5f);
    EXPECT_NEAR(eBoundingArea::Distance(poly, eBoundingCircle2({25, 1}, 1)), 1.5f, 1e-5f);
    EXPECT_LT(eBoundingArea::Distance(poly, eBoundingPolygon2({{21, 1}, {23, 1}, {23, 3}}, {22, 2}, 0)), 0.0f);
}

} // namespace
