// Sprite views on the recording device: the orientation modes as a table
// of the matrices the sprite is queued under, the layers the reading
// chooses, reading errors, copies, and the halo's fading by the segment
// test when the device has no occlusion queries (re-tested every 1/15 s).
#include "MeshTestSupport.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eOcclusionQuery.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/sprites/eSprite.h"
#include "render/eSpriteMesh.h"
#include "render/ePrimitiveSubmit.h"
#include "visuals/eSpriteView.h"
#include "visuals/eViewFactory.h"
#include "visuals/eViewServices.h"
#include "tests/data/SDLTestFiles.h"
#include "ViewTestSupport.h"

#include <cmath>
#include <functional>

namespace {

struct Queued
{
    int layer;
    Matrix34 world;
};
std::vector<Queued> g_queued;
void RecordQuads(Render::ePipeline*, Render::ePrimitive& primitive, eSpriteMesh&, const Visuals::eQuadRange&,
                 bool submit)
{
    if (submit)
        g_queued.push_back({primitive.layer, primitive.world});
}

std::vector<float> g_hits;
void Segment(const Vector3&, const Vector3&, uint32_t mask, std::vector<float>& fractions)
{
    EXPECT_EQ(mask, 0x600Fu);
    fractions = g_hits;
}
float Terrain(float x, float) { return x * 0.25f; }

class SpriteView : public MeshTest::eMeshFixture
{
protected:
    void SetUp() override
    {
        eMeshFixture::SetUp();
        RegisterResourceKeywords();
        Bone::RegisterBoneKeywords();
        Visuals::RegisterViewFactory();
        Render::Occlusion::Reset();
        Render::Occlusion::r_occlusionCullingNVOnly.value = true;
        Render::RegisterLayerFactories();
        Render::CreateSpriteMeshes();
        PutTexture("/t/glow");
        Visuals::PrimitiveSubmitter().submitQuads = &RecordQuads;
        Visuals::ViewServices().testSegment = &Segment;
        Visuals::ViewServices().terrainHeight = &Terrain;
        Bone::DrawState().passFlags = 0x4;
        g_queued.clear();
        g_hits.clear();
        eQuantControl::Instance().SetGameTime(1000);
        Render::ResetCameras();
        Render::PerspectiveCamera.SetViewportSize(64, 64);
        Render::PerspectiveCamera.LookAt({0, -100, 0}, {0, 0, 0}, 0, true);
    }
    void TearDown() override
    {
        bone.Reset();
        Visuals::PrimitiveSubmitter() = Visuals::ePrimitiveSubmitter();
        Visuals::ViewServices() = Visuals::eViewServices();
        Render::DestroyFramePipeline();
        Render::ReleaseSpriteMeshes();
        Render::ResetCameras();
        eQuantControl::Instance().Reset();
        Visuals::ReleaseViewFactory();
        Bone::ReleaseBoneKeywords();
        ReleaseResourceKeywords();
        eMeshFixture::TearDown();
    }

    eSpriteView& Make(const std::string& block, const Matrix34& at = Matrix34::Identity)
    {
        files.files["/s.bone"] = "{bone {SpriteView {Sprite \"/t/glow\"} " + block + "}}";
        bone = eRefPtr<eBone>::Adopt(Bone::LoadBoneFile("/s.bone"));
        bone->SetLocalMatrix(at);
        return *static_cast<eSpriteView*>(bone->GetViews().at(0).view);
    }
    void Draw(eSpriteView& view) { view.Render(&Render::GetFramePipeline(), bone->GetWorldMatrix()); }

    SDLTestFiles files;
    eRefPtr<eBone> bone;
};

void ExpectMatrix(const Matrix34& got, const Matrix34& want)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR((&got.X.x)[i], (&want.X.x)[i], 1e-5f) << "element " << i;
}

} // namespace

