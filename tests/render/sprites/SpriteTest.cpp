// Sprites on the recording device: corners and texture coordinates of a
// bitmap frame, the solid quad and its direct vertex edits, the animator's
// spreads by seed, copies that start out of step, the frame animation of a
// bitmap by game time, the load kind reaching the material, video state,
// material changes and the processor's copy of one sprite into another.
#include "tests/render/TextureFixture.h"
#include "TestSupport.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "data/eSDLReader.h"
#include "geometry/eMatrix.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/resource/eResource.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eRenderDevice.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"
#include "render/eSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <fstream>
#include <memory>

namespace {

using namespace ImageTest;
using SpriteRef = eRefPtr<eSprite>;

class Sprites : public RenderTest::eTextureTest
{
protected:
    Sprites() : eTextureTest("sprites") {}
    void SetUp() override
    {
        eTextureTest::SetUp();
        Render::RegisterMaterialKinds();
        Core::eConsoleVar::ResetValues();
        XRnd::ResetAll();
        eQuantControl::Instance().SetGameTime(0);
        // A 64 x 32 frame with its hot spot in the middle.
        Put("/t/f.tga", SolidTga(64, 32, 0xFF808080));
        PutText("/t/f.ebm", "{bitmap {Axis 32 16} {Frame \"f.tga\"} {Mipmap 0}}");
    }
    void TearDown() override
    {
        IO::Repository::Reset();
        Render::ReleaseMaterialKinds();
        eQuantControl::Instance().Reset();
        XRnd::ResetAll();
        eTextureTest::TearDown();
    }

    static SpriteRef Loaded(const std::string& path, uint8_t kind = eSprite::kWorldKind, uint32_t flags = 0)
    {
        SpriteRef sprite = SpriteRef::Adopt(new eSprite());
        sprite->Load(path, kind, flags);
        return sprite;
    }
    static eRefPtr<Sprite::eFXAnimator> Animator(const std::string& text)
    {
        eRefPtr<Sprite::eFXAnimator> animator = eRefPtr<Sprite::eFXAnimator>::Adopt(new Sprite::eFXAnimator());
        eSDLReader reader(eSDLSource{text});
        animator->Read(reader);
        return animator;
    }
    // A sprite's surface pixel (A8R8G8B8).
    static uint32_t Pixel(eSurface& surface, int x, int y)
    {
        eSurface::eLock lock(surface);
        uint32_t value = 0;
        std::memcpy(&value, lock.start + y * lock.pitch + x * 4, 4);
        surface.Unlock();
        return value;
    }

};

} // namespace

TEST_F(Sprites, CornersAndTextureCoordinatesOfAFrame)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        eIntRect source; // empty: the frame's own
        float x0, y0, x1, y1, uL, vT, uR, vB;
    } cases[] = {
        {"the frame", 0, {}, -32, -16, 32, 16, 0, 0, 1, 1},
        {"half a texel inwards", eSprite::FlagHalfTexelInset, {}, -32, -16, 32, 16, 1.0f / 128, 1.0f / 64,
         1 - 1.0f / 128, 1 - 1.0f / 64},
        // The graphics layer meets texel and pixel centres itself: nothing moves.
        {"pixel-exact", eSprite::FlagPixelExact, {}, -32, -16, 32, 16, 0, 0, 1, 1},
        // The pivot is measured from the source rectangle's corner.
        {"a source rectangle", 0, {10, 0, 20, 32}, -32, -16, -22, 16, 10.0f / 64, 0, 20.0f / 64, 1},
        // Cut to the frame at the texture's edges: the pivot moves with the cut corner.
        {"a source rectangle past the frame", 0, {-10, -5, 20, 40}, -22, -11, -2, 21, 0, 0, 20.0f / 64, 1},
        {"a source rectangle at the far edges", 0, {54, 22, 70, 40}, -32, -16, -22, -6, 54.0f / 64, 22.0f / 32, 1, 1},
        // The whole texture whatever the rectangles say.
        {"the whole texture", eSprite::FlagWholeTexture, {20, 8, 30, 16}, -32, -16, 32, 16, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpriteRef sprite = Loaded("/t/f", eSprite::kWorldKind, c.flags);
        ASSERT_EQ(sprite->GetSourceRect(), (eIntRect{0, 0, 64, 32}));
        ASSERT_EQ(sprite->GetPivot(), Point2i(32, 16));
        if (!c.source.IsEmpty())
            sprite->SetRects(c.source, sprite->GetFrameRect());
        eSpriteVertex v[4];
        sprite->FillVertices(v, nullptr);
        const float corners[4][4] = {{c.x0, c.y0, c.uL, c.vT}, {c.x0, c.y1, c.uL, c.vB}, {c.x1, c.y0, c.uR, c.vT},
                                     {c.x1, c.y1, c.uR, c.vB}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].position.x, corners[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].position.y, corners[i][1]) << i;
            EXPECT_EQ(v[i].position.z, 0.0f);
            EXPECT_FLOAT_EQ(v[i].u, corners[i][2]) << i;
            EXPECT_FLOAT_EQ(v[i].v, corners[i][3]) << i;
            EXPECT_EQ(v[i].normal, Vector3(0, 0, 1));
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
        }
    }
}

