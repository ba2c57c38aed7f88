#include "game_ui/hud/panels/eActorBars.h"
namespace GameControl {
void RegisterActorBars() {}
void ReleaseActorBars() {}
}
