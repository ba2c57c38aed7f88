// The post-process work area over the recording device: its sizes and quad,
// the passes' constants, targets and swaps, and what it does without a
// surface or a shader.
#include "PipelineTestSupport.h"

#include "render/ePostProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

using namespace Render;
using PipelineTest::Lines;

namespace {

// Runs each test on the recording device with the post-process shaders already loaded. The call
// log is emptied at the end of set-up, so a test sees its own calls and not those made while
// loading. Tear-down undoes this in reverse: the shaders go first, then the base fixture's state.
class PostProcess : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        RecordingPipeline::SetUp();
        LoadPostProcessShaders();
        device.TakeCalls();
    }
    void TearDown() override
    {
        ReleasePostProcessShaders();
        RecordingPipeline::TearDown();
    }

    // The recorded lines from the first that starts with the prefix on.
    Lines CallsFrom(const std::string& prefix)
    {
        Lines found;
        bool on = false;
        for (const std::string& line : device.calls) {
            // Once a line matches, the flag stays set and later lines are kept whatever they start
            // with. Searching backwards from position 0 tests the start of the line alone.
            on = on || line.rfind(prefix, 0) == 0;
            if (on)
                found.push_back(line);
        }
        return found;
    }
};

TEST_F(PostProcess, AQuarterOfTheScreenWithItsHalfTexelsAndQuad)
{
    // A divisor of 4 giving 256 x 192 means a 1024 x 768 screen. Half a texel is then 0.5 / 256 =
    // 1/512 across and 0.5 / 192 = 1/384 down.
    ePostProcess area(4, Gfx::FMT_A8R8G8B8, 2);
    ASSERT_TRUE(area.IsComplete());
    EXPECT_EQ(area.Current()->GetWidth(), 256);
    EXPECT_EQ(area.Current()->GetHeight(), 192);
    EXPECT_EQ(area.Current()->GetKind(), eSurface::KindRenderTexture);
    EXPECT_NE(area.Current(), area.Other());
    EXPECT_FLOAT_EQ(area.HalfTexelX(), 1.0f / 512);
    EXPECT_FLOAT_EQ(area.HalfTexelY(), 1.0f / 384);

    void* data = nullptr;
    ASSERT_EQ(area.Quad()->Lock(0, 0, &data, Gfx::LOCK_READONLY), Gfx::RESULT_OK);
    // The vertices are copied out because the locked pointer is valid just until Unlock.
    ePostProcess::eQuadVertex v[4];
    std::memcpy(v, data, sizeof v);
    area.Quad()->Unlock();
    // A fan over clip space, the top row of the picture at v = 0.
    const float expected[4][5] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
    // Clip space has y pointing up while v points down the picture, so the corner at (-1, -1)
    // carries v = 1. Both texture coordinate sets must agree, so a pass may sample through either
    // one.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 0.999f);
        EXPECT_FLOAT_EQ(v[i].u1, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v1, expected[i][3]);
        EXPECT_FLOAT_EQ(v[i].u0, v[i].u1);
        EXPECT_FLOAT_EQ(v[i].v0, v[i].v1);
    }

    // An explicit size takes the place of the divisor. With a single surface there is nothing to
    // swap with: Current() exists, Other() is null and the area counts as incomplete. Half a texel
    // is 0.5 / 100 = 0.005.
    ePostProcess one({100, 50}, Gfx::FMT_A8R8G8B8, 1);
    EXPECT_NE(one.Current(), nullptr);
    EXPECT_EQ(one.Other(), nullptr);
    EXPECT_FALSE(one.IsComplete());
    EXPECT_FLOAT_EQ(one.HalfTexelX(), 0.005f);
}

TEST_F(PostProcess, BlurBothLeavesTheResultCurrentWithNormalisedTaps)
{
    ePostProcess area(4, Gfx::FMT_A8R8G8B8, 2);
    // Both surfaces are remembered before the blur, since Current() and Other() trade places after
    // each pass.
    eSurface* first = area.Current();
    eSurface* second = area.Other();
    device.TakeCalls();
    ASSERT_TRUE(area.BlurBoth());
    // Two swaps: the first surface holds the result again.
    EXPECT_EQ(area.Current(), first);
    const std::string firstLabel = device.Label(first->GetDXSurface());
    const std::string secondLabel = device.Label(second->GetDXSurface());
    // The horizontal pass draws into the second surface and swaps, then the vertical pass reads
    // that one and draws back into the first. A missing swap would show up here as a repeated
    // target.
    EXPECT_EQ(Calls("SetRenderTarget 0 "), (Lines{"SetRenderTarget 0 " + secondLabel, "SetRenderTarget 0 " + firstLabel}));
    EXPECT_EQ(Calls("DrawPrimitive ").size(), 2u);

    // Weights that sum to one keep the brightness: an area of one flat colour must come out of the
    // blur unchanged.
    float sum = 0;
    for (int tap = 0; tap < ePostProcess::kBlurTaps; ++tap)
        sum += ePostProcess::TapWeight(tap);
    EXPECT_NEAR(sum, 1.0f, 1e-4f);
    // The horizontal pass shifts by whole texels along x: 6 half texels of 1/512 is 3/256.
    const Lines vertexConstants = Calls("SetVertexShaderConstantF 0 ");
    ASSERT_EQ(vertexConstants.size(), 2u);
    EXPECT_EQ(vertexConstants[0], "SetVertexShaderConstantF 0 1 -0.0117188,0,0,0");
    // The vertical pass uses the same six half texels along y, where the height of 192 makes them
    // 6/384 = 0.015625. The x component must be zero, or the pass would blur diagonally.
    EXPECT_EQ(vertexConstants[1], "SetVertexShaderConstantF 0 1 0,-0.015625,0,0");
    EXPECT_EQ(Calls("SetPixelShaderConstantF 3 ")[0], "SetPixelShaderConstantF 3 1 0.222742,0.222742,0.222742,0.222742");
}

