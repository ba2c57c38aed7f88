// Views on the real headless device over the demo map: a point light hung
// above the ground brightens the pixels around its foot and leaves the far
// ones alone; a projected decal lays its texture onto the ground under it;
// a halo behind a wall fades out by the device's occlusion queries, read a
// frame late, and one in the open fades in.
#include "MeshGLFixture.h"
#include "ViewTestSupport.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "render/eCamera.h"
#include "render/eMeshMaterials.h"
#include "render/eMeshMaterials.h"
#include "render/eOcclusionQuery.h"
#include "render/ePipeline.h"
#include "render/eSceneLights.h"
#include "render/eSpriteMesh.h"
#include "render/eRenderEnvironment.h"
#include "render/sprites/eSprite.h"
#include "visuals/eBigMesh.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eDecalTargets.h"
#include "visuals/eDecalView.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eLightView.h"
#include "visuals/eTransitMesh.h"
#include "visuals/eSpriteView.h"
#include "visuals/eViewFactory.h"
#include "visuals/eViewServices.h"
#include "tests/data/SDLTestFiles.h"

#include <chrono>
#include <cmath>
#include <thread>

using namespace MeshTest;

namespace {

eBigPolyView* g_land = nullptr;
void CollectLand(eDecalTargets& targets)
{
    if (g_land)
        g_land->CollectDecalTargets(targets, Matrix34::Identity);
}

class ViewsGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        ViewTest::RegisterViews();
        Render::ClearLightRegistry();
        MountDemo();
        made = eRefPtr<eResource>::Adopt(eResource::Create("/map/demo/land.ply"));
        land = dynamic_cast<eBigPolyView*>(made.Get());
        ASSERT_NE(land, nullptr);
        land->SetFlag(eView::FlagGround, true);
        g_land = land;
        Visuals::ViewServices().collectDecalTargets = &CollectLand;
        Bone::DrawState().passFlags = 0x4;
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(0.8f);
        camera.SetNearOverride(10);
        camera.SetFarOverride(4000);
        camera.LookAt({2000, 1600, 700}, {2000, 2000, 0}, 0, true);
    }
    void TearDown() override
    {
        bones.clear();
        g_land = nullptr;
        made.Reset();
        Render::ClearLightRegistry();
        Render::Occlusion::Reset();
        Render::Occlusion::r_occlusionCullingNVOnly.value = true;
        ViewTest::ReleaseViews();
        eMeshGLFixture::TearDown();
    }

    // A bone at the point holding the view a view file describes.
    eView& Hang(const std::string& view, const Vector3& at)
    {
        Matrix34 m = Matrix34::Identity;
        m.T = at;
        bones.push_back(ViewTest::BoneWithView(files, "/v" + std::to_string(bones.size()), view, m));
        return *bones.back()->GetViews().at(0).view;
    }

    // One frame: the land, every bone's views, the pooled decals.
    std::vector<uint32_t> Frame()
    {
        Render::PrepareFramePipeline();
        Render::ePipeline& pipeline = Render::GetFramePipeline();
        land->Render(&pipeline, Matrix34::Identity);
        for (const eRefPtr<eBone>& bone : bones)
            for (const eBone::eViewEntry& entry : bone->GetViews())
                entry.view->Render(&pipeline, bone->GetWorldMatrix());
        eGroupMesh::DrawGroups(&pipeline);
        Render::DrawFramePipeline();
        return ReadBack();
    }

    static int Brightness(uint32_t p) { return int(p >> 16 & 0xFF) + int(p >> 8 & 0xFF) + int(p & 0xFF); }

    SDLTestFiles files;
    eRefPtr<eResource> made;
    eBigPolyView* land = nullptr;
    std::vector<eRefPtr<eBone>> bones;
};

} // namespace

