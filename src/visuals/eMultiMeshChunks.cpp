// Reading and writing the chunked mesh format.
//
// Every count is checked against the bytes the stream still holds before it
// is read, and the ranges, indices, strides and palettes against what the
// mesh holds before the end step moves vertex bytes: a bad file is a fatal
// data error naming it, never a read or write outside a buffer.
#include "visuals/eMultiMesh.h"

#include "core/eDebugStack.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStream.h"
#include "io/eResourceName.h"
#include "render/eRenderDevice.h"
#include "render/eBumpMaterial.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "visuals/eMeshConstants.h"
#include "visuals/eMeshServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace MeshFile;

namespace {

constexpr uint32_t kNormalBit = 0x10;
constexpr uint32_t kDiffuseBit = 0x40;
constexpr uint32_t kMaxVertices = 65536; // what 16-bit indices reach

int TextureSets(uint32_t format)
{
    // The count of texture coordinate sets lies in bits 8 to 11: 0x252 shifted right by 8 is 2.
    return int(format >> 8 & 0xF);
}

uint64_t Left(IO::eStream& stream)
{
    // A position at or past the end gives 0; the bare difference would turn into a huge unsigned
    // number and let the checks in Need pass.
    return stream.Size() > stream.Tell() ? stream.Size() - stream.Tell() : 0;
}

// A record's specular value is the strength of a grey highlight at the
// kind's full power (alpha 255).
uint32_t SpecularColour(float value)
{
    // A NaN passes the clamp, and its conversion would be undefined: no highlight.
    const float level = (std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f)) * 255.0f + 0.5f;
    // The 0.5 added above makes this cut a rounding: 0.5 gives 128.0 and the colour 0xFF808080,
    // while 1.0 gives 255.5 and stays at 255.
    const uint32_t grey = uint32_t(level);
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Names the mesh file, and the place reached in it, in every fatal report
// and warning made while it is read (the materials' included).
class eReadFrame : public Core::eDebugReadFrame
{
public:
    // The stream is held by reference so that the position is asked for when a report is made, not
    // when the frame is built. The stream must outlive the frame.
    eReadFrame(const std::string& name, const IO::eStream& stream) : eDebugReadFrame(name), m_stream(stream) {}

protected:
    uint64_t GetReadPosition() const override { return m_stream.Tell(); }
    uint64_t GetReadSize() const override { return m_stream.Size(); }

private:
    const IO::eStream& m_stream;
};

} // namespace

void eMultiMesh::Need(IO::eStream& stream, uint64_t bytes, const char* chunk) const
{
    // Nothing is consumed here, and Bad does not return, so a caller may read the bytes right
    // after the call. Comparing with what is left, instead of adding to the position, keeps a huge
    // request from overflowing.
    if (Left(stream) < bytes)
        Bad(__LINE__, (Core::format("Truncated \"%1%\" chunk in .PLY file: %2% bytes needed, %3% left") % chunk %
                       bytes % Left(stream))
                          .str());
}

std::string eMultiMesh::ReadName(IO::eStream& stream, const char* chunk) const
{
    Need(stream, 1, chunk);
    // The length is only peeked at, because ReadString below reads the name from its length byte
    // on.
    uint64_t length = stream.Peek(1)[0];
    if (length == 255) {
        Need(stream, 4, chunk);
        const uint8_t* p = stream.Peek(4);
        // After the mark 255 come three length bytes, lowest first. For 300 characters they are 2C
        // 01 00, so length becomes 303 and the check below asks for 304 bytes: the mark, the three
        // length bytes and the text.
        length = 3 + (uint64_t(p[1]) | uint64_t(p[2]) << 8 | uint64_t(p[3]) << 16);
    }
    Need(stream, 1 + length, chunk);
    std::string name = stream.ReadString();
    IO::NormalizePath(name);
    return name;
}

