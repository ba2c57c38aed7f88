// Sprites and common textures on the real headless device, drawn on the
// dialog layer and read back: a sprite of a picture of the shipped common
// texture set shows that picture's own texels from the group's one texture
// (plain, and compressed as S3TC within the encoder's error); the shipped
// four-frame bitmap shows each frame at the time its durations give; the
// solid quad draws half-transparent red only after its rebuild; a marker
// shows its sprite where its world point falls on the screen.
#include "tests/render/PipelineGLSupport.h"
#include "tests/render/ShaderSources.h"
#include "TestSupport.h"

#include "core/eQuantControl.h"
#include "core/eTag.h"
#include "render/eBatchSubmit.h"
#include "render/images/eBitmap.h"
#include "render/images/eBitmapManager.h"
#include "render/eCamera.h"
#include "render/eFrameServices.h"
#include "render/images/eImage.h"
#include "render/eLayer.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "render/eSpriteMesh.h"

#include <cstdlib>
#include <memory>

using namespace PipelineTest;

namespace {

// Draws sprites through the frame pipeline on a real device and compares single pixels of the
// screen with expected colours. The fixture sets up the shared state that drawing needs, and takes
// it down again for the next test. Tests make or load a sprite, change it or the game time, draw
// one frame and look up pixels in the copy read back. Expected values come from the decoded
// picture file, from a frame drawn without the sprite, or from blending worked out by hand.
class SpriteGL : public GLPipeline
{
protected:
    void SetUp() override
    {
        GLPipeline::SetUp();
        resources = std::make_unique<RenderTest::eShippedResources>();
        BitmapManager::RegisterBitmapManager();
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
        Render::SetFilterLevel(1);
        LookStraightDown(kSide);
        // Sprites loaded at time 0 start their frame clocks there, so the times a test sets later
        // are also the sprite's age.
        eQuantControl::Instance().SetGameTime(0);
    }
    void TearDown() override
    {
        // A marker holds a reference to its sprite. If an ASSERT ends the marker test early, this
        // lets the sprite go while the manager and the meshes still exist.
        eSpriteMarkers::Instance().Clear();
        BitmapManager::ReleaseBitmapManager();
        // The compression test leaves this value at 1, and it outlives the fixture.
        BitmapManager::r_compressCommonTexture.value = BitmapManager::r_compressCommonTexture.Default();
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        Render::SetFilterLevel(0);
        eQuantControl::Instance().Reset();
        resources.reset();
        GLPipeline::TearDown();
    }

    // One frame of the sprite drawn at the screen point (or of nothing).
    std::vector<uint32_t> Frame(eSprite* sprite, const Point2i& at = {0, 0})
    {
        // The pipeline has to be prepared before anything is submitted and drawn before the read
        // back. With a null sprite the result is the bare background.
        PrepareFramePipeline();
        if (sprite)
            sprite->DrawAt(&GetFramePipeline(), Render::LayerDialog, at);
        DrawFramePipeline();
        return ReadBack();
    }
    // Pixels lie row by row, so (40, 20) is index 20 * kSide + 40. An x outside the row would
    // silently read a neighbouring one.
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kSide + size_t(x)]; }
    // The picture file's own pixels, as the engine decodes them.
    std::vector<uint32_t> PictureOf(const std::string& file, int side)
    {
        std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImage(file, false);
        eSurface* plain = Keep(new eSurface({side, side}, eSurface::KindPlain, 2));
        image->LoadToSurface(*plain, {0, 0, side, side});
        std::vector<uint32_t> pixels(size_t(side) * size_t(side));
        // Rows are copied one at a time because the surface's pitch may be larger than side * 4
        // bytes, while the result is tightly packed.
        for (int y = 0; y < side; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(side)], plain->GetData() + y * plain->GetPitch(), size_t(side) * 4);
        return pixels;
    }
    static int Difference(uint32_t a, uint32_t b)
    {
        // The result is the largest difference in a single colour channel, with alpha left out:
        // 0xFF102030 against 0x00122030 gives 2.
        int worst = 0;
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
        return worst;
    }

    std::unique_ptr<RenderTest::eShippedResources> resources;
};

} // namespace

