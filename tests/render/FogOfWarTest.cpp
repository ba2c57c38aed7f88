// The fog of war: visor fans and area meshes, their ring stitching and
// 16-bit limit, the visor mesh cache, and on the real headless device a
// visor opening the fog map where it looks.
#include "GLFrameFixture.h"
#include "TestSupport.h"

#include "render/eFogOfWar.h"
#include "visuals/eVisorMeshes.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eMaterialServices.h"
#include "render/ePostProcess.h"
#include "render/eRenderOptions.h"
#include "render/eSurface.h"
#include "visuals/eMultiMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace Render;

namespace {

constexpr float kPi = 3.14159265f;
const float U = Fog::kMetre;

float Radius(const Fog::eVisorVertex& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The distinct radii of the vertices, rounded to a hundredth of a unit, largest first.
std::vector<float> Radii(const Fog::eVisorGeometry& g)
{
    std::set<long> seen;
    for (const Fog::eVisorVertex& v : g.vertices)
        seen.insert(std::lround(Radius(v) * 100));
    std::vector<float> out;
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
        out.push_back(float(*it) / 100);
    return out;
}

void ExpectIndicesInRange(const Fog::eVisorGeometry& g)
{
    ASSERT_EQ(g.indices.size() % 3, 0u);
    for (uint16_t index : g.indices)
        ASSERT_LT(index, g.vertices.size());
}

} // namespace

TEST(FogOfWar, ACircleVisorGivesFullRingsEveryTwoMetresDownToATenthThenTheCentre)
{
    Fog::eVisorGeometry g;
    Fog::BuildFan(20 * U, 2 * kPi, 1.0f, 20 * U, g);
    std::vector<float> expected;
    for (int r = 20; r >= 2; r -= 2)
        expected.push_back(float(r) * U);
    expected.push_back(0.1f * U);
    expected.push_back(0.0f);
    EXPECT_EQ(Radii(g), expected);
    // Every ring spans the whole circle: its ends meet at -x.
    int atBack = 0;
    for (const Fog::eVisorVertex& v : g.vertices)
        atBack += Radius(v) > 1.0f && std::fabs(std::atan2(v.y, v.x)) > kPi - 0.001f;
    EXPECT_EQ(atBack, 2 * 11);
    ExpectIndicesInRange(g);
    for (const Fog::eVisorVertex& v : g.vertices)
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
}

// A full circle is a full circle whatever its edge exponent: sin(pi) is no
// zero in float and must not make a sliver of it.
TEST(FogOfWar, AFullCircleVisorIsWholeForEveryExponent)
{
    for (const float exponent : {0.0f, 1.0f, 2.0f, 0.5f, 3.0f}) {
        SCOPED_TRACE(exponent);
        Fog::eVisorGeometry g;
        Fog::BuildFan(20 * U, 2 * kPi, exponent, 20 * U, g);
        int atBack = 0;
        for (const Fog::eVisorVertex& v : g.vertices)
            atBack += Radius(v) > 1.0f && std::fabs(std::atan2(v.y, v.x)) > kPi - 0.001f;
        EXPECT_EQ(atBack, 2 * 11) << "every ring's ends meet at -x";
        EXPECT_FLOAT_EQ(Fog::VisibleHalfAngle(5 * U, kPi, 20 * U, exponent), kPi);
    }
}

TEST(FogOfWar, BeyondTheNearRangeVerticesTakeTheFullRangeOpacity)
{
    Fog::eVisorGeometry g;
    Fog::BuildFan(20 * U, kPi / 2, 1.0f, 30 * U, g);
    int outer = 0, inner = 0;
    for (const Fog::eVisorVertex& v : g.vertices) {
        if (Radius(v) > 20 * U) {
            EXPECT_EQ(v.colour, 0x60FFFFFFu) << Radius(v);
            ++outer;
        } else {
            EXPECT_EQ(v.colour, 0xFFFFFFFFu) << Radius(v);
            ++inner;
        }
        // A quarter circle: nothing wider than 45 degrees off the axis.
        EXPECT_LE(std::fabs(std::atan2(v.y, v.x)), kPi / 4 + 0.001f);
    }
    EXPECT_GT(outer, 0);
    EXPECT_GT(inner, 0);
    ExpectIndicesInRange(g);
}

TEST(FogOfWar, ExponentsZeroAndOneKeepStraightEdgesWhileTwoBendsThem)
{
    const float reach = 20 * U, a = kPi / 6;
    struct Case
    {
        float exponent;
        bool straight;
    } cases[] = {{0.0f, true}, {1.0f, true}, {1.000001f, true}, {2.0f, false}, {0.5f, false}};
    for (const Case& c : cases) {
        const float nearer = Fog::VisibleHalfAngle(reach / 2, a, reach, c.exponent);
        if (c.straight)
            EXPECT_FLOAT_EQ(nearer, a) << c.exponent;
        else
            EXPECT_GT(std::fabs(nearer - a), 0.01f) << c.exponent;
        // The reach itself, and beyond the curve, keep the half angle.
        EXPECT_FLOAT_EQ(Fog::VisibleHalfAngle(reach, a, reach, c.exponent), a);
        EXPECT_FLOAT_EQ(Fog::VisibleHalfAngle(3 * reach, a, reach, c.exponent), a);
    }
    // With the edge d = k w^2 the visor is wider near its apex than a straight sector.
    EXPECT_GT(Fog::VisibleHalfAngle(reach / 2, a, reach, 2.0f), a);
}

TEST(FogOfWar, StitchingTwoRingsUsesEveryVertexOnceAsTheWalkAdvances)
{
    // An outer ring of five and an inner ring of three on parallel lines.
    std::vector<Fog::eVisorVertex> v;
    for (int i = 0; i < 5; ++i)
        v.push_back({float(i), 1.0f, 0.0f});
    for (int i = 0; i < 3; ++i)
        v.push_back({float(i) * 2.0f, 0.0f, 0.0f});
    std::vector<uint16_t> indices;
    Fog::StitchRings(v, 0, 5, 8, 100, indices);
    // (5 - 1) + (3 - 1) triangles, each with its new vertex last.
    ASSERT_EQ(indices.size(), 18u);
    EXPECT_EQ((std::vector<uint16_t>(indices.begin(), indices.begin() + 3)), (std::vector<uint16_t>{100, 105, 101}));
    std::set<uint16_t> used(indices.begin(), indices.end());
    EXPECT_EQ(used.size(), 8u);
    EXPECT_EQ(*used.begin(), 100);
}

TEST(FogOfWar, AreaMeshesCloseEachEdgeAtTheCentre)
{
    Fog::eFogArea square;
    square.centre = {0, 0};
    const Vector2 c[4] = {{-10 * U, -10 * U}, {10 * U, -10 * U}, {10 * U, 10 * U}, {-10 * U, 10 * U}};
    for (int i = 0; i < 4; ++i)
        square.edges.push_back({c[i], c[(i + 1) % 4]});
    Fog::eVisorGeometry g;
    Fog::BuildArea(square, g);
    ExpectIndicesInRange(g);
    int centres = 0;
    for (const Fog::eVisorVertex& v : g.vertices) {
        EXPECT_LE(std::fabs(v.x), 10 * U + 0.01f);
        EXPECT_LE(std::fabs(v.y), 10 * U + 0.01f);
        centres += Radius(v) < 0.001f;
    }
    EXPECT_EQ(centres, 4);
    // Five rings per edge (10, 8, 6, 4, 2 metres in), each of its distance's length in 2-metre steps.
    EXPECT_EQ(g.vertices.size(), size_t(4 * (11 + 9 + 7 + 5 + 3 + 1)));
}

TEST(FogOfWar, AVisorMeshStopsAtSixtyFiveThousandVerticesWithAWarning)
{
    TestSupport::LogCapture log;
    Fog::eVisorGeometry g;
    Fog::BuildFan(2000 * U, 2 * kPi, 1.0f, 2000 * U, g);
    EXPECT_TRUE(g.truncated);
    EXPECT_LE(g.vertices.size(), Fog::kMaxVisorVertices);
    ExpectIndicesInRange(g);
    int warnings = 0;
    for (const auto& line : log.Lines())
        warnings += line.text.find("Visor mesh reaches 65536 vertices") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

namespace {
int g_drapes = 0;

class FogCache : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        PipelineTest::RecordingPipeline::SetUp();
        Fog::Reset();
        g_drapes = 0;
        Fog::FogServices().drapeMesh = [](ePolyMesh&, const Matrix34&, float offset) {
            EXPECT_FLOAT_EQ(offset, 0.5f * Fog::kMetre);
            ++g_drapes;
        };
    }
    void TearDown() override
    {
        Fog::Reset();
        PipelineTest::RecordingPipeline::TearDown();
    }
};
} // namespace

