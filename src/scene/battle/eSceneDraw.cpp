/*
 * Collects the skeletons in view and draws one frame from them, or a save's screenshot in their
 * place. DrawPass updates the pyramid, has CollectVisible fill the render list, and turns it, the
 * reflection nodes and the shadow casters into entries with a pass mask. DrawEntries merges these
 * by skeleton and renders the owners, after which overlays, effects and the fader follow. Settings
 * for a single entity travel through the global Bone::DrawState and Render::CollectState, so they
 * are set just before its Render call. RegisterDrawPass and ReleaseDrawPass reset the shared
 * lists.
 */
#include "scene/battle/eSceneDraw.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eEventMessage.h"
#include "entity/eEntity.h"
#include "entity/eEntityServices.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/physics/ePlacement.h"
#include "entity/eSkeleton.h"
#include "geometry/eViewFrustum.h"
#include "io/eRepository.h"
#include "geometry/spatial/eViewPyramid.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eHaze.h"
#include "render/eLineMesh.h"
#include "render/eMaterial.h"
#include "render/eOcclusionQuery.h"
#include "render/ePipeline.h"
#include "render/eRenderOptions.h"
#include "render/eShadows.h"
#include "render/sprites/eSprite.h"
#include "render/eWaterReflection.h"
#include "scene/battle/eScene.h"
#include "scene/battle/eSceneManager.h"
#include "scene/battle/eSceneOverlays.h"
#include "entity/environment/eEnvironmentPresets.h"
#include "scene/eSceneDebugLines.h"
#include "scene/eSceneFader.h"
#include "scene/eSceneParticles.h"
#include "scene/eSceneState.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"
#include "visuals/eGroupMesh.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Scene {

Core::eConsoleVarInt r_preserveEntityOpacity("r_preserveEntityOpacity", 0,
                                             "not 0: entities in a fogged actor keep their own opacity");

