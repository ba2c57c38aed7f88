// Multi-meshes: a video mesh of several sub-meshes read from a ".ply" file.
//
// Every sub-mesh has its own vertex format, triangle range and material but
// shares the mesh's one vertex buffer and one 16-bit index buffer. The mesh
// also keeps its local box, the names of the skin bones that deform its
// skinned sub-meshes (shared by all copies, each copy binding them to the
// bones of its own skeleton), the triangle adjacency (built on the first
// request and shared by copies) and its state in the group-mesh pool.
// ePolyMesh is the multi-mesh of an "EPLY" file: it adds the vertex and
// index chunks, the end step that prepares the geometry and the device-side
// draw with bone, wind and texture-offset constants.
//
// The reader validates every count, range and index before it moves a byte
// and ends with a fatal data error naming the file otherwise. Copies share
// the info records, the skin-bone list, the adjacency and the device
// buffers (unless asked to copy them) and hold their own materials. A mesh
// leaves the group-mesh pool before it is destroyed (its view removes it).
// Drawing thread only; no locks; the adjacency build is not re-entrant.
#pragma once

#include "core/eReferenced.h"
#include "core/eTag.h"
#include "geometry/eMatrix.h"
#include "render/eVideoMesh.h"
#include "visuals/eMeshFile.h"

#include <cstdint>
#include <string>
#include <vector>

class eBone;
namespace IO {
class eStream;
}
namespace Render {
class eMaterial;
class ePipeline;
class ePrimitive;
} // namespace Render
namespace eGroupMesh {
class eGroup;
}

class eMultiMesh : public eVideoMesh
{
public:
    enum eFlag : uint32_t {
        FlagMirrored = 0x1,
        FlagNormalsDone = 0x2,     // default normals filled (or none were pending)
        FlagWind = 0x4,
        FlagMainPassOption = 0x8,  // copied into the material's option bit 17 in the main pass
        FlagTextureOffset = 0x10,
        FlagSettled = 0x20,        // unchanged for longer than r_meshGroupStableFrames
        FlagPooled = 0x40,         // a sub-mesh lives in the group-mesh pool
        FlagAttached = 0x80,       // "VERT" option 0x2, or taken by a poly view
        FlagNoVertexColour = 0x100,
    };

    // The stored sub-mesh record.
    class eSMInfo : public eReferenced
    {
    public:
        // Numbers back to 0, the palette freed.
        void Clear();
        // A palette is there, even one of 0 entries (then no bone is sent).
        bool HasPalette() const { return !palette.empty(); }
        // Entries of the palette (its count byte); 0 without one.
        int PaletteCount() const { return palette.empty() ? 0 : palette[0]; }

        uint32_t format = 0;
        int32_t firstTriangle = 0;
        int32_t triangleCount = 0;
        uint32_t flags = 0;
        int32_t declaration = 0; // 0 none, 1-7 the renderer's vertex kinds
        float specular = 0.0f;
        // The material name a record with SubMeshMaterialName gave, written back as read.
        std::string materialName;
        // The count byte, then one-based skin-bone indices (0: an empty slot).
        std::vector<uint8_t> palette;
        // Lowest vertex used and the span up to the highest; software vertex processing only.
        uint16_t firstVertex = 0;
        uint16_t vertexSpan = 0;
    };

    // One entry per sub-mesh; the counted references are managed by the mesh.
    struct eSubMesh
    {
        eSMInfo* info = nullptr;
        Render::eMaterial* material = nullptr;
        eGroupMesh::eGroup* group = nullptr;
        int32_t item = -1;
    };

    struct eSkinBone
    {
        eTag name;
        Matrix34 bind; // owner-to-bone transform captured by BindSkin
    };

    class eISkinBonesShared : public eReferenced
    {
    public:
        std::vector<eSkinBone> bones;
    };

    class eAdjacency : public eReferenced
    {
    public:
        static constexpr uint16_t kNone = 0xFFFF;
        // 3t + k: the triangle across edge k (corner k to corner k + 1) of triangle t.
        std::vector<uint16_t> neighbours;
        int32_t triangleCount = 0;
    };

    eMultiMesh();
    ~eMultiMesh() override;

    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;

    // Takes the mesh out of the pool, sets or clears the wind flag and gives
    // the materials the matching vertex deformation.
    virtual void SetWind(bool on);
    // The reduced form: "BNDS" and the sub-mesh records.
    virtual void WriteChunks(IO::eStream& stream);
    // Queues one primitive per visible sub-mesh (or registers pooled ones).
    virtual void Render(Render::ePipeline* queue, const Matrix34& world, bool ground, int layer, uint32_t options);
    virtual void OnScreenChanging() {}
    virtual void OnScreenChanged() {}
    // One chunk whose id was read, or "LBEG"/"LEND"; false for an id it does not know.
    virtual bool ReadChunk(IO::eStream& stream, uint32_t id);

    // A whole chunk stream after the file tag; name is the file for errors.
    void ReadChunks(IO::eStream& stream, const std::string& name);
    void ReadSubMesh(IO::eStream& stream, eSubMesh& subMesh);
    void WriteSubMesh(IO::eStream& stream, const eSubMesh& subMesh) const;
    // (0, 0, 1) and opaque white into the room the reader opened, when pending.
    void FillDefaultNormals();

