// The demo map's ground in the big-mesh format ("BPLY"): a rolling terrain
// grid of square quads, two triangles each, in grass and along a winding
// dirt road, and a few buildings of plastered walls under tiled gable
// roofs standing off the road.
//
// The same generator serves the asset tool (the shipped map) and the
// benchmark and tests that make larger maps at run time; the output is
// the same for the same side on every run. Vertices are format 0x152
// (position, normal, colour, one texture set) shared by the triangles of a
// quad's neighbours, every triangle counter-clockwise seen from its front
// (from above for the ground); the file carries the bounds, one sub-mesh record per
// material in triangle order, a texture basis, the vertices and 32-bit
// indices, and no grid (the reader builds it). Plain value code.
#pragma once

#include <cstdint>
#include <string>

namespace AssetTool {

struct eMapLayout
{
    int quadsPerSide = 320;  // terrain triangles: 2 x side x side
    float quadSize = 32.0f;  // map units (20 to a metre)
    int buildings = 6;
};

// The whole file, tag first.
std::string MapMeshFile(const eMapLayout& layout);
// The terrain's height at a map point.
float MapHeight(float x, float y);
// The road's centre line across a map of the side, and how far its dirt reaches.
float RoadY(float x, float side);
inline constexpr float kRoadHalfWidth = 48.0f;

// The texture names the sub-meshes use, in sub-mesh order.
inline constexpr const char* kMapTextures[4] = {"/map/demo/grass", "/map/demo/dirt", "/map/demo/wall",
                                                "/map/demo/roof"};

} // namespace AssetTool
