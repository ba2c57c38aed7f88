// Material texture slots and the animation clock they run on, over the
// recording device with fixture bitmaps.
#include "MaterialFixtures.h"
#include "PipelineTestSupport.h"

#include "core/eClockTicks.h"
#include "data/eSDLReader.h"
#include "render/eMaterialTexture.h"
#include "render/sprites/eSpriteTimer.h"

using namespace Render;
using RenderTest::QuadrantTga;

namespace {

// Takes texture slots through naming, loading, updating, copying and replacing, with the time read
// from this variable instead of a running clock. The fixture writes its bitmaps below "/slottest/"
// and installs TestClock; a test then names a bitmap in a slot, moves the time, calls Update and
// looks at the surface the slot shows. The time has to be set before the call that reads it, since
// loading starts an animation's cycle and Update picks its frame. Slots are emptied before a test
// ends, ahead of TearDown releasing what is bound to the device.
int64_t g_now = 0;
int64_t TestClock()
{
    return g_now;
}

class MaterialTextures : public PipelineTest::RecordingPipeline
{
protected:
    void SetUp() override
    {
        PipelineTest::RecordingPipeline::SetUp();
        resources = std::make_unique<RenderTest::eShippedResources>();
        fixtures = std::make_unique<RenderTest::eFixtureFolder>("slottest");
        for (int frame = 1; frame <= 4; ++frame) {
            // Opaque, with blue at 40, 80, 120 and 160, so that no two frames have the same
            // pixels.
            const uint32_t c = 0xFF000000u | uint32_t(frame * 40);
            fixtures->Write("frame" + std::to_string(frame) + ".tga", QuadrantTga(c, c, c, c));
        }
        // Four frames of 200 make a cycle of 800 on the test clock.
        const std::string frames = "{Frame \"frame1.tga\" 200} {Frame \"frame2.tga\" 200} "
                                   "{Frame \"frame3.tga\" 200} {Frame \"frame4.tga\" 200}";
        fixtures->Write("loop.ebm", "{bitmap {TextureAnimation 1} {Animation Play Loop} " + frames + "}");
        fixtures->Write("once.ebm", "{bitmap {TextureAnimation 1} {Animation Play} " + frames + "}");
        // 64 x 128 texels: two of them side by side need an atlas 128 wide, while one alone fills
        // its surface. The frame matrix test relies on both.
        fixtures->Write("tall.tga", ImageTest::SolidTga(64, 128, 0xFF808080));
        fixtures->Write("pair.ebm", "{bitmap {Frame \"tall.tga\"} {Frame \"tall.tga\"}}");
        fixtures->Write("single.ebm", "{bitmap {Frame \"tall.tga\"}}");
        fixtures->Write("plain.tga", QuadrantTga(0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF));
        // Only "plain" has a "_lit" partner. "other" must stay without one, as the suffix test
        // uses it for the fallback.
        fixtures->Write("plain_lit.tga", QuadrantTga(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF));
        fixtures->Write("other.tga", QuadrantTga(0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00));
        SetClockSource(&TestClock);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the clock first, then everything bound to the
        // device while the device still stands, then the files, and the base last.
        ResetClock();
        ReleaseDeviceBoundObjects();
        fixtures.reset();
        resources.reset();
        PipelineTest::RecordingPipeline::TearDown();
    }

    std::unique_ptr<RenderTest::eShippedResources> resources;
    std::unique_ptr<RenderTest::eFixtureFolder> fixtures;
};

} // namespace

