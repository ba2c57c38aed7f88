// Debug line meshes: a fixed number of coloured 3D lines collected during a
// frame in a video mesh and flushed as one line-list primitive on a layer.
//
// Bounding boxes, trace volumes, paths, zones, sensor views and wireframes
// add lines to one (the scene keeps the default one). A mesh holds at most
// kMaxLines lines; once full it refuses further lines, with one warning per
// flush cycle, and never writes past its vertex buffer. Between flushes the
// buffer stays locked while lines are added. Device event 103 drops the
// buffers (and the lines in them), 104 makes an empty vertex buffer of the
// same capacity again; without a device there is no buffer and no line is
// taken. Main thread.
#pragma once

#include "core/eEventable.h"
#include "geometry/trace/eWireframe.h"
#include "render/eVideoMesh.h"

#include <cstdint>

namespace Render {
class ePipeline;
}

// Position and diffuse colour: vertex format 0x42, 16 bytes.
struct eLineVertex
{
    Vector3 position;
    uint32_t colour;
};
static_assert(sizeof(eLineVertex) == 16, "the line vertex layout is 16 bytes");

class eLineMesh : public eVideoMesh, public eEventable, public TraceVolume::eLineSink
{
public:
    static constexpr int kMaxLines = 32760;
    static constexpr uint32_t kVertexFormat = 0x42;
    static constexpr int kEventDeviceLost = 103;
    static constexpr int kEventDeviceReset = 104;

    // Layer -1 means 3 ("ground"); larger capacities are cut to kMaxLines.
    eLineMesh(int capacity, int layer = -1);
    ~eLineMesh() override;

    void Lock();
    void Unlock();
    bool AddLine(const Vector3& from, const Vector3& to, uint32_t colour) override;
    // Hands the lines to the frame as one primitive and starts over.
    void Flush(Render::ePipeline* pipeline);
    // A line list of the primitive's count from vertex 0.
    void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) override;
    void OnEvent(eEventMessage& message) override;

    int GetLineCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetLayer() const { return m_layer; }
    bool IsLocked() const { return m_cursor != nullptr; }

    // The wireframes into a mesh, or into the default one when none is given.
    static bool AddBox(const Vector3& halfSizes, const Matrix34& matrix, uint32_t colour, eLineMesh* mesh = nullptr);
    static bool AddBoundingBox(const Box3& box, const Matrix34& matrix, uint32_t colour, eLineMesh* mesh = nullptr);
    static bool AddSphere(float radius, const Matrix34& matrix, uint32_t colour, eLineMesh* mesh = nullptr);
    static bool AddCone(float slantLength, float openingAngle, const Matrix34& matrix, uint32_t colour,
                        eLineMesh* mesh = nullptr);

private:
    void Setup();

    eLineVertex* m_cursor = nullptr;
    int m_count = 0;
    int m_capacity;
    int m_layer;
    bool m_warnedFull = false;
};
