// Picture dialogs: tiling crops the last column and row, hit masks follow
// the picture's alpha and never reach past it, natural sizes, fitting into
// a parent and the fade overlay's alpha.
#include "PictureFixture.h"

#include "gui/eFXDialog.h"

#include <cmath>
#include <limits>

namespace GuiTest {
namespace {

using Picture = eFXDialog<eDialog>;

// Each texel tells where it is: x in green, y in blue.
uint32_t Where(int x, int y)
{
    // Opaque, with one byte for either coordinate, so both must stay below 256. Where(35, 7), for
    // example, is 0xFF002307.
    return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
}

// Adds nothing of its own; it gives the suite its name and takes the picture files, registrations
// and clean-up from PictureFixture.
class PictureViewer : public PictureFixture
{
};

TEST_F(PictureViewer, TilingAHundredByFortyAreaWithA64By32PictureCropsTheLastColumnAndRow)
{
    PutPicture("/p/where", 64, 32, &Where);
    Picture viewer;
    viewer.SetPicture(0, "/p/where", 0);
    viewer.SetViewerFlag(GUI::eFXViewer::ViewerTile, true);
    eRefPtr<eSprite> target = Target(100, 40);
    GUI::ePaintContext context(*target);
    // The qualified name calls the viewer's own Draw directly, without virtual dispatch, so just
    // the picture is drawn.
    viewer.GUI::eFXViewer::Draw(context);

    struct eCase
    {
        int x, y;
        uint32_t texel;
    };
    // Four tiles: 64 x 32, 36 x 32, 64 x 8 and 36 x 8, copied, never scaled.
    for (const eCase& c : {eCase{0, 0, Where(0, 0)}, eCase{63, 31, Where(63, 31)}, eCase{64, 0, Where(0, 0)},
                           eCase{99, 31, Where(35, 31)}, eCase{10, 32, Where(10, 0)}, eCase{99, 39, Where(35, 7)}}) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        // At (99, 39) the tile starts at (64, 32), so the texel is (35, 7). A scaled tile would
        // show another one.
        EXPECT_EQ(SpritePixel(*target, c.x, c.y), c.texel);
    }
    const GUI::eFXViewer::eAnimation* picture = viewer.FindAnimation(0);
    ASSERT_NE(picture, nullptr);
    // The crop is compared relative to the frame's corner, because a frame need not start at the
    // corner of its texture.
    const eIntRect frame = picture->sprite->GetFrameRect();
    // The sprite keeps the source rectangle of the tile drawn last: 100 - 64 = 36 wide and 40 - 32
    // = 8 high.
    EXPECT_EQ(picture->sprite->GetSourceRect(), (eIntRect{frame.left, frame.top, frame.left + 36, frame.top + 8}))
        << "the last tile's crop of the frame";
}

TEST_F(PictureViewer, ATileOfAFrameWithoutSizeDrawsNothing)
{
    // A sprite without a material: its frame is empty (the tiling would divide by zero).
    eRefPtr<eSprite> empty = eRefPtr<eSprite>::Adopt(new eSprite());
    Picture viewer;
    viewer.AddAnimation(0, empty.Get());
    viewer.SetViewerFlag(GUI::eFXViewer::ViewerTile, true);
    eRefPtr<eSprite> target = Target(20, 20);
    GUI::ePaintContext context(*target);
    // Called directly with an area of 20 x 20, so the empty frame alone can be the reason that
    // nothing is drawn.
    viewer.DrawAnimationTiled(context, 0, 0, 20, 20, 0);
    EXPECT_EQ(SpritePixel(*target, 5, 5), 0u);
    EXPECT_EQ(empty->GetSourceRect(), eIntRect{}) << "nothing was cropped";
}

TEST_F(PictureViewer, TheHitMaskSetsABitFromAlpha0x41AndAPointPastThePictureIsOutside)
{
    // Alpha 0x40, 0x41, 0xFF from left to right, 3 x 2.
    PutPicture("/p/mask", 3, 2, [](int x, int) { return x == 0 ? 0x40FFFFFFu : x == 1 ? 0x41000000u : 0xFF000000u; });
    Picture* picture = new Picture();
    picture->OnCreate();
    picture->SetViewerFlag(GUI::eFXViewer::ViewerHitMasks, true);
    picture->SetParent(desktop);
    picture->SetPicture(0, "/p/mask", 0);
    EXPECT_EQ(picture->Size(), (Point2i{3, 2})) << "the natural size of its picture";
    // Larger than the picture, so there are points inside the dialog that have no texel. The mask
    // keeps the picture's 3 x 2.
    picture->SetSize(10, 10);
    picture->SetPosition(100, 100);
    const GUI::eHitMask* mask = picture->CurrentMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->width, 3);
    EXPECT_EQ(mask->height, 2);
    EXPECT_EQ(mask->wordsPerRow, 1);
    struct eCase
    {
        Point2i point;
        bool hit;
    };
    // The second column is black and the first is white, but alpha alone decides: 0x40 is clear
    // and 0x41 is hit. Points past the width or height, or below zero, must miss without reading
    // the mask's words.
    for (const eCase& c : {eCase{{0, 0}, false}, eCase{{1, 0}, true}, eCase{{2, 1}, true}, eCase{{3, 0}, false},
                           eCase{{1, 2}, false}, eCase{{9, 9}, false}, eCase{{-1, 0}, false}}) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(picture->HitTest(c.point), c.hit);
    }
    // Clicks pass through the clear texels to the dialog below.
    eProbe* below = NewProbe(desktop, 90, 90, 50, 50);
    // Removing and adding the picture again puts it above the probe, which was added later and
    // would otherwise be found first.
    desktop->RemoveChild(picture);
    desktop->AddChild(picture);
    EXPECT_EQ(desktop->FindDialogAt({100, 100}), below);
    EXPECT_EQ(desktop->FindDialogAt({101, 100}), picture);
    EXPECT_EQ(desktop->FindDialogAt({105, 100}), below) << "past the mask, inside the dialog";
    // Without a current picture the mask goes and the whole dialog is hit.
    picture->SetAnimation(7);
    EXPECT_EQ(picture->CurrentMask(), nullptr);
    // This is the point that missed before, when its clear texel decided.
    EXPECT_TRUE(picture->HitTest({0, 0}));
}

