// Decal views on the recording device: reading, the flat quad in the pool,
// projected decals cut from a flat and a sloped target (the cut polygon
// against the quad the test places itself), targets standing edge-on, none
// at all, dynamic decals copying whole index lists, shadow decals outside
// shadow mode 1, bump materials drawn as plain sprites and rebuilding.
#include "DecalTestSupport.h"

#include "animation/eBone.h"
#include "geometry/eBox.h"
#include "io/eRepository.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/eMeshMaterials.h"
#include "visuals/eDecalTargets.h"
#include "visuals/eDecalView.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eTransitMesh.h"
#include "visuals/eViewFactory.h"
#include "visuals/eViewServices.h"
#include "tests/animation/ActingRoot.h"
#include "tests/data/SDLTestFiles.h"
#include "ViewTestSupport.h"

#include <functional>

using namespace DecalTest;
using MeshTest::MeshRef;

namespace {

// Borrowed pointer to the bone whose views the collector offers as targets; the fixture's targets
// field holds the reference. A test that replaces targets must set this again straight away, or
// the next draw walks a released bone.
eBone* g_targets = nullptr;
void CollectTestTargets(eDecalTargets& targets)
{
    // Null outside a running test, since TearDown clears it; collecting then adds nothing.
    if (g_targets)
        g_targets->ProjectOntoPolyViews(targets);
}
// Read through a function pointer each time the shadow quality is asked for, so a test can change
// the mode under a living view. SetUp puts it back to 2, which keeps one test's change out of the
// next.
int g_shadowMode = 2;
int ShadowMode() { return g_shadowMode; }

// Each test loads its decal from a small bone file through Make, hangs target meshes on the
// separate targets bone and calls Draw. The draw reaches those meshes through the collector
// callback, so decal and targets never share a tree.
class DecalView : public MeshTest::eMeshFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, and the keywords and view factory must be registered
        // before Make loads a bone file, because the file's words are looked up in them.
        eMeshFixture::SetUp();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Visuals::RegisterViewFactory();
        PutTexture("/t/mark");
        Put("/t/big.tga", MeshTest::SolidTarga(32, 0xFFFFFFFFu));
        Visuals::ViewServices().collectDecalTargets = &CollectTestTargets;
        Render::MaterialServices().shadowQuality = &ShadowMode;
        g_shadowMode = 2;
        Bone::DrawState().passFlags = 0x4;
        targets = eRefPtr<eBone>::Adopt(new eBone());
        g_targets = targets.Get();
    }
    // Undoes SetUp roughly in reverse. The bones go first, so that views are destroyed while the
    // services, factory and keywords still stand.
    void TearDown() override
    {
        bone.Reset();
        targets.Reset();
        g_targets = nullptr;
        // Assigning a fresh default object drops this file's callbacks, so nothing set here
        // reaches tests of other fixtures.
        Render::MaterialServices() = Render::eMaterialServices();
        Visuals::ViewServices() = Visuals::eViewServices();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        eMeshFixture::TearDown();
    }

    // Loads a bone with one decal view, with the block's text added after the sprite, and places
    // it at the given point. The bone owns the returned view and each call replaces the bone, so a
    // reference from an earlier call must not be used after the next one unless something else
    // holds the view.
    eDecalView& Make(const std::string& block, const Vector3& at = Vector3::Zero)
    {
        files.files["/d.bone"] = "{bone {DecalView {Sprite \"/t/big\"} " + block + "}}";
        bone = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/d.bone"));
        Matrix34 m = Matrix34::Identity;
        m.T = at;
        bone->SetLocalMatrix(m);
        eDecalView& view = *static_cast<eDecalView*>(bone->GetViews().at(0).view);
        // A known quad: 32 texels, the pivot at a corner.
        view.GetSprite()->SetRects({0, 0, 32, 32}, {0, 0, 32, 32});
        // The pivot at the corner makes the quad start at the decal's place instead of lying
        // around it.
        view.GetSprite()->SetPivot({0, 0});
        return view;
    }
    // Takes the bone's world matrix anew on every call, so a bone moved between two draws is drawn
    // at its new place.
    void Draw(eDecalView& view) { view.Render(nullptr, bone->GetWorldMatrix()); }

    // The quad the decal lays down: the sprite's corners under the stamp
    // scale, counter-clockwise, moved to the decal's place.
    std::vector<Vector2> Quad(eDecalView& view, const Vector3& at)
    {
        eSpriteVertex v[4];
        Matrix34 stamp = Matrix34::Identity;
        stamp.X *= Visuals::r_stampResolutionScale.value;
        stamp.Y *= Visuals::r_stampResolutionScale.value;
        view.GetSprite()->FillVertices(v, &stamp);
        std::vector<Vector2> out;
        // Vertices 1 and 2 are opposite corners, the diagonal shared by the pooled triangles 0 2 1
        // and 1 2 3. Taking 0, 2, 3, 1 therefore walks round the edge, and results 0 and 2 are the
        // opposite corners v[0] and v[3].
        for (int i : {0, 2, 3, 1})
            out.push_back({v[i].position.x + at.x, v[i].position.y + at.y});
        return out;
    }

    SDLTestFiles files;
    // Holds the decal under test; replaced by every Make, and null after a test detaches it.
    eRefPtr<eBone> bone;
    // Parent of the target meshes; g_targets has to point at the same bone.
    eRefPtr<eBone> targets;
};