// The screen's reset lets the fog's device objects go and makes them anew.
// The fog map's textures may fail without a reset, its quad's buffer resets
// the device: the whole map the reset made stands, nothing else is left.
void ResetFogLikeTheScreen(bool release)
{
    if (release)
        Fog::ReleaseResources();
    else
        Fog::CreateResources();
}

TEST_F(FogCache, AResetWhileTheFogMapIsMadeLeavesOneWholeMap)
{
    UseResetCallback(&ResetFogLikeTheScreen);
    const uint64_t before = device.VideoMemoryUsed();
    device.InjectCreateFailures(3, Gfx::ERR_OUTOFVIDEOMEMORY);
    Fog::CreateResources();
    EXPECT_EQ(device.InjectedFailuresLeft(), 0u);
    ASSERT_NE(Fog::GetFogMap(), nullptr);
    EXPECT_TRUE(Fog::GetFogMap()->IsComplete());
    Fog::ReleaseResources();
    EXPECT_EQ(Fog::GetFogMap(), nullptr);
    EXPECT_EQ(device.VideoMemoryUsed(), before) << "nothing made on the way is left";
    UseResetCallback(nullptr);
}

TEST_F(FogCache, TheSameKeyGivesTheSameMeshAndANewVersionDrapesOutlinesAndAreasOnly)
{
    Fog::eFogArea triangle;
    triangle.centre = {0, 0};
    triangle.edges = {{{-40, -40}, {40, -40}}, {{40, -40}, {0, 40}}, {{0, 40}, {-40, -40}}};
    enum eKind { Fan, Outline, Area };
    struct Step
    {
        eKind kind;
        uint32_t low, high;
        uint16_t version;
        bool sameMeshAsBefore;
        int drapes; // after the step
        size_t cached;
    } steps[] = {
        {Fan, 1, 0, 0, false, 0, 1},     {Fan, 1, 0, 0, true, 0, 1},      {Fan, 1, 0, 7, true, 0, 1},
        {Outline, 1, 1, 0, false, 1, 2}, {Outline, 1, 1, 0, true, 1, 2},  {Outline, 1, 1, 3, true, 2, 3 - 1},
        {Area, 2, 1, 5, false, 3, 3},    {Area, 2, 1, 5, true, 3, 3},     {Area, 2, 1, 6, true, 4, 3},
        {Fan, 0, 1, 0, false, 4, 4},
    };
    std::map<uint64_t, ePolyMesh*> meshes;
    for (const Step& s : steps) {
        const uint64_t key = Fog::VisorKey(s.low, s.high);
        ePolyMesh* mesh = nullptr;
        if (s.kind == Area)
            mesh = Fog::GetAreaMesh(key, s.version, Matrix34::Identity, triangle);
        else
            mesh = Fog::GetSectorMesh(key, s.version, Matrix34::Identity, 10 * U, kPi / 2, 1.0f, s.kind == Outline,
                                      12 * U);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(meshes.count(key) && meshes[key] == mesh, s.sameMeshAsBefore) << s.low << "/" << s.high;
        meshes[key] = mesh;
        EXPECT_EQ(g_drapes, s.drapes) << s.low << "/" << s.high << " v" << s.version;
        EXPECT_EQ(Fog::VisorMeshCount(), s.cached);
        // The cache holds the one reference.
        EXPECT_EQ(mesh->GetRefCount(), 1);
    }
    // A fan mesh is the visor format with one sub-mesh blending by maximum.
    ePolyMesh* fan = meshes[Fog::VisorKey(1, 0)];
    EXPECT_EQ(fan->GetVertexFormat(), Fog::kVisorFormat);
    ASSERT_EQ(fan->GetSubMeshes().size(), 1u);
    EXPECT_EQ(fan->GetSubMeshes()[0].material->GetBlendMode(), eMaterial::BlendMax);
    Fog::ClearVisorMeshes();
    EXPECT_EQ(Fog::VisorMeshCount(), 0u);
}

