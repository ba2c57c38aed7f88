// The layer classes of the fixed table and their factory records.
//
// The ordinary 3-D layers differ only in their row of states: the camera's
// projection bias, depth test and writes, colour writes, stencil and the
// order of their queue. The layers whose behaviour belongs to the z-pass,
// occlusion, water-reflection and fog-of-war code draw as their family does
// until that code brings its own; the silhouette and highlight layers are
// eSilhouette's, the shadow layers eShadowLayers.h's.
#include "core/eConsoleVar.h"
#include "render/eCamera.h"
#include "render/eFogOfWar.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/eOcclusionQuery.h"
#include "render/ePipeline.h"
#include "render/eRenderOptions.h"
#include "render/eRenderDevice.h"
#include "render/eSilhouette.h"
#include "render/eShadowLayers.h"
#include "render/eWaterReflection.h"
#include "render/eZPass.h"

#include <bit>

namespace Render {

namespace {

// How a layer rearranges its queue before drawing. Submission leaves the queue as it was filled;
// each other value selects one of the sort calls in eFixedLayer3d::Order.
enum class eOrder { Submission, MaterialDepth, Material, DepthFarFirst, NearPlane };

// The device state is not set at all, so whatever an earlier layer left there stays in force.
constexpr int8_t kUnchanged = -1;
// ZWRITEENABLE 1, but 0 while the z-pass layer lays down depth.
constexpr int8_t kUnlessZPass = -2;

// One layer's row of device states and queue order. The small signed fields hold either a value
// for the device or one of the negative markers above. kUnlessZPass is understood only in zWrite,
// and kUnchanged only in zFunc and stencil; elsewhere a marker would be cast to a huge unsigned
// value and sent to the device.
struct eLayerStates
{
    // When false, bias is ignored and the camera keeps the projection bias it already has.
    bool setsBias;
    float bias;
    int8_t zEnable;
    int8_t zWrite;
    int8_t zFunc;
    int8_t colourWrite;
    int8_t stencil;
    eOrder order;
};

// With the depth test off the comparison function has no effect, so the row leaves it alone.
constexpr eLayerStates kBackground{true, 0.0f, 0, 0, kUnchanged, 15, 0, eOrder::Submission};
constexpr eLayerStates kOpaque{true, 0.0f, 1, kUnlessZPass, 4, 15, 0, eOrder::MaterialDepth};
constexpr eLayerStates kOpaqueBiased{true, 0.2f, 1, kUnlessZPass, 4, 15, 0, eOrder::MaterialDepth};
constexpr eLayerStates kGround{true, 0.0f, 1, 1, 4, 15, 0, eOrder::Submission};
constexpr eLayerStates kAlphaTest{true, 0.0f, 1, 1, 4, 15, 0, eOrder::Material};
constexpr eLayerStates kOnGround{true, 1.0f, 1, 0, 4, 15, 0, eOrder::Material};
constexpr eLayerStates kGroundDecal{true, 1.0f, 1, 0, 4, 15, 0, eOrder::Submission};
// Writes depth but no colour, and leaves the stencil switch as it finds it.
constexpr eLayerStates kWaterScissor{true, 1.0f, 1, 1, 4, 0, kUnchanged, eOrder::Material};
constexpr eLayerStates kWater{true, 0.0f, 1, 0, 4, 15, 0, eOrder::Submission};
// Tests depth without writing it, so these surfaces do not hide one another; the far-first order
// then decides how they overlap.
constexpr eLayerStates kAlpha{true, 1.0f, 1, 0, 4, 15, 0, eOrder::DepthFarFirst};
constexpr eLayerStates kAlphaSort{true, 0.0f, 1, 0, 4, 15, 0, eOrder::Submission};
constexpr eLayerStates kAlphaZWrite{true, 0.0f, 1, 1, 4, 15, 0, eOrder::NearPlane};
constexpr eLayerStates kHalo{false, 0.0f, 0, 0, kUnchanged, 15, 0, eOrder::Material};
constexpr eLayerStates kDebug{false, 0.0f, 0, 0, kUnchanged, 15, 0, eOrder::Submission};

} // namespace

// An ordinary 3-D layer: its row of states after the 3-D view-projection, then its order.
class eFixedLayer3d : public eLayer3d
{
public:
    // Keeps a reference to the row, not a copy, so the row must outlive the layer. The constants
    // above do, having static storage; a temporary would not.
    eFixedLayer3d(int32_t id, const eLayerStates& states)
        : eLayer3d(id), m_states(states)
    {
    }