namespace {

constexpr int32_t kEventSaveBegins = 1037;
constexpr int32_t kEventSaveEnded = 1038;
constexpr uint32_t kCyan = 0xff00ffffu;
constexpr uint32_t kYellow = 0xffffff00u;
constexpr uint32_t kRed = 0xffff0000u;

// Holds plain pointers and owns no node. The render and caster lists are emptied before drawing
// starts, while the draw list stays until the next pass so that GetDrawList can return it.
struct eLists
{
    std::vector<SpatialPyramid::eViewObject*> render;
    std::vector<SpatialPyramid::eViewObject*> casters;
    std::vector<eDrawEntry> draw;
    bool hidden = false;
};

eLists& Lists()
{
    static eLists lists;
    return lists;
}

std::unique_ptr<eScreenShotView> g_screenshot;

eSkeleton* AsSkeleton(SpatialPyramid::eViewObject* node)
{
    return dynamic_cast<eSkeleton*>(node);
}

bool FogOfWarOn()
{
    return GetFogOption() != 0 && GetFogMode();
}

// Chooses the outline colour for an entity about to be rendered. It writes nothing for one that
// does not qualify and so relies on DrawEntries having set the colour back to 0.
void SetSilhouette(eEntity& entity, bool stuffShown, bool corpsesShown)
{
    eEntity* host = &entity;
    // A carried entity is judged by its direct carrier, so a weapon in an actor's hands gets the
    // outline its bearer gets.
    if (entity.GetKind() & eEntity::KindGameEntity)
        if (eGameEntity* carrier = static_cast<eGameEntity&>(entity).GetPlaceLink().GetCarrier())
            host = carrier;
    const bool actor = (host->GetKind() & eEntity::KindActor) != 0;
    bool eligible = false;
    if (actor) {
        if (corpsesShown) {
            const Entity::eExtender* vitality = Entity::GetVitality(static_cast<eGameEntity*>(host));
            const auto state = Entity::GameEntityServices().vitalityState;
            // Either of the two low bits is enough: a state of 2 qualifies, a state of 4 does not.
            eligible = vitality && state && (state(*vitality) & 3u);
        }
    } else if (stuffShown && (host->GetKind() & eEntity::KindGameEntity)) {
        eligible = Entity::HoldsItem(static_cast<eGameEntity&>(*host));
    }
    if (!eligible)
        return;
    // The order decides: the active entity is cyan even when it is also an ally, an allied actor
    // is yellow, and whatever remains is red.
    uint32_t colour = kRed;
    if (host == Entity::ActiveEntity())
        colour = kCyan;
    else if (actor && GetPlayerRelation(GetCurrentPlayer(), static_cast<eActor*>(host)->GetPlayer()) == RelationAlly)
        colour = kYellow;
    Render::CollectState().silhouetteColour = colour;
}

// Gives an entity the opacity that follows from the actor at the top of its carriers. An entity
// that is not a game entity, or whose topmost carrier is no actor, keeps its own.
void SetOpacity(eEntity& entity, bool fogOfWar)
{
    if (!(entity.GetKind() & eEntity::KindGameEntity))
        return;
    eGameEntity* outer = &static_cast<eGameEntity&>(entity);
    // Climbs to the outermost carrier but stops at a link of kind None or Attached, so an attached
    // entity is not treated as part of what it hangs on. The bound of 64 ends the climb even if
    // links form a ring.
    for (int depth = 0; depth < 64; ++depth) {
        const Entity::ePlaceLink& link = outer->GetPlaceLink();
        eGameEntity* carrier = link.GetCarrier();
        if (!carrier || link.GetKind() == Entity::ePlaceLink::KindNone ||
            link.GetKind() == Entity::ePlaceLink::KindAttached)
            break;
        outer = carrier;
    }
    if (!(outer->GetKind() & eEntity::KindActor))
        return;
    const eActor& actor = static_cast<const eActor&>(*outer);
    const int mode = outer->GetStoredOpacityMode();
    // Mode 1 copies the actor's opacity. Mode 2 derives it from the fog of war unless the console
    // variable forbids it. Other modes change nothing.
    if (mode == 1) {
        entity.SetOpacity(outer->GetOpacity());
    } else if (mode == 2 && r_preserveEntityOpacity.value == 0) {
        const int fogable = entity.GetFogable();
        const bool fogged = fogable == eEntity::FogAlways ||
                            (fogable == eEntity::FogAuto && entity.HasFlag(eEntity::FlagFogMarkLatch));
        const eDrawServices& services = DrawServices();
        const bool exempt = services.revealExempt && services.revealExempt(actor);
        if (fogOfWar && fogged && !exempt) {
            const float level = services.revealLevel ? services.revealLevel(actor) : 1.0f;
            // Clamped before the cast, because a float outside 0 to 255 has no defined value as a
            // byte. A level of 0.5 gives 127.5, stored as 127.
            entity.SetOpacity(uint8_t(std::clamp(255.0f * level, 0.0f, 255.0f)));
        } else {
            // Full opacity is written back explicitly, or an entity dimmed in an earlier frame
            // would stay dim after leaving the fog.
            entity.SetOpacity(255);
        }
    }
}

// The near plane is fitted to the highest thing the camera may look down on:
// the land's top at first. Anything drawn above it (an aircraft in flight)
// raises that height, or the plane would cut it away whole. Only the planes
// are measured again: the view stays as it was set.
void RaiseCameraToDrawnTop(eCamera& camera, SpatialPyramid::eViewPyramid& pyramid)
{
    const SpatialPyramid::View::eAggregate& all = pyramid.GetNode(0, {0, 0}).aggregate[0];
    // The height is raised here and never lowered: with a maximum of 300, a box top of 900 sets
    // 900 and one of 200 changes nothing. The negated comparison also turns away a NaN, and an
    // infinite top is refused because the planes are computed from it.
    if (all.count <= 0 || !(all.box.max.z > camera.GetMaxHeight()) || !std::isfinite(all.box.max.z))
        return;
    camera.SetMaxHeight(all.box.max.z);
    camera.ComputeClipPlanes();
    camera.BuildProjection();
    camera.BuildMatrices();
}

void FlushDebugLines(Render::ePipeline* context)
{
    for (int which : {DebugLinesMain, DebugLinesLayer20, DebugLinesLayer18})
        if (eLineMesh* lines = GetDebugLines(which))
            lines->Flush(context);
}

} // namespace

eDrawServices& DrawServices()
{
    static eDrawServices services;
    return services;
}

// The reference leads into the shared lists, so RegisterDrawPass and ReleaseDrawPass, which assign
// fresh lists, also switch the flag off.
bool& HiddenSceneFlag()
{
    return Lists().hidden;
}

const std::vector<eDrawEntry>& GetDrawList()
{
    return Lists().draw;
}

bool IsBoxInView(const Box3& box, const eViewFrustum& frustum)
{
    const Render::eHaze& haze = Render::Haze();
    if (haze.IsOn()) {
        const float far = haze.GetFar();
        // Squares are compared to avoid a root. A box exactly at the haze distance is already out.
        if (!(box.DistanceSquared(frustum.Apex()) < far * far))
            return false;
    }
    return frustum.IntersectsBox(box);
}

