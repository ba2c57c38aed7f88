// Mesh decals on the recording device: the cut patch against the area the
// test works out, the seed and flood fill over facing connected triangles,
// fading, ids, removal with compaction, room made by the oldest entries and
// the refusal of a cast too big for 16-bit indices.
#include "DecalTestSupport.h"

#include "core/eConsoleVar.h"
#include "visuals/eMeshDecals.h"

using namespace DecalTest;
using MeshTest::MeshRef;

namespace {

class MeshDecal : public MeshTest::eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        bone = eRefPtr<eBone>::Adopt(new eBone());
        bone->SetNameTag(eTag("arm"));
        sprite = MakeSprite(32, 32);
    }
    void TearDown() override
    {
        bone.Reset();
        sprite.Reset();
        Visuals::r_meshDecalNormalThreshold.value = Visuals::r_meshDecalNormalThreshold.Default();
        Visuals::r_meshDecalFadeThreshold.value = Visuals::r_meshDecalFadeThreshold.Default();
        eMeshFixture::TearDown();
    }
    // A cast straight down the bone's z axis, centred at (x, y).
    uint32_t Cast(float x = 0.0f, float y = 0.0f)
    {
        Matrix34 at = Matrix34::Identity;
        at.T = {x, y, 0.0f};
        return eMeshDecalViewPool::CastOnBone(*bone, *sprite, at, 0, false);
    }
    eMeshDecalViewPool& Pool() { return eMeshDecalViewPool::GetForBone(*bone); }
    eMeshDecalView& View() { return *Pool().GetViews().at(0); }
    std::vector<eVertex152> EntryVertices(const eMeshDecalEntry& e)
    {
        return ReadVertices(*View().GetDecalMesh(), e.firstVertex, e.vertexCount);
    }
    std::vector<uint16_t> EntryIndices(const eMeshDecalEntry& e, bool local)
    {
        std::vector<uint16_t> indices = ReadIndices(*View().GetDecalMesh(), e.firstIndex, e.indexCount);
        if (local)
            for (uint16_t& i : indices)
                i = uint16_t(i - e.firstVertex);
        return indices;
    }

    eRefPtr<eBone> bone;
    eRefPtr<eSprite> sprite;
};

} // namespace

TEST(MeshDecalGeometry, PointsOnAnEdgeAreInsideAClockwiseTriangle)
{
    const Vector2 a{0, 0}, b{0, 10}, c{10, 0}; // clockwise with y up
    struct
    {
        Vector2 p;
        bool inside;
    } cases[] = {{{2, 2}, true}, {{0, 5}, true}, {{5, 5}, true}, {{0, 0}, true}, {{6, 6}, false}, {{-1, 1}, false}};
    for (const auto& c0 : cases)
        EXPECT_EQ(IsPointInTriangle2(a, b, c, c0.p), c0.inside) << c0.p.x << " " << c0.p.y;
    // Counter-clockwise corners hold nothing of their interior.
    EXPECT_FALSE(IsPointInTriangle2(a, c, b, {2, 2}));
}

TEST_F(MeshDecal, ACastOnFlatGroundCoversTheSpritesQuadWithItsTexture)
{
    MeshRef ground = MakeFlatGrid(8, 10.0f, -40.0f, -40.0f);
    Hang(*bone, *ground);
    EXPECT_EQ(Cast(3.0f, -2.0f), 1u);
    ASSERT_EQ(Pool().GetViews().size(), 1u);
    ASSERT_EQ(View().GetEntries().size(), 1u);
    const eMeshDecalEntry entry = View().GetEntries()[0];
    const std::vector<eVertex152> vertices = EntryVertices(entry);
    const std::vector<uint16_t> indices = EntryIndices(entry, true);
    // The quad of 32 x 32 around the cast point, cut out of the grid.
    EXPECT_NEAR(ProjectedArea(vertices, indices), 32.0 * 32.0, 1e-2);
    for (const eVertex152& v : vertices) {
        EXPECT_GE(v.position.x, 3.0f - 16.0f - 1e-3f);
        EXPECT_LE(v.position.x, 3.0f + 16.0f + 1e-3f);
        EXPECT_GE(v.position.y, -2.0f - 16.0f - 1e-3f);
        EXPECT_LE(v.position.y, -2.0f + 16.0f + 1e-3f);
        EXPECT_NEAR(v.position.z, 0.0f, 1e-4f);
        // The texture runs across the quad; facing the cast, nothing fades.
        EXPECT_NEAR(v.u, (v.position.x - 3.0f + 16.0f) / 32.0f, 1e-4f);
        EXPECT_NEAR(v.v, (v.position.y + 2.0f + 16.0f) / 32.0f, 1e-4f);
        EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    }
    // Every piece winds as the grid's own triangles (counter-clockwise seen
    // from the cast), so the culling that keeps the grid keeps the decal.
    for (size_t t = 0; t < indices.size(); t += 3) {
        const Vector3 a = vertices[indices[t]].position, b = vertices[indices[t + 1]].position,
                      c = vertices[indices[t + 2]].position;
        EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 1e-4f) << t;
    }
    EXPECT_EQ(View().GetDecalMesh()->GetSubMeshes()[0].info->triangleCount, entry.indexCount / 3);
}

