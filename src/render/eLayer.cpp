/*
 * Holds a layer's queue of operations and drives its drawing. Render sets up target, camera and
 * states, then prepares and executes the operations in queue order, so any sorting has to happen
 * before that loop. PrepareOp opens a new material pass only when the pass key changes, which is
 * why sorting by that key saves state changes. The 3-D and 2-D classes extend the same steps by
 * overriding SetViewProj, PrepareOp or Finish. The sort buffers, the hidden-layer list and the
 * factory list are static and shared by all layers.
 */
#include "render/eLayer.h"

#include "animation/eLayerNames.h"
#include "core/eAnsiCase.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "render/eCamera.h"
#include "geometry/eMatrix.h"
#include "render/eHaze.h"
#include "render/eLayerSort.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eShaderRegisters.h"

#include <algorithm>

namespace Render {

Core::eConsoleVarInt r_wireframe("r_wireframe", 0, "1: the 3-D layers draw in wireframe");
Core::eConsoleVarBool r_sortEntity("r_sortEntity", true, "the entity layers sort by material");
Core::eConsoleVarBool r_alwaysSortByMaterial("r_alwaysSortByMaterial", false,
                                             "the opaque layers sort by material without depth");
Core::eConsoleVarBool r_useZPassLayer("r_useZPassLayer", false, "pipelines lay down depth before the opaque layers");
Core::eConsoleVarFloat r_groundMIPBias("r_groundMIPBias", 0.0f, "MIP level bias of the ground layer");

namespace {

std::vector<int32_t>& Hidden()
{
    static std::vector<int32_t> hidden;
    return hidden;
}

Gfx::eMatrix ToDevice(const Matrix44& matrix)
{
    Gfx::eMatrix out;
    std::copy(matrix.m, matrix.m + 16, &out.m[0][0]);
    return out;
}

// Registers 9 to 12: the rows of the transposed view-projection.
void SetViewProjectionConstants(eRenderDevice& device, const eCamera& camera)
{
    const float* m = camera.GetViewProjection().m;
    float rows[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = m[c * 4 + r];
    device.SetVertexShaderConstants(Registers::VSViewProjection, rows, 4);
}

eTextureRanks& Ranks()
{
    static eTextureRanks ranks;
    return ranks;
}

eKeySort& KeySort()
{
    static eKeySort sort;
    return sort;
}

std::vector<eSortEntry>& Entries()
{
    static std::vector<eSortEntry> entries;
    return entries;
}

const ePrimitive* AsPrimitive(const eOperation* operation)
{
    return operation->Kind() == eOperation::KindPrimitive ? static_cast<const ePrimitive*>(operation) : nullptr;
}

// Sorts the queue by one key per operation.
template <class KeyOf> void SortQueue(std::vector<eOperation*>& queue, KeyOf keyOf)
{
    // The buffer is shared by all queue sorts, so keyOf must not start another one. The sorted
    // pointers are written back over the same queue, which goes on owning each operation once.
    std::vector<eSortEntry>& entries = Entries();
    entries.resize(queue.size());
    for (size_t i = 0; i < queue.size(); ++i)
        entries[i] = {keyOf(queue[i]), queue[i]};
    KeySort().Sort(entries.data(), entries.size());
    for (size_t i = 0; i < queue.size(); ++i)
        queue[i] = entries[i].operation;
}

struct eDistance
{
    float distance;
    eOperation* operation;
};
std::vector<eDistance>& Distances()
{
    static std::vector<eDistance> distances;
    return distances;
}

eLayerFactory*& FactoryHead()
{
    static eLayerFactory* head = nullptr;
    return head;
}

} // namespace

const char* LayerName(int32_t id)
{
    for (const eLayerName& row : LayerNames())
        if (row.id == id)
            return row.name;
    return nullptr;
}

int32_t LayerId(const std::string& name)
{
    return GetLayerId(name.c_str());
}

// --- the hidden-layer list ---------------------------------------------------

bool IsLayerVisible(int32_t id)
{
    const std::vector<int32_t>& hidden = Hidden();
    return std::find(hidden.begin(), hidden.end(), id) == hidden.end();
}

void SetLayerVisible(int32_t id, bool visible)
{
    // Hiding a hidden layer adds no second entry, so a single call with visible true is enough to
    // show it again.
    std::vector<int32_t>& hidden = Hidden();
    const auto found = std::find(hidden.begin(), hidden.end(), id);
    if (visible && found != hidden.end())
        hidden.erase(found);
    else if (!visible && found == hidden.end())
        hidden.push_back(id);
}

const std::vector<int32_t>& HiddenLayers()
{
    return Hidden();
}

void ResetLayerVisibility()
{
    Hidden().clear();
}

// --- factories ---------------------------------------------------------------

namespace Detail {
// The records of every layer class, in table order (eLayers.cpp).
eLayerFactory* LayerFactoryRecords(size_t& count);
} // namespace Detail

void RegisterLayerFactories()
{
    size_t count = 0;
    eLayerFactory* records = Detail::LayerFactoryRecords(count);
    eLayerFactory*& head = FactoryHead();
    for (size_t i = 0; i < count; ++i) {
        eLayerFactory* record = &records[i];
        bool linked = false;
        // The walk always reaches the end, so tail finishes at the null link where a record is
        // appended, and on the way it notes whether the record is already linked. Linking one
        // twice would clear its next pointer and cut off the records after it.
        eLayerFactory** tail = &head;
        for (; *tail; tail = &(*tail)->next)
            linked = linked || *tail == record;
        if (!linked) {
            record->next = nullptr;
            *tail = record;
        }
    }
}

const eLayerFactory* FirstLayerFactory()
{
    return FactoryHead();
}

eLayer* CreateLayer(int32_t id)
{
    // Goes from id to name to record, so an id outside the name table ends in the same fatal error
    // as one without a record.
    if (const char* name = LayerName(id))
        for (const eLayerFactory* record = FactoryHead(); record; record = record->next)
            if (Core::AnsiEqualNoCase(record->name, name))
                return record->creator();
    RAISE_FATAL(Core::format("Render layer %1% has no factory") % id);
}

// --- eLayer ------------------------------------------------------------------

eLayer::eLayer(int32_t id)
    : m_id(id)
{
}

eLayer::~eLayer()
{
    eLayer::Clear();
}

void eLayer::Add(eOperation* operation)
{
    m_queue.push_back(operation);
}

void eLayer::Clear()
{
    for (eOperation* operation : m_queue)
        delete operation;
    m_queue.clear();
    // Forgetting the pass together with the queue keeps a later PrepareOp or Finish from calling
    // EndPass on a material remembered from the deleted operations.
    m_currentKey = 0;
    m_currentPass = 0;
    m_currentMaterial = nullptr;
}

// State key 2 with material flags 0x0031 gives 0x00020031. The material's identity does not enter,
// so two materials with equal flags can share a pass. Without a material the flags start as 0.
uint32_t eLayer::PassKey(const ePrimitive& primitive)
{
    const eMaterial* material = primitive.GetMaterial();
    uint32_t flags = material ? material->GetFlags() & 0xFFFF : 0;
    // An overridden blend begins its own pass, as a material of that mode would.
    if (primitive.blendOverride)
        flags = (flags & ~eMaterial::BlendModeMask) | uint32_t(primitive.blendOverride & 0xF) << eMaterial::BlendModeShift;
    return uint32_t(primitive.stateKey) << 16 | flags;
}

void eLayer::Render()
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_pipeline)
        return;
    m_pipeline->Activate(false);
    device->BeginScene();
    SetViewProj();
    for (eOperation* operation : m_queue) {
        PrepareOp(*operation);
        operation->Execute(*m_pipeline);
    }
    // The last pass has no key change after it to end it, so Finish does that while the scene is
    // still open.
    Finish();
    device->EndScene();
}

