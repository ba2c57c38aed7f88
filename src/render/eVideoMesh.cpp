/*
 * Keeps a mesh's vertices and indices in device buffers, with an optional second copy in processor
 * memory, and draws them as indexed triangles. Counts, stride and format are set first, because
 * the buffer creation computes its sizes from them. When a kept array exists, locks hand out
 * pointers into it and the last unlock uploads the written range; otherwise they go straight to
 * the device buffer. Copies either share buffers by reference count or duplicate them through
 * those same locks. Growing reads the old bytes out, makes a larger buffer and writes them back.
 * Lockers share one vertex lock through a counter in the mesh.
 */
#include "render/eVideoMesh.h"

#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxFormats.h"
#include "render/eRenderDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Direct3D-style lock flags of the lock modes.
uint32_t LockFlags(int mode)
{
    switch (mode) {
    case eVideoMesh::LockRead: return Gfx::LOCK_READONLY;
    case eVideoMesh::LockAppend: return Gfx::LOCK_NOOVERWRITE;
    case eVideoMesh::LockReplace: return Gfx::LOCK_DISCARD;
    // LockWrite ends here: a plain lock, which keeps the old contents and makes no promise about
    // data the device is still using.
    default: return 0;
    }
}

// Usage and pool of both buffers by the mesh flags.
void Placement(uint8_t flags, uint32_t& usage, Gfx::ePool& pool)
{
    const uint32_t dynamicWriteOnly = Gfx::USAGE_DYNAMIC | Gfx::USAGE_WRITEONLY;
    // System memory is tested first, so it decides the pool even when the mesh is dynamic too.
    if (flags & eVideoMesh::SystemMemory) {
        usage = (flags & eVideoMesh::Dynamic) ? dynamicWriteOnly : 0;
        pool = Gfx::POOL_SYSTEMMEM;
    } else if (flags & eVideoMesh::Dynamic) {
        // Direct3D does not allow dynamic buffers in the managed pool, hence the default pool
        // here.
        usage = dynamicWriteOnly;
        pool = Gfx::POOL_DEFAULT;
    } else {
        usage = 0;
        pool = Gfx::POOL_MANAGED;
    }
}

// The whole of a buffer's bytes, read through a lock.
template <class Buffer> std::vector<uint8_t> ReadAll(Buffer* buffer, uint32_t size)
{
    std::vector<uint8_t> bytes;
    void* data = nullptr;
    // A missing buffer, a zero size or a failed lock gives an empty vector, which WriteAll and
    // WriteKept take as nothing to write.
    if (buffer && size && !Gfx::Failed(buffer->Lock(0, size, &data, Gfx::LOCK_READONLY)) && data) {
        bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        buffer->Unlock();
    }
    return bytes;
}

// Writes the bytes at the buffer's start and leaves the rest alone; the buffer must be at least
// that long.
template <class Buffer> void WriteAll(Buffer* buffer, const std::vector<uint8_t>& bytes)
{
    void* data = nullptr;
    if (buffer && !bytes.empty() && !Gfx::Failed(buffer->Lock(0, uint32_t(bytes.size()), &data, 0)) && data) {
        std::memcpy(data, bytes.data(), bytes.size());
        buffer->Unlock();
    }
}

// What the kept array held, at its start.
void WriteKept(std::vector<uint8_t>* kept, const std::vector<uint8_t>& bytes)
{
    if (kept && !bytes.empty())
        std::memcpy(kept->data(), bytes.data(), std::min(kept->size(), bytes.size()));
}

// A lock of the byte range of a kept array (size 0: to its end); null
// outside it, as a buffer's lock would fail. Locks nest: the record holds
// the union of the live locks' ranges, and whether any of them writes.
template <class Lock> void* LockKept(std::vector<uint8_t>& kept, int32_t offset, int32_t size, int mode, Lock& lock)
{
    // A refused lock is not counted, so its caller must not unlock, or it would end someone else's
    // lock early. An offset equal to the array's size is refused too, which means an empty array
    // cannot be locked.
    if (offset < 0 || size < 0 || size_t(offset) >= kept.size())
        return nullptr;
    const size_t length = size ? size_t(size) : kept.size() - size_t(offset);
    if (size_t(offset) + length > kept.size())
        return nullptr;
    const uint32_t begin = uint32_t(offset), end = uint32_t(size_t(offset) + length);
    const bool writes = mode != eVideoMesh::LockRead;
    if (lock.depth++ == 0) {
        lock.offset = begin;
        lock.size = end - begin;
        lock.writes = writes;
    } else {
        // Example: live locks of bytes 0 to 36 and 72 to 108 join to offset 0, size 108. The gap
        // between them is uploaded as well, with the bytes the array holds there.
        const uint32_t low = std::min(lock.offset, begin), high = std::max(lock.offset + lock.size, end);
        lock.offset = low;
        lock.size = high - low;
        lock.writes = lock.writes || writes;
    }
    return kept.data() + offset;
}

