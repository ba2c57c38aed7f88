// The group-mesh pool: keys, groups, placement, copies and compaction.
#include "visuals/eGroupMesh.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eCollectState.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eRenderDevice.h"
#include "visuals/eMeshServices.h"
#include "visuals/ePolyView.h"
#include "visuals/ePoolDeclarations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Visuals {

Core::eConsoleVarBool r_meshGroupEnable("r_meshGroupEnable", true, "small static meshes drawn through the group pool");
// The default of 21845 triangles gives 65535 indices, the largest count the 16-bit item fields can
// hold. IsSubMeshPoolable takes up to half of it, so 10922 triangles by default; a value of 0 or 1
// halves to 0 and keeps every sub-mesh out of the pool.
Core::eConsoleVarInt r_meshGroupBatch("r_meshGroupBatch", 21845,
                                      "triangles of a pooled buffer; sub-meshes of up to half of it are pooled");
Core::eConsoleVarInt r_meshGroupStableFrames("r_meshGroupStableFrames", 100,
                                             "scene frames a changed mesh waits before it is pooled again");
Core::eConsoleVarBool r_meshGroupStreams("r_meshGroupStreams", false, "pooled vertices in two streams");
// CreateGroup lays out the two streams by this value, and Route and CopyVertex read it again at
// each copy, so it has to keep its value for as long as a two-stream group lives.
Core::eConsoleVarBool r_meshGroupDupStreams("r_meshGroupDupStreams", false,
                                            "two-stream pools keep whole vertices in the second stream");
Core::eConsoleVarBool r_compressNormals("r_compressNormals", false, "pooled normals packed into four bytes");

void RegisterGroupMeshVariables()
{
    r_meshGroupEnable.Register();
    r_meshGroupBatch.Register();
    r_meshGroupStableFrames.Register();
    r_meshGroupStreams.Register();
    r_meshGroupDupStreams.Register();
    r_compressNormals.Register();
}

namespace {
void PoolBones(eBone& bone, int mode)
{
    eGroupMesh::PoolBoneMeshes(bone, mode);
}
} // namespace

// Until the hook is set here, bone code has no way into this pool, so the variables and the
// declarations are registered ahead of it.
void RegisterMeshModule()
{
    RegisterGroupMeshVariables();
    Render::RegisterPoolDeclarations();
    Bone::Services().poolBoneMeshes = &PoolBones;
}

// Takes the steps of RegisterMeshModule backwards: the hook goes first so that no bone can be
// pooled again while the groups are being deleted, and the declarations go last, after the pools
// that name a declaration kind are released.
void ReleaseMeshModule()
{
    Bone::Services().poolBoneMeshes = nullptr;
    eGroupMesh::ClearGroups();
    Render::UnregisterPoolDeclarations();
}

} // namespace Visuals

namespace eGroupMesh {

namespace {

using Visuals::r_compressNormals;
using Visuals::r_meshGroupDupStreams;
using Visuals::r_meshGroupStreams;

constexpr uint32_t kNormalBit = 0x10;
constexpr uint32_t kDiffuseBit = 0x40;
constexpr uint32_t kSpecularBit = 0x80;
constexpr uint32_t kMaterialOption17 = 0x20000;
constexpr uint32_t kSkyDependent = 0x8;
constexpr int kLayerWater = Render::LayerWater;

// Owns the groups: FindGroup creates them, ClearGroups deletes them. Sub-meshes hold plain
// pointers to them, so a group must not be deleted while one of its items still names a sub-mesh.
eGroupMap g_groups;
// One entry per vertex of the mesh being copied: its number in the buffer.
std::vector<uint16_t> g_remap;

// The count sits in bits 8 to 11 of the format: 0x152 has one set, 0x252 has two. The result can
// be as high as 15, so callers that index the three texture slots also check the set against 3.
int TextureSets(uint32_t format)
{
    return int(format >> 8 & 0xF);
}

// The size of a stream's vertex: the second stream has no position, which
// the vertex-size rule of whole formats does not cover.
int StreamStride(uint32_t format)
{
    return eVertexLayout(0, format).vertexSize;
}

// Decides whether a sub-mesh may be copied, and must pass before FindGroup and PlaceAndCopy run,
// because both read the info and the material without testing them for null.
bool IsSubMeshPoolable(const eMultiMesh& mesh, const eMultiMesh::eSubMesh& subMesh, const eContext& context)
{
    const eMultiMesh::eSMInfo* info = subMesh.info;
    if (!subMesh.material || !info || info->triangleCount <= 0 || context.layer == kLayerWater)
        return false;
    if ((info->flags & MeshFile::SubMeshSkinned) || Render::IsTwoTextureMorphMaterial(*subMesh.material) ||
        Render::IsBumpMaterial(*subMesh.material))
        return false;
    // The first limit follows the raw variable, the second the clamped batch size. The second
    // matters when the variable is set far too high, since a larger sub-mesh would not fit even an
    // empty buffer.
    if (info->triangleCount > Visuals::r_meshGroupBatch.value / 2 || info->triangleCount > BatchSize())
        return false;
    // Only geometry the buffers really hold can be copied.
    const int64_t end = int64_t(info->firstTriangle) + info->triangleCount;
    // The end is computed in 64 bits, so a huge first triangle cannot wrap round and pass the
    // comparison.
    return info->firstTriangle >= 0 && end * 3 <= mesh.GetIndexCount() && mesh.GetVertexBuffer() &&
           mesh.GetIndexBuffer();
}

// Leading components that lie at the same place in both layouts.
int SharedBytes(const eVertexLayout& a, const eVertexLayout& b)
{
    int shared = 0;
    // A component absent from both layouts is skipped without ending the run. One that is present
    // must have the same offset in both and start exactly where the run has got to, so a gap ends
    // it too.
    auto take = [&](uint8_t x, uint8_t y, int size) {
        if (x == eVertexLayout::kAbsent && y == eVertexLayout::kAbsent)
            return true;
        if (x != y || x != shared)
            return false;
        shared += size;
        return true;
    };
    // The position is taken to reach up to the normal, which covers any extra data stored between
    // them; with no normal it is three floats.
    if (!take(a.position, b.position, a.normal != eVertexLayout::kAbsent ? a.normal : 12))
        return shared;
    if (!take(a.normal, b.normal, 12) || !take(a.diffuse, b.diffuse, 4) || !take(a.specular, b.specular, 4))
        return shared;
    for (int set = 0; set < 3; ++set)
        if (!take(a.texture[set], b.texture[set], 8))
            break;
    return std::min(shared, int(std::min(a.vertexSize, b.vertexSize)));
}

// Multiplies each of the four bytes as a fraction of 255 and cuts off the remainder, so no channel
// carries into the next: 255 times 255 stays 255, and 128 times 128 gives 64.
uint32_t MultiplyBytes(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float product = float(a >> shift & 0xFF) * float(b >> shift & 0xFF) / 255.0f;
        out |= uint32_t(product) << shift;
    }
    return out;
}

// Gives one value between -1 and 1 for a whole placed mesh, from its horizontal distance to a
// fixed point. Height plays no part, and a full cycle takes about 628 units, so near neighbours
// get similar values.
float Phase(const Matrix34& world)
{
    const float dx = 10000.0f - world.T.x;
    const float dy = 10000.0f - world.T.y;
    return std::sin(0.01f * std::sqrt(dx * dx + dy * dy));
}

// The element slots of one copied vertex.
struct eTarget
{
    uint8_t* streams[2] = {nullptr, nullptr};
    eVertexLayout layouts[2];
    // Which stream each element goes to (-1: nowhere).
    int position = 0, normal = -1, diffuse = -1, specular = -1;
    int textures[3] = {-1, -1, -1};
    int textureSlots[3] = {0, 1, 2};
    // Whole vertices in stream 1, texture set 0 also in stream 0 (blended materials).
    bool firstSetInStream0 = false;

