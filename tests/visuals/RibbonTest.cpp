// The ribbon builder: tiles along a polyline with texture coordinates that
// run on across segments, welded corners and closed loops, dropped
// duplicate points, one sub-mesh per sprite with its own material, and the
// poly mesh that takes everything over.
#include "MeshTestSupport.h"

#include "render/eMaterial.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "visuals/eRibbonBuilder.h"

#include <cmath>

using namespace MeshTest;
using ePoint = eShapeArea::ePoint;

namespace {

class Ribbon : public eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        RibbonBuilder::Reset();
        // A 64 x 32 texture whose tile is 16 long and 8 wide.
        sprite = eRefPtr<eSprite>::Adopt(new eSprite());
        sprite->CreateSurface({64, 32}, eSurface::KindPlain, 0);
        sprite->SetRects(eIntRect{0, 0, 16, 8}, eIntRect{0, 0, 16, 8});
    }
    void TearDown() override
    {
        RibbonBuilder::Reset();
        Visuals::r_shapeSpriteScale.value = Visuals::r_shapeSpriteScale.Default();
        sprite.Reset();
        eMeshFixture::TearDown();
    }

    static std::vector<ePoint> Line(std::initializer_list<Vector2> points, uint32_t colour = 0xFFFFFFFFu)
    {
        std::vector<ePoint> out;
        for (const Vector2& p : points)
            out.push_back({p.x, p.y, 7.0f, colour});
        return out;
    }
    static bool At(const RibbonBuilder::eVertex& v, float x, float y)
    {
        return std::fabs(v.x - x) < 1e-4f && std::fabs(v.y - y) < 1e-4f && v.z == 0.0f;
    }

    eRefPtr<eSprite> sprite;
};

} // namespace