TEST_F(PictureViewer, EveryBitOfAWideMaskFollowsItsTexel)
{
    // Two whole words and a part of a third per row; alphas around the threshold.
    auto alpha = [](int x, int y) { return uint32_t(0x3C + (x * 7 + y * 3) % 10); };
    // The alphas run from 0x3C to 0x45, so hits and misses alternate within a word. At (0, 0) the
    // alpha is 0x3C, a miss; at (5, 0) it is 0x3C + 5 = 0x41, the first value that hits.
    PutPicture("/p/wide", 70, 3, [&](int x, int y) { return alpha(x, y) << 24 | 0x00FFFFFFu; });
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load("/p/wide", GUI::eFXViewer::kPictureKind, 0);
    GUI::eHitMask mask;
    mask.Build(*sprite, {});
    ASSERT_EQ(mask.width, 70);
    // A word holds 32 columns: 70 columns fill two words and need 6 bits of a third.
    ASSERT_EQ(mask.wordsPerRow, 3);
    int wrong = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 70; ++x)
            wrong += mask.Test({x, y}) != (alpha(x, y) >= 0x41);
    EXPECT_EQ(wrong, 0);
    // Columns 64 to 69 are bits 0 to 5 of the third word, and the shift leaves just the unused
    // bits, which must be 0.
    EXPECT_EQ(mask.words[2] >> 6, 0u) << "no bits past the width";
}

TEST_F(PictureViewer, AMaskIsCutToItsReadablePicture)
{
    PutSolid("/p/small", 4, 4, 0xFF000000u);
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load("/p/small", GUI::eFXViewer::kPictureKind, 0);
    // A frame reaching past the surface (a broken header would give one).
    const eSurface* surface = sprite->GetSurface();
    ASSERT_NE(surface, nullptr);
    // Taken from the surface, not from the picture's 4 pixels, as the two sizes need not agree.
    const int side = surface->GetWidth();
    sprite->SetRects({2, 2, side + 40, side + 40}, {2, 2, side + 40, side + 40});
    GUI::eHitMask mask;
    mask.Build(*sprite, {});
    // The frame starts at (2, 2) and is cut at the surface's edge, so 2 columns and 2 rows fewer
    // than the surface remain.
    EXPECT_EQ(mask.width, side - 2);
    EXPECT_EQ(mask.height, surface->GetHeight() - 2);
    // The mask's (0, 0) is the surface's (2, 2), which is still within the opaque picture.
    EXPECT_TRUE(mask.Test({0, 0}));
    EXPECT_FALSE(mask.Test({side, 0}));
}