void eMultiMesh::ReadChunks(IO::eStream& stream, const std::string& name)
{
    m_sourceName = name;
    // Lives until the function returns, so errors raised in FinishSubMeshes and FinishRead still
    // name the file.
    const eReadFrame frame(name, stream);
    // Both marks belong to one stream; left set from an earlier read they would make the first
    // "VERT" or "INDX" look like a second one.
    m_haveVertices = false;
    m_haveIndices = false;
    // The base class returns false for kBegin and kEnd, which only a derived kind handles, so the
    // result is ignored here and at the end.
    ReadChunk(stream, kBegin);
    while (Left(stream) > 0) {
        if (Left(stream) < 4)
            Bad(__LINE__, "Truncated chunk id in .PLY file");
        const uint32_t id = stream.ReadU32();
        if (!ReadChunk(stream, id))
            Bad(__LINE__, "Invalid chunk in .PLY file!");
    }
    // The order matters: for a poly mesh this opens the room for normals and updates the formats,
    // and FinishSubMeshes then checks and classifies the sub-meshes in their final layout.
    ReadChunk(stream, kEnd);
    FinishSubMeshes();
    FinishRead();
}

bool eMultiMesh::ReadChunk(IO::eStream& stream, uint32_t id)
{
    if (id == kMesh) {
        // ReadVertices takes the stride and format that the "MESH" records have built up, so a
        // later record could ask for a larger vertex than the buffer was made with.
        if (m_haveVertices)
            Bad(__LINE__, "\"MESH\" after \"VERT\" in .PLY file: the vertex layout is already fixed");
        m_subMeshes.push_back(eSubMesh());
        ReadSubMesh(stream, m_subMeshes.back());
        const uint32_t format = m_subMeshes.back().info->format;
        const int size = Visuals::StandardVertexSize(format);
        // The largest vertex among the sub-meshes sets the mesh's stride, and on a tie the later
        // format wins. Starting from 0, sizes of 24, 36 and 36 bytes leave a stride of 36 with the
        // third record's format.
        if (size > m_vertexStride) {
            m_vertexStride = size;
            m_vertexFormat = format;
        } else if (size == m_vertexStride) {
            m_vertexFormat = format;
        }
        return true;
    }
    if (id == kSkin) {
        Need(stream, 4, "SKIN");
        const uint32_t count = stream.ReadU32();
        // Each name takes at least its length byte.
        Need(stream, count, "SKIN");
        eISkinBonesShared* list = new eISkinBonesShared();
        eRefPtr<eISkinBonesShared>::Assign(m_skinBones, list);
        // Assign took a reference for the mesh and dropped any former list; this gives up the
        // creation's own. The list stays alive through the mesh while it is filled below.
        list->Release();
        list->bones.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            eSkinBone bone;
            bone.name = eTag(ReadName(stream, "SKIN"));
            list->bones.push_back(bone);
        }
        return true;
    }
    if (id == kMirror) {
        SetFlag(FlagMirrored, true);
        // Marks the sub-meshes read up to this point, while the flag above is the mesh's own.
        for (eSubMesh& subMesh : m_subMeshes)
            subMesh.info->flags |= SubMeshMirrored;
        return true;
    }
    if (id == kBounds) {
        Need(stream, 24, "BNDS");
        float box[6];
        for (float& value : box)
            value = stream.ReadFloat();
        // The six floats are the minimum corner, then the maximum, as WriteChunks stores them.
        m_boxMin = Vector3(box[0], box[1], box[2]);
        m_boxMax = Vector3(box[3], box[4], box[5]);
        return true;
    }
    if (id == kAdjacency || id == kShadow) {
        const char* name = id == kAdjacency ? "ADJA" : "SHDW";
        Need(stream, 4, name);
        // Neither chunk is kept, only passed over: GetAdjacency builds its table on request. The
        // product is made in 64 bits, because a count of 0xFFFFFFFF times 6 would wrap in 32 bits
        // and pass the check with a size far too small.
        const uint64_t bytes = uint64_t(stream.ReadU32()) * (id == kAdjacency ? 6 : 1);
        Need(stream, bytes, name);
        stream.Skip(int64_t(bytes));
        return true;
    }
    // ReadChunks turns this into a fatal error: a chunk has no general length field here, so an
    // unknown one could not be skipped.
    return false;
}

