// Multisampled back buffers on the headless OpenGL device: edges drawn with
// several samples resolve to greys wherever the picture is read.
#include "HeadlessGLTest.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

using namespace Gfx;

namespace {
// Side in pixels of the square picture. Expected positions are computed from it, and a pixel (x,
// y) sits at index y * kSize + x in the vectors below, so (2, 2) is 66 of 1024.
constexpr uint32_t kSize = 32;

// The helpers form a chain: Create or a Reset picks the sample type, DrawTriangle paints, and
// BackBufferReds or Reds copies the picture out for Greys to count. The device is the inherited
// member, so a test can Reset it midway and go on using the same helpers.
class GLMultisample : public HeadlessGLTest
{
protected:
    static ePresentParameters Parameters(eMultisampleType type, uint32_t quality = 0)
    {
        ePresentParameters p = DefaultPresentParameters(kSize, kSize);
        p.MultiSampleType = type;
        p.MultiSampleQuality = quality;
        return p;
    }

    // ASSERT macros return from the function they stand in and so need one returning void. That is
    // why the new device is left in the member instead of being returned.
    void Create(eMultisampleType type, uint32_t quality = 0)
    {
        ePresentParameters p = Parameters(type, quality);
        ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  RESULT_OK)
            << LastSystemError();
    }

    // Black, then a white triangle whose long edge runs diagonally across the target.
    void DrawTriangle()
    {
        // All the state the triangle needs is set here, so the helper works straight after Create
        // or Reset. With lighting off and the first stage selecting the diffuse argument, the
        // vertex colour arrives unchanged, and any grey must come from partial coverage.
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        // The depth is cleared along with the colour, to 1.0, so the triangle at 0.5 is nearer
        // than what it meets. Repeated calls therefore start from the same picture.
        ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), RESULT_OK);
        const float s = float(kSize);
        // The corners are already in screen pixels: (0, 0), (32, 3) and (0, 32). The long edge
        // from (32, 3) to (0, 32) falls 29 rows over 32 columns, so it cuts through pixels instead
        // of following their borders. Pixel (2, 2) is well inside the triangle and (30, 30) well
        // outside, which is why the tests probe those two.
        const eScreenVertex triangle[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu}, {s, 3, 0.5f, 1, 0xFFFFFFFFu},
                                           {0, s, 0.5f, 1, 0xFFFFFFFFu}};
        ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE), RESULT_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, triangle, sizeof(eScreenVertex)), RESULT_OK);
    }

    // The red channel of every pixel of a locked 32-bit surface.
    static std::vector<uint8_t> Reds(eSurface* surface)
    {
        // The surface must be at least kSize by kSize, because the loops always read that many
        // pixels. A failed lock gives an empty vector, so callers check the size before indexing.
        // EXPECT is used because a function returning a value cannot hold an ASSERT.
        std::vector<uint8_t> reds;
        eLockedRect locked{};
        EXPECT_EQ(surface->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
        if (!locked.pBits)
            return reds;
        // Rows are stepped by the pitch, which may be larger than the 128 bytes of 32 pixels. A
        // pixel is stored as blue, green, red and then the fourth byte, hence the offset 2: the
        // red of pixel (2, 2) is at 2 * Pitch + 10.
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                reds.push_back(static_cast<const uint8_t*>(locked.pBits)[y * uint32_t(locked.Pitch) + x * 4 + 2]);
        surface->UnlockRect();
        return reds;
    }

    std::vector<uint8_t> BackBufferReds()
    {
        // The reds are copied out before the surface reference is released, so the result stays
        // valid through a later draw or Reset.
        eSurface* back = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        if (!back)
            return {};
        std::vector<uint8_t> reds = Reds(back);
        back->Release();
        return reds;
    }

    static size_t Greys(const std::vector<uint8_t>& reds)
    {
        // Only the exact values 0 and 255 count as solid. The comparison yields 0 or 1, which is
        // added up, so the picture of a triangle without partly covered pixels gives 0.
        size_t count = 0;
        for (uint8_t r : reds)
            count += r != 0 && r != 255;
        return count;
    }
};
} // namespace