    void SetTextureOffset(bool on, float u, float v);
    void MarkChanged();
    void MarkSettled();
    // Preloads the materials, and the buffers unless every sub-mesh is pooled.
    void Refresh();
    // Warns for every sub-mesh drawn with the blend-texture technique.
    void CheckBlendTex(int unused);
    void GrowVertices(int32_t n, bool discard);
    void GrowIndices(int32_t n, bool discard);
    void ClearToLastSubMesh();

    // Skin bones (eMeshSkin.cpp): resolve the names in the owner's tree and
    // capture the bind matrices; RebindSkin only resolves.
    void BindSkin(eBone* owner, eBone* secondRoot);
    void RebindSkin(eBone* owner);
    // Built on the first call; the same object afterwards (eMeshAdjacency.cpp).
    eAdjacency* GetAdjacency();

    // The skinning matrix of skin bone i: its bind matrix times its bone's
    // world matrix, or the identity while it is not bound.
    Matrix34 SkinMatrix(size_t i) const;

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlag(uint32_t flag, bool on) { m_flags = on ? m_flags | flag : m_flags & ~flag; }
    const Vector3& GetBoxMin() const { return m_boxMin; }
    const Vector3& GetBoxMax() const { return m_boxMax; }
    void SetBox(const Vector3& min, const Vector3& max)
    {
        m_boxMin = min;
        m_boxMax = max;
    }
    std::vector<eSubMesh>& GetSubMeshes() { return m_subMeshes; }
    const std::vector<eSubMesh>& GetSubMeshes() const { return m_subMeshes; }
    // Appends a sub-mesh with a new, empty info record (derived meshes).
    eSubMesh& AddSubMesh();
    // One more reference to the material; the old one is dropped.
    static void SetSubMeshMaterial(eSubMesh& subMesh, Render::eMaterial* material);
    // Drops the entry's material and info record; the entry is then empty.
    static void DropSubMesh(eSubMesh& subMesh);
    const float* GetTextureOffset() const { return m_textureOffset; }
    eISkinBonesShared* GetSkinBones() const { return m_skinBones; }
    const std::vector<eBone*>& GetBoundBones() const { return m_boundBones; }
    int32_t GetLastChange() const { return m_lastChange; }
    void SetLastChange(int32_t frame) { m_lastChange = frame; }
    bool HasAdjacency() const { return m_adjacency != nullptr; }
    const std::string& GetSourceName() const { return m_sourceName; }
    void SetSourceName(const std::string& name) { m_sourceName = name; }

    // Takes every pooled sub-mesh out of the group-mesh pool.
    void LeavePool();
    // A fatal data error; while ReadChunks runs its report names the file and the place in it.
    [[noreturn]] void Bad(int line, const std::string& message) const;

protected:
    // Whether "MESH" records may carry the count -1 (an empty sub-mesh kept
    // in its place) and whether the end step opens room for normals.
    virtual bool KeepsEmptySubMeshes() const { return false; }
    virtual bool WidensForNormals() const { return true; }
    // The multi-mesh's own end step, after "LEND": declarations, vertex
    // ranges, the colour flag.
    void FinishSubMeshes();
    // What a kind builds from the chunks once read, while the report still names the file.
    virtual void FinishRead() {}
    // Every range, index and palette entry checked against what the mesh holds.
    void CheckGeometry() const;
    void WarnOfBonesBeyondTheRegisters() const;
    // Bytes the stream still holds; fatal for a chunk that needs more.
    void Need(IO::eStream& stream, uint64_t bytes, const char* chunk) const;
    std::string ReadName(IO::eStream& stream, const char* chunk) const;

    uint32_t m_flags = FlagSettled;
    Vector3 m_boxMin;
    Vector3 m_boxMax;
    std::vector<eSubMesh> m_subMeshes;
    float m_textureOffset[2] = {0.0f, 0.0f};
    eISkinBonesShared* m_skinBones = nullptr;
    std::vector<eBone*> m_boundBones;
    int32_t m_lastChange;
    eAdjacency* m_adjacency = nullptr;
    // Chunk bookkeeping of the read in progress.
    bool m_haveVertices = false;
    bool m_haveIndices = false;
    std::string m_sourceName;
};

// The multi-mesh of an "EPLY" file.
class ePolyMesh : public eMultiMesh
{
public:
    explicit ePolyMesh(bool systemMemory = false);

    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    // The primitive's sub-mesh with its bone, wind and texture-offset
    // constants; the range must be a Render::ePrimitive.
    void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) override;
    void WriteChunks(IO::eStream& stream) override;
    bool ReadChunk(IO::eStream& stream, uint32_t id) override;

private:
    void KeepWithoutDevice();
    void ReadVertices(IO::eStream& stream);
    void ReadIndices(IO::eStream& stream);
    void FinishGeometry();

    bool m_colourDoubling = true;
};

namespace Visuals {

// The standard size of a vertex format in bytes.
int StandardVertexSize(uint32_t format);
// Where a vertex's normal goes when the reader adds one: 16 after a
// position with one blend weight, else 12.
int PositionPartSize(uint32_t format);

// A chunk's id as text, for messages ("MESH").
std::string ChunkName(uint32_t id);

// The wind vector of a world matrix (vertex constant 16): the sway
// direction scaled by the wind strength, the phase of the game clock and
// the place, and 1 in w unless pooled (pooled vertices carry their phase).
void WindConstants(float out[4], const Matrix34& world, bool pooled);

} // namespace Visuals