TEST_F(PictureViewer, AMaskOfAFrameAtAnOffsetReadsThatFramesTexels)
{
    // Three 40 x 5 frames with their own alpha patterns, packed side by side.
    auto alpha = [](int frame, int x, int y) { return uint32_t((x * 5 + y * 11 + frame * 17) % 3 == 0 ? 0x41 : 0x40); };
    std::string header = "{bitmap";
    for (int n = 0; n < 3; ++n) {
        // The pattern shifts with the frame number: (0, 0) is 0x41 in frame 0, but in frame 1 it
        // is 17 % 3 = 2 and so 0x40. A mask read from the wrong frame therefore shows up as wrong
        // bits.
        PutPicture("/p/masks_" + std::to_string(n), 40, 5,
                   [&](int x, int y) { return alpha(n, x, y) << 24 | 0x00FFFFFFu; });
        header += " {Frame \"masks_" + std::to_string(n) + ".tga\"}";
    }
    PutText("/p/masks.ebm", header + "}");
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(new eSprite());
    sprite->Load("/p/masks", GUI::eFXViewer::kPictureKind, 0);
    // Guards the test itself: if all frames lay at the texture's corner, ignoring the offset would
    // go unnoticed.
    bool offset = false;
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // Build reads the sprite's present frame, so the frame must be chosen first.
        sprite->SetFrame(n);
        const eIntRect frame = sprite->GetFrameRect();
        offset |= frame.left != 0 || frame.top != 0;
        GUI::eHitMask mask;
        mask.Build(*sprite, {});
        ASSERT_EQ(mask.width, 40);
        ASSERT_EQ(mask.height, 5);
        int wrong = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 40; ++x)
                wrong += mask.Test({x, y}) != (alpha(n, x, y) >= 0x41);
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(mask.Test({40, 0}));
        EXPECT_FALSE(mask.Test({0, 5}));
    }
    EXPECT_TRUE(offset) << "some frame lies away from the texture's corner";
}

TEST_F(PictureViewer, MasksAreSharedByBitmapAndSpritesBelongToTheirViewer)
{
    PutSolid("/p/shared", 8, 8, 0xFF000000u);
    Picture first, second;
    // Two viewers with two ids each name the same path, so four calls could have made four sprites
    // and four masks.
    for (Picture* viewer : {&first, &second}) {
        viewer->SetViewerFlag(GUI::eFXViewer::ViewerHitMasks, true);
        viewer->SetPicture(0, "/p/shared", 0);
        viewer->SetPicture(1, "/p/shared", 0);
    }
    EXPECT_EQ(first.CachedSprites(), 1u);
    EXPECT_EQ(first.FindAnimation(0)->sprite, first.FindAnimation(1)->sprite) << "one sprite per path";
    // Drawing changes a sprite's vertices and source rectangle, so two viewers must not work on
    // the same one. A mask is just read and can be shared.
    EXPECT_NE(first.FindAnimation(0)->sprite, second.FindAnimation(0)->sprite);
    EXPECT_EQ(first.FindAnimation(0)->mask, second.FindAnimation(0)->mask);
    // The count is global, so it relies on the fixture's TearDown having released the masks of
    // earlier tests.
    EXPECT_EQ(GUI::HitMaskCount(), 1u);
}

TEST_F(PictureViewer, NaturalSizesAndTheFirstPictureWithIdZero)
{
    PutSolid("/p/wide", 64, 32, 0xFF808080u);
    PutSolid("/p/tall", 5, 40, 0xFF808080u);
    for (const auto& [path, expected] :
         {std::pair<const char*, Point2i>{"/p/wide", {64, 32}}, std::pair<const char*, Point2i>{"/p/tall", {10, 40}}}) {
        SCOPED_TRACE(path);
        Picture* picture = Make<Picture>(desktop, 0, 0, 20, 20);
        // The child takes part in the natural size, with the larger value taken per axis: the 5 x
        // 40 picture and the 10 x 10 child give 10 x 40. The dialog's own 20 x 20 does not count.
        NewProbe(picture, 0, 0, 10, 10);
        picture->SetPicture(0, path, 0);
        EXPECT_EQ(picture->GetNaturalSize(), expected);
        picture->Destroy();
    }
    // A picture under another id does not become current; the dialog keeps (0, 0).
    Picture* picture = Make<Picture>(desktop, 0, 0, 0, 0);
    picture->SetPicture(1, "/p/wide", 0);
    EXPECT_EQ(picture->CurrentAnimation(), -1);
    EXPECT_EQ(picture->Size(), (Point2i{0, 0}));
    EXPECT_EQ(picture->GetNaturalSize(), (Point2i{0, 0})) << "without a current picture";
    // Id 0 becomes current and sizes the dialog that had no size yet. The width 64 comes from the
    // first picture and the height 40 from this one, so neither picture has that size itself.
    picture->SetPicture(0, "/p/tall", 0);
    EXPECT_EQ(picture->CurrentAnimation(), 0);
    EXPECT_EQ(picture->Size(), (Point2i{64, 40})) << "the largest frame among its pictures";
}