TEST_F(SpriteView, OrientationModesTurnTheQuadAsTheirTableSays)
{
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    Matrix34 bent(Vector3(c, s * 0.6f, s * 0.8f), Vector3(-s, c * 0.6f, c * 0.8f), Vector3(0, -0.8f, 0.6f),
                  Vector3(8, 4, 3));
    const Vector3 offset{1, 2, 3};
    auto axes = [&](const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t) {
        return Matrix34(x, y, z, t);
    };
    const Vector3 placed = bent.T + offset;
    Vector3 heading{bent.X.x, bent.X.y, 0};
    Vector3::Normalize(heading, 1.0f);
    struct
    {
        const char* block;
        int layer;
        Matrix34 world;
    } cases[] = {
        {"", 4, axes(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ, placed)},
        {"{Orientation Billboard}", 4, axes(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ, placed)},
        {"{Orientation Normal}", 4, axes(bent.X, bent.Y, bent.Z, placed)},
        {"{Orientation NormalXY}", 4, axes(bent.X, bent.Y, bent.Z, placed)},
        {"{Orientation NormalXZ}", 4, axes(bent.X, bent.Z, bent.Y, placed)},
        {"{Orientation NormalYZ}", 4, axes(bent.Z, bent.Y, bent.X, placed)},
        {"{Orientation Trace}", 4, axes(Vector3::UnitX, Vector3::UnitY, Vector3::UnitZ, placed)},
        // On the ground: flat, keeping the heading, on the terrain's height plus the offset.
        {"{Ground}", 3,
         axes(heading, Vector3::Cross(Vector3::UnitZ, heading), Vector3::UnitZ,
              {placed.x, placed.y, Terrain(placed.x, 0) + offset.z})},
        {"{Layer alpha} {Orientation NormalYZ}", 12, axes(bent.Z, bent.Y, bent.X, placed)},
    };
    for (const auto& c0 : cases) {
        SCOPED_TRACE(c0.block);
        g_queued.clear();
        eSpriteView& view = Make(std::string("{Offset 1 2 3} ") + c0.block, bent);
        Draw(view);
        ASSERT_EQ(g_queued.size(), 1u);
        EXPECT_EQ(g_queued[0].layer, c0.layer);
        ExpectMatrix(g_queued[0].world, c0.world);
    }
    EXPECT_TRUE(Make("").GetSprite()->GetFlags() & eSprite::FlagBillboard);
    EXPECT_FALSE(Make("{Orientation Normal}").GetSprite()->GetFlags() & eSprite::FlagBillboard);
    EXPECT_TRUE(Make("").GetSprite()->GetFlags() & eSprite::FlagDrawOption);
}

TEST_F(SpriteView, ReadingErrorsAndWordsThatMeanNothing)
{
    EXPECT_FATAL(Make("{Sprite \"/t/glow\"}"), "Sprite was already defined");
    EXPECT_FATAL(Make("{Orientation None}"), "unexpected token");
    EXPECT_FATAL(Make("{Halo {Shiny}}"), "unexpected token");
    eSpriteView& quiet = Make("{None} {Shadow} {Light}");
    EXPECT_EQ(quiet.GetMode(), eSpriteView::ModeBillboard);
    eSpriteView& halo = Make("{Orientation Normal} {UseDirection} {Halo {ConstantSize} {UseDirection}}");
    ASSERT_NE(halo.GetHalo(), nullptr);
    EXPECT_EQ(halo.GetHalo()->flags, SpriteHalo::ConstantSize | SpriteHalo::UseDirection);
    EXPECT_EQ(halo.GetLayer(), 16);
    EXPECT_EQ(halo.GetOrientation(), eSpriteView::ModeBillboard | eSpriteView::kUseDirection);
}

