// Video meshes over the recording device: buffers, placement, growth, locks,
// copies and the draw call; and one draw on the real headless device.
#include "HeadlessDevice.h"

#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "render/eRenderDevice.h"
#include "render/eVideoMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Checks video meshes from outside: the tests create, lock, grow, copy and draw them, then compare
// what the device's buffers hold, which calls were logged and what the mesh reports of itself. The
// fixture makes a render device over a recording device the current one before each test, since a
// mesh is never handed a device and one test takes it away again to run on kept copies alone. Data
// is read back through a mesh lock or, where the mesh keeps its own copy, straight from the device
// buffer. The last test works without the fixture and reads pixels from a headless device.
class VideoMeshes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wrapper = std::make_unique<eRenderDevice>(&device, nullptr);
        SetRenderDevice(wrapper.get());
    }
    void TearDown() override
    {
        // The global pointer is cleared before the wrapper it points to is destroyed, so nothing
        // can reach a dead render device through it.
        SetRenderDevice(nullptr);
        wrapper.reset();
    }

    // Asks the device buffer itself, so the tests compare what was really created and not what the
    // mesh says about it. The buffer must not be null.
    static Gfx::eBufferDesc Describe(Gfx::eVertexBuffer* buffer)
    {
        Gfx::eBufferDesc desc{};
        buffer->GetDesc(&desc);
        return desc;
    }
    static Gfx::eBufferDesc Describe(Gfx::eIndexBuffer* buffer)
    {
        Gfx::eBufferDesc desc{};
        buffer->GetDesc(&desc);
        return desc;
    }

    // Declared before the wrapper, which holds its address: members are destroyed in reverse
    // order, so the device outlives the wrapper even if TearDown did not reset it.
    Gfx::eRecordingDevice device;
    std::unique_ptr<eRenderDevice> wrapper;
};

using Mesh = eRefPtr<eVideoMesh>;
// The returned pointer owns the mesh, so no test deletes one by hand. The defaults give a mesh in
// the managed pool with no usage flags, as the pool cases below show.
Mesh MakeMesh(bool systemMemory = false, bool dynamic = false)
{
    return Mesh::Adopt(new eVideoMesh(systemMemory, dynamic));
}

TEST_F(VideoMeshes, VertexSizesAndLayouts)
{
    EXPECT_EQ(GetVertexSize(0x42), 16);
    EXPECT_EQ(GetVertexSize(0x152), 36);
    EXPECT_EQ(GetVertexSize(0x112), 32);
    // Position 12, two colours of 4 and two texture sets of 8 make 36: the size of 0x152, but with
    // another layout.
    EXPECT_EQ(GetVertexSize(0x2C2), 12 + 4 + 4 + 16);

    struct Case
    {
        uint32_t format;
        uint8_t position, normal, diffuse, specular, tex0, tex1, tex2, size;
    };
    // An element the format lacks gets this marker and not 0, since 0 is a real offset: in the
    // last row the colour itself sits there.
    constexpr uint8_t no = eVertexLayout::kAbsent;
    // Offsets are the running sum of the element sizes. 0x152 has 12 bytes of position, 12 of
    // normal, 4 of diffuse and 8 of texture set, so they begin at 0, 12, 24 and 28 and end at 36.
    // A blend weight adds 4 bytes after the position and shifts the rest: in 0x316 the normal
    // moves to 16, and the three sets at 28, 36 and 44 end at 52.
    const Case cases[] = {
        {0x152, 0, 12, 24, no, 28, no, no, 36},
        {0x42, 0, no, 12, no, no, no, no, 16},
        {0x2C2, 0, no, 12, 16, 20, 28, no, 36},
        {0x316, 0, 16, no, no, 28, 36, 44, 52}, // one blend weight, three texture sets
        {0x18, 0, 20, no, no, no, no, no, 32},  // five-float positions
        {0x15A, 0, 24, 36, no, 40, no, no, 48}, // three blend weights
        {0x1CE, 0, no, 32, 36, 40, no, no, 48}, // five blend weights
        {0x44, 0, no, 16, no, no, no, no, 20},  // pre-transformed
        {0x4152, 0, 16, 28, no, 32, no, no, 40}, // position with w
        {0x60, no, no, 4, no, no, no, no, 8},   // a point size before the colour
        {0x10142, 0, no, 12, no, 16, no, no, 28}, // a first set of three floats
        {0x40, no, no, 0, no, no, no, no, 4},
    };
    for (const Case& c : cases) {
        // The stride is given apart from the format, and 64 is larger than every size in the
        // table, so a layout that confused the two would show.
        const eVertexLayout layout(64, c.format);
        EXPECT_EQ(layout.position, c.position) << std::hex << c.format;
        EXPECT_EQ(layout.normal, c.normal) << std::hex << c.format;
        EXPECT_EQ(layout.diffuse, c.diffuse) << std::hex << c.format;
        EXPECT_EQ(layout.specular, c.specular) << std::hex << c.format;
        EXPECT_EQ(layout.texture[0], c.tex0) << std::hex << c.format;
        EXPECT_EQ(layout.texture[1], c.tex1) << std::hex << c.format;
        EXPECT_EQ(layout.texture[2], c.tex2) << std::hex << c.format;
        EXPECT_EQ(layout.vertexSize, c.size) << std::hex << c.format;
        EXPECT_EQ(layout.stride, 64);
    }
}

