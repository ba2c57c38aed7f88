/*
 * Turns a sprite into geometry lying on the world and redraws it from cached meshes until
 * something invalidates it. Render hands plain sprites straight to the sprite view and otherwise
 * goes through EnsureBuilt, which compares the owner's change counter and the cached flag before
 * calling Build. Build collects target meshes, then either copies their index lists into the decal
 * mesh or has eTransitMesh::ClipTo cut them to the quad. Pooled results are registered with the
 * group-mesh pool at each draw; the rest go out as one primitive whose mesh callback,
 * eDecalMesh::Draw, walks the pieces. Target list, clipper and edge polygon sit in one static
 * scratch, so builds must not nest.
 */
#include "visuals/eDecalView.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "core/eReferenced.h"
#include "data/eSDLReader.h"
#include "geometry/eBox.h"
#include "geometry/eBoundingVolumes.h"
#include "geometry/ePolygon2.h"
#include "geometry/eTriangleClipper2.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/eCollectState.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/eMeshMaterials.h"
#include "render/ePrimitiveCopies.h"
#include "render/eRenderDevice.h"
#include "render/eRenderOptions.h"
#include "render/eShaderRegisters.h"
#include "render/sprites/eSprite.h"
#include "render/sprites/eSpriteAnimator.h"
#include "visuals/eClipMesh.h"
#include "visuals/eDecalTargets.h"
#include "visuals/eGroupMesh.h"
#include "visuals/ePolyView.h"
#include "visuals/eTexMod.h"
#include "visuals/eTransitMesh.h"
#include "visuals/eViewServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Visuals {
// Applied by GetStampMatrix: a quad 10 units wide is laid down 5.859375 wide. Plain sprites read a
// new value at their next draw, built decals not before their next rebuild.
Core::eConsoleVarFloat r_stampResolutionScale("r_stampResolutionScale", 0.5859375f,
                                              "decals: the stamp's scale of the sprite's quad");
} // namespace Visuals

namespace {

eSDLKeyword* g_keywords = nullptr;
// One static node for each Register call in RegisterDecalViewKeywords; another keyword needs
// another node here.
eSDLKeyword g_nodes[2];

constexpr uint32_t kDecalFormat = 0x152;
// BuildFlat copies four eSpriteVertex as raw bytes into a mesh of this stride, so the sprite
// vertex has to be 36 bytes as well: 4 * 36 = 144.
constexpr int32_t kDecalStride = 36;
// Indices are 16 bits wide and reach vertices 0 to 65535. When a cut yields more points or
// triangles than this, ClipTo fills nothing and the target adds no piece.
constexpr int32_t kMaxClipped = 65536;
// Square world units; below it the quad is a line or a point.
constexpr float kMinQuadArea = 1e-6f;
constexpr uint32_t kMaterialCloned = 0x4;
// Render sets this flag for decals drawn as their own primitive; ResetMaterialForPool clears it
// again, because the same private material may change from one path to the other.
constexpr uint32_t kMaterialUvFromPosition = Render::eMaterial::FlagUVFromPosition;
constexpr uint16_t kFlagsTimed = 0x11;
constexpr uint16_t kFlagsLit = 0x21;

// The builds' shared state: the targets found and the clipper.
struct eBuildScratch
{
    // Filled during CollectDecalTargets and swapped out by Build straight after, so no hit stays
    // here while the cutting runs.
    eDecalTargets targets;
    // The target list's volume pointer refers to this box, which therefore has to live as long as
    // the list does.
    eBoundingBox3 volume;
    TriangleClipper2 clipper;
    ePolygonEdges polygon;
};

// Built at the first call and kept for the life of the process, so the clipper and polygon objects
// are reused from decal to decal.
eBuildScratch& Scratch()
{
    static eBuildScratch scratch;
    return scratch;
}

// A missing sprite or a sprite without an animator counts as having no switch set.
bool AnimatorHas(const eSprite* sprite, uint8_t flag)
{
    const Sprite::eFXAnimator* animator = sprite ? sprite->GetAnimator() : nullptr;
    return animator && (animator->switches & flag);
}

// Multiplies two packed colours byte by byte, with 255 standing for one: 0x80 * 0x80 gives 128 *
// 128 / 255 = 64, or 0x40, while 0xFF leaves the other operand unchanged.
uint32_t Modulate(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t product = ((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) / 255;
        out |= std::min<uint32_t>(product, 255) << shift;
    }
    return out;
}

// The installed service decides; the stored option is read when no such hook is set.
int ShadowMode()
{
    const Render::eMaterialServices& services = Render::MaterialServices();
    return services.shadowQuality ? services.shadowQuality() : Render::ReadShadowOption();
}

// The pool's matrix of a 3x4 transform.
Matrix44 Widen(const Matrix34& m)
{
    return Matrix44::FromMatrix34(m);
}

} // namespace

// ---- decal mesh