bool IsSkeletonInView(const eSkeleton& skeleton, const eViewFrustum& frustum)
{
    return IsBoxInView(skeleton.GetViewBox(), frustum);
}

// Walks the pyramid from a cell down to the leaves, appends the skeletons to draw to the render
// list and notes in each entered cell whether something below it was issued. That note is what the
// next walk's occlusion decision gets to see.
bool CollectVisible(int level, SpatialPyramid::Cell cell, bool occlusion, const eViewFrustum& frustum)
{
    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    SpatialPyramid::View::eAggregate& aggregate = pyramid.GetNode(level, cell).aggregate[0];
    if (aggregate.count == 0)
        return false;
    // A cell out of view is left untouched, so it reports the flag from the last walk that entered
    // it.
    if (!IsBoxInView(aggregate.box, frustum))
        return aggregate.count != 0 && aggregate.issued;
    // The stop applies to this cell and everything below it. The old value is put back at the end,
    // so neighbouring cells are not affected.
    const uint8_t saved = pyramid.m_stopIssuing;
    // Must run before the issued flag is cleared below, since the aggregate passed in still
    // carries the previous walk's answer.
    if (occlusion && !pyramid.m_stopIssuing)
        pyramid.m_stopIssuing = eSpatialPyramid::OcclusionStopIssuing(aggregate) ? 1 : 0;
    aggregate.issued = 0;
    std::vector<SpatialPyramid::eViewObject*>& out = Lists().render;
    if (level == pyramid.GetLeafLevel()) {
        for (SpatialPyramid::eViewObject* node : pyramid.GetLeaf(cell).objects) {
            eSkeleton* skeleton = AsSkeleton(node);
            if (!skeleton || !IsSkeletonInView(*skeleton, frustum))
                continue;
            // Such a skeleton is added without setting the issued flag, so it does not count as a
            // visible part of the cell.
            if (skeleton->IsShownByInterfaceFlags()) {
                // Highlighted through walls: never culled by occlusion.
                out.push_back(node);
                continue;
            }
            if (occlusion) {
                // Tested for each skeleton rather than once for the leaf, and the walk goes on
                // below a stopped cell, because highlighted skeletons in there must still be
                // found.
                if (pyramid.m_stopIssuing)
                    continue;
                Render::eOcclusionQuery* query = skeleton->GetOcclusionQuery(0);
                // A skeleton without a query counts as visible.
                if (query && query->IsOccluded())
                    continue;
            }
            out.push_back(node);
            aggregate.issued = 1;
        }
    } else {
        // All four children are visited even after one has reported true, since the calls also
        // fill the render list.
        for (int i = 0; i < 4; ++i)
            if (CollectVisible(level + 1, pyramid.Child(cell, i), occlusion, frustum))
                aggregate.issued = 1;
    }
    pyramid.m_stopIssuing = saved;
    return aggregate.count != 0 && aggregate.issued;
}

void RefreshRevealFlags()
{
    eScene* scene = GetScene();
    if (!scene)
        return;
    for (const eRefPtr<eEntity>& entity : scene->GetEntities()) {
        entity->RefreshBoneNotify();
        entity->SetFogStateBit((entity->GetFogState() & 1) != 0);
    }
}

