// The chunked mesh format (".ply"): its ids (poly and big meshes), the
// sub-mesh record's flag bits, and a writer that lays files out chunk by
// chunk.
//
// A file is a four-byte tag ("EPLY" for a poly view's mesh, "BPLY" for a
// big map mesh) followed by chunks: a four-letter id and its payload, with
// no length field, so only a reader that knows an id can step over it.
// Numbers are little-endian; strings carry a length byte (255 and three
// more bytes for long ones). The writer knows nothing of the engine: the
// asset tool and the tests use it to make files, the mesh reader reads
// them (eMultiMesh). It writes what it is told, malformed layouts included.
#pragma once

#include "core/eFourCC.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace MeshFile {

// A four-letter id as the reader sees it: the bytes in file order, little-endian.
constexpr uint32_t ChunkId(const char (&id)[5])
{
    return Core::FourCC(id);
}

inline constexpr uint32_t kTagPoly = ChunkId("EPLY");
inline constexpr uint32_t kTagBig = ChunkId("BPLY");
inline constexpr uint32_t kBounds = ChunkId("BNDS");
inline constexpr uint32_t kMesh = ChunkId("MESH");
inline constexpr uint32_t kVertices = ChunkId("VERT");
inline constexpr uint32_t kIndices = ChunkId("INDX");
inline constexpr uint32_t kSkin = ChunkId("SKIN");
inline constexpr uint32_t kMirror = ChunkId("MROR");
inline constexpr uint32_t kAdjacency = ChunkId("ADJA");
inline constexpr uint32_t kShadow = ChunkId("SHDW");
// Big-mesh chunks.
inline constexpr uint32_t kBasis = ChunkId("BAS2");
inline constexpr uint32_t kBasisOld = ChunkId("BASS");
inline constexpr uint32_t kWideIndices = ChunkId("IND4");
inline constexpr uint32_t kGridInfo = ChunkId("InfG");
// Never stored: the reader hands them to the chunk handler around the chunks.
inline constexpr uint32_t kBegin = ChunkId("LBEG");
inline constexpr uint32_t kEnd = ChunkId("LEND");

// Sub-mesh flags: render flags in bits 0-7, material flags in bits 8-15.
enum eSubMeshFlag : uint32_t {
    SubMeshNoOption1 = 0x1,     // when clear, drawn primitives carry option 0x1
    SubMeshAdditive = 0x2,      // a material built from textures blends additively (mode 3)
    SubMeshRead = 0x4,          // set by the reader on every sub-mesh
    SubMeshSkinned = 0x10,      // deformed by skin bones
    SubMeshHidden = 0x20,
    SubMeshMirrored = 0x40,     // set by "MROR"
    SubMeshBlendTexture = 0x80, // blended, yet drawn on the alpha-test layer
    SubMeshBump = 0x100,        // a bump map name follows the diffuse name
    SubMeshSpecular = 0x200,    // a specular value and a specular map name
    SubMeshMaterialName = 0x400,
    SubMeshPalette = 0x800,     // the record ends with a bone palette
    SubMeshTwoTextures = 0x1000,
    SubMeshDeclaration = 0x2000, // set by the reader, never stored
};

// "VERT" options.
enum eVertexOption : uint16_t {
    VertexNoColourDoubling = 0x1,
    VertexMeshFlag80 = 0x2,
};

// A bone palette holds at most this many one-based skin-bone indices.
inline constexpr int kMaxPaletteBones = 25;

struct eSubMeshRecord
{
    uint32_t format = 0;
    uint32_t firstTriangle = 0;
    uint32_t triangleCount = 0;
    uint32_t flags = 0;
    float specular = 0.0f;          // written with SubMeshSpecular
    std::vector<std::string> names; // material or texture names, as the flags ask
    std::vector<uint8_t> palette;   // written with SubMeshPalette
};

class eWriter
{
public:
    std::string bytes;

    eWriter& Id(uint32_t id) { return U32(id); }
    eWriter& U8(uint8_t v)
    {
        bytes.push_back(char(v));
        return *this;
    }
    eWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    eWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    eWriter& Float(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    eWriter& Raw(const void* data, size_t n)
    {
        bytes.append(static_cast<const char*>(data), n);
        return *this;
    }
    eWriter& String(const std::string& text)
    {
        if (text.size() < 255) {
            U8(uint8_t(text.size()));
        } else {
            U8(255).U8(uint8_t(text.size())).U8(uint8_t(text.size() >> 8)).U8(uint8_t(text.size() >> 16));
        }
        return Raw(text.data(), text.size());
    }

    eWriter& Bounds(const float min[3], const float max[3])
    {
        Id(kBounds);
        for (int i = 0; i < 3; ++i)
            Float(min[i]);
        for (int i = 0; i < 3; ++i)
            Float(max[i]);
        return *this;
    }
    eWriter& SubMesh(const eSubMeshRecord& r)
    {
        Id(kMesh).U32(r.format).U32(r.firstTriangle).U32(r.triangleCount).U32(r.flags);
        if (r.flags & SubMeshSpecular)
            Float(r.specular);
        for (const std::string& name : r.names)
            String(name);
        if (r.flags & SubMeshPalette) {
            U8(uint8_t(r.palette.size()));
            Raw(r.palette.data(), r.palette.size());
        }
        return *this;
    }
    // count x stride bytes follow.
    eWriter& Vertices(uint32_t count, uint16_t stride, uint16_t options, const void* data)
    {
        Id(kVertices).U32(count).U16(stride).U16(options);
        return Raw(data, size_t(count) * stride);
    }
    eWriter& Indices(const std::vector<uint16_t>& indices)
    {
        Id(kIndices).U32(uint32_t(indices.size()));
        for (uint16_t i : indices)
            U16(i);
        return *this;
    }
    eWriter& Skin(const std::vector<std::string>& names)
    {
        Id(kSkin).U32(uint32_t(names.size()));
        for (const std::string& name : names)
            String(name);
        return *this;
    }
    eWriter& Mirror() { return Id(kMirror); }

    // Big-mesh chunks: the basis (position origin, axes, texture origin,
    // axes), vertices with a 32-bit stride, 32-bit indices, the cell
    // rectangle with its heights and group list.
    eWriter& Basis(const float values[12])
    {
        Id(kBasis);
        for (int i = 0; i < 12; ++i)
            Float(values[i]);
        return *this;
    }
    eWriter& BigVertices(uint32_t count, uint32_t stride, const void* data)
    {
        Id(kVertices).U32(count).U32(stride);
        return Raw(data, size_t(count) * stride);
    }
    eWriter& WideIndices(const std::vector<uint32_t>& indices)
    {
        Id(kWideIndices).U32(uint32_t(indices.size()));
        for (uint32_t i : indices)
            U32(i);
        return *this;
    }
    eWriter& GridInfo(const int32_t rectangle[4], float lowest, float highest, const std::vector<uint16_t>& groups)
    {
        Id(kGridInfo);
        for (int i = 0; i < 4; ++i)
            U32(uint32_t(rectangle[i]));
        Float(lowest).Float(highest).U32(uint32_t(groups.size()));
        for (uint16_t g : groups)
            U16(g);
        return *this;
    }
};

} // namespace MeshFile