TEST_F(VideoMeshes, CreateMakesBuffersInTheirPools)
{
    Mesh lines = MakeMesh();
    // An index count of 0 makes no index buffer at all, so its getter answers null. The ten
    // vertices of 16 bytes need 160.
    lines->Create(0x42, 10, 0);
    EXPECT_EQ(lines->GetVertexStride(), 16);
    EXPECT_EQ(lines->GetIndicesPerPrimitive(), 3);
    ASSERT_NE(lines->GetVertexBuffer(), nullptr);
    EXPECT_EQ(Describe(lines->GetVertexBuffer()).Size, 160u);
    EXPECT_EQ(lines->GetIndexBuffer(), nullptr);

    struct Case
    {
        bool system, dynamic;
        Gfx::ePool pool;
        uint32_t usage;
    };
    // The system flag decides for system memory whatever the other flag says; without it, the
    // dynamic flag moves the mesh from the managed to the default pool. The usage follows the
    // dynamic flag alone.
    const Case cases[] = {
        {false, false, Gfx::POOL_MANAGED, 0},
        {true, false, Gfx::POOL_SYSTEMMEM, 0},
        {true, true, Gfx::POOL_SYSTEMMEM, 0x208},
        {false, true, Gfx::POOL_DEFAULT, 0x208},
    };
    for (const Case& c : cases) {
        Mesh mesh = MakeMesh(c.system, c.dynamic);
        mesh->Create(0x152, 4, 6);
        EXPECT_EQ(mesh->GetVertexStride(), 36);
        const Gfx::eBufferDesc vb = Describe(mesh->GetVertexBuffer());
        const Gfx::eBufferDesc ib = Describe(mesh->GetIndexBuffer());
        EXPECT_EQ(vb.Pool, c.pool);
        EXPECT_EQ(vb.Usage, c.usage);
        EXPECT_EQ(ib.Pool, c.pool);
        EXPECT_EQ(ib.Usage, c.usage);
        // Six 16-bit indices take 12 bytes, and four vertices of 36 bytes take 144.
        EXPECT_EQ(ib.Size, 12u);
        EXPECT_EQ(ib.Format, Gfx::FMT_INDEX16);
        EXPECT_EQ(vb.Size, 144u);
    }
}

