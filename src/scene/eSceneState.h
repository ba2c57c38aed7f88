// The scene's life state, as the message pump needs it.
//
// 0 no scene, 2 between the scene's creation and the end of its loading
// phases, 1 loaded, 3 being destroyed. While it is 2 the pump polls instead of
// waiting, so loading goes on in an inactive window. Main thread.
#pragma once

namespace Scene {

enum eLifeState { NoScene = 0, Loaded = 1, Loading = 2, Destroying = 3 };

int GetLifeState();
void SetLifeState(int state);

} // namespace Scene