TEST_F(ViewsGL, APointLightAndADecalChangeThePixelsUnderThem)
{
    const std::vector<uint32_t> plain = Frame();
    const uint32_t background = plain[0];
    const size_t centre = size_t(kSide / 2) * kSide + kSide / 2;
    ASSERT_NE(plain[centre], background);

    // A strong light over the middle of the picture.
    const Vector3 foot{2000, 2000, land->GetBigMesh()->GetBoxMax().z};
    eLightView& light = static_cast<eLightView&>(
        Hang("LightView {Radius 500} {Attenuation0 0.2}", foot + Vector3(0, 0, 80)));
    light.SetShown(eView::RequestShow);
    const std::vector<uint32_t> lit = Frame();
    ASSERT_EQ(Render::ActiveLights().size(), 1u);
    EXPECT_GT(Brightness(lit[centre]), Brightness(plain[centre]) + 30);
    // Far from its range (the top rows show the distant ground or the sky) nothing changes.
    for (int x = 0; x < kSide; x += 8)
        EXPECT_EQ(lit[size_t(x)], plain[size_t(x)]) << x;
    light.SetShown(eView::RequestHide);
    EXPECT_EQ(Frame(), plain);

    // A mark projected onto the ground, 32 texels at six times the stamp's scale.
    Put("/t/mark.tga", SolidTarga(32, 0xFFFF00FFu));
    Visuals::r_stampResolutionScale.value = 6.0f;
    eDecalView& decal = static_cast<eDecalView&>(Hang("DecalView {Sprite \"/t/mark\"}", foot + Vector3(0, 0, 50)));
    ASSERT_EQ(decal.GetSprite()->GetSourceRect().Width(), 32);
    decal.GetSprite()->CenterPivot();
    const std::vector<uint32_t> marked = Frame();
    Visuals::r_stampResolutionScale.value = Visuals::r_stampResolutionScale.Default();
    ASSERT_FALSE(decal.GetTransitMeshes().empty());
    // The mark covers the middle of the picture in its own colour, the ground around it stays.
    const uint32_t p = marked[centre];
    EXPECT_GT(int(p >> 16 & 0xFF), int(p >> 8 & 0xFF) + 40) << std::hex << p;
    EXPECT_GT(int(p & 0xFF), int(p >> 8 & 0xFF) + 40) << std::hex << p;
    int changed = 0;
    for (size_t i = 0; i < marked.size(); ++i)
        changed += marked[i] != plain[i];
    // Some 190 units across at about 800 from the eye: a patch of a few hundred pixels.
    EXPECT_GT(changed, 40);
    EXPECT_LT(changed, kSide * kSide / 4);
    EXPECT_EQ(marked[size_t(kSide - 1) * kSide], plain[size_t(kSide - 1) * kSide]);
    for (int x = 0; x < kSide; x += 8)
        EXPECT_EQ(marked[size_t(x)], plain[size_t(x)]) << x;
}

TEST_F(ViewsGL, ADecalTurnedWithItsBoneMarksAsMuchGroundAtAnyAngle)
{
    const std::vector<uint32_t> plain = Frame();
    const Vector3 foot{2000, 2000, land->GetBigMesh()->GetBoxMax().z};
    Put("/t/mark.tga", SolidTarga(32, 0xFFFF00FFu));
    Visuals::r_stampResolutionScale.value = 6.0f;
    std::vector<int> counts;
    // At 45 degrees the square's diagonals lie along the axes.
    for (const float a : {0.0f, 0.3f, 0.7853982f}) {
        Matrix34 m = Matrix34::Identity;
        m.X = {std::cos(a), std::sin(a), 0};
        m.Y = {-std::sin(a), std::cos(a), 0};
        m.T = foot + Vector3(0, 0, 50);
        bones.push_back(ViewTest::BoneWithView(files, "/turned" + std::to_string(counts.size()),
                                               "DecalView {Sprite \"/t/mark\"} {UseDirection}", m));
        static_cast<eDecalView&>(*bones.back()->GetViews().at(0).view).GetSprite()->CenterPivot();
        const std::vector<uint32_t> marked = Frame();
        int changed = 0;
        for (size_t i = 0; i < marked.size(); ++i)
            changed += marked[i] != plain[i];
        counts.push_back(changed);
        bones.clear();
        EXPECT_EQ(Frame(), plain) << "the decal gone, the ground as it was";
    }
    Visuals::r_stampResolutionScale.value = Visuals::r_stampResolutionScale.Default();
    EXPECT_GT(counts[0], 40);
    for (size_t i = 1; i < counts.size(); ++i) {
        EXPECT_GT(counts[i], counts[0] * 3 / 4) << i;
        EXPECT_LT(counts[i], counts[0] * 5 / 4) << i;
    }
}

TEST_F(ViewsGL, AHaloBehindTheGroundFadesOutAndOneInTheOpenFadesIn)
{
    // Without the render options' apply the device's shadow-map capability is not known.
    Render::Occlusion::r_occlusionCullingNVOnly.value = false;
    Render::Occlusion::CreateResources();
    ASSERT_TRUE(Render::Occlusion::IsSupported());
    PutTexture("/t/glow");
    // A narrow view, so that the cubes of the tests cover pixels; both halos
    // on its axis, one halfway to the ground above its highest point, one
    // as far again beyond, deep under it.
    Render::PerspectiveCamera.SetFov(0.05f);
    Render::PerspectiveCamera.LookAt({2000, 1600, 700}, {2000, 2000, 0}, 0, true);
    eSpriteView& buried = static_cast<eSpriteView&>(Hang("SpriteView {Sprite \"/t/glow\"} {Halo}", {2000, 2200, -350}));
    eSpriteView& open = static_cast<eSpriteView&>(Hang("SpriteView {Sprite \"/t/glow\"} {Halo}", {2000, 1800, 350}));
    float last = -1.0f;
    for (int frame = 0; frame < 40; ++frame) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        last = open.GetHalo()->brightness;
    }
    EXPECT_FLOAT_EQ(last, 1.0f);
    EXPECT_FLOAT_EQ(buried.GetHalo()->brightness, 0.0f);
    EXPECT_NE(buried.GetHalo()->query, nullptr);
    EXPECT_TRUE(buried.GetHalo()->query->IsHidden());
    EXPECT_FALSE(open.GetHalo()->query->IsHidden());
}
