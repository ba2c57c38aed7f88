/*
 * Draws the shadow casters into the shadow map and decides when the casting and receiving layers
 * have work. Rendering first aims the shared light camera and has the projection fitted to the
 * visible ground, sorting the records on the way if that is switched on, then draws them with the
 * shadow material in place of their own. While fitting, the global current camera is swapped for a
 * shortened copy, so the order aim, fit, draw must hold. Both layers own what their records point
 * to and delete it when cleared.
 */
#include "render/eShadowLayers.h"

#include "core/eConsoleVar.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eMaterial.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderEnvironment.h"
#include "render/eShadowFit.h"
#include "render/eShadowMaterial.h"
#include "render/eSurface.h"
#include "render/eTarget.h"
#include "render/eTextureFilter.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Render {

namespace {

// Flags sit above the vertex kind and so weigh more: kind 2 with flag bit 9 gives 0x02000002,
// which sorts after every kind that has only flag bits 0 and 1.
uint32_t SortKey(const Shadow::eCasterRecord& record)
{
    return uint32_t(record.vertexKind) | uint32_t(record.flags) << 16;
}

// Null covers a missing primitive, a missing material and an empty diffuse slot alike; such
// records sort as one group.
const void* SlotSurface(const Shadow::eCasterRecord& record)
{
    const eMaterial* material = record.primitive ? record.primitive->GetMaterial() : nullptr;
    return material ? material->Diffuse().GetSurface() : nullptr;
}

// Only these key bits are ever set: vertex kinds 0 to 3 and caster flag bits
// 0, 1 and 9. Packed in their order of significance they keep the unsigned
// order of the full key in five bits.
constexpr uint32_t kPackedKeys = 32;
bool Packable(uint32_t key)
{
    return (key & ~(0x3u | 0x10000u | 0x20000u | 0x2000000u)) == 0;
}
// Lossless only for keys that Packable accepts, so SortRecords tests them all first. 0x02000002
// packs to 2 + 16 = 18, and the largest result, 31, still fits the 32 counters.
uint32_t Pack(uint32_t key)
{
    return (key & 3u) | (key >> 16 & 1u) << 2 | (key >> 17 & 1u) << 3 | (key >> 25 & 1u) << 4;
}

} // namespace

eLayerShadowCaster::eLayerShadowCaster()
    : eLayer(kId)
{
    // The light camera is a shared global, not owned by the layer; PrepareFrame places it and
    // Render hands it the fitted matrix.
    m_camera = &ShadowMapCamera;
}

eLayerShadowCaster::~eLayerShadowCaster()
{
    eLayerShadowCaster::Clear();
}

void eLayerShadowCaster::Clear()
{
    eLayer::Clear();
    // Records hold bare pointers, so the primitives must be deleted before the list forgets them.
    for (Shadow::eCasterRecord& record : m_records)
        delete record.primitive;
    m_records.clear();
}

bool eLayerShadowCaster::HasWork() const
{
    const Shadow::eShadowServices& services = Shadow::ShadowServices();
    // The scene state callback may be unset, so it is tested before the call; without it the layer
    // reports no work.
    return Shadow::GetMode() > Shadow::ModeSprite && IsLayerVisible(LayerGroundShadow) && services.sceneState &&
           services.sceneState() == 1;
}

