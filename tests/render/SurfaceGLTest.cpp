// Surfaces on the real headless OpenGL device: pixels written through a
// lock reach the texture the device samples.
#include "ImageTestSupport.h"

#include "HeadlessDevice.h"

#include "platform/gfx/eGfxDevice.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Each test writes pixels into an eSurface, draws its texture over a 16 by 16 back buffer with
// DrawTexture and compares pixels read back from the device. PaintQuadrants and ExpectQuadrants
// are a pair: one stores four colours through a lock, the other looks for them in the same corners
// of the frame. The 8 by 8 textures are thus drawn at twice their size.
constexpr int kSide = 16;

class SurfacesGL : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running without a usable device.
    void SetUp() override { ASSERT_TRUE(gl.IsReady()); }

    // Draws the texture over the whole back buffer and reads the pixels back.
    std::vector<uint32_t> DrawTexture(::eSurface& surface)
    {
        gl.Begin(0xFF000000u, Gfx::TA_TEXTURE);
        eRenderDevice* wrapper = gl.wrapper;
        // Point sampling without mip levels returns unblended texels, which lets the tests compare
        // colours exactly.
        wrapper->SetSamplerState(0, Gfx::SAMP_MINFILTER, Gfx::TEXF_POINT);
        wrapper->SetSamplerState(0, Gfx::SAMP_MAGFILTER, Gfx::TEXF_POINT);
        wrapper->SetSamplerState(0, Gfx::SAMP_MIPFILTER, Gfx::TEXF_NONE);
        gl.DrawTexture(surface.GetDXTexture(), kSide);

        std::vector<uint32_t> pixels(kSide * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                pixels[size_t(y) * kSide + x] = gl.Pixel(x, y);
        return pixels;
    }

    RenderTest::eHeadlessDevice gl{kSide};
};

// Four quadrants of colours written into the surface's own pixel layout.
void PaintQuadrants(::eSurface& surface, const std::function<void(uint8_t*, uint32_t)>& store, int bytes)
{
    // Indexed by quadrant: top left, top right, bottom left, bottom right.
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    ASSERT_TRUE(surface.Lock());
    for (int y = 0; y < surface.GetHeight(); ++y)
        for (int x = 0; x < surface.GetWidth(); ++x) {
            // In an 8 by 8 surface, x = 5 and y = 2 give 0 + 1 = 1, which is green.
            const int q = (y < surface.GetHeight() / 2 ? 0 : 2) + (x < surface.GetWidth() / 2 ? 0 : 1);
            // The pitch is in bytes and may exceed width times pixel size, so rows are stepped by
            // it.
            store(surface.GetData() + y * surface.GetPitch() + x * bytes, colours[q]);
        }
    surface.Unlock();
}

void ExpectQuadrants(const std::vector<uint32_t>& pixels)
{
    // Samples 2 and 13 lie well inside the halves that meet at 8, and fall on texels 1 and 6 of an
    // 8-texel side.
    EXPECT_EQ(pixels[2 * kSide + 2], 0xFFFF0000u);
    EXPECT_EQ(pixels[2 * kSide + 13], 0xFF00FF00u);
    EXPECT_EQ(pixels[13 * kSide + 2], 0xFF0000FFu);
    EXPECT_EQ(pixels[13 * kSide + 13], 0xFFFFFFFFu);
}

TEST_F(SurfacesGL, ManagedTextureWrittenThroughALock)
{
    ::eSurface* texture = new ::eSurface({8, 8}, ::eSurface::KindManaged, 2);
    PaintQuadrants(*texture, [](uint8_t* at, uint32_t argb) { std::memcpy(at, &argb, 4); }, 4);
    ExpectQuadrants(DrawTexture(*texture));

    // A second lock changes what is drawn next.
    texture->Fill({0, 0, 8, 8}, 0xFF808080u);
    // The texture has already been drawn once, so stale pixels on the device would show here.
    const std::vector<uint32_t> grey = DrawTexture(*texture);
    EXPECT_EQ(grey[5 * kSide + 5], 0xFF808080u);
    texture->Release();
}

TEST_F(SurfacesGL, SixteenBitTextureAndAFormatChange)
{
    ::eSurface* texture = new ::eSurface({8, 8}, ::eSurface::KindManaged, 1 | ::eSurface::Prefer16);
    ASSERT_EQ(texture->GetFormat(), Gfx::FMT_A1R5G5B5);
    PaintQuadrants(
        *texture,
        [](uint8_t* at, uint32_t argb) {
            // Keeps the top five bits of each channel and sets the alpha bit: red 0xFFFF0000
            // becomes 0xFC00. Channels of 0 or 255 survive the trip back to eight bits exactly.
            const uint16_t v = uint16_t(0x8000 | (argb >> 19 & 0x1F) << 10 | (argb >> 11 & 0x1F) << 5 | (argb >> 3 & 0x1F));
            std::memcpy(at, &v, 2);
        },
        2);
    ExpectQuadrants(DrawTexture(*texture));
    texture->ChangeFormat(Gfx::FMT_A8R8G8B8);
    ExpectQuadrants(DrawTexture(*texture));
    texture->Release();
}

TEST_F(SurfacesGL, RenderTextureFilledByTheDevice)
{
    ::eSurface* target = new ::eSurface({8, 8}, ::eSurface::KindRenderTexture, 1);
    target->Fill({0, 0, 8, 8}, 0xFF00FFFFu);
    // Overwrites the top left quarter of the first fill, so the order matters.
    target->Fill({0, 0, 4, 4}, 0xFFFF0000u);
    const std::vector<uint32_t> pixels = DrawTexture(*target);
    EXPECT_EQ(pixels[2 * kSide + 2], 0xFFFF0000u);
    EXPECT_EQ(pixels[13 * kSide + 13], 0xFF00FFFFu);
    target->Release();
}

TEST_F(SurfacesGL, CompressedDDSTextureDrawn)
{
    Bitmap::RegisterImageCodecs();
    // 8 x 8 DXT1: four blocks, red, green, blue and white, each all index 0.
    ImageTest::eDDS dds;
    dds.width = dds.height = 8;
    ImageTest::eBytes blocks;
    // Blocks are stored row by row, so these four land on the quadrants ExpectQuadrants checks. A
    // first colour above the second selects the opaque mode of DXT1.
    for (uint32_t colour : {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu})
        blocks.u16(colour).u16(0).u32(0);
    dds.data = blocks.v;
    std::vector<uint8_t> file = dds.Bytes();
    std::unique_ptr<Bitmap::eImage> image = ImageTest::Open(file, "/t/blocks.dds");
    ::eSurface* texture = image->MakeTexture(false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormat(), Gfx::FMT_DXT1);
    EXPECT_TRUE(texture->GetFlags() & ::eSurface::Compressed);
    ExpectQuadrants(DrawTexture(*texture));
    texture->Release();
    Bitmap::ReleaseImageCodecs();
}

} // namespace