eDecalMesh::eDecalMesh(bool systemMemory) : eVideoMesh(systemMemory)
{
    SetFormat(kDecalFormat, kDecalStride);
}

eDecalMesh::~eDecalMesh()
{
    // eDecalPiece is a plain struct that releases nothing itself, so the target references have to
    // be given back here.
    ClearPieces();
}

// Releases the target views but not the meshes, which a piece merely points to. Build calls it
// before DropTransitMeshes, so no piece is left pointing at a released transit mesh.
void eDecalMesh::ClearPieces()
{
    for (eDecalPiece& piece : pieces)
        if (piece.target)
            piece.target->Release();
    pieces.clear();
}

// Pieces cut into transit meshes have a null target and pass; the test concerns whole-list pieces,
// which draw straight from the target's vertex buffer.
bool eDecalMesh::PiecesValid() const
{
    for (const eDecalPiece& piece : pieces)
        if (piece.target && piece.target->HasFlag(eView::FlagKindState))
            return false;
    return true;
}

void eDecalMesh::Draw(Render::ePipeline*, const Render::ePrimitiveRange& range)
{
    // The cast holds because Render submits this mesh with an ePrimitive; any other range passed
    // here would be read as the wrong type.
    const Render::ePrimitive& primitive = static_cast<const Render::ePrimitive&>(range);
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    device->SetRenderState(Gfx::RS_TEXTUREFACTOR, primitive.textureFactor);
    for (const eDecalPiece& piece : pieces) {
        eMultiMesh* mesh = piece.mesh;
        if (!mesh || piece.triangleCount <= 0)
            continue;
        Render::SetTextureMatrixConstants(textureMatrix.m);
        Render::SetWorldConstants(piece.world);
        const std::vector<eMultiMesh::eSubMesh>& subMeshes = mesh->GetSubMeshes();
        // The cast to size_t turns a negative number into a huge one, so a single comparison
        // rejects both ends. The mesh's own format then stands in.
        const eMultiMesh::eSMInfo* info =
            size_t(piece.subMesh) < subMeshes.size() ? subMeshes[size_t(piece.subMesh)].info : nullptr;
        device->SetFVF(info && info->format ? info->format : mesh->GetVertexFormat());
        // Whole-list pieces pair the decal's copied indices with the target's vertices. The copied
        // numbers still count in the target's vertex buffer, which is why the stream below comes
        // from the piece's mesh in both cases.
        device->SetIndices(piece.ownBuffers ? mesh->GetIndexBuffer() : GetIndexBuffer(), 0);
        device->SetStreamSource(mesh->GetVertexBuffer(), uint32_t(mesh->GetVertexStride()), 0);
        // The third argument from the end is a vertex count, followed by the first index: a piece
        // starting at triangle 100 begins at index 300.
        device->DrawIndexedPrimitive(Gfx::PT_TRIANGLELIST, 0, uint32_t(mesh->GetVertexCount()),
                                     uint32_t(std::max(mesh->GetIndicesPerPrimitive(), 3) * piece.firstTriangle),
                                     uint32_t(piece.triangleCount));
    }
}

// ---- clipping