TEST(SpriteTimer, FractionsOfACycle)
{
    // With a duration of 1000, the end point belongs to the cycle: 1000 still gives 1.0, and 1001
    // is the first step that starts a loop over at 0. Ping-pong runs back through a second 1000,
    // so 1500 gives 0.5 and 2000 gives 0. Reverse counts down, so 250 gives 0.75.
    struct Case
    {
        uint8_t mode;
        int32_t elapsed;
        float fraction;
        // What GetFraction returns: true up to and including the end, false one step later unless
        // the mode loops. The fraction is written in both cases.
        bool running;
    } cases[] = {
        {Sprite::eTimerParams::Loop, 0, 0.0f, true},      {Sprite::eTimerParams::Loop, 500, 0.5f, true},
        {Sprite::eTimerParams::Loop, 1000, 1.0f, true},   {Sprite::eTimerParams::Loop, 1001, 0.0f, true},
        {0, 1000, 1.0f, true},                            {0, 1001, 1.0f, false},
        {Sprite::eTimerParams::PingPong | Sprite::eTimerParams::Loop, 1500, 0.5f, true},
        {Sprite::eTimerParams::PingPong | Sprite::eTimerParams::Loop, 2000, 0.0f, true},
        {Sprite::eTimerParams::PingPong, 2001, 0.0f, false}, // over where it ended: back at the start
        {Sprite::eTimerParams::Reverse, 250, 0.75f, true},
    };
    for (const Case& c : cases) {
        Sprite::eTimerParams timing;
        timing.duration = 1000;
        timing.mode = c.mode;
        Sprite::eTimer clock;
        clock.start = 100;
        // The sprite time is global. The clock starts at 100, so the elapsed time is added to
        // that.
        Sprite::SetCurrentSpriteTime(100 + c.elapsed);
        // No case expects -1, so a fraction that was never written shows up.
        float fraction = -1;
        EXPECT_EQ(Sprite::eTimerParams::GetFraction(timing, clock, fraction), c.running) << int(c.mode) << " " << c.elapsed;
        EXPECT_FLOAT_EQ(fraction, c.fraction) << int(c.mode) << " " << c.elapsed;
    }
    // A clock started in the future counts from 0 with a warning; no duration is no cycle.
    TestSupport::LogCapture log;
    Sprite::eTimerParams timing;
    timing.duration = 1000;
    Sprite::eTimer clock;
    clock.start = 500;
    Sprite::SetCurrentSpriteTime(100);
    float fraction = -1;
    // The elapsed time would be 100 - 500 = -400. It is taken as 0, and the timer still counts as
    // running.
    EXPECT_TRUE(Sprite::eTimerParams::GetFraction(timing, clock, fraction));
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_TRUE(log.Contains("Invalid sprite time"));
    timing.duration = 0;
    EXPECT_FALSE(Sprite::eTimerParams::GetFraction(timing, clock, fraction));
    // Puts the global time back to 0 for later tests.
    Sprite::SetCurrentSpriteTime(0);
}

TEST_F(MaterialTextures, EmptyAndDeferredSlots)
{
    eMaterialTexture slot;
    slot.SetByName("", 1, 3);
    // An empty name is no error: the slot just stays unset.
    EXPECT_FALSE(slot.IsSet());
    slot.SetByName("/slottest/plain", 1, eMaterialTexture::ModeFrameMatrix | eMaterialTexture::ModeDeferLoad);
    EXPECT_TRUE(slot.IsSet());
    // A deferred slot has its bitmap object at once but no surface before the first Update, so a
    // caller must be ready for null here.
    EXPECT_EQ(slot.GetSurface(), nullptr);
    // The usage class lands in the bitmap's flags.
    EXPECT_EQ((slot.GetBitmap()->GetFlags() & eBitmap::KindMask) >> eBitmap::KindShift, 1u);
    slot.Update();
    ASSERT_NE(slot.GetSurface(), nullptr);
    EXPECT_EQ(slot.GetSurface(), slot.GetBitmap()->GetSurface());
    // Unload gives up the surface and keeps the bitmap, so the slot still knows its texture. Clear
    // gives up both.
    slot.Unload();
    EXPECT_EQ(slot.GetSurface(), nullptr);
    EXPECT_NE(slot.GetBitmap(), nullptr);
    slot.Clear();
    EXPECT_FALSE(slot.IsSet());
    // Class 145 also drops the mip levels.
    slot.SetByName("/slottest/other", eMaterialTexture::kNoMipUsage, eMaterialTexture::ModeDeferLoad);
    EXPECT_EQ(slot.GetBitmap()->GetFlags() & eBitmap::Mipmap, 0u);
    slot.Clear();
}

