// The sprite animator: the cycle's fraction by mode and time, the
// functionals and the colour channels, and reading the FX blocks with their
// warnings and fatal errors.
#include "TestSupport.h"

#include "core/XRnd.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "render/sprites/eSpriteAnimator.h"
#include "render/sprites/eSpriteTimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Sprite::eFXAnimator;
using Sprite::eTimer;
using Sprite::eTimerParams;

eRefPtr<eFXAnimator> Read(const std::string& text)
{
    eRefPtr<eFXAnimator> animator = eRefPtr<eFXAnimator>::Adopt(new eFXAnimator());
    eSDLReader reader(eSDLSource{text});
    animator->Read(reader);
    return animator;
}

// The animator's result at a fraction of its cycle.
eFXAnimator::eResult At(const eFXAnimator& animator, float fraction)
{
    eFXAnimator::eResult result;
    animator.EvaluateAt(fraction, result);
    return result;
}

} // namespace

TEST(SpriteAnimator, TheFractionOfACycleByModeAndTime)
{
    constexpr uint8_t loop = eTimerParams::Loop, pingpong = eTimerParams::PingPong, reverse = eTimerParams::Reverse;
    struct Case
    {
        int32_t duration;
        int32_t spread;
        uint8_t mode;
        int32_t elapsed;
        float fraction;
        bool running;
    } cases[] = {
        {1000, 0, loop, 0, 0.0f, true},
        {1000, 0, loop, 500, 0.5f, true},
        {1000, 0, loop, 1000, 1.0f, true},
        {1000, 0, loop, 1001, 0.0f, true}, // the cycle is 1001 ms long
        {1000, 0, 0, 1000, 1.0f, true},
        {1000, 0, 0, 1001, 1.0f, false},
        {1000, 0, pingpong | loop, 1500, 0.5f, true}, // on the way back
        {1000, 0, pingpong | loop, 2000, 0.0f, true},
        // A cycle that is over rests where it ended: played forwards at 1,
        // in reverse or there and back at 0 (there and back in reverse at 1).
        {1000, 0, pingpong, 2000, 0.0f, true},
        {1000, 0, pingpong, 2001, 0.0f, false},
        {1000, 0, pingpong | reverse, 2001, 1.0f, false},
        {1000, 0, reverse, 0, 1.0f, true},
        {1000, 0, reverse, 250, 0.75f, true},
        {1000, 0, reverse, 1000, 0.0f, true},
        {1000, 0, reverse, 1001, 0.0f, false},
        {1000, 0, reverse | loop, 1001, 1.0f, true},
        {0, 0, loop, 10, 1.0f, false},
        // A spread wider than the duration can make the cycle negative: over
        // at once, never a division by zero.
        {-1, 0, loop, 10, 1.0f, false},
        {-1, 0, pingpong | loop, 10, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.duration << " ms, mode " << int(c.mode) << ", at " << c.elapsed);
        const eTimerParams timing{c.duration, c.spread, c.mode};
        eTimer clock;
        clock.start = 100;
        Sprite::SetCurrentSpriteTime(100 + c.elapsed);
        float fraction = -1;
        EXPECT_EQ(eTimerParams::GetFraction(timing, clock, fraction), c.running);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
    }
    // A clock that starts in the future counts from its start.
    TestSupport::LogCapture log;
    eTimer later;
    later.start = 500;
    Sprite::SetCurrentSpriteTime(400);
    float fraction = -1;
    EXPECT_TRUE(eTimerParams::GetFraction({1000, 0, loop}, later, fraction));
    EXPECT_EQ(fraction, 0.0f);
    EXPECT_TRUE(log.Contains("Invalid sprite time", 2));
}