TEST_F(MeshDecal, TheSeedIsTheHighestFacingTriangleAndTheFillKeepsToItsNeighbours)
{
    // A small raised plate over a large ground, not connected to it.
    MeshRef ground = MakeFlatGrid(8, 10.0f, -40.0f, -40.0f);
    MeshRef plate = MakeFlatGrid(2, 5.0f, -5.0f, -5.0f, 5.0f);
    Hang(*bone, *ground);
    Hang(*bone, *plate);
    ASSERT_NE(Cast(), 0u);
    const eMeshDecalEntry entry = View().GetEntries()[0];
    const std::vector<eVertex152> vertices = EntryVertices(entry);
    const std::vector<uint16_t> indices = EntryIndices(entry, true);
    // One entry over both meshes: the ground's seed is its own highest triangle.
    EXPECT_NEAR(ProjectedArea(vertices, indices), 32.0 * 32.0 + 10.0 * 10.0, 1e-2);
    int raised = 0;
    for (const eVertex152& v : vertices)
        raised += std::fabs(v.position.z - 5.0f) < 1e-4f;
    EXPECT_GT(raised, 0);
    for (uint16_t i : indices)
        EXPECT_LT(i, vertices.size());
}

TEST_F(MeshDecal, TrianglesFacingAwayStopTheFillAndTurnedNormalsFade)
{
    // The ground folds down beyond x = 0: a second, steeper slope across the quad.
    struct
    {
        float slope;     // z rises by this per unit of x on x > 0
        float threshold; // r_meshDecalFadeThreshold
    } cases[] = {{1.7320508f, 0.01f}, {1.7320508f, 0.0f}, {1.0f, 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slope);
        bone = eRefPtr<eBone>::Adopt(new eBone());
        Visuals::r_meshDecalFadeThreshold.value = c.threshold;
        MeshRef ground = MakeGrid(8, 10.0f, -40.0f, -40.0f, [&](float x, float) { return x > 0 ? x * c.slope : 0.0f; });
        Hang(*bone, *ground);
        ASSERT_NE(Cast(), 0u);
        const eMeshDecalEntry entry = View().GetEntries()[0];
        const std::vector<eVertex152> vertices = EntryVertices(entry);
        const float nz = 1.0f / std::sqrt(1.0f + c.slope * c.slope);
        float w = c.threshold > 0 ? (nz - c.threshold) / (1.0f - c.threshold) : 1.0f;
        w = c.threshold > 0 ? std::clamp(w * w, 0.0f, 1.0f) : 1.0f;
        int sloped = 0;
        for (const eVertex152& v : vertices) {
            if (v.position.x > 1e-3f) {
                ++sloped;
                EXPECT_EQ(v.colour >> 24, uint32_t(uint8_t(w * 255.0f))) << v.position.x;
            } else if (v.position.x < -1e-3f) {
                EXPECT_EQ(v.colour >> 24, 255u);
            }
        }
        EXPECT_GT(sloped, 0);
    }

    // Turned down (clockwise from above), the far half never joins.
    bone = eRefPtr<eBone>::Adopt(new eBone());
    MeshRef left = MakeFlatGrid(4, 10.0f, -40.0f, -40.0f);
    MeshRef right = MakeGrid(4, 10.0f, 0.0f, -40.0f, [](float, float) { return 0.0f; }, true);
    std::vector<Vector3> positions;
    Hang(*bone, *left);
    Hang(*bone, *right);
    Visuals::r_meshDecalFadeThreshold.value = 0.01f;
    Matrix34 at = Matrix34::Identity;
    at.T = {-8.0f, -8.0f, 0.0f};
    ASSERT_NE(eMeshDecalViewPool::CastOnBone(*bone, *sprite, at, 0, false), 0u);
    const eMeshDecalEntry entry = View().GetEntries()[0];
    const std::vector<eVertex152> vertices = EntryVertices(entry);
    for (const eVertex152& v : vertices)
        EXPECT_LE(v.position.x, 1e-3f);
    // The quad [-24, 8] x [-24, 8] over the facing grid [-40, 0] x [-40, 0].
    EXPECT_NEAR(ProjectedArea(vertices, EntryIndices(entry, true)), 24.0 * 24.0, 1e-2);
}

