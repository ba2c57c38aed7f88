// Particles on the real headless device, drawn by the manager through the
// frame pipeline and read back: the sprite particles a view on a bone tree
// emits stand as billboards where their bones project; a batch made during
// a quant draws up to 1,999 of its particles in its first frame and all of
// them once it has grown; alpha and light particles interleave by depth.
#include "MeshGLFixture.h"
#include "ViewTestSupport.h"

#include "animation/eBone.h"
#include "core/eQuantControl.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/eBatchSubmit.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/eMaterial.h"
#include "render/particles/eParticleBatch.h"
#include "render/particles/eParticleManager.h"
#include "render/particles/eParticleServices.h"
#include "render/particles/eParticleSystem.h"
#include "render/ePipeline.h"
#include "render/eRenderOptions.h"
#include "render/sprites/eSprite.h"
#include "visuals/eParticleView.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MeshTest;
using namespace ParticleSystem;

namespace {

// Draws particles with a real manager on the headless device and judges the result by the pixels
// read back. A test builds a manager, hangs particle views on bone trees or adds particles by
// hand, advances time with Quant, then calls Frame and compares colours at the places PixelOf
// works out. The order matters: particles are emitted and aged only in Quant, while batches grow
// only in Frame. The camera, game time and particle services are global, so SetUp sets what the
// tests rely on and TearDown puts the services and time back.
class ParticleGL : public eMeshGLFixture
{
protected:
    void SetUp() override
    {
        eMeshGLFixture::SetUp();
        ViewTest::RegisterViews();
        BitmapManager::RegisterBitmapManager();
        eQuantControl::Instance().SetQuantPeriod(20);
        eQuantControl::Instance().SetGameTime(0);
        eQuantable<eParticleView>::ResetRegistry();
        // Every particle shows, as with the "video/fx_quality" option 1.
        Render::SetFxQuality(1.0f);
        PutTexture("/t/white", 0xFFFFFFFFu);
        PutTexture("/t/red", 0xFFFF0000u);
        PutTexture("/t/green", 0xFF00FF00u);
        // The manager reads this file in its constructor, so it must be there before a test makes
        // one; without groups no named effect exists.
        files.files["/set/fxmanager.set"] = "{fxmanager}";
        eCamera& camera = Render::PerspectiveCamera;
        camera.SetViewportSize(kSide, kSide);
        camera.SetFov(0.8f);
        camera.SetNearOverride(1);
        camera.SetFarOverride(1000);
        // The camera stands at y -20 and looks along +y, so a larger y is farther away: y 0 is 20
        // units off, y 30 is 50.
        camera.LookAt({0, -20, 0}, {0, 0, 0}, 0, true);
        Render::CurrentCamera = &camera;
    }
    void TearDown() override
    {
        // The manager lets go of its particles before the bone trees with their views are
        // released, and both go before the registrations they were made under.
        manager.Reset();
        bones.clear();
        eQuantable<eParticleView>::ResetRegistry();
        BitmapManager::ReleaseCommonTextures();
        BitmapManager::ReleaseBitmapManager();
        Services() = eParticleServices();
        ViewTest::ReleaseViews();
        eQuantControl::Instance().Reset();
        eMeshGLFixture::TearDown();
    }

    // Loads a bone with one particle view and places it at the point. The tree is kept in bones,
    // which owns the view, so the reference returned holds until TearDown. The view emits nothing
    // until the caller shows it.
    eParticleView& Hang(const std::string& block, const Vector3& at)
    {
        // The number of trees so far keeps the names apart: "/p0.bone", then "/p1.bone".
        const std::string name = "/p" + std::to_string(bones.size()) + ".bone";
        files.files[name] = "{bone {ParticleView " + block + "}}";
        bones.push_back(eRefPtr<eBone>::Adopt(Bone::LoadBoneFile(name)));
        Matrix34 m = Matrix34::Identity;
        m.T = at;
        // The bone has no parent, so its local matrix is also its place in the world.
        bones.back()->SetLocalMatrix(m);
        return *static_cast<eParticleView*>(bones.back()->GetViews().at(0).view);
    }
    void Quant()
    {
        // The step must equal the quant period given in SetUp, 20 ms.
        eQuantControl::Instance().SetGameTime(eQuantControl::Instance().GetGameTime() + 20);
        manager->Update();
    }
    // Draws one frame and returns its pixels without advancing game time, so two calls in a row
    // show the same particles with only the batches' state changed between them.
    std::vector<uint32_t> Frame()
    {
        Render::PrepareFramePipeline();
        if (manager)
            manager->Draw(&Render::GetFramePipeline());
        Render::DrawFramePipeline();
        return ReadBack();
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y)
    {
        // Rows are kSide pixels long, and the mask drops alpha, so colours compare as 0xRRGGBB.
        return pixels[size_t(y) * kSide + size_t(x)] & 0xFFFFFFu;
    }
    static std::pair<int, int> PixelOf(const Vector3& p)
    {
        // Projected x and y run from -1 to 1 with y up, while pixel rows count downwards, hence 1
        // - n.y. A point at n = (0, 0) lands on (kSide / 2, kSide / 2), and n = (-1, 1) on pixel
        // (0, 0).
        const Vector3 n = Matrix44::TransformCoord(p, Render::PerspectiveCamera.GetViewProjection());
        return {int(std::floor((n.x + 1) / 2 * kSide)), int(std::floor((1 - n.y) / 2 * kSide))};
    }