TEST_F(PostProcess, ThresholdAndAddScaledConstants)
{
    // The constant is the negated level over 255, so level 100 further down gives -100/255 =
    // -0.392157.
    EXPECT_EQ(ePostProcess::ThresholdConstant(0), 0.0f);
    EXPECT_EQ(ePostProcess::ThresholdConstant(255), -1.0f);
    // The scale is doubled before it is packed into all three colour bytes, and the fraction is
    // cut off: 0.25 x 2 x 255 = 127.5 becomes 0x7F. A scale of 0.5 therefore already fills the
    // byte. Alpha stays at 0xFF.
    EXPECT_EQ(ePostProcess::AddScaledFactor(0.25f), 0xFF7F7F7Fu);
    EXPECT_EQ(ePostProcess::AddScaledFactor(0.0f), 0xFF000000u);
    EXPECT_EQ(ePostProcess::AddScaledFactor(0.5f), 0xFFFFFFFFu);

    ePostProcess area(4, Gfx::FMT_A8R8G8B8, 2);
    eSurface* first = area.Current();
    device.TakeCalls();
    ASSERT_TRUE(area.Threshold(100));
    // A successful pass swaps, so its result is what Current() now returns.
    EXPECT_NE(area.Current(), first);
    EXPECT_EQ(Calls("SetPixelShaderConstantF 2 "), (Lines{"SetPixelShaderConstantF 2 1 0,0,0,-0.392157"}));
    EXPECT_EQ(Calls("SetVertexShader "), (Lines{"SetVertexShader null"}));

    device.TakeCalls();
    ASSERT_TRUE(area.AddScaled(0.25f));
    // Starting at the factor's state leaves out the set-up before it. The recorder writes the
    // value in decimal, hence the to_string below.
    const Lines added = CallsFrom("SetRenderState 60 ");
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added[0], "SetRenderState 60 " + std::to_string(0xFF7F7F7Fu));
    EXPECT_EQ(Calls("SetTextureStageState 0 1 "), (Lines{"SetTextureStageState 0 1 5"}));
    EXPECT_EQ(Calls("SetTextureStageState 0 11 "), (Lines{"SetTextureStageState 0 11 1"}));
    // Two triangles as a fan use up the quad's four vertices.
    EXPECT_EQ(Calls("DrawPrimitive "), (Lines{"DrawPrimitive 6 0 2"}));
}

TEST_F(PostProcess, CopyFromStretchesWithLinearFiltering)
{
    ePostProcess area(4, Gfx::FMT_A8R8G8B8, 2);
    PipelineTest::eFrameSurfaces frame(device);
    device.TakeCalls();
    ASSERT_TRUE(area.CopyFrom(*frame.Back()));
    // Both rectangles are null, so the whole back buffer is stretched over the whole work surface.
    // The target is looked up after the call, so the copied picture must be in the surface that is
    // current by then.
    EXPECT_EQ(Calls("StretchRect "), (Lines{"StretchRect " + device.Label(frame.Back()->GetDXSurface()) + " null " +
                                            device.Label(area.Current()->GetDXSurface()) + " null 2"}));
}

TEST_F(PostProcess, PassesWithoutTheirSurfacesOrShadersDrawNothing)
{
    // The second texture cannot be made: the area is incomplete.
    device.InjectCreateFailures(1, Gfx::ERR_OUTOFVIDEOMEMORY);
    {
        ePostProcess area({64, 64}, Gfx::FMT_A8R8G8B8, 2);
        // The surface that failed is the current one. Every pass below has to notice that,
        // although Other() exists.
        EXPECT_EQ(area.Current(), nullptr);
        EXPECT_NE(area.Other(), nullptr);
        device.TakeCalls();
        EXPECT_FALSE(area.BlurBoth());
        EXPECT_FALSE(area.Threshold(100));
        EXPECT_FALSE(area.AddScaled(0.5f));
        EXPECT_TRUE(Calls("DrawPrimitive").empty());
    }
    // TearDown calls this again, so a repeated release has to be harmless.
    ReleasePostProcessShaders();
    ePostProcess area({64, 64}, Gfx::FMT_A8R8G8B8, 2);
    eSurface* first = area.Current();
    device.TakeCalls();
    EXPECT_FALSE(area.Blur(true));
    EXPECT_FALSE(area.Threshold(0));
    // A pass that fails must not swap, or the caller would go on with a surface nothing was drawn
    // into.
    EXPECT_EQ(area.Current(), first);
    EXPECT_FALSE(area.BlendWithShaders(nullptr, nullptr, 0.5f));
    EXPECT_TRUE(Calls("DrawPrimitive").empty());
}

} // namespace