    // The steps depend on their order. The bias goes to the camera before the base class sets the
    // view-projection, and the row's states follow the base call so that they have the last word.
    // Sorting comes last and runs even when there is no device.
    void SetViewProj() override
    {
        if (m_states.setsBias && m_camera)
            m_camera->SetProjectionBias(m_states.bias);
        eLayer3d::SetViewProj();
        if (eRenderDevice* device = RenderDevice())
            SetStates(*device);
        Order();
    }

private:
    void SetStates(eRenderDevice& device) const
    {
        // Read on each call, so a changed setting takes effect the next time the layer sets its
        // states.
        const bool zPass = r_useZPassLayer.value;
        device.SetRenderState(Gfx::RS_ZENABLE, uint32_t(m_states.zEnable));
        // For example, kOpaque writes 0 here while the z-pass is on and 1 while it is off; kGround
        // writes 1 in both cases.
        device.SetRenderState(Gfx::RS_ZWRITEENABLE, m_states.zWrite == kUnlessZPass ? (zPass ? 0 : 1)
                                                                                    : uint32_t(m_states.zWrite));
        if (m_states.zFunc != kUnchanged)
            device.SetRenderState(Gfx::RS_ZFUNC, uint32_t(m_states.zFunc));
        device.SetRenderState(Gfx::RS_COLORWRITEENABLE, uint32_t(m_states.colourWrite));
        if (m_states.stencil != kUnchanged)
            device.SetRenderState(Gfx::RS_STENCILENABLE, uint32_t(m_states.stencil));
    }

    void Order()
    {
        switch (m_states.order) {
        case eOrder::Submission:
            break;
        // With r_alwaysSortByMaterial set, the argument is false and the call is the same as for
        // Material; otherwise it is true. With the z-pass on, the queue stays in submission order.
        case eOrder::MaterialDepth:
            // Depth laid down by the z-pass makes the order moot.
            if (!r_useZPassLayer.value)
                SortByMaterial(!r_alwaysSortByMaterial.value);
            break;
        case eOrder::Material:
            SortByMaterial(false);
            break;
        case eOrder::DepthFarFirst:
            SortByDepthFarFirst();
            break;
        case eOrder::NearPlane:
            SortByNearPlaneDistance();
            break;
        }
    }

    const eLayerStates& m_states;
};

// --- the classes of the table ------------------------------------------------

class e_LAYER_BACKGROUND final : public eFixedLayer3d
{
public:
    // Static, because Record reads it from the class to name the layer before any instance exists.
    // Each class in the record table needs such a member.
    static constexpr int32_t kId = LayerBackground;
    e_LAYER_BACKGROUND() : eFixedLayer3d(kId, kBackground) {}
    // The background is never fogged.
    void PrepareOp(eOperation& operation) override
    {
        // The base runs first, so fog it sets up for the operation is switched off again
        // afterwards.
        eLayer3d::PrepareOp(operation);
        DisableFog();
    }
};

class e_LAYER_OPAQUE final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerEntityOpaque;
    e_LAYER_OPAQUE() : eFixedLayer3d(kId, kOpaque) {}
};

class e_LAYER_OPAQUE_BIASED final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerEntityOpaqueBiased;
    e_LAYER_OPAQUE_BIASED() : eFixedLayer3d(kId, kOpaqueBiased) {}
};