    SDLTestFiles files;
    std::vector<eRefPtr<eBone>> bones;
    eRefPtr<eParticleManager> manager;
};

// Particles that stay where they are born: no radius, no speed.
constexpr const char* kStill = "{EmissionArea {Radius 0}} {ParticleInit {Speed 0} {Lifetime 10}}";

} // namespace

TEST_F(ParticleGL, AViewOnABoneTreeEmitsBillboardsDrawnWhereTheirBonesProject)
{
    manager = eRefPtr<eParticleManager>::Adopt(new eParticleManager());
    // Drawn before any particle exists, as the reference for the pixels that must not change.
    const std::vector<uint32_t> empty = Frame();
    const Vector3 left(-5, 0, 2), right(4, 0, -3);
    for (const Vector3& at : {left, right})
        Hang(std::string("{Generator {TotalParticles 1} {ParticlesInBlock 1} ") + kStill +
                 "} {Visualizer {Stage {{Sprite \"/t/white\"}}}}",
             at)
            .SetShown(eView::RequestShow);
    Quant();
    ASSERT_EQ(manager->LiveCount(), 2);
    const std::vector<uint32_t> pixels = Frame();
    for (const Vector3& at : {left, right}) {
        const auto [x, y] = PixelOf(at);
        ASSERT_TRUE(x > 2 && x < kSide - 3 && y > 2 && y < kSide - 3) << x << "," << y;
        // The 4-unit quad covers a few pixels around the point whatever its pivot.
        int lit = 0;
        // Of the 25 pixels around the point at least four must be pure white, which leaves room
        // for the quad to sit to one side of it.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                lit += At(pixels, x + dx, y + dy) == 0xFFFFFFu;
        EXPECT_GE(lit, 4) << "no billboard at " << x << "," << y;
    }
    // Away from both the frame is untouched.
    EXPECT_EQ(At(pixels, 32, 4), At(empty, 32, 4));
    EXPECT_EQ(At(pixels, 2, 60), At(empty, 2, 60));
}

TEST_F(ParticleGL, ABatchMadeInAQuantDraws1999ThenGrowsForTheNextFrame)
{
    manager = eRefPtr<eParticleManager>::Adopt(new eParticleManager());
    // Block and total are both 2500, so a single quant emits them all, and kStill keeps every one
    // at the origin.
    eParticleView& view = Hang(std::string("{Generator {TotalParticles 2500} {ParticlesInBlock 2500} ") + kStill +
                                   "} {Visualizer {Stage {{Sprite \"/t/white\"}}}}",
                               {0, 0, 0});
    view.SetShown(eView::RequestShow);
    Quant();
    ASSERT_EQ(manager->LiveCount(), 2500);
    // Batch 0 is the point batch, there from the start; batch 1 was made for this sprite during
    // the quant.
    ASSERT_EQ(manager->Batches().size(), 2u);
    const eParticleBatch& batch = *manager->Batches()[1];
    EXPECT_EQ(batch.GetCapacity(), 0);
    // A new batch has no room at all and counts as overflowed, which is what makes the first frame
    // grow it.
    EXPECT_TRUE(batch.IsOverflowed());
    const std::vector<uint32_t> first = Frame();
    EXPECT_EQ(batch.GetCapacity(), 2000);
    // A batch draws at most one particle less than its capacity, so 2000 gives 1999 and the other
    // 501 wait for the next growth.
    EXPECT_EQ(batch.GetDrawnLastFrame(), 1999);
    EXPECT_TRUE(batch.IsOverflowed());
    const auto [x, y] = PixelOf({0, 0, 0});
    EXPECT_EQ(At(first, x, y), 0xFFFFFFu);
    Frame();
    // Still overflowed after the first frame, it grows by another 2000, and 4000 holds all 2500.
    EXPECT_EQ(batch.GetCapacity(), 4000);
    EXPECT_EQ(batch.GetDrawnLastFrame(), 2500);
    EXPECT_FALSE(batch.IsOverflowed());
}

