/*
 * Finds what the visible water can mirror and draws it from a mirrored camera into a square
 * target. Prepare must come first: it sets the plane and the camera, bounds the water in view,
 * cuts the scene down to what can show in it and appends those nodes to the caller's list. It also
 * raises the collect state's reflection flag, which HasWork reads and Finish lowers. Render then
 * draws the queued operations, clipped at the plane. The target lives apart from this, made and
 * released by the device object steps.
 */
#include "render/eWaterReflection.h"

#include "geometry/spatial/eViewPyramid.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eHaze.h"
#include "render/eOperation.h"
#include "render/ePipeline.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eSurface.h"
#include "render/eTarget.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {
// Holds one reference, given back in ReleaseReflectionTarget; the getters lend the pointer without
// adding another.
eTarget* g_target = nullptr;
// Normal and offset: a point p is above the water when n.p + d is positive.
float g_plane[4] = {0, 0, 1, 0};
// Scratch for Prepare, which empties it before and after use; kept here so its storage is reused.
std::vector<eWaterSurface> g_surfaces;

// A box wholly on the negative side of the plane (normal n, offset d).
bool WhollyBelow(const Box3& box, const Vector3& n, float d)
{
    const Vector3 c = box.Center(), h = box.HalfSize();
    // The box's half extent along n, so the sum below is the signed distance of its farthest
    // corner. For n = (0, 0, 1), d = -10 and a box from z 2 to 6 it is 4 - 10 + 2 = -4, wholly
    // below; a box that touches the plane is not.
    const float reach = std::fabs(h.x * n.x) + std::fabs(h.y * n.y) + std::fabs(h.z * n.z);
    return Vector3::Dot(n, c) + d + reach < 0.0f;
}

// The tests a box must pass to matter for the reflection. The frustum is a reference and must
// outlive the query; n1 and d1 are the near plane, n2 and d2 the far one.
struct eQuery
{
    const eViewFrustum& frustum;
    Vector3 apex;
    bool haze;
    float hazeFar2;
    Vector3 n1;
    float d1;
    Vector3 n2;
    float d2;

    bool Passes(const Box3& box) const
    {
        if (!frustum.IntersectsBox(box))
            return false;
        if (haze) {
            // The squared distance from the apex to the box.
            float d2sum = 0.0f;
            // Each axis adds only how far the apex lies outside the box, 0 when within. Outside by
            // 3, 4 and 0 gives 25, which a haze distance of 5 rejects, as the limit itself is out.
            // The indexing relies on x, y and z lying next to each other.
            for (int axis = 0; axis < 3; ++axis) {
                const float p = (&apex.x)[axis], lo = (&box.min.x)[axis], hi = (&box.max.x)[axis];
                const float out = p < lo ? lo - p : p > hi ? p - hi : 0.0f;
                d2sum += out * out;
            }
            if (!(d2sum < hazeFar2))
                return false;
        }
        return !WhollyBelow(box, n1, d1) && !WhollyBelow(box, n2, d2);
    }
};

// The pyramid's cells under the query, the nodes passing appended; true when the cell holds a visible node.
bool Walk(SpatialPyramid::eViewPyramid& pyramid, int level, SpatialPyramid::Cell cell, const eQuery& query,
          std::vector<SpatialPyramid::eViewObject*>& visible)
{
    SpatialPyramid::View::eAggregate& aggregate = pyramid.GetNode(level, cell).aggregate[0];
    if (aggregate.count == 0)
        return false;
    if (!query.Passes(aggregate.box))
        return false;
    // Cleared before the descent, so a mark from an earlier walk cannot count for this one.
    aggregate.issued = 0;
    if (level == pyramid.GetLeafLevel()) {
        const eWaterReflectionServices& services = WaterReflectionServices();
        for (SpatialPyramid::eViewObject* node : pyramid.GetLeaf(cell).objects) {
            if (!query.Passes(node->GetWorldBox()))
                continue;
            visible.push_back(node);
            // The node is drawn either way, but one the service reports does not mark its cell as
            // holding visible nodes. With no service set, every node that passes marks it.
            if (!(services.shownByInterfaceFlags && services.shownByInterfaceFlags(*node)))
                aggregate.issued = 1;
        }
    } else {
        bool any = false;
        // Walk stands left of the || on purpose: with any first, the first visible child would
        // keep the remaining ones from being walked and their nodes would be missing.
        for (int i = 0; i < 4; ++i)
            any = Walk(pyramid, level + 1, pyramid.Child(cell, i), query, visible) || any;
        if (any)
            aggregate.issued = 1;
    }
    return aggregate.count != 0 && aggregate.issued == 1;
}