namespace {
constexpr int kSide = 64;

class FogMapGL : public RenderTest::eGLFrameTest
{
protected:
    FogMapGL() : eGLFrameTest(kSide) {}
    void SetUp() override
    {
        eGLFrameTest::SetUp();
        Fog::Reset();
        Fog::r_fogmapSize.value = kSide;
        LoadPostProcessShaders();
        Fog::CreateResources();
        Fog::FogServices().active = [] { return true; };
        Fog::FogServices().mapRect = [](float rect[4]) {
            rect[0] = 0;
            rect[1] = 0;
            rect[2] = 1280;
            rect[3] = 1280;
            return true;
        };
        PrepareFramePipeline();
    }
    void TearDown() override
    {
        DestroyFramePipeline();
        MaterialServices() = eMaterialServices();
        Fog::Reset();
        ReleasePostProcessShaders();
        Fog::r_fogmapSize.value = 2048;
        eGLFrameTest::TearDown();
    }
    void QueueVisor(ePolyMesh* mesh, const Matrix34& placement)
    {
        ePrimitive* primitive = Make(LayerFogOfWar, mesh, mesh->GetSubMeshes()[0].material, 0x04,
                                     mesh->GetSubMeshes()[0].info->triangleCount, Fog::kVisorFormat);
        primitive->world = placement;
        primitive->Submit(GetFramePipeline());
    }
    // The fog map over the back buffer (the fog layer left its own target current).
    void ShowFogMap()
    {
        GetFramePipeline().Activate(true);
        gpu->wrapper->SetRenderState(Gfx::RS_ZENABLE, 0);
        gpu->wrapper->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
        gpu->Begin(0xFF0000FF, Gfx::TA_TEXTURE);
        gpu->DrawTexture(Fog::GetFogMap()->Current()->GetDXTexture(), kSide);
    }
    // The fog map's brightness (red) where the texture matrix puts the world point.
    int FogAt(float x, float y)
    {
        float rows[16];
        Fog::FogTextureMatrix(rows);
        const float u = rows[0] * x + rows[1] * y + rows[3];
        const float v = rows[4] * x + rows[5] * y + rows[7];
        return int(gpu->Pixel(std::clamp(int(u * kSide), 0, kSide - 1), std::clamp(int(v * kSide), 0, kSide - 1)) >>
                       16 &
                   0xFF);
    }
};
} // namespace

