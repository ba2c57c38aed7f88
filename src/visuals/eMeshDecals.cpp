/*
 * Projects a sprite onto the meshes of a bone and keeps the covered triangles as decal geometry in
 * the bone's space. The pool on the bone picks or creates a view by order and material; the view
 * clips each mesh into a shared scratch, makes room by dropping its oldest decals, and appends the
 * result to its own mesh. Removing a decal only sets its id to 0, and the gap is closed at the
 * next render or successful cast. The scratch is static, so only one cast can run at a time.
 */
#include "visuals/eMeshDecals.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eReferenced.h"
#include "geometry/ePolygon2.h"
#include "geometry/eTriangleClipper2.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/sprites/eSprite.h"
#include "visuals/eClipMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Visuals {
Core::eConsoleVarFloat r_meshDecalNormalThreshold("r_meshDecalNormalThreshold", 0.0001f,
                                                  "mesh decals: the least normal z of a triangle they cover");
Core::eConsoleVarFloat r_meshDecalFadeThreshold("r_meshDecalFadeThreshold", 0.01f,
                                                "mesh decals: normals turned further away than this fade out");

void RegisterMeshDecalVariables()
{
    r_meshDecalNormalThreshold.Register();
    r_meshDecalFadeThreshold.Register();
}
} // namespace Visuals

namespace {

// Bytes per decal vertex. ProjectMesh addresses the same bytes as eSpriteVertex, so the two sizes
// have to agree.
constexpr int32_t kStride = 36;
constexpr uint32_t kNoNeighbour = eMultiMesh::eAdjacency::kNone;

// One cast's geometry, collected over every mesh of the bone. The arrays
// grow to the size needed and keep their capacity between casts.
struct eMeshDecalScratch
{
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // The part in use; the arrays may be longer, because Reset clears only these counts.
    int32_t vertexCount = 0;
    int32_t indexCount = 0;

