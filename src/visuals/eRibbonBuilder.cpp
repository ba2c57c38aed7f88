/*
 * Turns lines of points into flat, textured ribbons and packs them into one mesh. SetSprite picks
 * the picture, AddStrip lays tiles of it along a line, and BuildMesh hands over everything
 * gathered so far. All calls share one static state, in which vertices and indices pile up across
 * strips, and each change of sprite closes a sub-mesh over what was added since the last one. A
 * sprite must be set before a strip, and again after each BuildMesh, which drops it.
 */
#include "visuals/eRibbonBuilder.h"

#include "core/eErrors.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "visuals/eMeshFile.h"
#include "visuals/eMultiMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Visuals {

Core::eConsoleVarFloat r_shapeSpriteScale("r_shapeSpriteScale", 1.0f, "scale of the action visuals' ribbon tiles");

} // namespace Visuals

namespace RibbonBuilder {

namespace {

constexpr float kSame = 0.00001f;
constexpr size_t kMaxVertices = 65536;

struct eState
{
    eSprite* sprite = nullptr; // counted
    std::vector<eVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<eMultiMesh::eSubMesh> subMeshes;
};

eState& State()
{
    static eState state;
    return state;
}

void DropSprite()
{
    eRefPtr<eSprite>::Assign(State().sprite, nullptr);
}

// Only positions meet in the middle; colours and texture coordinates stay apart, so the picture
// may still change at the seam.
void Weld(eVertex& a, eVertex& b)
{
    const float x = (a.x + b.x) * 0.5f, y = (a.y + b.y) * 0.5f, z = (a.z + b.z) * 0.5f;
    a.x = b.x = x;
    a.y = b.y = y;
    a.z = b.z = z;
}

// The four corners of a tile from its start point along the direction.
void MakeQuad(eVertex out[4], const Vector2& d, float length, float width, float tw, float th, const Vector2& start,
              float u, bool centred)
{
    // With a width of 10, a centred tile reaches 5 to each side of the line. Otherwise it starts
    // on the line and reaches 10 to one side: along (1, 0) that is from y to y - 10.
    const float a = centred ? width * 0.5f : 0.0f;
    const float b = centred ? width * 0.5f : width;
    const Vector2 perpendicular(-d.y, d.x);
    const Vector2 p0 = start + perpendicular * a;
    const Vector2 p1 = start - perpendicular * b;
    const Vector2 p2 = p0 + d * length;
    const Vector2 p3 = p1 + d * length;
    // Corners 0 and 1 lie at the tile's start, 2 and 3 at its end. The welds and the index pattern
    // in AddStrip rely on this order. Colours are filled in there.
    out[0] = {p0.x, p0.y, 0.0f, 0, u / tw, width / th};
    out[1] = {p1.x, p1.y, 0.0f, 0, u / tw, 0.0f};
    out[2] = {p2.x, p2.y, 0.0f, 0, (u + length) / tw, width / th};
    out[3] = {p3.x, p3.y, 0.0f, 0, (u + length) / tw, 0.0f};
}

} // namespace

void CloseSubMesh()
{
    eState& state = State();
    // The new sub-mesh begins where the last one ended. If that covered 8 triangles and 16
    // vertices and there are now 42 indices, it gets triangles 8 to 13 and the vertices from 16
    // on.
    int32_t endTriangle = 0, endVertex = 0;
    if (!state.subMeshes.empty()) {
        const eMultiMesh::eSMInfo& last = *state.subMeshes.back().info;
        endTriangle = last.firstTriangle + last.triangleCount;
        endVertex = last.firstVertex + last.vertexSpan;
    }
    const int32_t triangles = int32_t(state.indices.size() / 3);
    // With no new triangles nothing is added, so closing twice or changing sprites without a strip
    // leaves no empty sub-mesh.
    if (triangles == endTriangle)
        return;
    eMultiMesh::eSubMesh subMesh;
    subMesh.info = new eMultiMesh::eSMInfo();
    subMesh.info->format = kVertexFormat;
    subMesh.info->flags = MeshFile::SubMeshNoOption1;
    subMesh.info->firstTriangle = endTriangle;
    subMesh.info->triangleCount = triangles - endTriangle;
    subMesh.info->firstVertex = uint16_t(endVertex);
    subMesh.info->vertexSpan = uint16_t(int32_t(state.vertices.size()) - endVertex);
    if (state.sprite && state.sprite->GetMaterial()) {
        // Materials always copy: the ribbon's material is its own.
        Render::eMaterial* copy =
            static_cast<Render::eMaterial*>(state.sprite->GetMaterial()->Acquire(eResource::AcquireCopy));
        if (copy && copy->GetVertexType() != Render::eMaterial::VertexPlain)
            Render::SetMaterialDeformation(*copy, Render::eMaterial::VertexPlain);
        subMesh.material = copy;
    }
    state.subMeshes.push_back(subMesh);
}

void SetSprite(eSprite* sprite)
{
    // Has to come first: closing takes the material from the sprite that is still set.
    CloseSubMesh();
    eRefPtr<eSprite>::Assign(State().sprite, sprite);
}

void AddStrip(const std::vector<eShapeArea::ePoint>& points, bool centred)
{
    eState& state = State();
    if (!state.sprite || points.size() < 2)
        return;
    const eShapeArea::ePoint& head = points.front();
    const eShapeArea::ePoint& tail = points.back();
    // Judged on the points as given and in all three coordinates, whereas the thinning below
    // ignores z because the ribbon is flat.
    const bool closed = std::fabs(head.x - tail.x) <= kSame && std::fabs(head.y - tail.y) <= kSame &&
                        std::fabs(head.z - tail.z) <= kSame;
    std::vector<eShapeArea::ePoint> kept;
    for (const eShapeArea::ePoint& p : points)
        if (kept.empty() || std::fabs(p.x - kept.back().x) > kSame || std::fabs(p.y - kept.back().y) > kSame)
            kept.push_back(p);
    if (kept.size() < 2)
        return;

    // The sprite's source rectangle sets the tile: 64 by 16 at a scale of 0.5 gives tiles 32 long
    // and 8 wide.
    const eIntRect& source = state.sprite->GetSourceRect();
    const float scale = Visuals::r_shapeSpriteScale.value;
    const float tile = float(source.right - source.left) * scale;
    const float width = float(source.bottom - source.top) * scale;
    // A tile without length would never end a segment.
    if (!(tile > 0.0f))
        return;
    // Without a texture the divisor 1 leaves the coordinates in tile units; the lower bound of 1
    // prevents a division by zero.
    float tw = 1.0f, th = 1.0f;
    if (const Render::eMaterial* material = state.sprite->GetMaterial())
        if (const eSurface* texture = material->GetSurface(0)) {
            tw = float(std::max(texture->GetWidth(), 1));
            th = float(std::max(texture->GetHeight(), 1));
        }

    // Marks where this ribbon begins, so that the welds never reach into an earlier strip.
    const size_t first = state.vertices.size();
    float run = 0.0f;
    bool whole = true;
    for (size_t i = 0; i + 1 < kept.size() && whole; ++i) {
        Vector2 d(kept[i + 1].x - kept[i].x, kept[i + 1].y - kept[i].y);
        float length = 0.0f;
        const float lengthSq = Vector2::Dot(d, d);
        // The limit applies to the squared length, so segments shorter than about 0.0032 keep
        // length 0 and get no tiles, even though their points passed the thinning.
        if (lengthSq <= kSame) {
            d = Vector2(1.0f, 0.0f);
        } else {
            length = std::sqrt(lengthSq);
            d = d * (1.0f / length);
        }
        for (float s = 0.0f; s < length;) {
            // 16-bit indices reach 65,536 vertices: the rest of the line is left out, never wrapped.
            if (state.vertices.size() + 4 > kMaxVertices) {
                Core::LogWarning("RibbonBuilder", __LINE__,
                                 "Ribbon mesh is full (65536 vertices); the rest of the line is not drawn");
                whole = false;
                break;
            }
            // The last tile of a segment is cut to fit: a length of 100 with tiles of 32 gives 32,
            // 32, 32 and 4.
            const float l = std::min(tile, length - s);
            const Vector2 start = Vector2(kept[i].x, kept[i].y) + d * s;
            // The remainder of the distance covered so far carries the pattern across bends: after
            // 100 units of 32-long tiles the next one starts at 4.
            const float u = run - tile * std::trunc(run / tile);
            eVertex quad[4];
            MakeQuad(quad, d, l, width, tw, th, start, u, centred);
            quad[0].colour = quad[1].colour = kept[i].colour;
            quad[2].colour = quad[3].colour = kept[i + 1].colour;
            const size_t n = state.vertices.size();
            state.vertices.insert(state.vertices.end(), quad, quad + 4);
            // Every tile after the ribbon's first meets the one before it.
            if (n > first) {
                // Vertices n - 2 and n - 1 are the end corners of the previous tile. On a straight
                // run they already coincide with the new ones; at a bend the weld closes the gap.
                Weld(state.vertices[n], state.vertices[n - 2]);
                Weld(state.vertices[n + 1], state.vertices[n - 1]);
            }
            // The capacity test keeps n at 65532 or below, so b + 3 still fits into 16 bits.
            const uint16_t b = uint16_t(n);
            state.indices.insert(state.indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2),
                                                       uint16_t(b + 1), uint16_t(b + 3)});
            s += l;
            run += l;
        }
    }
    const size_t last = state.vertices.size();
    // Eight vertices mean at least two tiles; a single one would have its own two ends welded
    // together. A line cut short does not reach its start, so it stays open.
    if (closed && whole && last >= first + 8) {
        Weld(state.vertices[last - 2], state.vertices[first]);
        Weld(state.vertices[last - 1], state.vertices[first + 1]);
    }
}