// The quad's corners span an axis-aligned rectangle.
void Bounds(const std::vector<Vector2>& quad, Vector2& lo, Vector2& hi)
{
    // Starts from the first corner, so the quad must not be empty.
    lo = hi = quad[0];
    for (const Vector2& p : quad) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
}

} // namespace

TEST_F(DecalView, ReadsItsKeywordsAndLiesAlongTheBone)
{
    // The billboard orientation is asked for on purpose: a decal has to lie along its bone, so the
    // keyword must leave neither the mode nor the sprite flag behind.
    eDecalView& plain = Make("{Orientation Billboard}");
    EXPECT_EQ(plain.GetMode(), eSpriteView::ModeNormal);
    EXPECT_FALSE(plain.GetSprite()->GetFlags() & eSprite::FlagBillboard);
    EXPECT_TRUE(plain.IsProjected());
    EXPECT_EQ(plain.GetDecalFlags() & (eDecalView::OwnerShadow | eDecalView::Dynamic), 0);
    EXPECT_NE(plain.GetDecalMaterial(), nullptr);
    // The decal draws with a material of its own, so changing it leaves the sprite's untouched.
    EXPECT_NE(plain.GetDecalMaterial(), plain.GetSprite()->GetMaterial());

    // The unknown nested block checks that the reader gets past what follows OwnerShadow and still
    // sees Dynamic after it.
    eDecalView& shadow = Make("{OwnerShadow {Whatever 1 2}} {Dynamic}");
    EXPECT_EQ(shadow.GetDecalFlags() & (eDecalView::OwnerShadow | eDecalView::Dynamic),
              eDecalView::OwnerShadow | eDecalView::Dynamic);

    eRefPtr<eResource> copy = eRefPtr<eResource>::Adopt(shadow.Acquire(eResource::AcquireCopy));
    eDecalView& copied = static_cast<eDecalView&>(*copy);
    EXPECT_EQ(copied.GetDecalFlags() & (eDecalView::OwnerShadow | eDecalView::Dynamic),
              eDecalView::OwnerShadow | eDecalView::Dynamic);
    EXPECT_EQ(copied.GetTemplate().layer, shadow.GetLayer());
    // Flags carry over to a copy, but the material must not be shared, or a change to one decal
    // would show on the other.
    EXPECT_NE(copied.GetDecalMaterial(), shadow.GetDecalMaterial());
}