TEST_F(SpriteView, ACopyStartsItsRotationAndHaloOver)
{
    eSpriteView& view = Make("{Halo {ConstantSize}} {Offset 1 0 0}");
    view.SetRotation(0.5f);
    EXPECT_NEAR(view.GetRotation(), 0.5f * 57.29578f, 1e-3f);
    Draw(view); // brightness moves off 0
    eRefPtr<eResource> copy = eRefPtr<eResource>::Adopt(view.Acquire(eResource::AcquireCopy));
    const eSpriteView& copied = static_cast<const eSpriteView&>(*copy);
    EXPECT_EQ(copied.GetRotation(), 0.0f);
    ASSERT_NE(copied.GetHalo(), nullptr);
    EXPECT_NE(copied.GetHalo(), view.GetHalo());
    EXPECT_EQ(copied.GetHalo()->brightness, 0.0f);
    EXPECT_EQ(copied.GetHalo()->flags, SpriteHalo::ConstantSize);
    EXPECT_EQ(copied.GetOffset(), Vector3(1, 0, 0));
}

TEST_F(SpriteView, WithoutQueriesAHaloFadesByTheSegmentTestEveryFifteenthOfASecond)
{
    ASSERT_FALSE(Render::Occlusion::IsSupported());
    eSpriteView& view = Make("{Halo}");
    // Hits nearer the camera than 0.002 do not count.
    g_hits = {0.001f};
    Draw(view);
    EXPECT_FLOAT_EQ(view.GetHalo()->target, 1.0f);
    EXPECT_NEAR(view.GetHalo()->brightness, 0.3f, 1e-6f);
    ASSERT_EQ(g_queued.size(), 1u);
    // The billboard is scaled by the brightness.
    EXPECT_NEAR(g_queued[0].world.X.x, 0.3f, 1e-6f);

    // A wall: not seen until the next test, which is at most 1/15 s away.
    g_hits = {0.4f};
    Draw(view);
    EXPECT_NEAR(view.GetHalo()->brightness, 0.6f, 1e-6f);
    const int32_t next = view.GetHalo()->deadline.GetDeadline();
    EXPECT_GT(next, 1000);
    EXPECT_LE(next, 1000 + 67);
    eQuantControl::Instance().SetGameTime(next);
    g_queued.clear();
    for (float expected : {0.3f, 0.0f, 0.0f})
    {
        Draw(view);
        EXPECT_NEAR(view.GetHalo()->brightness, expected, 1e-6f);
    }
    // Nothing is drawn at brightness 0.
    EXPECT_EQ(g_queued.size(), 1u);
    // Seen again at the next test.
    g_hits.clear();
    eQuantControl::Instance().SetGameTime(next + 67);
    for (float expected : {0.3f, 0.6f, 0.9f, 1.0f, 1.0f})
    {
        Draw(view);
        EXPECT_NEAR(view.GetHalo()->brightness, expected, 1e-6f);
    }
}

TEST_F(SpriteView, AHaloSeenFromBehindItsBoneIsNotDrawn)
{
    // The camera looks along +y; a bone whose x axis points at the camera hides its halo.
    Matrix34 facing = Matrix34::Identity;
    facing.X = {0, -1, 0};
    facing.Y = {1, 0, 0};
    eSpriteView& behind = Make("{Halo {UseDirection}}", facing);
    for (int i = 0; i < 5; ++i)
        Draw(behind);
    EXPECT_TRUE(g_queued.empty());
    facing.X = {0, 1, 0};
    facing.Y = {-1, 0, 0};
    eSpriteView& front = Make("{Halo {UseDirection}}", facing);
    Draw(front);
    EXPECT_EQ(g_queued.size(), 1u);
}

