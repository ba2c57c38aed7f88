/*
 * Gives the flat pieces of a triangle clipper their height and vertex values back from the source
 * triangles named in their tags. The Fill functions write them to a separate mesh or to raw
 * buffers, all through FillVertices, while ApplyCut puts them into the big mesh itself and takes
 * the cut triangles out of its grid. Both set up a plane interpolator with a source's corners,
 * move its reference point to a cut point and then read each value there, so the corners must be
 * passed in one order throughout.
 */
#include "visuals/eClipMesh.h"

#include "geometry/eTriangleClipper2.h"
#include "visuals/eBigMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr float kSteepest = 0.001f;   // a source plane's normal z below this is vertical
// Largest difference in x and in y at which ApplyCut takes a cut point for a corner of its source.
constexpr float kSameCorner = 0.00001f;

Vector3 ReadVector(const uint8_t* vertex, uint8_t offset)
{
    Vector3 v;
    // Copying the bytes avoids reading a float through a pointer that may not be aligned for it or
    // point to a float object.
    std::memcpy(&v, vertex + offset, sizeof v);
    return v;
}

uint32_t ReadWord(const uint8_t* vertex, uint8_t offset)
{
    uint32_t w;
    std::memcpy(&w, vertex + offset, sizeof w);
    return w;
}

void ReadPair(const uint8_t* vertex, uint8_t offset, float out[2])
{
    std::memcpy(out, vertex + offset, 2 * sizeof(float));
}

int TextureSets(const eVertexLayout& layout)
{
    // Bits 8 to 11 of the format hold the number of sets: 0x200 gives 2, and a count of 5 is cut
    // to 3.
    return std::min(3, int(layout.format >> 8 & 0xF));
}

// The source's normal of a corner, (0, 0, 1) when it has none.
Vector3 NormalOf(const uint8_t* vertex, const eVertexLayout& layout)
{
    return layout.normal != eVertexLayout::kAbsent ? ReadVector(vertex, layout.normal) : Vector3::UnitZ;
}

void Put(float* to, const Vector3& v)
{
    // A null address stands for an element that the destination's layout lacks, so callers need
    // not test for it.
    if (to) {
        to[0] = v.x;
        to[1] = v.y;
        to[2] = v.z;
    }
}

// Texture set j of a destination vertex from the corners (in interpolator
// order), or copied from the first corner when the plane is not used.
void PutTexture(float* to, int set, const uint8_t* const corners[3], const eVertexLayout& source,
                const TrianglePlaneInterpolator* plane)
{
    if (!to)
        return;
    // A set that the destination has and the source lacks is zeroed, so no unwritten coordinates
    // remain.
    if (set >= TextureSets(source)) {
        to[0] = to[1] = 0.0f;
        return;
    }
    float uv[3][2];
    for (int k = 0; k < 3; ++k)
        ReadPair(corners[k], source.texture[set], uv[k]);
    if (!plane) {
        to[0] = uv[0][0];
        to[1] = uv[0][1];
        return;
    }
    to[0] = plane->Interpolate(uv[0][0], uv[1][0], uv[2][0]);
    to[1] = plane->Interpolate(uv[0][1], uv[1][1], uv[2][1]);
}

} // namespace

namespace ClipMesh {

bool eSource::Corners(int32_t triangle, const uint8_t* out[3]) const
{
    if (!vertices || triangle < 0 || triangle >= triangleCount)
        return false;
    for (int k = 0; k < 3; ++k) {
        const size_t at = size_t(triangle) * 3 + size_t(k);
        // The 32-bit list wins when both are given, and with neither the number is -1 and the call
        // fails. The 64-bit type keeps large unsigned numbers positive, so the range check refuses
        // them. On failure some of the output pointers may already be set.
        const int64_t v = indices32 ? int64_t(indices32[at]) : indices16 ? int64_t(indices16[at]) : -1;
        if (v < 0 || v >= vertexCount)
            return false;
        out[k] = vertices + size_t(v) * size_t(layout.stride);
    }
    return true;
}

uint32_t InterpolateColour(const TrianglePlaneInterpolator& plane, uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float value =
            plane.Interpolate(float(a >> shift & 0xFF), float(b >> shift & 0xFF), float(c >> shift & 0xFF));
        // A point slightly outside the triangle can give values beyond a byte; without the clamp
        // they would spill into the neighbouring channels. A value of 254.9 becomes 254, and -3.2
        // becomes 0.
        const int channel = std::clamp(int(value), 0, 255);
        out |= uint32_t(channel) << shift;
    }
    return out;
}