    void Reset()
    {
        vertexCount = 0;
        indexCount = 0;
    }
    // Returns n zeroed vertices behind those in use. The pointer lasts until the next call, which
    // may move the array. Zeroing matters because the memory may still hold an earlier cast.
    uint8_t* AllocVertices(int32_t n)
    {
        const size_t need = size_t(vertexCount + n) * kStride;
        if (vertices.size() < need) {
            vertices.reserve(need);
            vertices.resize(need);
        }
        uint8_t* at = vertices.data() + size_t(vertexCount) * kStride;
        std::memset(at, 0, size_t(n) * kStride);
        vertexCount += n;
        return at;
    }
    // Unlike the vertices, these are not cleared: the caller has to write all n.
    uint16_t* AllocIndices(int32_t n)
    {
        const size_t need = size_t(indexCount + n);
        if (indices.size() < need) {
            indices.reserve(need);
            indices.resize(need);
        }
        uint16_t* at = indices.data() + indexCount;
        indexCount += n;
        return at;
    }
};

struct eCastScratch
{
    eMeshDecalScratch decal;
    // The current mesh's vertices, their positions moved into decal space.
    std::vector<uint8_t> copy;
    // One flag per triangle, set once the neighbour walk has met it.
    std::vector<uint8_t> visited;
    TriangleClipper2 clipper;
    ePolygonEdges polygon;
};

eCastScratch& Scratch()
{
    static eCastScratch scratch;
    return scratch;
}

Vector3 ReadPosition(const uint8_t* vertex, const eVertexLayout& layout)
{
    Vector3 p;
    // Copied bytewise, since a vertex is raw bytes at any stride and offset.
    std::memcpy(&p, vertex + layout.position, sizeof p);
    return p;
}

// The unit normal of a triangle from its normalised sides; (0, 0, 1) when degenerate.
Vector3 FaceNormal(const Vector3& a, const Vector3& b, const Vector3& c)
{
    // Compared with squared lengths, so a side of 0.00001 or less counts as none. A degenerate
    // triangle then gets the up normal and passes the facing test.
    constexpr float kTiny = 1e-10f;
    const Vector3 up = Vector3::UnitZ;
    Vector3 ab = b - a, ac = c - a;
    if (ab.LengthSq() <= kTiny || ac.LengthSq() <= kTiny)
        return up;
    Vector3::Normalize(ab, 1.0f);
    Vector3::Normalize(ac, 1.0f);
    // Between unit sides the cross product's length is the sine of their angle, so the next test
    // rejects slivers by shape, whatever their size.
    Vector3 n = Vector3::Cross(ab, ac);
    if (n.LengthSq() <= kTiny)
        return up;
    Vector3::Normalize(n, 1.0f);
    return n;
}

// The mesh's triangles below the end of its furthest sub-mesh.
int32_t TriangleLimit(const eMultiMesh& mesh)
{
    int32_t limit = 0;
    for (const eMultiMesh::eSubMesh& subMesh : mesh.GetSubMeshes())
        if (subMesh.info)
            limit = std::max(limit, subMesh.info->firstTriangle + subMesh.info->triangleCount);
    // Capped by the index buffer, so a triangle number below the limit has its three indices
    // stored.
    return std::min(limit, mesh.GetIndexCount() / 3);
}

// The part of one mesh under the sprite, in decal space, appended to the scratch.
void ProjectMesh(eMultiMesh& mesh, eSprite& sprite, const Matrix34& projection, const Matrix34& inverse)
{
    eCastScratch& scratch = Scratch();
    const int32_t vertexCount = mesh.GetVertexCount();
    const int32_t triangles = TriangleLimit(mesh);
    if (vertexCount <= 0 || triangles <= 0)
        return;
    // Fetched before the index lock below, because the first request builds the table and locks
    // and unlocks the same buffers itself.
    const eMultiMesh::eAdjacency* adjacency = mesh.GetAdjacency();
    eSpriteVertex quad[4];
    sprite.FillVertices(quad, nullptr);
    const uint16_t* indices = mesh.LockIndices(eVideoMesh::LockRead, 0, 0);
    if (!indices)
        return;

    // The decal's quad, counter-clockwise about its centre.
    const Vector2 corners[4] = {{quad[0].position.x, quad[0].position.y},
                                {quad[2].position.x, quad[2].position.y},
                                {quad[3].position.x, quad[3].position.y},
                                {quad[1].position.x, quad[1].position.y}};
    // Corners 0 and 2 lie on a diagonal, so their midpoint is the centre.
    const Vector2 centre = (corners[0] + corners[2]) * 0.5f;
    const Vector2 extent = corners[2] - corners[0];
    // A sprite without area covers nothing (and has no texture scale).
    if (std::fabs(extent.x) < 1e-6f || std::fabs(extent.y) < 1e-6f) {
        mesh.UnlockIndices();
        return;
    }
    scratch.polygon.Build(corners, 4, centre);
    // Taken over the same diagonal as extent, from quad[0] to quad[3], so that dividing one by the
    // other gives texture units per decal unit with the right sign.
    const Vector2 texture{quad[3].u - quad[0].u, quad[3].v - quad[0].v};

    const eVertexLayout layout(mesh, mesh.GetVertexFormat());
    const int32_t stride = layout.stride;
    // Working on a copy leaves the mesh's own vertices untouched. The vertex lock is held only
    // while copying, but the index lock lasts to the end, so every early return from here has to
    // release it.
    scratch.copy.resize(size_t(vertexCount) * size_t(stride));
    {
        const void* from = mesh.LockVertices(eVideoMesh::LockRead, 0, 0);
        if (!from) {
            mesh.UnlockIndices();
            return;
        }
        std::memcpy(scratch.copy.data(), from, scratch.copy.size());
        mesh.UnlockVertices();
    }
    // Only positions change space. The normals stay as the mesh has them and are rotated later,
    // when the fade is worked out.
    for (int32_t v = 0; v < vertexCount; ++v) {
        uint8_t* vertex = scratch.copy.data() + size_t(v) * size_t(stride);
        const Vector3 p = projection.TransformPoint(ReadPosition(vertex, layout));
        std::memcpy(vertex + layout.position, &p, sizeof p);
    }

    ClipMesh::eSource source;
    source.vertices = scratch.copy.data();
    source.vertexCount = vertexCount;
    source.layout = layout;
    source.indices16 = indices;
    source.triangleCount = triangles;
    const float threshold = Visuals::r_meshDecalNormalThreshold.value;
    // Fails on an index beyond the vertex buffer, leaving out unset.
    auto corner = [&](int32_t triangle, int k, Vector3& out) {
        const uint16_t v = indices[size_t(triangle) * 3 + size_t(k)];
        if (v >= vertexCount)
            return false;
        out = ReadPosition(scratch.copy.data() + size_t(v) * size_t(stride), layout);
        return true;
    };
    // The corners are read first and the chain stops at a failure, so FaceNormal gets three valid
    // positions. A normal z at or below the threshold means the triangle is turned away from the
    // decal.
    auto faces = [&](int32_t triangle, Vector3 p[3]) {
        return corner(triangle, 0, p[0]) && corner(triangle, 1, p[1]) && corner(triangle, 2, p[2]) &&
               FaceNormal(p[0], p[1], p[2]).z > threshold;
    };

    // The seed: the highest facing triangle under the centre.
    int32_t seed = -1;
    float seedHeight = 0.0f;
    for (int32_t t = 0; t < triangles; ++t) {
        Vector3 p[3];
        if (!faces(t, p))
            continue;
        // The last two corners are swapped because the test wants clockwise triangles, while a
        // facing one, its normal z positive, runs counter-clockwise in the plane.
        if (!IsPointInTriangle2({p[0].x, p[0].y}, {p[2].x, p[2].y}, {p[1].x, p[1].y}, centre))
            continue;
        const float height = (p[0].z + p[1].z + p[2].z) * 0.33333334f;
        // Height is the mean z of the corners; on a tie the earlier triangle stays.
        if (seed < 0 || height > seedHeight) {
            seed = t;
            seedHeight = height;
        }
    }
    TriangleClipper2& clipper = scratch.clipper;
    clipper.Clear();
    if (seed >= 0) {
        // Called only for triangles that passed faces, so the corner results need no check. The
        // number t goes along as the tag by which each cut piece is traced back to its source.
        auto add = [&](int32_t t) {
            Vector3 p[3];
            corner(t, 0, p[0]);
            corner(t, 1, p[1]);
            corner(t, 2, p[2]);
            clipper.AddTriangle({p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y}, t);
        };
        // Depth first over the facing neighbours; a stack of (triangle, next side).
        std::vector<uint8_t>& visited = scratch.visited;
        visited.assign(size_t(triangles), 0);
        std::vector<std::pair<int32_t, int>> stack;
        add(seed);
        visited[size_t(seed)] = 1;
        stack.push_back({seed, 0});
        // The walk reads three entries for each triangle. With a missing or shorter table the
        // decal is cut from the seed alone.
        const bool haveNeighbours =
            adjacency && adjacency->neighbours.size() >= size_t(triangles) * 3;
        while (haveNeighbours && !stack.empty()) {
            // These refer into the stack, and the push at the end of the loop may move it. The
            // side is therefore advanced while reading the neighbour, and neither name is used
            // after the push.
            auto& [t, side] = stack.back();
            if (side == 3) {
                stack.pop_back();
                continue;
            }
            const uint32_t n = adjacency->neighbours[size_t(t) * 3 + size_t(side++)];
            if (n == kNoNeighbour || n >= uint32_t(triangles) || visited[n])
                continue;
            // Marked before the facing test, so a triangle turned away is examined once and the
            // walk does not pass through it. Facing triangles behind it are reached only by
            // another way round, which keeps the decal on one connected surface.
            visited[n] = 1;
            Vector3 p[3];
            if (!faces(int32_t(n), p))
                continue;
            add(int32_t(n));
            stack.push_back({int32_t(n), 0});
        }
        clipper.Clip(scratch.polygon, TriangleClipper2::KeepInside);
        const size_t points = clipper.Vertices().size();
        const size_t pieces = clipper.Output().size();
        // 16-bit indices can name 65536 points, 0 to 65535. A mesh beyond that, or with nothing
        // under the sprite, adds nothing to the scratch.
        if (pieces > 0 && pieces <= 65536 && points <= 65536) {
            eMeshDecalScratch& out = scratch.decal;
            // Vertices already gathered from the bone's earlier meshes; the new indices are raised
            // by this number at the end.
            const int32_t before = out.vertexCount;
            const int32_t firstIndex = out.indexCount;
            uint8_t* vertices = out.AllocVertices(int32_t(points));
            uint16_t* added = out.AllocIndices(int32_t(pieces) * 3);
            ClipMesh::FillBuffers(vertices, added, eMeshDecalMesh::kFormat, kStride, clipper, source);
            const float fade = Visuals::r_meshDecalFadeThreshold.value;
            for (size_t i = 0; i < points; ++i) {
                eSpriteVertex& v = reinterpret_cast<eSpriteVertex*>(vertices)[i];
                // Texture coordinates run linearly from quad[0]: with u = 0 there, texture.x = 1
                // and extent.x = 64, a vertex at x = 16 gets u = 0.25.
                v.u = quad[0].u + v.position.x * texture.x / extent.x;
                v.v = quad[0].v + v.position.y * texture.y / extent.y;
                v.colour = 0xFFFFFFFFu;
                if (fade > 0.0f) {
                    // Brings the normal into decal space, where z tells how squarely the surface
                    // faces the sprite.
                    Vector3 n = projection.RotateVector(v.normal);
                    Vector3::Normalize(n, 1.0f);
                    float w = 0.0f;
                    if (n.z > fade) {
                        // Rises from 0 at the threshold to 1 when facing fully, then is squared
                        // for a softer edge. With fade = 0.01 and n.z = 0.505, w is 0.495 / 0.99 =
                        // 0.5, squared 0.25, and the alpha byte becomes 63.
                        w = (n.z - fade) / (1.0f - fade);
                        w = std::clamp(w * w, 0.0f, 1.0f);
                    }
                    v.colour = (v.colour & 0x00FFFFFFu) | uint32_t(uint8_t(w * 255.0f)) << 24;
                }
                // Has to come last: the texture coordinates above are computed from the
                // decal-space position.
                v.position = inverse.TransformPoint(v.position);
            }
            // Each piece keeps the winding of the triangle it was cut from,
            // whichever way the cast turns the bone's space, so the decal's
            // front faces are the mesh's own and survive the same culling.
            const std::vector<Vector2>& cut = clipper.Vertices();
            // Twice the signed area; only its sign, the winding, is used.
            auto area = [](const Vector2& a, const Vector2& b, const Vector2& c) {
                return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            };
            for (size_t piece = 0; piece < pieces; ++piece) {
                uint16_t* corners = out.indices.data() + firstIndex + piece * 3;
                const TriangleClipper2::eOutputTriangle& o = clipper.Output()[piece];
                Vector3 p[3];
                // A piece with a negative tag has no source triangle to compare with and keeps its
                // order.
                if (o.tag >= 0 && corner(o.tag, 0, p[0]) && corner(o.tag, 1, p[1]) && corner(o.tag, 2, p[2])) {
                    const float own = area({p[0].x, p[0].y}, {p[1].x, p[1].y}, {p[2].x, p[2].y});
                    const float made = area(cut[o.index[0]], cut[o.index[1]], cut[o.index[2]]);
                    // With own = 8 and made = -2 the signs differ, and exchanging two corners
                    // turns the piece round.
                    if ((own < 0.0f) != (made < 0.0f))
                        std::swap(corners[1], corners[2]);
                }
                // From numbers within this mesh to numbers within the whole cast: with 40 vertices
                // before it, index 3 becomes 43.
                for (int k = 0; k < 3; ++k)
                    corners[k] = uint16_t(corners[k] + before);
            }
        }
    }
    clipper.Clear();
    scratch.copy.clear();
    // Released only now, because corner reads the locked indices up to the last piece.
    mesh.UnlockIndices();
}

} // namespace