TEST_F(VideoMeshes, ReserveGrowsOnlyWhatIsTooSmallAndKeepsContents)
{
    Mesh mesh = MakeMesh();
    mesh->Create(0x42, 4, 6);
    Gfx::eVertexBuffer* vb = mesh->GetVertexBuffer();
    Gfx::eIndexBuffer* ib = mesh->GetIndexBuffer();
    // Puts the values 100 to 105 in the small buffer, to be looked for again after it has grown.
    uint16_t* indices = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0);
    for (uint16_t i = 0; i < 6; ++i)
        indices[i] = uint16_t(100 + i);
    mesh->UnlockIndices();

    // Takes the log, which empties it, and keeps the first word of each line that begins with
    // Create. Each call therefore reports only the buffers made since the log was last taken.
    auto creations = [&] {
        Lines made;
        for (const std::string& line : device.TakeCalls())
            if (line.rfind("Create", 0) == 0)
                made.push_back(line.substr(0, line.find(' ')));
        return made;
    };
    // Drops the calls made by Create above, which would otherwise count as growth.
    device.TakeCalls();
    mesh->Reserve(4, 6);
    mesh->Reserve(2, 3);
    EXPECT_EQ(creations(), Lines{});
    EXPECT_EQ(mesh->GetVertexBuffer(), vb);
    EXPECT_EQ(mesh->GetIndexBuffer(), ib);

    // Only the index count is too small, so the vertex buffer must stay the same object. The new
    // index buffer holds 12 x 2 = 24 bytes, and the first six values have to come over from the
    // old one.
    mesh->Reserve(4, 12);
    EXPECT_EQ(creations(), Lines{"CreateIndexBuffer"});
    EXPECT_EQ(mesh->GetVertexBuffer(), vb);
    EXPECT_EQ(mesh->GetIndexCount(), 12);
    EXPECT_EQ(Describe(mesh->GetIndexBuffer()).Size, 24u);
    const uint16_t* grown = mesh->LockIndices(eVideoMesh::LockRead, 0, 0);
    EXPECT_EQ(grown[0], 100);
    EXPECT_EQ(grown[5], 105);
    mesh->UnlockIndices();
}

TEST_F(VideoMeshes, LocksByRangeAndNestedLockers)
{
    Mesh mesh = MakeMesh();
    mesh->Create(0x42, 8, 0);
    // A range starts at first x stride; count 0 runs to the end.
    uint8_t* whole = static_cast<uint8_t*>(mesh->LockVertices(eVideoMesh::LockRead, 0, 0));
    mesh->UnlockVertices();
    uint8_t* part = static_cast<uint8_t*>(mesh->LockVertices(eVideoMesh::LockWrite, 3, 2));
    mesh->UnlockVertices();
    // Vertex 3 begins 48 bytes in. The two pointers come from separate locks, so this also relies
    // on the buffer handing out the same memory both times.
    EXPECT_EQ(part - whole, 3 * 16);
    // Vertices 6 to 9 are asked of a mesh with 8. The lock is refused as a whole and not cut
    // short, and as none was taken, no unlock follows.
    EXPECT_EQ(mesh->LockVertices(eVideoMesh::LockWrite, 6, 4), nullptr); // beyond the buffer
    for (int mode : {2, 3, 7}) {
        EXPECT_NE(mesh->LockVertices(mode, 0, 0), nullptr) << mode;
        mesh->UnlockVertices();
    }

    {
        eVideoMesh::eLocker outer(*mesh);
        EXPECT_EQ(mesh->GetLockCount(), 1);
        {
            // A locker built from another takes one more lock on the same mesh and shares its data
            // pointer; each destructor gives one lock back, so the count runs 1, 2, 1, 0.
            eVideoMesh::eLocker inner(outer);
            EXPECT_EQ(mesh->GetLockCount(), 2);
            EXPECT_EQ(inner.data, outer.data);
            *inner.Diffuse(5) = 0xFF00FF00u;
            inner.Position(5)[2] = 7.0f;
            // Format 0x42 has no normal, so the accessor answers null. Code that handles several
            // formats must test for that before it writes.
            EXPECT_EQ(inner.Normal(5), nullptr);
        }
        EXPECT_EQ(mesh->GetLockCount(), 1);
    }
    EXPECT_EQ(mesh->GetLockCount(), 0);
    const uint8_t* back = static_cast<uint8_t*>(mesh->LockVertices(eVideoMesh::LockRead, 0, 0));
    uint32_t colour = 0;
    // Vertex 5 begins at byte 80 and its colour lies 12 further on, at byte 92.
    std::memcpy(&colour, back + 5 * 16 + 12, 4);
    EXPECT_EQ(colour, 0xFF00FF00u);
    mesh->UnlockVertices();

    // A locker over caller memory has no mesh.
    float memory[8] = {};
    // Two vertices of 16 bytes fill the 32 bytes of the array. The colour of vertex 1 is at 16 +
    // 12 = 28, which is memory[7]; it is read with memcpy because an integer was stored where a
    // float is declared.
    eVideoMesh::eLocker loose(memory, 2, eVertexLayout(16, 0x42));
    *loose.Diffuse(1) = 5;
    EXPECT_EQ(loose.mesh, nullptr);
    uint32_t stored = 0;
    std::memcpy(&stored, &memory[7], 4);
    EXPECT_EQ(stored, 5u);
}