TEST_F(Sprites, TheSolidQuadTakesItsEditsOnlyAfterARebuild)
{
    SpriteRef solid = SpriteRef::Adopt(CreateSolidSprite());
    ASSERT_NE(solid->GetMaterial(), nullptr);
    EXPECT_EQ(solid->GetMaterial()->GetBlendMode(), Render::eMaterial::BlendBlend);
    EXPECT_EQ(solid->GetSurface(), nullptr);
    EXPECT_EQ(solid->GetFlags(), eSprite::FlagColourQuad | eSprite::FlagAlphaSurface);

    auto stretch = [](eSprite& sprite) {
        sprite.SetBlockParam(8, 100);
        sprite.SetBlockParam(9, 50);
        sprite.SetColor(0x80FF0000u);
    };
    // Edits of stale vertices: the first fill rebuilds them, white and 1 x 1.
    stretch(*solid);
    eSpriteVertex v[4];
    solid->FillVertices(v, nullptr);
    EXPECT_EQ(v[3].position, Vector3(1, 1, 0));
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);

    solid->RebuildVertices();
    stretch(*solid);
    solid->FillVertices(v, nullptr);
    const Vector3 corners[4] = {{0, 0, 0}, {0, 50, 0}, {100, 0, 0}, {100, 50, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].position, corners[i]) << i;
        EXPECT_EQ(v[i].colour, 0x80FF0000u) << i;
    }
    // Turned by 90 degrees: (100, 50) goes to (-50, 100).
    solid->SetBlockParam(11, 90);
    EXPECT_NEAR(solid->Vertices()[3].position.x, -50.0f, 1e-4f);
    EXPECT_NEAR(solid->Vertices()[3].position.y, 100.0f, 1e-4f);
    EXPECT_FATAL(solid->SetBlockParam(12, 1), "BlockParam for required channel not implemented");
}

TEST_F(Sprites, EqualSeedsGiveEqualSpreadsAndTheSynchronisedGeneratorIsLeftAlone)
{
    eRefPtr<Sprite::eFXAnimator> animator = Animator("{light 0.5 0.4} {visibility 0.5 0.5} {shiftx 0 20}");
    SpriteRef a = Loaded("/t/f"), b = Loaded("/t/f"), c = Loaded("/t/f");
    for (eSprite* s : {a.Get(), b.Get(), c.Get()})
        s->SetAnimator(animator.Get());
    a->SetSeed(1234);
    b->SetSeed(1234);
    c->SetSeed(98765);
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    XRnd::synced.Restore(777, 3);
    eSpriteVertex va[4], vb[4], vc[4];
    a->FillVertices(va, nullptr);
    b->FillVertices(vb, nullptr);
    c->FillVertices(vc, nullptr);
    EXPECT_EQ(XRnd::synced.Seed(), 777u);
    EXPECT_EQ(XRnd::synced.Count(), 3u);
    EXPECT_TRUE(XRnd::IsSyncedCurrent());
    XRnd::SetCurrent(previous);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(va[i].colour, vb[i].colour);
        EXPECT_EQ(va[i].position, vb[i].position);
    }
    EXPECT_NE(va[0].colour, vc[0].colour);
    EXPECT_NE(va[0].position.x, vc[0].position.x);
    // The same seed draws the same values on every rebuild.
    a->RebuildVertices();
    EXPECT_EQ(a->Vertices()[0].colour, va[0].colour);
    EXPECT_EQ(a->Vertices()[0].position, va[0].position);
}

