/*
 * Manages what the sub-meshes of a multi-mesh hold: counted references, their place in the group
 * pool, wind and texture state, and the growth of the buffers they share. A copy gets its own
 * materials but shares the info records, skin bones and adjacency by reference. The pool points
 * into the sub-mesh list, so the mesh has to leave it before that list is emptied. Changes are
 * stamped with the scene frame, against which stability is judged. The format helpers at the end
 * give the chunk reader its vertex sizes and offsets.
 */
#include "visuals/eMultiMesh.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eRenderDevice.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshServices.h"

#include <cstring>
#include <vector>

void eMultiMesh::DropSubMesh(eSubMesh& subMesh)
{
    if (subMesh.material)
        subMesh.material->Release();
    if (subMesh.info)
        subMesh.info->Release();
    // This also forgets group and item without telling the pool, so a pooled mesh calls LeavePool
    // first, as the destructor and CopyFrom do.
    subMesh = eSubMesh();
}

void eMultiMesh::eSMInfo::Clear()
{
    format = 0;
    firstTriangle = 0;
    triangleCount = 0;
    flags = 0;
    declaration = 0;
    specular = 0.0f;
    materialName.clear();
    // Swapping with an empty vector frees the memory; clear() would keep the capacity.
    std::vector<uint8_t>().swap(palette);
    firstVertex = 0;
    vertexSpan = 0;
}

// Starts as settled: with 30 stable frames the value is -31, so even at frame 0 the last change
// lies 31 frames back, more than the 30 required.
eMultiMesh::eMultiMesh() : eVideoMesh(false, false), m_lastChange(-1 - Visuals::r_meshGroupStableFrames.value)
{
    m_indicesPerPrimitive = 3;
}

eMultiMesh::~eMultiMesh()
{
    // The pool keeps pointers to the sub-meshes; none may outlive them.
    LeavePool();
    if (m_skinBones)
        m_skinBones->Release();
    for (eSubMesh& subMesh : m_subMeshes)
        DropSubMesh(subMesh);
    if (m_adjacency)
        m_adjacency->Release();
}

eResource* eMultiMesh::CreateEmpty() const
{
    return new eMultiMesh();
}

eResource* eMultiMesh::CopyFrom(const eResource& source, int flags)
{
    eVideoMesh::CopyFrom(source, flags);
    const eMultiMesh* mesh = dynamic_cast<const eMultiMesh*>(&source);
    // From a source that is no multi-mesh only the video mesh part is taken.
    if (!mesh)
        return this;
    // Has to come before the list is cleared below, since LeavePool finds the pooled entries
    // through it.
    LeavePool();
    m_boxMin = mesh->m_boxMin;
    m_boxMax = mesh->m_boxMax;
    SetFlag(FlagMirrored, mesh->HasFlag(FlagMirrored));
    eRefPtr<eISkinBonesShared>::Assign(m_skinBones, mesh->m_skinBones);
    for (eSubMesh& subMesh : m_subMeshes)
        DropSubMesh(subMesh);
    m_subMeshes.clear();
    m_subMeshes.reserve(mesh->m_subMeshes.size());
    for (const eSubMesh& from : mesh->m_subMeshes) {
        // group and item keep their defaults: the copy starts outside the pool even when its
        // source is in it.
        eSubMesh to;
        to.info = from.info;
        if (to.info)
            to.info->AddRef();
        // Materials always copy with option 2: a copy can change its own.
        if (from.material)
            to.material = static_cast<Render::eMaterial*>(from.material->Acquire(eResource::AcquireCopy));
        m_subMeshes.push_back(to);
    }
    // The pooled, settled, texture-offset and main-pass bits are left out because they describe
    // this mesh's own state, not the geometry taken over.
    const uint32_t taken = FlagNormalsDone | FlagWind | FlagAttached | FlagNoVertexColour;
    m_flags = (m_flags & ~taken) | (mesh->m_flags & taken);
    eRefPtr<eAdjacency>::Assign(m_adjacency, mesh->m_adjacency);
    return this;
}

void eMultiMesh::LeavePool()
{
    for (const eSubMesh& subMesh : m_subMeshes) {
        if (subMesh.group) {
            // PoolMesh is handed the whole mesh, so one call at the first pooled entry is enough.
            eGroupMesh::PoolMesh(*this, eGroupMesh::ModeRemove, eGroupMesh::eContext());
            return;
        }
    }
}

eMultiMesh::eSubMesh& eMultiMesh::AddSubMesh()
{
    eSubMesh subMesh;
    subMesh.info = new eSMInfo();
    m_subMeshes.push_back(subMesh);
    // The reference is good only until the list grows again; a further AddSubMesh may move the
    // entries.
    return m_subMeshes.back();
}

void eMultiMesh::SetSubMeshMaterial(eSubMesh& subMesh, Render::eMaterial* material)
{
    eRefPtr<Render::eMaterial>::Assign(subMesh.material, material);
}

void eMultiMesh::SetWind(bool on)
{
    if (HasFlag(FlagPooled))
        eGroupMesh::PoolMesh(*this, eGroupMesh::ModeRemove, eGroupMesh::eContext());
    SetFlag(FlagWind, on);
    const int wanted = on ? Render::eMaterial::VertexWind : Render::eMaterial::VertexPlain;
    for (eSubMesh& subMesh : m_subMeshes)
        if (subMesh.material && subMesh.material->GetVertexType() != wanted)
            Render::SetMaterialDeformation(*subMesh.material, wanted);
}

void eMultiMesh::SetTextureOffset(bool on, float u, float v)
{
    m_textureOffset[0] = u;
    m_textureOffset[1] = v;
    SetFlag(FlagTextureOffset, on);
}