void eLayer::SetViewProj()
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_camera)
        return;
    device->SetTransform(Gfx::TS_VIEW, ToDevice(m_camera->GetView44()));
    device->SetTransform(Gfx::TS_PROJECTION, ToDevice(m_camera->GetProjection()));
}

void eLayer::PrepareOp(eOperation& operation)
{
    // Other kinds of operation get no states here and leave the open pass as it is.
    if (operation.Kind() != eOperation::KindPrimitive)
        return;
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    ePrimitive& primitive = static_cast<ePrimitive&>(operation);
    const uint32_t cull = (primitive.flags & ePrimitive::CullCounterClockwise) ? Gfx::CULL_CCW
                          : (primitive.flags & ePrimitive::CullClockwise)      ? Gfx::CULL_CW
                                                                               : Gfx::CULL_NONE;
    device->SetRenderState(Gfx::RS_CULLMODE, cull);
    const uint32_t key = PassKey(primitive);
    if (key != m_currentKey) {
        // The old pass is ended with the number it was begun with, so this must come before the
        // current material and pass are replaced.
        if (m_currentMaterial)
            m_currentMaterial->EndPass(m_currentPass);
        m_currentMaterial = primitive.GetMaterial();
        if (m_currentMaterial) {
            // The override holds only while BeginPass runs. The outer value is put back at once,
            // so it does not leak into the next material's pass.
            const int outer = eMaterial::GetPassBlendOverride();
            if (primitive.blendOverride)
                eMaterial::SetPassBlendOverride(primitive.blendOverride);
            m_currentMaterial->BeginPass(primitive.stateKey);
            eMaterial::SetPassBlendOverride(outer);
        }
        m_currentKey = key;
        m_currentPass = primitive.stateKey;
    }
    device->SetRenderState(Gfx::RS_LIGHTING, 0);
    // The factor is not part of the pass key, so it has to be set per primitive even inside a
    // shared pass.
    if (primitive.flags & ePrimitive::UseTextureFactor)
        device->SetRenderState(Gfx::RS_TEXTUREFACTOR, primitive.textureFactor);
}