TEST_F(GLMultisample, TheDriverOffersCountsPerFormat)
{
    // 99 is a value no check here expects, so a call that leaves the output unwritten fails the
    // comparison.
    uint32_t levels = 99;
    ASSERT_EQ(system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_4_SAMPLES, &levels),
              RESULT_OK)
        << "the device draws with four samples";
    EXPECT_EQ(levels, 1u);
    struct eCase
    {
        eFormat format;
        eMultisampleType type;
        bool offered;
        uint32_t levels;
    };
    // Refused combinations must still write 0 levels. A compressed format is refused even with no
    // multisampling, so the answer depends on the format as well as on the count.
    const eCase cases[] = {
        {FMT_X8R8G8B8, MULTISAMPLE_NONE, true, 1},   {FMT_A8R8G8B8, MULTISAMPLE_4_SAMPLES, true, 1},
        {FMT_D24S8, MULTISAMPLE_4_SAMPLES, true, 1}, {FMT_X8R8G8B8, MULTISAMPLE_3_SAMPLES, false, 0},
        {FMT_DXT1, MULTISAMPLE_4_SAMPLES, false, 0}, {FMT_DXT1, MULTISAMPLE_NONE, false, 0},
    };
    for (const eCase& c : cases) {
        // Set back for each case, otherwise a level count from the case before could pass for a
        // fresh answer.
        levels = 99;
        const eResult result = system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, c.format, true, c.type, &levels);
        EXPECT_EQ(result == RESULT_OK, c.offered) << c.format << " " << c.type;
        EXPECT_EQ(levels, c.levels) << c.format << " " << c.type;
    }
    // "nonmaskable" has one quality level per count offered by itself.
    uint32_t counted = 0;
    // Each accepted type adds one. The calls pass null for the level output, so they also require
    // that asking without wanting the levels works.
    for (uint32_t type = 2; type <= 16; ++type)
        counted += system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, true, eMultisampleType(type),
                                                      nullptr) == RESULT_OK;
    ASSERT_EQ(system->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, false, MULTISAMPLE_NONMASKABLE, &levels),
              RESULT_OK);
    EXPECT_EQ(levels, counted);
    // Same query as the first one but for adapter 1, which must be reported as not available.
    EXPECT_EQ(system->CheckDeviceMultiSampleType(1, DEVTYPE_HAL, FMT_X8R8G8B8, true, MULTISAMPLE_4_SAMPLES, &levels),
              ERR_NOTAVAILABLE);
}

TEST_F(GLMultisample, FourSamplesGreyTheEdgeWhereOneSampleDoesNot)
{
    Create(MULTISAMPLE_NONE);
    DrawTriangle();
    const std::vector<uint8_t> single = BackBufferReds();
    ASSERT_EQ(single.size(), size_t(kSize * kSize));
    // With one sample a pixel is either covered or not, so the slanted edges leave pure black and
    // white. This is the baseline for the second half.
    EXPECT_EQ(Greys(single), 0u);

    // The same device is switched to four samples by Reset, so the only difference between the two
    // pictures is the sample type.
    ePresentParameters p = Parameters(MULTISAMPLE_4_SAMPLES);
    ASSERT_EQ(device->Reset(&p), RESULT_OK);
    DrawTriangle();
    const std::vector<uint8_t> multi = BackBufferReds();
    ASSERT_EQ(multi.size(), size_t(kSize * kSize));
    // The bound is 16, loose against an edge that crosses 29 rows, so it does not hang on the
    // exact sample positions.
    EXPECT_GE(Greys(multi), size_t(kSize / 2)) << "about one grey per row along the edge";
    // One, two or three covered samples out of four give 63.75, 127.5 or 191.25 of 255. Both 191
    // and 192 are accepted for three quarters, and one such shade is enough.
    std::set<uint8_t> shades(multi.begin(), multi.end());
    EXPECT_TRUE(shades.count(64) || shades.count(128) || shades.count(191) || shades.count(192))
        << "four samples cover a pixel in quarters";
    // Far from the edge the picture is as before.
    EXPECT_EQ(multi[2 * kSize + 2], 255);
    // Pixel (30, 30), index 990: at that column the long edge has already risen to about row 4, so
    // no sample there is covered.
    EXPECT_EQ(multi[(kSize - 2) * kSize + kSize - 2], 0);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr), RESULT_OK);
}