TEST_F(ParticleGL, AlphaAndLightParticlesInterleaveByDepth)
{
    // The two groups of the common textures: red pictures blend, green ones add.
    eRefPtr<eBitmap> red = eRefPtr<eBitmap>::Adopt(Bitmap::Get("/t/red"));
    eRefPtr<eBitmap> green = eRefPtr<eBitmap>::Adopt(Bitmap::Get("/t/green"));
    BitmapManager::BuildCommonTexture(eTag("alpha"), 2, {red.Get()});
    BitmapManager::BuildCommonTexture(eTag("light"), 1, {green.Get()});
    manager = eRefPtr<eParticleManager>::Adopt(new eParticleManager());
    // These two views are never shown; they only supply the visualizers and sprites for the
    // particles added by hand below.
    eParticleView& alpha = Hang("{Visualizer {Stage {{Sprite \"/t/red\"}}}}", {0, 0, 0});
    eParticleView& light = Hang("{Visualizer {Stage {{Sprite \"/t/green\"}}}}", {0, 0, 0});
    alpha.GetVisualizer()->entries[0].sprite->GetMaterial()->SetBlendMode(Render::eMaterial::BlendBlend);
    light.GetVisualizer()->entries[0].sprite->GetMaterial()->SetBlendMode(Render::eMaterial::BlendAdd);
    const eEmitterParts alphaParts{nullptr, nullptr, alpha.GetVisualizer()};
    const eEmitterParts lightParts{nullptr, nullptr, light.GetVisualizer()};

    // Along the line of sight, far (y 30) and near (y 0).
    auto frameOf = [&](const eEmitterParts& far, const eEmitterParts& near) {
        // A fresh manager for each picture, so that no particle of the previous one is left in it.
        manager = eRefPtr<eParticleManager>::Adopt(new eParticleManager());
        manager->AddParticle(nullptr, far, 100000, {0, 30, 0}, Vector3::Zero, 0, false, true);
        manager->AddParticle(nullptr, near, 100000, {0, 0, 0}, Vector3::Zero, 0, false, true);
        Quant();
        // Both kinds must land in layer 13: depth order between two batches is only tested for
        // this sorted layer.
        for (const Particle* p = manager->Newest(); p; p = p->next)
            EXPECT_EQ(manager->Batches()[p->Batch()]->GetLayer(), 13);
        const auto [x, y] = PixelOf({0, 0, 0});
        return At(Frame(), x, y);
    };
    // A light behind an opaque alpha particle is covered; one in front adds to it.
    EXPECT_EQ(frameOf(lightParts, alphaParts), 0xFF0000u);
    // The far red is painted first and the near green adds to it: 0xFF0000 + 0x00FF00 = 0xFFFF00.
    EXPECT_EQ(frameOf(alphaParts, lightParts), 0xFFFF00u);

    // A third batch of the sorted layer (a placed effect's texture of its
    // own) is drawn too, and by depth among the pair's particles.
    PutTexture("/t/blue", 0xFF0000FFu);
    eParticleView& extra = Hang("{Visualizer {Stage {{Sprite \"/t/blue\"}}}}", {0, 0, 0});
    eSprite* blue = extra.GetVisualizer()->entries[0].sprite;
    blue->GetMaterial()->SetBlendMode(Render::eMaterial::BlendBlend);
    auto withExtra = [&](bool extraNear) {
        manager = eRefPtr<eParticleManager>::Adopt(new eParticleManager());
        // A red particle off to the side keeps the pair's alpha batch in use, so the check on it
        // below proves the third batch did not push it out.
        manager->AddParticle(nullptr, alphaParts, 100000, {-4, 0, 0}, Vector3::Zero, 0, false, true);
        manager->AddParticle(nullptr, lightParts, 100000, {0, extraNear ? 30.0f : 0.0f, 0}, Vector3::Zero, 0, false,
                             true);
        manager->AddParticle(nullptr, alphaParts, 100000, {0, extraNear ? 0.0f : 30.0f, 0}, Vector3::Zero, 0, false,
                             true);
        Quant();
        // The newest particle is the last one added; it is moved by hand into a batch of the blue
        // sprite, after the update so that only the draw follows.
        manager->Newest()->SetBatch(uint32_t(manager->FindOrCreateBatch({blue, 1, 13})));
        // The point batch, the pair's two batches and the blue one.
        EXPECT_EQ(manager->Batches().size(), 4u);
        const std::vector<uint32_t> pixels = Frame();
        const auto [x, y] = PixelOf({0, 0, 0});
        const auto [redX, redY] = PixelOf({-4, 0, 0});
        EXPECT_EQ(At(pixels, redX, redY), 0xFF0000u) << "the pair's alpha batch";
        return At(pixels, x, y);
    };
    // Blue at y 0 covers the green light at y 30.
    EXPECT_EQ(withExtra(true), 0x0000FFu);
    // With the places swapped, green adds to the blue behind it: 0x0000FF + 0x00FF00 = 0x00FFFF.
    EXPECT_EQ(withExtra(false), 0x00FFFFu);
}