void eMultiMesh::ReadSubMesh(IO::eStream& stream, eSubMesh& subMesh)
{
    Need(stream, 16, "MESH");
    eSMInfo* info = new eSMInfo();
    // Stored in the entry at once, so the creation's reference belongs to the sub-mesh from here
    // on and DropSubMesh releases it.
    subMesh.info = info;
    info->format = stream.ReadU32();
    const uint32_t first = stream.ReadU32();
    const uint32_t count = stream.ReadU32();
    info->flags = stream.ReadU32() | SubMeshRead;
    // Above the int range no index buffer can hold the range anyway; a big
    // mesh stores -1 for a sub-mesh that keeps its place without triangles.
    const bool keptEmpty = count == 0xFFFFFFFFu && KeepsEmptySubMeshes();
    if (first > 0x7FFFFFFFu || (count > 0x7FFFFFFFu && !keptEmpty))
        Bad(__LINE__, (Core::format("Sub-mesh triangles %1% + %2% out of range in .PLY file") % first % count).str());
    info->firstTriangle = int32_t(first);
    info->triangleCount = int32_t(count);
    // The end step places the normal right behind the position, so a format without one gives it
    // no place to go.
    if (Visuals::PositionPartSize(info->format) == 0)
        Bad(__LINE__, "Sub-mesh vertex format " + Hex(info->format) + " has no position in .PLY file");
    const uint32_t flags = info->flags;
    if (flags & SubMeshSpecular) {
        // The value stands between the fixed head and the names, and WriteSubMesh writes it in the
        // same place.
        Need(stream, 4, "MESH");
        info->specular = stream.ReadFloat();
    }

    Render::eMaterial* material = nullptr;
    // A material made from its name keeps the blend mode it came with; only those built from bare
    // textures have one chosen below.
    bool fromTextures = true;
    if (flags & SubMeshMaterialName) {
        info->materialName = ReadName(stream, "MESH");
        material = Render::CreateMeshMaterial(info->materialName);
        fromTextures = false;
    } else if (flags & (SubMeshBump | SubMeshSpecular)) {
        // The names lie in the file as diffuse, bump, specular, the last two only when flagged.
        // Each is read in a statement of its own, because C++ does not fix the order in which
        // function arguments are evaluated.
        const std::string diffuse = ReadName(stream, "MESH");
        const std::string bump = (flags & SubMeshBump) ? ReadName(stream, "MESH") : std::string();
        const std::string specular = (flags & SubMeshSpecular) ? ReadName(stream, "MESH") : std::string();
        material = Render::eBumpSpecularMaterial::Create(diffuse, bump, specular, SpecularColour(info->specular));
    } else if (TextureSets(info->format) == 2 || (flags & SubMeshTwoTextures)) {
        const std::string first = ReadName(stream, "MESH");
        const std::string second = ReadName(stream, "MESH");
        material = Render::CreateTwoTextureBlendMaterial(first, second);
    } else if (TextureSets(info->format) == 1) {
        material = Render::CreateTextureMaterial(ReadName(stream, "MESH"));
    }
    subMesh.material = material; // the creation's reference
    if (material && fromTextures && !(flags & SubMeshTwoTextures)) {
        if (flags & SubMeshAdditive)
            material->SetBlendMode(Render::eMaterial::BlendBlend);
        else
            Render::ChooseBlendModeFromTexture(*material);
    }
    if (material && (flags & SubMeshSkinned) && material->GetVertexType() != Render::eMaterial::VertexSkin)
        Render::SetMaterialDeformation(*material, Render::eMaterial::VertexSkin);

    if (flags & SubMeshPalette) {
        Need(stream, 1, "MESH");
        const uint8_t n = stream.ReadU8();
        if (n > kMaxPaletteBones)
            Bad(__LINE__, (Core::format("Bone palette of %1% entries in .PLY file; at most %2% fit") % int(n) %
                           kMaxPaletteBones)
                              .str());
        Need(stream, n, "MESH");
        // The count goes in front of the entries: three bones make four bytes, 3 and then the
        // indices. A count of 0 still leaves one byte, which is how HasPalette tells an empty
        // palette from none.
        info->palette.resize(size_t(n) + 1);
        info->palette[0] = n;
        stream.Read(info->palette.data() + 1, n);
    }
}