// At the last unlock what the write locks may have changed goes on to the
// device buffer, when there is one. An unlock without a lock does nothing.
template <class Buffer, class Lock> void UnlockKept(Buffer* buffer, const std::vector<uint8_t>& kept, Lock& lock)
{
    if (lock.depth == 0 || --lock.depth > 0)
        return;
    void* data = nullptr;
    // Read locks alone upload nothing. The range is checked against the array as it is now, since
    // making the buffer anew replaces the array and may shorten it.
    if (lock.writes && buffer && lock.size && size_t(lock.offset) + lock.size <= kept.size() &&
        !Gfx::Failed(buffer->Lock(lock.offset, lock.size, &data, 0)) && data) {
        std::memcpy(data, kept.data() + lock.offset, lock.size);
        buffer->Unlock();
    }
    lock = Lock();
}

} // namespace

eResource* eMesh::CopyFrom(const eResource& source, int flags)
{
    eResource::CopyFrom(source, flags);
    // A source that is no mesh leaves the counts, stride and format as they were.
    if (const eMesh* mesh = dynamic_cast<const eMesh*>(&source)) {
        m_vertexCount = mesh->m_vertexCount;
        m_indexCount = mesh->m_indexCount;
        m_vertexStride = mesh->m_vertexStride;
        m_indicesPerPrimitive = mesh->m_indicesPerPrimitive;
        m_vertexFormat = mesh->m_vertexFormat;
    }
    return this;
}

int GetVertexSize(uint32_t format)
{
    return int(Gfx::FVFVertexSize(format));
}

// The variable at runs through the vertex as the offset of the next component. For format 0x152
// the position takes 0 to 12, the normal lies at 12, the diffuse colour at 24, the one texture set
// at 28, and the size comes to 36.
eVertexLayout::eVertexLayout(int stride_, uint32_t format_) : format(format_), stride(stride_)
{
    // Components in the order and sizes of the format code: the position
    // with its blend weights, normal, point size, colours, texture sets.
    int at = GetVertexSize(format & Gfx::FVF_POSITION_MASK);
    if (at > 0)
        position = 0;
    auto place = [&](uint32_t bit, uint8_t& offset, int size) {
        if (format & bit) {
            offset = uint8_t(at);
            at += size;
        }
    };
    place(Gfx::FVF_NORMAL, normal, 12);
    // The point size has no offset of its own in the layout, but its four bytes must be counted or
    // everything after it would be misplaced.
    if (format & Gfx::FVF_PSIZE)
        at += 4;
    place(Gfx::FVF_DIFFUSE, diffuse, 4);
    place(Gfx::FVF_SPECULAR, specular, 4);
    const int sets = std::min(int((format & Gfx::FVF_TEXCOUNT_MASK) >> Gfx::FVF_TEXCOUNT_SHIFT), 8);
    for (int set = 0; set < sets; ++set) {
        // Offsets are recorded for the first three sets; later ones still add to the vertex size.
        if (set < 3)
            texture[set] = uint8_t(at);
        static constexpr int kFloats[4] = {2, 3, 4, 1};
        // Two bits per set, from bit 16 up, give its float count: code 0 is two floats, 1 three, 2
        // four, 3 one. Set 1 reads bits 18 and 19; with both clear it takes 8 bytes.
        at += 4 * kFloats[format >> (16 + 2 * set) & 3];
    }
    // The size follows from the format, while the stride is the caller's and is what steps from
    // vertex to vertex.
    vertexSize = uint8_t(at);
}

eVertexLayout::eVertexLayout(const eMesh& mesh, uint32_t format_) : eVertexLayout(mesh.GetVertexStride(), format_) {}

eVideoMesh::eVideoMesh(bool systemMemory, bool dynamic)
{
    m_meshFlags = uint8_t((systemMemory ? SystemMemory : 0) | (dynamic ? Dynamic : 0));
}

eVideoMesh::~eVideoMesh()
{
    ReleaseBuffers();
}

// Gives up this mesh's references only, so copies sharing the buffers or the kept data go on using
// them. Counts, format and flags stay.
void eVideoMesh::ReleaseBuffers()
{
    if (m_vertexBuffer) {
        m_vertexBuffer->Release();
        m_vertexBuffer = nullptr;
    }
    if (m_indexBuffer) {
        m_indexBuffer->Release();
        m_indexBuffer = nullptr;
    }
    m_keptVertices.reset();
    m_keptIndices.reset();
}