TEST_F(VideoMeshes, CopiesShareOrDuplicateTheBuffers)
{
    Mesh source = MakeMesh(true, false);
    source->Create(0x42, 4, 6);
    source->SetMeshFlags(source->GetMeshFlags() | eVideoMesh::GeneratedNormals);
    uint16_t* indices = source->LockIndices(eVideoMesh::LockWrite, 0, 0);
    indices[4] = 44;
    source->UnlockIndices();

    Mesh shared = Mesh::Adopt(static_cast<eVideoMesh*>(source->CreateEmpty()));
    // A flag of the target's own, which must survive the copy while the source's two come in
    // beside it.
    shared->SetMeshFlags(0x80);
    // With options 0 both meshes point at the same device buffers, so a write through one shows in
    // the other.
    shared->CopyFrom(*source, 0);
    EXPECT_EQ(shared->GetVertexBuffer(), source->GetVertexBuffer());
    EXPECT_EQ(shared->GetIndexBuffer(), source->GetIndexBuffer());
    EXPECT_EQ(shared->GetVertexStride(), 16);
    EXPECT_EQ(shared->GetMeshFlags(), 0x80 | eVideoMesh::SystemMemory | eVideoMesh::GeneratedNormals);

    Mesh own = Mesh::Adopt(static_cast<eVideoMesh*>(source->CreateEmpty()));
    // With both options the target gets buffers of its own with the same contents, in the source's
    // pool.
    own->CopyFrom(*source, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices);
    EXPECT_NE(own->GetVertexBuffer(), source->GetVertexBuffer());
    EXPECT_NE(own->GetIndexBuffer(), source->GetIndexBuffer());
    EXPECT_EQ(own->LockIndices(eVideoMesh::LockRead, 0, 0)[4], 44);
    own->UnlockIndices();
    EXPECT_EQ(Describe(own->GetVertexBuffer()).Pool, Gfx::POOL_SYSTEMMEM);

    // From a source without buffers the copy keeps none of its old ones:
    // they would be drawn under the source's count, stride and format.
    Mesh empty = MakeMesh();
    for (const int options : {0, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices}) {
        Mesh target = Mesh::Adopt(static_cast<eVideoMesh*>(source->CreateEmpty()));
        // First shares the source's buffers, so that the second copy has something old to let go
        // of.
        target->CopyFrom(*source, 0);
        target->CopyFrom(*empty, options);
        EXPECT_EQ(target->GetVertexBuffer(), nullptr) << options;
        EXPECT_EQ(target->GetIndexBuffer(), nullptr) << options;
        EXPECT_EQ(target->GetVertexCount(), 0) << options;
    }
}