    // Returns null when the element is routed nowhere, is missing from that stream's layout, or
    // the stream is not locked. Callers test the pointer instead of repeating these three
    // conditions.
    template <class T> T* At(int stream, uint8_t offset) const
    {
        return stream < 0 || offset == eVertexLayout::kAbsent || !streams[stream]
                   ? nullptr
                   : reinterpret_cast<T*>(streams[stream] + offset);
    }
};

// Copies bytes in bulk first and then overwrites the elements that change: position, normal,
// colour, projected texture and wind data. The order matters, as a later bulk copy would put the
// untransformed values back.
void CopyVertex(const eGroup& group, const eMultiMesh& mesh, const eContext& context, const uint8_t* source,
                const eVertexLayout& from, const eTarget& to, const Matrix3& normalMatrix, bool normalMatrixValid)
{
    // With none of these flags the group keeps the mesh's own format and stride. The stride is
    // part of the key, so every source vertex in the group has the size copied here.
    const bool wholeCopy = !(group.flags & (eGroup::Wind | eGroup::CompressedNormals | eGroup::TwoStreams));
    if (wholeCopy) {
        std::memcpy(to.streams[0], source, size_t(to.layouts[0].stride));
    } else if ((group.flags & eGroup::TwoStreams) && r_meshGroupDupStreams.value) {
        std::memcpy(to.streams[1], source, size_t(to.layouts[1].stride));
    } else if (!(group.flags & eGroup::TwoStreams)) {
        std::memcpy(to.streams[0], source, size_t(SharedBytes(from, to.layouts[0])));
    }

    const float* p = reinterpret_cast<const float*>(source + from.position);
    const Vector3 world = context.world.TransformPoint(Vector3(p[0], p[1], p[2]));
    // The position goes to each locked stream whose layout has one. With whole vertices in the
    // second stream that means both, so the two copies agree.
    for (int s = 0; s < 2; ++s)
        if (float* out = to.At<float>(to.streams[s] ? s : -1, to.layouts[s].position))
            std::memcpy(out, &world, 12);

    const bool compressed = (group.flags & eGroup::CompressedNormals) != 0;
    if (from.normal != eVertexLayout::kAbsent && (to.normal >= 0 || compressed)) {
        Vector3 n(0.0f, 0.0f, 1.0f);
        // Meshes with this flag get the fixed normal (0, 0, 1), whatever their vertices hold.
        if (!mesh.HasFlag(eMultiMesh::FlagMainPassOption)) {
            const float* f = reinterpret_cast<const float*>(source + from.normal);
            n = Vector3(f[0], f[1], f[2]);
            // If the world axes cannot be inverted, the normal keeps its source direction and is
            // only normalised.
            if (normalMatrixValid)
                n = n.x * normalMatrix.X + n.y * normalMatrix.Y + n.z * normalMatrix.Z;
            const float length = std::sqrt(Vector3::Dot(n, n));
            // A zero normal stays zero instead of being divided by its length.
            if (length > 0.0f)
                n = n * (1.0f / length);
        }
        // The packed normal uses the specular slot that CreateGroup put in place of the normal. A
        // component of -1 becomes 0, 0 becomes 127 and 1 becomes 255; normalising beforehand keeps
        // the values within a byte. The bytes are stored z, y, x, 255, which puts x in bits 16 to
        // 23 of a little-endian colour.
        if (compressed) {
            auto pack = [](float c) { return uint8_t(int((c * 0.5f + 0.5f) * 255.0f)); };
            if (uint8_t* out = to.At<uint8_t>(0, to.layouts[0].specular)) {
                out[0] = pack(n.z);
                out[1] = pack(n.y);
                out[2] = pack(n.x);
                out[3] = 255;
            }
        } else if (float* out = to.At<float>(to.normal, to.layouts[to.normal].normal)) {
            std::memcpy(out, &n, 12);
        }
    }

    if (to.diffuse >= 0 && from.diffuse != eVertexLayout::kAbsent) {
        uint32_t* out = to.At<uint32_t>(to.diffuse, to.layouts[to.diffuse].diffuse);
        uint32_t sourceColour;
        std::memcpy(&sourceColour, source + from.diffuse, 4);
        uint32_t colour = sourceColour;
        // Colour and alpha are settled separately. For a source of 0x80FFFFFF and a context colour
        // of 0x40FF0000, ReplaceColour alone gives 0x80FF0000, because the source alpha is
        // restored below. MultiplyColour alone gives 0x20FF0000, because the alpha byte is
        // multiplied along with the others.
        if (context.options & eContext::ReplaceColour)
            colour = context.colour;
        else if (context.options & eContext::MultiplyColour)
            colour = MultiplyBytes(sourceColour, context.colour);
        uint32_t alpha = colour >> 24;
        // The alpha options take precedence over what the colour options did to the top byte, and
        // replacing wins over multiplying.
        if (context.options & eContext::ReplaceAlpha)
            alpha = context.colour >> 24;
        else if (context.options & eContext::MultiplyAlpha)
            alpha = uint32_t(float(sourceColour >> 24) * float(context.colour >> 24) / 255.0f);
        else if (context.options & eContext::ReplaceColour)
            alpha = sourceColour >> 24;
        colour = (colour & 0x00FFFFFFu) | alpha << 24;
        if (out)
            std::memcpy(out, &colour, 4);
    }

    // Copies the elements that the bulk copy may have missed because their offset or stream
    // differs in the target.
    if (!wholeCopy) {
        // With compressed normals the specular slot already holds the normal, and the source
        // specular must not overwrite it.
        if (to.specular >= 0 && from.specular != eVertexLayout::kAbsent && !compressed)
            if (uint8_t* out = to.At<uint8_t>(to.specular, to.layouts[to.specular].specular))
                std::memcpy(out, source + from.specular, 4);
        for (int set = 0; set < 3; ++set) {
            const int stream = to.textures[set];
            if (stream < 0 || from.texture[set] == eVertexLayout::kAbsent)
                continue;
            if (float* out = to.At<float>(stream, to.layouts[stream].texture[to.textureSlots[set]]))
                std::memcpy(out, source + from.texture[set], 8);
        }
    }

    if (to.firstSetInStream0 && from.texture[0] != eVertexLayout::kAbsent)
        if (float* out = to.At<float>(0, to.layouts[0].texture[0]))
            std::memcpy(out, source + from.texture[0], 8);

    // Runs after the texture sets are copied, so the projected coordinates replace set 0. The
    // projection takes the world position, not the mesh's own.
    if (context.options & eContext::ProjectTexture) {
        const int stream = to.textures[0];
        if (float* out = to.At<float>(stream, stream >= 0 ? to.layouts[stream].texture[to.textureSlots[0]]
                                                          : eVertexLayout::kAbsent)) {
            Vector3 projected;
            Matrix44::TransformHomogeneous(projected, world, context.projection);
            out[0] = projected.x;
            out[1] = projected.y;
        }
    }

    // Wind groups carry their sway data in the second texture set, replacing what was copied
    // there: the vertex's height in mesh space divided by the scale, and the phase of the whole
    // mesh. A scale of 0 leaves the height undivided.
    if (group.flags & eGroup::Wind) {
        if (float* out = to.At<float>(0, to.layouts[0].texture[1])) {
            out[0] = context.scale != 0.0f ? p[2] / context.scale : p[2];
            out[1] = Phase(context.world);
        }
    }
}

// Where the elements of a source vertex go in the group's streams.
void Route(const eGroup& group, eTarget& target)
{
    target.layouts[0] = eVertexLayout(group.strides[0], group.streamFormats[0]);
    target.layouts[1] = eVertexLayout(group.strides[1], group.streamFormats[1]);
    const bool blended = group.material && group.material->GetBlendMode() != 0;
    const int sets = TextureSets(group.format);
    if (!(group.flags & eGroup::TwoStreams)) {
        target.normal = target.diffuse = target.specular = 0;
        for (int set = 0; set < sets && set < 3; ++set)
            target.textures[set] = 0;
        return;
    }
    target.position = 0;
    if (r_meshGroupDupStreams.value) {
        target.normal = target.diffuse = target.specular = 1;
        for (int set = 0; set < sets && set < 3; ++set)
            target.textures[set] = 1;
        target.firstSetInStream0 = blended && sets > 0;
        return;
    }
    // Specular stays unrouted: the two formats that CreateGroup allows in two streams, 0x152 and
    // 0x252, do not have its bit.
    target.normal = target.diffuse = 1;
    for (int set = 0; set < sets && set < 3; ++set) {
        // A blended material takes set 0 from the stream with the position, so the other sets move
        // down one slot. With two sets, set 0 goes to stream 0 and set 1 to slot 0 of stream 1;
        // when opaque, both go to stream 1 and keep their slots.
        target.textures[set] = (blended && set == 0) ? 0 : 1;
        target.textureSlots[set] = blended && set > 0 ? set - 1 : set;
    }
}

// Copied means the item has its place in a buffer. Moved asks the caller to drop the item and add
// the sub-mesh again. Refused means the indices could not be used, and the sub-mesh leaves the
// group.
enum class ePlacement { Copied, Moved, Refused };

// Renumbers the vertices the sub-mesh uses, finds a buffer with room if the item has none, writes
// the rebased indices to the pool's system copy and transforms the vertices into the locked
// streams. An item that already has a place is rewritten there, which is how a changed mesh is
// refreshed.
ePlacement PlaceAndCopy(eGroup& group, eItem& item, eMultiMesh& mesh, eMultiMesh::eSubMesh& subMesh,
                        const eContext& context)
{
    const eMultiMesh::eSMInfo& info = *subMesh.info;
    const int32_t indexCount = info.triangleCount * 3;
    const int32_t vertexCount = mesh.GetVertexCount();
    const uint16_t* indices = mesh.LockIndices(eVideoMesh::LockRead, 0, 0);
    if (!indices)
        return ePlacement::Refused;
    const uint16_t* first = indices + size_t(info.firstTriangle) * 3;

    // The distinct vertices, numbered in order of first use.
    g_remap.assign(size_t(vertexCount), 0xFFFF);
    int32_t distinct = 0;
    // Source indices 7, 9, 8, 8, 9, 12 become 0, 1, 2, 2, 1, 3 with four distinct vertices. An
    // index past the mesh's vertex count refuses the whole sub-mesh before anything in the pool
    // has changed.
    for (int32_t j = 0; j < indexCount; ++j) {
        if (first[j] >= vertexCount) {
            mesh.UnlockIndices();
            return ePlacement::Refused;
        }
        if (g_remap[first[j]] == 0xFFFF)
            g_remap[first[j]] = uint16_t(distinct++);
    }
    // A copy whose shape changed no longer fits its old place.
    if (item.buffer != eItem::kNoBuffer &&
        (item.indexCount != uint16_t(indexCount) || item.vertexCount != uint16_t(distinct))) {
        mesh.UnlockIndices();
        return ePlacement::Moved;
    }

    bool newPlacement = false;
    if (item.buffer == eItem::kNoBuffer) {
        // Takes the first buffer with enough room, so small sub-meshes can still fill earlier
        // ones. With a batch of 100 the limit is 300 indices: a buffer holding 270 takes 10 more
        // triangles but not 11. Vertices need no limit of their own, as a sub-mesh never uses more
        // distinct vertices than indices.
        const int32_t limit = 3 * BatchSize();
        size_t b = 0;
        while (b < group.buffers.size() && group.buffers[b]->usedIndices + indexCount > limit)
            ++b;
        if (b == group.buffers.size()) {
            ePool* pool = new ePool();
            pool->strides[0] = group.strides[0];
            pool->strides[1] = group.strides[1];
            pool->formats[0] = group.streamFormats[0];
            pool->formats[1] = group.streamFormats[1];
            if (group.flags & eGroup::TwoStreams) {
                // CreateGroup chooses a declaration kind only when the vertex is split between the
                // streams, so a negative kind here marks whole vertices in the second stream.
                pool->duplicated = group.declarationKind < 0;
                pool->declarationKind = group.declarationKind;
            }
            pool->wind = (group.flags & eGroup::Wind) ? 1 : 0;
            group.buffers.push_back(pool);
        }
        ePool& pool = *group.buffers[b];
        item.buffer = uint16_t(b);
        item.firstIndex = uint16_t(pool.usedIndices);
        item.firstVertex = uint16_t(pool.usedVertices);
        item.indexCount = uint16_t(indexCount);
        item.vertexCount = uint16_t(distinct);
        newPlacement = true;
    }
    ePool& pool = *group.buffers[item.buffer];
    if (newPlacement) {
        // The index buffers of the passes belong to the previous contents of the pool, so they are
        // dropped as soon as an item is added.
        pool.ReleasePassBuffers();
        pool.usedIndices += indexCount;
        pool.usedVertices += distinct;
        pool.indexCopy.resize(size_t(pool.usedIndices));
    }
    // Indices count from the start of the pooled buffer, not of the item: with a first vertex of
    // 100, the vertex numbered 2 is written as 102.
    for (int32_t j = 0; j < indexCount; ++j)
        pool.indexCopy[size_t(item.firstIndex) + size_t(j)] = uint16_t(item.firstVertex + g_remap[first[j]]);
    mesh.UnlockIndices();
    // Has to come after the used count is raised, since GrowVertices sizes the buffers by it, and
    // before the lock, since growing replaces them.
    if (pool.usedVertices > pool.allocatedVertices)
        pool.GrowVertices();

    const uint8_t* source = static_cast<const uint8_t*>(mesh.LockVertices(eVideoMesh::LockRead, 0, 0));
    eTarget target;
    Route(group, target);
    void* locked[2] = {nullptr, nullptr};
    for (int s = 0; s < 2; ++s) {
        if (!pool.vertices[s] || !pool.strides[s])
            continue;
        const uint32_t offset = uint32_t(item.firstVertex) * uint32_t(pool.strides[s]);
        const uint32_t size = uint32_t(distinct) * uint32_t(pool.strides[s]);
        if (Gfx::Failed(pool.vertices[s]->Lock(offset, size, &locked[s], 0)))
            locked[s] = nullptr;
    }
    // Vertices are written only if each existing stream could be locked, so the two streams never
    // receive different vertices.
    const bool streamsReady = locked[0] && (!pool.vertices[1] || locked[1]);
    if (source && streamsReady) {
        const eVertexLayout from(mesh.GetVertexStride(), info.format);
        Matrix3 inverse, normalMatrix;
        // Normals are transformed by the transposed inverse of the world axes, which keeps them
        // perpendicular to the surface under uneven scaling.
        const bool valid = Matrix3::Invert(inverse, context.world.Axes());
        if (valid)
            Matrix3::Transpose(normalMatrix, inverse);
        // Goes through the source vertices, not the indices, so a vertex shared by several
        // triangles is transformed once and one the sub-mesh does not use is skipped.
        for (int32_t v = 0; v < vertexCount; ++v) {
            if (g_remap[size_t(v)] == 0xFFFF)
                continue;
            const size_t slot = g_remap[size_t(v)];
            for (int s = 0; s < 2; ++s)
                target.streams[s] = locked[s] ? static_cast<uint8_t*>(locked[s]) + slot * size_t(pool.strides[s])
                                              : nullptr;
            CopyVertex(group, mesh, context, source + size_t(v) * size_t(mesh.GetVertexStride()), from, target,
                       normalMatrix, valid);
        }
    }
    for (int s = 0; s < 2; ++s)
        if (locked[s])
            pool.vertices[s]->Unlock();
    if (source)
        mesh.UnlockVertices();
    return ePlacement::Copied;
}

// Registrations hold the sub-mesh's address: none may outlive its pooling,
// nor match a later sub-mesh that comes to the same address.
void DropRegistrations(eGroup& group, const eMultiMesh::eSubMesh& subMesh)
{
    for (int pass = 0; pass < kPassCount; ++pass) {
        std::erase_if(group.registrations[pass],
                      [&](const eRegistration& registration) { return registration.subMesh == &subMesh; });
        // Entries of the previous lists keep their slot with a null address, while those of the
        // current lists are erased.
        for (eRegistration& registration : group.previous[pass])
            if (registration.subMesh == &subMesh)
                registration.subMesh = nullptr;
    }
}

// Carries out one mode on one sub-mesh and keeps both links in step: the sub-mesh's group and item
// number, and the item's pointer back. ModeAdd also serves to refresh a sub-mesh that is already
// placed.
void ItemOperation(eGroup& group, eMultiMesh& mesh, eMultiMesh::eSubMesh& subMesh, int op, const eContext& context)
{
    if (subMesh.item < 0) {
        // Pending compaction has to run before the new item is appended, because it renumbers the
        // items and frees the room that the new one may use.
        if (group.flags & eGroup::NeedsCompaction)
            Compact(group);
        eItem item;
        item.subMesh = &subMesh;
        group.items.push_back(item);
        subMesh.item = int32_t(group.items.size() - 1);
    }
    eItem& item = group.items[size_t(subMesh.item)];
    if (op == ModeAdd) {
        const ePlacement placement = PlaceAndCopy(group, item, mesh, subMesh, context);
        if (placement == ePlacement::Copied) {
            item.flags &= uint16_t(~eItem::Stale);
            return;
        }
        // The old copy leaves at the next compaction.
        ItemOperation(group, mesh, subMesh, ModeRemove, context);
        // Removing cleared the group pointer, so it is set again before the second try. That try
        // starts with a fresh item that has no buffer, which cannot come back as Moved, so the
        // recursion ends there.
        if (placement == ePlacement::Moved) {
            subMesh.group = &group;
            ItemOperation(group, mesh, subMesh, ModeAdd, context);
        }
    } else if (op == ModeStale) {
        // A stale item keeps its place and its links. A new ModeAdd clears the mark; a compaction
        // that comes first removes the item.
        item.flags |= eItem::Stale;
    } else {
        // The registrations are found by the sub-mesh's address, so they go first. The item itself
        // stays in the list, because erasing it would shift the item numbers stored in other
        // sub-meshes.
        DropRegistrations(group, subMesh);
        item.flags |= eItem::Removed;
        item.subMesh = nullptr;
        subMesh.group = nullptr;
        subMesh.item = -1;
        group.flags |= eGroup::NeedsCompaction;
    }
}

// Builds an empty group from the first sub-mesh that needs it; its buffers come later, in
// PlaceAndCopy. Later sub-meshes with an equal key share the format, flags and layer decided here.
eGroup* CreateGroup(const eMultiMesh& mesh, const eMultiMesh::eSubMesh& subMesh, const eContext& context)
{
    const eMultiMesh::eSMInfo& info = *subMesh.info;
    const bool wind = mesh.HasFlag(eMultiMesh::FlagWind);
    eGroup* group = new eGroup();
    // The group holds this reference until its destructor releases it. The flag and deformation
    // changes below are made on the acquired material.
    group->material = static_cast<Render::eMaterial*>(subMesh.material->Acquire(eResource::AcquireCopy));
    Render::eMaterial& material = *group->material;
    const int blend = material.GetBlendMode();

    // Wind groups get a fixed format with two texture sets, the second for the sway data that
    // CopyVertex writes. If the source has no diffuse colour the bit is taken out, which turns
    // 0x252 into 0x212.
    uint32_t format = wind ? 0x252u : info.format;
    if (!(info.format & kDiffuseBit))
        format &= ~kDiffuseBit;
    int32_t stride = wind ? GetVertexSize(format) : mesh.GetVertexStride();
    group->declarationIndex = (info.flags & MeshFile::SubMeshDeclaration) ? info.declaration : 0;

    group->flags = 0;
    if (blend > 2)
        group->flags |= eGroup::Blended;
    if (wind)
        group->flags |= eGroup::Wind;
    // MakeKey makes the same test, so all sub-meshes of a group agree on this flag.
    if (!(info.flags & MeshFile::SubMeshNoOption1))
        group->flags |= eGroup::NoOption1;
    if (uint32_t(context.colourValue) != Render::CollectState().defaultColour)
        group->flags |= eGroup::ColourValue;
    group->layer = context.layer;
    group->colourValue = uint32_t(context.colourValue);
    group->scale = context.scale;
    group->depthKey = group->StartDepthKey();
    if (wind)
        Render::SetMaterialDeformation(material, Render::eMaterial::VertexWindGlobal);
    material.SetFlags(material.GetFlags() & ~kMaterialOption17);

    // Exchanges the three-float normal for the four-byte specular slot: 0x152 becomes 0x1C2 and
    // each vertex shrinks by 8 bytes. The stride must be computed again, as it no longer matches
    // the mesh's.
    if (!group->declarationIndex && (format & kNormalBit) && r_compressNormals.value && !r_meshGroupStreams.value) {
        material.SetFlags(material.GetFlags() | Render::eMaterial::FlagCompressedNormals);
        group->flags |= eGroup::CompressedNormals;
        format = (format & ~kNormalBit) | kSpecularBit;
        stride = GetVertexSize(format);
    }
    // With no layer given, blend mode 0 ends up in the opaque layer by way of the next test, 1 and
    // 2 in the alpha-test layer, and 3 and above in the alpha layer. A mesh that asks for the
    // alpha-test layer with blend mode 0 is also moved to the opaque one.
    if (group->layer == -1)
        group->layer = blend < 3 ? Render::LayerEntityAlphaTest : Render::LayerAlpha;
    if (group->layer == Render::LayerEntityAlphaTest && blend == 0)
        group->layer = Render::LayerEntityOpaque;

    group->format = format;
    const bool twoStreams = r_meshGroupStreams.value && !wind && (format == 0x152 || format == 0x252) &&
                            Render::CollectState().shaderModel >= 3;
    if (twoStreams) {
        group->flags |= eGroup::TwoStreams;
        const bool blendedLook = blend != 0;
        const int sets = TextureSets(format);
        // Stream 0 holds the position alone, or the position and texture set 0 for a blended
        // material.
        group->streamFormats[0] = blendedLook ? 0x102u : 0x2u;
        if (r_meshGroupDupStreams.value) {
            group->streamFormats[1] = format;
        } else {
            // Takes the position and the set count out of the format and puts back the sets left
            // for stream 1: 0x252 becomes 0x150 when blended and 0x250 when opaque.
            uint32_t rest = format & ~0xFu & ~0xF00u;
            int restSets = blendedLook ? sets - 1 : sets;
            rest |= uint32_t(restSets) << 8;
            group->streamFormats[1] = rest;
            if (blendedLook)
                group->declarationKind = sets == 2 ? int(Render::PoolBlendedTwoSets) : int(Render::PoolBlendedOneSet);
            else
                group->declarationKind = sets == 2 ? int(Render::PoolOpaqueTwoSets) : int(Render::PoolOpaqueOneSet);
        }
        group->strides[0] = StreamStride(group->streamFormats[0]);
        group->strides[1] = StreamStride(group->streamFormats[1]);
    } else {
        group->streamFormats[0] = format;
        group->strides[0] = stride;
    }
    return group;
}

// The key is built from the sub-mesh's own material and the context, not from what CreateGroup
// makes of them, so an unchanged sub-mesh finds its group again.
eGroup* FindGroup(const eMultiMesh& mesh, const eMultiMesh::eSubMesh& subMesh, const eContext& context)
{
    const eKey key = MakeKey(mesh, subMesh, context);
    auto found = g_groups.find(key);
    if (found != g_groups.end())
        return found->second;
    eGroup* group = CreateGroup(mesh, subMesh, context);
    g_groups.emplace(key, group);
    return group;
}

} // namespace