bool ePolyMesh::ReadChunk(IO::eStream& stream, uint32_t id)
{
    if (id == kBegin) {
        // Doubling is on unless the "VERT" options switch it off, so it has to be reset before the
        // chunks are read.
        m_colourDoubling = true;
        return true;
    }
    if (id == kEnd) {
        FinishGeometry();
        return true;
    }
    if (id == kVertices) {
        ReadVertices(stream);
        return true;
    }
    if (id == kIndices) {
        ReadIndices(stream);
        return true;
    }
    return eMultiMesh::ReadChunk(stream, id);
}

void ePolyMesh::KeepWithoutDevice()
{
    // Without a device the read data would go nowhere; the mesh keeps it, so
    // what reads it (land patches, the checks below) sees what a device would hold.
    if (!RenderDevice())
        SetMeshFlags(uint8_t(GetMeshFlags() | KeepsCopy));
}

void ePolyMesh::ReadVertices(IO::eStream& stream)
{
    // The "MESH" records decide the vertex format against which the stride is checked.
    if (m_subMeshes.empty())
        Bad(__LINE__, "\"VERT\" before any \"MESH\" in .PLY file");
    if (m_haveVertices)
        Bad(__LINE__, "Second \"VERT\" chunk in .PLY file");
    Need(stream, 8, "VERT");
    const uint32_t count = stream.ReadU32();
    const uint16_t stride = stream.ReadU16();
    const uint16_t options = stream.ReadU16();
    const int wanted = Visuals::StandardVertexSize(m_vertexFormat);
    // A larger stride is accepted: the extra bytes are read and kept behind the part the format
    // describes.
    if (stride < wanted)
        Bad(__LINE__, (Core::format("Vertex stride %1% below the %2% bytes of vertex format %3% in .PLY file") %
                       stride % wanted % Hex(m_vertexFormat))
                          .str());
    if (count > kMaxVertices)
        Bad(__LINE__, (Core::format("%1% vertices in .PLY file; 16-bit indices reach %2%") % count % kMaxVertices)
                          .str());
    Need(stream, uint64_t(count) * stride, "VERT");
    // Set before the return for an empty chunk, so that "VERT" with 0 vertices still counts as
    // present in CheckGeometry.
    m_haveVertices = true;
    if (options & VertexNoColourDoubling)
        m_colourDoubling = false;
    if (options & VertexMeshFlag80)
        SetFlag(FlagAttached, true);
    m_vertexCount = int32_t(count);
    if (count == 0)
        return;
    KeepWithoutDevice();
    // With the normal already in the format, the file's bytes are the final layout and go into the
    // buffer in one read.
    if (m_vertexFormat & kNormalBit) {
        m_vertexStride = stride;
        CreateVertexBuffer(CopyVertices);
        if (void* data = LockVertices(LockWrite, 0, 0)) {
            stream.Read(data, size_t(count) * stride);
            UnlockVertices();
        } else {
            // Without a lock the bytes still have to be passed, or the next chunk id would be read
            // from the middle of the vertices.
            stream.Skip(int64_t(count) * stride);
        }
        return;
    }
    // Room for the normal that the end step opens behind the position.
    m_vertexStride = stride + 12;
    const uint32_t format = m_vertexFormat;
    // The buffer is made under the widened format, then the old one is put back, because the
    // vertices are still in the file's layout. FinishGeometry sets the bit for good once it has
    // checked the geometry.
    m_vertexFormat = format | kNormalBit;
    CreateVertexBuffer(CopyVertices);
    m_vertexFormat = format;
    if (uint8_t* data = static_cast<uint8_t*>(LockVertices(LockWrite, 0, 0))) {
        // The read below fills only the file's part of each vertex; clearing first gives the 12
        // spare bytes at its end a defined value.
        std::memset(data, 0, size_t(count) * size_t(m_vertexStride));
        // The vertices lie closer together in the file than in the buffer: with 24 bytes stored
        // and a stride of 36, vertex 2 comes from byte 48 of the data and goes to byte 72.
        for (uint32_t i = 0; i < count; ++i)
            stream.Read(data + size_t(i) * size_t(m_vertexStride), stride);
        UnlockVertices();
    } else {
        stream.Skip(int64_t(count) * stride);
    }
    // Tells FinishGeometry that the normals are still to be filled in.
    SetMeshFlags(uint8_t(GetMeshFlags() | GeneratedNormals));
}