// True when the point lies to the right of, or on, each edge, so the corners must run clockwise.
// For (0,0), (0,4), (4,0) and the point (1,1) the products are -4, -8 and -4: inside. The same
// triangle in counter-clockwise order rejects the point at its first edge.
bool IsPointInTriangle2(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& point)
{
    const Vector2* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const Vector2& start = *corners[i];
        const Vector2& end = *corners[(i + 1) % 3];
        const Vector2 e = end - start;
        const Vector2 w = point - start;
        if (e.x * w.y - e.y * w.x > 0.0f)
            return false;
    }
    return true;
}

// ---- mesh

eMeshDecalMesh::eMeshDecalMesh(Render::eMaterial* material)
{
    m_vertexFormat = kFormat;
    m_vertexStride = kStride;
    m_indicesPerPrimitive = 3;
    eSubMesh& subMesh = AddSubMesh();
    subMesh.info->format = kFormat;
    SetSubMeshMaterial(subMesh, material);
    // No material counts as blend mode 0, so it gets flag 4, which modes 4, 6 and 7 go without.
    const int blend = material ? material->GetBlendMode() : 0;
    if (blend != 4 && blend != 6 && blend != 7)
        subMesh.info->flags |= 4;
}

eResource* eMeshDecalMesh::CopyFrom(const eResource& source, int flags)
{
    ePolyMesh::CopyFrom(source, flags);
    const eMeshDecalMesh& mesh = static_cast<const eMeshDecalMesh&>(source);
    // The buffers may be larger than their used part, so a copy needs these counts to append at
    // the right place.
    usedVertices = mesh.usedVertices;
    usedIndices = mesh.usedIndices;
    return this;
}