// The bytes a buffer holds, read past the mesh (whose locks a kept copy serves).
template <class Buffer> std::vector<uint8_t> BufferBytes(Buffer* buffer)
{
    void* data = nullptr;
    // A missing buffer or a failed lock gives an empty vector, so callers that index the result
    // must be sure the buffer exists.
    if (!buffer || Gfx::Failed(buffer->Lock(0, 0, &data, Gfx::LOCK_READONLY)) || !data)
        return {};
    Gfx::eBufferDesc desc{};
    buffer->GetDesc(&desc);
    // The bytes are copied out while the lock is held; the pointer must not be used after Unlock.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + desc.Size);
    buffer->Unlock();
    return bytes;
}

TEST_F(VideoMeshes, NestedLocksOfAKeptCopyReachTheDeviceBufferAtTheLastUnlock)
{
    // Each case takes the locks it names (vertex, count, mode), nested in
    // that order, writes a byte through each write lock, and unlocks
    // innermost first: every write is on the device at the end, none before.
    struct eLock
    {
        int32_t first, count;
        int mode;
    };
    struct eCase
    {
        const char* name;
        std::vector<eLock> locks;
    };
    // The ranges are chosen so that sending only one lock's range would lose data: in the first
    // case the outer lock covers vertices 0 and 1 and the inner one 5 to 7.
    const eCase cases[] = {
        {"two sub-ranges", {{0, 2, eVideoMesh::LockWrite}, {5, 3, eVideoMesh::LockWrite}}},
        {"a sub-range, then the whole", {{3, 1, eVideoMesh::LockWrite}, {0, 0, eVideoMesh::LockWrite}}},
        {"a write under a read", {{6, 1, eVideoMesh::LockRead}, {1, 1, eVideoMesh::LockReplace}}},
        {"a read under a write", {{2, 4, eVideoMesh::LockWrite}, {0, 0, eVideoMesh::LockRead}}},
        {"three deep", {{7, 1, eVideoMesh::LockAppend}, {0, 1, eVideoMesh::LockRead}, {4, 1, eVideoMesh::LockWrite}}},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = MakeMesh();
        mesh->Create(0x42, 8, 0);
        // From here on the mesh's locks hand out the kept copy, and the device buffer changes only
        // when that data is sent on.
        mesh->KeepCopy();
        std::vector<uint8_t> expected = BufferBytes(mesh->GetVertexBuffer());
        ASSERT_EQ(expected.size(), 8u * 16u);
        for (size_t i = 0; i < c.locks.size(); ++i) {
            const eLock& lock = c.locks[i];
            auto* at = static_cast<uint8_t*>(mesh->LockVertices(lock.mode, lock.first, lock.count));
            ASSERT_NE(at, nullptr);
            // Every mode but LockRead counts as a write. Each lock has its own value, so a lost
            // write can be traced: in "three deep" lock 0 puts 0x40 at byte 7 x 16 + 1 = 113 and
            // lock 2 puts 0x42 at byte 65.
            if (lock.mode != eVideoMesh::LockRead) {
                at[1] = uint8_t(0x40 + i);
                expected[size_t(lock.first) * 16 + 1] = uint8_t(0x40 + i);
            }
        }
        for (size_t i = 0; i < c.locks.size(); ++i) {
            // Here i unlocks are done and at least one lock is still open, so the device must not
            // match yet.
            if (i) {
                EXPECT_NE(BufferBytes(mesh->GetVertexBuffer()), expected) << "uploaded before the last unlock";
            }
            mesh->UnlockVertices();
        }
        EXPECT_EQ(BufferBytes(mesh->GetVertexBuffer()), expected);
        mesh->UnlockVertices(); // one too many: nothing happens
        EXPECT_EQ(BufferBytes(mesh->GetVertexBuffer()), expected);
    }

    // A read-only lock alone sends nothing on.
    Mesh mesh = MakeMesh();
    mesh->Create(0x42, 2, 3);
    mesh->KeepCopy();
    // Writes through a read lock on purpose: the 9 lands in the kept copy, and the device buffer
    // must still read 0.
    static_cast<uint8_t*>(mesh->LockVertices(eVideoMesh::LockRead, 0, 0))[0] = 9;
    mesh->UnlockVertices();
    mesh->LockIndices(eVideoMesh::LockRead, 0, 0)[0] = 9;
    mesh->UnlockIndices();
    EXPECT_EQ(BufferBytes(mesh->GetVertexBuffer())[0], 0);
    EXPECT_EQ(BufferBytes(mesh->GetIndexBuffer())[0], 0);
    // Indices nest the same way.
    uint16_t* outer = mesh->LockIndices(eVideoMesh::LockWrite, 0, 1);
    uint16_t* inner = mesh->LockIndices(eVideoMesh::LockRead, 2, 1);
    outer[0] = 11;
    inner[0] = 12; // read-only: stays in the kept copy
    mesh->UnlockIndices();
    mesh->UnlockIndices();
    const std::vector<uint8_t> indices = BufferBytes(mesh->GetIndexBuffer());
    ASSERT_EQ(indices.size(), 6u);
    EXPECT_EQ(indices[0], 11);
    // Index 2 lies at bytes 4 and 5, beyond the single index the outer lock asked for, and still
    // arrives. A write under a read lock is therefore kept off the device only when no write lock
    // is open around it.
    EXPECT_EQ(indices[4], 12) << "the outer write lock's range reaches it";
}