ePolyMesh* BuildMesh()
{
    // The last sub-mesh still needs the sprite's material, so it is closed before the sprite goes.
    CloseSubMesh();
    DropSprite();
    eState& state = State();
    ePolyMesh* mesh = new ePolyMesh(false);
    mesh->Create(kVertexFormat, int32_t(state.vertices.size()), int32_t(state.indices.size()));
    for (const eMultiMesh::eSubMesh& subMesh : state.subMeshes)
        mesh->GetSubMeshes().push_back(subMesh);
    // With nothing gathered the caller still gets a mesh, only an empty one.
    if (!state.subMeshes.empty()) {
        if (void* to = mesh->LockVertices(eVideoMesh::LockWrite, 0, 0)) {
            std::memcpy(to, state.vertices.data(), state.vertices.size() * sizeof(eVertex));
            mesh->UnlockVertices();
        }
        if (uint16_t* to = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0)) {
            std::memcpy(to, state.indices.data(), state.indices.size() * 2);
            mesh->UnlockIndices();
        }
    }
    // The mesh now has the sub-meshes' infos and materials, so the list is emptied without
    // DropSubMesh. Reset has to call it, because there no mesh took them over.
    state.vertices.clear();
    state.indices.clear();
    state.subMeshes.clear();
    return mesh;
}

const std::vector<eVertex>& Vertices()
{
    // This is the builder's live list: the next strip changes it and BuildMesh empties it.
    return State().vertices;
}

const std::vector<uint16_t>& Indices()
{
    return State().indices;
}

void Reset()
{
    eState& state = State();
    // The sprite is a plain counted pointer, so overwriting the state alone would lose its
    // reference.
    DropSprite();
    for (eMultiMesh::eSubMesh& subMesh : state.subMeshes)
        eMultiMesh::DropSubMesh(subMesh);
    state = eState();
}

void RegisterVariables()
{
    Visuals::r_shapeSpriteScale.Register();
}

} // namespace RibbonBuilder