void eTransitMesh::ClipTo(const eDecalTargetHit& hit, const uint16_t* indices, const eSpriteVertex quad[4],
                          const Matrix34& decalFrame)
{
    // Emptied first, because Build recognises a failed or missed cut by its zero counts and
    // releases the mesh. The early returns below depend on that.
    Reset();
    world = hit.world;
    eMultiMesh* target = hit.mesh;
    if (!target || !indices)
        return;
    Matrix34 inverseTarget;
    if (!Matrix34::Invert(inverseTarget, hit.world))
        return;
    // Takes a point from the decal's frame to the world and on into the target's space. Cutting
    // there leaves the target's vertices untransformed, and Build passes the same hit.world along
    // to place the result.
    Matrix34 toTarget;
    Matrix34::Multiply(toTarget, decalFrame, inverseTarget);

    const void* data = target->LockVertices(LockRead, 0, 0);
    if (!data)
        return;
    eBuildScratch& scratch = Scratch();
    // The sprite numbers its corners in two rows, with 0 and 3 opposite each other as BuildFlat's
    // triangles show. Walking 0, 1, 3, 2 goes round the outline instead of crossing it.
    const int order[4] = {0, 1, 3, 2};
    Vector2 corners[4];
    for (int i = 0; i < 4; ++i) {
        const Vector3 p = toTarget.TransformPoint(quad[order[i]].position);
        // Height is dropped: the cut happens in the target's own x-y plane, so the decal reaches
        // through the target at any z.
        corners[i] = {p.x, p.y};
    }
    // The edge list wants its corners counter-clockwise; the sprite's may run either way.
    if (Vector2::Cross(corners[1] - corners[0], corners[2] - corners[0]) < 0.0f)
        std::swap(corners[1], corners[3]);
    // A quad without area would keep every triangle. Its area is half the
    // cross product of its diagonals, whichever way the quad is turned.
    const float area = 0.5f * std::fabs(Vector2::Cross(corners[2] - corners[0], corners[3] - corners[1]));
    // Written as a negated comparison so that a NaN area, which fails every comparison, is turned
    // away too. The vertices are already locked and must be unlocked on this way out.
    if (!(area >= kMinQuadArea)) {
        target->UnlockVertices();
        return;
    }
    // Corners 0 and 2 are opposite, so their midpoint is the centre of the quad.
    scratch.polygon.Build(corners, 4, (corners[0] + corners[2]) * 0.5f);

    // Targets come in different vertex formats; stride and position offset are taken from the
    // target's own.
    const eVertexLayout layout(*target, target->GetVertexFormat());
    const uint8_t* vertices = static_cast<const uint8_t*>(data);
    const int32_t vertexCount = target->GetVertexCount();
    auto position = [&](uint16_t v) {
        Vector3 p;
        std::memcpy(&p, vertices + size_t(v) * size_t(layout.stride) + layout.position, sizeof p);
        return p;
    };
    auto direction = [](const Vector3& from, const Vector3& to) {
        Vector2 d{to.x - from.x, to.y - from.y};
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        // Below about 0.00316 units the length is too small to divide by, so a fixed unit
        // direction is returned.
        if (length < std::sqrt(0.00001f))
            return Vector2{1.0f, 0.0f};
        return Vector2{d.x / length, d.y / length};
    };
    TriangleClipper2& clipper = scratch.clipper;
    clipper.Clear();
    // Leftover indices that do not make a full triangle are ignored by the integer division.
    const int32_t triangles = hit.indexCount / 3;
    for (int32_t t = 0; t < triangles; ++t) {
        const uint16_t* tri = indices + size_t(t) * 3;
        // Checked before any vertex is read, since a larger index would reach past the locked
        // buffer.
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount)
            continue;
        const Vector3 a = position(tri[0]), b = position(tri[1]), c = position(tri[2]);
        // Two unit directions with a dot product of 1 or -1 lie on one line. With a = (0,0), b =
        // (2,0), c = (5,0) both are (1,0), the product is 1 and the triangle is skipped.
        const Vector2 d1 = direction(a, c), d2 = direction(a, b);
        // Edge-on in the x-y plane: nothing of it can lie under the decal.
        if (std::fabs(std::fabs(d1.x * d2.x + d1.y * d2.y) - 1.0f) <= 0.00001f)
            continue;
        // The tag t also counts skipped triangles, so it remains the triangle's position in the
        // index list given to FillVideoMesh as source.indices16.
        clipper.AddTriangle({a.x, a.y}, {b.x, b.y}, {c.x, c.y}, t);
    }
    // The clipper has its own copies of the points, so the buffer need not stay locked while it
    // cuts.
    target->UnlockVertices();
    clipper.Clip(scratch.polygon, TriangleClipper2::KeepInside);

    const size_t pieces = clipper.Output().size();
    const size_t points = clipper.Vertices().size();
    if (pieces > 0 && pieces <= size_t(kMaxClipped) && points <= size_t(kMaxClipped)) {
        eSubMesh& subMesh = GetSubMesh();
        subMesh.info->format = kDecalFormat;
        subMesh.info->flags |= 4;
        m_vertexFormat = kDecalFormat;
        m_vertexStride = kDecalStride;
        ClipMesh::eSource source;
        // The earlier pointer ended with its unlock; filling needs a fresh lock to read the source
        // vertices. If this lock fails, the triangle count is not set here.
        if (const void* again = target->LockVertices(LockRead, 0, 0)) {
            source.vertices = static_cast<const uint8_t*>(again);
            source.vertexCount = vertexCount;
            source.layout = layout;
            source.indices16 = indices;
            source.triangleCount = triangles;
            ClipMesh::FillVideoMesh(*this, clipper, source);
            target->UnlockVertices();
            subMesh.info->firstTriangle = 0;
            subMesh.info->triangleCount = GetIndexCount() / 3;
        }
    }
    clipper.Clear();
}

// ---- view

eDecalView::eDecalView()
{
    m_orientation |= kProjected;
}

eDecalView::~eDecalView()
{
    if (m_material)
        m_material->Release();
    m_material = nullptr;
    // Goes before the transit meshes because its pieces point at them without holding a reference.
    if (m_decalMesh)
        m_decalMesh->Release();
    m_decalMesh = nullptr;
    DropTransitMeshes();
}

eSDLKeywordList eDecalView::DecalKeywords()
{
    return g_keywords;
}