TEST_F(FogMapGL, AVisorOpensTheFogWhereItLooksAndLeavesTheRestDark)
{
    ASSERT_NE(Fog::GetFogMap(), nullptr);
    ASSERT_TRUE(Fog::GetFogMap()->IsComplete());
    // A quarter-circle visor of 15 metres at (640, 640) looking along +x.
    ePolyMesh* visor =
        Fog::GetSectorMesh(Fog::VisorKey(1, 0), 0, Matrix34::Identity, 15 * U, kPi / 2, 1.0f, false, 15 * U);
    Matrix34 placement = Matrix34::Identity;
    placement.T = {640, 640, 0};
    QueueVisor(visor, placement);
    DrawFramePipeline();
    ShowFogMap();
    EXPECT_GT(FogAt(640 + 150, 640), 200) << "ahead of the visor";
    EXPECT_LT(FogAt(640 - 150, 640), 20) << "behind it";
    EXPECT_LT(FogAt(640 + 150, 640 + 250), 20) << "beside its cone";
    EXPECT_LT(FogAt(100, 1200), 5) << "far away";
    // Without work the map keeps its last contents.
    Fog::FogServices().active = [] { return false; };
    DrawFramePipeline();
    ShowFogMap();
    EXPECT_GT(FogAt(640 + 150, 640), 200) << "kept";
}

