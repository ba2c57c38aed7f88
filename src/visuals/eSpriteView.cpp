/*
 * Draws one sprite attached to a bone, laid in a plane of the bone, as a billboard or stretched
 * along the bone's X axis, and optionally as a halo that fades when hidden. LoadBlock reads the
 * settings word by word and fills in the defaults at the end phase. For drawing, Render decides
 * whether the sprite shows, and RenderSprite builds the matrix for the orientation mode, asking
 * HaloScale first when there is a halo. The halo's brightness is kept in the view from one draw to
 * the next. The view holds one reference to its sprite, and a copied view acquires its own.
 */
#include "visuals/eSpriteView.h"

#include "animation/eBone.h"
#include "core/eConsoleVar.h"
#include "data/eSDLReader.h"
#include "geometry/eBox.h"
#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "render/eMaterial.h"
#include "render/eMeshMaterials.h"
#include "render/eOcclusionQuery.h"
#include "render/sprites/eSprite.h"
#include "visuals/eTexMod.h"
#include "visuals/eViewServices.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Visuals {
Core::eConsoleVarFloat r_haloScaleSpeed("r_haloScaleSpeed", 0.3f, "halos: the most their brightness changes a frame");
} // namespace Visuals

namespace {

eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[17];
const char* const kNames[17] = {"Sprite",   "Offset",    "AutoVisible", "Orientation", "Normal",      "NormalXY",
                                "NormalXZ", "NormalYZ",  "Billboard",   "Trace",       "None",        "Shadow",
                                "Alpha",    "Light",     "UseDirection", "Halo",       "ConstantSize"};

constexpr float kRadiansToDegrees = 57.29578f;
// The sprite-view mark every view's sprite carries.
constexpr uint32_t kSpriteViewFlag = eSprite::FlagDrawOption;
constexpr uint32_t kReadOption = 256;

// The box around the eight corners of a box carried by a matrix.
Box3 Transformed(const Box3& box, const Matrix34& m)
{
    // The first corner seeds the box. The bits of i pick the sides: i = 5 takes max x, min y and
    // max z.
    Box3 out;
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                             (i & 4) ? box.max.z : box.min.z};
        const Vector3 p = m.TransformPoint(corner);
        if (i == 0)
            out = Box3(p, p);
        else
            out.AddPoint(p);
    }
    return out;
}

// The projected point in pixels of the camera's viewport.
bool ToScreen(const eCamera& camera, const Vector3& p, float& x, float& y)
{
    Vector3 clip;
    const float w = Matrix44::TransformHomogeneous(clip, p, camera.GetViewProjection());
    if (w == 0.0f)
        return false;
    x = (clip.x / w + 1.0f) * 0.5f * camera.GetViewportWidth();
    y = (1.0f - clip.y / w) * 0.5f * camera.GetViewportHeight();
    return true;
}

} // namespace

SpriteHalo::~SpriteHalo()
{
    if (query)
        query->Drop();
}

eSpriteView::eSpriteView()
{
    m_flags = FlagHasBox;
}

eSpriteView::~eSpriteView()
{
    if (m_sprite)
        m_sprite->Release();
}

eSDLKeywordList eSpriteView::Keywords()
{
    return g_keywords;
}