// Offers a phase 0 keyword to the decal's own table first and leaves all else to the sprite view.
// The end phase runs the base first, since the steps after it need the finished sprite and layer.
void eDecalView::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseEnd) {
        eSpriteView::LoadBlock(phase, reader);
        // Whatever mode the block asked for is replaced, as a decal's quad lies in its frame and
        // does not turn to the camera.
        m_orientation = (m_orientation & ~kModeMask) | ModeNormal;
        if (m_sprite)
            m_sprite->RemoveFlags(eSprite::FlagBillboard);
        if (m_sprite && !m_material)
            CloneMaterial();
        m_template.layer = m_layer;
        return;
    }
    if (phase == 0) {
        // Both outcomes of the peek pop this table again; a return without the pop would leave it
        // on the reader for whatever is read next.
        reader.PushKeywords(g_keywords);
        if (reader.Peek(SDL::kKeyword)) {
            const int32_t id = reader.ReadKeyword();
            reader.PopKeywords();
            if (id == KW_OwnerShadow) {
                m_decalFlags |= OwnerShadow;
                reader.SkipBlock(true);
            } else if (id == KW_Dynamic) {
                m_decalFlags |= Dynamic;
            }
            return;
        }
        reader.PopKeywords();
    }
    eSpriteView::LoadBlock(phase, reader);
}

// The source must be a decal view, as the cast is unchecked. Meshes, pieces and the Pooled and
// Clipped flags describe a finished build and are not taken over here, and Dynamic comes across
// when this view has a sprite.
eResource* eDecalView::CopyFrom(const eResource& source, int flags)
{
    eSpriteView::CopyFrom(source, flags);
    const eDecalView& view = static_cast<const eDecalView&>(source);
    m_template.layer = m_layer;
    m_orientation = (m_orientation & ~kModeMask) | ModeNormal;
    m_decalFlags = uint16_t((m_decalFlags & ~OwnerShadow) | (view.m_decalFlags & OwnerShadow));
    m_stamp = view.m_stamp;
    if (m_sprite) {
        CloneMaterial();
        m_decalFlags = uint16_t((m_decalFlags & ~Dynamic) | (view.m_decalFlags & Dynamic));
    }
    return this;
}

// Render and Build change the material's flags and vertex type, so they work on a private copy and
// leave the sprite's material alone. Without a sprite or a material, m_material ends up null.
void eDecalView::CloneMaterial()
{
    if (m_material)
        m_material->Release();
    m_material = nullptr;
    Render::eMaterial* material = m_sprite ? m_sprite->GetMaterial() : nullptr;
    if (!material)
        return;
    m_material = static_cast<Render::eMaterial*>(material->Acquire(AcquireCopy));
    if (m_material)
        m_material->SetFlags(m_material->GetFlags() | kMaterialCloned);
}

// Concerns decals marked OwnerShadow: they show in shadow mode 1 and are hidden in any other.
bool eDecalView::ShadowModeHides() const
{
    return (m_decalFlags & OwnerShadow) && ShadowMode() != 1;
}

bool eDecalView::IsPlainSprite() const
{
    return !IsProjected() && ((m_material && Render::IsBumpMaterial(*m_material)) || (m_decalFlags & Dynamic));
}

void eDecalView::UpdatePooled()
{
    // A projected decal that is dynamic or has a bump material stays out of the pool, and Render
    // submits it as a primitive of its own.
    const bool pooled = m_material && !Render::IsBumpMaterial(*m_material) && !(m_decalFlags & Dynamic);
    SetDecalFlag(Pooled, pooled);
}

// Marks the build as stale without dropping it: pieces and transit meshes stay until Build
// replaces them, while a flat decal outside the pool gives up its decal mesh at once.
void eDecalView::Invalidate()
{
    m_flags &= ~uint32_t(FlagLookCached);
    // The root's change handler may let the owner go, and this view with it:
    // it lives until its own fields are reset.
    eHoldIfCounted<eView> self(*this);
    if (m_owner) {
        // The notification may cost the owner its last reference, so it is held until the call has
        // returned.
        Bone::eHold owner(*m_owner);
        m_owner->NotifyRootChanged(true);
    }
    m_cachedCounter = -1;
    UpdatePooled();
    if (!IsProjected() && !(m_decalFlags & Pooled) && m_decalMesh) {
        m_decalMesh->Release();
        m_decalMesh = nullptr;
    }
}

// Invalidates even if the switch already had this value.
void eDecalView::SetProjected(bool on)
{
    m_orientation = on ? (m_orientation | kProjected) : (m_orientation & ~kProjected);
    Invalidate();
}

void eDecalView::Refresh()
{
    Rebuild();
    // Builds ahead of the first draw where the result can be kept. Dynamic decals and plain
    // sprites are left to Render, and the owner's matrix is updated first so the decal is cut at
    // its current place.
    if (m_material && !ShadowModeHides() && m_sprite && !IsPlainSprite() && !(m_decalFlags & Dynamic) && m_owner) {
        m_owner->UpdateWorldMatrix();
        EnsureBuilt(m_owner->GetWorldMatrix());
    }
}

void eDecalView::ApplyTexMod(TexMod& mod)
{
    // A raised count means the modification matched this sprite, and the private material is then
    // a copy of the old state and has to be made again.
    const uint16_t before = mod.changed;
    eSpriteView::ApplyTexMod(mod);
    if (mod.changed != before)
        CloneMaterial();
}