void CreateTargetStep()
{
    CreateReflectionTarget();
}

void ReleaseTargetStep()
{
    ReleaseReflectionTarget();
}
} // namespace

// Hooks set from outside. Each may be empty, so each is tested before it is called.
eWaterReflectionServices& WaterReflectionServices()
{
    static eWaterReflectionServices services;
    return services;
}

void CreateReflectionTarget()
{
    if (g_target || GetWaterReflectionMode() != 2)
        return;
    // A surface the device cannot make at first resets the device, which
    // lets the target go and makes it anew: the target is made where the
    // reset cannot reach it, and one the reset made meanwhile stands.
    eRefPtr<eTarget> target = eRefPtr<eTarget>::Adopt(new eTarget());
    target->Create({e_LAYER_WATER_REFLECTION::kTargetSide, e_LAYER_WATER_REFLECTION::kTargetSide},
                   eTarget::CreateColour | eTarget::CreateDepth);
    // Asked a second time because Create may have led to a target being made in the meantime; the
    // local one is then simply let go.
    if (!g_target)
        eRefPtr<eTarget>::Assign(g_target, target.Get());
    ReflectionCamera.SetFixedAspect(true);
}

void ReleaseReflectionTarget()
{
    if (g_target)
        g_target->Release();
    // Cleared so that a later create step does not take the released target for a live one.
    g_target = nullptr;
}

eTarget* GetReflectionTarget()
{
    return g_target;
}

eSurface* ReflectionTargetSurface()
{
    return g_target ? g_target->GetSurface() : nullptr;
}

eCamera& GetReflectionCamera()
{
    return ReflectionCamera;
}

bool IsReflectionOn()
{
    return CollectState().waterReflection;
}

const float* GetWaterPlane()
{
    return g_plane;
}

