// The scene's share of each simulation quant, and the two spatial storages
// that live for the whole run.
//
// Quant steps every registered animation system, then the particle manager
// (which runs the particle views), then the contact update of the first
// storage, so emitters and contacts see the poses of this quant. It runs from
// the quant-advanced engine event once RegisterQuant has subscribed; the
// storages are made there too (kind 0: entities and contact notification,
// kind 1: queries only, never a contact update). Main thread.
#pragma once

class eSpatialStorage;

namespace Scene {

void Quant();

// Null outside RegisterQuant ... ReleaseQuant; kind is 0 or 1.
eSpatialStorage* GetSpatialStorage(int kind);

void RegisterQuant();
void ReleaseQuant();

} // namespace Scene
