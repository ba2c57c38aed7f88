/*
 * Draws an entity's model into a rectangle of a render target through a named set of camera and
 * lights, and keeps those sets as reflected data. RenderPreview looks the name up in the entity's
 * extender and passes the preview, or the built-in default, to DrawPreview. That clips the
 * rectangle, opens a scope that saves and overrides the renderer's global state, loads camera and
 * lights, and runs a pipeline of its own. Items on actors come through a callback in g_services;
 * while it is null, an actor is drawn without them. Camera, collect state and light list are
 * shared, so one drawing must end before the next begins.
 */
#include "entity/extenders/ePreviewExtender.h"

#include "animation/eBone.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDAAttributeBuilders.h"
#include "data/eDDABinders.h"
#include "entity/eEntity.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "render/eCollectState.h"
#include "render/eLightSelection.h"
#include "render/ePipeline.h"
#include "render/eRenderEnvironment.h"
#include "render/eSceneLights.h"
#include "render/eShadows.h"
#include "render/eTarget.h"

#include <algorithm>

namespace Entity {

namespace {

// pi/180 as the renderer has always taken it.
constexpr float kDegree = 1.0f / 57.2957763671875f;

DDA::eAttributes Saved(bool differs)
{
    return DDA::eAttributes(DDA::eAttributes::Saved, differs);
}

DDA::eAttributes Colour(bool differs)
{
    return DDA::Browser("color_browser").Set(DDA::eAttributes::Saved, differs);
}

// Exact comparison without tolerance: the smallest change of one component counts as different
// from the default, and so does a NaN.
bool Differs(const Vector3& a, const Vector3& b)
{
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

// The row with the null name ends the table, so a new type goes above it. It also needs a case in
// LightRecord, where a value without one is drawn as directional.
const DDA::eEnumName kLightTypes[] = {
    {"directional", Preview::eLight::Directional},
    {"point", Preview::eLight::Point},
    {"spot", Preview::eLight::Spot},
    {nullptr, 0},
};

ePreviewServices g_services;
eExtenderRegistration g_previewKind;

eExtender* CreatePreview()
{
    return new ePreviewExtender();
}

const eTag& PreviewName()
{
    static const eTag name("preview");
    return name;
}

const eTag& InfoName()
{
    static const eTag name("info");
    return name;
}

// A colour channel as the preview lights take it: halved, then 0..1.
float Half(uint32_t argb, int shift)
{
    // The halving is done on the integer, so the lowest bit is lost: 0xFF becomes 127 and then
    // 0.498, and a channel of 1 becomes 0.
    return float((argb >> shift & 0xFFu) >> 1) / 255.0f;
}

// An ambient channel as the preview adds it: 0..1, then halved.
float Ambient(uint32_t argb, int shift)
{
    // Halved as a float, so nothing is rounded away: 0xFF gives exactly 0.5 and 0x5E (94) gives
    // about 0.184.
    return float(argb >> shift & 0xFFu) / 255.0f * 0.5f;
}

// Builds the renderer's record for one preview light. The record starts zeroed and each case fills
// only the fields its type uses. The direction is normalised in a local copy, as the preview
// itself is const.
Gfx::eLight LightRecord(const Preview::eLight& light)
{
    Gfx::eLight record{};
    Vector3 direction = light.direction;
    Vector3::Normalize(direction, 1.0f);
    switch (light.type) {
    case Preview::eLight::Spot:
        record.Type = Gfx::LIGHT_SPOT;
        record.Position = {light.position.x, light.position.y, light.position.z};
        record.Direction = {direction.x, direction.y, direction.z};
        record.Range = light.range;
        record.Theta = light.theta * kDegree;
        record.Phi = light.phi * kDegree;
        record.Falloff = light.falloff;
        break;
    case Preview::eLight::Point:
        record.Type = Gfx::LIGHT_POINT;
        record.Position = {light.position.x, light.position.y, light.position.z};
        record.Range = light.range;
        break;
    default:
        // A far point light stands in for the sun of the preview.
        record.Type = Gfx::LIGHT_POINT;
        // The light sits against its direction: (1, 0, 0) puts it at (-100000, 0, 0), shining
        // towards +x. The range is twice that distance, so a model near the origin is well inside
        // it. The preview's own position and range are not used here.
        record.Position = {direction.x * -100000.0f, direction.y * -100000.0f, direction.z * -100000.0f};
        record.Range = 200000.0f;
        break;
    }
    record.Attenuation0 = 1.0f;
    // Alpha is taken from the top byte like the other channels, so the default diffuse 0x00FFFFFF
    // gives 0.498 for red, green and blue and 0 for alpha.
    const Gfx::eColorValue colour{Half(light.diffuse, 16), Half(light.diffuse, 8), Half(light.diffuse, 0),
                                  Half(light.diffuse, 24)};
    // The ambient here is the diffuse colour again. The light's own ambient field is not read in
    // this function; DrawPreview sums it over the lights instead.
    record.Diffuse = record.Specular = record.Ambient = colour;
    return record;
}

// The renderer's state a preview drawing changes, taken on entry and given
// back on leaving, whichever way it is left.
class eDrawingScope
{
public:
    // Everything is saved in the initialisers before the body overwrites it. A further state that
    // a drawing changes needs a member, a value taken here and a line in the destructor.
    eDrawingScope()
        : m_draw(Bone::DrawState())
        , m_collect(Render::CollectState())
        , m_level(m_draw.level)
        , m_passFlags(m_draw.passFlags)
        , m_opacity(m_draw.opacity)
        , m_highlight(m_collect.highlight)
        , m_shadowQuality(m_collect.shadowQuality)
        , m_lights(m_collect.lights)
        , m_lightHash(m_collect.lightHash)
        , m_camera(Render::CurrentCamera)
        , m_shadows(Render::ShadowsEnabled())
    {
        m_draw.level = 0;
        m_draw.passFlags = Render::eCollectState::ModeMain;
        m_draw.opacity = 255;
        m_collect.highlight = 255;
        m_collect.shadowQuality = 0;
        Render::EnableShadows(false);
        Render::UsePreviewLights(false);
    }
    ~eDrawingScope()
    {
        Render::UsePreviewLights(true);
        Render::EnableShadows(m_shadows);
        m_draw.level = m_level;
        m_draw.passFlags = m_passFlags;
        m_draw.opacity = m_opacity;
        m_collect.highlight = m_highlight;
        m_collect.shadowQuality = m_shadowQuality;
        m_collect.lights = m_lights;
        m_collect.lightHash = m_lightHash;
        Render::CurrentCamera = m_camera;
    }
    // A copy would put the old state back a second time, possibly in the middle of a later
    // drawing.
    eDrawingScope(const eDrawingScope&) = delete;
    eDrawingScope& operator=(const eDrawingScope&) = delete;

private:
    // The two references must stay declared first: members are initialised in the order of
    // declaration, and the values below are read through them.
    Bone::eDrawState& m_draw;
    Render::eCollectState& m_collect;
    int m_level;
    uint32_t m_passFlags;
    uint8_t m_opacity;
    uint8_t m_highlight;
    int m_shadowQuality;
    // Only the pointer is kept, not the indices it points to; that array has to outlive the
    // drawing.
    const uint16_t* m_lights;
    uint32_t m_lightHash;
    eCamera* m_camera;
    bool m_shadows;
};

// The preview's light list: every preview light, in order.
Render::eLightIndexList& PreviewLightList()
{
    // Static because the collect state is given a bare pointer into it; its contents are
    // overwritten by the next drawing.
    static Render::eLightIndexList list;
    return list;
}

// Hangs a copy of the model of the entity name at the bone of the drawn
// tree; the first attachment swaps the tree for a private copy.
void Attach(const ePreviewAttachment& attachment, eBone*& drawn, eRefPtr<eSkeleton>& copy)
{
    // Checked before anything is copied, so an attachment without a bone or a model does not cost
    // a copy of the skeleton.
    if (attachment.bone.IsEmpty() || !drawn->FindBone(attachment.bone))
        return;
    const eEntity* item = FindRawEntity(attachment.entityName);
    if (!item || !item->GetSkeleton())
        return;
    // Made once per drawing. Later attachments find `copy` set and join the same private tree.
    if (!copy) {
        copy = eRefPtr<eSkeleton>::Adopt(
            static_cast<eSkeleton*>(static_cast<eSkeleton*>(drawn)->Acquire(eResource::AcquireCopy)));
        copy->NotifyViews();
        drawn = copy.Get();
    }
    // Looked up again because the swap may have replaced the tree: the bone found above would then
    // still belong to the definition's skeleton, and hanging the model there would change it.
    eBone* bone = drawn->FindBone(attachment.bone);
    if (!bone)
        return;
    // Tested before the model is copied, so a refusal leaves nothing to release.
    if (!Bone::FitsBelow(*bone, *item->GetSkeleton())) {
        Core::LogWarning("ePreviewExtender", __LINE__,
                         Core::format("The bones of \"%s\" at bone \"%s\" would nest deeper than %d levels: not shown") %
                             attachment.entityName.c_str() % attachment.bone.Str().c_str() % Bone::kMaxBoneDepth);
        return;
    }
    eBone* model = static_cast<eBone*>(item->GetSkeleton()->Acquire(eResource::AcquireCopy));
    Matrix34 flip;
    Matrix34::Scaling(flip, Vector3(1.0f, -1.0f, 1.0f));
    model->SetWorldMatrix(flip);
    model->SetParent(bone);
}

} // namespace

// ---- reflected parts

void Preview::eCamera::Describe()
{
    // The values compared with must match the initialisers in the class. The look-at point starts
    // at (1, 0, 0), not at zero, so a default camera has a direction.
    DDA::PropertyVec3Attr("origin", origin, Saved(Differs(origin, Vector3(0.0f, 0.0f, 0.0f))));
    DDA::PropertyVec3Attr("lookat", lookat, Saved(Differs(lookat, Vector3(1.0f, 0.0f, 0.0f))));
    DDA::PropertyFloatAttr("horizon", horizon, Saved(horizon != 0.0f));
    DDA::PropertyFloatAttr("fov", fov, Saved(fov != kDefaultFov));
}

void Preview::eLight::Describe()
{
    const DDA::eAttributes typeSaved = Saved(type != Directional);
    DDA::PropertyEnumTable("type", type, kLightTypes, &typeSaved);
    DDA::PropertyColorAttr("ambient", ambient, Colour(ambient != 0));
    DDA::PropertyColorAttr("diffuse", diffuse, Colour(diffuse != kDefaultDiffuse));
    DDA::PropertyVec3Attr("position", position, Saved(Differs(position, Vector3(0.0f, 0.0f, 0.0f))));
    DDA::PropertyVec3Attr("direction", direction, Saved(Differs(direction, Vector3(1.0f, 0.0f, 0.0f))));
    DDA::PropertyFloatAttr("range", range, Saved(range != kDefaultRange));
    DDA::PropertyFloatAttr("theta", theta, Saved(theta != kDefaultTheta));
    DDA::PropertyFloatAttr("phi", phi, Saved(phi != kDefaultPhi));
    DDA::PropertyFloatAttr("falloff", falloff, Saved(falloff != 0.0f));
}

void ePreview::Describe()
{
    // The section stays open for the body of the if, and the body is skipped when the section does
    // not convert to true.
    if (DDA::eSectionScope section{"camera"})
        camera.Describe();
    if (DDA::eSectionScope section{"lights"})
        lights.Describe();
}

// Copies field by field, as the copy constructor is deleted; a new field of camera or light has to
// be added here too. The other preview must not be this one, since the lights are cleared before
// they are read.
void ePreview::CopyFrom(const ePreview& other)
{
    camera.origin = other.camera.origin;
    camera.lookat = other.camera.lookat;
    camera.horizon = other.camera.horizon;
    camera.fov = other.camera.fov;
    lights.Clear();
    for (size_t i = 0; i < other.lights.Size(); ++i) {
        const Preview::eLight& from = *other.lights.Get(i);
        auto* light = new Preview::eLight();
        light->name = from.name;
        light->type = from.type;
        light->ambient = from.ambient;
        light->diffuse = from.diffuse;
        light->position = from.position;
        light->direction = from.direction;
        light->range = from.range;
        light->theta = from.theta;
        light->phi = from.phi;
        light->falloff = from.falloff;
        lights.Append(light);
    }
    name = other.name;
}

ePreviewDummy::ePreviewDummy()
{
    name = eTag("preview_dummy");
    camera.origin = Vector3(156.41f, 118.91f, 77.31f);
    camera.lookat = Vector3(25.68f, -36.04f, 2.61f);
    camera.horizon = 0.0f;
    camera.fov = 55.54f;
    auto* light = new Preview::eLight();
    light->ambient = 0xFF5E5E5Eu;
    // The light keeps the default type, directional. The direction has a length of about 0.498, so
    // LightRecord puts it near (32100, 34100, 88300), above the model.
    light->direction = Vector3(-0.16f, -0.17f, -0.44f);
    lights.Append(light);
}

const ePreviewDummy& ePreviewDummy::Instance()
{
    static const ePreviewDummy dummy;
    return dummy;
}

const ePreview* ePreviews::Find(const eTag& wanted) const
{
    // With duplicate names the first in the list wins.
    for (size_t i = 0; i < Size(); ++i)
        if (Get(i)->name == wanted)
            return Get(i);
    return nullptr;
}

ePreviewExtender::ePreviewExtender()
{
    ChangeFlags(BitReflectedText, true);
    ChangeFlags(BitShared, true);
}

void ePreviewExtender::Describe()
{
    previews.Describe();
}

eResource* ePreviewExtender::CreateEmpty() const
{
    return new ePreviewExtender();
}

eResource* ePreviewExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    // Previews are copied one by one, so two extenders never share an ePreview. A source of
    // another type leaves the present list as it is.
    if (const ePreviewExtender* from = dynamic_cast<const ePreviewExtender*>(&source)) {
        previews.Clear();
        for (size_t i = 0; i < from->previews.Size(); ++i) {
            auto* preview = new ePreview();
            preview->CopyFrom(*from->previews.Get(i));
            previews.Append(preview);
        }
    }
    return this;
}

ePreviewServices& PreviewServices()
{
    return g_services;
}

void ResetPreviewServices()
{
    g_services = ePreviewServices();
}

// ---- drawing

void DrawPreview(const ePreview& preview, const eEntity& entity, Render::eTarget& target, const eIntRect& rect)
{
    eSkeleton* root = entity.GetSkeleton();
    // Never past the target's own rectangle: in the atlas its neighbours lie there.
    const eIntRect area = Intersection(rect, target.GetRect());
    if (!root || !target.GetSurface() || area.IsEmpty())
        return;
    // An eye on the point it looks at gives the camera no direction: its
    // matrices would fill the picture with whatever the NaNs draw.
    if (!((preview.camera.lookat - preview.camera.origin).LengthSq() > 0.0f)) {
        // The test is written as "not greater than zero" so that NaN coordinates end here too; a
        // plain "equals zero" would let them through.
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Entity preview \"%1%\" of \"%2%\" looks at its own origin: not drawn") %
                             preview.name.CStr() % entity.GetDefinitionName());
        return;
    }
    // Opened after the early returns, which therefore touch no state, and before the first change
    // of shared state. Being declared ahead of the pipeline and the skeleton copy, it is destroyed
    // after them.
    eDrawingScope scope;

    eCamera& camera = Render::PreviewCamera;
    // The size is that of the clipped area, so a rectangle cut down from 128x128 to 128x64 is
    // drawn with a viewport of 128x64.
    camera.SetViewportSize(float(area.Width()), float(area.Height()));
    camera.SetFov(preview.camera.fov * kDegree);
    camera.Update();
    camera.LookAt(preview.camera.origin, preview.camera.lookat, preview.camera.horizon * kDegree, false);
    Render::CurrentCamera = &camera;

    // Sums the ambient of all lights without a clamp: three lights of 0xFF give 1.5 per channel.
    Gfx::eColorValue ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Render::eLightIndexList& list = PreviewLightList();
    list.SetCount(int(preview.lights.Size()));
    for (size_t i = 0; i < preview.lights.Size(); ++i) {
        const Preview::eLight& light = *preview.lights.Get(i);
        Render::AddPreviewLight(LightRecord(light));
        ambient.r += Ambient(light.ambient, 16);
        ambient.g += Ambient(light.ambient, 8);
        ambient.b += Ambient(light.ambient, 0);
        // The list names lights by position, 0 to count - 1, so it relies on the records being
        // added in this same order.
        list.Indices()[i] = uint16_t(i);
    }
    Render::SetSunRecordAmbient(ambient);
    Render::CollectState().lights = list.Data();
    // Taken after the list is filled, as the checksum depends on its contents.
    Render::CollectState().lightHash = Render::LightListChecksum(list);

    Render::ePipeline pipeline(false);
    pipeline.SetTarget(target.GetSurface(), target.GetDepth());
    pipeline.SetViewport({area.left, area.top, area.right, area.bottom});
    pipeline.Activate(true);

    // Without attachments the definition's own skeleton is drawn directly. Attach may point
    // `drawn` into `copy`, which has to live until the layers are gone.
    eBone* drawn = root;
    eRefPtr<eSkeleton> copy;
    if ((entity.GetKind() & eEntity::KindActor) && g_services.actorAttachments) {
        std::vector<ePreviewAttachment> attachments;
        g_services.actorAttachments(static_cast<const eGameEntity&>(entity), attachments);
        for (const ePreviewAttachment& attachment : attachments)
            Attach(attachment, drawn, copy);
    }
    // The layers are rendered and destroyed while `copy` still holds the drawn bones; it lets go
    // of them only when the function returns.
    drawn->Draw(&pipeline);
    pipeline.RenderLayers(true);
    pipeline.DestroyLayers();
}

bool RenderPreview(const eEntity* entity, Render::eTarget& target, const eIntRect& rect, const eTag& name,
                   bool fallback)
{
    // The kind test is what makes the static_cast below valid.
    if (!entity || !(entity->GetKind() & eEntity::KindGameEntity))
        return false;
    const auto* game = static_cast<const eGameEntity*>(entity);
    if (const auto* extender = dynamic_cast<const ePreviewExtender*>(game->FindExtender(PreviewName())))
        if (const ePreview* preview = extender->previews.Find(name)) {
            // The result says that the name was found. DrawPreview reports nothing back, so it is
            // true as well when that returned early, for instance on an empty area.
            DrawPreview(*preview, *entity, target, rect);
            return true;
        }
    if (!fallback)
        return false;
    if (name != InfoName())
        Core::LogWarning(__FILE__, __LINE__,
                         Core::format("Can't find entity preview \"%1%\" for entity \"%2%\", rendering default view") %
                             name.CStr() % entity->GetDefinitionName());
    DrawPreview(ePreviewDummy::Instance(), *entity, target, rect);
    return false;
}

void RegisterPreviewExtender()
{
    RegisterExtender(g_previewKind, "preview", &CreatePreview);
}

} // namespace Entity