TEST_F(SpriteView, WithQueriesAHaloFadesByTheAnswerOfTheFrameBefore)
{
    // The recording device answers every query at once and counts no samples: hidden.
    // (Its shadow-map capability is only known after the render options' apply.)
    Render::Occlusion::r_occlusionCullingNVOnly.value = false;
    Render::Occlusion::CreateResources();
    ASSERT_TRUE(Render::Occlusion::IsSupported());
    eSpriteView& view = Make("{Halo}");
    auto frame = [&] {
        Draw(view);
        Render::Occlusion::DrawQueuedTests();
        Render::Occlusion::ResolveQueries();
    };
    // Nothing known yet: visible; the segment test is not asked.
    g_hits = {0.5f};
    frame();
    ASSERT_NE(view.GetHalo()->query, nullptr);
    EXPECT_FLOAT_EQ(view.GetHalo()->target, 1.0f);
    EXPECT_NEAR(view.GetHalo()->brightness, 0.3f, 1e-6f);
    EXPECT_EQ(Render::Occlusion::ActiveRecords(), 1);
    // The answer of that frame: hidden.
    frame();
    EXPECT_FLOAT_EQ(view.GetHalo()->target, 0.0f);
    EXPECT_NEAR(view.GetHalo()->brightness, 0.0f, 1e-6f);
    // Occlusion culling off: everything counts as visible.
    Render::r_occlusionCulling.value = false;
    frame();
    EXPECT_FLOAT_EQ(view.GetHalo()->target, 1.0f);
    Render::r_occlusionCulling.value = true;

    // The view goes while its test is queued: the record lives until the test is done with it.
    Draw(view);
    ASSERT_TRUE(view.GetHalo()->query->IsTestPending());
    bone.Reset();
    EXPECT_EQ(Render::Occlusion::ActiveRecords(), 1);
    Render::Occlusion::DrawQueuedTests();
    Render::Occlusion::ResolveQueries();
    EXPECT_EQ(Render::Occlusion::ActiveRecords(), 0);
    Render::Occlusion::Reset();
}

TEST_F(SpriteView, AConstantSizeHaloGrowsWithItsDistanceFromTheEye)
{
    // Seen through a perspective on the camera's axis at 100 and at 200 from
    // the eye: twice the scale at twice the depth.
    Render::PerspectiveCamera.SetFov(0.8f);
    Render::PerspectiveCamera.LookAt({0, -100, 0}, {0, 0, 0}, 0, true);
    Matrix34 nearer = Matrix34::Identity, further = Matrix34::Identity;
    further.T = {0, 100, 0};
    float scales[2] = {0, 0};
    int i = 0;
    for (const Matrix34& at : {nearer, further}) {
        g_queued.clear();
        eSpriteView& view = Make("{Halo {ConstantSize}}", at);
        Draw(view);
        ASSERT_EQ(g_queued.size(), 1u);
        scales[i++] = g_queued[0].world.X.x;
    }
    ASSERT_GT(scales[0], 0.0f);
    EXPECT_NEAR(scales[1] / scales[0], 2.0f, 1e-3f);
}

namespace {

// The world positions of the queued quad's corners: its vertices under the primitive's matrix.
std::vector<Vector3> g_corners;
void RecordCorners(Render::ePipeline*, Render::ePrimitive& primitive, eSpriteMesh& mesh,
                   const Visuals::eQuadRange& range, bool submit)
{
    if (!submit)
        return;
    const auto* vertices =
        static_cast<const eSpriteVertex*>(mesh.LockVertices(eVideoMesh::LockRead, range.firstVertex, 4));
    ASSERT_NE(vertices, nullptr);
    for (int i = 0; i < 4; ++i)
        g_corners.push_back(primitive.world.TransformPoint(vertices[i].position));
    mesh.UnlockVertices();
}

} // namespace

