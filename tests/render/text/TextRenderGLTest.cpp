// Cached labels on the real headless device with the shipped fonts: drawn
// with DrawAt on the dialog layer, they read back as the page's CPU-drawn
// glyphs blended over the cleared frame at the aligned anchor.
#include "tests/render/PipelineGLSupport.h"
#include "tests/render/ShaderSources.h"
#include "TestSupport.h"

#include "render/eBatchSubmit.h"
#include "render/eCamera.h"
#include "render/ePipeline.h"
#include "render/sprites/eSprite.h"
#include "render/eSpriteMesh.h"
#include "render/eSurface.h"
#include "render/text/eTextFont.h"
#include "render/text/eTextRender.h"

#include <cstring>

namespace {

using namespace PipelineTest;

// Runs cached labels through a real device. SetUp brings up resources, fonts, meshes and batch
// submitters, and each test then selects a label, sets its text, draws a frame and judges the
// pixels read back. The label state and the current camera are global, so TearDown has to undo
// them for the next test.
class TextRenderGL : public GLPipeline
{
protected:
    void SetUp() override
    {
        GLPipeline::SetUp();
        resources = std::make_unique<RenderTest::eShippedResources>();
        // The keywords are registered before Startup, which loads the font descriptions that use
        // them.
        Text::RegisterFontKeywords();
        TextRender::Startup();
        LookStraightDown(kSide);
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
    }
    // Text goes first and the base pipeline last, so nothing is released after the device it was
    // made on. The camera is put back because tests point the global at another one.
    void TearDown() override
    {
        TextRender::Shutdown();
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        Text::ReleaseFontKeywords();
        Render::CurrentCamera = &Render::PerspectiveCamera;
        resources.reset();
        GLPipeline::TearDown();
    }
    // Reads one 32-bit texel from the page's CPU side, stepping rows by the pitch, which may be
    // wider than the pixels. The caller keeps x and y inside the surface.
    static uint32_t PagePixel(eSurface& surface, int x, int y)
    {
        surface.Lock();
        uint32_t value = 0;
        std::memcpy(&value, surface.GetData() + y * surface.GetPitch() + x * 4, 4);
        surface.Unlock();
        return value;
    }
    std::unique_ptr<RenderTest::eShippedResources> resources;
};

} // namespace

TEST_F(TextRenderGL, LabelsOnTheDialogLayerShowThePagesGlyphsAtTheAlignedAnchor)
{
    ASSERT_GE(Text::Fonts().size(), 16u);
    // The world point of the parallel camera falls on the same pixel.
    Render::CurrentCamera = &Render::ParallelCamera;
    PrepareFramePipeline();
    // Only the address matters: together with the index it identifies a label, so one owner can
    // hold several.
    const int owner = 0;
    TextRender::Select(&owner, 0);
    TextRender::SetText("<c(ff4020)>Hi<b>!");
    TextRender::DrawAt(&GetFramePipeline(), {32, 40, 0}, LayerDialog, TextRender::AlignCentreX | TextRender::AlignBottom,
                       1.0f, 1.0f);
    TextRender::Select(&owner, 1);
    TextRender::SetText("<e(shadow)>x");
    TextRender::DrawAt(&GetFramePipeline(), {2, 2, 0}, LayerDialog, 0, 1.0f, 1.0f);
    DrawFramePipeline();
    // The frame is read before EndFrame; the labels stay findable afterwards because both were
    // drawn in it.
    const std::vector<uint32_t> pixels = ReadBack();
    TextRender::EndFrame();

    TextRender::eLabelInfo hi, x;
    ASSERT_TRUE(TextRender::FindLabel(&owner, 0, hi));
    ASSERT_TRUE(TextRender::FindLabel(&owner, 1, x));
    ASSERT_GE(hi.page, 0);
    // Centring takes half the width off the anchor and bottom alignment the whole height. A 15 x
    // 12 label anchored at (32, 40) starts at (32 - 7, 40 - 12) = (25, 28).
    const Point2i hiCorner{32 - hi.rect.Width() / 2, 40 - hi.rect.Height()};
    // The frame's clear colour, far from both labels.
    const eRGB background = RGB(pixels[size_t(60) * kSide + 60]);
    int inked = 0;
    // The second label has no alignment flags, so its anchor is its top left corner.
    for (const auto& [label, corner] : {std::pair{hi, hiCorner}, std::pair{x, Point2i{2, 2}}}) {
        ASSERT_GE(label.page, 0);
        eSurface& page = *TextRender::Page(false, label.page)->GetSurface();
        for (int y = 0; y < label.rect.Height(); ++y)
            for (int x0 = 0; x0 < label.rect.Width(); ++x0) {
                const uint32_t texel = PagePixel(page, label.rect.left + x0, label.rect.top + y);
                const float alpha = float(texel >> 24) / 255.0f;
                const eRGB expected = Mix(background, RGB(texel), alpha);
                const int px = corner.x + x0, py = corner.y + y;
                // Stops the test before an index outside the read-back pixels is used.
                ASSERT_TRUE(px >= 0 && px < kSide && py >= 0 && py < kSide);
                const eRGB got = RGB(pixels[size_t(py) * kSide + size_t(px)]);
                // A few levels of 255 are allowed for rounding in the blend.
                EXPECT_NEAR(got.r, expected.r, 3.0f) << px << "," << py;
                EXPECT_NEAR(got.g, expected.g, 3.0f) << px << "," << py;
                EXPECT_NEAR(got.b, expected.b, 3.0f) << px << "," << py;
                // Counts texels with alpha 128 or more. Blank labels would match the background
                // everywhere, so the comparison alone could pass with nothing drawn.
                inked += alpha > 0.5f;
            }
    }
    EXPECT_GT(inked, 10);
}

