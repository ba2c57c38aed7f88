// Reading and writing big meshes ("BPLY" files).
//
// The chunks carry no lengths, so every count is checked against the bytes
// left before it is read; the end step checks the indices against the
// vertices, the group list against the triangles and sub-meshes, and the
// stride against the vertex format, before anything indexes by them.
#include "visuals/eBigMesh.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "big-mesh arrays are read and written as they lie");

using namespace MeshFile;

namespace {

constexpr uint32_t kDefaultFormat = 0x152;
constexpr uint32_t kMaxStride = 0xFFFF;

// True when bits 8 to 11 hold exactly 2: 0x252 qualifies, 0x152 and 0x352 do not.
bool TwoSets(uint32_t format)
{
    return (format & 0xF00) == 0x200;
}

} // namespace

// Takes the chunks a big mesh stores in its own way and hands the rest to the base class. The
// begin chunk empties the mesh and the end chunk runs the cross-checks, so the data chunks have to
// come between them.
bool eBigMesh::ReadChunk(IO::eStream& stream, uint32_t id)
{
    if (id == kBegin) {
        m_grid.Clear();
        for (eSubMesh& subMesh : m_subMeshes)
            DropSubMesh(subMesh);
        m_subMeshes.clear();
        m_vertices.clear();
        m_indices.clear();
        m_vertexCount = m_indexCount = m_vertexStride = 0;
        // Zero stands for no format; if it is still zero at the end step, FinishReading puts in
        // the default.
        m_vertexFormat = 0;
        return true;
    }
    if (id == kEnd) {
        FinishReading();
        return true;
    }
    // Both forms start with the same twelve floats, 48 bytes. The old one has 24 bytes more, which
    // are skipped so that the stream stands at the next chunk.
    if (id == kBasis || id == kBasisOld) {
        Need(stream, id == kBasis ? 48 : 72, id == kBasis ? "BAS2" : "BASS");
        float values[12];
        for (float& value : values)
            value = stream.ReadFloat();
        m_basis.origin = {values[0], values[1]};
        m_basis.axisA = {values[2], values[3]};
        m_basis.axisB = {values[4], values[5]};
        m_basis.textureOrigin = {values[6], values[7]};
        m_basis.textureA = {values[8], values[9]};
        m_basis.textureB = {values[10], values[11]};
        if (id == kBasisOld)
            stream.Skip(24);
        return true;
    }
    if (id == kVertices) {
        ReadVertices(stream);
        return true;
    }
    if (id == kWideIndices || id == kIndices) {
        ReadIndices(stream, id == kWideIndices);
        return true;
    }
    if (id == kGridInfo) {
        ReadGrid(stream);
        return true;
    }
    return eMultiMesh::ReadChunk(stream, id);
}

void eBigMesh::ReadVertices(IO::eStream& stream)
{
    Need(stream, 8, "VERT");
    const uint32_t count = stream.ReadU32();
    const uint32_t stride = stream.ReadU32();
    // Position copies three floats from the start of a vertex, so a stride under 12 would let it
    // read past the last one. Whether the stride suits the vertex format is left to CheckStride.
    if (stride < 12 || stride > kMaxStride)
        Bad(__LINE__, (Core::format("Vertex stride %1% in .PLY file; a vertex takes 12 to %2% bytes") % uint64_t(stride) %
                       kMaxStride)
                          .str());
    // The product is taken in 64 bits: 100,000 vertices of 50,000 bytes make 5,000,000,000, which
    // would wrap in 32 bits and pass as a much smaller size.
    Need(stream, uint64_t(count) * stride, "VERT");
    m_haveVertices = true;
    m_vertexCount = int32_t(count);
    m_vertexStride = int32_t(stride);
    m_vertices.resize(size_t(count) * stride);
    stream.Read(m_vertices.data(), m_vertices.size());
}