// Grows the buffer by the shortfall only and returns the new range locked; the caller unlocks it.
// With 100 used, room for 110 and n = 20, it grows by 10 and locks 20 vertices from 100.
void* eMeshDecalMesh::AllocVertices(int32_t n)
{
    if (usedVertices + n > m_vertexCount)
        GrowVertices(usedVertices + n - m_vertexCount, false);
    usedVertices += n;
    return LockVertices(LockWrite, usedVertices - n, n);
}

uint16_t* eMeshDecalMesh::AllocIndices(int32_t n)
{
    if (usedIndices + n > m_indexCount)
        GrowIndices(usedIndices + n - m_indexCount, false);
    usedIndices += n;
    return LockIndices(LockWrite, usedIndices - n, n);
}

// Limits drawing to the indices in use, as the buffer may have room beyond them. Needed after each
// change of usedIndices.
void eMeshDecalMesh::SyncTriangles()
{
    if (!m_subMeshes.empty() && m_subMeshes.front().info) {
        m_subMeshes.front().info->firstTriangle = 0;
        m_subMeshes.front().info->triangleCount = usedIndices / 3;
    }
}

// ---- view

eMeshDecalView::eMeshDecalView(Render::eMaterial* material, int32_t order) : m_order(order)
{
    m_flags = 0;
    SetMesh(new eMeshDecalMesh(material));
}