void FillVertices(const eVideoMesh::eLocker& destination, uint16_t* indices, const TriangleClipper2& clipper,
                  const eSource& source)
{
    const std::vector<TriangleClipper2::eOutputTriangle>& output = clipper.Output();
    const std::vector<Vector2>& points = clipper.Vertices();
    // The indices are copied for all pieces first, including those whose source is rejected below,
    // so they match the clipper's output one for one.
    for (size_t i = 0; i < output.size(); ++i)
        for (int k = 0; k < 3; ++k)
            indices[i * 3 + size_t(k)] = output[i].index[k];

    const eVertexLayout& from = source.layout;
    const int sets = TextureSets(destination);
    TrianglePlaneInterpolator plane;
    // Vertices are reached through the pieces, since only a piece knows its source. A vertex used
    // by several pieces is written once for each, and the last one's values stay.
    for (const TriangleClipper2::eOutputTriangle& piece : output) {
        const uint8_t* corners[3];
        if (!source.Corners(piece.tag, corners))
            continue;
        const Vector3 a = ReadVector(corners[0], from.position);
        plane.Set(a, ReadVector(corners[1], from.position), ReadVector(corners[2], from.position));
        // Height at a given x and y cannot be solved on a plane that stands upright, and near
        // upright it runs away. A normal z of 0.0005 therefore collapses the piece, while 0.5 or
        // -0.5 lifts it.
        const bool lift = plane.IsInvertible() && std::fabs(plane.Plane().normal.z) >= kSteepest;
        for (int k = 0; k < 3; ++k) {
            const int32_t v = piece.index[k];
            // A number beyond the destination or the clipper's points is skipped, so a short
            // buffer is not overrun.
            if (v >= destination.vertexCount || size_t(v) >= points.size())
                continue;
            if (!lift) {
                // A vertical or degenerate source: the piece collapses onto its first corner.
                Put(destination.Position(v), a);
                Put(destination.Normal(v), NormalOf(corners[0], from));
                if (uint32_t* colour = destination.Diffuse(v))
                    *colour = kDefaultColour;
                for (int set = 0; set < sets; ++set)
                    PutTexture(destination.Texture(v, set), set, corners, from, nullptr);
                continue;
            }
            const Vector2& p = points[size_t(v)];
            // This sets the point at which every later Interpolate call for this vertex is
            // evaluated, so it comes before the height, normal, colour and texture reads.
            plane.SetReferenceXY(p.x, p.y);
            Put(destination.Position(v), Vector3(p.x, p.y, plane.Reference().z));
            if (float* normal = destination.Normal(v)) {
                const Vector3 na = NormalOf(corners[0], from), nb = NormalOf(corners[1], from),
                              nc = NormalOf(corners[2], from);
                Vector3 n(plane.Interpolate(na.x, nb.x, nc.x), plane.Interpolate(na.y, nb.y, nc.y),
                          plane.Interpolate(na.z, nb.z, nc.z));
                // Blending unit vectors shortens them: halfway between (1, 0, 0) and (0, 0, 1) the
                // length is about 0.71.
                Vector3::Normalize(n);
                Put(normal, n);
            }
            if (uint32_t* colour = destination.Diffuse(v))
                *colour = from.diffuse != eVertexLayout::kAbsent
                              ? InterpolateColour(plane, ReadWord(corners[0], from.diffuse),
                                                  ReadWord(corners[1], from.diffuse), ReadWord(corners[2], from.diffuse))
                              : kDefaultColour;
            for (int set = 0; set < sets; ++set)
                PutTexture(destination.Texture(v, set), set, corners, from, &plane);
        }
    }
}

