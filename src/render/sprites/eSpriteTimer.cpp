#include "render/sprites/eSpriteTimer.h"

#include "core/XRnd.h"
#include "core/eClockTicks.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eQuantControl.h"
#include "core/eSaturate.h"
#include "render/sprites/eSpriteClock.h"

#include <algorithm>
#include <cstdint>

namespace Sprite {

namespace {
int32_t g_spriteTime = 0;
} // namespace

int32_t GetAnimationTime(bool realTime)
{
    if (realTime && !Render::SpritesFollowGameTime())
        return int32_t((ClockNow() - ProcessStartTicks()) / TicksPerMs());
    return ::GetGameTime();
}

void SetCurrentSpriteTime(int32_t ms)
{
    g_spriteTime = ms;
}

int32_t GetCurrentSpriteTime()
{
    return g_spriteTime;
}

void eTimer::OnEvent(eTimer& clock, int event, bool realTime)
{
    const int32_t now = GetAnimationTime(realTime);
    if (event & EventRestart)
        clock.start = clock.pause = now;
    if ((event & EventPause) && (clock.switches & Running)) {
        clock.pause = now;
        clock.switches &= uint8_t(~Running);
    }
    if ((event & EventStart) && !(clock.switches & Running)) {
        clock.start += now - clock.pause;
        clock.switches |= Running;
    }
}

bool eTimerParams::GetFraction(const eTimerParams& timing, const eTimer& clock, float& fraction)
{
    int32_t elapsed = int32_t(std::min<int64_t>(int64_t(g_spriteTime) - clock.start, INT32_MAX));
    if (elapsed < 0) {
        LOG_WARNING("Invalid sprite time");
        elapsed = 0;
    }
    int32_t d = timing.duration;
    if (timing.spread != 0)
        d = Core::TruncToInt32(float(timing.duration) + float(timing.spread) * XRnd::Symmetric("rnd:s.t.duration"));
    // A cycle of no length is over at once; so is a negative one (a spread
    // wider than its duration), which would divide by zero at -1 ms.
    if (d <= 0) {
        fraction = 1.0f;
        return false;
    }
    const bool reverse = (timing.mode & Reverse) != 0;
    const bool pingpong = (timing.mode & PingPong) != 0;
    // A cycle that is over rests where it ended, not where it began: back at
    // 0 when it ran in reverse or there and back (both at once end at 1).
    const float end = reverse != pingpong ? 0.0f : 1.0f;
    bool backwards = false;
    if (pingpong) {
        if (int64_t(elapsed) > 2 * int64_t(d) && !(timing.mode & Loop)) {
            fraction = end;
            return false;
        }
        backwards = (elapsed / d) % 2 == 1;
        elapsed %= d;
    } else {
        if (elapsed > d && !(timing.mode & Loop)) {
            fraction = end;
            return false;
        }
        elapsed = int32_t(int64_t(elapsed) % (int64_t(d) + 1));
    }
    fraction = reverse != backwards ? float(d - elapsed) / float(d) : float(elapsed) / float(d);
    return true;
}

} // namespace Sprite
