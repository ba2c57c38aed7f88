// The scene's share of each simulation quant, and the two spatial storages
// that live for the whole run.
//
// The steps below are the scene quant's animation pass (every registered
// animation system), its contact update of the first storage and the
// particle manager's update (which runs the particle views). A loaded
// battle scene runs them at their places in its own quant; while none is
// loaded (the front end, tools, tests) Quant runs the three in the order
// animation, particles, contacts from the quant-advanced engine event, once
// RegisterQuant has subscribed. The storages are made there too (kind 0:
// entities and contact notification, kind 1: queries only, never a contact
// update). Main thread.
#pragma once

class eSpatialStorage;

namespace Scene {

void Quant();
void QuantAnimations();
void QuantCollisions();

// While a battle scene runs its own quant the base quant steps nothing.
void SetSceneRunsQuant(bool on);
bool SceneRunsQuant();

// Null outside RegisterQuant ... ReleaseQuant; kind is 0 or 1.
eSpatialStorage* GetSpatialStorage(int kind);

void RegisterQuant();
void ReleaseQuant();

} // namespace Scene