// A sprite's looks draw from the local generator, in a quant too: a sprite
// made then (an effect a save leaves out) moves no synchronised draw.
TEST_F(Sprites, ASpritesSeedsAndStartsDrawNothingFromTheSynchronisedGenerator)
{
    Put("/t/a1.tga", SolidTga(8, 8, 0xFFFF0000));
    PutText("/t/async.ebm", "{bitmap {Frame \"a1.tga\" 100} {Animation Play Loop AsyncStart}}");
    eRefPtr<Sprite::eFXAnimator> animator = Animator("{light 0.5 0.4}");
    SpriteRef sprite = Loaded("/t/async");
    XRnd* previous = XRnd::SetCurrent(&XRnd::synced);
    XRnd::synced.Restore(777, 3);
    XRnd::local.Restore(4242, 0);
    XRnd expected = XRnd::local;
    sprite->SetAnimator(animator.Get());
    EXPECT_EQ(sprite->GetSeed(), expected.Step());
    sprite->ResetAnimation(eSprite::EventRestart);
    EXPECT_EQ(sprite->GetSeed(), expected.Step());
    SpriteRef copy = SpriteRef::Adopt(static_cast<eSprite*>(sprite->Acquire(eResource::AcquireCopy)));
    EXPECT_EQ(copy->GetSeed(), expected.Step());
    EXPECT_EQ(copy->GetFrameClock().start, -int32_t(100.0f * (float(expected.Step()) / 16777216.0f)));
    Sprite::eFXPlayback playback;
    playback.Restart();
    EXPECT_EQ(playback.seed, expected.Step());
    EXPECT_EQ(XRnd::synced.Seed(), 777u);
    EXPECT_EQ(XRnd::synced.Count(), 3u);
    XRnd::SetCurrent(previous);
}

TEST_F(Sprites, CopiesOfAnAsyncStartBitmapRunOutOfStep)
{
    Put("/t/a1.tga", SolidTga(8, 8, 0xFFFF0000));
    Put("/t/a2.tga", SolidTga(8, 8, 0xFF00FF00));
    PutText("/t/async.ebm", "{bitmap {Frame \"a1.tga\" 100} {Frame \"a2.tga\" 200} {Animation Play Loop AsyncStart}}");
    PutText("/t/sync.ebm", "{bitmap {Frame \"a1.tga\" 100} {Frame \"a2.tga\" 200} {Animation Play Loop}}");
    SpriteRef original = Loaded("/t/async");
    ASSERT_TRUE(original->GetFrameClock().switches & Sprite::eTimer::Running);
    XRnd::local.Restore(4242, 0);
    XRnd expected = XRnd::local;
    int32_t starts[2];
    for (int32_t& start : starts) {
        SpriteRef copy = SpriteRef::Adopt(static_cast<eSprite*>(original->Acquire(eResource::AcquireCopy)));
        ASSERT_NE(copy.Get(), original.Get());
        // No animator, so no seed: the one draw is the start's.
        start = copy->GetFrameClock().start;
        EXPECT_EQ(start, -int32_t(300.0f * (float(expected.Step()) / 16777216.0f)));
        EXPECT_LE(start, 0);
        EXPECT_GT(start, -300);
    }
    EXPECT_NE(starts[0], starts[1]);
    SpriteRef plain = Loaded("/t/sync");
    SpriteRef copy = SpriteRef::Adopt(static_cast<eSprite*>(plain->Acquire(eResource::AcquireCopy)));
    EXPECT_EQ(copy->GetFrameClock().start, plain->GetFrameClock().start);
    EXPECT_NE(copy->GetMaterial(), plain->GetMaterial());
}