TEST_F(MaterialTextures, TheFrameMatrixMapsOntoTheFirstFrame)
{
    // Two 64-wide frames side by side in a 128-wide atlas: the first is the left half.
    eMaterialTexture pair;
    pair.SetByName("/slottest/pair", 1, eMaterialTexture::ModeFrameMatrix);
    ASSERT_NE(pair.GetMatrix(), nullptr);
    // Elements 0 and 5 scale u and v: 64 / 128 = 0.5 across and 128 / 128 = 1 down. Elements 8 and
    // 9 shift them, by nothing for a frame that starts in the corner.
    EXPECT_FLOAT_EQ(pair.GetMatrix()[0], 0.5f);
    EXPECT_FLOAT_EQ(pair.GetMatrix()[5], 1.0f);
    EXPECT_FLOAT_EQ(pair.GetMatrix()[8], 0.0f);
    EXPECT_FLOAT_EQ(pair.GetMatrix()[9], 0.0f);
    // A frame that covers its whole surface needs none; nor does a slot without the mode bit.
    eMaterialTexture single;
    single.SetByName("/slottest/single", 1, eMaterialTexture::ModeFrameMatrix);
    EXPECT_EQ(single.GetMatrix(), nullptr);
    eMaterialTexture plain;
    plain.SetByName("/slottest/pair", 1, 0);
    EXPECT_EQ(plain.GetMatrix(), nullptr);

    // A copy owns its matrix.
    eMaterialTexture copy;
    copy.CopyFrom(pair);
    ASSERT_NE(copy.GetMatrix(), nullptr);
    // Two pointers are needed: were the matrix shared, clearing it in "pair" below would take it
    // from the copy too. The bitmap, by contrast, is shared by both slots.
    EXPECT_NE(copy.GetMatrix(), pair.GetMatrix());
    pair.ClearMatrix();
    EXPECT_FLOAT_EQ(copy.GetMatrix()[0], 0.5f);
    EXPECT_EQ(copy.GetBitmap(), pair.GetBitmap());
    for (eMaterialTexture* slot : {&pair, &single, &plain, &copy})
        slot->Clear();
}

TEST_F(MaterialTextures, ASlotReplacedByAnotherKeepsNothingOfItsOwn)
{
    eMaterialTexture framed;
    framed.SetByName("/slottest/pair", 1, eMaterialTexture::ModeFrameMatrix);
    ASSERT_NE(framed.GetMatrix(), nullptr);
    eMaterialTexture plain;
    // Mode 0 gives this slot no frame matrix for "framed" to take over.
    plain.SetByName("/slottest/single", 1, 0);
    framed.ReplaceWith(plain);
    EXPECT_EQ(framed.GetBitmap(), plain.GetBitmap());
    EXPECT_EQ(framed.GetSurface(), plain.GetSurface());
    // The old matrix has to go with the old bitmap, or it would squeeze the new texture into the
    // left half.
    EXPECT_EQ(framed.GetMatrix(), nullptr);
    // Replaced by an empty slot it is empty.
    eMaterialTexture empty;
    framed.ReplaceWith(empty);
    EXPECT_FALSE(framed.IsSet());
    // Just this slot is left to clear; "framed" has been emptied by the replacement above.
    plain.Clear();
}