TEST(SpriteAnimator, FunctionalsAndColourChannels)
{
    struct Case
    {
        const char* fx;
        float fraction;
        float shiftX;
    } cases[] = {
        {"{shiftx {peak {min 0} {max 1}}}", 0.0f, 0.0f},
        {"{shiftx {peak {min 0} {max 1}}}", 0.5f, 1.0f},
        {"{shiftx {peak {min 0} {max 1}}}", 1.0f, 0.0f},
        {"{shiftx {power {min -1} {max 1} {pow 2}}}", 0.0f, -1.0f}, // the sign is kept
        {"{shiftx {power {min -1} {max 1} {pow 2}}}", 0.5f, 0.0f},
        {"{shiftx {npower {min -1} {max 1} {pow 2}}}", 0.0f, -1.0f},
        {"{shiftx {npower {min -1} {max 1} {pow 2}}}", 0.5f, -0.5f},
        {"{shiftx {linear {min 2} {max 4}}}", 0.25f, 2.5f},
        {"{shiftx {const {value 3}}}", 0.9f, 3.0f},
        {"{shiftx 7}", 0.1f, 7.0f},
    };
    for (const Case& c : cases) {
        const eFXAnimator::eResult result = At(*Read(c.fx), c.fraction);
        ASSERT_TRUE(result.hasMatrix) << c.fx;
        EXPECT_NEAR(result.matrix.T.x, c.shiftX, 1e-6f) << c.fx << " at " << c.fraction;
    }
    // A linear turn from 0 to 90 degrees is 45 degrees half way.
    const eFXAnimator::eResult turned = At(*Read("{turn {linear {min 0} {max 90}}}"), 0.5f);
    EXPECT_NEAR(turned.matrix.X.x, std::cos(0.785398f), 1e-5f);
    EXPECT_NEAR(turned.matrix.X.y, std::sin(0.785398f), 1e-5f);
    EXPECT_NEAR(turned.matrix.Y.x, -std::sin(0.785398f), 1e-5f);
    // Red 0.5 under light 0.5: 0.5 x 255 x 0.5 truncated; the others are the highlight's bytes times the light.
    const eFXAnimator::eResult lit = At(*Read("{redlight 0.5} {light 0.5}"), 0.0f);
    EXPECT_EQ(lit.colour, 0xFF3F7F7Fu);
    EXPECT_FALSE(lit.hasMatrix);
    // Prescaled, then shifted, then scaled: (1, 0) to ((1 x 2 + 3) x 10, 0).
    const eFXAnimator::eResult ordered = At(*Read("{prescalex 2} {preshiftx 3} {scale 10}"), 0.0f);
    EXPECT_FLOAT_EQ(ordered.matrix.TransformPoint({1, 0, 0}).x, 50.0f);
}

TEST(SpriteAnimator, ReadingWarnsOfRepeatsAndStopsAtUnknownWords)
{
    {
        TestSupport::LogCapture log;
        const eRefPtr<eFXAnimator> twice = Read("{shiftx 1} {SHIFTX 2}");
        EXPECT_TRUE(log.Contains("FX_channel already exist", 2));
        EXPECT_EQ(twice->Channels().size(), 1u);
        EXPECT_FLOAT_EQ(At(*twice, 0).matrix.T.x, 1.0f);
    }
    {
        TestSupport::LogCapture log;
        const eRefPtr<eFXAnimator> coloured = Read("{greenlight 0.5} {highlight 0xFF102030}");
        EXPECT_TRUE(log.Contains("Color FX_channels already exists", 2));
        EXPECT_EQ(coloured->highlight, 0xFFFFFFFFu);
    }
    const eRefPtr<eFXAnimator> timed = Read("{timer {mode loop pingpong} {duration 1.5 0.25}} {light {linear}}");
    EXPECT_EQ(timed->timing.mode, eTimerParams::Loop | eTimerParams::PingPong);
    EXPECT_EQ(timed->timing.duration, 1500);
    EXPECT_EQ(timed->timing.spread, 250);
    EXPECT_FALSE(timed->IsConstant());
    EXPECT_TRUE(timed->HasColour());
    EXPECT_FATAL(Read("{light {sine {min 0}}}"), "Unknown functional - sine");
    // The word decides, whatever value follows it.
    EXPECT_FATAL(Read("{light {linear {middle \"x\"}}}"), "unexpected token");
    EXPECT_FATAL(Read("{timer {mode bounce}}"), "Unknown timer mode");
    EXPECT_FATAL(Read("{timer {length 1}}"), "unexpected token");
    EXPECT_FATAL(Read("{glow 1}"), "unexpected token");
}