// The border of a full-circle visor is a circle for every exponent, never a
// bent sector with a slit from its centre.
TEST_F(FogMapGL, AFullCircleOutlineIsACircleForEveryExponent)
{
    static float s_nearest;
    Fog::FogServices().drapeMesh = [](ePolyMesh& mesh, const Matrix34&, float) {
        const uint8_t* vertices = static_cast<const uint8_t*>(mesh.LockVertices(eVideoMesh::LockRead, 0, 0));
        ASSERT_NE(vertices, nullptr);
        for (int32_t i = 0; i < mesh.GetVertexCount(); ++i) {
            const float* p = reinterpret_cast<const float*>(vertices + size_t(i) * size_t(mesh.GetVertexStride()));
            s_nearest = std::min(s_nearest, std::hypot(p[0], p[1]));
        }
        mesh.UnlockVertices();
    };
    uint32_t key = 0;
    for (const float exponent : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(exponent);
        s_nearest = 1e30f;
        ASSERT_NE(Fog::GetSectorMesh(Fog::VisorKey(++key, 1), 0, Matrix34::Identity, 10 * U, 2 * kPi, exponent, true,
                                     10 * U),
                  nullptr);
        EXPECT_GT(s_nearest, 8 * U) << "every point of the border lies near the circle";
    }
}

TEST_F(FogMapGL, AFullCircleVisorWithABentEdgeOpensTheFogAllRound)
{
    ePolyMesh* visor =
        Fog::GetSectorMesh(Fog::VisorKey(2, 0), 0, Matrix34::Identity, 15 * U, 2 * kPi, 2.0f, false, 15 * U);
    Matrix34 placement = Matrix34::Identity;
    placement.T = {640, 640, 0};
    QueueVisor(visor, placement);
    DrawFramePipeline();
    ShowFogMap();
    for (const auto& [dx, dy] : {std::pair<float, float>{150, 0}, {-150, 0}, {0, 150}, {0, -150}, {100, 100},
                                 {-100, -100}})
        EXPECT_GT(FogAt(640 + dx, 640 + dy), 200) << dx << " " << dy;
    EXPECT_LT(FogAt(100, 1200), 5) << "far away";
}

namespace {

// Brute-force coverage: the triangles of a visor mesh against the region the
// visor sees, on a grid, away from the region's border by the margin.
struct eCoverage
{
    int holes = 0, spills = 0, inside = 0;
};

bool InTriangle(const Fog::eVisorVertex& a, const Fog::eVisorVertex& b, const Fog::eVisorVertex& c, float x, float y)
{
    // A triangle without area covers nothing.
    if (std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) < 1e-3f)
        return false;
    // Signed distances to the three sides; a point on a shared side counts for both triangles.
    auto side = [&](const Fog::eVisorVertex& p, const Fog::eVisorVertex& q) {
        const float l = std::hypot(q.x - p.x, q.y - p.y);
        return l > 0 ? ((q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x)) / l : 0.0f;
    };
    const float d[3] = {side(a, b), side(b, c), side(c, a)}, eps = 0.001f;
    const bool negative = d[0] < -eps || d[1] < -eps || d[2] < -eps;
    const bool positive = d[0] > eps || d[1] > eps || d[2] > eps;
    return !(negative && positive);
}

bool Covered(const Fog::eVisorGeometry& g, float x, float y)
{
    for (size_t i = 0; i + 2 < g.indices.size(); i += 3)
        if (InTriangle(g.vertices[g.indices[i]], g.vertices[g.indices[i + 1]], g.vertices[g.indices[i + 2]], x, y))
            return true;
    return false;
}

// sees(x, y) gives the signed distance to the region's border (positive inside).
template <class Sees> eCoverage Rasterise(const Fog::eVisorGeometry& g, float extent, float step, float margin, Sees sees)
{
    eCoverage result;
    for (float y = -extent; y <= extent; y += step)
        for (float x = -extent; x <= extent; x += step) {
            const float d = sees(x, y);
            if (std::fabs(d) < margin)
                continue;
            const bool covered = Covered(g, x, y);
            result.inside += d > 0;
            result.holes += d > 0 && !covered;
            result.spills += d < 0 && covered;
        }
    return result;
}

} // namespace