TEST_F(MeshDecal, NothingUnderTheSpriteOrASingularMatrixCastsNothing)
{
    MeshRef ground = MakeFlatGrid(2, 10.0f, 100.0f, 100.0f);
    Hang(*bone, *ground);
    EXPECT_EQ(Cast(), 0u);
    EXPECT_EQ(Pool().GetNextId(), 1u);
    EXPECT_TRUE(View().GetEntries().empty());

    // A sprite without area covers nothing, whatever lies under it.
    eRefPtr<eBone> covered = eRefPtr<eBone>::Adopt(new eBone());
    MeshRef under = MakeFlatGrid(4, 10.0f, -20.0f, -20.0f);
    Hang(*covered, *under);
    eRefPtr<eSprite> thin = MakeSprite(0, 32);
    EXPECT_EQ(eMeshDecalViewPool::CastOnBone(*covered, *thin, Matrix34::Identity, 0, false), 0u);
    EXPECT_EQ(eMeshDecalViewPool::CastOnBone(*covered, *sprite, Matrix34::Identity, 0, false), 1u);

    TestSupport::LogCapture log;
    Matrix34 flat = Matrix34::Identity;
    flat.Z = Vector3::Zero;
    EXPECT_EQ(eMeshDecalViewPool::CastOnBone(*bone, *sprite, flat, 0, false), 0u);
    EXPECT_TRUE(log.Contains("Invalid mesh decal matrix, casting on bone 'arm'"));
    EXPECT_EQ(Pool().GetNextId(), 1u);
}

TEST_F(MeshDecal, TheBonesPoolHangsTwiceAndSortsItsViewsByOrder)
{
    eMeshDecalViewPool& pool = Pool();
    ASSERT_EQ(bone->GetViews().size(), 2u);
    EXPECT_EQ(bone->GetViews()[0].view, &pool);
    EXPECT_EQ(bone->GetViews()[0].level, 0);
    EXPECT_EQ(bone->GetViews()[1].level, 1);
    EXPECT_EQ(bone->GetViews()[1].fallback, 0);
    EXPECT_EQ(&Pool(), &pool);
    EXPECT_EQ(pool.GetType(), eView::TypeMeshDecalPool);

    MeshRef ground = MakeFlatGrid(8, 10.0f, -40.0f, -40.0f);
    Hang(*bone, *ground);
    Matrix34 at = Matrix34::Identity;
    EXPECT_EQ(pool.Cast(*sprite, at, 5, false), 1u);
    EXPECT_EQ(pool.Cast(*sprite, at, 2, false), 2u);
    EXPECT_EQ(pool.Cast(*sprite, at, 5, false), 3u);
    eRefPtr<eSprite> other = MakeSprite(32, 32);
    EXPECT_EQ(pool.Cast(*other, at, 5, false), 4u);
    // By texture, the untextured sprites match the first view of order 5.
    EXPECT_EQ(pool.Cast(*other, at, 5, true), 5u);
    ASSERT_EQ(pool.GetViews().size(), 3u);
    EXPECT_EQ(pool.GetViews()[0]->GetOrder(), 2);
    EXPECT_EQ(pool.GetViews()[1]->GetOrder(), 5);
    EXPECT_EQ(pool.GetViews()[1]->GetEntries().size(), 3u);
    EXPECT_EQ(pool.GetViews()[2]->GetEntries().size(), 1u);
    EXPECT_EQ(pool.GetViews()[1]->GetOwner(), bone.Get());

    // The id after -1 is 1, never 0.
    pool.SetNextId(0xFFFFFFFFu);
    EXPECT_EQ(pool.Cast(*sprite, at, 2, false), 0xFFFFFFFFu);
    EXPECT_EQ(pool.GetNextId(), 1u);
}