TEST_F(SpriteGL, ASpriteOfTheShippedSetShowsItsOwnTexelsFromTheGroupsTexture)
{
    const std::vector<uint32_t> glow = PictureOf("/texture/particles/glow.tga", 64);
    BitmapManager::LoadTextureMap();
    for (int compress : {0, 1}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        // Must be set before the common textures are loaded, since the formats checked below are
        // settled by that load.
        BitmapManager::r_compressCommonTexture.value = compress;
        BitmapManager::LoadCommonTextures("demo");
        const BitmapManager::eCommonTexture* light = BitmapManager::FindCommonTexture(eTag("light"));
        const BitmapManager::eCommonTexture* alpha = BitmapManager::FindCommonTexture(eTag("alpha"));
        ASSERT_TRUE(light && alpha);
        ASSERT_EQ(light->rects.size(), 3u);
        ASSERT_EQ(alpha->rects.size(), 6u); // smoke, dust and the flame's four frames
        EXPECT_EQ(light->texture->GetFormat(), compress ? Gfx::FMT_DXT1 : Gfx::FMT_A8R8G8B8);
        EXPECT_EQ(alpha->texture->GetFormat(), compress ? Gfx::FMT_DXT5 : Gfx::FMT_A8R8G8B8);

        eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
        sprite->Load("/texture/particles/glow", eSprite::kWorldKind, 0);
        // The same surface pointer proves that the sprite draws from the group's texture and not
        // from one of its own.
        ASSERT_EQ(sprite->GetSurface(), light->texture);
        ASSERT_EQ(sprite->GetSourceRect().Width(), 64);
        const std::vector<uint32_t> pixels = Frame(sprite.Get());
        int worst = 0;
        long total = 0;
        // Screen pixel (x, y) is compared with texel (x, y), so the sprite has to be drawn
        // unscaled from the corner. The picture's rows are 64 wide, so this holds only while kSide
        // is no more than 64.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int d = Difference(At(pixels, x, y), glow[size_t(y) * 64 + size_t(x)]);
                worst = std::max(worst, d);
                total += d;
            }
        // Block compression may miss a single texel by more, so the average is bounded too; the
        // worst case alone would accept a picture that is off by 24 everywhere.
        if (compress) {
            EXPECT_LE(worst, 24);
            EXPECT_LE(double(total) / (kSide * kSide), 3.0);
        } else {
            EXPECT_LE(worst, 1);
        }
        BitmapManager::ReleaseCommonTextures();
    }
}

TEST_F(SpriteGL, TheShippedFourFrameBitmapShowsEachFrameAtItsTime)
{
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load("/texture/common/animated", eSprite::kWorldKind, 0);
    ASSERT_EQ(sprite->GetMaterial()->GetBitmap(0)->GetFrames().size(), 4u);
    // Frames of 250 ms in a loop of 1001 ms; frame n lights quadrant n,
    // clockwise from the top left.
    const struct
    {
        // In milliseconds. 900 falls in the fourth span of 250 and gives frame 3; 1100 is 99 into
        // the second loop, so frame 0 again.
        int32_t time;
        int frame;
    } moments[] = {{100, 0}, {300, 1}, {600, 2}, {900, 3}, {1100, 0}};
    const Point2i centres[4] = {{16, 16}, {48, 16}, {48, 48}, {16, 48}};
    for (const auto& moment : moments) {
        eQuantControl::Instance().SetGameTime(moment.time);
        const std::vector<uint32_t> pixels = Frame(sprite.Get());
        // Nothing here calls UpdateAnimation: drawing has to bring the sprite to its frame, so the
        // index is read after Frame.
        EXPECT_EQ(sprite->GetFrameIndex(), moment.frame) << moment.time;
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const uint32_t p = At(pixels, centres[quadrant].x, centres[quadrant].y);
            const bool lit = (p >> 16 & 0xFF) > 200;
            EXPECT_EQ(lit, quadrant == moment.frame) << "at " << moment.time << " ms, quadrant " << quadrant;
        }
    }
}

