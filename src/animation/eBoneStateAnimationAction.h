// The mesh changes that animation frames carry, and the queue that holds
// them until the next drawn frame.
//
// Mesh-animation data is a run of records {first vertex: u32, count: u16,
// flags: u16} each followed by count vertices (flag 0x1: then six floats, the
// mesh's new box), ended by a record of first 0 and count 0. It is read
// against its own length: a record past the mesh's vertices or past the data
// stops the change with the warning "Invalid mesh animation: %s (%s)!", the
// vertices written before it staying written. Animators queue changes during
// quants; the render task applies the queue, in order, before it draws (the
// frame's animation updates, under "commit.anm"). A queued change holds its
// view and its animation file. Main thread only.
#pragma once

#include "animation/eBinaryAnimation.h"

#include <cstddef>
#include <cstdint>

class eAnimatedMesh;
class eView;

namespace Bone {

// Writes the data into the mesh; false at the first invalid record.
bool ApplyMeshData(eAnimatedMesh& mesh, const uint8_t* data, size_t size);
// The data onto a view's mesh at once, with the warning when it is invalid.
void ApplyMeshAnimation(const eTag& animationName, eView& view, const uint8_t* data, size_t size);
// Queues an action's mesh data for the view.
void QueueMeshAnimation(const eTag& animationName, eView& view, eBinaryAnimation& animation,
                        const eBinaryAnimation::eAction& action);
// Takes the queued changes of one view out unapplied; all of them for null.
void DropMeshAnimations(const eView* view);

} // namespace Bone