TEST_F(GLMultisample, ResetsBetweenTypesKeepDrawingRight)
{
    Create(MULTISAMPLE_4_SAMPLES);
    struct eStep
    {
        eMultisampleType type;
        uint32_t quality;
        bool greys;
    };
    // The order matters: the first step resets to the type the device already has, and the others
    // go from many samples to one and back. A leftover buffer from the previous type would show as
    // greys that should be absent or missing ones.
    const eStep steps[] = {{MULTISAMPLE_4_SAMPLES, 0, true},
                           {MULTISAMPLE_NONE, 0, false},
                           {MULTISAMPLE_NONMASKABLE, 0, true},
                           {MULTISAMPLE_4_SAMPLES, 0, true},
                           {MULTISAMPLE_NONE, 0, false}};
    for (const eStep& step : steps) {
        ePresentParameters p = Parameters(step.type, step.quality);
        ASSERT_EQ(device->Reset(&p), RESULT_OK) << step.type;
        eSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        eSurfaceDesc desc{};
        back->GetDesc(&desc);
        back->Release();
        // The description must name the type that was asked for, including the nonmaskable one,
        // and not the sample count chosen for it.
        EXPECT_EQ(desc.MultiSampleType, step.type);
        DrawTriangle();
        const std::vector<uint8_t> reds = BackBufferReds();
        ASSERT_EQ(reds.size(), size_t(kSize * kSize));
        EXPECT_EQ(Greys(reds) > 0, step.greys) << step.type;
        EXPECT_EQ(reds[2 * kSize + 2], 255) << step.type;
        EXPECT_EQ(reds[(kSize - 2) * kSize + kSize - 2], 0) << step.type;
    }
    // A type the driver lacks is refused and the device keeps its back buffer.
    ePresentParameters lacking = Parameters(MULTISAMPLE_3_SAMPLES);
    // The last step left a single-sampled back buffer. After the refused Reset the same device is
    // drawn with again without being recreated, and DrawTriangle clears first, so the white pixel
    // comes from the new draw.
    EXPECT_EQ(device->Reset(&lacking), ERR_INVALIDCALL);
    DrawTriangle();
    EXPECT_EQ(BackBufferReds()[2 * kSize + 2], 255);
}

TEST_F(GLMultisample, CopiesOfTheBackBufferAreTheResolvedPicture)
{
    Create(MULTISAMPLE_4_SAMPLES);
    DrawTriangle();
    const std::vector<uint8_t> locked = BackBufferReds();
    // Without greys in the reference the comparisons below could not tell a resolved picture from
    // a single-sampled one.
    ASSERT_GT(Greys(locked), 0u);
    eSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);

    // The screenshot path: the back buffer's data into system memory.
    eSurface* shot = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(kSize, kSize, FMT_X8R8G8B8, POOL_SYSTEMMEM, &shot, nullptr),
              RESULT_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, shot), RESULT_OK);
    EXPECT_EQ(Reds(shot), locked);

    // A single-sampled render target and a render-target texture take the resolved picture too.
    eSurface* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, FMT_X8R8G8B8, MULTISAMPLE_NONE, 0, true, &target, nullptr),
              RESULT_OK);
    // Source and target have the same size, so point filtering maps pixels one to one and the copy
    // can be compared exactly with the locked picture.
    ASSERT_EQ(device->StretchRect(back, nullptr, target, nullptr, TEXF_POINT), RESULT_OK);
    EXPECT_EQ(Reds(target), locked);
    eTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(kSize, kSize, 1, USAGE_RENDERTARGET, FMT_X8R8G8B8, POOL_DEFAULT, &texture, nullptr),
              RESULT_OK);
    eSurface* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), RESULT_OK);
    eSurfaceDesc desc{};
    level->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, MULTISAMPLE_NONE);
    ASSERT_EQ(device->StretchRect(back, nullptr, level, nullptr, TEXF_POINT), RESULT_OK);
    // The texture's level is read by way of the system memory surface instead of being locked
    // itself.
    ASSERT_EQ(device->GetRenderTargetData(level, shot), RESULT_OK);
    EXPECT_EQ(Reds(shot), locked);
    // Blits cannot write samples: a multisampled destination is refused.
    EXPECT_EQ(device->StretchRect(target, nullptr, back, nullptr, TEXF_POINT), ERR_INVALIDCALL);

    level->Release();
    texture->Release();
    target->Release();
    shot->Release();
    back->Release();
}