TEST_F(PictureViewer, AFrameBeyondThePicturesFramesAddsNothingAndTheOldPictureIsGone)
{
    PutStrip("/p/strip", 6, 6, StripColours(2));
    Picture viewer;
    // With PictureFrame set, the low bits of the flags choose the frame.
    viewer.SetPicture(3, "/p/strip", GUI::eFXViewer::PictureFrame | 1);
    ASSERT_TRUE(viewer.HasAnimation(3));
    EXPECT_EQ(viewer.FindAnimation(3)->frame, 1);
    // A strip of two has the frames 0 and 1. The old picture is dropped before the frame is found
    // to be missing, so the id ends up empty instead of keeping frame 1.
    viewer.SetPicture(3, "/p/strip", GUI::eFXViewer::PictureFrame | 2);
    EXPECT_FALSE(viewer.HasAnimation(3));
    viewer.SetPicture(3, "/p/strip", 0);
    viewer.SetPicture(3, "", 0);
    EXPECT_FALSE(viewer.HasAnimation(3)) << "an empty path only drops";
}

TEST_F(PictureViewer, AGivenSpriteIsHeldOnceMoreAndItsCountStopsAtTheOverflow)
{
    // Adopt takes over the reference that creation gave, so the count starts at 1 and not at 2.
    eRefPtr<eSprite> sprite = eRefPtr<eSprite>::Adopt(CreateSolidSprite());
    {
        Picture viewer;
        viewer.AddAnimation(0, sprite.Get());
        EXPECT_EQ(sprite->GetRefCount(), 2);
        viewer.RemoveAnimation(0);
        EXPECT_EQ(sprite->GetRefCount(), 1);
        // Left in place, so that the viewer's destructor has a reference to give back.
        viewer.AddAnimation(4, sprite.Get());
    }
    EXPECT_EQ(sprite->GetRefCount(), 1) << "the viewer's reference went with it";
    // Raises the count to the last value before the overflow, so the one reference that
    // AddAnimation takes is fatal.
    while (sprite->GetRefCount() < 65534)
        sprite->AddRef();
    Picture viewer;
    EXPECT_FATAL(viewer.AddAnimation(0, sprite.Get()), "Reference count overflow");
    // The reference is taken before the entry is stored, or a viewer would later release what it
    // never got.
    EXPECT_FALSE(viewer.HasAnimation(0));
    // Gives back the references added by hand. The last one belongs to the smart pointer, whose
    // release then destroys the sprite.
    while (sprite->GetRefCount() > 1)
        sprite->Release();
}