TEST(FogOfWar, FansCoverWhatTheVisorSeesOnABruteForceGrid)
{
    struct Case
    {
        float nearRange, angle, farRange;
    } cases[] = {
        {20 * U, 2 * kPi, 20 * U}, {20 * U, kPi / 2, 20 * U}, {15 * U, kPi / 3, 25 * U},
        {7.3f * U, 3.0f, 7.3f * U}, {20 * U, 2 * kPi, 31 * U}, {40 * U, 0.2f, 44 * U},
    };
    for (const Case& c : cases) {
        Fog::eVisorGeometry g;
        Fog::BuildFan(c.nearRange, c.angle, 1.0f, c.farRange, g);
        const float reach = std::max(c.nearRange, c.farRange), half = c.angle / 2;
        const eCoverage coverage = Rasterise(g, reach + 2 * U, U / 3, 0.3f * U, [&](float x, float y) {
            const float r = std::sqrt(x * x + y * y);
            float d = reach - r;
            if (half < kPi) {
                // Distance to the nearer straight edge, outside when off the cone.
                const float off = std::fabs(std::atan2(y, x)) - half;
                d = std::min(d, -r * std::sin(std::clamp(off, -kPi / 2, kPi / 2)));
            }
            return d;
        });
        EXPECT_GT(coverage.inside, 0);
        EXPECT_EQ(coverage.holes, 0) << c.nearRange / U << " " << c.angle << " " << c.farRange / U;
        EXPECT_EQ(coverage.spills, 0) << c.nearRange / U << " " << c.angle << " " << c.farRange / U;
    }
}

TEST(FogOfWar, AreasCoverTheirPolygonOnABruteForceGrid)
{
    // An irregular convex pentagon around a centre off its middle.
    const std::vector<Vector2> corners = {{-9 * U, -7 * U}, {11 * U, -8 * U}, {13 * U, 5 * U}, {2 * U, 12 * U},
                                          {-10 * U, 4 * U}};
    Fog::eFogArea area;
    area.centre = {1.5f * U, 0.5f * U};
    for (size_t i = 0; i < corners.size(); ++i)
        area.edges.push_back({corners[i], corners[(i + 1) % corners.size()]});
    Fog::eVisorGeometry g;
    Fog::BuildArea(area, g);
    ExpectIndicesInRange(g);
    const eCoverage coverage = Rasterise(g, 15 * U, U / 4, 0.2f * U, [&](float x, float y) {
        float d = 1e30f;
        for (const auto& [p, q] : area.edges) {
            const float ex = q.x - p.x, ey = q.y - p.y, l = std::sqrt(ex * ex + ey * ey);
            d = std::min(d, (ex * (y - p.y) - ey * (x - p.x)) / l); // counter-clockwise: inside is left
        }
        return d;
    });
    EXPECT_GT(coverage.inside, 0);
    EXPECT_EQ(coverage.holes, 0);
    EXPECT_EQ(coverage.spills, 0);
}

namespace {
// The vertex count of a circle visor of reach r counted ring by ring; -1 when
// a ring's segment count sits too near a whole number to count safely.
long CircleVertexCount(float r)
{
    long count = 1; // the centre
    const int steps = int(std::ceil(r / (2 * U)));
    for (int i = 0; i <= steps; ++i) {
        const double radius = std::max(double(r) - 2.0 * U * i, 0.1 * U);
        const double segments = 2 * 3.14159265358979 * radius / (2 * U);
        if (std::fabs(segments - std::round(segments)) < 0.001)
            return -1;
        count += std::max(1L, long(std::floor(segments))) + 1;
    }
    return count;
}
} // namespace

TEST(FogOfWar, AVisorOfExactlySixtyFiveThousandFiveHundredThirtySixVerticesIsWholeAndTheNextLargerIsCut)
{
    // The first reach whose circle counts exactly 65,536 vertices, then the first one counting more
    // (65,537 there: a thousandth of a metre further).
    float whole = 0, larger = 0;
    long largerCount = 0;
    for (int k = 287000; k < 288500 && !larger; ++k) {
        const float r = float(k) * 0.001f * U;
        const long count = CircleVertexCount(r);
        if (!whole && count == 65536)
            whole = r;
        else if (whole && count > 65536)
            larger = r, largerCount = count;
    }
    EXPECT_EQ(largerCount, 65537);
    ASSERT_GT(whole, 0.0f);
    ASSERT_GT(larger, 0.0f);
    for (const float reach : {whole, larger}) {
        TestSupport::LogCapture log;
        Fog::eVisorGeometry g;
        Fog::BuildFan(reach, 2 * kPi, 1.0f, reach, g);
        ExpectIndicesInRange(g);
        int warnings = 0;
        for (const auto& line : log.Lines())
            warnings += line.text.find("Visor mesh reaches 65536 vertices") != std::string::npos;
        if (reach == whole) {
            EXPECT_FALSE(g.truncated);
            EXPECT_EQ(g.vertices.size(), 65536u);
            EXPECT_EQ(*std::max_element(g.indices.begin(), g.indices.end()), 65535);
            EXPECT_EQ(warnings, 0);
        } else {
            EXPECT_TRUE(g.truncated);
            EXPECT_LE(g.vertices.size(), 65536u);
            EXPECT_EQ(warnings, 1);
        }
    }
}

