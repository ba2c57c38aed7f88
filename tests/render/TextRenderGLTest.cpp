// Cached labels on the real headless device with the shipped fonts: drawn
// with DrawAt on the dialog layer, they read back as the page's CPU-drawn
// glyphs blended over the cleared frame at the aligned anchor.
#include "PipelineGLSupport.h"
#include "ShaderSources.h"
#include "TestSupport.h"

#include "render/eBatchSubmit.h"
#include "render/eCamera.h"
#include "render/ePipeline.h"
#include "render/eSprite.h"
#include "render/eSpriteMesh.h"
#include "render/eSurface.h"
#include "render/eTextFont.h"
#include "render/eTextRender.h"

#include <cstring>

namespace {

using namespace PipelineTest;

// Draws two text labels through the frame pipeline on the headless device and checks every pixel
// of their rectangles. The expected colour is computed from the label's glyphs on its CPU-side
// page, blended over the background by their alpha. SetUp brings up the shipped resources, fonts,
// text renderer, sprite meshes and batch submitters that drawing relies on, and TearDown takes
// them down with the resources released after the text and sprite parts.
class TextRenderGL : public GLPipeline
{
protected:
    void SetUp() override
    {
        GLPipeline::SetUp();
        resources = std::make_unique<RenderTest::eShippedResources>();
        Text::RegisterFontKeywords();
        TextRender::Startup();
        LookStraightDown(kSide);
        Render::CreateSpriteMeshes();
        Render::InstallBatchSubmitters();
    }
    void TearDown() override
    {
        TextRender::Shutdown();
        Render::RemoveBatchSubmitters();
        Render::ReleaseSpriteMeshes();
        Text::ReleaseFontKeywords();
        // The test switches this global to the parallel camera, so it is put back for later tests.
        Render::CurrentCamera = &Render::PerspectiveCamera;
        resources.reset();
        GLPipeline::TearDown();
    }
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
    // Without loaded fonts there would be no glyphs to compare.
    ASSERT_GE(Text::Fonts().size(), 16u);
    // The world point of the parallel camera falls on the same pixel.
    Render::CurrentCamera = &Render::ParallelCamera;
    PrepareFramePipeline();
    // Its address serves as the key: owner and number together name a label for Select and
    // FindLabel.
    const int owner = 0;
    TextRender::Select(&owner, 0);
    TextRender::SetText("<c(ff4020)>Hi<b>!");
    // With these flags the anchor is the middle of the label's bottom edge.
    TextRender::DrawAt(&GetFramePipeline(), {32, 40, 0}, LayerDialog, TextRender::AlignCentreX | TextRender::AlignBottom,
                       1.0f, 1.0f);
    TextRender::Select(&owner, 1);
    TextRender::SetText("<e(shadow)>x");
    // Without alignment flags the anchor is the top left corner.
    TextRender::DrawAt(&GetFramePipeline(), {2, 2, 0}, LayerDialog, 0, 1.0f, 1.0f);
    // The labels reach the frame here, so the pixels are read only afterwards.
    DrawFramePipeline();
    const std::vector<uint32_t> pixels = ReadBack();
    TextRender::EndFrame();

    TextRender::eLabelInfo hi, x;
    ASSERT_TRUE(TextRender::FindLabel(&owner, 0, hi));
    ASSERT_TRUE(TextRender::FindLabel(&owner, 1, x));
    ASSERT_GE(hi.page, 0);
    // Must mirror the alignment in DrawAt: a label 21 by 12 starts at 32 - 10 = 22 and 40 - 12 =
    // 28, the halving rounding down.
    const Point2i hiCorner{32 - hi.rect.Width() / 2, 40 - hi.rect.Height()};
    // The frame's clear colour, far from both labels.
    const eRGB background = RGB(pixels[size_t(60) * kSide + 60]);
    int inked = 0;
    for (const auto& [label, corner] : {std::pair{hi, hiCorner}, std::pair{x, Point2i{2, 2}}}) {
        ASSERT_GE(label.page, 0);
        eSurface& page = *TextRender::Page(false, label.page)->GetSurface();
        for (int y = 0; y < label.rect.Height(); ++y)
            for (int x0 = 0; x0 < label.rect.Width(); ++x0) {
                const uint32_t texel = PagePixel(page, label.rect.left + x0, label.rect.top + y);
                const float alpha = float(texel >> 24) / 255.0f;
                // Alpha 0 leaves the background and alpha 1 gives the page's colour.
                const eRGB expected = Mix(background, RGB(texel), alpha);
                const int px = corner.x + x0, py = corner.y + y;
                // Checked before px and py index the pixel array.
                ASSERT_TRUE(px >= 0 && px < kSide && py >= 0 && py < kSide);
                const eRGB got = RGB(pixels[size_t(py) * kSide + size_t(px)]);
                // The tolerance allows for rounding in the device's blend.
                EXPECT_NEAR(got.r, expected.r, 3.0f) << px << "," << py;
                EXPECT_NEAR(got.g, expected.g, 3.0f) << px << "," << py;
                EXPECT_NEAR(got.b, expected.b, 3.0f) << px << "," << py;
                inked += alpha > 0.5f;
            }
    }
    // A blank page would match the background everywhere and pass the comparison, so some texels
    // over half opaque are required.
    EXPECT_GT(inked, 10);
}