TEST_F(TextRenderGL, EveryShippedFaceIsFoundInEveryStyleAndSize)
{
    // Sizes below, between and above the shipped 8, 10, 12, 14 and 21.
    const std::pair<int, int> sizes[] = {{6, 8}, {8, 8}, {11, 10}, {12, 12}, {14, 14}, {18, 14}, {21, 21}, {30, 21}};
    const std::string faces[] = {Text::kDefaultFace, std::string(Text::kDefaultFace) + "_shadow", "Tarrine Pixel",
                                 "arial", "arial_hq", "impact"};
    // The size found is the largest not above the one asked, or the smallest if there is none: 11
    // gives 10, 18 gives 14, 6 gives 8.
    for (const auto& [asked, found] : sizes)
        for (uint8_t style : {uint8_t(0), eFont::StyleBold})
            for (const std::string& face : faces) {
                const eFont* font = Text::FindFont(asked, eTag(face), style);
                ASSERT_NE(font, nullptr);
                EXPECT_EQ(font->GetSize(), found) << asked << " " << face;
                // FindFont falls back to another style or face instead of returning null, so a
                // missing font shows up only in these comparisons.
                EXPECT_EQ(font->GetStyle(), style) << asked << " " << face;
                EXPECT_EQ(font->GetFace(), eTag(face)) << asked << " " << int(style);
            }
}

TEST_F(TextRenderGL, ALabelBehindTheCameraIsKeptButNotDrawn)
{
    // The perspective camera looks down from 100 units: a point above it lies
    // behind it, and projected anyway it would land mirrored on the screen.
    Render::CurrentCamera = &Render::PerspectiveCamera;
    const int owner = 0;
    // Draws one whole frame with the label at the point and returns how many clearly red pixels it
    // left.
    auto drawnPixels = [&](const Vector3& point) {
        PrepareFramePipeline();
        TextRender::Select(&owner, 0);
        TextRender::SetText("<c(ff0000)>WWW");
        TextRender::DrawAt(&GetFramePipeline(), point, LayerDialog, TextRender::AlignCentreX, 1.0f, 1.0f);
        DrawFramePipeline();
        const std::vector<uint32_t> pixels = ReadBack();
        TextRender::EndFrame();
        int red = 0;
        for (uint32_t pixel : pixels)
            red += RGB(pixel).r > 128.0f && RGB(pixel).g < 80.0f;
        return red;
    };
    // The visible point comes first, as proof that the count can see the label; the hidden one
    // comes last, so the lookup below concerns a frame that showed nothing.
    EXPECT_GT(drawnPixels({10, 5, 0}), 10);
    EXPECT_EQ(drawnPixels({10, 5, 200}), 0);
    // It counted as drawn: still there after the frame ended.
    TextRender::eLabelInfo info;
    EXPECT_TRUE(TextRender::FindLabel(&owner, 0, info));
    EXPECT_GE(info.page, 0);
}

TEST_F(TextRenderGL, ALockOfARectangleGivesTheDeviceThatRectangleOnly)
{
    Render::CurrentCamera = &Render::ParallelCamera;
    const int owner = 0;
    for (int index : {0, 1}) {
        TextRender::Select(&owner, index);
        TextRender::SetText("<c(ff0000)>WWW");
    }
    TextRender::eLabelInfo a, b;
    ASSERT_TRUE(TextRender::FindLabel(&owner, 0, a));
    ASSERT_TRUE(TextRender::FindLabel(&owner, 1, b));
    // Only on a shared page can a lock for one label touch the other's pixels.
    ASSERT_EQ(a.page, b.page);
    // Green over the second label's pixels, written under a lock of the
    // first label's rectangle only: the device never sees it.
    eSurface& page = *TextRender::Page(false, a.page)->GetSurface();
    ASSERT_TRUE(page.LockRect(a.rect));
    for (int y = b.rect.top; y < b.rect.bottom; ++y)
        for (int x = b.rect.left; x < b.rect.right; ++x) {
            const uint32_t green = 0xFF00FF00u;
            // GetData is addressed from the page's origin even under a rectangle lock, so the
            // second label's own coordinates apply.
            std::memcpy(page.GetData() + y * page.GetPitch() + x * 4, &green, 4);
        }
    page.Unlock();
    PrepareFramePipeline();
    // The text is not set again, so the frame shows what the device already holds for this label.
    TextRender::Select(&owner, 1);
    TextRender::DrawAt(&GetFramePipeline(), {2, 2, 0}, LayerDialog, 0, 1.0f, 1.0f);
    DrawFramePipeline();
    const std::vector<uint32_t> pixels = ReadBack();
    int red = 0, green = 0;
    for (uint32_t pixel : pixels) {
        red += RGB(pixel).r > 128.0f && RGB(pixel).g < 80.0f;
        green += RGB(pixel).g > 128.0f && RGB(pixel).r < 80.0f;
    }
    // Red proves the label was drawn at all; without it, the absence of green would prove nothing.
    EXPECT_GT(red, 10);
    EXPECT_EQ(green, 0);
}