TEST_F(Ribbon, TilesRepeatAlongTheLineAndRunOnAcrossSegments)
{
    RibbonBuilder::SetSprite(sprite.Get());
    std::vector<ePoint> line = Line({{0, 0}, {40, 0}, {40, 16}});
    line[0].colour = 0xFF0000FFu;
    line[1].colour = 0xFF00FF00u;
    RibbonBuilder::AddStrip(line, false);
    const std::vector<RibbonBuilder::eVertex>& v = RibbonBuilder::Vertices();
    // Two and a half tiles along the first segment, one along the second.
    ASSERT_EQ(v.size(), 16u);
    ASSERT_EQ(RibbonBuilder::Indices().size(), 24u);
    const float starts[3] = {0, 16, 32}, lengths[3] = {16, 16, 8};
    for (int t = 0; t < 3; ++t) {
        const RibbonBuilder::eVertex* q = &v[size_t(t) * 4];
        // The ribbon lies to the right of the line (below it here).
        EXPECT_TRUE(At(q[0], starts[t], 0) && At(q[1], starts[t], -8)) << t;
        // (The last tile's far corner moves to the weld with the next segment.)
        EXPECT_TRUE(At(q[2], starts[t] + lengths[t], 0) && (t == 2 || At(q[3], starts[t] + lengths[t], -8))) << t;
        EXPECT_EQ(q[0].u, 0.0f);
        EXPECT_EQ(q[2].u, lengths[t] / 64.0f);
        EXPECT_TRUE(q[0].v == 0.25f && q[1].v == 0.0f && q[2].v == 0.25f && q[3].v == 0.0f);
        EXPECT_TRUE(q[0].colour == 0xFF0000FFu && q[1].colour == 0xFF0000FFu);
        EXPECT_TRUE(q[2].colour == 0xFF00FF00u && q[3].colour == 0xFF00FF00u);
    }
    const std::vector<uint16_t>& indices = RibbonBuilder::Indices();
    EXPECT_EQ(std::vector<uint16_t>(indices.begin() + 6, indices.begin() + 12),
              (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
    // The second segment's tile starts half a tile into the texture, and its
    // first edge is welded to the corner's last one.
    const RibbonBuilder::eVertex* turn = &v[12];
    EXPECT_EQ(turn[0].u, 8.0f / 64.0f);
    EXPECT_EQ(turn[2].u, 24.0f / 64.0f);
    EXPECT_TRUE(At(turn[0], 40, 0) && At(v[10], 40, 0));
    EXPECT_TRUE(At(turn[1], 44, -4) && At(v[11], 44, -4));
}

TEST_F(Ribbon, CentredRibbonsSpreadAcrossTheLine)
{
    Visuals::r_shapeSpriteScale.value = 2.0f;
    RibbonBuilder::SetSprite(sprite.Get());
    RibbonBuilder::AddStrip(Line({{0, 0}, {0, 32}}), true);
    const std::vector<RibbonBuilder::eVertex>& v = RibbonBuilder::Vertices();
    // A tile of 32 by 16 going north: from x = -8 to 8.
    ASSERT_EQ(v.size(), 4u);
    EXPECT_TRUE(At(v[0], -8, 0) && At(v[1], 8, 0) && At(v[2], -8, 32) && At(v[3], 8, 32));
    EXPECT_EQ(v[0].v, 0.5f);
}

TEST_F(Ribbon, AClosedLoopWeldsItsEndsAndDuplicatePointsMakeNoTiles)
{
    RibbonBuilder::SetSprite(sprite.Get());
    RibbonBuilder::AddStrip(Line({{0, 0}, {16, 0}, {16, 0.000001f}, {16, 16}, {0, 16}, {0, 0}}), true);
    const std::vector<RibbonBuilder::eVertex>& v = RibbonBuilder::Vertices();
    // Four sides of one tile each: the repeated corner added nothing.
    ASSERT_EQ(v.size(), 16u);
    for (size_t n = 4; n < 16; n += 4) {
        EXPECT_TRUE(At(v[n], v[n - 2].x, v[n - 2].y)) << n;
        EXPECT_TRUE(At(v[n + 1], v[n - 1].x, v[n - 1].y)) << n;
    }
    EXPECT_TRUE(At(v[14], v[0].x, v[0].y));
    EXPECT_TRUE(At(v[15], v[1].x, v[1].y));
    // The first corner lies halfway between the two edges' corners.
    EXPECT_TRUE(At(v[0], 2, 2));
    EXPECT_TRUE(At(v[1], -2, -2));
}

TEST_F(Ribbon, ALineLongerThanSixteenBitIndicesReachStopsInsteadOfWrapping)
{
    RibbonBuilder::SetSprite(sprite.Get());
    // 16,384 tiles of 16 fill 65,536 vertices exactly; the line asks for six more.
    RibbonBuilder::AddStrip(Line({{0, 0}, {16.0f * 16390, 0}}), false);
    const std::vector<RibbonBuilder::eVertex>& v = RibbonBuilder::Vertices();
    const std::vector<uint16_t>& indices = RibbonBuilder::Indices();
    ASSERT_EQ(v.size(), 65536u);
    ASSERT_EQ(indices.size(), 16384u * 6);
    // Each tile's indices name its own four vertices.
    for (size_t tile = 0; tile < 16384; tile += 1021)
        EXPECT_EQ(indices[tile * 6], tile * 4) << tile;
    EXPECT_EQ(indices.back(), 65535);
    EXPECT_TRUE(At(v.back(), 16.0f * 16384, -8));
    // Nothing more fits.
    RibbonBuilder::AddStrip(Line({{0, 50}, {16, 50}}), false);
    EXPECT_EQ(v.size(), 65536u);
}

TEST_F(Ribbon, EachSpriteGetsASubMeshAndTheMeshTakesEverything)
{
    eRefPtr<ePolyMesh> nothing = eRefPtr<ePolyMesh>::Adopt(RibbonBuilder::BuildMesh());
    EXPECT_TRUE(nothing->GetSubMeshes().empty());
    EXPECT_EQ(nothing->GetVertexCount(), 0);
    EXPECT_EQ(nothing->GetIndexCount(), 0);

    eRefPtr<eSprite> other = eRefPtr<eSprite>::Adopt(new eSprite());
    other->CreateSurface({32, 32}, eSurface::KindPlain, 0);
    other->SetRects(eIntRect{0, 0, 32, 32}, eIntRect{0, 0, 32, 32});
    RibbonBuilder::SetSprite(sprite.Get());
    RibbonBuilder::AddStrip(Line({{0, 0}, {32, 0}}), false);
    RibbonBuilder::AddStrip(Line({{0, 50}, {16, 50}}), false);
    RibbonBuilder::SetSprite(other.Get());
    // Without a strip since the last sprite nothing closes.
    RibbonBuilder::SetSprite(other.Get());
    RibbonBuilder::AddStrip(Line({{0, 100}, {64, 100}}), false);
    const std::vector<RibbonBuilder::eVertex> vertices = RibbonBuilder::Vertices();
    const std::vector<uint16_t> indices = RibbonBuilder::Indices();
    eRefPtr<ePolyMesh> mesh = eRefPtr<ePolyMesh>::Adopt(RibbonBuilder::BuildMesh());
    EXPECT_TRUE(RibbonBuilder::Vertices().empty());
    EXPECT_TRUE(RibbonBuilder::Indices().empty());
    EXPECT_EQ(mesh->GetVertexFormat(), RibbonBuilder::kVertexFormat);
    EXPECT_EQ(mesh->GetVertexStride(), 24);
    ASSERT_EQ(mesh->GetSubMeshes().size(), 2u);
    const eMultiMesh::eSMInfo& first = *mesh->GetSubMeshes()[0].info;
    const eMultiMesh::eSMInfo& second = *mesh->GetSubMeshes()[1].info;
    EXPECT_TRUE(first.format == 0x142u && first.flags == MeshFile::SubMeshNoOption1);
    EXPECT_TRUE(first.firstTriangle == 0 && first.triangleCount == 6 && first.firstVertex == 0 && first.vertexSpan == 12);
    EXPECT_TRUE(second.firstTriangle == 6 && second.triangleCount == 4 && second.firstVertex == 12 &&
                second.vertexSpan == 8);
    for (size_t s = 0; s < 2; ++s) {
        const Render::eMaterial* material = mesh->GetSubMeshes()[s].material;
        ASSERT_NE(material, nullptr);
        EXPECT_NE(material, (s == 0 ? sprite : other)->GetMaterial());
        EXPECT_EQ(material->GetVertexType(), Render::eMaterial::VertexPlain);
        EXPECT_EQ(material->GetSurface(0), (s == 0 ? sprite : other)->GetMaterial()->GetSurface(0));
    }
    EXPECT_EQ(sprite->GetMaterial()->GetVertexType(), eSprite::kMaterialVertexType);
    const std::vector<uint8_t> bytes = Vertices(*mesh);
    ASSERT_EQ(bytes.size(), vertices.size() * 24);
    EXPECT_EQ(std::memcmp(bytes.data(), vertices.data(), bytes.size()), 0);
    const uint16_t* stored = mesh->LockIndices(eVideoMesh::LockRead, 0, 0);
    EXPECT_TRUE(std::equal(indices.begin(), indices.end(), stored));
    mesh->UnlockIndices();
}