TEST_F(Sprites, BitmapFramesFollowTheFrameClockAndARestartGoesBack)
{
    Put("/t/s1.tga", SolidTga(8, 8, 0xFFFF0000));
    Put("/t/s2.tga", SolidTga(16, 8, 0xFF00FF00));
    Put("/t/s3.tga", SolidTga(8, 16, 0xFF0000FF));
    PutText("/t/steps.ebm", "{bitmap {Frame \"s1.tga\" 100} {Frame \"s2.tga\" 100} {Frame \"s3.tga\" 200} "
                            "{Animation Play}}");
    PutText("/t/back.ebm", "{bitmap {Frame \"s1.tga\" 100} {Frame \"s2.tga\" 100} {Animation Play Reverse}}");
    eQuantControl::Instance().SetGameTime(1000);
    SpriteRef sprite = Loaded("/t/steps");
    const Sprite::eTimer& clock = sprite->GetFrameClock();
    EXPECT_EQ(clock.switches, Sprite::eTimer::Running | Sprite::eTimer::Active);
    EXPECT_EQ(sprite->GetFrameIndex(), 0);
    struct Step
    {
        int32_t time;
        int frame;
        int width;
        bool running;
    } steps[] = {{1050, 0, 8, true},  {1100, 0, 8, true},  {1101, 1, 16, true}, {1150, 1, 16, true},
                 {1200, 1, 16, true}, {1201, 2, 8, true},  {1350, 2, 8, true},  {1400, 2, 8, true},
                 {1401, 2, 8, false}};
    for (const Step& step : steps) {
        eQuantControl::Instance().SetGameTime(step.time);
        sprite->UpdateAnimation();
        EXPECT_EQ(sprite->GetFrameIndex(), step.frame) << step.time;
        EXPECT_EQ(sprite->GetSourceRect().Width(), step.width) << step.time;
        EXPECT_EQ((clock.switches & Sprite::eTimer::Running) != 0, step.running) << step.time;
    }
    // A restart goes to the first frame and runs again from now.
    eQuantControl::Instance().SetGameTime(2000);
    sprite->ResetAnimation(eSprite::EventRestart | eSprite::EventStart);
    EXPECT_EQ(sprite->GetFrameIndex(), 0);
    eQuantControl::Instance().SetGameTime(2150);
    sprite->UpdateAnimation();
    EXPECT_EQ(sprite->GetFrameIndex(), 1);

    // Played in reverse, a restart begins on the last frame, and the cycle
    // ends on the first one and stays there.
    SpriteRef back = Loaded("/t/back");
    back->ResetAnimation(eSprite::EventRestart);
    EXPECT_EQ(back->GetFrameIndex(), 1);
    // Restarted at 2150: the second frame until 100 ms before the end.
    for (const Step& step : {Step{2200, 1, 16, true}, Step{2250, 0, 8, true}, Step{2350, 0, 8, true},
                             Step{2351, 0, 8, false}, Step{2600, 0, 8, false}}) {
        eQuantControl::Instance().SetGameTime(step.time);
        back->UpdateAnimation();
        EXPECT_EQ(back->GetFrameIndex(), step.frame) << "reversed at " << step.time;
        EXPECT_EQ(back->GetSourceRect().Width(), step.width) << "reversed at " << step.time;
        EXPECT_EQ((back->GetFrameClock().switches & Sprite::eTimer::Running) != 0, step.running) << step.time;
    }
    // A bitmap of one frame has no frame clock.
    EXPECT_EQ(Loaded("/t/f")->GetFrameClock().switches, 0);
}

TEST_F(Sprites, APerFrameBitmapDrawsTheTextureOfTheSpritesFrame)
{
    // One texture a frame: what the material draws with (it updates its
    // textures as it is applied) is the sprite's frame after a restart and
    // in a copy that starts out of step.
    Put("/t/p1.tga", SolidTga(8, 8, 0xFFFF0000));
    Put("/t/p2.tga", SolidTga(8, 8, 0xFF00FF00));
    Put("/t/p3.tga", SolidTga(8, 8, 0xFF0000FF));
    PutText("/t/per.ebm", "{bitmap {TextureAnimation 1} {Frame \"p1.tga\" 100} {Frame \"p2.tga\" 100} "
                          "{Frame \"p3.tga\" 100} {Animation Play Loop AsyncStart}}");
    SpriteRef sprite = Loaded("/t/per");
    const std::vector<eSurface*>* textures = sprite->GetMaterial()->GetBitmap(0)->GetFrameSurfaces();
    ASSERT_TRUE(textures && textures->size() == 3);
    auto drawn = [](eSprite& s) {
        s.UpdateAnimation();
        s.GetMaterial()->UpdateTextures();
        return s.GetSurface();
    };
    eQuantControl::Instance().SetGameTime(150);
    EXPECT_EQ(drawn(*sprite), (*textures)[1]);
    sprite->ResetAnimation(eSprite::EventRestart | eSprite::EventStart);
    EXPECT_EQ(drawn(*sprite), (*textures)[0]);
    eQuantControl::Instance().SetGameTime(260);
    EXPECT_EQ(drawn(*sprite), (*textures)[1]);
    XRnd::local.Restore(99, 0);
    for (int n = 0; n < 4; ++n) {
        SpriteRef copy = SpriteRef::Adopt(static_cast<eSprite*>(sprite->Acquire(eResource::AcquireCopy)));
        eSurface* surface = drawn(*copy);
        ASSERT_GE(copy->GetFrameIndex(), 0);
        EXPECT_EQ(surface, (*textures)[size_t(copy->GetFrameIndex())]) << n;
    }
}