// The flags start clear; CopyFrom then brings those of the source.
eResource* eVideoMesh::CreateEmpty() const
{
    return new eVideoMesh(false, false);
}

eResource* eVideoMesh::CopyFrom(const eResource& source, int flags)
{
    // The base goes first, as the buffers made below are sized from the counts and stride it
    // copies.
    eMesh::CopyFrom(source, flags);
    const eVideoMesh* mesh = dynamic_cast<const eVideoMesh*>(&source);
    if (!mesh)
        return this;
    const uint8_t taken = SystemMemory | Dynamic | GeneratedNormals | KeepsCopy;
    // The flags must be taken before any buffer is made: they decide its pool and whether a kept
    // array comes with it. Bits outside the four keep this mesh's own value.
    m_meshFlags = uint8_t((m_meshFlags & ~taken) | (mesh->m_meshFlags & taken));
    if (mesh->m_vertexBuffer) {
        if (flags & CopyVertices) {
            CreateVertexBuffer(CopyVertices);
            const size_t bytes = size_t(m_vertexStride) * size_t(m_vertexCount);
            // Count 0 locks everything. Going through the locks reads the source's kept array if
            // it has one, and fills this mesh's array and device buffer together.
            void* from = const_cast<eVideoMesh*>(mesh)->LockVertices(LockRead, 0, 0);
            void* to = LockVertices(LockWrite, 0, 0);
            if (from && to)
                std::memcpy(to, from, bytes);
            // Each side is unlocked only if its own lock succeeded, keeping the lock depths
            // balanced.
            if (to)
                UnlockVertices();
            if (from)
                const_cast<eVideoMesh*>(mesh)->UnlockVertices();
        } else {
            if (m_vertexBuffer)
                m_vertexBuffer->Release();
            m_vertexBuffer = mesh->m_vertexBuffer;
            // Both meshes now own a reference, so either may be destroyed first.
            m_vertexBuffer->AddRef();
        }
    } else if (m_vertexBuffer) {
        // The copy shares the source's buffers: none there, none here, or
        // the old one would be drawn under the source's count and format.
        m_vertexBuffer->Release();
        m_vertexBuffer = nullptr;
    }
    if (mesh->m_indexBuffer) {
        if (flags & CopyIndices) {
            CreateIndexBuffer(CopyIndices);
            const size_t bytes = 2 * size_t(m_indexCount);
            void* from = const_cast<eVideoMesh*>(mesh)->LockIndices(LockRead, 0, 0);
            void* to = LockIndices(LockWrite, 0, 0);
            if (from && to)
                std::memcpy(to, from, bytes);
            if (to)
                UnlockIndices();
            if (from)
                const_cast<eVideoMesh*>(mesh)->UnlockIndices();
        } else {
            if (m_indexBuffer)
                m_indexBuffer->Release();
            m_indexBuffer = mesh->m_indexBuffer;
            m_indexBuffer->AddRef();
        }
    } else if (m_indexBuffer) {
        m_indexBuffer->Release();
        m_indexBuffer = nullptr;
    }
    // Kept data goes as the buffers go: copied when they are, else shared.
    // (A copy made through the locks above has its own already.)
    auto keep = [](std::shared_ptr<eBytes>& mine, const std::shared_ptr<eBytes>& theirs, bool copy) {
        mine = copy && theirs ? std::make_shared<eBytes>(*theirs) : theirs;
    };
    // What is left for here is sharing, and copying from a source that has kept data but no device
    // buffer.
    if (!(flags & CopyVertices) || !mesh->m_vertexBuffer)
        keep(m_keptVertices, mesh->m_keptVertices, (flags & CopyVertices) != 0);
    if (!(flags & CopyIndices) || !mesh->m_indexBuffer)
        keep(m_keptIndices, mesh->m_keptIndices, (flags & CopyIndices) != 0);
    return this;
}

// The stride is derived from the format, and three indices per primitive match the triangle list
// in Draw. A count of zero makes no buffer of that kind.
void eVideoMesh::Create(uint32_t format, int32_t vertexCount, int32_t indexCount)
{
    m_indicesPerPrimitive = 3;
    m_vertexFormat = format;
    m_vertexStride = GetVertexSize(format);
    m_vertexCount = vertexCount;
    m_indexCount = indexCount;
    if (vertexCount != 0)
        CreateVertexBuffer(CopyVertices);
    if (indexCount != 0)
        CreateIndexBuffer(CopyIndices);
}