// The next call overwrites the returned matrix, so a caller that needs it longer must copy it.
// Position and z axis stay unscaled.
const Matrix34& eDecalView::GetStampMatrix(const Matrix34& matrix) const
{
    static Matrix34 result;
    result = matrix;
    if (m_sprite && !AnimatorHas(m_sprite, Sprite::eFXAnimator::SwitchScale)) {
        const float s = Visuals::r_stampResolutionScale.value;
        result.X *= s;
        result.Y *= s;
    }
    return result;
}

int eDecalView::GetBoundingBox(Box3& box, const Matrix34& world) const
{
    if (ShadowModeHides() || !m_sprite)
        return BoxNone;
    // The box is stored relative to the position it was built at, so adding the current position
    // moves it along with the decal before the next rebuild.
    if (IsProjected() && (m_decalFlags & Clipped)) {
        box = Box3(m_relativeMin + world.T, m_relativeMax + world.T);
        return BoxWorld;
    }
    const Matrix34 stamp = GetStampMatrix(world);
    if (eSpriteView::GetBoundingBox(box, stamp) == BoxNone)
        return BoxNone;
    // Shifts the sprite's box onto the ground: at z 130 over terrain of height 100, dz is -30 and
    // a box from 125 to 135 becomes 95 to 105.
    const float dz = Visuals::TerrainHeight(world.T.x, world.T.y) - world.T.z;
    box.min.z += dz;
    box.max.z += dz;
    return BoxWorld;
}

void eDecalView::Render(Render::ePipeline* pipeline, const Matrix34& world)
{
    const uint32_t passFlags = Bone::DrawState().passFlags;
    if (!m_sprite || !(passFlags & 0xC) || ShadowModeHides())
        return;
    if (IsPlainSprite()) {
        // An earlier build may have left the material set up for decals or for the pool, so its
        // vertex type is put back before the sprite is drawn.
        if (m_material && m_material->GetVertexType() != Render::eMaterial::VertexSprite)
            Render::SetMaterialDeformation(*m_material, Render::eMaterial::VertexSprite);
        RenderSprite(pipeline, GetStampMatrix(world));
        return;
    }
    EnsureBuilt(world);
    // Build has already put these meshes into the pool; a draw merely registers them for the
    // current pass, and no primitive is made.
    if (!m_transits.empty() && (m_decalFlags & Pooled)) {
        uint32_t modes = (passFlags & 0xC) | 0x10;
        if (Visuals::OutsideMapArea())
            modes |= 0x20;
        if (Visuals::FogOfWarSet())
            modes |= 0x40;
        for (eTransitMesh* mesh : m_transits)
            eGroupMesh::RegisterPooled(*mesh, modes, 0xFFFF);
        return;
    }
    // A count of zero means no target was hit, so there is nothing to lay the sprite on.
    if (m_template.primitiveCount == 0 || !m_material || !m_decalMesh || !pipeline)
        return;
    m_material->SetFlags(m_material->GetFlags() | kMaterialUvFromPosition);
    // The template is kept for later draws, so placement, opacity and flags are changed on a copy.
    Render::ePrimitive* primitive = new Render::ePrimitive(m_template);
    primitive->SetMaterial(m_material);
    primitive->SetMesh(m_decalMesh);
    primitive->world = world;
    primitive->flags = uint16_t((primitive->flags | 0x200) & ~0x800);
    primitive->opacity = Render::CollectState().scale;
    primitive->SetVertexFormat(kDecalFormat);
    m_material->PreparePrimitive(*primitive);
    // Copied after PreparePrimitive, so the reflected copy carries the prepared state too.
    if (passFlags & 0x8) {
        Render::ePrimitive copy(*primitive);
        Render::QueueReflectedCopy(*pipeline, copy);
    }
    primitive->Submit(*pipeline);
}

void eDecalView::EnsureBuilt(const Matrix34& world)
{
    // Comes first because the choice of memory for a new mesh reads the Pooled flag.
    UpdatePooled();
    const int32_t counter = m_owner ? int32_t(m_owner->GetChangeCounter()) : 0;
    // The cached value starts at -1 and a view without an owner uses 0, so its first draw counts
    // as moved.
    const bool moved = counter != m_cachedCounter;
    m_cachedCounter = counter;
    if (!m_decalMesh) {
        const bool systemMemory = (m_decalFlags & Pooled) || (IsProjected() && !(m_decalFlags & Dynamic));
        m_decalMesh = new eDecalMesh(systemMemory);
        Invalidate();
        m_cachedCounter = counter;
    } else if (moved || !m_decalMesh->PiecesValid()) {
        Invalidate();
        // Invalidate has just set the counter to -1; without writing it back, the next draw would
        // see a move and build again, and so would each one after it.
        m_cachedCounter = counter;
    }
    if (HasFlag(FlagLookCached))
        return;
    m_rotation -= 1.0f;
    if (m_sprite && !AnimatorHas(m_sprite, Sprite::eFXAnimator::SwitchColour))
        m_sprite->Invalidate();
    Build(world, true);
    m_flags |= FlagLookCached;
}