// Orders keys field by field, so two keys count as equal only if all the fields compared here
// match. A new field that must separate groups has to be added here too, or the map would merge
// them.
bool operator<(const eKey& a, const eKey& b)
{
    if (a.packed != b.packed)
        return a.packed < b.packed;
    if (a.stride != b.stride)
        return a.stride < b.stride;
    if (a.format != b.format)
        return a.format < b.format;
    if (a.colourValue != b.colourValue)
        return a.colourValue < b.colourValue;
    if (a.scale != b.scale)
        return a.scale < b.scale;
    for (int i = 0; i < 3; ++i)
        if (a.textures[i] != b.textures[i])
            return a.textures[i] < b.textures[i];
    return a.materialFlags < b.materialFlags;
}

const eGroupMap& Groups()
{
    return g_groups;
}

eGroupMap& MutableGroups()
{
    return g_groups;
}

// The console accepts any number, so the value is limited here, and the buffer limit in
// PlaceAndCopy relies on it.
int BatchSize()
{
    return std::clamp(Visuals::r_meshGroupBatch.value, 1, kMaxBatch);
}

// Collects what sub-meshes must have in common to share buffers. Whatever differs in the key ends
// up in another group, while the world matrix is left out because it is baked into the vertices.
eKey MakeKey(const eMultiMesh& mesh, const eMultiMesh::eSubMesh& subMesh, const eContext& context)
{
    eKey key;
    for (int i = 0; i < 3; ++i)
        key.textures[i] = subMesh.material ? Render::MaterialTextureIdentity(*subMesh.material, i) : 0;
    // Only the low 16 flag bits count, so the option bit 0x20000 that CreateGroup clears on the
    // group's material does not separate groups.
    key.materialFlags = subMesh.material ? subMesh.material->GetFlags() & 0xFFFF : 0;
    key.colourValue = uint32_t(context.colourValue);
    key.scale = context.scale;
    key.format = subMesh.info ? subMesh.info->format : 0;
    const bool noOption1 = subMesh.info && !(subMesh.info->flags & MeshFile::SubMeshNoOption1);
    // From the top: eight option bits from bit 18, eight layer bits from bit 10, one flag bit each
    // at 9 and 8, and the low byte of the stride. Layer -1 with stride 36 and nothing else set
    // gives 0x3FC24. Strides above 255 lose their upper bits here, but the full stride is compared
    // as well.
    key.packed = (context.options & 0xFF) << 18 | (uint32_t(context.layer) & 0xFF) << 10 | (noOption1 ? 1u : 0u) << 9 |
                 (mesh.HasFlag(eMultiMesh::FlagWind) ? 1u : 0u) << 8 | (uint32_t(mesh.GetVertexStride()) & 0xFF);
    key.stride = mesh.GetVertexStride();
    return key;
}