TEST_F(VideoMeshes, ACopyMadeOfAKeptMeshWhileItIsLockedLosesNoneOfItsWrites)
{
    Mesh source = MakeMesh();
    source->Create(0x42, 4, 0);
    source->KeepCopy();
    // Held in an optional so that reset() can end the lock in the middle of the test, before the
    // last checks.
    std::optional<eVideoMesh::eLocker> lock(std::in_place, *source);
    lock->Position(3)[0] = 5.0f;
    // The copy reads the source through a read lock nested in the live one.
    Mesh copy = Mesh::Adopt(static_cast<eVideoMesh*>(source->CreateEmpty()));
    // The device buffer does not have the 5 yet, as the lock is still open, so the copy has to
    // come from the kept data. Vertex 2 is written only afterwards and must still be 0 in the
    // copy.
    copy->CopyFrom(*source, eVideoMesh::CopyVertices);
    lock->Position(2)[0] = 6.0f;
    EXPECT_EQ(source->GetLockCount(), 1);
    // Reads the first float of a 16-byte vertex. Vertex 3 needs 64 bytes; a shorter buffer answers
    // 0, which fails the checks for 5 and 6 without reading past the end.
    auto x = [](const std::vector<uint8_t>& bytes, int vertex) {
        float value = 0.0f;
        if (bytes.size() >= size_t(vertex + 1) * 16)
            std::memcpy(&value, bytes.data() + vertex * 16, 4);
        return value;
    };
    ASSERT_TRUE(copy->HasKeptCopy());
    EXPECT_NE(copy->GetKeptVertices(), source->GetKeptVertices());
    EXPECT_EQ(x(BufferBytes(copy->GetVertexBuffer()), 3), 5.0f) << "the copy's device buffer";
    EXPECT_EQ(x(BufferBytes(copy->GetVertexBuffer()), 2), 0.0f);
    // The last unlock sends the data on. It must carry both writes, so the end of the nested read
    // lock may not have closed the outer lock's range.
    lock.reset();
    const std::vector<uint8_t> bytes = BufferBytes(source->GetVertexBuffer());
    EXPECT_EQ(x(bytes, 3), 5.0f);
    EXPECT_EQ(x(bytes, 2), 6.0f) << "written after the nested read lock came and went";
}