void FillBuffers(void* vertices, uint16_t* indices, uint32_t format, int32_t stride, const TriangleClipper2& clipper,
                 const eSource& source)
{
    // The writer takes its size from the clipper, so the caller's buffers must hold that many
    // vertices of the given stride and three indices for each output triangle.
    const eVideoMesh::eLocker writer(vertices, int32_t(clipper.Vertices().size()), eVertexLayout(stride, format));
    FillVertices(writer, indices, clipper, source);
}

void FillVideoMesh(eVideoMesh& mesh, const TriangleClipper2& clipper, const eSource& source)
{
    const int32_t vertices = int32_t(clipper.Vertices().size());
    const int32_t indices = int32_t(clipper.Output().size()) * 3;
    mesh.Create(mesh.GetVertexFormat(), vertices, indices);
    // The mesh has already been remade at this point, so an empty clip replaces the old contents
    // instead of leaving them.
    if (vertices == 0 || indices == 0)
        return;
    const eVideoMesh::eLocker lock(mesh);
    uint16_t* data = mesh.LockIndices(eVideoMesh::LockWrite, 0, indices);
    // Both locks must have succeeded before anything is written; the index lock is given back
    // below even if the vertex lock failed.
    if (data && lock.data)
        FillVertices(lock, data, clipper, source);
    if (data)
        mesh.UnlockIndices();
}

} // namespace ClipMesh