// Returns the number of views whose mesh is pooled afterwards, so a removal that succeeds adds
// nothing. The context is filled in only for ModeAdd; the other modes do not place or copy
// anything.
int PoolBoneMeshes(eBone& bone, int mode)
{
    if (!Visuals::r_meshGroupEnable.value)
        return 0;
    std::vector<ePolyView*> views;
    ePolyView::CollectPoolViews(bone, views, eView::TypePoly);
    int pooled = 0;
    for (ePolyView* view : views) {
        eMultiMesh* mesh = view->GetMesh();
        if (!mesh)
            continue;
        eContext context;
        if (mode == ModeAdd) {
            mesh->MarkSettled();
            view->SyncChangeCounter();
            context = PoolContext(*view);
        }
        PoolMesh(*mesh, mode, context);
        if (mesh->HasFlag(eMultiMesh::FlagPooled))
            ++pooled;
    }
    return pooled;
}

// A view without an owner keeps the context's default world matrix and colour value.
eContext PoolContext(ePolyView& view)
{
    eContext context;
    if (eBone* owner = view.GetOwner()) {
        context.world = owner->GetWorldMatrix();
        context.colourValue = int32_t(owner->GetTintColor());
    }
    context.scale = Render::CollectState().scale;
    context.layer = view.GetLayer();
    return context;
}