TEST_F(VideoMeshes, WithoutADeviceAKeptMeshGrowsCopiesAndSharesItsData)
{
    // Takes away the device SetUp installed: no buffer can be made now, and the kept copy is the
    // only storage.
    SetRenderDevice(nullptr);
    Mesh mesh = MakeMesh();
    // Set before Create, so that Create itself sets up the kept data; the bare mesh at the end
    // shows the same call without the flag.
    mesh->SetMeshFlags(eVideoMesh::KeepsCopy);
    mesh->Create(0x42, 2, 3);
    EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
    {
        eVideoMesh::eLocker lock(*mesh);
        ASSERT_NE(lock.data, nullptr);
        lock.Position(1)[2] = 4.0f;
    }
    uint16_t* indices = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0);
    ASSERT_NE(indices, nullptr);
    indices[2] = 1;
    mesh->UnlockIndices();

    // Both counts grow, 2 to 5 and 3 to 6. The old data stays at the front, and the added index 5
    // reads 0.
    mesh->Reserve(5, 6);
    ASSERT_EQ(mesh->GetVertexCount(), 5);
    float z = 0.0f;
    // Vertex 1 starts at byte 16 and its z lies 8 further on.
    std::memcpy(&z, mesh->GetKeptVertices() + 16 + 8, 4);
    EXPECT_EQ(z, 4.0f) << "growing keeps the vertices";
    EXPECT_EQ(mesh->GetKeptIndices()[2], 1) << "and the indices";
    EXPECT_EQ(mesh->GetKeptIndices()[5], 0);
    EXPECT_NE(mesh->LockVertices(eVideoMesh::LockRead, 4, 1), nullptr) << "the grown range locks";
    mesh->UnlockVertices();

    Mesh shared = Mesh::Adopt(static_cast<eVideoMesh*>(mesh->CreateEmpty()));
    // The options mean the same for kept data as for buffers: 0 shares the storage, the copy flags
    // duplicate it.
    shared->CopyFrom(*mesh, 0);
    Mesh own = Mesh::Adopt(static_cast<eVideoMesh*>(mesh->CreateEmpty()));
    own->CopyFrom(*mesh, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices);
    EXPECT_TRUE(shared->HasKeptCopy() && own->HasKeptCopy());
    EXPECT_EQ(shared->GetKeptVertices(), mesh->GetKeptVertices());
    EXPECT_EQ(shared->GetKeptIndices(), mesh->GetKeptIndices());
    ASSERT_NE(own->GetKeptVertices(), mesh->GetKeptVertices());
    ASSERT_NE(own->GetKeptIndices(), mesh->GetKeptIndices());
    std::memcpy(&z, own->GetKeptVertices() + 16 + 8, 4);
    EXPECT_EQ(z, 4.0f);
    {
        eVideoMesh::eLocker lock(*own);
        lock.Position(1)[2] = 8.0f;
    }
    std::memcpy(&z, mesh->GetKeptVertices() + 16 + 8, 4);
    EXPECT_EQ(z, 4.0f) << "a copy's writes stay its own";
    // The shared one grows apart, the others keep their data.
    shared->Reserve(9, 3);
    // Growing moved the vertices to new storage, so a pointer taken before a Reserve has to be
    // fetched again. Three indices were asked for where six exist, so those stay shared.
    EXPECT_NE(shared->GetKeptVertices(), mesh->GetKeptVertices());
    EXPECT_EQ(shared->GetKeptIndices(), mesh->GetKeptIndices());
    std::memcpy(&z, shared->GetKeptVertices() + 16 + 8, 4);
    EXPECT_EQ(z, 4.0f);
    // The count belongs to each mesh: the 9 of the other one must not show here, where the data
    // still holds 5 vertices.
    EXPECT_EQ(mesh->GetVertexCount(), 5);

    // Without the flag a mesh keeps nothing, and its locks fail as a missing buffer's.
    Mesh bare = MakeMesh();
    bare->Create(0x42, 2, 3);
    EXPECT_FALSE(bare->HasKeptCopy());
    EXPECT_EQ(bare->GetKeptVertices(), nullptr);
    EXPECT_EQ(bare->LockVertices(eVideoMesh::LockRead, 0, 0), nullptr);
}