// Works in four steps: sort the pieces into groups and number their corners, write the new
// vertices, append the new triangles, then take the old ones out of the grid. Existing vertices
// and triangles keep their numbers, because additions go at the end and the cut triangles' indices
// are not erased here.
void eBigMesh::ApplyCut(const TriangleClipper2& clipper, const std::vector<int32_t>& removals)
{
    // What one triangle group gains and loses. Pieces of the same group share a new vertex at the
    // same clipper point, while two groups get one each. The set keeps a source that was cut into
    // several pieces from being removed more than once.
    struct eGroupCut
    {
        std::map<uint16_t, uint32_t> vertices; // clipper vertex -> new mesh vertex
        std::vector<uint32_t> indices;
        std::set<int32_t> touched;
    };
    // A vertex still to be written: its clipper point and the first source that needed it, whose
    // plane supplies the values.
    struct eNewVertex
    {
        uint16_t point;
        int32_t source;
    };
    const int32_t triangles = GetTriangleCount();
    const std::vector<Vector2>& points = clipper.Vertices();
    auto groupOf = [&](int32_t t) -> int32_t {
        // The mask strips flag bits stored beside the group number, and a triangle beyond the list
        // counts as group 0.
        return size_t(t) < m_grid.groups.size() ? m_grid.groups[size_t(t)] & kGroupMask : 0;
    };

    // Each piece's corners: a corner of its source reused, or a new vertex
    // shared by the pieces of one group.
    std::map<int32_t, eGroupCut> groups;
    std::vector<eNewVertex> created;
    // Numbers are handed out before the vertices exist. In a mesh of 500 vertices the first new
    // one is 500, and entry 0 of the created list is later written there, so the counter and the
    // list must advance together.
    uint32_t next = uint32_t(m_vertexCount);
    int32_t addedIndices = 0;
    Vector3 corners[3];
    for (const TriangleClipper2::eOutputTriangle& piece : clipper.Output()) {
        const int32_t source = piece.tag;
        // Pieces whose tag is not a triangle of this mesh add nothing to it.
        if (source < 0 || source >= triangles)
            continue;
        GetTriangle(source, corners);
        int64_t numbers[3];
        bool allReused = true;
        for (int k = 0; k < 3; ++k) {
            numbers[k] = -1;
            const Vector2& p = points[piece.index[k]];
            for (int c = 0; c < 3; ++c)
                if (std::fabs(p.x - corners[c].x) <= kSameCorner && std::fabs(p.y - corners[c].y) <= kSameCorner) {
                    // Taking the existing number keeps the piece joined to the uncut triangles
                    // that use the same vertex.
                    numbers[k] = m_indices[size_t(source) * 3 + size_t(c)];
                    break;
                }
            allReused = allReused && numbers[k] >= 0;
        }
        // A piece with all three corners on source corners needs no new geometry. It does not mark
        // its source as touched, so an uncut triangle stays in the grid unless the removals list
        // it.
        if (allReused)
            continue;
        // A piece runs round the way its source does (the clipper turns its
        // triangles clockwise; the mesh's front faces may run the other way).
        const Vector2 p0 = points[piece.index[0]], p1 = points[piece.index[1]], p2 = points[piece.index[2]];
        // Only the signs of the two turns are compared. Corners (0,0), (1,0), (0,1) and the same
        // with the last two swapped give opposite signs, and the swap below then brings the piece
        // into line.
        const float pieceTurn = Vector2::Cross(p1 - p0, p2 - p0);
        const float sourceTurn = Vector2::Cross(corners[1].XY() - corners[0].XY(), corners[2].XY() - corners[0].XY());
        uint16_t order[3] = {piece.index[0], piece.index[1], piece.index[2]};
        if ((pieceTurn > 0.0f) != (sourceTurn > 0.0f)) {
            std::swap(order[1], order[2]);
            // The vertex numbers are swapped along with the points, because the loop below fills
            // each missing number from the point in the same place.
            std::swap(numbers[1], numbers[2]);
        }
        eGroupCut& cut = groups[groupOf(source)];
        cut.touched.insert(source);
        addedIndices += 3;
        for (int k = 0; k < 3; ++k) {
            if (numbers[k] >= 0)
                continue;
            auto at = cut.vertices.find(order[k]);
            if (at == cut.vertices.end()) {
                at = cut.vertices.emplace(order[k], next++).first;
                created.push_back({order[k], source});
            }
            numbers[k] = at->second;
        }
        for (int64_t n : numbers)
            cut.indices.push_back(uint32_t(n));
    }

    // The new vertices on the planes of their sources.
    if (!created.empty()) {
        // The old count is read before the vertices are added, as it is the number of the first
        // new one.
        const int32_t first = m_vertexCount;
        AddVertices(int32_t(created.size()));
        // The lock and the source view take their addresses after the vertex storage has grown,
        // since growth may move it. The index storage grows only after this block, so its address
        // holds too.
        const eLocker lock(m_vertices.data(), m_vertexCount, eVertexLayout(*this, m_vertexFormat));
        const ClipMesh::eSource self{m_vertices.data(), m_vertexCount, eVertexLayout(*this, m_vertexFormat),
                                     nullptr, m_indices.data(), triangles};
        const int sets = std::min(3, int(m_vertexFormat >> 8 & 0xF));
        TrianglePlaneInterpolator plane;
        for (size_t i = 0; i < created.size(); ++i) {
            const int32_t v = first + int32_t(i);
            const uint8_t* source[3];
            if (!self.Corners(created[i].source, source))
                continue;
            // Third, second, first corner.
            const uint8_t* ordered[3] = {source[2], source[1], source[0]};
            // Positions, colours and texture pairs all follow this reversed order. Changing it for
            // one of them alone would weight the wrong corners; the source's first corner is the
            // last entry here.
            Vector3 at[3];
            for (int k = 0; k < 3; ++k)
                at[k] = ReadVector(ordered[k], lock.position);
            plane.Set(at[0], at[1], at[2]);
            const Vector2& p = points[created[i].point];
            plane.SetReferenceXY(p.x, p.y);
            // A source whose plane gives no height here (degenerate, or so
            // steep or far out that the sums overflow) lends the vertex its
            // first corner's values at the cut's point: a map never keeps a
            // vertex it could not read back.
            if (!plane.IsInvertible() || !(std::fabs(plane.Reference().z) < 1e38f)) {
                // The negated comparison also catches a height that is not a number, since such a
                // value fails every ordering test. The copy brings the corner's position along, so
                // the position is written afterwards.
                uint8_t* bytes = m_vertices.data() + size_t(v) * size_t(m_vertexStride);
                std::memcpy(bytes, source[0], size_t(m_vertexStride));
                Put(lock.Position(v), Vector3(p.x, p.y, at[2].z));
                continue;
            }
            Put(lock.Position(v), Vector3(p.x, p.y, plane.Reference().z));
            if (float* normal = lock.Normal(v)) {
                // The normal is the flat one of the source triangle, not a blend of its corners'
                // normals. If the cross product points to (0, 0, -1) and the source's normal is
                // (0, 0, 1), their dot product is -1 and the result is turned over.
                Vector3 n = Vector3::Cross(at[1] - at[0], at[2] - at[0]);
                Vector3::Normalize(n);
                // On the side the source's own normals face, whichever way it runs.
                if (Vector3::Dot(n, ReadVector(ordered[2], lock.normal)) < 0.0f)
                    n = n * -1.0f;
                Put(normal, n);
            }
            // Source and destination share one layout here, so a colour slot in the new vertex
            // means the source corners have one as well, and no default is needed.
            if (uint32_t* colour = lock.Diffuse(v))
                *colour = ClipMesh::InterpolateColour(plane, ReadWord(ordered[0], lock.diffuse),
                                                      ReadWord(ordered[1], lock.diffuse),
                                                      ReadWord(ordered[2], lock.diffuse));
            for (int set = 0; set < sets; ++set)
                PutTexture(lock.Texture(v, set), set, ordered, lock, &plane);
        }
    }

    // The new triangles, group by group, then entered into the grid.
    int32_t at = m_indexCount;
    // The storage grows once by the exact total: four pieces add 12 indices. The write position
    // was taken before this call, at the old end.
    AddIndices(addedIndices);
    int32_t added = 0;
    // The map runs through the groups in ascending order, so the new triangles of a group lie next
    // to each other.
    for (auto& [group, cut] : groups) {
        const int32_t start = at;
        for (uint32_t v : cut.indices)
            m_indices[size_t(at++)] = v;
        for (int32_t i = start; i < at; i += 3) {
            for (int k = 0; k < 3; ++k)
                corners[k] = Position(int32_t(m_indices[size_t(i + k)]));
            // The grid is given no triangle number, so the calls are made in the same order as the
            // triangles were written.
            m_grid.AddTriangle(corners, uint16_t(group));
            ++added;
        }
    }

    // The sources of the pieces and the listed triangles leave the grid.
    for (int32_t t : removals)
        if (t >= 0 && t < triangles)
            groups[groupOf(t)].touched.insert(t);
    // Listed triangles joined the same sets as the cut ones, so one that is both is handled once.
    // The removed flag is read before the removal, which keeps triangles that had already left the
    // grid out of the count.
    int32_t removed = 0;
    for (auto& [group, cut] : groups)
        for (int32_t t : cut.touched) {
            if (size_t(t) < m_grid.groups.size() && !(m_grid.groups[size_t(t)] & kRemoved))
                ++removed;
            // The grid is handed the triangle's corners, which are unchanged because a cut moves
            // no existing vertex.
            GetTriangle(t, corners);
            m_grid.RemoveTriangle(corners, t);
        }
    // The counts add up over several cuts until the next rebuild of the pool items resets them,
    // and the mark requests that rebuild.
    addedTriangles += added;
    removedTriangles += removed;
    rebuildMark = true;
}
