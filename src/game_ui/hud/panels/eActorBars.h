#pragma once
namespace GameControl {
void RegisterActorBars();
void ReleaseActorBars();
}