void PoolMesh(eMultiMesh& mesh, int mode, const eContext& context)
{
    bool pooled = false;
    for (eMultiMesh::eSubMesh& subMesh : mesh.GetSubMeshes()) {
        if (mode == ModeAdd) {
            // While the scene is running, only sub-meshes already in a group are refreshed, unless
            // the context allows new ones.
            const bool candidate = subMesh.group || (context.options & eContext::AddWhileRunning) ||
                                   !Visuals::IsSceneRunning();
            if (!candidate || !IsSubMeshPoolable(mesh, subMesh, context))
                continue;
            eGroup* group = FindGroup(mesh, subMesh, context);
            // The key no longer leads to the group the sub-mesh is in, for example after a change
            // of texture. It leaves the old group and is not placed in the new one during this
            // call.
            if (subMesh.group && subMesh.group != group) {
                ItemOperation(*subMesh.group, mesh, subMesh, ModeRemove, context);
                continue;
            }
            subMesh.group = group;
            ItemOperation(*group, mesh, subMesh, ModeAdd, context);
            // The pointer is read again because a refused placement clears it inside
            // ItemOperation.
            pooled = pooled || subMesh.group != nullptr;
        } else if (subMesh.group) {
            ItemOperation(*subMesh.group, mesh, subMesh, mode, context);
            pooled = pooled || (mode == ModeStale);
        }
    }
    mesh.SetFlag(eMultiMesh::FlagPooled, pooled);
}