TEST(FogOfWar, ANarrowingVisorEndsEveryRing)
{
    // No angle at all, or a negative one, still gives a finite fan.
    for (const float angle : {0.0f, -0.5f}) {
        Fog::eVisorGeometry g;
        Fog::BuildFan(10 * U, angle, 1.0f, 10 * U, g);
        EXPECT_LE(g.vertices.size(), 2u * 7 + 1) << angle;
        ExpectIndicesInRange(g);
    }
}

TEST_F(FogMapGL, TheDumpSwitchWritesTheFogMapOnceAndClearsItself)
{
    // The dump goes to the game folder: here a folder of this test's own.
    const std::filesystem::path folder = TestSupport::ScratchFolder("fogmap-dump");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    auto dumps = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.path().filename() == "fogmap.tga")
                found.push_back(entry.path());
        return found;
    };
    Fog::dbg_saveFogmap.value = true;
    QueueVisor(Fog::GetSectorMesh(Fog::VisorKey(2, 0), 0, Matrix34::Identity, 10 * U, 2 * kPi, 1.0f, false, 10 * U),
               Matrix34::Identity);
    DrawFramePipeline();
    EXPECT_FALSE(Fog::dbg_saveFogmap.value);
    const std::vector<std::filesystem::path> written = dumps();
    ASSERT_EQ(written.size(), 1u);
    // A Targa file of the map's side.
    std::ifstream in(written[0], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 18u);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, kSide);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, kSide);
    std::filesystem::remove(written[0]);
    DrawFramePipeline();
    EXPECT_TRUE(dumps().empty()) << "once";
    std::filesystem::current_path(previous);
}