void eMultiMesh::MarkChanged()
{
    m_lastChange = Visuals::SceneFrame();
}

void eMultiMesh::MarkSettled()
{
    m_lastChange = -1 - Visuals::r_meshGroupStableFrames.value;
}

void eMultiMesh::Refresh()
{
    if (m_subMeshes.empty())
        return;
    bool unpooled = false;
    for (eSubMesh& subMesh : m_subMeshes) {
        if (subMesh.material)
            Render::PreloadMaterial(*subMesh.material);
        // One sub-mesh outside the pool is enough to need the mesh's own buffers.
        if (!subMesh.group)
            unpooled = true;
    }
    if (unpooled) {
        Render::Preload::AddVertexBuffer(GetVertexBuffer());
        Render::Preload::AddIndexBuffer(GetIndexBuffer());
    }
}

void eMultiMesh::CheckBlendTex(int)
{
    for (const eSubMesh& subMesh : m_subMeshes)
        if (subMesh.info && (subMesh.info->flags & MeshFile::SubMeshBlendTexture))
            Core::LogWarning("eMultiMesh", __LINE__, "BlendTex technique not supported");
}

namespace {

// The buffer made anew for n more elements, what it held copied to its start.
template <class Lock, class Unlock, class Create>
void Grow(int32_t& count, int32_t n, bool discard, size_t elementBytes, Lock lock, Unlock unlock, Create create)
{
    // n counts the added elements, and discard drops the contents but not the count: 100 vertices
    // grown by 20 make 120 either way. Without discard the first 100 keep their bytes and the
    // other 20 are left for the caller to fill.
    if (n <= 0)
        return;
    const int32_t oldCount = count;
    std::vector<uint8_t> kept;
    if (!discard && oldCount > 0) {
        if (const void* from = lock(eVideoMesh::LockRead, 0, 0)) {
            const uint8_t* bytes = static_cast<const uint8_t*>(from);
            kept.assign(bytes, bytes + size_t(oldCount) * elementBytes);
            unlock();
        }
    }
    // count refers to the mesh's own member and create is given no size, so the new total has to
    // be stored before the buffer is made.
    count = oldCount + n;
    create();
    if (!kept.empty()) {
        if (void* to = lock(eVideoMesh::LockWrite, 0, oldCount)) {
            std::memcpy(to, kept.data(), kept.size());
            unlock();
        }
    }
}

} // namespace

void eMultiMesh::GrowVertices(int32_t n, bool discard)
{
    Grow(
        m_vertexCount, n, discard, size_t(m_vertexStride),
        [this](int mode, int32_t first, int32_t count) { return LockVertices(mode, first, count); },
        [this] { UnlockVertices(); }, [this] { CreateVertexBuffer(CopyVertices); });
}

void eMultiMesh::GrowIndices(int32_t n, bool discard)
{
    Grow(
        m_indexCount, n, discard, 2,
        [this](int mode, int32_t first, int32_t count) { return static_cast<void*>(LockIndices(mode, first, count)); },
        [this] { UnlockIndices(); }, [this] { CreateIndexBuffer(CopyIndices); });
}

void eMultiMesh::ClearToLastSubMesh()
{
    ReleaseBuffers();
    if (!m_subMeshes.empty()) {
        eSubMesh& last = m_subMeshes.back();
        SetSubMeshMaterial(last, nullptr);
        if (last.info)
            last.info->Clear();
        last.group = nullptr;
        last.item = -1;
    }
    m_vertexCount = 0;
    m_indexCount = 0;
}

Matrix34 eMultiMesh::SkinMatrix(size_t i) const
{
    // m_boundBones is empty until BindSkin or RebindSkin has run, so the index is tested against
    // it as well as against the name list.
    eBone* bone = i < m_boundBones.size() ? m_boundBones[i] : nullptr;
    if (!bone || !m_skinBones || i >= m_skinBones->bones.size())
        return Matrix34::Identity;
    Matrix34 out;
    // The bind matrix is the owner's world matrix times the bone's inverse at bind time. While the
    // bone has not moved since, the product is the owner's world matrix again, which carries a
    // vertex from owner space to world space.
    return Matrix34::Multiply(out, m_skinBones->bones[i].bind, bone->GetWorldMatrix());
}

void eMultiMesh::Bad(int line, const std::string& message) const
{
    // The report names the file from the reader's frame on the debug stack.
    Core::RaiseFatalError("eMultiMesh", line, message.c_str());
}

ePolyMesh::ePolyMesh(bool systemMemory)
{
    SetMeshFlags(uint8_t((GetMeshFlags() & ~SystemMemory) | (systemMemory ? SystemMemory : 0)));
}

eResource* ePolyMesh::CreateEmpty() const
{
    return new ePolyMesh((GetMeshFlags() & SystemMemory) != 0);
}

eResource* ePolyMesh::CopyFrom(const eResource& source, int flags)
{
    // m_colourDoubling is not copied, because ReadChunk sets it anew at kBegin.
    return eMultiMesh::CopyFrom(source, flags);
}

void ePolyMesh::WriteChunks(IO::eStream&) {}

namespace Visuals {

int StandardVertexSize(uint32_t format)
{
    return GetVertexSize(format);
}

int PositionPartSize(uint32_t format)
{
    // The position with its blend weights, as the vertex format lays it out.
    return GetVertexSize(format & 0x400E);
}

std::string ChunkName(uint32_t id)
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        // The lowest byte is the first letter: 0x4853454D gives 4D, 45, 53, 48 and so "MESH".
        // Bytes outside printable ASCII become '?', which keeps a damaged id readable in a
        // message.
        const char c = char(id >> (8 * i));
        name += (c >= 32 && c < 127) ? c : '?';
    }
    return name;
}

} // namespace Visuals