// Queues each pooled sub-mesh of the mesh in its group's list for every pass that the mode bits
// select. Sub-meshes without a group are skipped.
void RegisterPooled(eMultiMesh& mesh, uint32_t modeBits, uint16_t depthKey)
{
    const Render::eCollectState& state = Render::CollectState();
    // The low bits choose the kind of pass, and the high four bits choose which of the main
    // passes. 0x5 selects passes 0 and 2; 0x14 has an extra of 16, which matches pass 4 instead of
    // pass 2.
    const uint32_t extra = modeBits & 0xF0;
    for (eMultiMesh::eSubMesh& subMesh : mesh.GetSubMeshes()) {
        eGroup* group = subMesh.group;
        if (!group)
            continue;
        for (int pass = 0; pass < kPassCount; ++pass) {
            bool wanted = false;
            if (pass == 0)
                wanted = modeBits & 0x1;
            else if (pass == 1)
                wanted = modeBits & 0x2;
            else if (pass == 3)
                wanted = modeBits & 0x8;
            else if (pass == 2)
                wanted = (modeBits & 0x4) && extra == 0;
            else
                wanted = (modeBits & 0x4) && extra == uint32_t(pass - 3) * 16;
            if (!wanted)
                continue;
            eRegistration registration;
            registration.subMesh = &subMesh;
            registration.depthKey = depthKey;
            const bool main = pass == 2 || pass >= 4;
            if (main && state.lights && state.lights[0] > 0) {
                registration.lights = state.lights;
                registration.lightHash = state.lightHash;
            }
            group->registrations[pass].push_back(registration);
        }
        // A blended group keeps the largest depth key of its registered meshes, any other the
        // smallest: after 10, 40 and 25, a start value that does not reach past them leaves 40 or
        // 10.
        if (group->flags & eGroup::Blended)
            group->depthKey = std::max(group->depthKey, depthKey);
        else
            group->depthKey = std::min(group->depthKey, depthKey);
    }
}

