/*
 * Ties one mesh to a bone and keeps what depends on that mesh current: the decals around it, its
 * place in the group-mesh pool and the recorded mesh animation. Reading and copying both bring a
 * mesh in through SetMesh, which undoes the old mesh's ties before it makes the new ones. Each
 * draw compares the bone's change counter with a cached 16-bit copy, and Invalidate spoils that
 * copy to force a refit. Texture modifiers take a pooled mesh out of the pool before the first
 * material change and put it back afterwards. The register functions at the end hook the views
 * into the resource makers and the bones' services.
 */
#include "visuals/ePolyView.h"

#include "animation/eBone.h"
#include "animation/eBoneAnimationSystem.h"
#include "animation/eBoneStateAnimationAction.h"
#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "geometry/eBoundingVolumes.h"
#include "io/eIOStream.h"
#include "io/resource/eResourceMakers.h"
#include "render/eLineMesh.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "visuals/eBigPolyView.h"
#include "visuals/eDecalTargets.h"
#include "visuals/eGroupMesh.h"
#include "visuals/eMeshServices.h"
#include "visuals/eMultiMesh.h"
#include "visuals/eTexMod.h"

namespace {

Core::eConsoleVarInt v_boxMesh("v_boxMesh", 0, "poly views: outlines each mesh's box");

constexpr uint32_t kBoxColour = 0xFF00FFFFu;
constexpr int kLayerWater = 11;
// Render flags handed to the mesh.
constexpr uint32_t kRenderCastsShadows = 0x100;
constexpr uint32_t kRenderGetsShadows = 0x200;
// Level-of-detail record flags.
constexpr int32_t kLodNoShadowsReceived = 0x400;
constexpr int32_t kLodNoShadowsCast = 0x800;

eResource* MakePolyView(const std::string& name, int)
{
    return new ePolyView(name);
}

ePolyView* AsPolyView(eView& view)
{
    // The type test spares other kinds of view the cast; the cast still gives null if a view
    // reports this type without being an ePolyView.
    return view.GetType() == eView::TypePoly ? dynamic_cast<ePolyView*>(&view) : nullptr;
}

void RefitViewDecals(eView& view)
{
    if (ePolyView* poly = AsPolyView(view))
        poly->RefitDecalsInArea();
}

void CollectViewDecalTargets(eView& view, eDecalTargets& targets, const Matrix34& world)
{
    if (ePolyView* poly = AsPolyView(view))
        poly->CollectDecalTargets(targets, world);
}

eBone* RootOf(eBone* bone)
{
    return bone ? bone->GetRoot() : nullptr;
}

} // namespace

ePolyView::ePolyView(const std::string& name) : m_resourceName(name)
{
    // Assigned rather than or-ed, so these three flags replace whatever the base class had set.
    m_flags = FlagHasBox | FlagCastsShadows | FlagGetsShadows;
}

ePolyView::~ePolyView()
{
    if (!m_mesh)
        return;
    // The refit reads the mesh's box and the pool is handed the mesh itself, so both must come
    // before the Release.
    RefitDecalsInArea();
    eGroupMesh::PoolMesh(*m_mesh, eGroupMesh::ModeRemove, eGroupMesh::eContext());
    m_mesh->Release();
    m_mesh = nullptr;
}

eResource* ePolyView::CreateEmpty() const
{
    // CopyFrom does not carry the name over, so a copy gets it here.
    return new ePolyView(m_resourceName);
}

eResource* ePolyView::CopyFrom(const eResource& source, int flags)
{
    eView::CopyFrom(source, flags);
    // The cast is unchecked: the source must be an ePolyView.
    const ePolyView& view = static_cast<const ePolyView&>(source);
    ShareMesh(view, flags);
    return this;
}

void ePolyView::Read(IO::eStream& stream)
{
    ReadMesh(stream);
}

void ePolyView::ReadMesh(IO::eStream& stream)
{
    ePolyMesh* mesh = new ePolyMesh(false);
    // The new mesh's first reference passes to the view, hence no Release here. The local pointer
    // stays usable because the view holds the mesh while the chunks are read.
    SetMesh(mesh);
    mesh->ReadChunks(stream, m_resourceName);
}

