// Wireframes of boxes, spheres and spotlight cones, drawn as coloured lines.
//
// Each shape is placed by a matrix and its edges go to a line sink (the line
// meshes of the visuals implement it); without a sink the default one, the
// scene's debug line mesh, takes them, and without that the lines are
// dropped. A sink answers false once it is full; each operation returns the
// answer of its last line. Spheres use the geodesic tables of the trace
// volumes. Main thread.
#pragma once

#include "geometry/trace/eTraceVolume.h"

#include <cstdint>

struct Box3;

namespace Wireframe {

using TraceVolume::eLineSink;

void SetDefaultSink(eLineSink* sink);
eLineSink* GetDefaultSink();

// The twelve edges of the box of half sizes h: the -x face loop, the +x face
// loop, then the four edges joining them.
bool AddBox(const Vector3& halfSizes, const Matrix34& matrix, uint32_t colour, eLineSink* sink = nullptr);
bool AddBoundingBox(const Box3& box, const Matrix34& matrix, uint32_t colour, eLineSink* sink = nullptr);
// Every triangle of the level-2 geodesic table above radius 10, else level 1.
bool AddSphere(float radius, const Matrix34& matrix, uint32_t colour, eLineSink* sink = nullptr);
// The apex is the matrix's origin and the axis its local +X: ten rays, the
// rim and a cap arc back to the axis from each ray's end.
bool AddCone(float slantLength, float openingAngle, const Matrix34& matrix, uint32_t colour,
             eLineSink* sink = nullptr);

} // namespace Wireframe