TEST_F(GLMultisample, MultisampledRenderTargetsDrawWithTheirOwnDepth)
{
    Create(MULTISAMPLE_NONE);
    eSurface* target = nullptr;
    // A refused creation must leave the output pointer null, which the next check relies on.
    EXPECT_EQ(device->CreateRenderTarget(kSize, kSize, FMT_X8R8G8B8, MULTISAMPLE_3_SAMPLES, 0, true, &target, nullptr),
              ERR_INVALIDCALL);
    EXPECT_EQ(target, nullptr);
    eSurface* depth = nullptr;
    // Quality counts from 0, so with a single level the only valid value is 0 and 1 is already out
    // of range.
    EXPECT_EQ(device->CreateDepthStencilSurface(kSize, kSize, FMT_D24S8, MULTISAMPLE_4_SAMPLES, 1, false, &depth,
                                                nullptr),
              ERR_INVALIDCALL)
        << "a count has the one quality level";
    ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, FMT_X8R8G8B8, MULTISAMPLE_4_SAMPLES, 0, true, &target, nullptr),
              RESULT_OK);
    ASSERT_EQ(device->CreateDepthStencilSurface(kSize, kSize, FMT_D24S8, MULTISAMPLE_4_SAMPLES, 0, false, &depth,
                                                nullptr),
              RESULT_OK);
    eSurfaceDesc desc{};
    target->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, MULTISAMPLE_4_SAMPLES);
    // Colour and depth are replaced together because they must agree in sample count: the device's
    // own depth is single-sampled here, while the target has four samples.
    ASSERT_EQ(device->SetRenderTarget(0, target), RESULT_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(depth), RESULT_OK);
    DrawTriangle();
    const std::vector<uint8_t> reds = Reds(target);
    ASSERT_EQ(reds.size(), size_t(kSize * kSize));
    EXPECT_GT(Greys(reds), size_t(kSize / 2));
    EXPECT_EQ(reds[2 * kSize + 2], 255);
    EXPECT_EQ(reds[(kSize - 2) * kSize + kSize - 2], 0);
    // The single-sampled back buffer was not drawn.
    EXPECT_EQ(Greys(BackBufferReds()), 0u);
    device->SetDepthStencilSurface(nullptr);
    depth->Release();
    target->Release();
}