void ePolyView::SetMesh(eMultiMesh* mesh)
{
    if (m_mesh == mesh) {
        // The caller's reference: the view already holds one.
        if (mesh)
            mesh->Release();
        // Setting the same mesh again leaves pool, decals and the recorded animation untouched.
        return;
    }
    // The old mesh must still be in m_mesh for these steps: the refit uses its box, and the pool
    // has to let it go before the reference is dropped. With a bone the meshes are removed through
    // that bone; without one only this mesh leaves, and only if it is pooled.
    if (m_mesh) {
        RefitDecalsInArea();
        if (m_owner)
            eGroupMesh::PoolBoneMeshes(*m_owner, eGroupMesh::ModeRemove);
        else if (m_mesh->HasFlag(eMultiMesh::FlagPooled))
            eGroupMesh::PoolMesh(*m_mesh, eGroupMesh::ModeRemove, eGroupMesh::eContext());
        m_mesh->Release();
    }
    m_mesh = mesh;
    if (m_owner) {
        // The veto is optional: with no function installed, pooling is allowed. The removal above
        // does not ask it, so under a root that forbids pooling the meshes simply stay out.
        const Bone::eServices& services = Bone::Services();
        if (!(services.forbidsMeshPooling && services.forbidsMeshPooling(*m_owner->GetRoot())))
            eGroupMesh::PoolBoneMeshes(*m_owner, eGroupMesh::ModeAdd);
    }
    // Name and frame described the old mesh; these are the values of a fresh view.
    m_lastMeshAnimation = eTag();
    m_lastMeshAnimationFrame = -1;
}

void ePolyView::ShareMesh(const ePolyView& source, int flags)
{
    // A source without a mesh leaves this view's own mesh in place. Acquire's reference is handed
    // on to SetMesh, which also gives it back when both views already share the mesh.
    if (source.m_mesh)
        SetMesh(static_cast<eMultiMesh*>(source.m_mesh->Acquire(flags)));
}

void ePolyView::SyncChangeCounter()
{
    // Render narrows the counter the same way before comparing, and both sides must agree: a count
    // of 40000 is held as -25536 and would never equal the unnarrowed value. Without a bone the
    // cache is 0.
    m_cachedChangeCounter = m_owner ? int16_t(m_owner->GetChangeCounter()) : 0;
}

void ePolyView::SetLastMeshAnimation(const eTag& name, int32_t frame)
{
    m_lastMeshAnimation = name;
    m_lastMeshAnimationFrame = frame;
}

void ePolyView::OnOwnerChanged()
{
    eView::OnOwnerChanged();
    if (!m_owner) {
        Bone::DropMeshAnimations(this);
        return;
    }
    // Only an ePolyMesh is marked, and the mark stays when the view later loses its bone, since
    // the branch above returns without clearing it.
    if (m_mesh && dynamic_cast<ePolyMesh*>(m_mesh) && !m_mesh->HasFlag(eMultiMesh::FlagAttached))
        m_mesh->SetFlag(eMultiMesh::FlagAttached, true);
}

void ePolyView::BindToSkeleton(eBone* root)
{
    if (m_mesh)
        m_mesh->BindSkin(m_owner, root);
}

void ePolyView::Refresh()
{
    if (m_mesh)
        m_mesh->Refresh();
}

void ePolyView::ReleaseDeviceResources()
{
    if (m_mesh)
        m_mesh->OnScreenChanging();
}

void ePolyView::RestoreDeviceResources()
{
    if (m_mesh)
        m_mesh->OnScreenChanged();
}

int ePolyView::GetBoundingBox(Box3& box, const Matrix34&) const
{
    // The box is left unwritten in this case, so callers must look at the result before they use
    // it.
    if (!m_mesh)
        return BoxNone;
    box = Box3(m_mesh->GetBoxMin(), m_mesh->GetBoxMax());
    return BoxLocal;
}