TEST_F(MaterialTextures, AnimatedBitmapsStepThroughTheirFrames)
{
    // The frame is the time within the cycle divided by 200: 250 gives 1 and 650 gives 3. At 850
    // the loop is 50 into its second cycle and shows frame 0 again.
    struct Case
    {
        const char* bitmap;
        int64_t now;
        int frame;
    } cases[] = {
        {"/slottest/loop", 50, 0},  {"/slottest/loop", 250, 1}, {"/slottest/loop", 450, 2},
        {"/slottest/loop", 650, 3}, {"/slottest/loop", 850, 0}, {"/slottest/once", 650, 3},
    };
    for (const Case& c : cases) {
        eMaterialTexture slot;
        // The slot is put on real time before it loads, and it loads at 0, so "now" is also the
        // time since its cycle began.
        slot.SetSlotFlags(eMaterialTexture::SlotRealTime);
        g_now = 0;
        slot.SetByName(c.bitmap, 1, 0);
        g_now = c.now;
        slot.Update();
        // Frames are told apart by their surface pointers, so the list must hold all four before
        // it is indexed.
        const std::vector<eSurface*>* frames = slot.GetBitmap()->GetFrameSurfaces();
        ASSERT_NE(frames, nullptr) << c.bitmap;
        ASSERT_EQ(frames->size(), 4u) << c.bitmap;
        EXPECT_EQ(slot.GetSurface(), (*frames)[size_t(c.frame)]) << c.bitmap << " at " << c.now;
        slot.Clear();
    }
    // A cycle runs from the slot's load: a slot that loads at once shows its
    // last frame once the cycle is over, and stays there.
    eMaterialTexture once;
    once.SetSlotFlags(eMaterialTexture::SlotRealTime);
    g_now = 0;
    once.SetByName("/slottest/once", 1, 0);
    // 5000 lies far beyond the cycle of 800 that began at 0, hence frame 3 each time.
    for (const int64_t now : {5000, 5250, 9000}) {
        g_now = now;
        once.Update();
        ASSERT_NE(once.GetBitmap()->GetFrameSurfaces(), nullptr);
        EXPECT_EQ(once.GetSurface(), (*once.GetBitmap()->GetFrameSurfaces())[3]) << now;
    }
    once.Clear();
    // A deferred slot loads when first drawn, long after the clock's zero: its
    // cycle starts then, from the first frame, and ends on the last.
    fixtures->Write("later.ebm", "{bitmap {TextureAnimation 1} {Animation Play} {Frame \"frame1.tga\" 200} "
                                 "{Frame \"frame2.tga\" 200} {Frame \"frame3.tga\" 200} {Frame \"frame4.tga\" 200}}");
    eMaterialTexture deferred;
    deferred.SetSlotFlags(eMaterialTexture::SlotRealTime);
    g_now = 0;
    deferred.SetByName("/slottest/later", 1, eMaterialTexture::ModeDeferLoad);
    // The first Update, at 5000, loads the bitmap and starts the cycle: 5250 is 250 into it and
    // shows frame 1, 5650 is 650 into it and shows frame 3. Counted from SetByName at 0, the first
    // step would show frame 3 already.
    const struct { int64_t now; int frame; } steps[] = {{5000, 0}, {5250, 1}, {5650, 3}, {9000, 3}, {9500, 3}};
    for (const auto& step : steps) {
        g_now = step.now;
        deferred.Update();
        ASSERT_NE(deferred.GetBitmap()->GetFrameSurfaces(), nullptr);
        EXPECT_EQ(deferred.GetSurface(), (*deferred.GetBitmap()->GetFrameSurfaces())[size_t(step.frame)]) << step.now;
    }
    deferred.Clear();
}

TEST_F(MaterialTextures, ASuffixIsTakenWhereItsTextureExists)
{
    fixtures->Write("a.mtl", "{material simple {Diffuse \"/slottest/plain\"}}");
    // The suffixed name is tried first and the plain one is the fallback: "plain" becomes
    // "plain_lit", "other" has no such file and stays, and a null suffix changes nothing.
    struct Case
    {
        const char* text;
        const char* suffix;
        const char* expected;
    } cases[] = {{"\"/slottest/plain\"", "_lit", "/slottest/plain_lit"},
                 {"\"/slottest/other\"", "_lit", "/slottest/other"},
                 {"\"/slottest/plain\"", nullptr, "/slottest/plain"}};
    for (const Case& c : cases) {
        // The source text is just the quoted name, which the slot reads from the reader's current
        // position.
        eSDLReader reader(eSDLSource{c.text});
        eMaterialTexture slot;
        slot.ReadFromBlock(reader, 1, 3, c.suffix);
        ASSERT_NE(slot.GetBitmap(), nullptr);
        EXPECT_EQ(slot.GetBitmap()->GetName(), c.expected);
        slot.Clear();
    }
}
