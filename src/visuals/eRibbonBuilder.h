// Flat textured ribbons laid along polylines (the player's action visuals:
// dashed and dotted lines, arrows, marks), accumulated into one poly mesh.
//
// A ribbon repeats its sprite's tile along the line: the tile's length and
// width are the sprite's source rectangle scaled by r_shapeSpriteScale, its
// texture coordinates run on across segments, and consecutive tiles are
// welded at their shared edge (and a closed line's ends to each other).
// Ribbons lie in the plane z = 0. Each sprite change closes a sub-mesh with
// its own copy of the sprite's material; BuildMesh hands everything over in
// a new poly mesh (format 0x142) and starts over; a strip that would pass
// 65,536 vertices stops there with a warning (16-bit indices). A strip
// needs a current sprite. One process-wide accumulator, drawing thread only.
#pragma once

#include "core/eConsoleVar.h"
#include "visuals/eShapeMesh.h"

#include <vector>

class ePolyMesh;
class eSprite;

namespace Visuals {
extern Core::eConsoleVarOf<float> r_shapeSpriteScale;
}

namespace RibbonBuilder {

// Position, colour, one texture set: format 0x142, 24 bytes.
struct eVertex
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float u = 0.0f, v = 0.0f;
};
inline constexpr uint32_t kVertexFormat = 0x142;

// Closes the open sub-mesh, then makes the sprite current (null: none).
void SetSprite(eSprite* sprite);
// One ribbon along the points; centred puts half its width on each side.
void AddStrip(const std::vector<eShapeArea::ePoint>& points, bool centred);
// A sub-mesh for the triangles since the last one (nothing when none).
void CloseSubMesh();
// Everything accumulated in a new poly mesh (one reference for the caller);
// the accumulator is emptied and the sprite dropped.
ePolyMesh* BuildMesh();

// What is accumulated so far.
const std::vector<eVertex>& Vertices();
const std::vector<uint16_t>& Indices();
// Empty, no sprite (tests, exit).
void Reset();

// r_shapeSpriteScale.
void RegisterVariables();

} // namespace RibbonBuilder
