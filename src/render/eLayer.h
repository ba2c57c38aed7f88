// Render layers: the fixed, named steps a frame is drawn in.
//
// A layer queues the operations submitted to it (and owns them), and when
// its pipeline draws it, makes the pipeline's target current, sets its
// camera's view and projection and its own device states, orders its queue
// and executes every operation after preparing it. Primitives that share the
// pair (state key, low 16 bits of the material's flags) share one material
// pass. Render leaves the queue full; Clear deletes what it holds.
//
// The table of ids and names is fixed: 0 to 20 and -2 to -6 (-1 is no
// layer); names compare without regard to case. Every id has a factory
// record (RegisterLayerFactories). The hidden-layer list starts empty and is
// changed by r_layer, bloom and the GUI desktop's toggle. Drawing thread
// only; no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class eCamera;
struct Vector3;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

class eMaterial;
class eOperation;
class ePipeline;
class ePrimitive;

enum eLayerId : int32_t {
    LayerNone = -1,
    LayerBackground = 0,
    LayerEntityOpaque = 1,
    LayerEntityOpaqueBiased = 2,
    LayerGround = 3,
    LayerEntityAlphaTest = 4,
    LayerGroundStatic = 5,
    LayerGroundDynamic = 6,
    LayerGroundDecal = 7,
    LayerGroundShadow = 8,
    LayerSilhouette = 9,
    LayerWaterScissor = 10,
    LayerWater = 11,
    LayerAlpha = 12,
    LayerAlphaSort = 13,
    LayerAlphaZWrite = 14,
    LayerHighlight = 15,
    LayerHalo = 16,
    LayerFogOfWar = 17,
    LayerDebug = 18,
    LayerInfo = 19,
    LayerDialog = 20,
    LayerShadowCaster = -2,
    LayerShadowReceiver = -3,
    LayerZPass = -4,
    LayerOcclusionTest = -5,
    LayerWaterReflection = -6,
};

// The table's name of an id, or null.
const char* LayerName(int32_t id);
// The id of a name (any letter case), or -1.
int32_t LayerId(const std::string& name);

class eLayer
{
public:
    explicit eLayer(int32_t id);
    // Clears the layer, then frees the queue.
    virtual ~eLayer();
    eLayer(const eLayer&) = delete;
    eLayer& operator=(const eLayer&) = delete;

    // The layer owns the operation from now on.
    virtual void Add(eOperation* operation);
    // Deletes every queued operation and forgets the open pass without ending it.
    virtual void Clear();
    virtual bool HasWork() const { return !m_queue.empty(); }
    virtual void Render();
    // The camera's view and projection into the device transforms.
    virtual void SetViewProj();
    // Culling, the material pass by key, lighting off, the texture factor.
    virtual void PrepareOp(eOperation& operation);
    // Ends the open material pass, if any.
    virtual void Finish();

    int32_t GetId() const { return m_id; }
    eCamera* GetCamera() const { return m_camera; }
    void SetCamera(eCamera* camera) { m_camera = camera; }
    ePipeline* GetPipeline() const { return m_pipeline; }
    void SetPipeline(ePipeline* pipeline) { m_pipeline = pipeline; }
    const std::vector<eOperation*>& Queue() const { return m_queue; }
    // stateKey << 16 | the low 16 bits of the material's flags; 0 when no pass is open.
    uint32_t CurrentKey() const { return m_currentKey; }
    eMaterial* CurrentMaterial() const { return m_currentMaterial; }

    // The pass key of a primitive: its state key high, its material's flags low.
    static uint32_t PassKey(const ePrimitive& primitive);

protected:
    std::vector<eOperation*> m_queue;
    int32_t m_id;
    eCamera* m_camera = nullptr;
    ePipeline* m_pipeline = nullptr;
    uint32_t m_currentKey = 0;
    uint16_t m_currentPass = 0;
    eMaterial* m_currentMaterial = nullptr;
};

// World-space layers: drawn with the camera that was current for 3-D drawing
// when the layer was made.
class eLayer3d : public eLayer
{
public:
    explicit eLayer3d(int32_t id);

    // Solid or wireframe by r_wireframe, the view-projection and the haze's map limits into constants.
    void SetViewProj() override;
    // The base preparation, then the haze for the operation.
    void PrepareOp(eOperation& operation) override;

    // The material order of the queue (SortByMaterial), for a layer that draws another's queue.
    void Sort(bool withDepth) { SortByMaterial(withDepth); }

protected:
    // By material (pass key, then first texture), with depth ascending after
    // texture when withDepth; nothing without r_sortEntity. Stable: equal
    // entries keep their submission order.
    void SortByMaterial(bool withDepth);
    // Stable, by depthKey, largest (farthest) first.
    void SortByDepthFarFirst();
    // By signed distance from the current camera's near plane, nearest first;
    // distances less than one unit apart compare equal.
    void SortByNearPlaneDistance();
};

// Screen-space layers: drawn with the parallel camera.
class eLayer2d : public eLayer
{
public:
    explicit eLayer2d(int32_t id);

    // No depth, stencil, multisampling or fog; all colour channels.
    void SetViewProj() override;
    // The base finish, then multisampling back on.
    void Finish() override;
};

// A factory record: the table's name of the class's id and its creator.
struct eLayerFactory
{
    const char* name;
    eLayer* (*creator)();
    eLayerFactory* next;
};

// Appends one record per id of the table at the end of the factory list
// (a second call does nothing).
void RegisterLayerFactories();
// The layer of a registered id, made by the first record whose name matches
// the id's; an id without one is the fatal "Render layer %1% has no factory".
eLayer* CreateLayer(int32_t id);
// The head of the factory list, in registration order.
const eLayerFactory* FirstLayerFactory();

bool IsLayerVisible(int32_t id);
void SetLayerVisible(int32_t id, bool visible);
// The ids hidden, in the order they were hidden.
const std::vector<int32_t>& HiddenLayers();
// Tests: every layer visible again.
void ResetLayerVisibility();

// A world point on a layer's screen: the current camera's view-projection,
// then back through the layer camera's (the parallel camera when the layer
// has none or the context is null), each dividing by w.
Vector3 ScreenPointOnLayer(const ePipeline* context, const Vector3& world, int32_t layer);

extern Core::eConsoleVarOf<int> r_wireframe;
extern Core::eConsoleVarOf<bool> r_sortEntity;
extern Core::eConsoleVarOf<bool> r_alwaysSortByMaterial;
extern Core::eConsoleVarOf<bool> r_useZPassLayer;
extern Core::eConsoleVarOf<float> r_groundMIPBias;

} // namespace Render
