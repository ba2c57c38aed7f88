// Render targets on the real headless OpenGL device: a sprite drawn into a
// rectangle of the atlas lands there and nowhere else, and a target's clear
// keeps to its rectangle.
#include "HeadlessDevice.h"

#include "core/eEventDispatcher.h"
#include "core/eEventMessage.h"
#include "render/eCamera.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <gtest/gtest.h>

namespace {

using Render::eTarget;
using Render::eTargetManager;
using Render::eTargetRequest;

class TargetsGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.IsReady());
        eEventDispatcher::Instance().Reset();
        Render::ResetRenderTargets();
        Render::ResetCameras();
        Render::TargetManager();
        eEventMessage(eTargetManager::kEventDeviceRestored).Send();
        atlas = Render::TargetManager().GetAtlas();
        ASSERT_NE(atlas, nullptr);
        atlas->Clear(0xFF000000u, 1.0f, 0);
    }
    void TearDown() override
    {
        Render::ResetRenderTargets();
        Render::ResetCameras();
        eEventDispatcher::Instance().Reset();
    }

    // The atlas's pixel, read back through a plain copy.
    uint32_t AtlasPixel(int x, int y)
    {
        eSurface* plain = atlas->GetSurface()->ConvertToKind(eSurface::KindPlain);
        uint32_t value = 0;
        if (plain->GetData())
            value = *reinterpret_cast<const uint32_t*>(plain->GetData() + y * plain->GetPitch() + x * 4);
        plain->Release();
        return value | 0xFF000000u;
    }

    // A 16 x 16 picture of one opaque colour.
    static eRefPtr<eSprite> Solid(uint32_t colour)
    {
        eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
        sprite->CreateSurface({16, 16}, eSurface::KindManaged, 0);
        sprite->GetSurface()->Fill({0, 0, 16, 16}, colour);
        return sprite;
    }

    RenderTest::eHeadlessDevice gl{64};
    eTarget* atlas = nullptr;
};

TEST_F(TargetsGL, ASpriteDrawnIntoATargetStaysInsideItsRectangle)
{
    eTargetRequest upper({256, 256}, false);
    eTargetRequest lower({256, 256}, false);
    eTarget* a = Render::TargetManager().GetTarget(upper);
    eTarget* b = Render::TargetManager().GetTarget(lower);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->GetRect(), (eIntRect{0, 256, 256, 512}));

    // The sprite's corner goes to the middle of the target's rectangle.
    eRefPtr<eSprite> red = Solid(0xFFFF0000u);
    eSprite::DrawIntoTarget(*red, *b, {0, 0});
    EXPECT_EQ(AtlasPixel(130, 386), 0xFFFF0000u);
    EXPECT_EQ(AtlasPixel(143, 399), 0xFFFF0000u);
    EXPECT_EQ(AtlasPixel(126, 386), 0xFF000000u);
    EXPECT_EQ(AtlasPixel(145, 386), 0xFF000000u);

    // Moved up by 200 the sprite would fall into the upper target: it is cut away.
    eRefPtr<eSprite> green = Solid(0xFF00FF00u);
    eSprite::DrawIntoTarget(*green, *b, {0, -200});
    EXPECT_EQ(AtlasPixel(130, 186), 0xFF000000u);
    EXPECT_EQ(AtlasPixel(143, 199), 0xFF000000u);
    // Moved by a little it is still drawn, where the offset puts it.
    eSprite::DrawIntoTarget(*green, *b, {-100, 0});
    EXPECT_EQ(AtlasPixel(30, 386), 0xFF00FF00u);
    EXPECT_EQ(AtlasPixel(130, 386), 0xFFFF0000u);

    // Blitted, the position is measured from the target's corner, as a copy into a plain surface measures it.
    eRefPtr<eSprite> blue = Solid(0xFF0000FFu);
    blue->BlitTo(*b, {2, 3});
    EXPECT_EQ(AtlasPixel(2, 259), 0xFF0000FFu);
    EXPECT_EQ(AtlasPixel(17, 274), 0xFF0000FFu);
    EXPECT_EQ(AtlasPixel(1, 259), 0xFF000000u);
    EXPECT_EQ(AtlasPixel(2, 258), 0xFF000000u);
    EXPECT_EQ(AtlasPixel(18, 259), 0xFF000000u);

    // A clear of the upper target leaves the lower one alone.
    a->Clear(0xFF0000FFu, 1.0f, 0);
    EXPECT_EQ(AtlasPixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(AtlasPixel(255, 255), 0xFF0000FFu);
    EXPECT_EQ(AtlasPixel(130, 386), 0xFFFF0000u);
    EXPECT_EQ(AtlasPixel(10, 300), 0xFF000000u);
    EXPECT_EQ(AtlasPixel(2, 259), 0xFF0000FFu);
}

} // namespace

namespace {

TEST_F(TargetsGL, ABlitIntoATargetOfOddSizeLandsOnWholePixels)
{
    // Widths and heights odd and even: the blitted square starts exactly at the position.
    for (const Point2i size : {Point2i{61, 33}, Point2i{60, 33}, Point2i{61, 32}}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        atlas->Clear(0xFF000000u, 1.0f, 0);
        eTargetRequest request(size, false);
        eTarget* target = Render::TargetManager().GetTarget(request);
        ASSERT_NE(target, nullptr);
        const eIntRect rect = target->GetRect();
        eRefPtr<eSprite> blue = Solid(0xFF0000FFu);
        blue->BlitTo(*target, {5, 7});
        EXPECT_EQ(AtlasPixel(rect.left + 5, rect.top + 7), 0xFF0000FFu);
        EXPECT_EQ(AtlasPixel(rect.left + 20, rect.top + 22), 0xFF0000FFu);
        EXPECT_EQ(AtlasPixel(rect.left + 4, rect.top + 7), 0xFF000000u);
        EXPECT_EQ(AtlasPixel(rect.left + 5, rect.top + 6), 0xFF000000u);
        EXPECT_EQ(AtlasPixel(rect.left + 21, rect.top + 7), 0xFF000000u);
        EXPECT_EQ(AtlasPixel(rect.left + 5, rect.top + 23), 0xFF000000u);
        Render::TargetManager().Release(request.id);
    }
}

} // namespace