void eSpriteView::LoadBlock(int phase, eSDLReader& reader)
{
    // Defaults wait for the end of the block, when the ground flag, the orientation and any halo
    // are known whatever their order. The layer falls back to 4 for a material whose blend mode
    // lies below BlendBlend, and to 12 otherwise, also without a material.
    if (phase == PhaseEnd) {
        eView::LoadBlock(phase, reader);
        if (!m_sprite)
            return;
        if (GetMode() == ModeUnset)
            m_orientation |= HasFlag(FlagGround) ? ModeNormal : ModeBillboard;
        if (m_layer == -1) {
            const Render::eMaterial* material = m_sprite->GetMaterial();
            m_layer = material && material->GetBlendMode() < Render::eMaterial::BlendBlend ? 4 : 12;
        }
        if (GetMode() == ModeBillboard)
            m_sprite->AddFlags(eSprite::FlagBillboard);
        return;
    }
    if (!BeginOwnKeyword(phase, reader, g_keywords))
        return;
    switch (reader.ReadKeyword()) {
    case KW_Sprite:
        if (m_sprite)
            reader.RaiseError("eSpriteView", __LINE__, "Sprite was already defined");
        m_sprite = ReadSprite(reader, kReadOption);
        m_sprite->AddFlags(kSpriteViewFlag);
        break;
    case KW_Offset:
        m_offset.x = reader.ReadFloat();
        m_offset.y = reader.ReadFloat();
        m_offset.z = reader.ReadFloat();
        break;
    case KW_AutoVisible:
        m_flags |= FlagAutoVisible;
        break;
    case KW_Orientation: {
        int mode = -1;
        if (reader.Peek(SDL::kKeyword)) {
            switch (reader.ReadKeyword()) {
            case KW_Normal: mode = ModeNormal; break;
            case KW_NormalXY: mode = ModeNormalXY; break;
            case KW_NormalXZ: mode = ModeNormalXZ; break;
            case KW_NormalYZ: mode = ModeNormalYZ; break;
            case KW_Billboard: mode = ModeBillboard; break;
            case KW_Trace: mode = ModeTrace; break;
            default: break;
            }
        }
        if (mode < 0)
            reader.RaiseError("eSpriteView", __LINE__, "unexpected token");
        // Only the mode bits are replaced, so UseDirection may come before or after Orientation.
        m_orientation = (m_orientation & ~kModeMask) | mode;
        break;
    }
    case KW_UseDirection:
        m_orientation |= kUseDirection;
        break;
    case KW_Halo:
        ReadHalo(reader);
        break;
    default: // orientation words, "None", "Shadow", "Alpha", "Light", "ConstantSize" alone mean nothing
        break;
    }
    reader.PopKeywords();
}