void eBigMesh::ReadIndices(IO::eStream& stream, bool wide)
{
    const char* name = wide ? "IND4" : "INDX";
    Need(stream, 4, name);
    const uint32_t count = stream.ReadU32();
    // The count is kept in a signed 32-bit member, so a larger one would turn negative.
    if (count > 0x7FFFFFFFu)
        Bad(__LINE__, (Core::format("%1% indices in .PLY file") % uint64_t(count)).str());
    Need(stream, uint64_t(count) * (wide ? 4 : 2), name);
    m_haveIndices = true;
    m_indexCount = int32_t(count);
    m_indices.resize(count);
    if (wide) {
        stream.Read(m_indices.data(), size_t(count) * 4);
        return;
    }
    // 16-bit indices are read aside and widened, so later code deals with 32-bit indices alone.
    std::vector<uint16_t> narrow(count);
    stream.Read(narrow.data(), size_t(count) * 2);
    std::copy(narrow.begin(), narrow.end(), m_indices.begin());
}

void eBigMesh::ReadGrid(IO::eStream& stream)
{
    // Seven four-byte fields; the group entries that follow, two bytes each, are checked once
    // their count is known.
    Need(stream, 28, "InfG");
    const int32_t x0 = int32_t(stream.ReadU32());
    const int32_t y0 = int32_t(stream.ReadU32());
    const int32_t x1 = int32_t(stream.ReadU32());
    const int32_t y1 = int32_t(stream.ReadU32());
    const float lowest = stream.ReadFloat();
    const float highest = stream.ReadFloat();
    const uint32_t entries = stream.ReadU32();
    // All zero is the grid of a mesh without extent.
    if (x0 != 0 || y0 != 0 || x1 != 0 || y1 != 0) {
        // The far ends are exclusive, so equal ends already mean no columns or no rows.
        if (x1 <= x0 || y1 <= y0)
            Bad(__LINE__, (Core::format("Big-mesh cell rectangle (%1%, %2%) to (%3%, %4%) is empty or inverted in "
                                        ".PLY file") %
                           x0 % y0 % x1 % y1)
                              .str());
        const int64_t columns = int64_t(x1) - x0;
        const int64_t rows = int64_t(y1) - y0;
        if (columns * rows > kMaxCells)
            Bad(__LINE__, (Core::format("Big-mesh grid of %1% x %2% cells in .PLY file; at most %3% cells fit") %
                           columns % rows % kMaxCells)
                              .str());
    }
    Need(stream, uint64_t(entries) * 2, "InfG");
    m_grid.SetRectangle(x0, y0, x1, y1);
    // BuildGrid works out both heights again at the end of loading.
    m_grid.lowest = lowest;
    m_grid.highest = highest;
    m_grid.groups.resize(entries);
    // The entries keep their removed bits, so a triangle removed before Save stays out of the
    // cells after loading.
    stream.Read(m_grid.groups.data(), size_t(entries) * 2);
}

// A stride larger than the format needs is accepted; the extra bytes simply travel with their
// vertex.
void eBigMesh::CheckStride() const
{
    const int size = GetVertexSize(m_vertexFormat);
    if (m_vertexStride < size)
        Bad(__LINE__, (Core::format("Vertex stride %1% below the %2% bytes of vertex format 0x%3% in .PLY file") %
                       m_vertexStride % size % Core::format("%X").Arg(m_vertexFormat).str())
                          .str());
}

