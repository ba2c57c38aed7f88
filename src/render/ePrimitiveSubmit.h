// How the debug line meshes and the sprite quad batch hand their geometry to
// the frame's layers.
//
// Both collect their vertices themselves; queuing the render primitive that
// draws them (material, layer queue, frame pool) is the renderer's, which
// installs these two operations when it starts. Without them nothing is
// queued and the geometry is dropped at the flush. Main thread.
#pragma once

namespace Render {
class ePipeline;
class ePrimitive;
} // namespace Render

class eLineMesh;
class eSpriteMesh;

namespace Visuals {

// The quads a sprite primitive covers in the batch.
struct eQuadRange
{
    int firstTriangle = 0;
    int triangleCount = 0;
    int firstVertex = 0;
    int vertexCount = 0;
};

struct ePrimitiveSubmitter
{
    // One line-list primitive of the mesh's lines on its layer, identity world
    // matrix, vertex format 0x42, the "vertex_color" material.
    void (*submitLines)(Render::ePipeline* pipeline, eLineMesh& mesh, int lineCount) = nullptr;
    // Gives the primitive the range and the mesh; queues it when asked.
    void (*submitQuads)(Render::ePipeline* pipeline, Render::ePrimitive& primitive, eSpriteMesh& mesh,
                        const eQuadRange& range, bool submit) = nullptr;
};

ePrimitiveSubmitter& PrimitiveSubmitter();

} // namespace Visuals