TEST_F(Sprites, TheLoadKindReachesTheMaterial)
{
    // An interface picture: the kind in the bitmap, no mip levels, blended.
    PutText("/t/mip.ebm", "{bitmap {Frame \"f.tga\"}}");
    EXPECT_TRUE(eRefPtr<eBitmap>::Adopt(Bitmap::Get("/t/mip"))->GetFlags() & eBitmap::Mipmap);
    SpriteRef picture = Loaded("/t/mip", eSprite::kInterfaceKind);
    const eBitmap* bitmap = picture->GetMaterial()->GetBitmap(0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ((bitmap->GetFlags() & eBitmap::KindMask) >> eBitmap::KindShift, 0x91u);
    EXPECT_FALSE(bitmap->GetFlags() & eBitmap::Mipmap);
    EXPECT_EQ(picture->GetMaterial()->GetBlendMode(), Render::eMaterial::BlendBlend);
    EXPECT_EQ(picture->GetMaterial()->GetVertexType(), int(Render::eMaterial::VertexSprite));
    // A material file keeps its own blending.
    PutText("/t/plain.mtl", "{material simple {Diffuse \"/t/f\"} {Blend NONE}}");
    SpriteRef fromFile = Loaded("/t/plain.mtl", eSprite::kInterfaceKind);
    EXPECT_EQ(fromFile->GetMaterial()->GetBlendMode(), Render::eMaterial::BlendNone);
    EXPECT_EQ(fromFile->GetMaterial()->GetVertexType(), int(Render::eMaterial::VertexSprite));
    EXPECT_EQ(fromFile->GetSourceRect(), (eIntRect{0, 0, 64, 32}));
    // A world sprite: the kind 1, the option flag not kept.
    SpriteRef world = Loaded("/t/f", eSprite::kWorldKind, eSprite::FlagMaterialOption | eSprite::FlagBillboard);
    EXPECT_EQ(world->GetFlags(), eSprite::FlagBillboard);
    EXPECT_EQ((world->GetMaterial()->GetBitmap(0)->GetFlags() & eBitmap::KindMask) >> eBitmap::KindShift, 1u);
}

TEST_F(Sprites, VideoStateKeepsAPivotSetByHandAndMaterialsTakeThePicture)
{
    SpriteRef sprite = Loaded("/t/f");
    eBitmap* bitmap = sprite->GetMaterial()->GetBitmap(0);
    ASSERT_NE(bitmap->GetSurface(), nullptr);
    sprite->SetPivot({3, 4});
    sprite->SetVideoState(0);
    EXPECT_EQ(bitmap->GetSurface(), nullptr);
    sprite->SetVideoState(1);
    EXPECT_NE(bitmap->GetSurface(), nullptr);
    EXPECT_EQ(sprite->GetPivot(), Point2i(3, 4));
    EXPECT_FALSE(sprite->VerticesValid());

    // A surface made for the sprite has nothing to be restored from: it stays, pixels and all.
    SpriteRef own = SpriteRef::Adopt(new eSprite());
    own->CreateSurface({4, 4}, eSurface::KindManaged, eSprite::FlagAlphaSurface);
    own->Clear(0xFF123456u);
    own->SetVideoState(0);
    own->SetVideoState(1);
    ASSERT_NE(own->GetSurface(), nullptr);
    EXPECT_EQ(Pixel(*own->GetSurface(), 3, 3), 0xFF123456u);

    // A picture of a common texture stays in it: the manager gives the shared texture back.
    Put("/t/c.tga", SolidTga(8, 8, 0xFFFF0000));
    PutText("/texture/c.etf", "{textures {g \"/t/f\" \"/t/c\"}}");
    BitmapManager::ReadCommonTextureFile("/texture/c.etf");
    const BitmapManager::eCommonTexture* common = BitmapManager::FindCommonTexture(eTag("g"));
    ASSERT_NE(common, nullptr);
    SpriteRef shared = Loaded("/t/c");
    ASSERT_EQ(shared->GetSurface(), common->texture);
    const eIntRect placed = shared->GetSourceRect();
    shared->SetVideoState(0);
    shared->SetVideoState(1);
    EXPECT_EQ(shared->GetMaterial()->GetBitmap(0)->GetSurface(), common->texture);
    EXPECT_EQ(shared->GetSurface(), common->texture);
    EXPECT_EQ(shared->GetSourceRect(), placed);
    BitmapManager::ReleaseCommonTextures();

    eSurface* picture = sprite->GetSurface();
    eRefPtr<Render::eMaterial> other = eRefPtr<Render::eMaterial>::Adopt(new Render::eMaterial());
    sprite->SetMaterial(other.Get());
    EXPECT_EQ(sprite->GetMaterial(), other.Get());
    EXPECT_EQ(sprite->GetSurface(), picture);
    EXPECT_EQ(other->GetRefCount(), 2);
}

TEST_F(Sprites, ARefreshTakesTheFramesRectangleWithTheTextureItLiesIn)
{
    // The map's common set is built anew while a sprite of one of its
    // bitmaps lives on: the sprite's next frame lies in the new texture.
    Put("/t/c1.tga", SolidTga(8, 8, 0xFFFF0000));
    Put("/t/c2.tga", SolidTga(16, 8, 0xFF00FF00));
    Put("/t/big.tga", SolidTga(32, 32, 0xFF0000FF));
    PutText("/t/two.ebm", "{bitmap {Frame \"c1.tga\" 100} {Frame \"c2.tga\" 100} {Animation Play Loop}}");
    PutText("/texture/first.etf", "{textures {g \"/t/two\"}}");
    PutText("/texture/second.etf", "{textures {g \"/t/big\" \"/t/two\"}}");
    BitmapManager::ReadCommonTextureFile("/texture/first.etf");
    SpriteRef sprite = Loaded("/t/two");
    ASSERT_EQ(sprite->GetSurface(), BitmapManager::FindCommonTexture(eTag("g"))->texture);
    BitmapManager::ReadCommonTextureFile("/texture/second.etf");
    const eSurface* rebuilt = BitmapManager::FindCommonTexture(eTag("g"))->texture;
    const eBitmap* bitmap = sprite->GetMaterial()->GetBitmap(0);
    ASSERT_EQ(bitmap->GetSurface(), rebuilt);
    eQuantControl::Instance().SetGameTime(150);
    sprite->UpdateAnimation();
    ASSERT_EQ(sprite->GetFrameIndex(), 1);
    EXPECT_EQ(sprite->GetSourceRect(), bitmap->GetFrames()[1].rect);
    EXPECT_EQ(sprite->GetSurface(), rebuilt);
    BitmapManager::ReleaseCommonTextures();
}

TEST_F(Sprites, BlitCopiesThePixelsPivotOnPivotAndClipsAtTheEdges)
{
    SpriteRef from = SpriteRef::Adopt(new eSprite());
    from->CreateSurface({4, 4}, eSurface::KindManaged, eSprite::FlagAlphaSurface);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            from->GetSurface()->Fill({x, y, x + 1, y + 1}, 0xFF000000u | uint32_t(y * 4 + x + 1));
    from->SetPivot({2, 2});
    struct Case
    {
        Point2i position;
        eIntRect changed; // in the target's pixels
        Point2i firstSource;
    } cases[] = {
        {{1, 0}, {3, 2, 7, 6}, {0, 0}},     // the pivot lands on (4, 4) + (1, 0)
        {{3, 3}, {5, 5, 8, 8}, {0, 0}},     // cut at the right and bottom
        {{-5, -5}, {0, 0, 1, 1}, {3, 3}},   // cut at the left and top edges
        {{-10, 0}, {0, 0, 0, 0}, {0, 0}},   // nothing left
    };
    for (const Case& c : cases) {
        SpriteRef to = SpriteRef::Adopt(new eSprite());
        to->CreateSurface({8, 8}, eSurface::KindManaged, eSprite::FlagAlphaSurface);
        to->Clear(0);
        to->SetPivot({4, 4});
        from->BlitTo(*to, c.position);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= c.changed.left && x < c.changed.right && y >= c.changed.top && y < c.changed.bottom;
                const uint32_t want = inside ? 0xFF000000u | uint32_t((c.firstSource.y + y - c.changed.top) * 4 +
                                                                      c.firstSource.x + x - c.changed.left + 1)
                                             : 0u;
                ASSERT_EQ(Pixel(*to->GetSurface(), x, y), want) << x << "," << y << " at " << c.position.x << ","
                                                                << c.position.y;
            }
    }
}