namespace {
// A grey textured ground over the map rectangle (what the camera sees), on a
// layer whose materials read the fog map, read back where a world point shows.
class FogGroundGL : public FogMapGL
{
protected:
    void SetUp() override
    {
        FogMapGL::SetUp();
        Fog::FogServices().mapRect = [](float rect[4]) {
            rect[0] = -100;
            rect[1] = -100;
            rect[2] = 100;
            rect[3] = 100;
            return true;
        };
        MaterialServices().applyFogMap = [](bool bind) { Fog::ApplyFogMap(bind); };
        MaterialServices().removeFogMap = [](bool bound) { Fog::RemoveFogMap(bound); };
        fixtures = std::make_unique<RenderTest::eFixtureFolder>("fogground");
        fixtures->Write("grey.tga", RenderTest::QuadrantTga(0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080));
        grey = eRefPtr<eMaterial>::Adopt(eMaterial::FromFile(
            fixtures->Write("grey.mtl", "{material simple {Diffuse \"/fogground/grey\"} {Blend NONE}}"), 1, 3));
        ASSERT_NE(grey.Get(), nullptr);
        struct eGroundVertex
        {
            float x, y, z, nx, ny, nz;
            uint32_t colour;
            float u, v;
        };
        ground = eRefPtr<eVideoMesh>::Adopt(new eVideoMesh());
        ground->Create(0x152, 4, 6);
        const eGroundVertex v[4] = {{-100, -100, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                    {100, -100, 0, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                                    {-100, 100, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1},
                                    {100, 100, 0, 0, 0, 1, 0xFFFFFFFF, 1, 1}};
        std::memcpy(ground->LockVertices(eVideoMesh::LockWrite, 0, 0), v, sizeof v);
        ground->UnlockVertices();
        const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
        std::memcpy(ground->LockIndices(eVideoMesh::LockWrite, 0, 0), pattern, sizeof pattern);
        ground->UnlockIndices();
    }
    void TearDown() override
    {
        grey = nullptr;
        ground = nullptr;
        fixtures.reset();
        FogMapGL::TearDown();
    }
    void QueueGround()
    {
        ePrimitive* primitive = new ePrimitive();
        primitive->layer = LayerGround;
        primitive->SetMesh(ground.Get());
        primitive->SetMaterial(grey.Get());
        primitive->primitiveCount = 2;
        primitive->SetVertexFormat(0x152);
        primitive->stateKey = grey->StateKey(0x40);
        ASSERT_TRUE(primitive->stateKey & eMaterial::KeyFogOfWar);
        grey->PreparePrimitive(*primitive);
        primitive->Submit(GetFramePipeline());
    }
    // The back buffer's red where the perspective camera shows the world point.
    int GroundRed(float x, float y)
    {
        const float* m = PerspectiveCamera.GetViewProjection().m;
        float clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = x * m[0 * 4 + c] + y * m[1 * 4 + c] + m[3 * 4 + c];
        const float u = (clip[0] / clip[3] + 1) / 2, v = (1 - clip[1] / clip[3]) / 2;
        return int(gpu->Pixel(std::clamp(int(u * kSide), 0, kSide - 1), std::clamp(int(v * kSide), 0, kSide - 1)) >>
                       16 &
                   0xFF);
    }
    // The ground's grey darkened by the fog's amount toward its brightness, as far as it is hidden.
    static double Fogged(int seen, double hidden) { return seen * (1 - 0.65 * (1 - 0.65) * hidden); }

    std::unique_ptr<RenderTest::eFixtureFolder> fixtures;
    eRefPtr<eMaterial> grey;
    eRefPtr<eVideoMesh> ground;
};
} // namespace

TEST_F(FogGroundGL, TheGroundReadsTheFogMapWhereTheVisorStandsAndNowhereElse)
{
    // A circle visor off the middle in both axes, one more at the map's corner.
    Matrix34 placement = Matrix34::Identity;
    placement.T = {50, 60, 0};
    QueueVisor(Fog::GetSectorMesh(Fog::VisorKey(2, 0), 0, Matrix34::Identity, 25, 2 * kPi, 1.0f, false, 25), placement);
    placement.T = {100, -100, 0};
    QueueVisor(Fog::GetSectorMesh(Fog::VisorKey(3, 0), 0, Matrix34::Identity, 40, 2 * kPi, 1.0f, false, 40), placement);
    QueueGround();
    DrawFramePipeline();
    const int seen = GroundRed(50, 60);
    EXPECT_GE(seen, 125) << "under the visor the ground keeps its grey";
    EXPECT_NEAR(GroundRed(92, -92), seen, 3) << "at the corner";
    // Mirrored in either axis, or far off, the ground is darkened toward the fog's brightness.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{50, -60}, {-50, 60}, {-50, -60}, {-90, 90}})
        EXPECT_NEAR(GroundRed(x, y), Fogged(seen, 1), 3) << x << ", " << y;
}

TEST_F(FogGroundGL, BeyondTheNearRangeTheGroundIsOnlyPartlyOpenedAndOverlappingBandsDoNotAddUp)
{
    // Seen fully to 30 units, at the full-range opacity (96 of 255) out to 80.
    QueueVisor(Fog::GetSectorMesh(Fog::VisorKey(4, 0), 0, Matrix34::Identity, 30, 2 * kPi, 1.0f, false, 80),
               Matrix34::Identity);
    // A second visor whose far band overlaps the first one's at (-55, 0): the brighter wins, they do not add up.
    Matrix34 placement = Matrix34::Identity;
    placement.T = {-55, -40, 0};
    QueueVisor(Fog::GetSectorMesh(Fog::VisorKey(5, 0), 0, Matrix34::Identity, 10, 2 * kPi, 1.0f, false, 50), placement);
    QueueGround();
    DrawFramePipeline();
    const int seen = GroundRed(0, 8);
    EXPECT_GE(seen, 125);
    EXPECT_NEAR(GroundRed(0, 55), Fogged(seen, 1 - 96 / 255.0), 3) << "beyond the near range";
    EXPECT_NEAR(GroundRed(-55, 0), Fogged(seen, 1 - 96 / 255.0), 3) << "beyond the near range";
    EXPECT_NEAR(GroundRed(-95, 95), Fogged(seen, 1), 3) << "out of sight";
}