TEST_F(GLMultisample, PixelsWrittenThroughALockStayUnderLaterDrawing)
{
    Create(MULTISAMPLE_4_SAMPLES);
    DrawTriangle();
    eSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
    // A white pixel written into the black corner.
    const uint32_t x = kSize - 2, y = kSize - 2;
    eLockedRect locked{};
    // No read-only flag this time: the bytes changed under the lock have to reach the multisampled
    // picture when it is unlocked.
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), RESULT_OK);
    std::memset(static_cast<uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch) + x * 4, 0xFF, 4);
    ASSERT_EQ(back->UnlockRect(), RESULT_OK);
    back->Release();

    // Drawing goes on in the multisampled buffer: a white triangle in the opposite corner's row.
    const float s = float(kSize);
    // The corners are (28, 0), (32, 0) and (32, 4). Pixel (31, 1) lies fully inside, while the
    // first triangle's upper edge is almost at row 3 there, so its white can only come from this
    // draw.
    const eScreenVertex more[3] = {{s - 4, 0, 0.5f, 1, 0xFFFFFFFFu}, {s, 0, 0.5f, 1, 0xFFFFFFFFu},
                                   {s, 4, 0.5f, 1, 0xFFFFFFFFu}};
    // There is no clear in between, and the vertex format and states are those DrawTriangle left
    // set. A clear would wipe out the written pixel and the greys checked below.
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, more, sizeof(eScreenVertex)), RESULT_OK);
    const std::vector<uint8_t> reds = BackBufferReds();
    ASSERT_EQ(reds.size(), size_t(kSize * kSize));
    EXPECT_EQ(reds[y * kSize + x], 255) << "the written pixel";
    // Two pixels to the left, at (28, 30), the picture must still be black, so the write did not
    // spread.
    EXPECT_EQ(reds[y * kSize + x - 2], 0) << "its neighbour as drawn";
    EXPECT_EQ(reds[1 * kSize + kSize - 1], 255) << "the later triangle";
    EXPECT_GT(Greys(reds), 0u) << "the edges stay antialiased";
}

TEST_F(GLMultisample, ANearQuadHidesAFarOneInMultisampledDepth)
{
    // The back buffer's own depth, then a standalone target with a depth surface of its own.
    for (const bool standalone : {false, true}) {
        SCOPED_TRACE(standalone);
        Create(MULTISAMPLE_4_SAMPLES);
        eSurface* target = nullptr;
        eSurface* depth = nullptr;
        if (standalone) {
            // Both surfaces take the same size, type and quality so that they can be bound as a
            // pair.
            ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, FMT_X8R8G8B8, MULTISAMPLE_4_SAMPLES, 0, true, &target,
                                                 nullptr),
                      RESULT_OK);
            ASSERT_EQ(device->CreateDepthStencilSurface(kSize, kSize, FMT_D24S8, MULTISAMPLE_4_SAMPLES, 0, false,
                                                        &depth, nullptr),
                      RESULT_OK);
            ASSERT_EQ(device->SetRenderTarget(0, target), RESULT_OK);
            ASSERT_EQ(device->SetDepthStencilSurface(depth), RESULT_OK);
        }
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_CULLMODE, CULL_NONE);
        device->SetRenderState(RS_ZENABLE, 1);
        device->SetRenderState(RS_ZWRITEENABLE, 1);
        // With the depth cleared to 1.0, the quad at 0.25 passes and is stored; the later one at
        // 0.75 then fails against 0.25.
        device->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
        ASSERT_EQ(device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), RESULT_OK);
        ASSERT_EQ(device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE), RESULT_OK);
        const float s = float(kSize);
        auto quad = [&](float z, eColor colour) {
            // The strip order makes two triangles that meet on the diagonal from top right to
            // bottom left and together cover the whole target.
            const eScreenVertex v[4] = {{0, 0, z, 1, colour}, {s, 0, z, 1, colour}, {0, s, z, 1, colour},
                                        {s, s, z, 1, colour}};
            ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(eScreenVertex)), RESULT_OK);
        };
        // The near quad goes first on purpose. Drawn the other way round, it would end up on top
        // even without a working depth test; in this order a failure shows as 0x40.
        quad(0.25f, 0xFFFFFFFFu);
        quad(0.75f, 0xFF404040u);
        const std::vector<uint8_t> reds = standalone ? Reds(target) : BackBufferReds();
        ASSERT_EQ(reds.size(), size_t(kSize * kSize));
        // Pixel (16, 16) belongs to the strip's second triangle and (1, 1) to its first, so both
        // halves are probed.
        EXPECT_EQ(reds[kSize / 2 * kSize + kSize / 2], 255) << "the near quad";
        EXPECT_EQ(reds[1 * kSize + 1], 255);
        if (standalone) {
            device->SetDepthStencilSurface(nullptr);
            depth->Release();
            target->Release();
        }
        // Each pass builds its own device. The member is cleared so that it does not point at a
        // released device until the next Create fills it.
        device->Release();
        device = nullptr;
    }
}