void ePolyMesh::ReadIndices(IO::eStream& stream)
{
    if (m_haveIndices)
        Bad(__LINE__, "Second \"INDX\" chunk in .PLY file");
    Need(stream, 4, "INDX");
    const uint32_t count = stream.ReadU32();
    Need(stream, uint64_t(count) * 2, "INDX");
    // As with the vertices, an empty chunk counts as present.
    m_haveIndices = true;
    m_indexCount = int32_t(count);
    if (count == 0)
        return;
    KeepWithoutDevice();
    CreateIndexBuffer(CopyIndices);
    if (uint16_t* data = LockIndices(LockWrite, 0, 0)) {
        stream.Read(data, size_t(count) * 2);
        UnlockIndices();
    } else {
        stream.Skip(int64_t(count) * 2);
    }
}

void eMultiMesh::CheckGeometry() const
{
    if (!m_haveVertices)
        Bad(__LINE__, "No \"VERT\" chunk in .PLY file");
    if (!m_haveIndices)
        Bad(__LINE__, "No \"INDX\" chunk in .PLY file");
    if (m_subMeshes.empty())
        Bad(__LINE__, "No \"MESH\" chunk in .PLY file");
    // Rounds down, so indices left over after the last full triangle belong to none: 100 indices
    // hold 33 triangles.
    const uint64_t triangles = uint64_t(std::max(m_indexCount, 0)) / 3;
    const size_t skinBones = m_skinBones ? m_skinBones->bones.size() : 0;
    for (size_t s = 0; s < m_subMeshes.size(); ++s) {
        const eSMInfo& info = *m_subMeshes[s].info;
        // Added in 64 bits, so that a large start and a large count cannot wrap round to a small
        // end that passes.
        const uint64_t end = uint64_t(info.firstTriangle) + uint64_t(info.triangleCount);
        if (end > triangles)
            Bad(__LINE__, (Core::format("Sub-mesh %1% reaches triangle %2%, beyond the %3% of the index buffer in "
                                        ".PLY file") %
                           s % end % triangles)
                              .str());
        // Widening a vertex for its normal must stay inside the vertex.
        const int size = Visuals::StandardVertexSize(WidensForNormals() ? info.format | kNormalBit : info.format);
        // A 24-byte format without a normal needs 36 bytes here, exactly the stride ReadVertices
        // makes of 24 stored bytes.
        if (size > m_vertexStride)
            Bad(__LINE__, (Core::format("Sub-mesh %1% of vertex format %2% needs %3% bytes; the vertices have %4% "
                                        "in .PLY file") %
                           s % Hex(info.format) % size % m_vertexStride)
                              .str());
        // The entries are one-based and 0 marks an empty slot, so with 20 skin bones the values 0
        // to 20 pass and 21 is fatal.
        for (int i = 1; i <= info.PaletteCount(); ++i)
            if (info.palette[size_t(i)] > skinBones)
                Bad(__LINE__, (Core::format("Sub-mesh %1% names skin bone %2% of %3% in .PLY file") % s %
                               int(info.palette[size_t(i)]) % skinBones)
                                  .str());
    }
    if (m_indexCount <= 0)
        return;
    const uint16_t* indices = const_cast<eMultiMesh*>(this)->LockIndices(LockRead, 0, 0);
    if (!indices)
        return;
    const uint16_t* end = indices + m_indexCount;
    // Compared as 32-bit numbers, because the vertex count can be 65536, which does not fit the
    // index type.
    const uint16_t* bad = std::find_if(indices, end, [&](uint16_t i) { return int32_t(i) >= m_vertexCount; });
    const int32_t at = int32_t(bad - indices);
    // Position and value are taken out while the buffer is locked. The report has to wait until
    // after the unlock, since Bad does not return.
    const int32_t value = bad != end ? *bad : 0;
    const_cast<eMultiMesh*>(this)->UnlockIndices();
    if (bad != end)
        Bad(__LINE__, (Core::format("Index %1% at %2% is not below the %3% vertices in .PLY file") % value % at %
                       m_vertexCount)
                          .str());
}