TEST(SpriteAnimator, ChannelChecksWarnByNameWhenAsked)
{
    const struct
    {
        const char* fx;
        const char* warning; // empty: none
    } cases[] = {
        {"{light {power {min 0} {max 1} {pow 2}}}", "Invalid functional power (use npower instead)"},
        {"{turn {npower {min 0} {max 1} {pow 1}}}", "Sprite : invalid functional (turn) with power 1, use linear instead"},
        {"{turn {npower {min 0} {max 1} {pow 1 0.5}}}", ""},
        {"{shiftx {linear {min 2} {max 2}}}", "Sprite : same ranges for min & max values (shiftx), use constant instead"},
        {"{shiftx {linear {min 2} {max 2 1}}}", ""},
        {"{shiftz 0}", "Sprite : invalid constant functional (shiftz) with default value 0"},
        {"{preturn 0.000001}", "Sprite : invalid constant functional (preturn) with default value 0"},
        {"{scaley 1}", "Sprite : invalid constant functional (scaley) with default value 1"},
        {"{light 1 0.1}", ""},
        {"{light 0}", ""}, // 0 is no default of the colour and scale channels
        {"{turn 1}", ""},
    };
    Sprite::dbg_sprite.value = true;
    for (const auto& c : cases) {
        TestSupport::LogCapture log;
        Read(c.fx);
        if (*c.warning)
            EXPECT_TRUE(log.Contains(c.warning, 2)) << c.fx;
        else
            EXPECT_TRUE(log.Lines().empty()) << c.fx << ": " << log.Lines().front().text;
    }
    Sprite::dbg_sprite.value = false;
    TestSupport::LogCapture quiet;
    Read("{shiftz 0} {light {power {min 0} {max 1} {pow 1}}}");
    EXPECT_TRUE(quiet.Lines().empty());
}

TEST(SpriteAnimator, TurnsAreReadInDegreesAndColoursAsFractionsOf255)
{
    // Centre and spread alike: the spread's draw is what tells them apart.
    const eRefPtr<eFXAnimator> a = Read("{turn {linear {min 90 30} {max 180}}} {visibility 0.5 0.25} {light 2 1}");
    ASSERT_EQ(a->Channels().size(), 3u);
    EXPECT_NEAR(a->Channels()[0].minimum.centre, 1.5707963f, 1e-6f);
    EXPECT_NEAR(a->Channels()[0].minimum.spread, 0.5235988f, 1e-6f);
    EXPECT_NEAR(a->Channels()[0].maximum.centre, 3.1415927f, 1e-6f);
    EXPECT_FLOAT_EQ(a->Channels()[1].minimum.centre, 127.5f);
    EXPECT_FLOAT_EQ(a->Channels()[1].minimum.spread, 63.75f);
    // The brightness factor stays a factor.
    EXPECT_FLOAT_EQ(a->Channels()[2].minimum.centre, 2.0f);
    EXPECT_FLOAT_EQ(a->Channels()[2].minimum.spread, 1.0f);
    EXPECT_TRUE(a->HasColour());
    EXPECT_FALSE(a->switches & eFXAnimator::SwitchScale);
    EXPECT_TRUE(Read("{prescaley 2}")->switches & eFXAnimator::SwitchScale);
    EXPECT_FALSE(Read("{shifty 2}")->switches & eFXAnimator::SwitchScale);
}

TEST(SpriteAnimator, AHighlightColourIsOpaqueAndGivesWayToColourChannels)
{
    // Before the colour channels it is taken, its alpha made opaque.
    const eRefPtr<eFXAnimator> first = Read("{highlight 0x00102030} {redlight 0.5}");
    EXPECT_EQ(first->highlight, 0xFF102030u);
    EXPECT_TRUE(first->HasColour());
    EXPECT_EQ(At(*first, 0).colour, 0xFF7F2030u);
    // The brightness channel is no colour channel: the highlight stays, scaled by it.
    const eRefPtr<eFXAnimator> lit = Read("{light 0.5} {highlight 0x80406080}");
    EXPECT_EQ(At(*lit, 0).colour, 0xFF203040u);
    // White is the default: setting it changes nothing, not even the colour switch.
    const eRefPtr<eFXAnimator> white = Read("{highlight 0xFFFFFFFF}");
    EXPECT_FALSE(white->HasColour());
    // A clone has the channels and the default highlight.
    eRefPtr<eFXAnimator> clone = eRefPtr<eFXAnimator>::Adopt(first->Clone());
    EXPECT_EQ(clone->highlight, 0xFFFFFFFFu);
    EXPECT_EQ(clone->Channels().size(), 1u);
    EXPECT_EQ(At(*clone, 0).colour, 0xFF7FFFFFu);
    clone->SetColor(0x01020304u);
    EXPECT_EQ(clone->highlight, 0xFF020304u);
}