void ePolyView::RefitDecalsInArea()
{
    // Callers need not test for a scene, a bone or a mesh themselves: if one is missing, nothing
    // happens.
    if (!HasFlag(FlagDecalTarget | FlagDecalTargetDynamic) || !Visuals::IsSceneRunning() || !m_owner || !m_mesh)
        return;
    const Matrix34& world = m_owner->GetWorldMatrix();
    eBoundingBox3 box;
    box.SetTransformed(Box3(m_mesh->GetBoxMin(), m_mesh->GetBoxMax()), world);
    Visuals::RefitViewsInArea(box);
}

void ePolyView::CollectDecalTargets(eDecalTargets& targets, const Matrix34& world)
{
    // A plain target always counts; a dynamic one counts only while the global switch is on, and
    // that starts off.
    const bool target = HasFlag(FlagDecalTarget) || (HasFlag(FlagDecalTargetDynamic) && Visuals::DynamicDecalSwitch());
    if (!target || !m_mesh || !targets.volume)
        return;
    Box3 local;
    // The result is not checked because the mesh was tested above, and the box goes unwritten only
    // without one.
    GetBoundingBox(local, world);
    eBoundingBox3 box;
    box.SetTransformed(local, world);
    if (!eBoundingObject::Intersect(box.GetType(), box, targets.volume->GetType(), *targets.volume))
        return;
    eDecalTargetHit hit;
    hit.mesh = m_mesh;
    hit.view = this;
    hit.indexCount = m_mesh->GetIndexCount();
    hit.world = world;
    targets.hits.push_back(hit);
}

void ePolyView::Render(Render::ePipeline* pipeline, const Matrix34& world)
{
    if (!m_mesh)
        return;
    const Bone::eDrawState& state = Bone::DrawState();
    if (v_boxMesh.value != 0 && !state.rawEntity) {
        const Vector3& minimum = m_mesh->GetBoxMin();
        const Vector3& maximum = m_mesh->GetBoxMax();
        // The outline is given as a centre and half extents. A box from (2, 0, 0) to (6, 2, 2)
        // moves the matrix by (4, 1, 1) in local space and passes (2, 1, 1).
        Matrix34 centred = world;
        Matrix34::TranslateLocal(centred, (minimum + maximum) * 0.5f);
        eLineMesh::AddBox((maximum - minimum) * 0.5f, centred, kBoxColour);
    }
    // A moved bone, or the -1 left by Invalidate, gets in here. Storing the counter makes the
    // refit and the stamp happen once per change instead of on every draw. A view without a bone
    // skips this.
    if (m_owner && int16_t(m_owner->GetChangeCounter()) != m_cachedChangeCounter) {
        m_cachedChangeCounter = int16_t(m_owner->GetChangeCounter());
        RefitDecalsInArea();
        m_mesh->MarkChanged();
    }
    // A negative lodFlags restricts nothing. It needs its own test because -1 has every bit set
    // and would otherwise switch off both kinds of shadow.
    uint32_t flags = 0;
    if ((state.passFlags & 0x1) && HasFlag(FlagCastsShadows) && (state.lodFlags < 0 || !(state.lodFlags & kLodNoShadowsCast)))
        flags |= kRenderCastsShadows;
    // Receiving also depends on opacity, which casting does not: at 128 the mesh still gets
    // shadows, at 127 it no longer does.
    if ((state.passFlags & 0x4) && HasFlag(FlagGetsShadows) &&
        (state.lodFlags < 0 || !(state.lodFlags & kLodNoShadowsReceived)) && state.opacity > 127)
        flags |= kRenderGetsShadows;
    m_mesh->Render(pipeline, world, HasFlag(FlagGround), m_layer, flags);
}

void ePolyView::CollectBitmaps(std::vector<eBitmap*>& bitmaps) const
{
    if (!m_mesh)
        return;
    for (const eMultiMesh::eSubMesh& subMesh : m_mesh->GetSubMeshes())
        if (subMesh.material)
            subMesh.material->CollectBitmaps(bitmaps);
}