eMeshDecalMesh* eMeshDecalView::GetDecalMesh() const
{
    // Null when there is no mesh or it is of another kind.
    return dynamic_cast<eMeshDecalMesh*>(GetMesh());
}

eResource* eMeshDecalView::CopyFrom(const eResource& source, int flags)
{
    ePolyView::CopyFrom(source, flags);
    const eMeshDecalView& view = static_cast<const eMeshDecalView&>(source);
    m_entries = view.m_entries;
    m_dirty = view.m_dirty;
    m_order = view.m_order;
    return this;
}

int eMeshDecalView::GetBoundingBox(Box3&, const Matrix34&) const
{
    return BoxNone;
}

void eMeshDecalView::Render(Render::ePipeline* pipeline, const Matrix34& world)
{
    // Compacting first takes removed decals out before drawing; if none are left, nothing is
    // drawn.
    if (m_dirty)
        Compact();
    if (!m_entries.empty() && GetMesh())
        GetMesh()->Render(pipeline, world, false, 12, 0);
}

// Only marks the entry, since moving the buffers is left to Compact. Id 0 is the mark itself, so a
// request for it is ignored.
void eMeshDecalView::RemoveById(uint32_t id)
{
    for (eMeshDecalEntry& entry : m_entries)
        if (entry.id == id && id != 0) {
            entry.id = 0;
            m_dirty = true;
        }
}