void eBigMesh::ConvertObsoleteVertices()
{
    const size_t oldStride = size_t(m_vertexStride);
    const size_t newStride = oldStride - 8;
    // Vertices are packed in place, front to back. The target never lies beyond the source, so no
    // vertex is overwritten before it has moved: from stride 44 to 36, vertex 1 goes from byte 44
    // to byte 36. Those ranges overlap, which is why this is memmove.
    for (size_t v = 0; v < size_t(m_vertexCount); ++v)
        std::memmove(m_vertices.data() + v * newStride, m_vertices.data() + v * oldStride, newStride);
    m_vertices.resize(size_t(m_vertexCount) * newStride);
    m_vertexStride = int32_t(newStride);
    // Replaces the 2 in bits 8 to 11 by 1 and keeps the other bits: 0x252 becomes 0x152.
    m_vertexFormat = (m_vertexFormat & ~0xE00u) | 0x100u;
    for (eSubMesh& subMesh : m_subMeshes) {
        if (!subMesh.info || !TwoSets(subMesh.info->format))
            continue;
        subMesh.info->format = (subMesh.info->format & ~0xE00u) | 0x100u;
        subMesh.info->flags |= SubMeshTwoTextures;
    }
}

void eBigMesh::FinishReading()
{
    // Turns the -1 that WriteSubMeshes stores for an empty sub-mesh back into 0, before the
    // coverage sum below adds up the counts.
    for (eSubMesh& subMesh : m_subMeshes)
        if (subMesh.info && subMesh.info->triangleCount < 0)
            subMesh.info->triangleCount = 0;
    // The stride is tested against the format as stored, before the conversion shortens the
    // vertices, and again below against the format finally in force.
    if (m_vertexFormat != 0)
        CheckStride();
    if (TwoSets(m_vertexFormat)) {
        Core::LogWarning("eBigMesh", __LINE__, "BigMesh structure is obsolete. Resave map.");
        ConvertObsoleteVertices();
    }
    if (m_vertexFormat == 0)
        m_vertexFormat = kDefaultFormat;
    CheckStride();
    if (m_basis.IsValid()) {
        const Vector2& a = m_basis.axisA;
        const Vector2& b = m_basis.axisB;
        // The limit applies to squared lengths, so it is tight for long axes: lengths 100 and
        // 100.01 give 10000 and 10002.0001, which is already too far apart.
        if (std::fabs(a.x * a.x + a.y * a.y - (b.x * b.x + b.y * b.y)) > 1.0f) {
            Core::LogWarning("eBigMesh", __LINE__, "Invalid mesh basis!");
            m_basis.Reset();
        }
    }

    // Position and Compact use these indices without a test of their own, so a bad one has to be
    // stopped here. With no vertices, even index 0 fails.
    const auto bad = std::find_if(m_indices.begin(), m_indices.end(),
                                  [&](uint32_t i) { return i >= uint32_t(m_vertexCount); });
    if (bad != m_indices.end())
        Bad(__LINE__, (Core::format("Index %1% at %2% is not below the %3% vertices in .PLY file") % *bad %
                       (bad - m_indices.begin()) % m_vertexCount)
                          .str());

    const int32_t triangles = GetTriangleCount();
    const std::vector<uint16_t>& groups = m_grid.groups;
    if (!groups.empty()) {
        if (groups.size() != size_t(triangles))
            Bad(__LINE__, (Core::format("Big-mesh group list of %1% entries for %2% triangles in .PLY file") %
                           groups.size() % triangles)
                              .str());
        // The sub-mesh number is tested for removed triangles too, with the removed bit masked
        // off.
        for (size_t t = 0; t < groups.size(); ++t)
            if ((groups[t] & kGroupMask) >= m_subMeshes.size())
                Bad(__LINE__, (Core::format("Triangle %1% names sub-mesh %2% of %3% in .PLY file") % t %
                               (groups[t] & kGroupMask) % m_subMeshes.size())
                                  .str());
        return;
    }
    // Without a group list the sub-meshes say which triangle is whose: they
    // must cover the triangles in order and without gaps.
    int64_t running = 0;
    for (size_t s = 0; s < m_subMeshes.size(); ++s) {
        const eSMInfo* info = m_subMeshes[s].info;
        if (!info || info->triangleCount == 0)
            continue;
        // BuildGrid numbers triangles in the order it walks the sub-meshes, so a gap would shift
        // the later ones. Ranges starting at 0 and 10 with 10 and 5 triangles pass and must add up
        // to a mesh of 15.
        if (info->firstTriangle != running)
            Bad(__LINE__, (Core::format("Sub-mesh %1% starts at triangle %2%; the sub-meshes before it end at %3% "
                                        "in .PLY file") %
                           s % info->firstTriangle % running)
                              .str());
        running += info->triangleCount;
    }
    if (running != triangles)
        Bad(__LINE__, (Core::format("Sub-meshes cover %1% of the %2% triangles in .PLY file") % running % triangles)
                          .str());
}