void DrawEntries(Render::ePipeline* context, std::vector<eDrawEntry>& entries)
{
    const bool stuffShown = Entity::HighlightSwitch(2);
    const bool corpsesShown = Entity::HighlightSwitch(1);
    // Brings the entries of one skeleton next to each other, which the merging loop below needs.
    // The caller's list itself is sorted.
    std::stable_sort(entries.begin(), entries.end(), [](const eDrawEntry& a, const eDrawEntry& b) {
        return a.skeleton->GetSerial() < b.skeleton->GetSerial();
    });

    const bool fogOfWar = FogOfWarOn();
    Bone::eDrawState& draw = Bone::DrawState();
    for (size_t i = 0; i < entries.size();) {
        eSkeleton* skeleton = entries[i].skeleton;
        int mask = 0;
        size_t j = i;
        // Joins the passes of one skeleton: in the main view (4), a reflection (8) and a shadow
        // (1) it gets 13 and is rendered once. In the fog 0x40 is added, making 0x4d.
        for (; j < entries.size() && entries[j].skeleton == skeleton; ++j)
            mask |= entries[j].mask;
        i = j;
        eEntity* entity = skeleton->GetOwner();
        // An entity skipped here is missing from all its passes, shadow and reflection included.
        if (!entity || !entity->IsActive() || entity->IsFinalized() || !entity->HasFlag(eEntity::FlagFogState))
            continue;
        if (fogOfWar && entity->IsInFog())
            mask |= PassFogged;
        draw.passFlags = uint32_t(mask);
        // Set anew for each entity, so that no opacity carries over from the one before.
        draw.opacity = 255;
        if (entity->GetFogMark()) {
            entity->SetFogMark(false);
            entity->LatchFogMark();
        }
        SetSilhouette(*entity, stuffShown, corpsesShown);
        SetOpacity(*entity, fogOfWar);
        entity->Render(context);
        // Back to no outline, as SetSilhouette leaves the colour alone for entities that do not
        // qualify.
        Render::CollectState().silhouetteColour = 0;
    }
    draw.passFlags = 0;
    eGroupMesh::DrawGroups(context);

    DrawHeightmapOverlay(context);
    for (const eDrawEntry& entry : entries) {
        // Entries made for a shadow or a reflection get no overlays. A skeleton also seen in the
        // main view has its own entry for that, so its overlays are drawn once.
        if (!(entry.mask & PassMain))
            continue;
        eEntity* entity = entry.skeleton->GetOwner();
        if (!entity)
            continue;
        DrawEntityOverlays(context, *entity);
        if (entity->GetKind() & eEntity::KindGameEntity)
            DrawGameEntityOverlays(context, static_cast<eGameEntity&>(*entity));
        if (entity->GetKind() & eEntity::KindActor)
            DrawActorOverlays(context, static_cast<eActor&>(*entity));
    }
}

void DrawPass(Render::ePipeline* context)
{
    // The ground's materials read the fog map only while the fog is shown.
    Render::CollectState().fogOfWarShown = GetScene() && FogOfWarOn();
    // Comes before the tests below, so a screenshot is shown even while the scene is hidden or not
    // loaded.
    if (g_screenshot && g_screenshot->Draw(context))
        return;
    eLists& lists = Lists();
    if (lists.hidden || !GetScene() || !Render::CurrentCamera)
        return;
    if (Render::Haze().IsOn())
        Render::Haze().Update();
    AdvanceFrameCounter();

    SpatialPyramid::eViewPyramid& pyramid = SpatialPyramid::GetViewPyramid();
    // The changes must be in the pyramid before its top box is measured for the camera and before
    // the walk reads its cells.
    if (pyramid.IsInitialised())
        pyramid.UpdateChanged(false);

    // Done before the walk, which takes its frustum from the camera after the planes have been
    // fitted.
    if (pyramid.IsInitialised())
        RaiseCameraToDrawnTop(*Render::CurrentCamera, pyramid);

    lists.render.clear();
    // The output pointer is set for the length of the walk and cleared after it. The walk starts
    // with no stop in force.
    pyramid.m_walkOutput = &lists.render;
    pyramid.m_stopIssuing = 0;
    if (pyramid.IsInitialised())
        CollectVisible(0, {0, 0}, true, Render::CurrentCamera->GetFrustum());
    pyramid.m_walkOutput = nullptr;
    // The land is added by hand after the walk and so passes no haze, frustum or occlusion test.
    if (eGameEntity* land = GetLandEntity())
        if (eSkeleton* skeleton = land->GetSkeleton())
            lists.render.push_back(skeleton);

    lists.draw.clear();
    for (SpatialPyramid::eViewObject* node : lists.render)
        if (eSkeleton* skeleton = AsSkeleton(node))
            lists.draw.push_back({skeleton, PassMain});
    // Prepare adds its nodes to the end of the same list, so the old length marks the border: with
    // 40 nodes before and 55 after, 40 to 54 are reflections. The main entries must therefore be
    // made before this call.
    const size_t mainCount = lists.render.size();
    if (Render::e_LAYER_WATER_REFLECTION::Prepare(lists.render))
        for (size_t i = mainCount; i < lists.render.size(); ++i)
            if (eSkeleton* skeleton = AsSkeleton(lists.render[i]))
                lists.draw.push_back({skeleton, PassReflection});
    if (Render::ReadShadowOption() >= 2) {
        lists.casters.clear();
        Render::Shadow::SelectCasters(lists.casters);
        // A caster missing from the main list gets an entry with the shadow pass alone. One that
        // is also in view gets a second entry, which DrawEntries merges.
        for (SpatialPyramid::eViewObject* node : lists.casters)
            if (eSkeleton* skeleton = AsSkeleton(node))
                lists.draw.push_back({skeleton, PassShadow});
    }
    lists.render.clear();
    lists.casters.clear();

    DrawEntries(context, lists.draw);
    DrawGridAreas(context);
    DrawClipperOverlays(context);
    DrawContactOverlays(context);
    DrawDamageOverlays(context);

    const eDrawServices& services = DrawServices();
    if (services.missionHelpers)
        services.missionHelpers(context);
    if (services.worldSprites)
        services.worldSprites(context);
    if (services.environment)
        services.environment(context);
    else
        DrawEnvironment(context);
    DrawParticles(context);
    if (services.bullets)
        services.bullets(context);
    FlushDebugLines(context);
    if (services.sectorFog)
        services.sectorFog(context);
    // A pass without a pipeline (the tests' bookkeeping passes) has no screen to cover.
    if (Fader::IsActive() && context) {
        const Render::ePipeline::eViewportRect& viewport = context->GetViewport();
        int width = viewport.right - viewport.left, height = viewport.bottom - viewport.top;
        // An empty viewport would leave the fader nothing to cover, so the camera's size is used.
        // The fader is drawn last to lie over everything above.
        if (width <= 0 || height <= 0) {
            width = int(Render::CurrentCamera->GetViewportWidth());
            height = int(Render::CurrentCamera->GetViewportHeight());
        }
        Fader::Draw(context, width, height);
    }
}

