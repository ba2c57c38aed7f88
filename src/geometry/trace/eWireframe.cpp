/*
 * Turns boxes, spheres and cones into edges placed by a matrix and passes each edge to a line
 * sink. A null sink argument falls back on the shared default sink, and with neither the call
 * draws nothing and returns false. Drawing goes on when a sink refuses a line, and only the answer
 * to the last line is returned, so true does not prove that the earlier lines were taken.
 */
#include "geometry/trace/eWireframe.h"

#include "geometry/eBox.h"
#include "geometry/trace/eTraceShapes.h"

#include <cmath>

namespace Wireframe {

namespace {

// Borrowed, not owned: nothing here deletes it, so whoever sets it must put null back before the
// sink dies.
eLineSink* g_defaultSink = nullptr;

// Times kConeRays this makes a full turn, so the two constants must change together or the rim no
// longer closes evenly.
constexpr float kConeStep = 0.62831855f; // a tenth of a turn
constexpr int kConeRays = 10;

// A rim point (s cos a, s sin a, 0) turned about the local X axis.
Vector3 ConePoint(float slant, float angle, float turn)
{
    const float y = slant * std::sin(angle);
    return Vector3(slant * std::cos(angle), y * std::cos(turn), y * std::sin(turn));
}

} // namespace

void SetDefaultSink(eLineSink* sink)
{
    g_defaultSink = sink;
}

eLineSink* GetDefaultSink()
{
    return g_defaultSink;
}

bool AddBox(const Vector3& h, const Matrix34& m, uint32_t colour, eLineSink* sink)
{
    if (!sink && !(sink = g_defaultSink))
        return false;
    // The -x face, then the +x face, each corner in the order (-,-), (-,+), (+,+), (+,-) of (y, z).
    const Vector3 local[8] = {{-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z},
                              {h.x, -h.y, -h.z},  {h.x, -h.y, h.z},  {h.x, h.y, h.z},  {h.x, h.y, -h.z}};
    Vector3 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = m.TransformPoint(local[i]);
    bool added = false;
    for (int face = 0; face < 8; face += 4)
        for (int i = 0; i < 4; ++i)
            added = sink->AddLine(c[face + i], c[face + (i + 1) % 4], colour);
    for (int i = 0; i < 4; ++i)
        added = sink->AddLine(c[i], c[i + 4], colour);
    return added;
}

bool AddBoundingBox(const Box3& box, const Matrix34& m, uint32_t colour, eLineSink* sink)
{
    Matrix34 centre;
    Matrix34::Translation(centre, box.Center());
    Matrix34 placed;
    // The centre offset is in the box's local space, so it has to apply before m turns and moves
    // the box.
    Matrix34::Multiply(placed, centre, m);
    return AddBox(box.HalfSize(), placed, colour, sink);
}

bool AddSphere(float radius, const Matrix34& m, uint32_t colour, eLineSink* sink)
{
    if (!sink && !(sink = g_defaultSink))
        return false;
    // Only the axes are scaled and the origin stays, so the sphere grows about its centre.
    Matrix34 scaled = m;
    scaled.X = m.X * radius;
    scaled.Y = m.Y * radius;
    scaled.Z = m.Z * radius;
    const TraceVolume::GeodesicSphere& table = TraceVolume::GeodesicSphere::Get(radius > 10.0f ? 2 : 1);
    bool added = false;
    // Edges are sent triangle by triangle, so an edge shared by two triangles is drawn twice.
    for (size_t i = 0; i + 2 < table.indices.size(); i += 3) {
        const Vector3 a = scaled.TransformPoint(table.vertices[size_t(table.indices[i])]);
        const Vector3 b = scaled.TransformPoint(table.vertices[size_t(table.indices[i + 1])]);
        const Vector3 c = scaled.TransformPoint(table.vertices[size_t(table.indices[i + 2])]);
        sink->AddLine(a, b, colour);
        sink->AddLine(b, c, colour);
        added = sink->AddLine(c, a, colour);
    }
    return added;
}

bool AddCone(float slant, float opening, const Matrix34& m, uint32_t colour, eLineSink* sink)
{
    if (!sink && !(sink = g_defaultSink))
        return false;
    const float half = opening * 0.5f;
    const Vector3 apex = m.T;
    // Equals the first rim point, so the first ray's rim line has no length. The line after the
    // loop closes the circle between the tenth point and the first.
    Vector3 previous = m.TransformPoint(ConePoint(slant, half, 0.0f));
    Vector3 first;
    for (int k = 0; k < kConeRays; ++k) {
        const float turn = float(k) * kConeStep;
        const Vector3 rim = m.TransformPoint(ConePoint(slant, half, turn));
        if (k == 0)
            first = rim;
        sink->AddLine(apex, rim, colour);
        sink->AddLine(previous, rim, colour);
        previous = rim;
        // The cap arc from the rim back to the axis.
        Vector3 arc = rim;
        // The angle falls to 0 at a constant distance from the apex, so the arc bulges like a
        // sphere: with half 0.5 it runs through 0.45, 0.40 and so on to (slant, 0, 0).
        for (int j = 9; j >= 0; --j) {
            const Vector3 next = m.TransformPoint(ConePoint(slant, float(j) * half * 0.1f, turn));
            sink->AddLine(arc, next, colour);
            arc = next;
        }
    }
    return sink->AddLine(first, previous, colour);
}

} // namespace Wireframe