// Returns false with the flag down when the mode is not 2, or when there is no camera, no water
// level or no water among the visible nodes. The nodes are read for water first and added to only
// afterwards.
bool e_LAYER_WATER_REFLECTION::Prepare(std::vector<SpatialPyramid::eViewObject*>& visible)
{
    CollectState().waterReflection = false;
    if (GetWaterReflectionMode() != 2 || !CurrentCamera)
        return false;
    const eWaterReflectionServices& services = WaterReflectionServices();
    float level = 0.0f;
    // No territory, no water.
    if (!services.waterLevel || !services.waterLevel(level))
        return false;
    g_plane[0] = 0.0f;
    g_plane[1] = 0.0f;
    g_plane[2] = 1.0f;
    // The plane z = level in normal and offset form: at level 12 a point at z 15 gives 3, one at z
    // 10 gives -2.
    g_plane[3] = -level;
    // Copied anew each time, since Mirror changes the copy and must start from the current view.
    ReflectionCamera = *CurrentCamera;
    ReflectionCamera.Mirror(g_plane[0], g_plane[1], g_plane[2], g_plane[3]);

    g_surfaces.clear();
    if (services.waterSurfaces)
        for (SpatialPyramid::eViewObject* node : visible)
            services.waterSurfaces(*node, g_surfaces);
    if (g_surfaces.empty())
        return false;

    // The visible water in camera space.
    const Matrix34& view = CurrentCamera->GetView();
    Box3 water;
    bool first = true;
    for (const eWaterSurface& surface : g_surfaces) {
        Matrix34 toCamera;
        Matrix34::Multiply(toCamera, surface.world, view);
        // The corner's bits pick min or max per axis: 5 is binary 101, so max x, min y, max z. All
        // eight are needed because a turned box has no fixed extreme corner.
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 p{(corner & 1) ? surface.bounds.max.x : surface.bounds.min.x,
                            (corner & 2) ? surface.bounds.max.y : surface.bounds.min.y,
                            (corner & 4) ? surface.bounds.max.z : surface.bounds.min.z};
            Vector3 q;
            Matrix34::TransformPoint(q, p, toCamera);
            // The first corner starts the box, so nothing but real corners gets into it.
            if (first)
                water = Box3(q, q);
            else
                water.AddPoint(q);
            first = false;
        }
    }
    g_surfaces.clear();

    Matrix34 inverse;
    if (!Matrix34::Invert(inverse, view))
        inverse = Matrix34::Identity;
    const Vector3 eye = CurrentCamera->GetEye();
    Vector3 dir = CurrentCamera->GetTarget() - eye;
    Vector3::Normalize(dir);
    // Nothing nearer than the nearest visible water can show in it.
    Vector3 u1;
    Matrix34::TransformPoint(u1, Vector3{0.0f, water.min.y, water.min.z}, inverse);
    Vector3 h{dir.x, dir.y, 0.0f};
    Vector3::Normalize(h);
    // A vertical plane facing along the view. With h = (1, 0, 0) and u1.x = 30, d1 is -30: a box
    // from x 10 to 20 is dropped, one from 10 to 40 stays.
    const float d1 = -Vector3::Dot(h, u1);
    // Nothing beyond the plane through the farthest water at the camera's pitch.
    Vector3 u2;
    Matrix34::TransformPoint(u2, Vector3{0.0f, water.max.y, water.max.z}, inverse);
    Vector3 e = u2 - eye;
    Vector3::Normalize(e);
    const float yaw = std::atan2(e.y, e.x);
    const float a = -CurrentCamera->GetPitch();
    // Already of length 1, as WhollyBelow needs for true distances. At pitch 0 it is (0, 0, 1), so
    // with u2 at height 8 boxes with their top below 8 are dropped.
    const Vector3 n2{std::cos(yaw) * std::sin(a), std::sin(yaw) * std::sin(a), std::cos(a)};
    const float d2 = -Vector3::Dot(n2, u2);

    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    if (pyramid.IsInitialised()) {
        // Frustum and apex are the mirrored camera's, while both planes come from the water as the
        // real camera sees it. The haze distance is squared to match the sum in Passes.
        const eQuery query{ReflectionCamera.GetFrustum(), ReflectionCamera.GetEye(), Haze().IsOn(),
                           Haze().GetFar() * Haze().GetFar(), h, d1, n2, d2};
        Walk(pyramid, 0, {0, 0}, query, visible);
    }
    // The world's node is added without passing the query.
    if (services.worldSkeleton)
        if (SpatialPyramid::eViewObject* world = services.worldSkeleton())
            visible.push_back(world);
    // Raised last, so every early return above leaves the reflection off.
    CollectState().waterReflection = true;
    return true;
}

bool e_LAYER_WATER_REFLECTION::HasWork() const
{
    return IsReflectionOn();
}

void e_LAYER_WATER_REFLECTION::SetViewProj()
{
    eLayer3d::SetViewProj();
    if (eRenderDevice* device = RenderDevice()) {
        device->SetRenderState(Gfx::RS_MULTISAMPLEANTIALIAS, 0);
        device->SetRenderState(Gfx::RS_ZENABLE, 1);
        device->SetRenderState(Gfx::RS_CLIPPLANEENABLE, 1);
    }
    // Render switches state where the layer changes, so equal layers must lie together; the stable
    // sort keeps the queued order within a layer.
    std::stable_sort(m_queue.begin(), m_queue.end(),
                     [](const eOperation* a, const eOperation* b) { return a->layer < b->layer; });
}