TEST_F(Sprites, AFrameKeepsItsTextureCoordinatesWhenTheQualityDropsTopLevels)
{
    // Two 16 x 16 frames side by side in a 32 x 16 texture whose top level
    // the preset drops: the rectangles stay in the pixels they were laid out in.
    Put("/t/l.tga", SolidTga(16, 16, 0xFFFF0000));
    Put("/t/r.tga", SolidTga(16, 16, 0xFF0000FF));
    PutText("/t/pair.ebm", "{bitmap {Frame \"l.tga\" 100} {Frame \"r.tga\" 100}}");
    PutText("/texture/texturequality", "{texturequality {low {default 1}}}");
    BitmapManager::LoadQualityPresets(1);
    Render::SetFilterLevel(1);
    SpriteRef sprite = Loaded("/t/pair");
    Render::SetFilterLevel(0);
    BitmapManager::ClearQualityPresets();
    const eSurface* texture = sprite->GetSurface();
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetTextureWidth() * texture->GetTextureHeight(), 128); // one level dropped
    EXPECT_EQ(texture->GetLayoutSize().x * texture->GetLayoutSize().y, 512);
    const eIntRect frame = sprite->GetSourceRect();
    ASSERT_EQ(frame.Width(), 16);
    eSpriteVertex v[4];
    sprite->FillVertices(v, nullptr);
    EXPECT_FLOAT_EQ(v[0].u, float(frame.left) / float(texture->GetLayoutSize().x));
    EXPECT_FLOAT_EQ(v[3].u - v[0].u, 16.0f / float(texture->GetLayoutSize().x));
    EXPECT_FLOAT_EQ(v[3].v - v[0].v, 16.0f / float(texture->GetLayoutSize().y));
}