void eLayer::Finish()
{
    if (m_currentMaterial)
        m_currentMaterial->EndPass(m_currentPass);
    m_currentMaterial = nullptr;
    m_currentKey = 0;
    m_currentPass = 0;
}

// --- eLayer3d ----------------------------------------------------------------

eLayer3d::eLayer3d(int32_t id)
    : eLayer(id)
{
    // Taken once: a later change of CurrentCamera does not reach this layer without SetCamera. If
    // it is null, SetViewProj sets nothing.
    m_camera = CurrentCamera;
}

void eLayer3d::SetViewProj()
{
    eLayer::SetViewProj();
    eRenderDevice* device = RenderDevice();
    if (!device || !m_camera)
        return;
    device->SetRenderState(Gfx::RS_FILLMODE, r_wireframe.value == 1 ? Gfx::FILL_WIREFRAME : Gfx::FILL_SOLID);
    SetViewProjectionConstants(*device, *m_camera);
    // These wide limits stand in when the haze is off or no hook answers. The hook writes to a
    // separate array, so a call that returns false cannot leave half-written limits.
    float limits[4] = {-1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f};
    if (Haze().IsOn() && HazeServices().mapLimits) {
        float rect[4];
        if (HazeServices().mapLimits(rect))
            std::copy(rect, rect + 4, limits);
    }
    device->SetVertexShaderConstants(Registers::VSHazeLimits, limits, 1);
}

void eLayer3d::PrepareOp(eOperation& operation)
{
    // The base step comes first, so the fog states are set after the material's BeginPass. They
    // are set for each primitive, since space and blend mode can differ between them.
    eLayer::PrepareOp(operation);
    if (const ePrimitive* primitive = AsPrimitive(&operation))
        Haze().Apply(*primitive);
}