// Drops removed and stale items and closes the gaps by sliding the remaining ones down inside
// their own buffer. Item numbers, first vertices and first indices all change, so none of them may
// be held across this call.
void Compact(eGroup& group)
{
    group.flags &= ~eGroup::NeedsCompaction;
    for (eItem& item : group.items) {
        if ((item.flags & eItem::Stale) && !(item.flags & eItem::Removed)) {
            if (item.subMesh) {
                DropRegistrations(group, *item.subMesh);
                item.subMesh->group = nullptr;
                item.subMesh->item = -1;
            }
            item.subMesh = nullptr;
            item.flags |= eItem::Removed;
        }
    }
    std::vector<eItem> kept;
    for (size_t b = 0; b < group.buffers.size(); ++b) {
        ePool& pool = *group.buffers[b];
        uint8_t* data[2] = {nullptr, nullptr};
        for (int s = 0; s < 2; ++s) {
            void* locked = nullptr;
            if (pool.vertices[s] && !Gfx::Failed(pool.vertices[s]->Lock(0, 0, &locked, 0)))
                data[s] = static_cast<uint8_t*>(locked);
        }
        int32_t vertexCursor = 0;
        int32_t indexCursor = 0;
        for (const eItem& old : group.items) {
            if (old.buffer != b || (old.flags & eItem::Removed) || !old.subMesh)
                continue;
            eItem item = old;
            const int32_t vertexShift = int32_t(item.firstVertex) - vertexCursor;
            // Items of a buffer are listed in the order of their vertices, since new ones are
            // added at the end of both, so data only ever moves down and never over an item still
            // to be moved. The old and new range of one item can overlap, hence memmove.
            if (vertexShift != 0)
                for (int s = 0; s < 2; ++s)
                    if (data[s])
                        std::memmove(data[s] + size_t(vertexCursor) * size_t(pool.strides[s]),
                                     data[s] + size_t(item.firstVertex) * size_t(pool.strides[s]),
                                     size_t(item.vertexCount) * size_t(pool.strides[s]));
            // Every index drops by the same shift as its vertices: if a removed item of 4 vertices
            // came first, index 6 becomes 2. Writing never gets ahead of reading, so the copy can
            // be done in place.
            for (int32_t j = 0; j < item.indexCount; ++j)
                pool.indexCopy[size_t(indexCursor + j)] =
                    uint16_t(pool.indexCopy[size_t(item.firstIndex) + size_t(j)] - vertexShift);
            item.firstVertex = uint16_t(vertexCursor);
            item.firstIndex = uint16_t(indexCursor);
            vertexCursor += item.vertexCount;
            indexCursor += item.indexCount;
            kept.push_back(item);
        }
        for (int s = 0; s < 2; ++s)
            if (data[s])
                pool.vertices[s]->Unlock();
        pool.usedVertices = vertexCursor;
        pool.usedIndices = indexCursor;
        pool.indexCopy.resize(size_t(indexCursor));
        pool.ReleasePassBuffers();
        // An emptied pool gives up its vertex buffers but stays in the list, because items refer
        // to their buffer by its position there.
        if (vertexCursor == 0)
            pool.ReleaseVertexBuffers();
    }
    group.items = std::move(kept);
    // The filter above kept only items with a sub-mesh, so the pointer can be used without a test.
    for (size_t i = 0; i < group.items.size(); ++i)
        group.items[i].subMesh->item = int32_t(i);
}