// ---- texture modifiers

void ePolyView::ApplyTexMod(TexMod& mod)
{
    if (!m_mesh || m_mesh->GetSubMeshes().empty())
        return;
    // Read once before the loop: each changed sub-mesh takes the mesh out of the pool and puts it
    // back, and all of them must act on the state the mesh had at the start.
    const bool pooled = m_mesh->HasFlag(eMultiMesh::FlagPooled);
    for (size_t i = 0; i < m_mesh->GetSubMeshes().size(); ++i)
        ApplyTexModToSubMesh(mod, i, pooled);
}

// Goes through the material's texture slots in order and lets the modifier resolve each texture
// name; slots it does not resolve stay as they are. A plain modifier may change several slots,
// while a morph stops at the first one that resolves.
void ePolyView::ApplyTexModToSubMesh(TexMod& mod, size_t index, bool pooled)
{
    const bool morph = (mod.flags & TexMod::FlagMorph) != 0;
    // A morph with no request, or with an empty tag, is unnamed: it clears texture 1 instead of
    // setting a target there.
    const bool named = mod.request && !mod.request->tag.IsEmpty();
    bool changed = false;
    // The material a morph material takes the place of, held until it took over its modes.
    eRefPtr<Render::eMaterial> replaced;
    for (int t = 0;; ++t) {
        eMultiMesh::eSubMesh& subMesh = m_mesh->GetSubMeshes()[index];
        Render::eMaterial* material = subMesh.material;
        if (!material || t >= Render::MaterialTextureSlots(*material))
            break;
        std::string renamed;
        if (!mod.Resolve(Render::MaterialTextureName(*material, t).c_str(), renamed))
            continue;
        // Only the first change removes the mesh, before any material is touched. It is paired
        // with the single ModeAdd after the loop, however many slots change.
        if (pooled && !changed)
            eGroupMesh::PoolMesh(*m_mesh, eGroupMesh::ModeRemove, eGroupMesh::eContext());
        changed = true;
        if (!morph) {
            // The new texture chooses a blend mode of its own when it is set
            // and when it reaches the device: both before the modifier's rule.
            mod.RememberOwnBlendMode(*material);
            Render::SetMaterialTexture(*material, t, renamed);
            Render::PreloadMaterial(*material);
            mod.ApplyBlend(*material);
            continue;
        }
        // Morphs blend from texture 0 to a second one; the first change ends
        // the sub-mesh. On a morph material texture 1 is the target, which
        // no target clears also when texture 0 is already the plain one.
        if (t == 0 || (t == 1 && !named && Render::IsTwoTextureMorphMaterial(*material))) {
            if (named && !Render::IsTwoTextureMorphMaterial(*material)) {
                Render::eMaterial* blended =
                    Render::CreateTwoTextureMorphMaterial(Render::MaterialTextureName(*material, 0), std::string());
                // The new material must handle the same vertex type as the one it replaces,
                // because the mesh's vertices stay as they are.
                if (blended->GetVertexType() != material->GetVertexType())
                    Render::SetMaterialDeformation(*blended, material->GetVertexType());
                replaced = eRefPtr<Render::eMaterial>(material);
                eMultiMesh::SetSubMeshMaterial(subMesh, blended);
                // The sub-mesh holds its own reference by now, so the one from the creation is
                // given back. The local pointer still means the old material and has to be read
                // again.
                blended->Release();
                material = subMesh.material;
            }
            Render::SetMaterialTexture(*material, 1, named ? renamed : std::string());
            // The target is drawn from the next frame on, not when something else loads it.
            Render::PreloadMaterial(*material);
            // It draws as the material it replaces did (its texture reaching the
            // device chose a mode of its own), and a later plain modifier still
            // finds the mode to go back to.
            if (replaced)
                Render::CopyBlendModes(*replaced, *material);
        } else if (named) {
            // A named morph whose first resolved slot is not 0 ends here with its material
            // unchanged. The changed flag is already set, though, so a pooled mesh still goes back
            // into the pool below.
            eBone* root = RootOf(m_owner);
            LOG_WARNING(Core::format("Can't morph textures for entity \"%1%\"") %
                        (root ? Bone::EntityNameOf(*root) : std::string("NULL!")));
        }
        break;
    }
    // Nothing was taken out of the pool in this case, so there is nothing to put back.
    if (!changed)
        return;
    if (pooled) {
        eGroupMesh::PoolMesh(*m_mesh, eGroupMesh::ModeAdd, eGroupMesh::PoolContext(*this));
    }
    m_mesh->MarkChanged();
    // The next draw under a bone then refits the decals around the mesh, although the bone has not
    // moved.
    Invalidate();
}

