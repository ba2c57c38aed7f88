// Clipped triangles back onto their source meshes.
//
// The triangle clipper cuts 2-D copies of mesh triangles and tags each
// piece with the number of the source triangle it came from. Filling lifts
// every piece's corners onto the plane of its source triangle and takes the
// vertex values there (normal, colour, texture coordinates interpolated
// from the source's corners), writing a decal's vertices and 16-bit
// indices; a degenerate or vertical source triangle collapses its pieces
// onto its first corner. The land cut (eBigMesh::ApplyCut) is the same
// lifting applied to the big mesh itself. No state between calls; main
// thread.
#pragma once

#include "render/eVideoMesh.h"

#include <cstdint>

class TriangleClipper2;
class TrianglePlaneInterpolator;

namespace ClipMesh {

// The vertex colour where a source has none.
inline constexpr uint32_t kDefaultColour = 0xFFFFFFFFu;

// The mesh the clipped triangles came from: its vertices in a layout and
// its triangles, three 16-bit or 32-bit vertex numbers each.
struct eSource
{
    const uint8_t* vertices = nullptr;
    int32_t vertexCount = 0;
    eVertexLayout layout;
    const uint16_t* indices16 = nullptr;
    const uint32_t* indices32 = nullptr;
    int32_t triangleCount = 0;

    // The vertex bytes of a triangle's corners; false for a triangle or
    // vertex beyond the data.
    bool Corners(int32_t triangle, const uint8_t* out[3]) const;
};

// Each 8-bit channel interpolated at the reference point, truncated toward zero.
uint32_t InterpolateColour(const TrianglePlaneInterpolator& plane, uint32_t a, uint32_t b, uint32_t c);

// Destination indices and vertices (through the writer, as many vertices
// as the clipper has) from the clipper's output.
void FillVertices(const eVideoMesh::eLocker& destination, uint16_t* indices, const TriangleClipper2& clipper,
                  const eSource& source);
// The same into raw buffers of a format and stride.
void FillBuffers(void* vertices, uint16_t* indices, uint32_t format, int32_t stride, const TriangleClipper2& clipper,
                 const eSource& source);
// The mesh made anew for the clipper's vertices and triangles, in its own format.
void FillVideoMesh(eVideoMesh& mesh, const TriangleClipper2& clipper, const eSource& source);

} // namespace ClipMesh
