// The clocks and cycles that time sprite and material-texture animation.
//
// A clock (eTimer) keeps a start and a pause time and a running switch; a
// cycle (eTimerParams) a duration, a random spread of it and the mode bits
// (reverse, loop, ping-pong). GetFraction turns the current sprite time
// into a position in the cycle. The sprite time is real time (milliseconds
// since the engine's clock started) or game time; while sprites follow game
// time (recorded replays) real-time requests get game time too.
// Main thread only.
#pragma once

#include <cstdint>

namespace Sprite {

struct eTimer
{
    static constexpr uint8_t Running = 0x1;
    static constexpr uint8_t Active = 0x2;
    // Events of OnEvent, taken in this order.
    static constexpr int EventRestart = 0x40;
    static constexpr int EventPause = 0x20;
    static constexpr int EventStart = 0x10;

    int32_t start = 0;
    int32_t pause = 0;
    uint8_t switches = 0;

    static void OnEvent(eTimer& clock, int event, bool realTime);
};

struct eTimerParams
{
    static constexpr uint8_t Reverse = 0x1;
    static constexpr uint8_t Loop = 0x2;
    static constexpr uint8_t PingPong = 0x4;

    int32_t duration = 0;
    int32_t spread = 0;
    uint8_t mode = 0;

    // The position in the cycle at the current sprite time (0 to 1); false
    // once a cycle that does not loop has ended (the position then stays
    // where the cycle ended), or with no duration (then 1).
    static bool GetFraction(const eTimerParams& timing, const eTimer& clock, float& fraction);
};

// Milliseconds of real time since the engine's clock started, or game time.
int32_t GetAnimationTime(bool realTime);
// The time GetFraction measures against; callers set it right before asking.
void SetCurrentSpriteTime(int32_t ms);
int32_t GetCurrentSpriteTime();

} // namespace Sprite
