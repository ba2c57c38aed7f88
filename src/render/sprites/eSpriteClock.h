// Which clock sprite animation follows: real time normally, game time while a
// replay is recorded frame by frame, so recorded frames repeat exactly.
// Main thread.
#pragma once

namespace Render {

void SetSpritesFollowGameTime(bool followGameTime);
bool SpritesFollowGameTime();

} // namespace Render