// Each option stands in its own block, and a halo with none is valid. The layer and the mode are
// overwritten, so an earlier Orientation is lost; a second Halo starts again from empty options.
void eSpriteView::ReadHalo(eSDLReader& reader)
{
    m_halo = std::make_unique<SpriteHalo>();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int32_t id = reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
        if (id == KW_UseDirection)
            m_halo->flags |= SpriteHalo::UseDirection;
        else if (id == KW_ConstantSize)
            m_halo->flags |= SpriteHalo::ConstantSize;
        else
            reader.RaiseError("eSpriteView", __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
    m_layer = kHaloLayer;
    m_orientation = (m_orientation & ~kModeMask) | ModeBillboard;
}

eResource* eSpriteView::CopyFrom(const eResource& source, int flags)
{
    eView::CopyFrom(source, flags);
    const eSpriteView& view = static_cast<const eSpriteView&>(source);
    if (m_sprite)
        m_sprite->Release();
    m_sprite = nullptr;
    if (view.m_sprite) {
        m_sprite = static_cast<eSprite*>(view.m_sprite->Acquire(AcquireCopy));
        m_sprite->ResetAnimation(eSprite::EventRestart);
    }
    m_offset = view.m_offset;
    m_orientation = view.m_orientation;
    m_halo.reset();
    // Only the options are copied. The query, the brightness and the target start fresh, because
    // each halo drops its own query on destruction.
    if (view.m_halo) {
        m_halo = std::make_unique<SpriteHalo>();
        m_halo->flags = view.m_halo->flags;
    }
    return this;
}

void eSpriteView::Refresh()
{
    if (m_sprite && m_sprite->GetMaterial())
        m_sprite->GetMaterial()->UpdateTextures();
}

void eSpriteView::SetShown(int request)
{
    // The base call comes first, so the tests below read the flags it leaves: a show request
    // starts the sprite only if the view then counts as shown.
    eView::SetShown(request);
    if (!m_sprite)
        return;
    if (request & RequestRestart)
        m_sprite->ResetAnimation(eSprite::EventRestart);
    if ((request & RequestShow) && HasFlag(FlagShown))
        m_sprite->ResetAnimation(eSprite::EventStart);
    if (request & RequestHide)
        m_sprite->ResetAnimation(eSprite::EventPause);
    // An AutoVisible view has a box only while its sprite runs: the owner's
    // box must be measured again, or a view started late stays culled.
    if (HasFlag(FlagAutoVisible))
        MarkLookChanged();
}

void eSpriteView::SetSwitch(bool)
{
}

void eSpriteView::ApplyTexMod(TexMod& mod)
{
    if (!m_sprite || !m_sprite->GetMaterial())
        return;
    Render::eMaterial& material = *m_sprite->GetMaterial();
    std::string renamed;
    if (!mod.Resolve(Render::MaterialTextureName(material, 0).c_str(), renamed))
        return;
    // Setting and loading the texture choose the blend mode from it.
    mod.RememberOwnBlendMode(material);
    Render::SetMaterialTexture(material, 0, renamed);
    m_sprite->Refresh();
    // Comes last, or loading the new texture would replace the blend mode chosen by the mod.
    mod.ApplyBlend(material);
    MarkLookChanged();
}

void eSpriteView::SetRotation(float radians)
{
    const float degrees = radians * kRadiansToDegrees;
    // A skipped change does not update m_rotation, so small steps add up until they pass 0.001
    // degrees. Invalid vertices are rebuilt even at an unchanged angle.
    if (std::fabs(degrees - m_rotation) <= 0.001f && m_sprite && m_sprite->VerticesValid())
        return;
    m_rotation = degrees;
    if (!m_sprite)
        return;
    m_sprite->RebuildVertices();
    m_sprite->SetBlockParam(11, degrees);
}

bool eSpriteView::IsSpriteShown() const
{
    return m_sprite && (!HasFlag(FlagAutoVisible) || m_sprite->IsAnimationVisible());
}

// The axis is as long as the source rectangle is wide: a width of 64 gives a span of 64 units
// along a unit boneX. It starts at zero, so the position has to come from the caller.
void eSpriteView::TraceAxis(const Vector3& boneX, Matrix34& out) const
{
    m_sprite->MakeAxisMatrix(Vector3::Zero, boneX * float(m_sprite->GetSourceRect().Width()), out);
}

void eSpriteView::SpriteBox(Box3& box, const Matrix34& world) const
{
    Box3 own;
    m_sprite->GetBounds(own);
    if (GetMode() == ModeTrace) {
        Matrix34 axis;
        TraceAxis(world.X, axis);
        axis.T = world.T + m_offset;
        box = Transformed(own, axis);
        return;
    }
    box = Transformed(own, world);
    box.min += m_offset;
    box.max += m_offset;
}

int eSpriteView::GetBoundingBox(Box3& box, const Matrix34& world) const
{
    if (!IsSpriteShown())
        return BoxNone;
    SpriteBox(box, world);
    box.Inflate(2.0f);
    return BoxWorld;
}

// Returns the scale that makes the halo's half width cover h pixels, faded as its centre leaves
// the screen. With h = 32 and a projected half width of 16 pixels the scale is 2; a centre 8
// pixels past the left edge keeps 0.75 of that, 1.5, and one 32 or more pixels past it gives 0.
// Without a camera or a usable projection the result is also 0, which hides the halo.
float eSpriteView::ConstantSizeFactor(const Vector3& at) const
{
    const eCamera* camera = Render::CurrentCamera;
    const float h = float(m_sprite->GetSourceRect().Width()) * 0.5f;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    if (!camera || h <= 0.0f || !ToScreen(*camera, at, x0, y0) || !ToScreen(*camera, at + camera->GetRight() * h, x1, y1))
        return 0.0f;
    const float pixels = std::fabs(x1 - x0);
    if (pixels <= 0.0f)
        return 0.0f;
    // How far the centre lies off the screen, in halo half widths.
    float outside = 0.0f;
    if (std::min(x0, y0) < 0.0f)
        outside = -std::min(x0, y0) / h;
    else
        outside = std::max(0.0f, std::max(x0 - camera->GetViewportWidth(), y0 - camera->GetViewportHeight())) / h;
    return h / pixels * (1.0f - std::min(outside, 1.0f));
}

// Drawn, never simulated: the test's phase comes from the view, not from a generator.
uint32_t eSpriteView::HaloPhaseKey() const
{
    return uint32_t(reinterpret_cast<uintptr_t>(this) >> 4);
}

float eSpriteView::HaloScale(const Vector3& at)
{
    SpriteHalo& halo = *m_halo;
    const eCamera* camera = Render::CurrentCamera;
    if (!halo.query)
        halo.query = Render::eOcclusionQuery::New();
    // Without a query object a segment from the camera's target is tested instead, once per
    // period, and the last target value holds between tests. Hits at a fraction below
    // kHaloMinFraction do not count.
    if (halo.query) {
        halo.target = halo.query->TestCube(at, kHaloCube) ? 0.0f : 1.0f;
    } else if (halo.deadline.TickPeriodic(kHaloTestPeriod, HaloPhaseKey()) && camera) {
        std::vector<float> fractions;
        Visuals::TestSegment(camera->GetTarget(), at, kHaloQueryMask, fractions);
        const bool blocked = std::any_of(fractions.begin(), fractions.end(),
                                         [](float f) { return f >= kHaloMinFraction; });
        halo.target = blocked ? 0.0f : 1.0f;
    }
    const float step = Visuals::r_haloScaleSpeed.value;
    // The step applies per call, not per second: at 0.3 a dark halo reaches full brightness in
    // four calls, 0.3, 0.6, 0.9 and 1.
    halo.brightness += std::clamp(halo.target - halo.brightness, -step, step);
    float g = halo.brightness;
    if ((halo.flags & SpriteHalo::UseDirection) && camera) {
        Vector3 d = at - camera->GetEye();
        Vector3::Normalize(d, 1.0f);
        const Matrix34& bone = m_owner ? m_owner->GetWorldMatrix() : Matrix34::Identity;
        // Compares the direction from the eye to the halo with the bone's X axis: for a unit axis,
        // 60 degrees apart halves the brightness, and 90 or more hides the halo.
        g *= std::clamp(Vector3::Dot(d, bone.X), 0.0f, 1.0f);
    }
    if (std::fabs(g) < 0.00001f)
        return 0.0f;
    if (halo.flags & SpriteHalo::ConstantSize)
        g *= ConstantSizeFactor(at);
    return g;
}

// RenderSprite repeats neither test and uses m_sprite unchecked, so a direct caller must make sure
// there is a sprite.
void eSpriteView::Render(Render::ePipeline* pipeline, const Matrix34& world)
{
    if (!(Bone::DrawState().passFlags & 0x4) || !IsSpriteShown())
        return;
    RenderSprite(pipeline, world);
}

void eSpriteView::RenderSprite(Render::ePipeline* pipeline, const Matrix34& world)
{
    float g = 1.0f;
    if (m_halo) {
        g = HaloScale(world.T + m_offset);
        if (g == 0.0f)
            return;
    }
    Matrix34 m = world;
    // The ground is sampled at the shifted x and y and replaces the bone's height, so the z offset
    // has to come after it or it would be lost. With the ground at 12 and an offset of 3, a bone
    // at height 50 puts the sprite at 15, unless WaterSurface moves it.
    m.T.x += m_offset.x;
    m.T.y += m_offset.y;
    if (HasFlag(FlagGround)) {
        m.T.z = Visuals::TerrainHeight(m.T.x, m.T.y);
        Visuals::WaterSurface(m.T);
    }
    m.T.z += m_offset.z;

    Matrix34 axis;
    const Matrix34* vertexMatrix = nullptr;
    switch (GetMode()) {
    case ModeNormal:
        if (HasFlag(FlagGround)) {
            // Flat on the ground, keeping the heading.
            Vector3 x{m.X.x, m.X.y, 0.0f};
            // A bone whose X axis points straight up or down has no heading left once z is
            // dropped; the world's X stands in.
            if (Vector3::Normalize(x, 1.0f) <= 0.0f)
                x = Vector3::UnitX;
            m.X = x;
            m.Z = Vector3::UnitZ;
            m.Y = Vector3::Cross(m.Z, m.X);
        }
        break;
    case ModeBillboard:
        static_cast<Matrix3&>(m) = Matrix3::Identity;
        // Scaling must follow the reset to identity, which would wipe it out. In the other modes g
        // only decides whether the sprite is drawn.
        if (m_halo)
            m.Scale(g);
        break;
    case ModeTrace:
        TraceAxis(m_owner ? m_owner->GetWorldMatrix().X : world.X, axis);
        static_cast<Matrix3&>(m) = Matrix3::Identity;
        vertexMatrix = &axis;
        break;
    case ModeNormalXZ:
        // The sprite's Y then follows the bone's Z, so it lies in the bone's XZ plane.
        std::swap(m.Y, m.Z);
        break;
    case ModeNormalYZ:
        std::swap(m.X, m.Z);
        break;
    default: // NormalXY: the bone's axes
        break;
    }
    m_sprite->Render(pipeline, m_layer, m, vertexMatrix);
}

namespace Visuals {

void RegisterSpriteViewKeywords()
{
    // Place i in kNames becomes the id KW_Sprite + i, so a new word needs the same place in the
    // names and in the constants, and the 17 raised here and in both arrays.
    for (int i = 0; i < 17; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], eSpriteView::KW_Sprite + i);
    r_haloScaleSpeed.Register();
}

void ReleaseSpriteViewKeywords()
{
    eSDLKeyword::Release(g_keywords);
}

} // namespace Visuals

void eSpriteView::CollectBitmaps(std::vector<eBitmap*>& bitmaps) const
{
    if (m_sprite && m_sprite->GetMaterial())
        m_sprite->GetMaterial()->CollectBitmaps(bitmaps);
}
