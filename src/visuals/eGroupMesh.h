// The group-mesh pool: small static sub-meshes copied into shared buffers,
// so that a battlefield of props costs one draw per buffer, light set and
// pass instead of one per sub-mesh.
//
// A pooled sub-mesh is copied, already in world space, into a buffer of the
// group of sub-meshes drawn with the same textures, material flags, colour
// value, scale, vertex format, layer and options (the group's key). Each
// frame the sub-meshes that are seen register with their groups; a group
// rebuilds its per-pass index buffers only when the registrations changed
// since the last frame. A mesh that changes is held out (its items go
// stale) until it has stayed unchanged for r_meshGroupStableFrames scene
// frames. Removed and stale items leave a buffer at its next compaction,
// which runs before the next item is added. A buffer never holds more than
// 65,535 indices or vertices, whatever r_meshGroupBatch says, so its 16-bit
// indices never wrap. Groups live until ClearGroups (scene end). Main
// thread; the scratch tables make every operation non-re-entrant.
#pragma once

#include "geometry/eMatrix.h"
#include "render/eVideoMesh.h"
#include "visuals/eMultiMesh.h"

#include <cstdint>
#include <map>
#include <vector>

class eBone;
class ePolyView;
namespace Core {
template <class T> class eConsoleVarOf;
}
namespace Gfx {
class eIndexBuffer;
class eVertexBuffer;
class eVertexDeclaration;
} // namespace Gfx

namespace Visuals {

extern Core::eConsoleVarOf<bool> r_meshGroupEnable;
extern Core::eConsoleVarOf<int> r_meshGroupBatch;
extern Core::eConsoleVarOf<int> r_meshGroupStableFrames;
extern Core::eConsoleVarOf<bool> r_meshGroupStreams;
extern Core::eConsoleVarOf<bool> r_meshGroupDupStreams;
extern Core::eConsoleVarOf<bool> r_compressNormals;
// Links the six into the console list.
void RegisterGroupMeshVariables();
// The mesh module at start-up: the pool's console variables, its vertex
// declarations on the device events, and the pool as the bones' pooling
// service. The release undoes it and empties the pool.
void RegisterMeshModule();
void ReleaseMeshModule();

} // namespace Visuals

namespace eGroupMesh {

enum eMode : int { ModeAdd = 0, ModeStale = 1, ModeRemove = 2 };

// The most triangles a buffer takes: 3 x this indices fit 16 bits.
constexpr int kMaxBatch = 21845;
// Passes: 0 shadow casters, 1 fog of war, 2 main, 3 water reflection,
// 4-11 main drawing with the extra mode bits (i - 3) x 16.
constexpr int kPassCount = 12;

struct eContext
{
    enum eOption : uint32_t {
        ProjectTexture = 0x100,  // texture set 0 from the world position by the projection
        ReplaceColour = 0x200,   // the context colour, the vertex's alpha kept
        ReplaceAlpha = 0x400,
        MultiplyColour = 0x800,
        MultiplyAlpha = 0x1000,
        AddWhileRunning = 0x2000, // added even while a mission is played
    };

    Matrix34 world;
    Matrix44 projection;
    int32_t layer = -1;
    uint32_t colour = 0xFF808080u; // ARGB
    int32_t colourValue = -1;      // -1: none
    float scale = 1.0f;
    uint32_t options = 0;
};

struct eKey
{
    uintptr_t textures[3] = {0, 0, 0}; // identities of the material's first three textures
    uint32_t materialFlags = 0;        // low 16 bits of the material's flag word
    uint32_t colourValue = 0;
    float scale = 1.0f;
    uint32_t format = 0;
    // options << 18 | layer << 10 | (flag 0x1 clear) << 9 | wind << 8 | stride (low bytes).
    uint32_t packed = 0;
    // The whole stride: strides alike in their low byte never share a group.
    int32_t stride = 0;

    friend bool operator<(const eKey& a, const eKey& b);
};

struct eItem
{
    enum : uint16_t { Stale = 0x1, Removed = 0x2 };
    static constexpr uint16_t kNoBuffer = 0xFFFF;

    eMultiMesh::eSubMesh* subMesh = nullptr;
    uint16_t flags = 0;
    uint16_t firstIndex = 0;
    uint16_t firstVertex = 0;
    uint16_t buffer = kNoBuffer;
    uint16_t indexCount = 0;
    uint16_t vertexCount = 0;
};

struct eRegistration
{
    eMultiMesh::eSubMesh* subMesh = nullptr;
    uint16_t depthKey = 0;
    const uint16_t* lights = nullptr;
    uint32_t lightHash = 0;

