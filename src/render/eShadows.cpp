/*
 * Holds the shadow mode, the map's resources and the shadow matrix in one static state, and
 * chooses what casts into the map. Init settles the mode and makes the resources; SetMode releases
 * and initialises again, and device resets come in through the registered steps. SelectCasters
 * walks the view pyramid to gather casters and, below mode 3, the boxes that bound the map's
 * depth, while QueueCaster turns primitives into records for the caster layer. Creating resources
 * must allow for reentry, because making a surface can reset the device.
 */
#include "render/eShadows.h"

#include "animation/eBone.h"
#include "animation/eView.h"
#include "core/eConsoleVar.h"
#include "geometry/spatial/eViewPyramid.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eLayer.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShadowFit.h"
#include "render/eShadowGround.h"
#include "render/eShadowLayers.h"
#include "render/eShadowMaterial.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <algorithm>
#include <cmath>

namespace Render {
namespace Shadow {

Core::eConsoleVarInt r_shadowSingleSize("r_shadowSingleSize", 2048, "width and height of the shadow map");
Core::eConsoleVarBool r_shadowSortItems("r_shadowSortItems", true, "sort the shadow casters before drawing");
Core::eConsoleVarFloat r_shadowDistance("r_shadowDistance", 0.75f,
                                        "with the haze on, shadows end at this share of its far distance");

const eModeName kModeNames[] = {{"none", ModeNone},
                                {"sprite", ModeSprite},
                                {"ground_shadowmap", ModeGround},
                                {"cross_shadowmap", ModeCross},
                                {"cross_filter_shadowmap", ModeCrossFilter},
                                {nullptr, 0}};

namespace {

// The target and depthTexture members are owned references; ground and world are borrowed and
// looked up again by SelectCasters, so they must not be kept past a frame.
struct eState
{
    int mode = ModeGround;
    bool enabled = true;
    bool initialised = false;
    eTarget* target = nullptr;
    Gfx::eTexture* depthTexture = nullptr;
    Matrix44 shadow;
    Matrix44 texture;
    std::vector<Box3> depthBoxes;
    bool groundBoxes = false;
    float maxCasterHeight = 0.0f;
    // The world entity's ground view found by this frame's selection.
    eShadowGround* ground = nullptr;
    SpatialPyramid::eViewObject* world = nullptr;
    // Counts the whole sets of resources made: one made by a device reset in
    // the middle of making another is told by it.
    unsigned made = 0;
};

eState& State()
{
    static eState state;
    return state;
}

eShadowServices g_services;

// The first ground view (a big view, of type 5) in the tree, depth-first:
// each bone's views, then its children.
eShadowGround* FindGround(eBone* bone, int depth = 0)
{
    if (!bone || depth > 256)
        return nullptr;
    for (const eBone::eViewEntry& entry : bone->GetViews())
        if (entry.view && entry.view->GetType() == 5)
            if (eShadowGround* ground = dynamic_cast<eShadowGround*>(entry.view))
                return ground;
    for (eBone* child : bone->GetChildren())
        if (eShadowGround* ground = FindGround(child, depth + 1))
            return ground;
    return nullptr;
}

// The map's bias: clip x and y (-1..1, y up) to texture u and v (0..1, v down).
const Matrix44 kTextureBias = [] {
    // Clip (-1, 1) becomes u = 0, v = 0 and clip (1, -1) becomes u = 1, v = 1; depth passes
    // through unchanged.
    Matrix44 m;
    m.m[0] = 0.5f;
    m.m[5] = -0.5f;
    m.m[12] = 0.5f;
    m.m[13] = 0.5f;
    return m;
}();

bool IsCaster(const SpatialPyramid::eViewObject& node)
{
    const uint16_t f = node.GetViewFlags();
    return (f & 0x4) && (f & 0x100) && !(f & 0x200);
}

// Visits the quadtree depth first and appends casters from the leaves. In a cell that passes the
// tests, issued is cleared, then set to 1 by a caster added there or by a child that returns true,
// so the flag climbs from leaf to root.
bool WalkCell(SpatialPyramid::eViewPyramid& pyramid, int level, SpatialPyramid::Cell cell,
              std::vector<SpatialPyramid::eViewObject*>& casters)
{
    SpatialPyramid::View::eAggregate& aggregate = pyramid.GetNode(level, cell).aggregate[1];
    if (aggregate.count == 0)
        return false;
    if (CasterBoxPasses(aggregate.box) && !eSpatialPyramid::OcclusionStopIssuing(aggregate)) {
        aggregate.issued = 0;
        if (level == pyramid.GetLeafLevel()) {
            for (SpatialPyramid::eViewObject* node : pyramid.GetLeaf(cell).objects)
                if (node && IsCaster(*node) && CasterBoxPasses(node->GetSecondBox())) {
                    casters.push_back(node);
                    aggregate.issued = 1;
                }
        } else {
            for (int i = 0; i < 4; ++i) {
                // Bit 0 of i picks the x half and bit 1 the y half: cell (3, 5) with i = 2 has the
                // child (6, 11).
                const SpatialPyramid::Cell child{cell.x * 2 + (i & 1), cell.y * 2 + (i >> 1 & 1)};
                if (WalkCell(pyramid, level + 1, child, casters))
                    aggregate.issued = 1;
            }
        }
    }
    return aggregate.count != 0 && aggregate.issued == 1;
}

eLayerShadowCaster* CasterLayer(ePipeline& pipeline)
{
    return dynamic_cast<eLayerShadowCaster*>(pipeline.FindLayer(LayerShadowCaster));
}

int MaterialMode() { return State().mode; }
bool MaterialHardwareMaps() { return UsesHardwareShadowMap(); }
bool NoOtherDepthTextures() { return false; }
void BindForMaterial(const ePrimitive&) { BindShadowMap(); }

// The creation step for device objects rereads the stored mode; SetMode passes true instead, so
// the mode it was given survives.
void CreateStep() { Init(false); }

} // namespace

eShadowServices& ShadowServices() { return g_services; }

void ReadModeOption()
{
    eState& s = State();
    s.mode = ModeGround;
    // The video options keep the mode itself; a mode they do not offer reads
    // as the entry that stands in its place in their list.
    const int stored = ReadShadowOption();
    if (stored < ModeNone || stored > ModeCrossFilter)
        return;
    // A stored 3 becomes 4 where hardware maps exist. A value outside the range has already
    // returned, leaving ModeGround.
    s.mode = stored == ModeCross && HasHardwareShadowMaps() ? ModeCrossFilter : stored;
}

void Init(bool keepMode)
{
    eState& s = State();
    if (!keepMode)
        ReadModeOption();
    // Low video memory lowers modes 2 to 4 to the sprite mode, which makes no resources below. The
    // state still counts as initialised, so a later SetMode acts at once.
    if (g_services.lowVideoMemory && g_services.lowVideoMemory() && s.mode > ModeSprite)
        s.mode = ModeSprite;
    if (s.mode >= ModeGround && s.mode <= ModeCrossFilter)
        CreateResources();
    s.initialised = true;
}

void SetMode(int mode)
{
    eState& s = State();
    const int old = s.mode;
    if (mode < 0)
        ReadModeOption();
    else
        s.mode = mode;
    // Before Init the new mode is merely stored. Afterwards the old map and shaders must go, since
    // the target's flags and the shader macros depend on the mode.
    if (s.mode != old && s.initialised) {
        Release();
        Init(true);
    }
}

void Release()
{
    ReleaseResources();
    State().initialised = false;
}

// Clearing the pointers lets this be called twice. The shaders go with the map because their
// macros depend on the depth texture, and LoadShaders would keep the old ones.
void ReleaseResources()
{
    eState& s = State();
    if (s.target) {
        s.target->Release();
        s.target = nullptr;
    }
    if (s.depthTexture) {
        s.depthTexture->Release();
        s.depthTexture = nullptr;
    }
    ReleaseShaders();
}

void CreateResources()
{
    eState& s = State();
    SetShadowMatrix(Matrix44::Identity);
    // A surface the device cannot make at first resets the device, which lets
    // the shadows go and makes them anew. So the map is made in locals the
    // reset cannot reach and published whole; when a reset in the middle has
    // made a set meanwhile, that set stands and this one goes.
    const unsigned made = s.made;
    const int mode = s.mode;
    const int size = std::max(r_shadowSingleSize.value, 1);
    eRenderDevice* device = RenderDevice();
    Gfx::eTexture* depthTexture = nullptr;
    const auto dropDepth = [&depthTexture] {
        if (depthTexture)
            depthTexture->Release();
        depthTexture = nullptr;
    };
    if (mode >= ModeCross && HasHardwareShadowMaps() && device)
        device->CreateTexture(uint32_t(size), uint32_t(size), 1, Gfx::USAGE_DEPTHSTENCIL, Gfx::FMT_D24X8,
                              Gfx::POOL_DEFAULT, &depthTexture, false);
    if (s.made != made) {
        dropDepth();
        return;
    }
    // With a depth texture the target needs colour alone. Otherwise it brings its own depth
    // buffer, and modes 3 and 4 add the float format because depth is then stored as colour.
    uint32_t flags = eTarget::CreateColour;
    if (!depthTexture)
        flags = mode == ModeGround ? eTarget::CreateColour | eTarget::CreateDepth
                                   : eTarget::CreateColour | eTarget::CreateDepth | eTarget::CreateFloat;
    eRefPtr<eTarget> target = eRefPtr<eTarget>::Adopt(new eTarget());
    target->Create({size, size}, flags);
    if (s.made != made) {
        dropDepth();
        return;
    }
    target->CenterPivot();
    // The old set goes before the new one is published; in the other order this call would release
    // the new map.
    ReleaseResources();
    eRefPtr<eTarget>::Assign(s.target, target.Get());
    s.depthTexture = depthTexture;
    ++s.made;
    // Comes last because the shader macros ask UsesHardwareShadowMap, which looks at the depth
    // texture just published.
    LoadShaders();
}

int GetMode() { return State().mode; }
bool IsInitialised() { return State().initialised; }
bool UsesHardwareShadowMap() { return State().depthTexture != nullptr; }
bool UsesFloatDepth() { return State().mode >= ModeCross && !State().depthTexture; }
eTarget* GetShadowTarget() { return State().target; }
Gfx::eTexture* GetHardwareDepthTexture() { return State().depthTexture; }

const Matrix44& GetShadowMatrix() { return State().shadow; }

// Sets both matrices together so that casting and receiving agree. The texture matrix is S
// followed by the bias, transposed because BindShadowMap uploads it directly.
void SetShadowMatrix(const Matrix44& s)
{
    eState& state = State();
    state.shadow = s;
    Matrix44::Multiply(state.texture, s, kTextureBias);
    TransposeInPlace4(state.texture.m);
}

const Matrix44& GetTextureMatrix() { return State().texture; }

std::vector<Box3>& DepthRangeBoxes() { return State().depthBoxes; }
bool GroundBoxesPresent() { return State().groundBoxes; }
float GetMaxCasterHeight() { return State().maxCasterHeight; }

// The height does not drop when casters leave: a top of 40 after one of 60 keeps 60. It starts at
// 0, so tops below 0 do not count, and ResetShadows restarts it.
void UpdateMaxCasterHeight()
{
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    if (!pyramid.IsInitialised())
        return;
    const float top = pyramid.GetNode(0, {0, 0}).aggregate[1].box.max.z;
    State().maxCasterHeight = std::max(State().maxCasterHeight, top);
}

void GroundHeights(float& low, float& high)
{
    low = high = 0.0f;
    if (!g_services.groundHeights || !g_services.groundHeights(low, high))
        low = high = 0.0f;
}

bool CasterBoxPasses(const Box3& box)
{
    const Vector3 half = box.HalfSize();
    // A box counts as empty when all three half sizes are tiny; one that is flat along a single
    // axis still passes.
    if (std::fabs(half.x) <= 0.00001f && std::fabs(half.y) <= 0.00001f && std::fabs(half.z) <= 0.00001f)
        return false;
    if (!CurrentCamera)
        return false;
    const eViewFrustum& frustum = CurrentCamera->GetFrustum();
    if (Haze().IsOn()) {
        // With a haze far distance of 1000 and the default share, reach is 750, and a box at
        // exactly 750 fails. Comparing squares avoids a root.
        const float reach = r_shadowDistance.value * Haze().GetFar();
        if (!(box.DistanceSquared(frustum.Apex()) < reach * reach))
            return false;
    }
    // Most casters lie wholly inside: the six planes settle them before the exact test.
    bool inside = true;
    for (int plane = 0; plane < eViewFrustum::PlaneCount && inside; ++plane)
        inside = frustum.GetPlane(eViewFrustum::ePlane(plane)).BoxBehind(box);
    return inside || frustum.IntersectsBox(box);
}

// Appends to the caller's list without clearing it. The state is reset before the early return, so
// a frame without a camera, or with a pitch under 0.01, keeps no boxes or ground view from the
// last one.
void SelectCasters(std::vector<SpatialPyramid::eViewObject*>& casters)
{
    eState& s = State();
    s.depthBoxes.clear();
    s.groundBoxes = false;
    s.ground = nullptr;
    s.world = nullptr;
    if (!CurrentCamera || CurrentCamera->GetPitch() < 0.01f)
        return;
    s.world = g_services.worldSkeleton ? g_services.worldSkeleton() : nullptr;
    s.ground = s.world ? FindGround(dynamic_cast<eBone*>(s.world)) : nullptr;
    if (s.ground)
        s.groundBoxes = !s.ground->GetVisibleCellBoxes().empty();
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    if (pyramid.IsInitialised())
        WalkCell(pyramid, 0, {0, 0}, casters);
    if (s.world)
        casters.push_back(s.world);
    if (s.mode < ModeCross)
        for (SpatialPyramid::eViewObject* node : casters)
            if (node)
                CollectCasterBounds(*node);
}

void CollectCasterBounds(SpatialPyramid::eViewObject& node)
{
    eState& s = State();
    if (&node == s.world) {
        if (s.ground)
            for (const Box3& box : s.ground->GetVisibleCellBoxes())
                s.depthBoxes.push_back(box);
        return;
    }
    if (IsCaster(node))
        s.depthBoxes.push_back(node.GetSecondBox());
}

void QueueCaster(ePipeline& pipeline, const ePrimitive& primitive)
{
    const int32_t layer = primitive.layer;
    if (layer != 1 && layer != 2 && layer != 3 && layer != 4 && layer != 9 && layer != 12 && layer != 14)
        return;
    eMaterial* material = primitive.GetMaterial();
    const bool morph = material && (material->StateKey(0) >> 8) == 5;
    if (!(primitive.flags & 0x100) || !((primitive.textureFactor >> 24) > 50 || morph))
        return;
    eLayerShadowCaster* casterLayer = CasterLayer(pipeline);
    if (!casterLayer)
        return;
    // Copied because the shadow material later replaces the primitive's material and shader. The
    // allocation follows the last early return, so a refused primitive leaks nothing; the caster
    // layer then owns the copy and deletes it when cleared.
    ePrimitive* copy = new ePrimitive(primitive);
    copy->flags = uint16_t((copy->flags & ~0x20) | 0x10 | 0x80);
    copy->passCount = 1;
    eCasterRecord record{copy, uint16_t(material ? material->GetVertexType() : 0), 0};
    const bool notGround = layer != 2 && layer != 3;
    if (notGround)
        record.flags |= CasterNotGround;
    // A cut-out needs a layer other than 2 and 3, a blend mode, and a slot 0 surface with alpha.
    // Anything else is opaque and drawn without a texture.
    bool opaque = true;
    if (notGround && material && material->GetBlendMode() != 0)
        if (const eSurface* surface = material->GetSurface(0); surface && (surface->GetFlags() & eSurface::HasAlpha))
            opaque = false;
    if (opaque)
        record.flags |= CasterOpaque;
    if (copy->stateKey & 0x10)
        record.flags |= CasterStateKeyBit4;
    casterLayer->AddRecord(record);
}

void RegisterShadows()
{
    for (Core::eConsoleVar* variable : std::initializer_list<Core::eConsoleVar*>{
             &r_shadowSingleSize, &r_shadowSortItems, &r_shadowDistance})
        variable->Register();
    SetDeviceObjectSteps(eDeviceObjectOwner::Shadows, &CreateStep, &Release);
    SetShadowModeHandler(&SetMode);
    eMaterialServices& services = MaterialServices();
    services.shadowQuality = &MaterialMode;
    services.hardwareShadowMaps = &MaterialHardwareMaps;
    services.depthTextures = &NoOtherDepthTextures;
    services.bindShadowMap = &BindForMaterial;
    services.unbindShadowMap = &UnbindShadowMap;
}

void RemoveShadows()
{
    Release();
    SetDeviceObjectSteps(eDeviceObjectOwner::Shadows, nullptr, nullptr);
    SetShadowModeHandler(nullptr);
    eMaterialServices& services = MaterialServices();
    services.shadowQuality = nullptr;
    services.hardwareShadowMaps = nullptr;
    services.depthTextures = nullptr;
    services.bindShadowMap = nullptr;
    services.unbindShadowMap = nullptr;
}

void ResetShadows()
{
    // Must come before the assignment, which would overwrite the owned pointers without releasing
    // them.
    ReleaseResources();
    State() = eState();
    g_services = eShadowServices();
}

} // namespace Shadow

void EnableShadows(bool on)
{
    // Sets just a flag: the map and shaders stay, so switching shadows back on makes no resources
    // again.
    Shadow::State().enabled = on;
}

bool ShadowsEnabled()
{
    return Shadow::State().enabled;
}
} // namespace Render