// Orders by key and groups equal surfaces within a key. The counting path takes surfaces in order
// of first appearance, the comparison path by address, so callers may rely on the grouping but not
// on which texture comes first.
void eLayerShadowCaster::SortRecords(std::vector<Shadow::eCasterRecord>& records)
{
    const size_t n = records.size();
    if (n < 2)
        return;
    for (const Shadow::eCasterRecord& record : records)
        if (!Packable(SortKey(record))) {
            // A key outside the known bits: the plain comparison sort.
            std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
                const uint32_t ka = SortKey(a), kb = SortKey(b);
                return ka != kb ? ka < kb : std::less<const void*>()(SlotSurface(a), SlotSurface(b));
            });
            return;
        }
    // Two counting passes: surfaces numbered as first met (an open-addressed
    // table of their addresses), then the packed key; the second pass keeps
    // the first's order, so one texture's records stand together within each key.
    thread_local std::vector<const void*> slots;
    // These buffers outlive the call to keep their memory, so each is reset or fully overwritten
    // before it is read.
    thread_local std::vector<uint32_t> numbers, surfaceOf, counts, order;
    thread_local std::vector<Shadow::eCasterRecord> scratch;
    size_t capacity = 16;
    // A power of two lets a mask replace the modulo, and having at least twice as many slots as
    // records guarantees a free one, without which the probe below might never end. 20 records get
    // 64 slots.
    while (capacity < 2 * n)
        capacity *= 2;
    slots.assign(capacity, nullptr);
    numbers.assign(capacity, 0);
    surfaceOf.resize(n);
    uint32_t distinct = 0;
    uint32_t nullNumber = UINT32_MAX;
    for (size_t i = 0; i < n; ++i) {
        const void* surface = SlotSurface(records[i]);
        // Null marks a free slot in the table, so records without a surface get their number
        // outside it.
        if (!surface) {
            if (nullNumber == UINT32_MAX)
                nullNumber = distinct++;
            surfaceOf[i] = nullNumber;
            continue;
        }
        size_t h = (reinterpret_cast<uintptr_t>(surface) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & (capacity - 1);
        while (slots[h] && slots[h] != surface)
            h = (h + 1) & (capacity - 1);
        if (!slots[h]) {
            slots[h] = surface;
            numbers[h] = distinct++;
        }
        surfaceOf[i] = numbers[h];
    }
    order.resize(n);
    // Counting one place higher turns the running sum into start positions: surfaces 0, 1, 0 give
    // counts 0, 2, 1, then starts 0, 2, 3, and records come out in the order 0, 2, 1.
    counts.assign(size_t(distinct) + 1, 0);
    for (size_t i = 0; i < n; ++i)
        ++counts[surfaceOf[i] + 1];
    for (size_t b = 1; b < counts.size(); ++b)
        counts[b] += counts[b - 1];
    for (size_t i = 0; i < n; ++i)
        order[counts[surfaceOf[i]]++] = uint32_t(i);
    counts.assign(kPackedKeys + 1, 0);
    for (size_t i = 0; i < n; ++i)
        ++counts[Pack(SortKey(records[i])) + 1];
    for (size_t b = 1; b < counts.size(); ++b)
        counts[b] += counts[b - 1];
    scratch.resize(n);
    for (size_t j = 0; j < n; ++j) {
        const Shadow::eCasterRecord& record = records[order[j]];
        scratch[counts[Pack(SortKey(record))]++] = record;
    }
    records.swap(scratch);
}

// FitProjection reads the global CurrentCamera, so the shortened copy stands there until the saved
// pointer is put back at the end. A return added in between would leave later code on the wrong
// camera.
void eLayerShadowCaster::PrepareFrame()
{
    eCamera* saved = CurrentCamera;
    if (!saved)
        return;
    static eCamera limited;
    limited.CopyAll(*saved);
    float far = saved->GetFar();
    // With haze on, shadows reach no further than a share of the haze distance: far 500, haze far
    // 300 and a factor of 0.8 give 240. The shorter view leaves less ground to spread the map
    // over.
    if (Haze().IsOn())
        far = std::min(far, Shadow::r_shadowDistance.value * Haze().GetFar());
    limited.SetFarOverride(far);
    limited.Update();
    CurrentCamera = &limited;

    const Gfx::eVector3& sun = GetEnvironmentSlot(9).Direction;
    eTarget* target = Shadow::GetShadowTarget();
    if (!m_records.empty() && Shadow::GroundBoxesPresent() && target) {
        if (Shadow::r_shadowSortItems.value)
            SortRecords(m_records);
        const eIntRect& rect = target->GetRect();
        ShadowMapCamera.SetViewportSize(float(rect.Width()), float(rect.Height()));
        const Vector3& look = saved->GetTarget();
        const Vector3 light(sun.x, sun.y, sun.z);
        // The eye stands 1000 units back from the view's target against the light's direction, so
        // the camera looks along the light.
        ShadowMapCamera.LookAt(look - light * 1000.0f, look, 0.0f, false);
        Shadow::FitProjection();
    }
    CurrentCamera = saved;
}

