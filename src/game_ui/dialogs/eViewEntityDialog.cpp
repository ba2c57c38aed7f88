/*
 * Builds a private, dressed copy of an entity's bone tree and draws it off screen for the dialog
 * to show as a picture. ShowEntity and ShowDefinition resolve their argument to a raw entity and
 * perhaps a breed, then hand over to Start, which copies the skeleton, hangs equipment on its
 * bones, picks a soldier's idle and sets the camera radius. After that the timer advances the turn
 * count and keeps the idle playing, while each paint renders anew. Both entry points clear the old
 * preview first, so a failed lookup leaves nothing shown.
 */
#include "game_ui/dialogs/eViewEntityDialog.h"
#include "ai/humans/eHumanSkin.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "ai/orders/eAnimationOrders.h"
#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "core/XRnd.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eRegistry.h"
#include "data/eDDABinders.h"
#include "data/eDDAFunction.h"
#include "entity/eEntityRaw.h"
#include "entity/eGameEntity.h"
#include "entity/eSkeleton.h"
#include "entity/extenders/ePreviewExtender.h"
#include "geometry/eMatrix.h"
#include "gui/eDialogFactory.h"
#include "gui/ePaintContext.h"
#include "io/eResourceName.h"
#include "render/eCollectState.h"
#include "render/eRenderDevice.h"
#include "render/ePipeline.h"
#include "render/eRenderEnvironment.h"
#include "render/eShadows.h"
#include "render/eTarget.h"
#include "scene/eSceneIds.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eStuff.h"

#include <cmath>