TEST_F(PictureViewer, EachDrawStartsFromFreshGeometry)
{
    PutSolid("/p/plain", 8, 8, 0xFF808080u);
    Picture viewer;
    viewer.SetPicture(0, "/p/plain", 0);
    // The same sprite is looked at after each draw, so anything left from an earlier one would
    // show.
    eSprite& sprite = *viewer.FindAnimation(0)->sprite;
    GUI::ePaintContext context(nullptr, 20, FakeScreen());
    viewer.DrawAnimation(context, 0, 0, 32, 16, 0, 0x80FF0000u);
    EXPECT_EQ(sprite.Vertices()[0].colour, 0x80FF0000u);
    // Vertex 3 is the corner opposite the origin, so drawn at (0, 0) its position equals the drawn
    // size.
    EXPECT_FLOAT_EQ(sprite.Vertices()[3].position.x, 32.0f);
    // The plain draw of the current picture keeps neither the tint nor the scale.
    viewer.GUI::eFXViewer::Draw(context);
    EXPECT_EQ(sprite.Vertices()[0].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(sprite.Vertices()[3].position.x, 8.0f);
    viewer.SetViewerFlag(GUI::eFXViewer::ViewerStretch, true);
    // Unlike the tint passed to DrawAnimation, this colour and the stretch flag belong to the
    // viewer and hold for its later draws.
    viewer.SetColour(0xFF00FF00u);
    GUI::ePaintContext clip(nullptr, 20, {24, 40});
    viewer.GUI::eFXViewer::Draw(clip);
    EXPECT_EQ(sprite.Vertices()[0].colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(sprite.Vertices()[3].position.x, 24.0f) << "stretched over the paint area";
    EXPECT_FLOAT_EQ(sprite.Vertices()[3].position.y, 40.0f);
}

TEST(FitSize, EachMode)
{
    struct eCase
    {
        Point2i target, source;
        int mode;
        Point2i fitted;
    };
    // Mode 1 takes the smaller scale, so 50 x 50 in 200 x 100 doubles; mode 2 takes the larger, 4,
    // and overlaps; mode 3 ignores the proportions. An unknown mode or a side of 0 returns the
    // source. For 3 x 7 the width is 3 * 100 / 7 = 42.8, cut to 42. With 640 x 480 both scales are
    // 1.6, and rounding must not lose a pixel.
    for (const eCase& c : {eCase{{200, 100}, {64, 32}, 0, {64, 32}}, eCase{{200, 100}, {50, 50}, 1, {100, 100}},
                           eCase{{200, 100}, {50, 50}, 2, {200, 200}}, eCase{{200, 100}, {50, 50}, 3, {200, 100}},
                           eCase{{200, 100}, {50, 50}, 7, {50, 50}}, eCase{{200, 100}, {0, 50}, 1, {0, 50}},
                           eCase{{100, 100}, {3, 7}, 1, {42, 100}}, eCase{{1024, 768}, {640, 480}, 2, {1024, 768}}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " source " << c.source.x << "x" << c.source.y);
        EXPECT_EQ(GUI::FitSize(c.target, c.source, c.mode), c.fitted);
    }
}

TEST_F(PictureViewer, FittingToTheParentCoversItAndCentres)
{
    PutSolid("/p/square", 50, 50, 0xFF808080u);
    eDialog* parent = GUI::NewDialog(desktop, {200, 100}, {0, 0});
    ePictureDialog* picture = GUI::NewPictureDialog(parent, "/p/square", {5, 5});
    EXPECT_FALSE(picture->HasInputFlag(eDialog::InputHitTest));
    // The scale of 2 gives 100 x 100, and centring replaces the position given at creation: (200 -
    // 100) / 2 = 50.
    picture->FitToParent(1, {0, 0});
    EXPECT_EQ(picture->Size(), (Point2i{100, 100}));
    EXPECT_EQ(picture->Position(), (Point2i{50, 0}));
    // The extra size widens the area to 220 x 100 before fitting, so the scale is 220 / 50 = 4.4.
    // Centring still uses the parent's own size: (200 - 220) / 2 = -10 and (100 - 220) / 2 = -60.
    picture->FitToParent(2, {20, 0});
    EXPECT_EQ(picture->Size(), (Point2i{220, 220}));
    EXPECT_EQ(picture->Position(), (Point2i{-10, -60}));
}

TEST_F(PictureViewer, TheFadeCoversTheDesktopWithBlackOfItsAlpha)
{
    struct eCase
    {
        float fade;
        uint8_t alpha;
    };
    // Alpha is (1 - fade) * 255, cut to a whole number: 0.6 as a float lies slightly above 0.6, so
    // the product stays just under 102 and gives 101. Values outside 0 to 1 are clamped, and a NaN
    // ends as fully clear.
    for (const eCase& c : {eCase{0.6f, 101}, eCase{0.0f, 255}, eCase{1.0f, 0}, eCase{1.5f, 0}, eCase{-0.5f, 255},
                           eCase{std::numeric_limits<float>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(c.fade);
        GUI::eFadeDialog* fade = GUI::CreateFadeDialog(desktop, c.fade);
        EXPECT_EQ(fade->Parent(), desktop);
        EXPECT_EQ(fade->Alpha(), c.alpha);
        // Moved away from the corner, so that the size checked below cannot come from the dialog's
        // position.
        fade->SetPosition(30, 40);
        GUI::ePaintContext context(nullptr, 20, FakeScreen());
        fade->OnPaint(context);
        const eSpriteVertex* vertices = fade->Sprite()->Vertices();
        // The colour bits are all 0, which is black: an alpha of 101 gives 0x65000000.
        EXPECT_EQ(vertices[0].colour, uint32_t(c.alpha) << 24);
        EXPECT_FLOAT_EQ(vertices[3].position.x, 640.0f) << "the desktop's width";
        EXPECT_FLOAT_EQ(vertices[3].position.y, 480.0f);
        // Removed before the next case, so that one overlay at a time lies on the desktop.
        fade->Destroy();
    }
}

} // namespace
} // namespace GuiTest