TEST_F(MeshDecal, RemovingTheMiddleEntryPacksTheLastBehindTheFirst)
{
    MeshRef ground = MakeFlatGrid(8, 10.0f, -40.0f, -40.0f);
    Hang(*bone, *ground);
    ASSERT_EQ(Cast(-10, 0), 1u);
    ASSERT_EQ(Cast(0, 0), 2u);
    ASSERT_EQ(Cast(12, 5), 3u);
    const eMeshDecalEntry first = View().GetEntries()[0], third = View().GetEntries()[2];
    const std::vector<eVertex152> thirdVertices = EntryVertices(third);
    const std::vector<uint16_t> thirdIndices = EntryIndices(third, true);
    const std::vector<eVertex152> firstVertices = EntryVertices(first);

    eMeshDecalViewPool::RemoveFromBone(*bone, 2);
    EXPECT_TRUE(View().IsDirty());
    EXPECT_EQ(View().GetEntries().size(), 3u); // marked only
    Pool().Render(nullptr, Matrix34::Identity);
    EXPECT_FALSE(View().IsDirty());
    ASSERT_EQ(View().GetEntries().size(), 2u);
    const eMeshDecalEntry kept = View().GetEntries()[0], moved = View().GetEntries()[1];
    EXPECT_EQ(kept.id, 1u);
    EXPECT_EQ(kept.firstVertex, 0);
    EXPECT_EQ(moved.id, 3u);
    EXPECT_EQ(moved.firstVertex, first.vertexCount);
    EXPECT_EQ(moved.firstIndex, first.indexCount);
    const eMeshDecalMesh& mesh = *View().GetDecalMesh();
    EXPECT_EQ(mesh.usedVertices, first.vertexCount + third.vertexCount);
    EXPECT_EQ(mesh.usedIndices, first.indexCount + third.indexCount);
    EXPECT_EQ(mesh.GetSubMeshes()[0].info->triangleCount, mesh.usedIndices / 3);
    // Both sets of triangles still draw what they drew.
    EXPECT_EQ(EntryIndices(moved, true), thirdIndices);
    const std::vector<eVertex152> after = EntryVertices(moved);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(std::memcmp(&after[i], &thirdVertices[i], 36), 0) << i;
    const std::vector<eVertex152> firstAfter = EntryVertices(kept);
    EXPECT_EQ(std::memcmp(firstAfter.data(), firstVertices.data(), firstVertices.size() * 36), 0);
}

TEST_F(MeshDecal, RoomComesFromTheOldestEntriesAndAnOversizedCastIsRefused)
{
    MeshRef ground = MakeFlatGrid(8, 10.0f, -40.0f, -40.0f);
    Hang(*bone, *ground);
    ASSERT_EQ(Cast(), 1u);
    ASSERT_EQ(Cast(), 2u);
    ASSERT_EQ(Cast(), 3u);
    eMeshDecalView& view = View();
    const eMeshDecalEntry one = view.GetEntries()[0];
    const int32_t used = view.GetDecalMesh()->usedVertices;

    // A cast that alone passes the limits would wrap the 16-bit indices: refused, nothing removed.
    EXPECT_FALSE(view.MakeRoom(eMeshDecalMesh::kMaxVertices + 1, 3));
    EXPECT_FALSE(view.MakeRoom(3, eMeshDecalMesh::kMaxIndices + 3));
    EXPECT_EQ(view.GetEntries().size(), 3u);

    // Just over the vertex limit: the oldest entry alone goes.
    EXPECT_TRUE(view.MakeRoom(eMeshDecalMesh::kMaxVertices - used + 1, 3));
    ASSERT_EQ(view.GetEntries().size(), 2u);
    EXPECT_EQ(view.GetEntries()[0].id, 2u);
    EXPECT_EQ(view.GetDecalMesh()->usedVertices, used - one.vertexCount);
    // Over the index limit by more than two entries: all go.
    EXPECT_TRUE(view.MakeRoom(3, eMeshDecalMesh::kMaxIndices));
    EXPECT_TRUE(view.GetEntries().empty());
    EXPECT_EQ(view.GetDecalMesh()->usedIndices, 0);

    // A cast of the whole limit still fits an empty view.
    EXPECT_TRUE(view.MakeRoom(eMeshDecalMesh::kMaxVertices, eMeshDecalMesh::kMaxIndices));
}