// Adds a texture mip bias to the ordinary row. Sampler states outlive the layer on the device, so
// SetViewProj applies the bias and Finish must follow to put the general one back; otherwise later
// layers would sample their textures with the ground's bias.
class e_LAYER_GROUND final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerGround;
    e_LAYER_GROUND() : eFixedLayer3d(kId, kGround) {}

    void SetViewProj() override
    {
        eFixedLayer3d::SetViewProj();
        // Remembered for Finish, which must restore the samplers even if the setting has gone back
        // to zero in the meantime.
        m_biased = r_groundMIPBias.value != 0.0f;
        if (eRenderDevice* device = RenderDevice(); device && m_biased)
            for (uint32_t sampler : {0u, 1u})
                device->SetSamplerState(sampler, Gfx::SAMP_MIPMAPLODBIAS, FloatBits(r_groundMIPBias.value));
    }
    void Finish() override
    {
        // The value restored is the current general bias from GetMipBias, not one saved in
        // SetViewProj.
        if (eRenderDevice* device = RenderDevice(); device && m_biased)
            for (uint32_t sampler : {0u, 1u, 2u})
                device->SetSamplerState(sampler, Gfx::SAMP_MIPMAPLODBIAS, FloatBits(GetMipBias()));
        m_biased = false;
        eLayer::Finish();
    }

private:
    // Sampler states are passed as 32-bit integers, and this one expects the float's bit pattern.
    // A bias of -0.5 is sent as 0xBF000000; a numeric conversion would lose the fraction.
    static uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }

    bool m_biased = false;
};

// Depth writes stay on here whether or not the z-pass is in use, unlike in the opaque layers.
class e_LAYER_ENTITY final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerEntityAlphaTest;
    e_LAYER_ENTITY() : eFixedLayer3d(kId, kAlphaTest) {}
};

// Shares the kOnGround row with the dynamic and shadow layers below, so changing that row changes
// all three.
class e_LAYER_ONGROUNDSTATIC final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerGroundStatic;
    e_LAYER_ONGROUNDSTATIC() : eFixedLayer3d(kId, kOnGround) {}
};

class e_LAYER_ONGROUNDDYNAMIC final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerGroundDynamic;
    e_LAYER_ONGROUNDDYNAMIC() : eFixedLayer3d(kId, kOnGround) {}
};

// Differs from kOnGround only in order: decals keep their submission order, so where they overlap
// the later one is drawn on top.
class e_LAYER_GROUNDDECAL final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerGroundDecal;
    e_LAYER_GROUNDDECAL() : eFixedLayer3d(kId, kGroundDecal) {}
};

class e_LAYER_SHADOW final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerGroundShadow;
    e_LAYER_SHADOW() : eFixedLayer3d(kId, kOnGround) {}
};

class e_LAYER_WATERSCISSOR final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerWaterScissor;
    e_LAYER_WATERSCISSOR() : eFixedLayer3d(kId, kWaterScissor) {}
};

class e_LAYER_WATER final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerWater;
    e_LAYER_WATER() : eFixedLayer3d(kId, kWater) {}
};

class e_LAYER_ALPHA final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerAlpha;
    e_LAYER_ALPHA() : eFixedLayer3d(kId, kAlpha) {}
};

class e_LAYER_ALPHASORT final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerAlphaSort;
    e_LAYER_ALPHASORT() : eFixedLayer3d(kId, kAlphaSort) {}
};

class e_LAYER_ALPHAZWRITE final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerAlphaZWrite;
    e_LAYER_ALPHAZWRITE() : eFixedLayer3d(kId, kAlphaZWrite) {}
};

class e_LAYER_HALO final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerHalo;
    e_LAYER_HALO() : eFixedLayer3d(kId, kHalo) {}
};

class e_LAYER_DEBUG final : public eFixedLayer3d
{
public:
    static constexpr int32_t kId = LayerDebug;
    e_LAYER_DEBUG() : eFixedLayer3d(kId, kDebug) {}
};

// The two 2-D layers have no row of states; they add only their id to eLayer2d.
class e_LAYER_INFO final : public eLayer2d
{
public:
    static constexpr int32_t kId = LayerInfo;
    e_LAYER_INFO() : eLayer2d(kId) {}
};