// Trace quads made several at a time are the very matrices that normalising
// each direction and MakeAxisMatrix give one at a time, to the last bit, for
// every count (full fours and a partial tail), and a direction too short to
// normalise is left out as the one-at-a-time path leaves it.
TEST_F(Sprites, TraceMatricesMadeTogetherMatchMakeAxisMatrixBitForBit)
{
    // A width that is no power of two, so every rounding shows.
    Put("/t/w.tga", SolidTga(48, 20, 0xFF808080));
    PutText("/t/w.ebm", "{bitmap {Frame \"w.tga\"} {Mipmap 0}}");
    SpriteRef sprite = Loaded("/t/w.ebm");
    ASSERT_EQ(sprite->GetSourceRect().Width(), 48);
    eCamera camera;
    camera.SetViewportSize(64, 64);
    camera.LookAt({30, -700, 420}, {-5, 12, 0}, 0, true);
    eCamera* saved = Render::CurrentCamera;
    Render::CurrentCamera = &camera;
    const Vector3 from[] = {{0, 0, 0},       {103.25f, -7.5f, 880.125f}, {-3e4f, 2e4f, 17},  {1, 2, 3},
                            {5, 5, 5},       {-0.1f, 0.2f, -0.3f},       {1e-3f, 0, 1e3f},   {77, 78, 79},
                            {-12, 640, 1.5f}};
    const Vector3 direction[] = {{0.21f, -0.33f, -14.5f}, {4, -1.2f, -20},  {0, 0, 0},         {1e-6f, 0, 0},
                                 {-3, 0.5f, -0.001f},     {0, 0, -1},       {9e-6f, 9e-6f, 0}, {2, 2, 2},
                                 {-0.7f, 0.01f, -8}};
    constexpr int kCount = int(std::size(from));
    for (int count = 1; count <= kCount; ++count) {
        Matrix34 together[kCount];
        bool valid[kCount] = {};
        sprite->MakeTraceMatrices(from, direction, count, together, valid);
        for (int i = 0; i < count; ++i) {
            Vector3 d = direction[i];
            const bool moving = Vector3::Normalize(d, 1.0f) > 0.0f;
            ASSERT_EQ(valid[i], moving) << count << " " << i;
            if (!moving)
                continue;
            Matrix34 alone;
            sprite->MakeAxisMatrix(from[i], from[i] + d * float(sprite->GetSourceRect().Width()), alone);
            EXPECT_EQ(std::memcmp(&alone, &together[i], sizeof alone), 0) << count << " " << i;
        }
    }
    Render::CurrentCamera = saved;
}