void eDecalView::DropTransitMeshes()
{
    for (eTransitMesh* mesh : m_transits) {
        // A mesh joins the pool only while the decal is pooled, so membership is checked before
        // removal.
        if (mesh->HasFlag(eMultiMesh::FlagPooled))
            eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeRemove, eGroupMesh::eContext());
        mesh->Release();
    }
    m_transits.clear();
}

void eDecalView::PrepareTemplate()
{
    m_template.SetMaterial(m_material);
    // The whole decal takes one colour, the sprite's first vertex times the owner's tint, which
    // Draw passes on as the texture factor.
    uint32_t colour = m_sprite ? m_sprite->Vertices()[0].colour : 0xFFFFFFFFu;
    if (m_owner)
        colour = Modulate(colour, m_owner->GetTintColor());
    m_template.textureFactor = colour;
    m_template.opacity = Render::CollectState().scale;
    const bool timed = AnimatorHas(m_sprite, Sprite::eFXAnimator::SwitchColour);
    m_template.flags = timed ? kFlagsTimed : kFlagsLit;
    m_template.baseVertex = 0;
    m_template.firstPrimitive = 0;
    m_template.minVertex = 0;
    m_template.vertexCount = 0;
    // Build adds each piece's triangles to this count, so it has to be zero before the first one.
    m_template.primitiveCount = 0;
}

void eDecalView::ResetMaterialForPool()
{
    if (!m_material)
        return;
    if (m_material->GetVertexType() != Render::eMaterial::VertexPlain)
        Render::SetMaterialDeformation(*m_material, Render::eMaterial::VertexPlain);
    m_material->SetFlags(m_material->GetFlags() & ~kMaterialUvFromPosition);
    m_material->ClearTextureMatrix();
}