// Returns the given id, or 0 when nothing was added. The id must not be 0, or the entry would
// count as removed at once.
uint32_t eMeshDecalView::Cast(uint32_t id, eSprite& sprite, const Matrix34& cast)
{
    eCastScratch& scratch = Scratch();
    scratch.decal.Reset();
    eMeshDecalMesh* mesh = GetDecalMesh();
    if (!m_owner || !mesh)
        return 0;
    Matrix34 inverseCast;
    if (!Matrix34::Invert(inverseCast, cast)) {
        Core::LogWarning("r_mesh_decal", __LINE__,
                         Core::format("Invalid mesh decal matrix, casting on bone '%1%'") % m_owner->GetName());
        return 0;
    }
    Matrix34 projection;
    // Row vectors: a mesh position goes by the bone's matrix to the world, then by the inverse
    // cast into decal space.
    Matrix34::Multiply(projection, m_owner->GetWorldMatrix(), inverseCast);
    const eIntRect& rect = sprite.GetSourceRect();
    // Moves the cast's origin to the middle of the sprite: for a source rectangle of 64 by 32 it
    // lands at (32, 16).
    projection.T += Vector3(0.5f * float(rect.right - rect.left), 0.5f * float(rect.bottom - rect.top), 0.0f);
    Matrix34 inverse;
    // Also needed for the way back to the bone's space, so a bone matrix that cannot be inverted
    // ends the cast here.
    if (!Matrix34::Invert(inverse, projection))
        return 0;

    for (const eBone::eViewEntry& entry : m_owner->GetViews()) {
        if (!entry.view || entry.level != 0 || entry.view->GetType() != TypePoly ||
            entry.view->HasFlag(FlagCommonMesh))
            continue;
        ePolyView* poly = dynamic_cast<ePolyView*>(entry.view);
        if (poly && poly->GetMesh())
            ProjectMesh(*poly->GetMesh(), sprite, projection, inverse);
    }

    const eMeshDecalScratch& out = scratch.decal;
    uint32_t result = 0;
    // Room is made before the entry reads the used counts, because compacting lowers them.
    if (out.indexCount > 0 && MakeRoom(out.vertexCount, out.indexCount)) {
        eMeshDecalEntry entry;
        entry.id = id;
        entry.vertexCount = out.vertexCount;
        // Read before AllocVertices moves the count on, so it names the first new vertex.
        entry.firstVertex = mesh->usedVertices;
        entry.indexCount = out.indexCount;
        entry.firstIndex = mesh->usedIndices;
        m_entries.push_back(entry);
        if (void* vertices = mesh->AllocVertices(out.vertexCount)) {
            std::memcpy(vertices, out.vertices.data(), size_t(out.vertexCount) * kStride);
            mesh->UnlockVertices();
        }
        if (uint16_t* indices = mesh->AllocIndices(out.indexCount)) {
            // From numbers within the cast to numbers within the view's mesh: with firstVertex =
            // 300, index 5 becomes 305.
            for (int32_t i = 0; i < out.indexCount; ++i)
                indices[i] = uint16_t(out.indices[size_t(i)] + entry.firstVertex);
            mesh->UnlockIndices();
        }
        mesh->SyncTriangles();
        result = id;
    }
    scratch.decal.Reset();
    return result;
}