// --- on the headless device ------------------------------------------------------

#include "HeadlessDevice.h"

namespace {

// The blur read back pixel by pixel against the seven taps computed here:
// point samples one texel apart, clamped at the edges, weighted and summed.
class PostProcessGL : public ::testing::Test
{
protected:
    // Width and height differ, so mixing up the two axes changes the result.
    static constexpr int kW = 16;
    static constexpr int kH = 8;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the body can rely on the
        // device and both shaders.
        ASSERT_TRUE(gl.IsReady());
        LoadPostProcessShaders();
        ASSERT_NE(BlurPixelShader(), nullptr);
        ASSERT_NE(BlurVertexShader(), nullptr);
    }
    void TearDown() override { ReleasePostProcessShaders(); }

    // A picture with sharp steps in every channel, filled into the current surface.
    std::vector<uint32_t> Bring(ePostProcess& area)
    {
        std::vector<uint32_t> picture(size_t(kW) * kH);
        // The fixed seed gives the same picture on every run. The low eight bits of the state are
        // dropped and alpha is forced to 255.
        uint32_t state = 5;
        for (uint32_t& pixel : picture) {
            state = state * 1664525u + 1013904223u;
            pixel = 0xFF000000u | (state >> 8 & 0xFFFFFFu);
        }
        // One white pixel at x = 7, y = 3, far enough from the left and right edges for the
        // horizontal taps to spread it without clamping.
        picture[size_t(3) * kW + 7] = 0xFFFFFFFFu;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                area.Current()->Fill({x, y, x + 1, y + 1}, picture[size_t(y) * kW + x]);
        return picture;
    }
    static std::vector<uint32_t> ReadCurrent(ePostProcess& area)
    {
        // The render texture is converted to a plain surface whose memory can be read here. Rows
        // are copied one at a time because the pitch may be larger than the 64 bytes of a row, and
        // the converted surface is released by this function.
        eSurface* plain = area.Current()->ConvertToKind(eSurface::KindPlain);
        std::vector<uint32_t> pixels(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            std::memcpy(&pixels[size_t(y) * kW], plain->GetData() + y * plain->GetPitch(), kW * 4);
        plain->Release();
        return pixels;
    }
    static std::vector<float> Channel(const std::vector<uint32_t>& pixels, int shift)
    {
        std::vector<float> values;
        for (uint32_t pixel : pixels)
            values.push_back(float(pixel >> shift & 0xFF));
        return values;
    }
    static std::vector<float> Reference(const std::vector<float>& source, bool horizontal)
    {
        std::vector<float> out(source.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float sum = 0;
                for (int tap = 0; tap < ePostProcess::kBlurTaps; ++tap) {
                    // Tap offsets are stored in half texels, so an offset of -6 is a step of 3
                    // pixels to the left. At x = 1 that would be -2, which the clamp turns into
                    // column 0.
                    const int step = int(ePostProcess::kTapOffsets[tap]) / 2;
                    const int sx = horizontal ? std::clamp(x + step, 0, kW - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + step, 0, kH - 1);
                    sum += ePostProcess::TapWeight(tap) * source[size_t(sy) * kW + sx];
                }
                out[size_t(y) * kW + x] = sum;
            }
        return out;
    }

    // Being a member, the device is built before SetUp loads the shaders and outlives TearDown,
    // which releases them.
    RenderTest::eHeadlessDevice gl{64};
};

TEST_F(PostProcessGL, TheBlurIsTheSevenTapFilterPixelByPixel)
{
    for (const bool both : {false, true}) {
        SCOPED_TRACE(both);
        ePostProcess area({kW, kH}, Gfx::FMT_A8R8G8B8, 2);
        ASSERT_TRUE(area.IsComplete());
        const std::vector<uint32_t> picture = Bring(area);
        // The unblurred picture must read back exactly. Otherwise an error in filling or reading
        // would look like one of the blur.
        ASSERT_EQ(ReadCurrent(area), picture);
        ASSERT_TRUE(both ? area.BlurBoth() : area.Blur(true));
        const std::vector<uint32_t> blurred = ReadCurrent(area);
        for (int shift : {0, 8, 16, 24}) {
            std::vector<float> expected = Reference(Channel(picture, shift), true);
            if (both) {
                // The vertical pass reads the horizontal pass's 8-bit result.
                for (float& value : expected)
                    value = std::round(value);
                expected = Reference(expected, false);
            }
            const std::vector<float> got = Channel(blurred, shift);
            // The tolerance allows one 8-bit step for the device's rounding, plus a little for
            // float error.
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_NEAR(got[i], expected[i], 1.01f) << "pixel " << i % kW << "," << i / kW << " shift " << shift;
        }
    }
}

} // namespace