    friend bool operator==(const eRegistration&, const eRegistration&) = default;
};

// One shared buffer of a group: vertices in one or two streams, the
// indices of all its items, and an index buffer per pass built from the
// items registered in that pass.
class ePool : public eMesh
{
public:
    struct eRange
    {
        int32_t triangles = 0;
        const uint16_t* lights = nullptr;
    };
    struct ePass
    {
        Gfx::eIndexBuffer* indices = nullptr;
        uint16_t* locked = nullptr;
        int32_t triangles = 0;
        uint16_t lowest = 0xFFFF;
        uint16_t highest = 0;
        std::vector<eRange> ranges;
        const uint16_t* openLights = nullptr;
        int32_t openTriangles = 0;
    };

    ePool();
    ~ePool() override;
    // The primitive's pass index buffer over the buffer's streams, with the
    // world (or its inverse) and the wind in the vertex constants.
    void Draw(Render::ePipeline* pipeline, const Render::ePrimitiveRange& range) override;

    // Both vertex buffers at the used count, the vertices already stored kept.
    void GrowVertices();
    void ReleasePassBuffers();
    void ReleaseVertexBuffers();

    int32_t usedVertices = 0;
    int32_t allocatedVertices = 0;
    int32_t usedIndices = 0;
    int32_t strides[2] = {0, 0};
    uint32_t formats[2] = {0, 0};
    // The pool declaration of a split two-stream layout (-1: none); looked
    // up at each draw, since a device reset makes the declarations anew.
    int declarationKind = -1;
    // Two streams, the second holding whole vertices: drawn from it alone.
    bool duplicated = false;
    uint8_t wind = 0;
    Gfx::eVertexBuffer* vertices[2] = {nullptr, nullptr};
    std::vector<uint16_t> indexCopy;
    ePass passes[kPassCount];
};

class eGroup
{
public:
    enum eFlag : uint32_t {
        Blended = 0x1,
        Wind = 0x2,
        NoOption1 = 0x4, // sub-mesh flag 0x1 clear
        NeedsCompaction = 0x8,
        TwoStreams = 0x10,
        ColourValue = 0x20, // the colour value differs from the renderer's default colour
        CompressedNormals = 0x40,
    };

    eGroup() = default;
    ~eGroup();
    eGroup(const eGroup&) = delete;
    eGroup& operator=(const eGroup&) = delete;

    Render::eMaterial* material = nullptr; // the group's own copy
    uint32_t format = 0;                   // of the copied vertices
    uint32_t streamFormats[2] = {0, 0};
    int declarationKind = -1; // one of the pool declarations in two-stream mode
    int32_t declarationIndex = 0;
    int32_t strides[2] = {0, 0};
    int32_t layer = 0;
    uint16_t depthKey = 0;
    uint32_t colourValue = 0;
    float scale = 1.0f;
    uint32_t flags = 0;
    std::vector<eItem> items;
    std::vector<ePool*> buffers;
    std::vector<eRegistration> registrations[kPassCount];
    std::vector<eRegistration> previous[kPassCount];

    // The frame's first depth key: far for opaque groups, near for blended ones.
    uint16_t StartDepthKey() const { return (flags & Blended) ? 0 : 0xFFFF; }
};

using eGroupMap = std::map<eKey, eGroup*>;

// The pool's map, in drawing order.
const eGroupMap& Groups();
eGroupMap& MutableGroups();

// PoolMesh for the mesh of every poly view of the subtree; 0 at once when
// r_meshGroupEnable is off.
int PoolBoneMeshes(eBone& bone, int mode);
void PoolMesh(eMultiMesh& mesh, int mode, const eContext& context);
// A view's mesh as the pool adds it: the bone's world matrix and tint, the
// renderer's global scale, the view's layer.
eContext PoolContext(ePolyView& view);
// The pooled sub-meshes seen this frame in the passes of the mode bits.
void RegisterPooled(eMultiMesh& mesh, uint32_t modeBits, uint16_t depthKey);
// Every group's passes, once per scene draw pass.
void DrawGroups(Render::ePipeline* queue);
void PreloadGroups();
// Keys of sky-dependent materials follow their new textures.
void RekeyGroups();
void ClearGroups();

// The key a sub-mesh of a mesh gets under a context.
eKey MakeKey(const eMultiMesh& mesh, const eMultiMesh::eSubMesh& subMesh, const eContext& context);
// The batch size in force: r_meshGroupBatch, at most kMaxBatch.
int BatchSize();
// The group's compaction, run before its next item is added.
void Compact(eGroup& group);

} // namespace eGroupMesh