TEST_F(VideoMeshes, DrawsItsTriangleRange)
{
    Mesh mesh = MakeMesh();
    mesh->Create(0x42, 40, 60);
    device.TakeCalls();
    Render::ePrimitiveRange range;
    range.baseVertex = 8;
    range.firstPrimitive = 5;
    range.primitiveCount = 2;
    range.minVertex = 1;
    // Zero stands for all the vertices of the mesh, which the draw call shows as 40.
    range.vertexCount = 0;
    mesh->Draw(nullptr, range);
    // The log names buffers by label, so the expected lines are built from the mesh's own buffers
    // and do not depend on the order of creation.
    const std::string vb = device.Label(mesh->GetVertexBuffer()), ib = device.Label(mesh->GetIndexBuffer());
    // Keeps the three kinds of call that carry the range. Each expected line is looked up on its
    // own, so their order is left open.
    Lines kept;
    for (const std::string& line : device.TakeCalls())
        if (line.rfind("SetIndices", 0) == 0 || line.rfind("SetStreamSource", 0) == 0 ||
            line.rfind("DrawIndexedPrimitive", 0) == 0)
            kept.push_back(line);
    // The base vertex rides with the indices into the draw: type 4, base 8,
    // minimum 1, all 40 vertices, start index 3 x 5, two triangles.
    for (const std::string& expected :
         {"SetStreamSource 0 " + vb + " 0 16", "SetIndices " + ib, std::string("DrawIndexedPrimitive 4 8 1 40 15 2")})
        EXPECT_NE(std::find(kept.begin(), kept.end(), expected), kept.end()) << expected;
}

// Both draws use the same six indices, which reach only vertices 0 to 3; the base vertex alone
// tells the quads apart. If it were dropped, the second draw would paint the left half again and
// the right pixel would not be green.
TEST(VideoMeshGL, DrawsTwoQuadsOfOneBufferByBaseVertex)
{
    RenderTest::eHeadlessDevice gl(16);
    ASSERT_TRUE(gl.IsReady());
    Mesh mesh = MakeMesh();
    mesh->Create(0x42, 8, 6);
    {
        // Clip-space positions (identity transforms): the left half red,
        // then the right half green.
        struct eVertex
        {
            float x, y, z;
            uint32_t colour;
        };
        const eVertex vertices[8] = {{-1, 1, 0.5f, 0xFFFF0000u}, {0, 1, 0.5f, 0xFFFF0000u},
                                     {-1, -1, 0.5f, 0xFFFF0000u}, {0, -1, 0.5f, 0xFFFF0000u},
                                     {0, 1, 0.5f, 0xFF00FF00u}, {1, 1, 0.5f, 0xFF00FF00u},
                                     {0, -1, 0.5f, 0xFF00FF00u}, {1, -1, 0.5f, 0xFF00FF00u}};
        eVideoMesh::eLocker locker(*mesh);
        // Eight vertices of four 4-byte members are 128 bytes, exactly the 8 x 16 of the buffer.
        std::memcpy(locker.data, vertices, sizeof vertices);
    }
    uint16_t* indices = mesh->LockIndices(eVideoMesh::LockWrite, 0, 0);
    // The two triangles share the edge from 1 to 2 and are wound the same way, so culling treats
    // them alike.
    const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
    std::memcpy(indices, pattern, sizeof pattern);
    mesh->UnlockIndices();

    gl.Begin(0xFF0000FFu, Gfx::TA_DIFFUSE);
    gl.wrapper->SetFVF(mesh->GetVertexFormat());
    Render::ePrimitiveRange left;
    left.primitiveCount = 2;
    left.vertexCount = 4;
    mesh->Draw(nullptr, left);
    Render::ePrimitiveRange right = left;
    right.baseVertex = 4;
    mesh->Draw(nullptr, right);
    // In a picture 16 wide the seam lies between columns 7 and 8; columns 3 and 12 are well inside
    // their halves.
    EXPECT_EQ(gl.Pixel(3, 8), 0xFFFF0000u);
    EXPECT_EQ(gl.Pixel(12, 8), 0xFF00FF00u);
}

} // namespace