bool eMeshDecalView::MakeRoom(int32_t vertices, int32_t indices)
{
    // A cast bigger than a whole view would wrap the 16-bit indices even
    // after every older entry went: refused, nothing removed.
    if (vertices > eMeshDecalMesh::kMaxVertices || indices > eMeshDecalMesh::kMaxIndices)
        return false;
    eMeshDecalMesh* mesh = GetDecalMesh();
    // How far the new decal would pass the limit; zero or less means it fits. With a limit of
    // 1000, 900 used and 200 wanted, it is 100 over.
    int32_t overVertices = mesh->usedVertices + vertices - eMeshDecalMesh::kMaxVertices;
    int32_t overIndices = mesh->usedIndices + indices - eMeshDecalMesh::kMaxIndices;
    if (overVertices > 0 || overIndices > 0) {
        // Entries already removed still occupy their ranges, so what they will free is counted
        // before a live decal is given up.
        for (const eMeshDecalEntry& entry : m_entries)
            if (entry.id == 0) {
                overVertices -= entry.vertexCount;
                overIndices -= entry.indexCount;
            }
        // Entries stand in the order they were cast, so the oldest go first, until both vertices
        // and indices fit.
        for (eMeshDecalEntry& entry : m_entries) {
            if (overVertices <= 0 && overIndices <= 0)
                break;
            if (entry.id == 0)
                continue;
            entry.id = 0;
            m_dirty = true;
            overVertices -= entry.vertexCount;
            overIndices -= entry.indexCount;
        }
    }
    // The space counted above becomes free only here; the caller appends right after the used
    // part.
    if (m_dirty)
        Compact();
    return true;
}

// Closes the gaps left by removed entries, sliding the live ones down in both buffers and
// correcting their indices and offsets.
void eMeshDecalView::Compact()
{
    m_dirty = false;
    eMeshDecalMesh* mesh = GetDecalMesh();
    if (!mesh)
        return;
    uint8_t* vertices = mesh->usedVertices > 0
                            ? static_cast<uint8_t*>(mesh->LockVertices(eVideoMesh::LockWrite, 0, 0))
                            : nullptr;
    uint16_t* indices = mesh->usedIndices > 0 ? mesh->LockIndices(eVideoMesh::LockWrite, 0, 0) : nullptr;
    // Where the next live entry belongs; never beyond its present place.
    int32_t packedVertex = 0, packedIndex = 0;
    for (eMeshDecalEntry& entry : m_entries) {
        if (entry.id == 0) {
            mesh->usedVertices -= entry.vertexCount;
            mesh->usedIndices -= entry.indexCount;
            continue;
        }
        // Each entry has indices, so one already at packedIndex has no gap before it and stays
        // put. Moves go downwards from front to back, so entries still waiting are not
        // overwritten; an entry may overlap its own new place, hence memmove.
        if (entry.firstIndex != packedIndex && vertices && indices) {
            std::memmove(vertices + size_t(packedVertex) * kStride, vertices + size_t(entry.firstVertex) * kStride,
                         size_t(entry.vertexCount) * kStride);
            // Zero or negative: when a removed decal of 40 vertices stood first, the next one
            // shifts by -40 and its index 45 becomes 5.
            const int32_t shift = packedVertex - entry.firstVertex;
            std::memmove(indices + packedIndex, indices + entry.firstIndex, size_t(entry.indexCount) * 2);
            for (int32_t i = 0; i < entry.indexCount; ++i)
                indices[packedIndex + i] = uint16_t(int32_t(indices[packedIndex + i]) + shift);
            entry.firstVertex = packedVertex;
            entry.firstIndex = packedIndex;
        }
        packedVertex += entry.vertexCount;
        packedIndex += entry.indexCount;
    }
    // Keeps the order of the rest, on which MakeRoom relies to find the oldest.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [](const eMeshDecalEntry& entry) { return entry.id == 0; }),
                    m_entries.end());
    if (indices)
        mesh->UnlockIndices();
    if (vertices)
        mesh->UnlockVertices();
    mesh->SyncTriangles();
}

// ---- pool

eMeshDecalViewPool::~eMeshDecalViewPool()
{
    for (eMeshDecalView* view : m_views)
        view->Release();
}