// Needs count, stride and format set beforehand. The old contents are not carried over; Reserve
// saves them itself.
void eVideoMesh::CreateVertexBuffer(int flags)
{
    if (!(flags & CopyVertices))
        return;
    if (m_vertexBuffer) {
        m_vertexBuffer->Release();
        m_vertexBuffer = nullptr;
    }
    uint32_t usage = 0;
    Gfx::ePool pool = Gfx::POOL_MANAGED;
    Placement(m_meshFlags, usage, pool);
    // A negative count is taken as zero before the unsigned multiplication. At stride 36, 100
    // vertices need 3600 bytes.
    const uint32_t bytes = uint32_t(m_vertexStride) * uint32_t(std::max(m_vertexCount, 0));
    if (eRenderDevice* device = RenderDevice())
        device->CreateVertexBuffer(bytes, usage, m_vertexFormat, pool, &m_vertexBuffer);
    // The array is made even without a device, so locks still work then. It is a new, zero-filled
    // one rather than the old one resized, because a copy may share the old one.
    if (m_meshFlags & KeepsCopy)
        m_keptVertices = std::make_shared<eBytes>(bytes, uint8_t(0));
    else
        m_keptVertices.reset();
}

void eVideoMesh::CreateIndexBuffer(int flags)
{
    if (!(flags & CopyIndices))
        return;
    if (m_indexBuffer) {
        m_indexBuffer->Release();
        m_indexBuffer = nullptr;
    }
    uint32_t usage = 0;
    Gfx::ePool pool = Gfx::POOL_MANAGED;
    Placement(m_meshFlags, usage, pool);
    // Two bytes per 16-bit index: 36 indices need 72 bytes.
    const uint32_t bytes = 2 * uint32_t(std::max(m_indexCount, 0));
    if (eRenderDevice* device = RenderDevice())
        device->CreateIndexBuffer(bytes, usage, Gfx::FMT_INDEX16, pool, &m_indexBuffer);
    if (m_meshFlags & KeepsCopy)
        m_keptIndices = std::make_shared<eBytes>(bytes, uint8_t(0));
    else
        m_keptIndices.reset();
}

void eVideoMesh::KeepCopy()
{
    if (m_meshFlags & KeepsCopy)
        return;
    m_meshFlags |= KeepsCopy;
    // Without a buffer there is nothing to read and no array is made here; a later
    // CreateVertexBuffer makes one because the flag is now set.
    if (m_vertexBuffer && m_vertexCount > 0)
        m_keptVertices = std::make_shared<eBytes>(
            ReadAll(m_vertexBuffer, uint32_t(m_vertexStride) * uint32_t(m_vertexCount)));
    if (m_indexBuffer && m_indexCount > 0)
        m_keptIndices = std::make_shared<eBytes>(ReadAll(m_indexBuffer, 2 * uint32_t(m_indexCount)));
}

void eVideoMesh::Reserve(int32_t vertexCount, int32_t indexCount)
{
    if (m_indexCount < indexCount) {
        // The bytes are copied out first, as CreateIndexBuffer replaces both the buffer and the
        // kept array. Growing from 6 to 12 indices saves 12 bytes and restores them at the start
        // of 24.
        const std::vector<uint8_t> kept =
            m_keptIndices ? *m_keptIndices : ReadAll(m_indexBuffer, 2 * uint32_t(std::max(m_indexCount, 0)));
        if (m_indexBuffer) {
            m_indexBuffer->Release();
            m_indexBuffer = nullptr;
        }
        // The new count must be in place before the call, which takes its size from it.
        m_indexCount = indexCount;
        CreateIndexBuffer(CopyIndices);
        // Buffer and kept array are restored separately, since this path does not use the locks
        // that would keep them in step.
        WriteAll(m_indexBuffer, kept);
        WriteKept(m_keptIndices.get(), kept);
    }
    if (m_vertexCount < vertexCount) {
        const std::vector<uint8_t> kept =
            m_keptVertices ? *m_keptVertices
                           : ReadAll(m_vertexBuffer, uint32_t(m_vertexStride) * uint32_t(std::max(m_vertexCount, 0)));
        if (m_vertexBuffer) {
            m_vertexBuffer->Release();
            m_vertexBuffer = nullptr;
        }
        // Vertices grow in the same way; stride and format do not change, so the saved bytes still
        // fit vertex for vertex.
        m_vertexCount = vertexCount;
        CreateVertexBuffer(CopyVertices);
        WriteAll(m_vertexBuffer, kept);
        WriteKept(m_keptVertices.get(), kept);
    }
}