void ePolyMesh::FinishGeometry()
{
    // The loops below use the file's ranges and indices as offsets without testing them again, so
    // this has to come first.
    CheckGeometry();
    m_vertexFormat |= kNormalBit;
    if (m_vertexCount == 0 || m_indexCount == 0)
        return;
    uint8_t* vertices = static_cast<uint8_t*>(LockVertices(LockWrite, 0, 0));
    const uint16_t* indices = LockIndices(LockRead, 0, 0);
    if (vertices && indices) {
        const size_t stride = size_t(m_vertexStride);
        // One mark per vertex, shared by all sub-meshes; moving a vertex twice would push its data
        // 24 bytes along instead of 12.
        std::vector<uint8_t> moved(size_t(m_vertexCount), 0);
        for (eSubMesh& subMesh : m_subMeshes) {
            eSMInfo& info = *subMesh.info;
            if (info.format & kNormalBit)
                continue;
            const size_t position = size_t(Visuals::PositionPartSize(info.format));
            // What follows the position is what moves. With 12 bytes of position in a 24-byte
            // vertex the span is 12: bytes 12 to 23 go to 24 to 35 and leave their old place to
            // the normal. Both sizes have to be taken before the normal bit is added to the
            // format.
            const size_t span = size_t(Visuals::StandardVertexSize(info.format)) - position;
            info.format |= kNormalBit;
            info.flags |= SubMeshRead;
            const uint16_t* first = indices + size_t(info.firstTriangle) * 3;
            const uint16_t* last = first + size_t(info.triangleCount) * 3;
            for (const uint16_t* i = first; i < last; ++i) {
                // A vertex shared by several triangles (or sub-meshes) moves once.
                if (moved[*i])
                    continue;
                moved[*i] = 1;
                uint8_t* vertex = vertices + size_t(*i) * stride;
                // Source and target overlap as soon as the span exceeds 12 bytes, so memcpy would
                // not do.
                std::memmove(vertex + position + 12, vertex + position, span);
            }
        }
        if (m_colourDoubling && (m_vertexFormat & kDiffuseBit)) {
            // m_vertexFormat has its normal bit by now, so the layout gives the colour's place
            // behind the normal. Run before the move, the loop would change the wrong bytes.
            const eVertexLayout layout(m_vertexStride, m_vertexFormat);
            for (int32_t v = m_vertexCount; v-- > 0;) {
                uint8_t* colour = vertices + size_t(v) * stride + layout.diffuse;
                // Only the first three bytes are doubled, with a ceiling; the fourth, alpha,
                // stays. 100 becomes 200, 127 becomes 254, and 128 or more becomes 255.
                for (int c = 0; c < 3; ++c)
                    colour[c] = colour[c] >= 128 ? 255 : uint8_t(colour[c] * 2);
            }
        }
    }
    if (indices)
        UnlockIndices();
    if (vertices)
        UnlockVertices();
    // Runs after both unlocks, because FillDefaultNormals takes its own locks.
    if (GetMeshFlags() & GeneratedNormals) {
        FillDefaultNormals();
        SetFlag(FlagNormalsDone, true);
    }
}