class e_LAYER_DIALOG final : public eLayer2d
{
public:
    static constexpr int32_t kId = LayerDialog;
    e_LAYER_DIALOG() : eLayer2d(kId) {}
};

// Draws the tests queued in Occlusion instead of operations from its own queue. It therefore
// derives from eLayer3d directly and replaces both the check for work and the drawing.
class e_LAYER_OCCLUSIONTEST final : public eLayer3d
{
public:
    static constexpr int32_t kId = LayerOcclusionTest;
    e_LAYER_OCCLUSIONTEST() : eLayer3d(kId) {}

    bool HasWork() const override { return Occlusion::HasQueuedTests(); }
    // The queued tests' boxes inside their queries, after the opaque layers.
    void Render() override
    {
        eRenderDevice* device = RenderDevice();
        // Leaving before BeginScene keeps the begin and end calls paired.
        if (!device || !m_pipeline)
            return;
        m_pipeline->Activate(false);
        device->BeginScene();
        // Must precede the draw: it sets both the view-projection and the states the test boxes
        // are drawn with.
        SetViewProj();
        Occlusion::DrawQueuedTests();
        device->EndScene();
    }
    // Biased like the layers drawn on the ground, then the test states.
    void SetViewProj() override
    {
        if (m_camera)
            m_camera->SetProjectionBias(1.0f);
        eLayer3d::SetViewProj();
        // Applied after the base call, so the test states override any that it sets.
        Occlusion::ApplyTestStates();
    }
};

// --- the factory records -------------------------------------------------------

namespace {

// Gives each layer class a plain function with one common signature, whose address can be stored
// in a record. The object comes from new, and the caller takes it over.
template <class T> eLayer* Make()
{
    return new T();
}

// T needs a static kId and a default constructor. Make's address is only stored here, so building
// a record creates no layer.
template <class T> eLayerFactory Record()
{
    return {LayerName(T::kId), &Make<T>, nullptr};
}

} // namespace

namespace Detail {

// The array is built on the first call, and each later call returns the same writable records, so
// changes a caller makes to them persist. Entry order matters and follows the start-up order noted
// below; a new layer class needs its own entry here.
eLayerFactory* LayerFactoryRecords(size_t& count)
{
    // In the modules' start-up order: the fog of war's and the occlusion
    // test's modules come first, the late layers' modules last.
    static eLayerFactory records[] = {
        Record<Fog::e_LAYER_FOGOFWAR>(),    Record<e_LAYER_OCCLUSIONTEST>(),
        Record<e_LAYER_BACKGROUND>(),       Record<e_LAYER_OPAQUE>(),
        Record<e_LAYER_OPAQUE_BIASED>(),    Record<e_LAYER_GROUND>(),
        Record<e_LAYER_ENTITY>(),           Record<e_LAYER_ONGROUNDSTATIC>(),
        Record<e_LAYER_ONGROUNDDYNAMIC>(),  Record<e_LAYER_GROUNDDECAL>(),
        Record<e_LAYER_SHADOW>(),           Record<e_LAYER_WATERSCISSOR>(),
        Record<e_LAYER_WATER>(),            Record<e_LAYER_ALPHA>(),
        Record<e_LAYER_ALPHASORT>(),        Record<e_LAYER_ALPHAZWRITE>(),
        Record<e_LAYER_HALO>(),             Record<e_LAYER_DEBUG>(),
        Record<e_LAYER_INFO>(),             Record<e_LAYER_DIALOG>(),
        Record<e_LAYER_SILHOUETTE>(),       Record<e_LAYER_HIGHLIGHT>(),
        Record<e_LAYER_WATER_REFLECTION>(), Record<e_LAYER_ZPASS>(),
        Record<eLayerShadowCaster>(),       Record<e_LAYER_SHADOWRECEIVER>(),
    };
    // Derived from the array, so an added record is counted without further edits.
    count = sizeof records / sizeof records[0];
    return records;
}

} // namespace Detail

} // namespace Render