namespace GameControl {

namespace {

constexpr const char* kSource = "ui_viewentity";
// pi/180 as the renderer takes it.
constexpr float kDegree = 1.0f / 57.2957763671875f;
constexpr float kFov = 0.6981317f;       // 40 degrees
constexpr float kViewAngle = 0.17453292f; // 10 degrees
constexpr uint32_t kStartFlags = 1028;
constexpr uint32_t kRepeatFlags = 1;

eDialog* MakeDialog()
{
    auto* dialog = new eViewEntityDialog();
    dialog->SetName("entity_view");
    return dialog;
}
GUI::eDialogRecord g_record{"entity_view", &MakeDialog};

bool HasName(const eStuff* stuff, const char* tag)
{
    return stuff && stuff->nameTags.Contains(eTag(tag));
}

// The local generator's fraction, whichever generator is current: a draw
// of the synchronised one inside a quant would split two runs.
float LocalFraction()
{
    XRnd* previous = XRnd::SetCurrent(&XRnd::local);
    const float u = XRnd::Fraction("ui_viewentity");
    XRnd::SetCurrent(previous);
    return u;
}

// The renderer state one drawing changes, given back whichever way it ends:
// the camera, environment record 9, the scene lights and the shadows.
class eRenderScope
{
public:
    // The initialisers save the old state before the body replaces any of it. The light is
    // swapped, not copied: while the scope lives, the caller's light holds the renderer's former
    // record, so it must outlive the scope.
    eRenderScope(eCamera& camera, Gfx::eLight& light)
        : m_light(light)
        , m_collect(Render::CollectState())
        , m_lights(m_collect.lights)
        , m_lightHash(m_collect.lightHash)
        , m_camera(Render::CurrentCamera)
        , m_shadows(Render::ShadowsEnabled())
    {
        Render::CurrentCamera = &camera;
        Render::SwapSunRecord(m_light);
        m_collect.lights = nullptr;
        m_collect.lightHash = 0;
        Render::EnableShadows(false);
    }
    ~eRenderScope()
    {
        Render::EnableShadows(m_shadows);
        m_collect.lights = m_lights;
        m_collect.lightHash = m_lightHash;
        // A second swap undoes the first: the record gets its old light back and m_light its own.
        Render::SwapSunRecord(m_light);
        Render::CurrentCamera = m_camera;
    }
    eRenderScope(const eRenderScope&) = delete;
    eRenderScope& operator=(const eRenderScope&) = delete;

private:
    Gfx::eLight& m_light;
    Render::eCollectState& m_collect;
    const uint16_t* m_lights;
    uint32_t m_lightHash;
    eCamera* m_camera;
    bool m_shadows;
};

} // namespace

eViewEntityDialog::eViewEntityDialog()
{
    m_request = std::make_unique<Render::eTargetRequest>(Point2i{kSide, kSide}, false);
    Vector3 direction(-0.78f, 0.0f, -0.62f);
    Vector3::Normalize(direction, 1.0f);
    m_light.Type = Gfx::LIGHT_DIRECTIONAL;
    m_light.Direction = {direction.x, direction.y, direction.z};
    m_light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    m_light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    m_light.Ambient = {0.6078f, 0.6078f, 0.6078f, 1.0f};
    ClearPreview();
}

eViewEntityDialog::~eViewEntityDialog()
{
    ClearPreview();
    // The request hands its atlas rectangle back as it goes.
    m_request.reset();
}

void eViewEntityDialog::Describe()
{
    eDialog::Describe();
    switch (DDA::Function("Setup", DDA::TypeOf<void>())) {
    case DDA::FunctionFind:
    case DDA::FunctionCall: {
        int32_t eid = 0;
        DDA::PropertyInt("eid", eid);
        if (DDA::IsCallDone())
            ShowEntity(uint16_t(eid));
        break;
    }
    default: break;
    }
}

void eViewEntityDialog::OnCreate()
{
    eDialog::OnCreate();
    m_camera.SetViewportSize(float(kSide), float(kSide));
    m_camera.SetFov(kFov);
    m_camera.Update();
    SetFillBackground(false);
    SetInputFlag(InputHitTest, false);
}

// Resets what one preview chose but keeps m_turns, so the next turning model goes on from the
// angle the count has reached. The timer is left alone, which lets Start call this too.
void eViewEntityDialog::ClearPreview()
{
    m_skeleton = nullptr;
    m_idleRunning = false;
    m_soldier = m_armed = false;
    m_radius = kDefaultRadius;
    m_turning = true;
    m_idle = eTag();
}

void eViewEntityDialog::Clear()
{
    ClearPreview();
    KillTimer(kTimer);
}

// The live entity leads to its definition, and the preview copies the raw entity's skeleton, not
// the live one. Only a human with a breed is passed on to be dressed from its own kit.
void eViewEntityDialog::ShowEntity(uint16_t id)
{
    Clear();
    eGameEntity* live = Scene::FindEntityById(id);
    if (!live)
        return;
    eEntity* raw = Entity::FindRawEntity(live->GetDefinitionName());
    if (!raw)
        return;
    const Human::eBreed* breed = nullptr;
    eGameEntity* dressed = nullptr;
    if (live->GetKind() & eEntity::KindHuman) {
        breed = static_cast<eHuman*>(live)->GetBreed();
        // A soldier with no breed has no skin to wear: shown as his model.
        dressed = breed ? live : nullptr;
    }
    Start(*raw, breed, dressed);
    // Set even when the definition has no skeleton; the first tick then ends without setting it
    // again.
    SetTimer(kTimer, kTickMs);
}

// An entity wins over a breed of the same name. For a breed the result is the human model's raw
// entity, and a raw entity is returned even when it has no skeleton to show.
eEntity* eViewEntityDialog::ShowDefinition(const std::string& name)
{
    Clear();
    eEntity* raw = Entity::FindRawEntity(name);
    const Human::eBreed* breed = nullptr;
    if (!raw) {
        breed = Human::FindBreed(name);
        if (!breed)
            return nullptr;
        std::string model = eRegistryKey("editor/human_model").GetValue();
        IO::NormalizePath(model);
        raw = Entity::FindRawEntity(model);
        if (!raw)
            return nullptr;
    }
    Start(*raw, breed, nullptr);
    SetTimer(kTimer, kTickMs);
    return raw;
}

// Order matters here: the owner is set before the skin, which compares against it, and the
// equipment goes on before the idle is picked, because dressing decides m_armed. An entity with
// neither a breed nor the actor kind is shown bare.
void eViewEntityDialog::Start(eEntity& raw, const Human::eBreed* breed, eGameEntity* live)
{
    ClearPreview();
    if (!raw.GetSkeleton())
        return;
    m_soldier = breed != nullptr;
    // Adopt takes over the reference that Acquire returns, so no extra release is needed.
    m_skeleton = eRefPtr<eSkeleton>::Adopt(
        static_cast<eSkeleton*>(raw.GetSkeleton()->Acquire(eResource::AcquireCopy)));
    m_skeleton->SetOwner(&raw);
    if (m_soldier) {
        ApplySkin(*breed);
        if (live) {
            DressLive(*live);
            // A live soldier is drawn at kFixedAngle; other previews keep turning, a live
            // vehicle's too.
            m_turning = false;
        } else {
            DressFromBreed(*breed);
        }
    } else if (raw.GetKind() & eEntity::KindActor) {
        // The attachment service is optional: without it an actor shows only its own skeleton.
        if (Entity::PreviewServices().actorAttachments) {
            std::vector<Entity::ePreviewAttachment> attachments;
            Entity::PreviewServices().actorAttachments(static_cast<const eGameEntity&>(raw), attachments);
            for (const Entity::ePreviewAttachment& attachment : attachments)
                AttachEntity(attachment.bone, attachment.entityName, false);
        }
    }
    m_skeleton->NotifyViews();
    if (m_soldier) {
        m_idle = PickIdle(m_armed, &LocalFraction);
        if (Bone::eAnimationSystem* system = Order::AnimationsOf(m_skeleton.Get()))
            if (!system->IsEmptySystem())
                system->Play(m_idle, kStartFlags, 1.0f, 0);
    }
    // For a breed these are the tags of the human model.
    m_radius = RadiusFor(DescriptorTags(raw));
}

const eTags& eViewEntityDialog::DescriptorTags(const eEntity& entity)
{
    static const eTags kNone;
    if (!(entity.GetKind() & eEntity::KindGameEntity))
        return kNone;
    return static_cast<const eGameEntity&>(entity).GetGeneric().props;
}

// The first match wins: human before the table, then the table from the top. A model tagged both
// tank and airborne gets 95, not 220; one with none of these tags gets 20.
float eViewEntityDialog::RadiusFor(const eTags& tags)
{
    if (tags.Contains(eTag("human")))
        return 22.0f;
    static const struct
    {
        const char* tag;
        float radius;
    } kRadii[] = {{"tank", 95.0f}, {"car", 95.0f}, {"moto", 63.0f}, {"airborne", 220.0f}, {"marine", 95.0f}};
    for (const auto& entry : kRadii)
        if (tags.Contains(eTag(entry.tag)))
            return entry.radius;
    return kDefaultRadius;
}

eTag eViewEntityDialog::PickIdle(bool armed, float (*draw)())
{
    // Most draws pick nothing; the first choice that names one is kept.
    for (;;) {
        const float u = draw();
        if (armed) {
            if (u < 0.1f)
                return eTag(draw() < 0.5f ? "stand_look_around_gun" : "stand_look_around_gun_1");
            continue;
        }
        if (u < 0.7f) {
            // A fresh draw splits the four at 50, 15, 4.5 and 30.5 percent; 0.66 gives
            // stand_idle_empty_3.
            const float v = draw();
            if (v < 0.5f)
                return eTag("stand_idle_empty_1");
            if (v < 0.65f)
                return eTag("stand_idle_empty_2");
            if (v < 0.695f)
                return eTag("stand_idle_empty_3");
            return eTag("stand_idle_empty_4");
        }
    }
}

void eViewEntityDialog::ApplySkin(const Human::eBreed& breed)
{
    const std::string skin = breed.GetSkin();
    eEntity* raw = Entity::FindRawEntity(skin);
    if (!raw)
        Core::RaiseFatalErrorFormat(kSource, 779,
                                    Core::format("Undefined skin \"%1%\" for breed \"%2%\"") % skin % breed.name.Str());
    // A skin of the model's own bone file has nothing to add.
    const eEntity* model = m_skeleton->GetOwner();
    if (!raw->GetSkeleton() || raw == model || (model && raw->GetSkeletonSource() == model->GetSkeletonSource()))
        return;
    // The skin's views go onto the model's bones of the same names.
    Human::TransferSkinViews(*m_skeleton, *raw->GetSkeleton());
}

// A pistol counts as unarmed here, even with the weapon tag, so its bearer gets the empty-handed
// idles. Null stuff counts as unarmed too.
void eViewEntityDialog::ArmedBy(const eStuff* stuff)
{
    m_armed = HasName(stuff, "weapon") && !HasName(stuff, "pistol");
}

void eViewEntityDialog::DressLive(eGameEntity& live)
{
    if (Inventory::eBox* box = Inventory::GetBox(&live))
        for (int i = 0;; ++i) {
            Inventory::eItem* item = box->GetItem(i);
            if (!item)
                break;
            // An item is shown only if it names a bone to hang from and some of it is left.
            if (!item->GetUser().IsEmpty() && item->GetAmount() != 0)
                AttachStuff(item->GetUser(), item->GetStuff(), false);
        }
    for (const char* place : {"head", "body"})
        if (Inventory::eHolder* holder = Inventory::GetHolder(&live, eTag(place)))
            if (Inventory::eItem* item = holder->GetItem())
                AttachStuff(eTag(place), item->GetStuff(), false);
    if (Inventory::eHolder* right = Inventory::GetRightHandHolder(&live))
        if (Inventory::eItem* item = right->GetItem()) {
            const eStuff* stuff = item->GetStuff();
            ArmedBy(stuff);
            // A weapon is placed by its own origin; anything else in the right hand is placed by
            // its handle bone, if it has one.
            AttachStuff(eTag("right_hand"), stuff, !HasName(stuff, "weapon"));
        }
    if (Inventory::eHolder* left = Inventory::GetLeftHandHolder(&live))
        if (Inventory::eItem* item = left->GetItem())
            AttachStuff(eTag("left_hand"), item->GetStuff(), true);
}

void eViewEntityDialog::DressFromBreed(const Human::eBreed& breed)
{
    // Body armour rides the spine, the helmet the head.
    static const char* const kSkinBones[Human::eBreed::ArmorSlots] = {"ik_updown", "head"};
    for (int slot = 0; slot < Human::eBreed::ArmorSlots; ++slot)
        AttachStuff(eTag(kSkinBones[slot]), breed.ArmorStuff(slot), false);
    for (size_t i = 0; i < breed.inventory.size(); ++i) {
        const Human::eBreed::eInventoryEntry& entry = breed.inventory[i];
        // An entry that can never give an item shows none.
        if (entry.count == 0.0f && entry.countSpread == 0.0f)
            continue;
        const eStuff* stuff = Stuff::FindStuff(entry.item);
        if (!stuff)
            continue;
        // inHands is an index into the inventory. If that entry was skipped above, the right hand
        // stays empty and m_armed stays false.
        if (int32_t(i) == breed.inHands) {
            ArmedBy(stuff);
            AttachStuff(eTag("right_hand"), stuff, !HasName(stuff, "weapon"));
        } else {
            AttachStuff(stuff->inventory.linkBone, stuff, false);
        }
    }
}

void eViewEntityDialog::AttachStuff(const eTag& bone, const eStuff* stuff, bool byHandle)
{
    if (stuff)
        AttachEntity(bone, stuff->entityName, byHandle);
}

// A missing bone is passed over before the entity name is looked up, so an unknown name is fatal
// only where there is a bone to hang it on. The copy is made after the last early return, so no
// exit strands one.
void eViewEntityDialog::AttachEntity(const eTag& boneName, const std::string& entity, bool byHandle)
{
    eBone* bone = boneName.IsEmpty() ? nullptr : m_skeleton->FindBone(boneName);
    if (!bone)
        return;
    eEntity* raw = Entity::FindRawEntity(entity);
    if (!raw)
        Core::RaiseFatalErrorFormat(kSource, 917, Core::format("Unknown entity in linked view (\"%1%\")") % entity);
    if (!raw->GetSkeleton() || !Bone::FitsBelow(*bone, *raw->GetSkeleton()))
        return;
    eBone* model = static_cast<eBone*>(raw->GetSkeleton()->Acquire(eResource::AcquireCopy));
    Matrix34 world;
    // Attached models are mirrored in y: a point (1, 2, 3) goes to (1, -2, 3).
    Matrix34::Scaling(world, Vector3(1.0f, -1.0f, 1.0f));
    if (byHandle)
        if (eBone* handle = model->FindBone(eTag("handle")); handle && handle != model) {
            // The handle's place undone, so that the handle sits on the bone.
            model->SetWorldMatrix(Matrix34::Identity);
            Matrix34 inverse;
            // With the model at identity, the handle's world matrix is its offset from the model's
            // root. For a handle 5 units along x the inverse moves the model 5 back, which puts
            // the handle at the bone's origin.
            Matrix34::Invert(inverse, handle->GetWorldMatrix());
            Matrix34 moved;
            Matrix34::Multiply(moved, inverse, world);
            world = moved;
        }
    model->SetWorldMatrix(world);
    model->SetParent(bone);
}

void eViewEntityDialog::IdleStep()
{
    // The bone file's animations sit on the root under the skeleton.
    Bone::eAnimationSystem* system = Order::AnimationsOf(m_skeleton.Get());
    if (!system || system->IsEmptySystem() || m_idle.IsEmpty())
        return;
    if (m_idleRunning && system->FindActive(m_idle))
        return;
    // A failed Play leaves the flag false, so the next tick tries again.
    m_idleRunning = system->Play(m_idle, kRepeatFlags, 1.0f, 0) != nullptr;
}

void eViewEntityDialog::OnTimer(int id)
{
    if (id != kTimer) {
        eDialog::OnTimer(id);
        return;
    }
    if (!m_skeleton)
        return;
    // One count is one degree in RenderTarget, so a full turn takes 360 ticks, 7.2 s at 20 ms.
    ++m_turns;
    if (m_soldier)
        IdleStep();
    SetTimer(kTimer, kTickMs);
}

bool eViewEntityDialog::RenderTarget()
{
    if (!m_skeleton || !RenderDevice())
        return false;
    Render::eTarget* target = Render::TargetManager().GetTarget(*m_request);
    if (!target || !target->GetSurface())
        return false;
    const uint32_t clear = Render::HasFramePipeline() ? Render::GetFramePipeline().GetClearColour() : 0u;
    target->Clear(clear, 1.0f, 0);

    m_angle = m_turning ? float(m_turns) : kFixedAngle;
    Matrix34 turn;
    Matrix34::SetRotationZ(turn, m_angle * kDegree);
    m_skeleton->SetWorldMatrix(turn);
    // The framing scales with the radius: a tank's 95 puts the camera position 47.5 up and its
    // distance at 380.
    m_camera.SetPosition(Vector3(0.0f, 0.0f, m_radius / 2.0f));
    m_camera.SetPitch(kViewAngle);
    m_camera.SetDistance(4.0f * m_radius);
    m_camera.Update();

    // Constructed before the pipeline, so it is destroyed after it: the pipeline goes while the
    // borrowed state is still in place.
    eRenderScope scope(m_camera, m_light);
    const eIntRect rect = target->GetRect();
    Render::ePipeline pipeline(false);
    pipeline.SetTarget(target->GetSurface(), target->GetDepth());
    pipeline.SetViewport({rect.left, rect.top, rect.right, rect.bottom});
    pipeline.Activate(true);
    m_skeleton->Draw(&pipeline);
    pipeline.RenderLayers(true);
    pipeline.DestroyLayers();
    // The frame's own pipeline is made active again, because the local one took its place for this
    // drawing and is about to be destroyed.
    if (Render::HasFramePipeline())
        Render::GetFramePipeline().Activate(true);
    return true;
}

void eViewEntityDialog::OnPaint(GUI::ePaintContext& context)
{
    if (!RenderTarget())
        return;
    if (Render::eTarget* target = Render::TargetManager().GetTarget(*m_request))
        context.DrawPictureAt(*target, {0, 0});
}

void eViewEntityDialog::Detach()
{
    // Stops the timer and drops the skeleton before the base class detaches the dialog.
    Clear();
    eDialog::Detach();
}

void RegisterViewEntityDialog()
{
    GUI::RegisterDialog(g_record);
}

void ReleaseViewEntityDialog()
{
    GUI::UnregisterDialog(g_record);
}

} // namespace GameControl