// Shared by both save forms. The basis chunk is left out when an axis is near zero, and indices go
// out in 32 bits even if they were read as 16.
void eBigMesh::WriteGeometry(IO::eStream& stream) const
{
    if (m_basis.IsValid()) {
        stream.WriteU32(kBasis);
        for (const Vector2* v : {&m_basis.origin, &m_basis.axisA, &m_basis.axisB, &m_basis.textureOrigin,
                                 &m_basis.textureA, &m_basis.textureB}) {
            stream.WriteFloat(v->x);
            stream.WriteFloat(v->y);
        }
    }
    stream.WriteU32(kVertices);
    stream.WriteU32(uint32_t(m_vertexCount));
    stream.WriteU32(uint32_t(m_vertexStride));
    stream.Write(m_vertices.data(), m_vertices.size());
    stream.WriteU32(kWideIndices);
    stream.WriteU32(uint32_t(m_indices.size()));
    stream.Write(m_indices.data(), m_indices.size() * 4);
}

void eBigMesh::WriteSubMeshes(IO::eStream& stream)
{
    // An empty sub-mesh is written with the count -1 so that it keeps its
    // place (the group list names sub-meshes by position) and a mesh
    // compacted down to nothing still has its sub-mesh.
    std::vector<eSMInfo*> emptied;
    // The changed entries are remembered so that their counts return to 0 after writing; a -1 left
    // in memory would upset code that adds counts up.
    for (eSubMesh& subMesh : m_subMeshes)
        if (subMesh.info && subMesh.info->triangleCount == 0) {
            subMesh.info->triangleCount = -1;
            emptied.push_back(subMesh.info);
        }
    // The base version must be named: the override of WriteChunks calls SaveCompact, which calls
    // this method, and a virtual call would recurse without end.
    eMultiMesh::WriteChunks(stream);
    for (eSMInfo* info : emptied)
        info->triangleCount = 0;
}

// Writes the mesh as it stands, removed triangles and unused vertices included, so triangle
// numbers are the same after loading. The group list has to go with it, since it alone tells which
// triangles are removed.
void eBigMesh::Save(IO::eStream& stream)
{
    stream.WriteU32(kTagBig);
    WriteSubMeshes(stream);
    WriteGeometry(stream);
    stream.WriteU32(kGridInfo);
    for (int32_t value : {m_grid.x0, m_grid.y0, m_grid.x1, m_grid.y1})
        stream.WriteU32(uint32_t(value));
    stream.WriteFloat(m_grid.lowest);
    stream.WriteFloat(m_grid.highest);
    stream.WriteU32(uint32_t(m_grid.groups.size()));
    stream.Write(m_grid.groups.data(), m_grid.groups.size() * 2);
}

// Changes the mesh in memory, not just the file: triangles and vertices are renumbered. No grid is
// written; the loader makes one from the sub-mesh ranges, which Compact has put in triangle order.
void eBigMesh::SaveCompact(IO::eStream& stream)
{
    Compact();
    stream.WriteU32(kTagBig);
    WriteSubMeshes(stream);
    WriteGeometry(stream);
}

// Writing through this override therefore compacts the mesh as well, and numbers held by a caller
// go stale.
void eBigMesh::WriteChunks(IO::eStream& stream)
{
    SaveCompact(stream);
}