void eMultiMesh::FillDefaultNormals()
{
    if (!(GetMeshFlags() & GeneratedNormals) || m_vertexCount <= 0 || m_indexCount <= 0)
        return;
    const uint16_t* indices = LockIndices(LockRead, 0, 0);
    if (!indices)
        return;
    uint8_t* vertices = nullptr;
    std::vector<uint8_t> seen(size_t(m_vertexCount), 0);
    const size_t stride = size_t(m_vertexStride);
    const float up[3] = {0.0f, 0.0f, 1.0f};
    for (const eSubMesh& subMesh : m_subMeshes) {
        const eSMInfo& info = *subMesh.info;
        // The normal bit does not enter into this size, so the offset is the same before and after
        // FinishGeometry has added it: 12, or 16 with one blend weight.
        const size_t at = size_t(Visuals::PositionPartSize(info.format));
        // White goes into the colour behind the normal; a format without one
        // keeps what follows (texture coordinates) intact.
        const bool colour = (info.format & kDiffuseBit) != 0;
        const uint16_t* first = indices + size_t(info.firstTriangle) * 3;
        const uint16_t* last = first + size_t(info.triangleCount) * 3;
        for (const uint16_t* i = first; i < last; ++i) {
            // This method can be called from outside without CheckGeometry, so it tests the index
            // itself before using it.
            if (*i >= m_vertexCount || seen[*i])
                continue;
            seen[*i] = 1;
            // The write lock is taken at the first vertex that needs it, so a mesh whose
            // sub-meshes have no triangles is not locked for writing.
            if (!vertices && !(vertices = static_cast<uint8_t*>(LockVertices(LockWrite, 0, 0))))
                break;
            uint8_t* vertex = vertices + size_t(*i) * stride;
            std::memcpy(vertex + at, up, 12);
            if (colour)
                std::memset(vertex + at + 12, 0xFF, 4);
        }
    }
    if (vertices)
        UnlockVertices();
    UnlockIndices();
}

// Without a palette a skinned sub-mesh takes a slot per skin bone after the
// world matrix; the slots beyond the vertex stage's registers are not sent.
void eMultiMesh::WarnOfBonesBeyondTheRegisters() const
{
    const size_t skinBones = m_skinBones ? m_skinBones->bones.size() : 0;
    const size_t fit = size_t(Visuals::kMaxBoneSlots - 1);
    if (skinBones <= fit)
        return;
    for (size_t s = 0; s < m_subMeshes.size(); ++s) {
        const eSMInfo& info = *m_subMeshes[s].info;
        // The count of skin bones matters only to skinned sub-meshes without a palette.
        if (!(info.flags & SubMeshSkinned) || (info.flags & SubMeshPalette))
            continue;
        Core::LogWarning("eMultiMesh", __LINE__,
            Core::format("Mesh \"%1%\": skinned sub-mesh %2% has no bone palette and the mesh %3% skin bones; only the "
                         "first %4% reach the vertex shader, the others are not sent") %
                m_sourceName % s % skinBones % fit);
        return; // once for the mesh
    }
}

void eMultiMesh::FinishSubMeshes()
{
    // A poly mesh was checked before its vertices were moved; this covers the other kinds and
    // checks the poly mesh's final formats once more.
    CheckGeometry();
    WarnOfBonesBeyondTheRegisters();
    const bool software = Visuals::UsesSoftwareVertexProcessing();
    for (eSubMesh& subMesh : m_subMeshes) {
        eSMInfo& info = *subMesh.info;
        const bool withColour = (info.format & kDiffuseBit) != 0;
        const bool bumpData = (info.flags & SubMeshBump) != 0;
        const bool skinned = (info.flags & SubMeshSkinned) != 0;
        // 0 stands for no declaration. Skinning is asked before the texture sets, so a skinned
        // bump sub-mesh with two sets gets 6 or 7 and not 5. In the pairs the first number is the
        // one with vertex colour.
        int declaration = 0;
        if (subMesh.material && Render::IsBumpMaterial(*subMesh.material)) {
            if (!bumpData) {
                Core::LogWarning("eMultiMesh", __LINE__, "Using bump material on non-bump geometry. Bump disabled.");
                Render::ClearBumpTexture(*subMesh.material);
            } else if (skinned) {
                declaration = withColour ? 6 : 7;
            } else if (TextureSets(info.format) == 2) {
                declaration = 5;
            } else {
                declaration = withColour ? 3 : 4;
            }
        } else if (skinned) {
            declaration = withColour ? 1 : 2;
        }
        // WriteSubMesh leaves this flag out of the record, as the choice is made anew at each
        // read.
        if (declaration) {
            info.declaration = declaration;
            info.flags |= SubMeshDeclaration;
        }
        // Without a triangle the index range is empty, and minmax_element would return its end,
        // which must not be read.
        if (software && GetIndexBuffer() && info.triangleCount > 0) {
            if (const uint16_t* indices = LockIndices(LockRead, 0, 0)) {
                const uint16_t* first = indices + size_t(info.firstTriangle) * 3;
                const auto range = std::minmax_element(first, first + size_t(info.triangleCount) * 3);
                info.firstVertex = *range.first;
                // Both ends count: indices from 10 to 25 give a first vertex of 10 and a span of
                // 16.
                info.vertexSpan = uint16_t(*range.second - *range.first + 1);
                UnlockIndices();
            }
        }
    }
    // Follows the mesh's own format, not that of the single sub-meshes.
    SetFlag(FlagNoVertexColour, !(m_vertexFormat & kDiffuseBit));
}

