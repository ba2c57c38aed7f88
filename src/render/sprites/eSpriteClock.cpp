/*
 * Holds the flag that makes GetAnimationTime answer real-time requests with game time instead.
 */
#include "render/sprites/eSpriteClock.h"

namespace Render {

namespace {
bool g_followGameTime = false;
} // namespace

void SetSpritesFollowGameTime(bool followGameTime)
{
    g_followGameTime = followGameTime;
}

bool SpritesFollowGameTime()
{
    return g_followGameTime;
}

} // namespace Render