void* eVideoMesh::LockVertices(int mode, int32_t firstVertex, int32_t vertexCount)
{
    // Vertex numbers become byte ranges: at stride 36, first 10 and count 4 give offset 360 and
    // size 144. In the kept array the mode matters only as reading or writing.
    if (m_keptVertices)
        return LockKept(*m_keptVertices, firstVertex * m_vertexStride, vertexCount * m_vertexStride, mode,
                        m_keptVertexLock);
    void* data = nullptr;
    if (!m_vertexBuffer ||
        Gfx::Failed(m_vertexBuffer->Lock(uint32_t(firstVertex * m_vertexStride),
                                         uint32_t(vertexCount * m_vertexStride), &data, LockFlags(mode))))
        return nullptr;
    return data;
}

void eVideoMesh::UnlockVertices()
{
    // The choice is made by the same test as in LockVertices, so the kind of storage must not
    // change between lock and unlock.
    if (m_keptVertices) {
        UnlockKept(m_vertexBuffer, *m_keptVertices, m_keptVertexLock);
        return;
    }
    if (m_vertexBuffer)
        m_vertexBuffer->Unlock();
}

uint16_t* eVideoMesh::LockIndices(int mode, int32_t firstIndex, int32_t indexCount)
{
    if (m_keptIndices)
        return static_cast<uint16_t*>(LockKept(*m_keptIndices, firstIndex * 2, indexCount * 2, mode, m_keptIndexLock));
    void* data = nullptr;
    if (!m_indexBuffer ||
        Gfx::Failed(m_indexBuffer->Lock(uint32_t(firstIndex * 2), uint32_t(indexCount * 2), &data, LockFlags(mode))))
        return nullptr;
    return static_cast<uint16_t*>(data);
}

void eVideoMesh::UnlockIndices()
{
    if (m_keptIndices) {
        UnlockKept(m_indexBuffer, *m_keptIndices, m_keptIndexLock);
        return;
    }
    if (m_indexBuffer)
        m_indexBuffer->Unlock();
}

void eVideoMesh::Draw(Render::ePipeline*, const Render::ePrimitiveRange& range)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // The base vertex is set along with the indices, and is added to each index when drawing.
    device->SetIndices(m_indexBuffer, range.baseVertex);
    device->SetStreamSource(m_vertexBuffer, uint32_t(m_vertexStride), 0);
    // The start is given in indices: first primitive 10 begins at index 30. A range with vertex
    // count 0 covers the mesh's whole vertex count.
    device->DrawIndexedPrimitive(Gfx::PT_TRIANGLELIST, uint32_t(range.minVertex),
                                 uint32_t(range.vertexCount != 0 ? range.vertexCount : m_vertexCount),
                                 uint32_t(range.firstPrimitive * m_indicesPerPrimitive),
                                 uint32_t(range.primitiveCount));
}

eVideoMesh::eLocker::eLocker(eVideoMesh& mesh_, uint32_t format_)
    : eVertexLayout(mesh_, format_ ? format_ : mesh_.GetVertexFormat()), mesh(&mesh_)
{
    // The first locker locks; the others share its pointer, and the last
    // one to end unlocks, so the buffer is locked exactly once.
    if (mesh->m_lockCount++ == 0)
        mesh->m_lockerData = static_cast<uint8_t*>(mesh->LockVertices(LockWrite, 0, 0));
    // Null if the lock failed, and the component accessors then return null. The pointer is not
    // refreshed, so the vertex buffer must not be made anew or grown while a locker lives.
    data = mesh->m_lockerData;
    vertexCount = mesh->GetVertexCount();
}

// With mesh left null the destructor unlocks nothing; the caller's memory must outlive the locker.
eVideoMesh::eLocker::eLocker(void* data_, int32_t vertexCount_, const eVertexLayout& layout)
    : eVertexLayout(layout), data(static_cast<uint8_t*>(data_)), vertexCount(vertexCount_)
{
}

eVideoMesh::eLocker::eLocker(const eLocker& other)
    : eVertexLayout(other), mesh(other.mesh), data(other.data), vertexCount(other.vertexCount)
{
    // The copy counts as a locker of its own, or the first of the two to end would unlock under
    // the other.
    if (mesh)
        ++mesh->m_lockCount;
}

eVideoMesh::eLocker::~eLocker()
{
    if (mesh && --mesh->m_lockCount == 0) {
        // After a failed lock there is nothing to unlock, though the count still had to go down.
        if (mesh->m_lockerData)
            mesh->UnlockVertices();
        mesh->m_lockerData = nullptr;
    }
}