void e_LAYER_WATER_REFLECTION::Render()
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_pipeline || !g_target)
        return;
    m_pipeline->BindTarget(g_target->GetSurface(), g_target->GetDepth());
    const Gfx::eViewport viewport{0, 0, uint32_t(kTargetSide), uint32_t(kTargetSide), 0.0f, 1.0f};
    device->SetViewport(viewport);
    m_pipeline->Clear();
    // Code run by the operations reads CurrentCamera, such as the water material's, so it is
    // swapped for the pass and put back at the end.
    eCamera* remembered = CurrentCamera;
    m_camera = &ReflectionCamera;
    CurrentCamera = &ReflectionCamera;
    ReflectionCamera.SetProjectionBias(0.0f);
    device->BeginScene();
    SetViewProj();
    // The water plane in the mirrored camera's clip space.
    const float* inverse = ReflectionCamera.GetInverseViewProjection().m;
    float clip[4];
    // With vertex shaders the device expects clip planes in clip space, so the plane goes through
    // the inverse view-projection. For this plane each term comes to inverse[j * 4 + 2] - level *
    // inverse[j * 4 + 3]. The side at or above the water is kept.
    for (int j = 0; j < 4; ++j)
        clip[j] = inverse[j * 4 + 0] * g_plane[0] + inverse[j * 4 + 1] * g_plane[1] + inverse[j * 4 + 2] * g_plane[2] +
                  inverse[j * 4 + 3] * g_plane[3];
    device->SetClipPlane(0, clip);
    int32_t previous = 0;
    for (eOperation* operation : m_queue) {
        if (operation->layer != previous) {
            previous = operation->layer;
            if (previous > 4) {
                ReflectionCamera.SetProjectionBias(1.0f);
                // The base version is called by name: this class's own would sort m_queue again
                // while the loop is running over it.
                eLayer3d::SetViewProj();
            }
        }
        eLayer3d::PrepareOp(*operation);
        // Layers outside this range are still tested against depth but leave it unchanged.
        const bool writes = operation->layer >= LayerEntityOpaque && operation->layer <= LayerWater;
        device->SetRenderState(Gfx::RS_ZWRITEENABLE, writes ? 1 : 0);
        operation->Execute(*m_pipeline);
    }
    Finish();
    device->EndScene();
    m_pipeline->Activate(true);
    CurrentCamera = remembered;
}

// Undoes the multisampling and clip plane states from SetViewProj; left on, the clip plane would
// cut whatever is drawn next.
void e_LAYER_WATER_REFLECTION::Finish()
{
    eLayer::Finish();
    if (eRenderDevice* device = RenderDevice()) {
        device->SetRenderState(Gfx::RS_MULTISAMPLEANTIALIAS, 1);
        device->SetRenderState(Gfx::RS_CLIPPLANEENABLE, 0);
    }
    CollectState().waterReflection = false;
}

// Drops the hooks but not the target. Until waterLevel is set again, Prepare returns false.
void ResetWaterReflection()
{
    CollectState().waterReflection = false;
    g_surfaces.clear();
    WaterReflectionServices() = eWaterReflectionServices();
}

void RegisterWaterReflection()
{
    SetDeviceObjectSteps(eDeviceObjectOwner::ReflectionTarget, &CreateTargetStep, &ReleaseTargetStep);
}

void ReleaseWaterReflection()
{
    // The steps go first, so that no device reset can make the target again after its release.
    SetDeviceObjectSteps(eDeviceObjectOwner::ReflectionTarget, nullptr, nullptr);
    ReleaseReflectionTarget();
}

} // namespace Render
