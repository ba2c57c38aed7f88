// Small meshes in the chunked format for the tests, built chunk by chunk so
// that each malformed case changes one thing.
#pragma once

#include "visuals/eMeshFile.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace MeshTest {

// Vertices of a format, written field by field.
class eVertexBytes
{
public:
    explicit eVertexBytes(uint16_t stride) : stride(stride) {}

    eVertexBytes& Vertex(std::initializer_list<float> floats, std::initializer_list<uint32_t> words = {},
                         std::initializer_list<float> after = {})
    {
        const size_t start = bytes.size();
        for (float f : floats)
            Put(&f, 4);
        for (uint32_t w : words)
            Put(&w, 4);
        for (float f : after)
            Put(&f, 4);
        bytes.resize(start + stride, '\0');
        ++count;
        return *this;
    }

    uint16_t stride;
    uint32_t count = 0;
    std::string bytes;

private:
    void Put(const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); }
};

inline MeshFile::eSubMeshRecord Record(uint32_t format, uint32_t first, uint32_t count, uint32_t flags = 0,
                                       std::vector<std::string> names = {})
{
    MeshFile::eSubMeshRecord r;
    r.format = format;
    r.firstTriangle = first;
    r.triangleCount = count;
    r.flags = flags;
    r.names = std::move(names);
    return r;
}

// One triangle of position and normal (format 0x12), no material; after the tag.
inline std::string TinyChunks()
{
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
    MeshFile::eWriter w;
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 0};
    w.Bounds(min, max).SubMesh(Record(0x12, 0, 1));
    w.Vertices(v.count, v.stride, 0, v.bytes.data()).Indices({0, 1, 2});
    return w.bytes;
}

// A whole ".ply" file of it.
inline std::string TinyMeshFile()
{
    return "EPLY" + TinyChunks();
}

// The same triangle as a big mesh (32-bit indices, no grid); after the tag.
inline std::string TinyBigChunks()
{
    eVertexBytes v(24);
    v.Vertex({0, 0, 0, 0, 0, 1}).Vertex({1, 0, 0, 0, 0, 1}).Vertex({0, 1, 0, 0, 0, 1});
    MeshFile::eWriter w;
    const float min[3] = {0, 0, 0}, max[3] = {1, 1, 0};
    w.Bounds(min, max).SubMesh(Record(0x12, 0, 1));
    w.BigVertices(v.count, v.stride, v.bytes.data()).WideIndices({0, 1, 2});
    return w.bytes;
}

inline std::string TinyBigMeshFile()
{
    return "BPLY" + TinyBigChunks();
}

} // namespace MeshTest