TEST_F(SpriteView, EachModePutsTheQuadsCornersWhereItsAxesSay)
{
    Visuals::PrimitiveSubmitter().submitQuads = &RecordCorners;
    Render::PerspectiveCamera.SetFov(0.8f);
    Render::PerspectiveCamera.LookAt({30, -100, 20}, {0, 0, 0}, 0, true);
    const eCamera& camera = Render::PerspectiveCamera;
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    // A bone turned about z and tilted, at (8, 4, 3), its x axis twice as long.
    const Matrix34 bone(Vector3(2 * c, 2 * s, 0), Vector3(-s * 0.6f, c * 0.6f, 0.8f), Vector3(s * 0.8f, -c * 0.8f, 0.6f),
                        Vector3(8, 4, 3));
    eSpriteView& probe = Make("");
    probe.GetSprite()->SetRects({0, 0, 6, 4}, {0, 0, 6, 4});
    probe.GetSprite()->SetPivot({0, 0});
    struct
    {
        const char* block;
        // The corner at sprite position (x, y), built from the axes the mode names.
        std::function<Vector3(float, float)> corner;
    } cases[] = {
        {"{Orientation Normal}", [&](float x, float y) { return bone.T + bone.X * x + bone.Y * y; }},
        {"{Orientation NormalXZ}", [&](float x, float y) { return bone.T + bone.X * x + bone.Z * y; }},
        {"{Orientation NormalYZ}", [&](float x, float y) { return bone.T + bone.Z * x + bone.Y * y; }},
        // Facing the camera: along its right and up axes, whatever the bone.
        {"{Orientation Billboard}",
         [&](float x, float y) { return bone.T + camera.GetBillboard().X * x + camera.GetBillboard().Y * y; }},
        // Stretched along the bone's x axis: the width of 6 reaches 6 x |x| along it,
        // the quad's other side across the bone and the line of sight.
        {"{Orientation Trace}", [&](float x, float y) {
             Vector3 across = Vector3::Cross(bone.X, camera.GetForward());
             Vector3::Normalize(across, 1.0f);
             return bone.T + bone.X * x + across * y;
         }},
    };
    for (const auto& c0 : cases) {
        SCOPED_TRACE(c0.block);
        g_corners.clear();
        eSpriteView& view = Make(c0.block, bone);
        view.GetSprite()->SetRects({0, 0, 6, 4}, {0, 0, 6, 4});
        view.GetSprite()->SetPivot({0, 0});
        Draw(view);
        ASSERT_EQ(g_corners.size(), 4u);
        eSpriteVertex local[4];
        view.GetSprite()->FillVertices(local, nullptr);
        for (int i = 0; i < 4; ++i) {
            const Vector3 want = c0.corner(local[i].position.x, local[i].position.y);
            EXPECT_NEAR(g_corners[size_t(i)].x, want.x, 1e-3f) << i;
            EXPECT_NEAR(g_corners[size_t(i)].y, want.y, 1e-3f) << i;
            EXPECT_NEAR(g_corners[size_t(i)].z, want.z, 1e-3f) << i;
        }
    }
}

TEST_F(SpriteView, TextureModifiersRenameTheSpriteAndTheDollarBlendGivesTheOwnModeBack)
{
    PutTexture("/t/glow#burnt$");
    PutTexture("/t/glow#winter");
    Visuals::ResetTextureVariants();
    eSpriteView& view = Make("");
    Render::eMaterial& material = *view.GetSprite()->GetMaterial();
    // The material's own mode, not the one a texture would choose.
    material.SetBlendMode(4);
    ViewTest::eTexModRun run;
    struct Step
    {
        const char* tag;
        const char* texture;
        int blend;
    } steps[] = {
        {"burnt", "/t/glow#burnt$", 2}, {"", "/t/glow", 4},          {"burnt", "/t/glow#burnt$", 2},
        {"winter", "/t/glow#winter", 4}, {"burnt", "/t/glow#burnt$", 2}, {"burnt", "/t/glow#burnt$", 2},
        {"", "/t/glow", 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("to \"") + step.tag + "\" from " + Render::MaterialTextureName(material, 0));
        const std::string before = Render::MaterialTextureName(material, 0);
        view.SetFlag(0x80, true);
        EXPECT_EQ(run.Apply(view, step.tag), before == step.texture ? 0 : 1);
        EXPECT_EQ(Render::MaterialTextureName(material, 0), step.texture);
        EXPECT_EQ(material.GetBlendMode(), step.blend);
        EXPECT_EQ(view.HasFlag(0x80), before == step.texture) << "a change clears the cache bit";
    }
    Visuals::ResetTextureVariants();
}