void eLayer3d::SortByMaterial(bool withDepth)
{
    if (!r_sortEntity.value || m_queue.empty())
        return;
    eTextureRanks& ranks = Ranks();
    ranks.Begin(m_queue.size());
    SortQueue(m_queue, [&](const eOperation* operation) -> uint64_t {
        const ePrimitive* primitive = AsPrimitive(operation);
        // Key 0 is the lowest, so operations that are not primitives move to the front of the
        // queue.
        if (!primitive)
            return 0;
        const eMaterial* material = primitive->GetMaterial();
        const uint16_t rank = ranks.Rank(material ? material->GetSurface(0) : nullptr);
        return MaterialSortKey(PassKey(*primitive), rank, withDepth ? primitive->depthKey : 0);
    });
}

void eLayer3d::SortByDepthFarFirst()
{
    // The sort is ascending, so the depth is turned round: depth 60000 gives key 5535 and is drawn
    // before depth 100 with key 65435. Other operations get key 0 and go first.
    SortQueue(m_queue, [](const eOperation* operation) -> uint64_t {
        const ePrimitive* primitive = AsPrimitive(operation);
        return 65535u - (primitive ? primitive->depthKey : 65535u);
    });
}

void eLayer3d::SortByNearPlaneDistance()
{
    // Measures from CurrentCamera, which must be set, and not from the layer's own camera. In the
    // comparison below, 10.0 ties with 10.6 and 10.6 with 11.2, yet 10.0 is less than 11.2.
    const Plane3& nearPlane = CurrentCamera->GetFrustum().GetPlane(eViewFrustum::Near);
    std::vector<eDistance>& distances = Distances();
    distances.clear();
    for (eOperation* operation : m_queue) {
        const ePrimitive* primitive = AsPrimitive(operation);
        // The near plane's normal points toward the eye: inside is negative.
        distances.push_back({primitive ? -nearPlane.Distance(primitive->world.T) : 0.0f, operation});
    }
    // The difference truncated toward zero: less than one unit apart is equal.
    // The comparison is not transitive in its ties, so only a merge sort, which
    // never leaves the range, may take it.
    std::stable_sort(distances.begin(), distances.end(),
                     [](const eDistance& a, const eDistance& b) { return a.distance - b.distance <= -1.0f; });
    for (size_t i = 0; i < distances.size(); ++i)
        m_queue[i] = distances[i].operation;
}

// --- eLayer2d ----------------------------------------------------------------

eLayer2d::eLayer2d(int32_t id)
    : eLayer(id)
{
    m_camera = &ParallelCamera;
}

void eLayer2d::SetViewProj()
{
    eLayer::SetViewProj();
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetRenderState(Gfx::RS_FILLMODE, Gfx::FILL_SOLID);
    device->SetRenderState(Gfx::RS_ZENABLE, 0);
    device->SetRenderState(Gfx::RS_ZWRITEENABLE, 0);
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
    device->SetRenderState(Gfx::RS_STENCILENABLE, 0);
    // Finish switches this back on for whatever is drawn next, so the two have to stay paired.
    device->SetRenderState(Gfx::RS_MULTISAMPLEANTIALIAS, 0);
    DisableFog();
    // With another camera set by SetCamera only the device transforms change; the shader registers
    // keep what they held.
    if (m_camera == &ParallelCamera)
        SetViewProjectionConstants(*device, *m_camera);
}

void eLayer2d::Finish()
{
    eLayer::Finish();
    if (eRenderDevice* device = RenderDevice())
        device->SetRenderState(Gfx::RS_MULTISAMPLEANTIALIAS, 1);
}

Vector3 ScreenPointOnLayer(const ePipeline* context, const Vector3& world, int32_t layer)
{
    const eCamera* camera = CurrentCamera ? CurrentCamera : &PerspectiveCamera;
    const eLayer* target = context ? context->FindLayer(layer) : nullptr;
    const eCamera* layerCamera = target && target->GetCamera() ? target->GetCamera() : &ParallelCamera;
    // Clip space is the meeting point of the two cameras: the world point is projected into it by
    // the 3-D camera and taken out of it by the layer's. A point projected to x 0, y 0 thus lands
    // in the middle of the layer camera's view.
    const Vector3 clip = Matrix44::TransformCoord(world, camera->GetViewProjection());
    return Matrix44::TransformCoord(clip, layerCamera->GetInverseViewProjection());
}

} // namespace Render