TEST_F(GLMultisample, AResetWithAnotherTargetBoundDrawsIntoTheNewBackBuffer)
{
    Create(MULTISAMPLE_NONE);
    const eMultisampleType targets[] = {MULTISAMPLE_NONE, MULTISAMPLE_4_SAMPLES};
    for (const eMultisampleType type : targets) {
        SCOPED_TRACE(type);
        eSurface* target = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(kSize, kSize, FMT_X8R8G8B8, type, 0, true, &target, nullptr), RESULT_OK);
        // 0x20 differs from both the clear's black and the triangle's white, so either one landing
        // in the old target would be noticed.
        ASSERT_EQ(device->ColorFill(target, nullptr, 0xFF202020u), RESULT_OK);
        ASSERT_EQ(device->SetRenderTarget(0, target), RESULT_OK);
        ePresentParameters p = Parameters(MULTISAMPLE_4_SAMPLES);
        // The other target is still bound and still referenced by the test at this point. Reset
        // has to bind the new back buffer itself, since DrawTriangle never sets a target.
        ASSERT_EQ(device->Reset(&p), RESULT_OK);
        DrawTriangle();
        const std::vector<uint8_t> reds = BackBufferReds();
        ASSERT_EQ(reds.size(), size_t(kSize * kSize));
        EXPECT_EQ(reds[2 * kSize + 2], 255);
        EXPECT_GT(Greys(reds), 0u);
        EXPECT_EQ(Reds(target)[2 * kSize + 2], 0x20) << "the old target was left alone";
        eSurface* bound = nullptr;
        ASSERT_EQ(device->GetRenderTarget(0, &bound), RESULT_OK);
        eSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
        // Comparing pointers requires both getters to hand out the same surface object, not just
        // equal contents.
        EXPECT_EQ(bound, back);
        bound->Release();
        back->Release();
        target->Release();
    }
}

TEST_F(GLMultisample, TheBackBufferShrinksIntoASmallerTargetTheRightWayUp)
{
    Create(MULTISAMPLE_4_SAMPLES);
    DrawTriangle();
    eSurface* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back), RESULT_OK);
    constexpr uint32_t half = kSize / 2;
    for (const eTextureFilter filter : {TEXF_POINT, TEXF_LINEAR}) {
        SCOPED_TRACE(filter);
        eSurface* small = nullptr;
        ASSERT_EQ(device->CreateRenderTarget(half, half, FMT_X8R8G8B8, MULTISAMPLE_NONE, 0, true, &small, nullptr),
                  RESULT_OK);
        ASSERT_EQ(device->StretchRect(back, nullptr, small, nullptr, filter), RESULT_OK);
        eLockedRect locked{};
        ASSERT_EQ(small->LockRect(&locked, nullptr, LOCK_READONLY), RESULT_OK);
        // Reds cannot be used on this surface because it reads 32 by 32 pixels and this one is 16
        // by 16. The lambda reads through the locked pointer, so it may only be called before the
        // unlock.
        auto red = [&](uint32_t x, uint32_t y) {
            return static_cast<const uint8_t*>(locked.pBits)[y * uint32_t(locked.Pitch) + x * 4 + 2];
        };
        // The triangle fills the top-left: its rows were not turned over.
        EXPECT_EQ(red(1, 1), 255);
        // At half size a pixel (x, y) stands for the 2 by 2 source block starting at (2x, 2y). The
        // four probed blocks are solid, so point and linear filtering must agree: (1, 8) comes
        // from rows 16 and 17 inside the triangle.
        EXPECT_EQ(red(1, half / 2), 255);
        EXPECT_EQ(red(half - 1, half - 1), 0);
        // This block covers columns 30 and 31 of rows 0 and 1. The triangle's upper edge is at
        // about 2.8 there, so the block is black although it lies in the top rows.
        EXPECT_EQ(red(half - 1, 0), 0);
        small->UnlockRect();
        small->Release();
    }
    back->Release();
}