// ---- the screenshot view

eScreenShotView::eScreenShotView()
{
    Subscribe(kEventSaveBegins);
    Subscribe(kEventSaveEnded);
}

eScreenShotView::~eScreenShotView()
{
    Drop();
}

// Clears the pointer after the release, so it can be called repeatedly: at the start of a save, at
// its end and on destruction.
void eScreenShotView::Drop()
{
    if (m_sprite)
        m_sprite->Release();
    m_sprite = nullptr;
}

void eScreenShotView::OnEvent(eEventMessage& message)
{
    if (message.id == kEventSaveBegins) {
        // Drops a picture left from an earlier start event, which would otherwise lose its
        // release.
        Drop();
        eManager* manager = Manager();
        // A save without a screenshot (yet) keeps showing the scene.
        // The picture is stored with its extension, and the sprite finds it so.
        if (!manager || (!IO::Repository::Exists(manager->GetScreenshotPath()) &&
                         !IO::Repository::Exists(manager->GetScreenshotPath() + ".jpg")))
            return;
        m_sprite = new eSprite();
        m_sprite->Load(manager->GetScreenshotPath(), 145, 0x80);
        if (Render::eMaterial* material = m_sprite->GetMaterial())
            material->SetFlags(material->GetFlags() | 1u);
    } else if (message.id == kEventSaveEnded) {
        Drop();
    }
}

// Stretches the picture over the viewport, with width and height scaled apart: 1024 pixels on a
// 1920 wide viewport give 1.875. The context is not touched without a sprite, so a pass without a
// pipeline gets through.
bool eScreenShotView::Draw(Render::ePipeline* context)
{
    if (!m_sprite)
        return false;
    const Render::ePipeline::eViewportRect& viewport = context->GetViewport();
    const float width = float(viewport.right - viewport.left), height = float(viewport.bottom - viewport.top);
    const eIntRect& source = m_sprite->GetSourceRect();
    // At least 1, so an empty source rectangle does not divide by zero.
    const float bitmapWidth = float(std::max(1, source.right - source.left));
    const float bitmapHeight = float(std::max(1, source.bottom - source.top));
    m_sprite->RebuildVertices();
    m_sprite->SetBlockParam(8, width / bitmapWidth);
    m_sprite->SetBlockParam(9, height / bitmapHeight);
    m_sprite->DrawAt(context, 20, {viewport.left, viewport.top});
    return true;
}

eScreenShotView* ScreenShotView()
{
    return g_screenshot.get();
}

void RegisterDrawPass()
{
    r_preserveEntityOpacity.Register();
    RegisterOverlayVariables();
    g_screenshot = std::make_unique<eScreenShotView>();
    Lists() = eLists();
}

// Destroys the view, which releases its sprite, and empties the service table, so hooks have to be
// installed again after this call.
void ReleaseDrawPass()
{
    g_screenshot.reset();
    Lists() = eLists();
    DrawServices() = eDrawServices();
}

} // namespace Scene