void PreloadGroups()
{
    for (auto& [key, group] : g_groups)
        for (ePool* pool : group->buffers)
            for (Gfx::eVertexBuffer* buffer : pool->vertices)
                if (buffer && pool->usedVertices > 0)
                    Render::Preload::AddVertexBuffer(buffer);
}

// Builds a new map because the keys of an existing one cannot be changed. The groups themselves
// are only handed over, so the pointers held by sub-meshes stay valid.
void RekeyGroups()
{
    eGroupMap rekeyed;
    for (auto& [key, group] : g_groups) {
        eKey next = key;
        // Only groups whose material has this flag get a fresh texture identity and material
        // flags; the others keep their key.
        if (group->material && (group->material->GetFlags() & kSkyDependent)) {
            for (int i = 0; i < 3; ++i)
                next.textures[i] = Render::MaterialTextureIdentity(*group->material, i);
            next.materialFlags = group->material->GetFlags() & 0xFFFF;
        }
        // Two groups that now look alike stay apart: the later one keeps its old key.
        if (!rekeyed.emplace(next, group).second)
            rekeyed.emplace(key, group);
    }
    g_groups = std::move(rekeyed);
}

void ClearGroups()
{
    for (auto& [key, group] : g_groups) {
        // Meshes that outlive the pool must not keep pointing into it.
        for (eItem& item : group->items) {
            if (item.subMesh) {
                item.subMesh->group = nullptr;
                item.subMesh->item = -1;
            }
        }
        delete group;
    }
    g_groups.clear();
}

eGroup::~eGroup()
{
    if (material)
        material->Release();
    for (ePool* pool : buffers)
        pool->Release();
}

// Pools hold plain triangle lists, matching the three indices per triangle that PlaceAndCopy
// counts.
ePool::ePool()
{
    m_indicesPerPrimitive = 3;
}

ePool::~ePool()
{
    ReleasePassBuffers();
    ReleaseVertexBuffers();
}

// A buffer still locked is unlocked before its release. Each pass is then reset to its initial
// state, so a second call finds nothing to release.
void ePool::ReleasePassBuffers()
{
    for (ePass& pass : passes) {
        if (pass.indices) {
            if (pass.locked)
                pass.indices->Unlock();
            pass.indices->Release();
        }
        pass = ePass();
    }
}

void ePool::ReleaseVertexBuffers()
{
    for (Gfx::eVertexBuffer*& buffer : vertices) {
        if (buffer)
            buffer->Release();
        buffer = nullptr;
    }
    // With the count at zero, the next item placed in this pool makes PlaceAndCopy call
    // GrowVertices for new buffers.
    allocatedVertices = 0;
}

// Replaces the buffer of each stream in use with one for exactly the used vertices and carries the
// old contents over. With 100 vertices allocated, 130 used and a stride of 36, it creates 4680
// bytes and copies 3600; the caller fills the rest.
void ePool::GrowVertices()
{
    eRenderDevice* device = RenderDevice();
    for (int s = 0; s < 2; ++s) {
        // A stride of 0 marks a stream the group does not use.
        if (!strides[s])
            continue;
        Gfx::eVertexBuffer* grown = nullptr;
        if (device)
            device->CreateVertexBuffer(uint32_t(usedVertices) * uint32_t(strides[s]), 0, formats[s],
                                       Gfx::POOL_MANAGED, &grown);
        if (grown && vertices[s] && allocatedVertices > 0) {
            void* from = nullptr;
            void* to = nullptr;
            const uint32_t bytes = uint32_t(allocatedVertices) * uint32_t(strides[s]);
            if (!Gfx::Failed(vertices[s]->Lock(0, bytes, &from, Gfx::LOCK_READONLY))) {
                if (!Gfx::Failed(grown->Lock(0, bytes, &to, 0))) {
                    std::memcpy(to, from, bytes);
                    grown->Unlock();
                }
                vertices[s]->Unlock();
            }
        }
        if (vertices[s])
            vertices[s]->Release();
        // When creation fails this becomes null, which PlaceAndCopy, Compact and PreloadGroups
        // test for before they use a buffer.
        vertices[s] = grown;
    }
    allocatedVertices = usedVertices;
}

} // namespace eGroupMesh