TEST_F(DecalView, AFlatDecalPoolsOneQuadOfTwoTriangles)
{
    eDecalView& view = Make("", {5, 5, 0});
    // Without projection no target is needed: nothing hangs on the targets bone here, and the quad
    // is still built.
    view.SetProjected(false);
    Draw(view);
    ASSERT_NE(view.GetDecalMesh(), nullptr);
    EXPECT_EQ(view.GetDecalMesh()->GetVertexCount(), 4);
    EXPECT_EQ(ReadIndices(*view.GetDecalMesh(), 0, 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    ASSERT_EQ(view.GetTransitMeshes().size(), 1u);
    eTransitMesh& mesh = *view.GetTransitMeshes()[0];
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    EXPECT_EQ(mesh.GetSubMesh().info->triangleCount, 2);
    EXPECT_EQ(mesh.GetSubMesh().material, view.GetDecalMaterial());
    EXPECT_TRUE(mesh.HasFlag(eMultiMesh::FlagPooled));
    EXPECT_EQ(view.GetDecalMaterial()->GetVertexType(), Render::eMaterial::VertexPlain);
    // Built once: a second draw keeps the same mesh.
    Draw(view);
    // Compares addresses: a rebuild that gave equal contents in a new mesh would be caught too.
    EXPECT_EQ(view.GetTransitMeshes()[0], &mesh);
}

TEST_F(DecalView, AProjectedDecalIsCutFromFlatAndSlopedTargets)
{
    struct
    {
        const char* name;
        float slope; // z = slope x
    } cases[] = {{"flat", 0.0f}, {"sloped", 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh bone for each case, or the flat ground of the first pass would still be cut in
        // the second.
        targets = eRefPtr<eBone>::Adopt(new eBone());
        g_targets = targets.Get();
        const float slope = c.slope;
        // Six cells of 10 from -30 reach to 30 on both axes. The ground has to extend past the
        // whole quad, since the area check below expects nothing to be missing.
        MeshRef ground = MakeGrid(6, 10.0f, -30.0f, -30.0f, [slope](float x, float) { return slope * x; });
        Hang(*targets, *ground, eView::FlagDecalTarget);
        const Vector3 at{-4.0f, 3.0f, 40.0f};
        eDecalView& view = Make("", at);
        Draw(view);
        ASSERT_EQ(view.GetTransitMeshes().size(), 1u);
        eTransitMesh& cut = *view.GetTransitMeshes()[0];
        const int32_t triangles = cut.GetSubMesh().info->triangleCount;
        ASSERT_GT(triangles, 0);
        EXPECT_EQ(view.GetTemplate().primitiveCount, triangles);
        EXPECT_TRUE(view.GetDecalFlags() & eDecalView::Clipped);
        const std::vector<eVertex152> vertices = ReadVertices(cut, 0, cut.GetVertexCount());
        const std::vector<uint16_t> indices = ReadIndices(cut, 0, triangles * 3);
        Vector2 lo, hi;
        Bounds(Quad(view, at), lo, hi);
        // The area is measured in the x-y projection, so it is the same for both slopes, although
        // the surface at slope 0.5 is about 1.118 times larger. A gap makes the sum too small and
        // an overlap too large.
        EXPECT_NEAR(ProjectedArea(vertices, indices), double(hi.x - lo.x) * double(hi.y - lo.y), 1e-2);
        for (const eVertex152& v : vertices) {
            EXPECT_GE(v.position.x, lo.x - 1e-3f);
            EXPECT_LE(v.position.x, hi.x + 1e-3f);
            EXPECT_GE(v.position.y, lo.y - 1e-3f);
            EXPECT_LE(v.position.y, hi.y + 1e-3f);
            // The cut vertices must lie on the target's surface: at slope 0.5 a vertex at x = 4
            // has z = 2. The targets bone is unmoved, so its coordinates are the world's.
            EXPECT_NEAR(v.position.z, slope * v.position.x, 1e-3f);
        }
        // The box: the cut geometry grown by 2, relative to the decal.
        Box3 box;
        EXPECT_EQ(view.GetBoundingBox(box, bone->GetWorldMatrix()), eView::BoxWorld);
        EXPECT_NEAR(box.min.x, lo.x - 2.0f, 1e-3f);
        EXPECT_NEAR(box.max.y, hi.y + 2.0f, 1e-3f);
        // The slope is never negative, so the lowest point is at the smallest x; for the flat case
        // this comes to -2.
        EXPECT_NEAR(box.min.z, slope * lo.x - 2.0f, 1e-3f);
        // The texture matrix puts the quad's corners on the sprite's texture corners.
        const Matrix44& t = view.GetDecalMesh()->textureMatrix;
        auto uv = [&](float x, float y) {
            Vector3 out;
            Matrix44::TransformHomogeneous(out, {x, y, 0.0f}, t);
            return out;
        };
        // Elements 0 and 2 are opposite corners, so together they fix both scale and offset of the
        // texture on an unturned quad.
        const Vector3 first = uv(Quad(view, at)[0].x, Quad(view, at)[0].y);
        const Vector3 third = uv(Quad(view, at)[2].x, Quad(view, at)[2].y);
        EXPECT_NEAR(first.x, 0.0f, 1e-4f);
        EXPECT_NEAR(first.y, 0.0f, 1e-4f);
        EXPECT_NEAR(third.x, 1.0f, 1e-4f);
        EXPECT_NEAR(third.y, 1.0f, 1e-4f);
    }
}

TEST_F(DecalView, EdgeOnTrianglesAndNoTargetsGiveNothingToDraw)
{
    // A wall standing in the x-z plane under the decal.
    MeshRef wall = MakeMesh({{-20, 0, -20}, {20, 0, -20}, {0, 0, 20}}, {0, 1, 2});
    // Every wall vertex has y = 0, so seen along z the triangle is a line without area. The flag
    // makes it a real target: it is the cutting that must drop it, not the collecting.
    Hang(*targets, *wall, eView::FlagDecalTarget);
    eDecalView& view = Make("", {0, 0, 10});
    Draw(view);
    EXPECT_TRUE(view.GetTransitMeshes().empty());
    EXPECT_EQ(view.GetTemplate().primitiveCount, 0);
    Box3 box;
    // The view still answers with a world box when nothing was cut.
    EXPECT_EQ(view.GetBoundingBox(box, bone->GetWorldMatrix()), eView::BoxWorld);

    // A sprite without area covers nothing (its cut polygon would keep every triangle).
    targets = eRefPtr<eBone>::Adopt(new eBone());
    g_targets = targets.Get();
    MeshRef floor = MakeFlatGrid(4, 10.0f, -20.0f, -20.0f);
    Hang(*targets, *floor, eView::FlagDecalTarget);
    eDecalView& empty = Make("", {0, 0, 10});
    // Zero width but full height: one missing dimension is enough to leave no area. The floor
    // below would otherwise be hit.
    empty.GetSprite()->SetRects({0, 0, 0, 32}, {0, 0, 0, 32});
    Draw(empty);
    EXPECT_TRUE(empty.GetTransitMeshes().empty());
    EXPECT_EQ(empty.GetTemplate().primitiveCount, 0);

    // Not a decal target: nothing is collected at all.
    targets = eRefPtr<eBone>::Adopt(new eBone());
    g_targets = targets.Get();
    MeshRef ground = MakeFlatGrid(4, 10.0f, -20.0f, -20.0f);
    // Hung with the default flags of 0, so the mesh lies under the decal but is not marked as a
    // target.
    Hang(*targets, *ground);
    eDecalView& lonely = Make("", {0, 0, 10});
    Draw(lonely);
    EXPECT_TRUE(lonely.GetTransitMeshes().empty());
    EXPECT_EQ(lonely.GetTemplate().primitiveCount, 0);
}

TEST_F(DecalView, ADynamicDecalCopiesWholeIndexListsOfDynamicTargets)
{
    MeshRef ground = MakeFlatGrid(3, 10.0f, -15.0f, -15.0f);
    ePolyView* target = Hang(*targets, *ground, eView::FlagDecalTargetDynamic);
    eDecalView& fixed = Make("", {0, 0, 10});
    Draw(fixed);
    EXPECT_EQ(fixed.GetTemplate().primitiveCount, 0); // only dynamic decals see dynamic targets

    eDecalView& view = Make("{Dynamic}", {0, 0, 10});
    Draw(view);
    // Dynamic targets are not cut into pooled meshes; the decal refers to them through pieces
    // instead.
    EXPECT_TRUE(view.GetTransitMeshes().empty());
    ASSERT_EQ(view.GetDecalMesh()->pieces.size(), 1u);
    const eDecalPiece& piece = view.GetDecalMesh()->pieces[0];
    // The piece draws the target's own mesh and only the indices are copied, which is why
    // ownBuffers is 0.
    EXPECT_EQ(piece.mesh, ground.Get());
    EXPECT_EQ(piece.target, target);
    EXPECT_EQ(piece.ownBuffers, 0);
    // Three by three cells of two triangles give 18 triangles and 54 indices, all taken whether or
    // not they lie under the decal.
    EXPECT_EQ(piece.triangleCount, ground->GetIndexCount() / 3);
    EXPECT_EQ(view.GetTemplate().primitiveCount, piece.triangleCount);
    EXPECT_EQ(ReadIndices(*view.GetDecalMesh(), 0, ground->GetIndexCount()),
              ReadIndices(*ground, 0, ground->GetIndexCount()));
    EXPECT_EQ(view.GetDecalMaterial()->GetVertexType(), Render::eMaterial::VertexDecal);
    // A target taken away makes the pieces stale: the next draw rebuilds.
    target->SetFlag(eView::FlagKindState, true);
    EXPECT_FALSE(view.GetDecalMesh()->PiecesValid());
}

TEST_F(DecalView, ShadowDecalsOnlyOutsideShadowMapsAndBumpDecalsAsSprites)
{
    MeshRef ground = MakeFlatGrid(4, 10.0f, -20.0f, -20.0f);
    Hang(*targets, *ground, eView::FlagDecalTarget);
    eDecalView& shadow = Make("{OwnerShadow}", {0, 0, 10});
    Box3 box;
    // In mode 2 the shadow decal has no box, and drawing it does not even create the decal mesh.
    EXPECT_EQ(shadow.GetBoundingBox(box, bone->GetWorldMatrix()), eView::BoxNone);
    Draw(shadow);
    EXPECT_EQ(shadow.GetDecalMesh(), nullptr);
    // The same view is used on after the switch: the mode is asked for at each call and not fixed
    // at loading.
    g_shadowMode = 1;
    EXPECT_EQ(shadow.GetBoundingBox(box, bone->GetWorldMatrix()), eView::BoxWorld);
    Draw(shadow);
    ASSERT_EQ(shadow.GetTransitMeshes().size(), 1u);
    // A flat shadow's quad keeps the shadow density's share of its alpha (0.5 without an environment).
    eDecalView& flat = Make("{OwnerShadow}", {0, 0, 10});
    flat.SetProjected(false);
    Draw(flat);
    ASSERT_NE(flat.GetDecalMesh(), nullptr);
    // The top byte is the alpha: half of 255 is 127.5, stored as 127.
    for (const eVertex152& v : ReadVertices(*flat.GetDecalMesh(), 0, 4))
        EXPECT_EQ(v.colour >> 24, 127u);

    eDecalView& bump = Make("", {0, 0, 10});
    bump.SetProjected(false);
    // The flag is added to those already set, so the rest of the material stays as loaded.
    bump.GetDecalMaterial()->SetFlags(bump.GetDecalMaterial()->GetFlags() | Render::eMaterial::FlagTangents);
    EXPECT_TRUE(bump.IsPlainSprite());
    Draw(bump);
    EXPECT_EQ(bump.GetDecalMaterial()->GetVertexType(), Render::eMaterial::VertexSprite);
    // Drawn directly as a sprite, the decal never builds a mesh of its own.
    EXPECT_EQ(bump.GetDecalMesh(), nullptr);
}

TEST_F(DecalView, ChangesInvalidateAndTheNextDrawBuildsAgain)
{
    MeshRef ground = MakeFlatGrid(4, 10.0f, -20.0f, -20.0f);
    Hang(*targets, *ground, eView::FlagDecalTarget);
    eDecalView& view = Make("", {0, 0, 10});
    Draw(view);
    ASSERT_EQ(view.GetTransitMeshes().size(), 1u);
    const int32_t triangles = view.GetTemplate().primitiveCount;
    EXPECT_TRUE(view.HasFlag(eView::FlagLookCached));

    view.SetStamp(3);
    // Rebuild only marks the view as unbuilt, with the counter at -1; the new geometry appears at
    // the next draw.
    view.Rebuild();
    EXPECT_FALSE(view.HasFlag(eView::FlagLookCached));
    EXPECT_EQ(view.GetCachedCounter(), -1);
    Draw(view);
    EXPECT_TRUE(view.HasFlag(eView::FlagLookCached));
    ASSERT_EQ(view.GetTransitMeshes().size(), 1u);
    // The stamp affects the sorting, not the cut, so the triangle count must come out the same.
    EXPECT_EQ(view.GetTemplate().primitiveCount, triangles);

    // The bone moves: built again where it is now.
    Matrix34 m = Matrix34::Identity;
    m.T = {6, 0, 10};
    bone->SetLocalMatrix(m);
    // No Rebuild call comes before this draw: moving the bone has to be enough.
    Draw(view);
    Box3 box;
    view.GetBoundingBox(box, bone->GetWorldMatrix());
    Vector2 lo, hi;
    Bounds(Quad(view, m.T), lo, hi);
    EXPECT_NEAR(box.min.x, lo.x - 2.0f, 1e-3f);
}

namespace {

// The option byte of the pool key that holds the sub-mesh's group.
int PoolOptionByte(const eMultiMesh::eSubMesh& subMesh)
{
    // The sub-mesh knows its group but not the key, so the key is found by searching the pool for
    // the same group pointer.
    for (const auto& [key, group] : eGroupMesh::Groups())
        if (group == subMesh.group)
            return int((key.packed >> 18) & 0xFF);
    // No byte value equals -1, so a group missing from the pool fails any comparison with a stamp.
    return -1;
}

// The colour the pool stored for the first vertex of the sub-mesh's item.
uint32_t PooledColour(const eMultiMesh::eSubMesh& subMesh)
{
    // The path runs from the sub-mesh's item to the buffer it names and then to the first vertex
    // in that shared buffer.
    const eGroupMesh::eItem& item = subMesh.group->items.at(size_t(subMesh.item));
    eGroupMesh::ePool& pool = *subMesh.group->buffers.at(item.buffer);
    // These two checks guard the fixed 36 and 24 used below. They are EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    EXPECT_EQ(pool.formats[0], 0x152u);
    EXPECT_EQ(pool.strides[0], 36);
    void* data = nullptr;
    pool.vertices[0]->Lock(0, 0, &data, Gfx::LOCK_READONLY);
    uint32_t colour = 0;
    // The colour follows position and normal, 12 bytes each, hence offset 24. An item whose first
    // vertex is 4 is read at 4 * 36 + 24 = 168.
    std::memcpy(&colour, static_cast<uint8_t*>(data) + size_t(item.firstVertex) * 36 + 24, 4);
    pool.vertices[0]->Unlock();
    return colour;
}

} // namespace

TEST_F(DecalView, TheStampSortsPooledPiecesAndACutPieceTakesThePoolColourWhole)
{
    // The target's vertices are half transparent.
    MeshRef ground = MakeFlatGrid(4, 10.0f, -20.0f, -20.0f);
    std::vector<eVertex152> vertices = ReadVertices(*ground, 0, ground->GetVertexCount());
    for (eVertex152& v : vertices)
        v.colour = 0x80336699u;
    std::memcpy(ground->LockVertices(eVideoMesh::LockWrite, 0, 0), vertices.data(), vertices.size() * 36);
    ground->UnlockVertices();
    Hang(*targets, *ground, eView::FlagDecalTarget);

    eDecalView& projected = Make("", {0, 0, 10});
    // Set before the first draw, because the pool key is chosen when the piece is built.
    projected.SetStamp(5);
    Draw(projected);
    ASSERT_EQ(projected.GetTransitMeshes().size(), 1u);
    const eMultiMesh::eSubMesh& cut = projected.GetTransitMeshes()[0]->GetSubMesh();
    ASSERT_NE(cut.group, nullptr);
    EXPECT_EQ(PoolOptionByte(cut), 5);
    // Opaque white, though the target holds 0x80336699: neither its tint nor its half alpha may
    // reach the cut piece.
    EXPECT_EQ(PooledColour(cut), 0xFFFFFFFFu);

    // Make lets the first bone go here, so projected and cut must not be used below.
    eDecalView& flat = Make("", {0, 0, 10});
    flat.SetProjected(false);
    flat.SetStamp(7);
    Draw(flat);
    ASSERT_EQ(flat.GetTransitMeshes().size(), 1u);
    const eMultiMesh::eSubMesh& quad = flat.GetTransitMeshes()[0]->GetSubMesh();
    ASSERT_NE(quad.group, nullptr);
    EXPECT_EQ(PoolOptionByte(quad), 7);
}

TEST_F(DecalView, WithUseDirectionTheCutQuadTurnsWithTheBone)
{
    // Tilted along both axes, so a mix-up of x and y in the turned cut shows in the heights.
    MeshRef ground = MakeGrid(6, 10.0f, -30.0f, -30.0f, [](float x, float y) { return 0.25f * x - 0.5f * y; });
    Hang(*targets, *ground, eView::FlagDecalTarget);
    // At 45 degrees the square's diagonals lie along the axes: it keeps its area all the same.
    for (const float a : {0.6f, 0.7853982f}) {
        SCOPED_TRACE(a);
        eDecalView& view = Make("{UseDirection} {Offset 2 -1 0}", {-3, 2, 40});
        const float c = std::cos(a), s = std::sin(a);
        Matrix34 turned = Matrix34::Identity;
        turned.X = {c, s, 0};
        turned.Y = {-s, c, 0};
        turned.T = {-3, 2, 40};
        // Replaces the matrix set by Make before anything is drawn, so the first build already
        // sees the turned bone.
        bone->SetLocalMatrix(turned);
        Draw(view);
        ASSERT_EQ(view.GetTransitMeshes().size(), 1u);
        eTransitMesh& cut = *view.GetTransitMeshes()[0];
        const int32_t triangles = cut.GetSubMesh().info->triangleCount;
        const std::vector<eVertex152> vertices = ReadVertices(cut, 0, cut.GetVertexCount());
        const std::vector<uint16_t> indices = ReadIndices(cut, 0, triangles * 3);
        // The quad in the decal's turned frame: its own corners, from the decal's place.
        Vector2 lo, hi;
        // Quad knows nothing of the turn or the offset; the vertices are brought back into its
        // frame below instead.
        Bounds(Quad(view, Vector3::Zero), lo, hi);
        EXPECT_NEAR(ProjectedArea(vertices, indices), double(hi.x - lo.x) * double(hi.y - lo.y), 1e-2);
        // The offset is added along the world's axes, giving (-1, 1). Turned with the bone by 0.6
        // it would be about (2.215, 0.304) and the origin would land elsewhere.
        const Vector3 origin{-3 + 2, 2 - 1, 0};
        const Matrix44& t = view.GetDecalMesh()->textureMatrix;
        for (const eVertex152& v : vertices) {
            const float dx = v.position.x - origin.x, dy = v.position.y - origin.y;
            // The inverse turn: a point at the origin plus (c, s) comes back as (1, 0).
            const float x = c * dx + s * dy, y = -s * dx + c * dy;
            EXPECT_GE(x, lo.x - 1e-3f);
            EXPECT_LE(x, hi.x + 1e-3f);
            EXPECT_GE(y, lo.y - 1e-3f);
            EXPECT_LE(y, hi.y + 1e-3f);
            EXPECT_NEAR(v.position.z, 0.25f * v.position.x - 0.5f * v.position.y, 1e-3f);
            // The texture runs across the turned quad.
            Vector3 uv;
            Matrix44::TransformHomogeneous(uv, {v.position.x, v.position.y, v.position.z}, t);
            // The texture coordinate is the share of the way across the quad, 0.5 at its middle,
            // and does not depend on the height although the real z is passed in.
            EXPECT_NEAR(uv.x, (x - lo.x) / (hi.x - lo.x), 1e-3f);
            EXPECT_NEAR(uv.y, (y - lo.y) / (hi.y - lo.y), 1e-3f);
        }
    }
}

TEST_F(DecalView, AQuadTurnedInItsTargetsFrameIsCutWhole)
{
    // Without UseDirection the quad keeps the world's axes; a target turned
    // by 45 degrees sees it turned the other way.
    MeshRef ground = MakeFlatGrid(6, 10.0f, -30.0f, -30.0f);
    Hang(*targets, *ground, eView::FlagDecalTarget);
    Matrix34 turned = Matrix34::Identity;
    turned.X = {0.7071068f, 0.7071068f, 0};
    turned.Y = {-0.7071068f, 0.7071068f, 0};
    // A turn about the origin: the grid still covers everything within 30 of it, so the quad stays
    // wholly on the ground.
    targets->SetLocalMatrix(turned);
    const Vector3 at{-3, 2, 40};
    eDecalView& view = Make("", at);
    Draw(view);
    ASSERT_EQ(view.GetTransitMeshes().size(), 1u);
    eTransitMesh& cut = *view.GetTransitMeshes()[0];
    const int32_t triangles = cut.GetSubMesh().info->triangleCount;
    const std::vector<uint16_t> indices = ReadIndices(cut, 0, triangles * 3);
    std::vector<eVertex152> vertices = ReadVertices(cut, 0, cut.GetVertexCount());
    // Cut vertices are in the target's frame, so they are taken to the world before being compared
    // with the world-aligned quad. The turn about z leaves the projected area alone.
    for (eVertex152& v : vertices)
        v.position = targets->GetWorldMatrix().TransformPoint(v.position);
    Vector2 lo, hi;
    Bounds(Quad(view, at), lo, hi);
    EXPECT_NEAR(ProjectedArea(vertices, indices), double(hi.x - lo.x) * double(hi.y - lo.y), 1e-2);
    for (const eVertex152& v : vertices) {
        EXPECT_GE(v.position.x, lo.x - 1e-3f);
        EXPECT_LE(v.position.x, hi.x + 1e-3f);
        EXPECT_GE(v.position.y, lo.y - 1e-3f);
        EXPECT_LE(v.position.y, hi.y + 1e-3f);
    }
}

TEST_F(DecalView, ATextureModifierReachesTheDecalThroughAFreshClone)
{
    Put("/t/big#burnt$.tga", MeshTest::SolidTarga(32, 0xFFFF0000u));
    // Comes after the new file is put, so that the variant is looked up afresh; the call at the
    // end keeps this test's variants from the next.
    Visuals::ResetTextureVariants();
    MeshRef ground = MakeFlatGrid(6, 10.0f, -30.0f, -30.0f);
    Hang(*targets, *ground, eView::FlagDecalTarget);
    eDecalView& view = Make("", {-3, 2, 40});
    view.GetSprite()->GetMaterial()->SetBlendMode(4);
    // The blend mode was set on the sprite's material, and the decal's copy only takes it over
    // when cloned again.
    view.CloneMaterial();
    Draw(view);
    ASSERT_NE(view.GetDecalMaterial(), nullptr);
    ViewTest::eTexModRun run;
    struct Step
    {
        const char* tag;
        const char* texture;
        int blend;
    } steps[] = {{"burnt", "/t/big#burnt$", 2}, {"burnt", "/t/big#burnt$", 2}, {"", "/t/big", 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.tag);
        const Render::eMaterial* before = view.GetDecalMaterial();
        // Kept as a string because Apply may replace the clone; the old pointer is afterwards only
        // compared, never read through.
        const std::string was = Render::MaterialTextureName(*before, 0);
        const bool changes = was != step.texture;
        EXPECT_EQ(run.Apply(view, step.tag), changes ? 1 : 0);
        const Render::eMaterial& clone = *view.GetDecalMaterial();
        EXPECT_NE(&clone, view.GetSprite()->GetMaterial()) << "the decal draws its own copy";
        if (!changes) {
            EXPECT_EQ(&clone, before) << "nothing changed: no new clone";
        }
        EXPECT_EQ(Render::MaterialTextureName(clone, 0), step.texture);
        EXPECT_EQ(clone.GetBlendMode(), step.blend);
        EXPECT_TRUE(clone.GetFlags() & 0x4) << "marked as a clone";
        Draw(view);
        ASSERT_EQ(view.GetTransitMeshes().size(), 1u) << "built again with the new look";
        EXPECT_EQ(view.GetTransitMeshes()[0]->GetSubMesh().material, view.GetDecalMaterial());
    }
    Visuals::ResetTextureVariants();
}

// A decal invalidated tells its root, whose handler may let the tree go and
// the view with it: the view resets its own fields while it still lives
// (under the address sanitizer, a write to freed memory before), and one
// held elsewhere is left without an owner and unbuilt.
TEST_F(DecalView, AnInvalidateWhoseRootLetsTheTreeGoResetsAViewThatStillLives)
{
    // Once with the tree as the view's only owner, so that it dies with the root, and once with a
    // further reference that outlives it.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held);
        eDecalView& view = Make("");
        eRefPtr<ActingRoot> root = eRefPtr<ActingRoot>::Adopt(new ActingRoot());
        bone->SetParent(root.Get());
        // Gives up the fixture's handle without releasing the bone, so the root alone keeps the
        // tree alive. Draw cannot be used after this.
        bone.Detach(); // the root's reference now
        root->UpdateSubtreeWorldMatrices();
        root->SetNotifyFlag(false);
        eRefPtr<eDecalView> kept(held ? &view : nullptr);
        // Captures the handle by reference, so running the action drops the last reference to the
        // root from inside the view's own Invalidate.
        root->action = [&root] { root.Reset(); };
        view.Invalidate();
        // Shows that the handler did run; without this the test could pass with the tree never let
        // go.
        EXPECT_EQ(root.Get(), nullptr);
        // When not held, the view went with the tree and the reference must not be touched, so
        // only the held case can look at its fields.
        if (held) {
            EXPECT_EQ(view.GetOwner(), nullptr);
            EXPECT_EQ(view.GetCachedCounter(), -1);
            EXPECT_FALSE(view.HasFlag(eView::FlagLookCached));
        }
    }
}