void eMultiMesh::WriteChunks(IO::eStream& stream)
{
    stream.WriteU32(kBounds);
    const float box[6] = {m_boxMin.x, m_boxMin.y, m_boxMin.z, m_boxMax.x, m_boxMax.y, m_boxMax.z};
    for (float value : box)
        stream.WriteFloat(value);
    for (const eSubMesh& subMesh : m_subMeshes)
        WriteSubMesh(stream, subMesh);
}

void eMultiMesh::WriteSubMesh(IO::eStream& stream, const eSubMesh& subMesh) const
{
    const eSMInfo* info = subMesh.info;
    // A negative count is a big mesh's mark for an empty sub-mesh kept in place.
    if (!info || info->triangleCount == 0)
        return;
    // The reader goes by the flags: the record holds exactly what they
    // announce (the specular value, as many names as the flags read, the
    // palette), or the chunks after it would be read from the wrong place.
    const uint32_t flags = info->flags & ~uint32_t(SubMeshDeclaration);
    stream.WriteU32(kMesh);
    stream.WriteU32(info->format);
    stream.WriteU32(uint32_t(info->firstTriangle));
    // A count of -1 goes out as 0xFFFFFFFF, the value ReadSubMesh accepts from kinds that keep
    // empty sub-meshes.
    stream.WriteU32(uint32_t(info->triangleCount));
    stream.WriteU32(flags);
    if (flags & SubMeshSpecular)
        stream.WriteFloat(info->specular);
    const std::vector<std::string> paths =
        subMesh.material ? Render::MaterialTexturePaths(*subMesh.material) : std::vector<std::string>();
    // A missing path becomes an empty name instead of being left out, so the number of names still
    // matches the flags.
    auto path = [&](size_t i) { return i < paths.size() ? paths[i] : std::string(); };
    std::vector<std::string> names;
    // The branches have to stand in the same order as in ReadSubMesh. A record flagged with both a
    // material name and bump holds one name, because both sides ask for the material name first.
    if (flags & SubMeshMaterialName) {
        names = {info->materialName.empty() ? path(0) : info->materialName};
    } else if (flags & (SubMeshBump | SubMeshSpecular)) {
        // The bump-specular material's slots: diffuse, bump, specular.
        auto slot = [&](int i) {
            return subMesh.material ? IO::SplitPath(Render::MaterialTextureName(*subMesh.material, i),
                                                    IO::SPLIT_WITHOUT_EXTENSION)
                                    : std::string();
        };
        names = {slot(0)};
        if (flags & SubMeshBump)
            names.push_back(slot(1));
        if (flags & SubMeshSpecular)
            names.push_back(slot(2));
    } else if (TextureSets(info->format) == 2 || (flags & SubMeshTwoTextures)) {
        names = {path(0), path(1)};
    } else if (TextureSets(info->format) == 1) {
        names = {path(0)};
    }
    for (const std::string& name : names)
        stream.WriteString(name);
    // Goes by the flag and not by the palette: a flagged record without entries still gets its
    // count byte 0, which the reader expects.
    if (flags & SubMeshPalette) {
        const int n = info->PaletteCount();
        stream.WriteU8(uint8_t(n));
        if (n > 0)
            stream.Write(info->palette.data() + 1, size_t(n));
    }
}