// With rebuild false the meshes are kept, and only the texture mapping and the pool contexts or
// vertex type are renewed.
void eDecalView::Build(const Matrix34& world, bool rebuild)
{
    if (!m_sprite || !m_decalMesh)
        return;
    Matrix34 frame = Matrix34::Identity;
    // Keeps the heading and drops pitch and roll: an x axis of (0, 1) gives atan2(1, 0), a quarter
    // turn about z.
    if (m_orientation & kUseDirection)
        Matrix34::SetRotationZ(frame, std::atan2(world.X.y, world.X.x));
    frame.T = world.T + m_offset;
    // Chooses between redrawing the targets' full index lists, with no cutting, and clipping each
    // target to the quad.
    const bool whole = (m_decalFlags & Dynamic) || (m_owner && Visuals::IsRawEntity(*m_owner->GetRoot()));
    const bool timed = AnimatorHas(m_sprite, Sprite::eFXAnimator::SwitchColour);

    if (rebuild) {
        SetDecalFlag(Clipped, false);
        m_decalMesh->ClearPieces();
        DropTransitMeshes();
        eSpriteVertex quad[4];
        m_sprite->FillVertices(quad, &GetStampMatrix(Matrix34::Identity));
        if (m_decalFlags & OwnerShadow) {
            const float density = Visuals::ShadowDensity();
            for (eSpriteVertex& v : quad) {
                // Scales the top byte alone: alpha 200 at density 0.5 becomes 100. The cap keeps a
                // density above 1 from spilling out of the byte.
                const uint32_t alpha = uint32_t(float(v.colour >> 24) * density);
                v.colour = (v.colour & 0x00FFFFFFu) | (std::min<uint32_t>(alpha, 255) << 24);
            }
        }
        if (!IsProjected()) {
            BuildFlat(quad, world);
            return;
        }
        eBuildScratch& scratch = Scratch();
        Matrix34 placed = frame;
        placed.T = world.T;
        Box3 box;
        eSpriteView::GetBoundingBox(box, GetStampMatrix(placed));
        // Opens the box in height so that targets are found above and below the decal, as long as
        // they reach into -1000 to 1000.
        box.min.z = -1000.0f;
        box.max.z = 1000.0f;
        static_cast<Box3&>(scratch.volume) = box;
        scratch.targets.volume = &scratch.volume;
        scratch.targets.hits.clear();
        Visuals::DynamicDecalSwitch() = (m_decalFlags & Dynamic) != 0;
        Visuals::CollectDecalTargets(scratch.targets);
        Visuals::DynamicDecalSwitch() = false;
        std::vector<eDecalTargetHit> hits;
        // Moves the hits into a local list and leaves the shared one empty, so the loops below do
        // not depend on the scratch list.
        hits.swap(scratch.targets.hits);
        PrepareTemplate();
        if (!hits.empty()) {
            uint32_t stateFlags = 0;
            if (!timed && !whole)
                stateFlags |= 0x4;
            if (Visuals::OutsideMapArea())
                stateFlags |= 0x10;
            if (timed || m_owner)
                stateFlags |= 0x2;
            if (Visuals::FogOfWarSet())
                stateFlags |= 0x40;
            if (m_material)
                m_template.stateKey = m_material->StateKey(stateFlags);
        }
        if (whole && !hits.empty()) {
            int32_t total = 0;
            for (const eDecalTargetHit& hit : hits)
                total += hit.indexCount;
            // Room is made for indices; the vertex count is kept, because these pieces draw from
            // the targets' own vertices.
            m_decalMesh->Reserve(m_decalMesh->GetVertexCount(), total);
            uint16_t* out = total > 0 ? m_decalMesh->LockIndices(eVideoMesh::LockWrite, 0, total) : nullptr;
            int32_t copied = 0;
            for (const eDecalTargetHit& hit : hits) {
                if (!out || !hit.mesh || hit.indexCount <= 0)
                    continue;
                const uint16_t* indices = hit.lockedIndices;
                // Indices that the hit already brought along are left alone; only a lock taken
                // here is undone here.
                const bool locked = !indices;
                if (locked)
                    indices = hit.mesh->LockIndices(eVideoMesh::LockRead, 0, 0);
                if (!indices)
                    continue;
                std::memcpy(out + copied, indices, size_t(hit.indexCount) * 2);
                if (locked)
                    hit.mesh->UnlockIndices();
                eDecalPiece piece;
                piece.mesh = hit.mesh;
                piece.target = hit.view;
                if (piece.target)
                    piece.target->AddRef();
                piece.world = hit.world;
                // Two hits with 300 and 90 indices give pieces starting at triangle 0 and 100, and
                // Draw begins the second at index 300.
                piece.firstTriangle = copied / 3;
                piece.triangleCount = hit.indexCount / 3;
                piece.subMesh = hit.subMesh;
                piece.ownBuffers = 0;
                m_decalMesh->pieces.push_back(piece);
                m_template.primitiveCount += piece.triangleCount;
                copied += hit.indexCount;
            }
            if (out)
                m_decalMesh->UnlockIndices();
        } else if (!hits.empty()) {
            for (const eDecalTargetHit& hit : hits) {
                if (!hit.mesh)
                    continue;
                const uint16_t* indices = hit.lockedIndices;
                const bool locked = !indices;
                if (locked)
                    indices = hit.mesh->LockIndices(eVideoMesh::LockRead, 0, 0);
                // The creation reference passes to m_transits below, or is released at once if the
                // cut left nothing.
                eTransitMesh* mesh = new eTransitMesh((m_decalFlags & Pooled) != 0);
                mesh->ClipTo(hit, indices, quad, frame);
                if (locked && indices)
                    hit.mesh->UnlockIndices();
                eTransitMesh::eSubMesh& subMesh = mesh->GetSubMesh();
                if (subMesh.info->triangleCount <= 0 || mesh->GetVertexCount() <= 0) {
                    mesh->Release();
                    continue;
                }
                {
                    const eVideoMesh::eLocker lock(*mesh);
                    for (int32_t v = 0; v < lock.vertexCount; ++v) {
                        const float* at = lock.Position(v);
                        // The cut vertices are still in the target's space, while the box is
                        // gathered in world space.
                        const Vector3 p = hit.world.TransformPoint(Vector3(at[0], at[1], at[2]));
                        // The Clipped flag, cleared at the start of the rebuild, also tells
                        // whether the box has its first point yet.
                        if (!(m_decalFlags & Clipped)) {
                            m_relativeMin = m_relativeMax = p;
                            SetDecalFlag(Clipped, true);
                        } else {
                            m_relativeMin = {std::min(m_relativeMin.x, p.x), std::min(m_relativeMin.y, p.y),
                                             std::min(m_relativeMin.z, p.z)};
                            m_relativeMax = {std::max(m_relativeMax.x, p.x), std::max(m_relativeMax.y, p.y),
                                             std::max(m_relativeMax.z, p.z)};
                        }
                    }
                }
                eMultiMesh::SetSubMeshMaterial(subMesh, m_material);
                m_transits.push_back(mesh);
                eDecalPiece piece;
                piece.mesh = mesh;
                piece.world = hit.world;
                piece.firstTriangle = subMesh.info->firstTriangle;
                piece.triangleCount = subMesh.info->triangleCount;
                piece.ownBuffers = 1;
                m_decalMesh->pieces.push_back(piece);
                m_template.primitiveCount += piece.triangleCount;
            }
            if (m_decalFlags & Clipped) {
                // Adds two units on each side and makes the box relative: points from x 95 to 105
                // around a position of 100 become -7 to 7.
                const Vector3 grow(2.0f, 2.0f, 2.0f);
                m_relativeMin = m_relativeMin - grow - world.T;
                m_relativeMax = m_relativeMax + grow - world.T;
            }
        }
    }

    // World positions onto the sprite's texture: into the decal's frame, then its quad's mapping.
    Matrix34 mapping;
    // Given the same scale as the quad, so the texture covers the shrunken quad from edge to edge.
    m_sprite->GetProjectionMatrix(mapping, GetStampMatrix(Matrix34::Identity).X.x);
    Matrix44 inverseFrame;
    if (!Matrix44::Invert(inverseFrame, Widen(frame)))
        inverseFrame = Matrix44::Identity;
    Matrix44::Multiply(m_decalMesh->textureMatrix, inverseFrame, Widen(mapping));

    // The material is stripped down before the meshes join, and each one carries its target's
    // world matrix together with the shared projection.
    if (!m_transits.empty() && (m_decalFlags & Pooled)) {
        ResetMaterialForPool();
        for (eTransitMesh* mesh : m_transits) {
            eGroupMesh::eContext context;
            context.world = mesh->world;
            context.projection = m_decalMesh->textureMatrix;
            context.layer = m_template.layer;
            context.colour = 0xFFFFFFFFu;
            context.colourValue = int32_t(m_template.textureFactor);
            context.scale = Render::CollectState().scale;
            // The stamp byte in the options' low byte sorts the pool's groups; the cut
            // pieces take the context colour whole, alpha too.
            context.options = m_stamp | eGroupMesh::eContext::ProjectTexture | eGroupMesh::eContext::ReplaceColour |
                              eGroupMesh::eContext::ReplaceAlpha | eGroupMesh::eContext::AddWhileRunning;
            eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
        }
    } else if (m_material && m_material->GetVertexType() != Render::eMaterial::VertexDecal) {
        Render::SetMaterialDeformation(*m_material, Render::eMaterial::VertexDecal);
    }
}