TEST_F(SpriteGL, TheSolidQuadIsHalfTransparentRedOnlyAfterItsRebuild)
{
    const std::vector<uint32_t> empty = Frame(nullptr);
    const uint32_t background = At(empty, 40, 20);
    auto stretched = [](bool rebuild) {
        eRefPtr<eSprite> solid = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
        if (rebuild)
            solid->RebuildVertices();
        // These edits go straight into the vertices, 8 for the width and 9 for the height. They
        // must follow the rebuild, which would overwrite them.
        solid->SetBlockParam(8, 100);
        solid->SetBlockParam(9, 50);
        solid->SetColor(0x80FF0000u);
        return solid;
    };
    eRefPtr<eSprite> rebuilt = stretched(true);
    const std::vector<uint32_t> red = Frame(rebuilt.Get(), {2, 3});
    // Alpha 0x80 weighs red by 128 of 255 and the background by 127, so a black background would
    // give a red of 128.
    const uint32_t mixed = At(red, 40, 20);
    // Half red over the background.
    EXPECT_NEAR(int(mixed >> 16 & 0xFF), (int(background >> 16 & 0xFF) * 127 + 255 * 128) / 255, 3);
    EXPECT_NEAR(int(mixed >> 8 & 0xFF), int(background >> 8 & 0xFF) * 127 / 255, 3);
    // Drawn at (2, 3), the quad starts at column 2 and its 50 rows are 3 to 52: row 52 is still
    // covered and row 54 is not.
    EXPECT_EQ(At(red, 1, 20), background);  // left of the quad
    EXPECT_EQ(At(red, 40, 54), background); // below its 50 rows
    EXPECT_NE(At(red, 40, 52), background);

    // Without the rebuild the first fill rebuilds it: one opaque white pixel.
    eRefPtr<eSprite> stale = stretched(false);
    const std::vector<uint32_t> white = Frame(stale.Get(), {2, 3});
    EXPECT_EQ(At(white, 2, 3) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(At(white, 3, 4), background);
    EXPECT_EQ(At(white, 40, 20), background);
}

TEST_F(SpriteGL, AnUntexturedQuadShowsItsColourAtFullScaleNotDoubled)
{
    eRefPtr<eSprite> solid = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
    solid->RebuildVertices();
    solid->SetBlockParam(7, 10);
    // Doubled, these channels would read 0xFF, 0x80 and 0x40, far outside the tolerance of 2. Full
    // alpha keeps the background out of the result.
    solid->SetColor(0xFF804020u);
    const std::vector<uint32_t> pixels = Frame(solid.Get(), {2, 3});
    const uint32_t p = At(pixels, 6, 7);
    EXPECT_NEAR(int(p >> 16 & 0xFF), 0x80, 2) << std::hex << p;
    EXPECT_NEAR(int(p >> 8 & 0xFF), 0x40, 2) << std::hex << p;
    EXPECT_NEAR(int(p & 0xFF), 0x20, 2) << std::hex << p;
}

TEST_F(SpriteGL, AMarkerShowsItsSpriteWhereItsWorldPointFalls)
{
    // The marker's point has to be projected by the same camera that PixelOf is given below.
    Render::CurrentCamera = &Render::PerspectiveCamera;
    const std::vector<uint32_t> empty = Frame(nullptr);
    eRefPtr<eSprite> dot = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
    dot->RebuildVertices();
    dot->SetBlockParam(7, 3);
    dot->SetColor(0xFF00FF00u);
    const Vector3 point{20, -10, 0};
    eSpriteMarkers::Instance().Add(dot.Get(), point);
    // One reference is the test's and one the marker's.
    EXPECT_EQ(dot->GetRefCount(), 2);
    auto frame = [&] {
        PrepareFramePipeline();
        eSpriteMarkers::Instance().Draw(&GetFramePipeline());
        DrawFramePipeline();
        return ReadBack();
    };
    const auto [x, y] = PixelOf(Render::PerspectiveCamera, point.x, point.y, point.z);
    // The 3 x 3 dot must lie wholly on the screen, or the lookups below could read outside the
    // picture.
    ASSERT_TRUE(x >= 0 && x + 2 < kSide && y >= 0 && y + 2 < kSide) << x << "," << y;
    const std::vector<uint32_t> marked = frame();
    // The dot's middle pixel is sampled, so a rounding difference of one pixel in the projection
    // does no harm.
    EXPECT_EQ(At(marked, x + 1, y + 1), 0xFF00FF00u);
    EXPECT_EQ(At(marked, 2, 2), At(empty, 2, 2));
    eSpriteMarkers::Instance().Remove(dot.Get());
    EXPECT_EQ(dot->GetRefCount(), 1);
    // A new frame is drawn after the removal, and the point must show the background again.
    EXPECT_EQ(At(frame(), x + 1, y + 1), At(empty, x + 1, y + 1));
}