TEST_F(MeshDecal, ACastTooBigForSixteenBitIndicesIsRefusedAndRemovesNothing)
{
    // A ground far off takes a first decal; seven dense plates under the origin
    // (about 10,200 cut points each) give a cast of more vertices together
    // than 16-bit indices reach.
    MeshRef far = MakeFlatGrid(4, 10.0f, 980.0f, 980.0f);
    Hang(*bone, *far);
    std::vector<MeshRef> plates;
    for (int i = 0; i < 7; ++i) {
        plates.push_back(MakeFlatGrid(100, 0.32f, -16.0f, -16.0f, float(i)));
        Hang(*bone, *plates.back());
    }
    ASSERT_EQ(Cast(1000.0f, 1000.0f), 1u);
    const eMeshDecalEntry first = View().GetEntries()[0];

    EXPECT_EQ(Cast(), 0u);
    EXPECT_EQ(Pool().GetNextId(), 2u);
    ASSERT_EQ(View().GetEntries().size(), 1u);
    EXPECT_EQ(View().GetEntries()[0].id, 1u);
    EXPECT_EQ(View().GetDecalMesh()->usedVertices, first.vertexCount);
    EXPECT_EQ(View().GetDecalMesh()->usedIndices, first.indexCount);
    EXPECT_EQ(Cast(1000.0f, 1000.0f), 2u);
}

TEST_F(MeshDecal, ACopiedPoolCastsOnItsOwnGeometryAndKeepsTheIds)
{
    MeshRef ground = MakeFlatGrid(8, 10.0f, -40.0f, -40.0f);
    Hang(*bone, *ground);
    ASSERT_EQ(Cast(-10, 0), 1u);
    ASSERT_EQ(Cast(10, 0), 2u);
    eRefPtr<eResource> copied = eRefPtr<eResource>::Adopt(Pool().Acquire(eResource::AcquireCopy));
    eMeshDecalViewPool& copy = static_cast<eMeshDecalViewPool&>(*copied);
    ASSERT_NE(&copy, &Pool());
    EXPECT_EQ(copy.GetNextId(), 3u);
    ASSERT_EQ(copy.GetViews().size(), 1u);
    eMeshDecalView& view = *copy.GetViews()[0];
    EXPECT_NE(&view, &View());
    EXPECT_NE(view.GetDecalMesh(), View().GetDecalMesh());
    ASSERT_EQ(view.GetEntries().size(), 2u);

    // On a bone of its own: removing and casting on the copy leaves the source as it was.
    eRefPtr<eBone> other = eRefPtr<eBone>::Adopt(new eBone());
    Hang(*other, *ground);
    copy.AddRef();
    other->AttachView(&copy, 0, 0);
    const int32_t used = View().GetDecalMesh()->usedVertices;
    const std::vector<eVertex152> before = EntryVertices(View().GetEntries()[1]);
    copy.RemoveById(1);
    Matrix34 at = Matrix34::Identity;
    EXPECT_EQ(copy.Cast(*sprite, at, 0, false), 3u);
    EXPECT_EQ(view.GetEntries().size(), 2u);
    EXPECT_EQ(View().GetEntries().size(), 2u);
    EXPECT_EQ(View().GetDecalMesh()->usedVertices, used);
    const std::vector<eVertex152> after = EntryVertices(View().GetEntries()[1]);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * 36), 0);
    EXPECT_EQ(Pool().GetNextId(), 3u);
}

TEST_F(MeshDecal, ASlantedCastStretchesThePatchAndFadesItByTheSlant)
{
    // Cast along a direction tilted by 0.5 rad about x onto flat ground.
    MeshRef ground = MakeFlatGrid(10, 10.0f, -50.0f, -50.0f);
    Hang(*bone, *ground);
    const float a = 0.5f, c = std::cos(a), s = std::sin(a);
    Matrix34 cast = Matrix34::Identity;
    cast.Y = {0, c, s};
    cast.Z = {0, -s, c};
    ASSERT_EQ(eMeshDecalViewPool::CastOnBone(*bone, *sprite, cast, 0, false), 1u);
    const eMeshDecalEntry entry = View().GetEntries()[0];
    const std::vector<eVertex152> vertices = EntryVertices(entry);
    // The 32 x 32 quad seen along the slant covers 32 x 32 / cos a of the ground.
    EXPECT_NEAR(ProjectedArea(vertices, EntryIndices(entry, true)), 32.0 * 32.0 / double(c), 0.05);
    const float threshold = Visuals::r_meshDecalFadeThreshold.value;
    float w = (c - threshold) / (1.0f - threshold);
    w = std::clamp(w * w, 0.0f, 1.0f);
    for (const eVertex152& v : vertices) {
        EXPECT_NEAR(v.position.z, 0.0f, 1e-4f);
        EXPECT_NEAR(v.position.x, std::clamp(v.position.x, -16.0f, 16.0f), 1e-3f);
        EXPECT_NEAR(v.position.y, std::clamp(v.position.y, -16.0f / c, 16.0f / c), 1e-3f);
        EXPECT_EQ(v.colour >> 24, uint32_t(uint8_t(w * 255.0f)));
    }
}