// Lays the quad down uncut and pools it as a single transit mesh. The vertices stay in the
// sprite's space and the world matrix places them.
void eDecalView::BuildFlat(const eSpriteVertex quad[4], const Matrix34& world)
{
    m_decalMesh->ClearPieces();
    m_decalMesh->SetFormat(kDecalFormat, kDecalStride);
    m_decalMesh->Reserve(4, 6);
    if (void* vertices = m_decalMesh->LockVertices(eVideoMesh::LockWrite, 0, 4)) {
        std::memcpy(vertices, quad, 4 * sizeof(eSpriteVertex));
        m_decalMesh->UnlockVertices();
    }
    if (uint16_t* indices = m_decalMesh->LockIndices(eVideoMesh::LockWrite, 0, 6)) {
        // Two triangles sharing the edge between corners 1 and 2.
        const uint16_t order[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(indices, order, sizeof order);
        m_decalMesh->UnlockIndices();
    }
    DropTransitMeshes();
    // The view keeps the creation reference through m_transits; the next DropTransitMeshes gives
    // it back.
    eTransitMesh* mesh = new eTransitMesh(true);
    mesh->CopyFrom(*m_decalMesh, 0);
    mesh->world = world;
    eTransitMesh::eSubMesh& subMesh = mesh->GetSubMesh();
    subMesh.info->format = kDecalFormat;
    subMesh.info->firstTriangle = 0;
    subMesh.info->triangleCount = 2;
    subMesh.info->flags |= 4;
    eMultiMesh::SetSubMeshMaterial(subMesh, m_material);
    m_transits.push_back(mesh);
    ResetMaterialForPool();
    eGroupMesh::eContext context;
    context.world = world;
    context.layer = m_template.layer;
    context.colour = 0xFF808080u;
    // The copied vertices already carry the sprite's colour and shadow density, so the owner's
    // tint is all that is passed here.
    context.colourValue = m_owner ? int32_t(m_owner->GetTintColor()) : int32_t(0xFFFFFFFFu);
    context.scale = Render::CollectState().scale;
    context.options = m_stamp | eGroupMesh::eContext::AddWhileRunning;
    eGroupMesh::PoolMesh(*mesh, eGroupMesh::ModeAdd, context);
}

namespace Visuals {

namespace {
// Called through the bone services with any kind of view; those that are not decals are ignored.
void InvalidateDecal(eView& view)
{
    if (eDecalView* decal = dynamic_cast<eDecalView*>(&view))
        decal->Invalidate();
}
} // namespace

void RegisterDecalViewKeywords()
{
    eSDLKeyword::Register(g_nodes[0], g_keywords, "OwnerShadow", eDecalView::KW_OwnerShadow);
    eSDLKeyword::Register(g_nodes[1], g_keywords, "Dynamic", eDecalView::KW_Dynamic);
    r_stampResolutionScale.Register();
    Bone::Services().invalidateDecal = &InvalidateDecal;
}

void ReleaseDecalViewKeywords()
{
    // Unhooked before the keywords go, so the services no longer call into this code.
    Bone::Services().invalidateDecal = nullptr;
    eSDLKeyword::Release(g_keywords);
}

} // namespace Visuals