eResource* eMeshDecalViewPool::CopyFrom(const eResource& source, int flags)
{
    eView::CopyFrom(source, flags);
    const eMeshDecalViewPool& pool = static_cast<const eMeshDecalViewPool&>(source);
    // Carried over so that ids given out by the copy do not repeat those of the decals it took
    // along.
    m_nextId = pool.m_nextId;
    for (eMeshDecalView* view : pool.m_views)
        m_views.push_back(static_cast<eMeshDecalView*>(view->Acquire(AcquireCopy)));
    return this;
}

int eMeshDecalViewPool::GetBoundingBox(Box3&, const Matrix34&) const
{
    return BoxNone;
}

void eMeshDecalViewPool::Render(Render::ePipeline* pipeline, const Matrix34& world)
{
    // The list is sorted by order, so lower orders are drawn first.
    for (eMeshDecalView* view : m_views)
        view->Render(pipeline, world);
}

uint32_t eMeshDecalViewPool::Cast(eSprite& sprite, const Matrix34& cast, int32_t order, bool matchTexture)
{
    Render::eMaterial* material = sprite.GetMaterial();
    eMeshDecalView* target = nullptr;
    for (eMeshDecalView* view : m_views) {
        if (view->GetOrder() != order || !view->GetMesh() || view->GetMesh()->GetSubMeshes().empty())
            continue;
        const Render::eMaterial* own = view->GetMesh()->GetSubMeshes().front().material;
        // Either both materials exist and share the name of texture 0, or they have to be the very
        // same material object.
        const bool same = matchTexture ? own && material &&
                                             Render::MaterialTextureName(*own, 0) ==
                                                 Render::MaterialTextureName(*material, 0)
                                       : own == material;
        if (same) {
            target = view;
            break;
        }
    }
    if (!target) {
        target = new eMeshDecalView(material, order);
        // Inserted before the first greater order: among 0, 2, 2, 5 a new 2 goes in front of the
        // 5, behind its equals.
        const auto at = std::find_if(m_views.begin(), m_views.end(),
                                     [order](const eMeshDecalView* view) { return view->GetOrder() > order; });
        m_views.insert(at, target);
    }
    // The view's cast reads the bone from its owner, so the pool's present bone is passed on
    // first.
    if (target->GetOwner() != m_owner) {
        target->SetOwner(m_owner);
        target->OnOwnerChanged();
    }
    const uint32_t id = m_nextId;
    if (target->Cast(id, sprite, cast) == 0)
        return 0;
    // An id is used up only by a successful cast. After 0xFFFFFFFF comes 1, because 0 means both
    // failure and a removed entry.
    m_nextId = id == 0xFFFFFFFFu ? 1 : id + 1;
    return id;
}

void eMeshDecalViewPool::RemoveById(uint32_t id)
{
    for (eMeshDecalView* view : m_views)
        view->RemoveById(id);
}

// Finds the bone's pool by its type or creates one, so the result is always valid.
eMeshDecalViewPool& eMeshDecalViewPool::GetForBone(eBone& bone)
{
    for (const eBone::eViewEntry& entry : bone.GetViews())
        if (entry.view && entry.view->GetType() == TypeMeshDecalPool)
            return static_cast<eMeshDecalViewPool&>(*entry.view);
    eMeshDecalViewPool* pool = new eMeshDecalViewPool();
    pool->AddRef();
    // The same pool is attached twice, with 0 and with 1; the search above returns the same object
    // from either entry.
    bone.AttachView(pool, 0, 0);
    bone.AttachView(pool, 1, 0);
    return *pool;
}

uint32_t eMeshDecalViewPool::CastOnBone(eBone& bone, eSprite& sprite, const Matrix34& cast, int32_t order,
                                        bool matchTexture)
{
    return GetForBone(bone).Cast(sprite, cast, order, matchTexture);
}

void eMeshDecalViewPool::RemoveFromBone(eBone& bone, uint32_t id)
{
    // A bone without a pool is given an empty one by this call.
    GetForBone(bone).RemoveById(id);
}
