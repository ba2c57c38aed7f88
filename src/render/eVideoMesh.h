// Meshes on the graphics device.
//
// eMesh is the abstract mesh resource: how many vertices and 16-bit indices
// a piece of geometry has room for, how large one vertex is and its vertex
// format. eVideoMesh keeps the geometry in one vertex buffer and one index
// buffer and draws indexed triangle lists; every mesh that reaches the screen
// is one or derives from it. Buffers live in the managed pool (they survive a
// device reset), in system memory when the owner asks, or dynamic in the
// default pool. Locks are served from the buffers' processor copies; a scoped
// eLocker gives typed access to the vertex components through an
// eVertexLayout. Growing keeps what the buffers held.
//
// A mesh whose data the simulation reads (a land patch's meshes) keeps a
// copy of its own in processor memory (KeepCopy): its locks are served from
// that copy, and what a write lock changed goes on to the device buffer at
// the unlock, so the simulation reads the same bytes with a device and
// without one. A mesh read from a file while there is no device keeps its
// data that way too (there is no other copy of it). Copies share the kept
// data as they share the buffers. The drawing thread only; the lock count is
// a plain counter.
#pragma once

#include "io/resource/eResource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Gfx {
class eVertexBuffer;
class eIndexBuffer;
} // namespace Gfx

namespace Render {
class ePipeline;

// The part of a render primitive that says what of a mesh it draws.
struct ePrimitiveRange
{
    int32_t baseVertex = 0;
    int32_t firstPrimitive = 0;
    int32_t primitiveCount = 0;
    int32_t minVertex = 0;
    int32_t vertexCount = 0; // 0: all of the mesh's vertices
};
} // namespace Render

class eMesh : public eResource
{
public:
    eResource* CopyFrom(const eResource& source, int flags) override;
    virtual void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) = 0;

    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetIndexCount() const { return m_indexCount; }
    int32_t GetVertexStride() const { return m_vertexStride; }
    int32_t GetIndicesPerPrimitive() const { return m_indicesPerPrimitive; }
    uint32_t GetVertexFormat() const { return m_vertexFormat; }

protected:
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    int32_t m_vertexStride = 0;
    int32_t m_indicesPerPrimitive = 0;
    uint32_t m_vertexFormat = 0;
};

// The stride of a vertex format's vertices in bytes (0x42: 16, 0x152: 36).
int GetVertexSize(uint32_t format);

// Where each component of a vertex lies; 255 marks an absent component.
struct eVertexLayout
{
    static constexpr uint8_t kAbsent = 255;

    eVertexLayout() = default;
    eVertexLayout(int stride, uint32_t format);
    eVertexLayout(const eMesh& mesh, uint32_t format);

    uint32_t format = 0;
    uint8_t position = kAbsent;
    uint8_t normal = kAbsent;
    uint8_t diffuse = kAbsent;
    uint8_t specular = kAbsent;
    uint8_t texture[3] = {kAbsent, kAbsent, kAbsent};
    uint8_t vertexSize = 0;
    int32_t stride = 0;
};

class eVideoMesh : public eMesh
{
public:
    // Mesh flag bits.
    static constexpr uint8_t SystemMemory = 0x1;
    static constexpr uint8_t Dynamic = 0x2;
    static constexpr uint8_t GeneratedNormals = 0x4; // owned by derived meshes
    static constexpr uint8_t KeepsCopy = 0x8;        // the data is kept in processor memory

    // Copy flags.
    static constexpr int CopyVertices = 0x4;
    static constexpr int CopyIndices = 0x8;

    // Lock modes.
    enum eLockMode
    {
        LockRead = 0,
        LockWrite = 1,
        LockAppend = 2,  // no overwrite of data in use
        LockReplace = 3, // discard the whole contents
    };

