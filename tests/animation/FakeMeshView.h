// A view of type 5 over a mesh held in memory: what mesh animations and
// texture shifts write is there to read back.
#pragma once

#include "animation/eView.h"
#include "core/eVector.h"

#include <cstring>
#include <string>
#include <vector>

// Each call bumps its own counter, so a test can tell how often the mesh was locked, refreshed or
// shifted as well as what was last written. The vertex bytes start as zeros.
class FakeMesh : public eAnimatedMesh
{
public:
    FakeMesh(int count, int size) : vertexCount(count), vertexSize(size), bytes(size_t(count) * size_t(size), 0) {}

    void Refresh() override { ++refreshes; }
    int GetVertexCount() const override { return vertexCount; }
    int GetVertexSize() const override { return vertexSize; }
    bool HasPositionsOnly() const override { return positionsOnly; }
    uint8_t* LockVertices(int first, int count) override
    {
        ++locks;
        // A refused lock has already been counted, so locks can exceed unlocks. With 4 vertices,
        // first 2 and count 2 passes, while first 3 and count 2 gives null.
        if (failLocks || first < 0 || count < 0 || first + count > vertexCount)
            return nullptr;
        // The caller writes straight into bytes, so the pointer holds only while that vector is
        // not resized.
        return bytes.data() + size_t(first) * size_t(vertexSize);
    }
    void UnlockVertices() override { ++unlocks; }
    void SetLocalBox(const Vector3& minimum, const Vector3& maximum) override
    {
        boxMin = minimum;
        boxMax = maximum;
        ++boxes;
    }
    void SetTextureShift(float u, float v) override
    {
        shiftU = u;
        shiftV = v;
        ++shifts;
    }

    // Vertex 2 at offset 4 with 16-byte vertices reads bytes 36 to 39. Nothing checks the range,
    // so all four bytes must lie inside the buffer.
    float Float(int vertex, int offset) const
    {
        float f;
        std::memcpy(&f, bytes.data() + size_t(vertex) * size_t(vertexSize) + size_t(offset), 4);
        return f;
    }

    int vertexCount;
    int vertexSize;
    bool positionsOnly = false;
    bool failLocks = false;
    std::vector<uint8_t> bytes;
    int refreshes = 0, locks = 0, unlocks = 0, boxes = 0, shifts = 0;
    Vector3 boxMin, boxMax;
    float shiftU = 0.0f, shiftV = 0.0f;
};

class FakeMeshView : public eView
{
public:
    explicit FakeMeshView(int type = TypePoly, int vertices = 4, int vertexSize = 16)
        : mesh(vertices, vertexSize), m_type(type)
    {
    }
    int GetType() const override { return m_type; }
    eAnimatedMesh* GetAnimatedMesh() override { return &mesh; }
    void SetLastMeshAnimation(const eTag& name, int32_t frame) override
    {
        lastAnimation = name.Str();
        lastFrame = frame;
    }
    // The tag is rebuilt from the string on each call and kept in a mutable member, because the
    // returned reference has to outlive this const call.
    const eTag& GetLastMeshAnimation() const override
    {
        m_lastTag = eTag(lastAnimation);
        return m_lastTag;
    }
    int32_t GetLastMeshAnimationFrame() const override { return lastFrame; }

    FakeMesh mesh;
    std::string lastAnimation;
    int32_t lastFrame = -1;

private:
    int m_type;
    mutable eTag m_lastTag;
};

// Mesh-animation data: records of {first, count, flags} with their vertex
// bytes (each vertex's first float is its value), an optional box, and the
// terminator unless told otherwise.
class MeshData
{
public:
    // Vertex i starts with value + i, so count 3 from 5.0 gives 5, 6 and 7. With a nonzero count,
    // vertexSize must be at least 4 to hold that float.
    MeshData& Record(uint32_t first, uint16_t count, uint16_t flags, int vertexSize, float value)
    {
        Put(&first, 4);
        Put(&count, 2);
        Put(&flags, 2);
        for (uint16_t i = 0; i < count; ++i) {
            // The filler differs from the zeros a FakeMesh starts with, so bytes copied past the
            // first float show up.
            std::vector<uint8_t> vertex(size_t(vertexSize), 0xEE);
            const float v = value + float(i);
            std::memcpy(vertex.data(), &v, 4);
            Put(vertex.data(), vertex.size());
        }
        return *this;
    }
    MeshData& Box(const Vector3& minimum, const Vector3& maximum)
    {
        const float box[6] = {minimum.x, minimum.y, minimum.z, maximum.x, maximum.y, maximum.z};
        Put(box, sizeof box);
        return *this;
    }
    // A count of 0 skips the vertex loop, leaving just an eight-byte header of zeros.
    MeshData& End() { return Record(0, 0, 0, 0, 0.0f); }

    std::string bytes;

private:
    void Put(const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); }
};