void eLayerShadowCaster::Render()
{
    PrepareFrame();
    eRenderDevice* device = RenderDevice();
    eTarget* target = Shadow::GetShadowTarget();
    if (m_records.empty() || !device || !m_pipeline || !target || !target->GetSurface())
        return;
    // No return may be added between here and the matching call at the end, or depth-only drawing
    // would stay on.
    SetDepthOnlyDrawing(true);
    const int mode = Shadow::GetMode();
    const eIntRect& rect = target->GetRect();
    // A hardware depth texture receives the depth directly and only depth is cleared. Otherwise
    // the colour target is cleared as well, to white with zero alpha from ModeCross up and to zero
    // below.
    if (Gfx::eTexture* depth = Shadow::GetHardwareDepthTexture()) {
        m_pipeline->BindTarget(target->GetSurface(), nullptr);
        Gfx::eSurface* level = nullptr;
        depth->GetSurfaceLevel(0, &level);
        device->SetRenderTarget(nullptr, level);
        if (level)
            level->Release();
        m_pipeline->ClearTarget(Gfx::CLEAR_ZBUFFER, 0, 1.0f, 0.0f);
    } else {
        m_pipeline->BindTarget(target->GetSurface(), target->GetDepth());
        m_pipeline->ClearTarget(Gfx::CLEAR_TARGET | Gfx::CLEAR_ZBUFFER, mode >= Shadow::ModeCross ? 0x00FFFFFFu : 0u,
                                1.0f, 0.0f);
    }
    // The whole map is applied as the viewport, then the pipeline's own is stored back without
    // being applied, so the draws cover the map while the pipeline keeps its setting.
    const ePipeline::eViewportRect own = m_pipeline->GetViewport();
    m_pipeline->SetViewport({0, 0, rect.Width(), rect.Height()});
    m_pipeline->ApplyViewport();
    m_pipeline->SetViewport(own);

    ShadowMapCamera.SetProjection(Shadow::GetShadowMatrix());
    device->BeginScene();
    Shadow::Single::eShadowRenderMaterial& material = Shadow::Single::Material();
    material.Begin();
    // Each primitive is only borrowed: its layer number and material change for the draw and are
    // put back afterwards, even when nothing was drawn. Every record must hold a primitive here.
    for (Shadow::eCasterRecord& record : m_records) {
        ePrimitive& primitive = *record.primitive;
        // The source keeps a reference while the shadow material stands in for it.
        eRefPtr<eMaterial> source(primitive.GetMaterial());
        material.BindRecord(record);
        // The counter-clockwise flag wins when both are set; with neither, both faces are drawn.
        const uint32_t cull = (primitive.flags & ePrimitive::CullCounterClockwise) ? Gfx::CULL_CCW
                              : (primitive.flags & ePrimitive::CullClockwise)      ? Gfx::CULL_CW
                                                                                   : Gfx::CULL_NONE;
        device->SetRenderState(Gfx::RS_CULLMODE, cull);
        material.ApplyRecord();
        const int32_t sourceLayer = primitive.layer;
        primitive.layer = LayerShadowCaster;
        if (primitive.flags & ePrimitive::Declaration)
            device->SetVertexDeclaration(primitive.GetVertexDeclaration());
        else
            device->SetFVF(primitive.GetVertexFormat());
        device->SetVertexShader(primitive.vertexShader);
        // A variant that did not compile draws no shadow.
        if (device->HasShaders() && primitive.GetMesh())
            primitive.GetMesh()->Draw(m_pipeline, primitive);
        primitive.layer = sourceLayer;
        primitive.SetMaterial(source.Get());
    }
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetTextureStageState(1, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
    device->EndScene();
    m_pipeline->Activate(true);
    SetDepthOnlyDrawing(false);
}

e_LAYER_SHADOWRECEIVER::~e_LAYER_SHADOWRECEIVER()
{
    e_LAYER_SHADOWRECEIVER::Clear();
}

void e_LAYER_SHADOWRECEIVER::Clear()
{
    eLayer::Clear();
    // The operations belong to the records' layer, just as the primitives do in the casting layer.
    for (eRecord& record : m_records)
        delete record.operation;
    m_records.clear();
}

bool e_LAYER_SHADOWRECEIVER::HasWork() const
{
    const Shadow::eShadowServices& services = Shadow::ShadowServices();
    return Shadow::GetMode() > Shadow::ModeSprite && services.hasTerritory && services.hasTerritory();
}

} // namespace Render