    explicit eVideoMesh(bool systemMemory = false, bool dynamic = false);
    ~eVideoMesh() override;

    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) override;
    // Grows either buffer that is smaller than asked, keeping its contents.
    virtual void Reserve(int32_t vertexCount, int32_t indexCount);
    // Null when the buffer cannot be locked.
    virtual void* LockVertices(int mode, int32_t firstVertex, int32_t vertexCount);
    virtual void UnlockVertices();
    virtual uint16_t* LockIndices(int mode, int32_t firstIndex, int32_t indexCount);
    virtual void UnlockIndices();
    // Make the buffer anew (with the copy flag of its kind).
    virtual void CreateVertexBuffer(int flags);
    virtual void CreateIndexBuffer(int flags);

    // Sets the counts and format and makes the buffers that are not empty.
    void Create(uint32_t format, int32_t vertexCount, int32_t indexCount);

    // From now on the mesh keeps its data in processor memory, starting from
    // what its buffers hold; nothing changes for a mesh that keeps it already.
    void KeepCopy();
    bool HasKeptCopy() const { return (m_meshFlags & KeepsCopy) != 0; }
    // The kept data; null when the mesh keeps none (or has none of the kind).
    const uint8_t* GetKeptVertices() const { return m_keptVertices ? m_keptVertices->data() : nullptr; }
    const uint16_t* GetKeptIndices() const
    {
        return m_keptIndices ? reinterpret_cast<const uint16_t*>(m_keptIndices->data()) : nullptr;
    }

    uint8_t GetMeshFlags() const { return m_meshFlags; }
    void SetMeshFlags(uint8_t flags) { m_meshFlags = flags; }
    Gfx::eVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    Gfx::eIndexBuffer* GetIndexBuffer() const { return m_indexBuffer; }
    int32_t GetLockCount() const { return m_lockCount; }

    // Typed access to a mesh's vertices while it lives; lockers nest.
    class eLocker : public eVertexLayout
    {
    public:
        // Format 0: the mesh's own. Locks the whole vertex buffer for writing.
        explicit eLocker(eVideoMesh& mesh, uint32_t format = 0);
        // Over memory of the caller; no mesh.
        eLocker(void* data, int32_t vertexCount, const eVertexLayout& layout);
        eLocker(const eLocker& other);
        eLocker& operator=(const eLocker&) = delete;
        ~eLocker();

        uint8_t* Vertex(int32_t index) const { return data + int64_t(index) * stride; }
        // Component pointers; null when the layout has no such component.
        float* Position(int32_t index) const { return Component<float>(index, position); }
        float* Normal(int32_t index) const { return Component<float>(index, normal); }
        uint32_t* Diffuse(int32_t index) const { return Component<uint32_t>(index, diffuse); }
        uint32_t* Specular(int32_t index) const { return Component<uint32_t>(index, specular); }
        float* Texture(int32_t index, int set) const { return Component<float>(index, texture[set]); }

        eVideoMesh* mesh = nullptr;
        uint8_t* data = nullptr;
        int32_t vertexCount = 0;

    private:
        template <class T> T* Component(int32_t index, uint8_t offset) const
        {
            return offset == kAbsent || !data ? nullptr : reinterpret_cast<T*>(Vertex(index) + offset);
        }
    };

protected:
    // Drops both buffers (meshes that live only while the device does).
    void ReleaseBuffers();

private:
    friend class eLocker;

    uint8_t m_meshFlags = 0;
    Gfx::eVertexBuffer* m_vertexBuffer = nullptr;
    Gfx::eIndexBuffer* m_indexBuffer = nullptr;
    int32_t m_lockCount = 0;
    // The vertices the first live locker locked; later lockers share them.
    uint8_t* m_lockerData = nullptr;

    // The kept data (KeepsCopy), shared by copies that share the buffers;
    // the byte range of each kind's live locks (nested ones joined), uploaded
    // at the last unlock.
    struct eKeptLock
    {
        bool writes = false;
        int32_t depth = 0;
        uint32_t offset = 0, size = 0;
    };
    using eBytes = std::vector<uint8_t>;
    std::shared_ptr<eBytes> m_keptVertices;
    std::shared_ptr<eBytes> m_keptIndices;
    eKeptLock m_keptVertexLock;
    eKeptLock m_keptIndexLock;
};
