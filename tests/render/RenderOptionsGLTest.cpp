// Filtering and MIP bias of the render options on the real headless device:
// a texture whose levels each have their own colour, drawn at a quarter of
// its size (level 2 exactly), shows the level the settings select.
#include "HeadlessDevice.h"

#include "core/eConsoleVar.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eTextureFilter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kSide = 16;
constexpr int kTexture = 64; // seven levels: 64 down to 1
// Level 0 red, 1 green, 2 blue, 3 white, then grey.
constexpr uint32_t kLevelColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu,
                                      0xFF808080u, 0xFF808080u, 0xFF808080u};

class RenderOptionsGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.IsReady());
        Render::ResetRenderOptions();
        ASSERT_TRUE(gl.wrapper->CreateTexture(kTexture, kTexture, 0, 0, Gfx::FMT_A8R8G8B8, Gfx::POOL_MANAGED,
                                              &texture, false));
        ASSERT_EQ(texture->GetLevelCount(), 7u);
        for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            Gfx::eSurfaceDesc desc{};
            texture->GetLevelDesc(level, &desc);
            Gfx::eLockedRect locked{};
            ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), Gfx::RESULT_OK);
            for (uint32_t y = 0; y < desc.Height; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (uint32_t x = 0; x < desc.Width; ++x)
                    row[x] = kLevelColours[level];
            }
            texture->UnlockRect(level);
        }
    }
    void TearDown() override
    {
        if (texture)
            texture->Release();
        Render::ResetRenderOptions();
        Core::eConsoleVar::ResetValues();
    }

    // The texture over the whole 16 x 16 back buffer, sampled as a filtered material samples it.
    uint32_t DrawMinified()
    {
        gl.Begin(0xFF000000u, Gfx::TA_TEXTURE);
        Render::ApplyTextureFilter(0, true);
        Render::ApplyMipBias();
        gl.DrawTexture(texture, kSide);
        return gl.Pixel(kSide / 2, kSide / 2);
    }

    RenderTest::eHeadlessDevice gl{kSide};
    Gfx::eTexture* texture = nullptr;
};

bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST_F(RenderOptionsGL, FilteringAndMipBiasPickTheLevelsDrawn)
{
    struct Case
    {
        int filtering; // "video/filtering" + 1
        float bias;
        uint32_t expected;
    };
    // Trilinear at a bias of 0.25 mixes a quarter of level 3 into level 2;
    // bilinear stays on the nearest level.
    const Case cases[] = {
        {1, 0.0f, kLevelColours[2]},  {1, 1.0f, kLevelColours[3]},  {1, -1.0f, kLevelColours[1]},
        {1, -2.0f, kLevelColours[0]}, {1, 0.25f, kLevelColours[2]}, {2, 0.0f, kLevelColours[2]},
        {2, 0.25f, 0xFF4040FFu},      {2, 0.75f, 0xFFBFBFFFu},      {0, 1.0f, kLevelColours[3]},
    };
    for (const Case& c : cases) {
        Render::SetFiltering(c.filtering);
        Render::SetMipBias(c.bias);
        const uint32_t pixel = DrawMinified();
        EXPECT_TRUE(Near(pixel, c.expected, 6))
            << "filtering " << c.filtering << ", bias " << c.bias << ": " << std::hex << pixel << " for " << c.expected;
    }
}

} // namespace