// ---- animated mesh

eAnimatedMesh* ePolyView::GetAnimatedMesh()
{
    // The accessor is a member of the view and lives as long as it does. It looks up the current
    // mesh on each call without a null test, so it must not be used once the view has lost its
    // mesh.
    return m_mesh ? &m_access : nullptr;
}

void ePolyView::eMeshAccess::Refresh()
{
    m_view.m_mesh->Refresh();
}

int ePolyView::eMeshAccess::GetVertexCount() const
{
    return m_view.m_mesh->GetVertexCount();
}

int ePolyView::eMeshAccess::GetVertexSize() const
{
    return m_view.m_mesh->GetVertexStride();
}

uint8_t* ePolyView::eMeshAccess::LockVertices(int first, int count)
{
    return static_cast<uint8_t*>(m_view.m_mesh->LockVertices(eVideoMesh::LockWrite, first, count));
}

void ePolyView::eMeshAccess::UnlockVertices()
{
    m_view.m_mesh->UnlockVertices();
}

void ePolyView::eMeshAccess::SetLocalBox(const Vector3& minimum, const Vector3& maximum)
{
    m_view.m_mesh->SetBox(minimum, maximum);
}

void ePolyView::eMeshAccess::SetTextureShift(float u, float v)
{
    m_view.m_mesh->SetTextureOffset(true, u, v);
}

// ---- the pool's view of a subtree

void ePolyView::CollectPoolViews(eBone& bone, std::vector<ePolyView*>& views, int type)
{
    // A bone's own views come before those of its children. A negative type lets every kind
    // through the first test, and the cast then drops what is not a poly view.
    for (const eBone::eViewEntry& entry : bone.GetViews()) {
        if (!entry.view || (type >= 0 && entry.view->GetType() != type))
            continue;
        ePolyView* view = dynamic_cast<ePolyView*>(entry.view);
        if (view && view->GetLayer() != kLayerWater && !view->IsBigView() && !view->HasFlag(FlagNoGroupMesh))
            views.push_back(view);
    }
    for (eBone* child : bone.GetChildren())
        CollectPoolViews(*child, views, type);
}

namespace Visuals {

bool& DynamicDecalSwitch()
{
    // Handed out by reference, so callers turn the switch by assigning to the result.
    static bool dynamic = false;
    return dynamic;
}

void RegisterPolyViewResources()
{
    IO::SetResourceMaker(IO::eResourceObject::PolyView, &MakePolyView);
    IO::SetResourceMaker(IO::eResourceObject::BigPolyView, &Visuals::MakeBigPolyView);
}

void ReleasePolyViewResources()
{
    IO::SetResourceMaker(IO::eResourceObject::PolyView, nullptr);
    IO::SetResourceMaker(IO::eResourceObject::BigPolyView, nullptr);
}

void RegisterPolyViewServices()
{
    v_boxMesh.Register();
    // These hooks take a plain eView; the adapters do nothing for views that are not poly views.
    Bone::Services().refitDecalsInArea = &RefitViewDecals;
    Bone::Services().collectDecalTargets = &CollectViewDecalTargets;
}

void ReleasePolyViewServices()
{
    Bone::Services().refitDecalsInArea = nullptr;
    Bone::Services().collectDecalTargets = nullptr;
}

} // namespace Visuals
