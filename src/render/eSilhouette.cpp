/*
 * Draws figures as flat one-colour shapes, either where something nearer hides them or over the
 * whole scene. The state key carries the choice between the steps: the silhouette layer's
 * SetViewProj doubles its queue and stamps the originals with a key, and PrepareOp recognises that
 * key, swaps in the shared flat material and picks the depth test. The material's BeginPass then
 * sets the states that hold for a key, while Apply loads the matrices, colour and texture of one
 * primitive. The texture slot and the shifted projection are state left over from the last
 * primitive, so Finish has to clear them before other layers draw.
 */
#include "render/eSilhouette.h"

#include "platform/gfx/eGfxDevice.h"
#include "render/eCamera.h"
#include "render/eHaze.h"
#include "render/eMaterialTexture.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eShaderRegisters.h"
#include "render/eShaders.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"

#include <algorithm>

namespace Render {

namespace {

eSilhouetteMaterial* g_silhouette = nullptr;
eHighlightMaterial* g_highlight = nullptr;

constexpr uint32_t kNeutralFactor = 0x00FFFFFFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The flat shape's pixel stage, without and with the texture's alpha; a
// variant that does not compile is not asked for again until the device goes.
Gfx::ePixelShader* g_flatShaders[2] = {};
bool g_flatTried[2] = {};

Gfx::ePixelShader* FlatPixelShader(bool textured)
{
    const int i = textured ? 1 : 0;
    if (!g_flatShaders[i] && !g_flatTried[i]) {
        g_flatTried[i] = true;
        // Both macro lists end in a null pair, which marks their end; TEXTURED is defined without
        // a value.
        const Shader::ShaderMacro plain[] = {{nullptr, nullptr}};
        const Shader::ShaderMacro withTexture[] = {{"TEXTURED", nullptr}, {nullptr, nullptr}};
        g_flatShaders[i] = Shader::FindPixelShader("flat_ps", "PS", textured ? withTexture : plain);
    }
    return g_flatShaders[i];
}

ePrimitive* AsPrimitive(eOperation& operation)
{
    // The queue holds operations of several kinds, so the cast is made only after the kind is
    // checked; other kinds give null, and the layers leave them as they are.
    return operation.Kind() == eOperation::KindPrimitive ? static_cast<ePrimitive*>(&operation) : nullptr;
}

bool IsSilhouettePass(const ePrimitive& primitive)
{
    // The technique sits in the high byte, so the provisional key 0x0D00 and the refined 0x0D01
    // both give 13 and match, while a highlight's 0x0E01 gives 14 and does not.
    return primitive.stateKey >> 8 == eSilhouetteMaterial::kTechnique;
}

} // namespace

// --- the flat materials --------------------------------------------------------

void eSilhouetteMaterial::TakeTextureOf(const ePrimitive& primitive)
{
    // A primitive that already carries this flat material has no look of its own left to read, so
    // the slot stays as it was.
    eMaterial* own = primitive.GetMaterial();
    if (own == this)
        return;
    // A material that neither blends nor tests alpha fills its whole shape, so its texture would
    // add nothing to the outline and the shape is drawn untextured.
    if (!own || own->GetBlendMode() == BlendNone || !own->Diffuse().IsSet())
        own = nullptr;
    // The slot is part of the owner, so the two members change together: m_texture points into
    // m_textureOwner or both are null.
    eRefPtr<eMaterial>::Assign(m_textureOwner, own);
    m_texture = own ? &own->Diffuse() : nullptr;
}

void eSilhouetteMaterial::ClearTexture()
{
    // The pointer goes first, because letting the owner go may destroy the slot it points to.
    m_texture = nullptr;
    eRefPtr<eMaterial>::Assign(m_textureOwner, nullptr);
}

uint16_t eSilhouetteMaterial::StateKey(uint32_t) const
{
    // With a texture this is 13 << 8 | 1 = 0x0D01, without one 0x0D00. The result depends on
    // m_texture, so TakeTextureOf has to run before the key is asked for.
    return uint16_t(kTechnique << 8 | (m_texture ? 1 : 0));
}

uint16_t eHighlightMaterial::StateKey(uint32_t) const
{
    // The same expression as the base class, repeated because kTechnique is a static constant: the
    // base's body would go on using 13 here, whereas this one gives 0x0E00 or 0x0E01.
    return uint16_t(kTechnique << 8 | (m_texture ? 1 : 0));
}

void eSilhouetteMaterial::BeginFlatPass(bool highlight)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // The shape is opaque; its outline is cut by the alpha test alone.
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
    if (m_texture) {
        device->SetRenderState(Gfx::RS_ALPHAFUNC, Gfx::CMP_GREATER);
        // With the greater-than test a texel of alpha 127 is dropped and one of 128 is drawn.
        device->SetRenderState(Gfx::RS_ALPHAREF, 127);
        if (!highlight)
            ApplyTextureFilter(0, true);
    }
    if (m_texture || highlight) {
        device->SetSamplerState(0, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_WRAP);
        device->SetSamplerState(0, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_WRAP);
    }
    // Switched off explicitly without a texture, since an earlier pass may have left the test on.
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, m_texture ? 1 : 0);
    // The fixed-function stages describe the same result as the flat shader: colour from the
    // factor, alpha from the texture or, without one, from the factor. Stage 1 is disabled so that
    // nothing is combined after stage 0.
    device->SetTextureStageState(0, Gfx::TSS_ALPHAARG1, m_texture ? Gfx::TA_TEXTURE : Gfx::TA_TFACTOR);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_SELECTARG1);
    device->SetTextureStageState(0, Gfx::TSS_COLORARG1, Gfx::TA_TFACTOR);
    device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_SELECTARG1);
    device->SetTextureStageState(1, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(1, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
    device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    // The flat shader does the stages' work: the factor's colour, the texture's alpha.
    device->SetPixelShader(FlatPixelShader(m_texture != nullptr));
    if (highlight)
        ApplyTextureFilter(0, true);
}

void eSilhouetteMaterial::BeginPass(uint16_t)
{
    BeginFlatPass(false);
}

void eHighlightMaterial::BeginPass(uint16_t)
{
    BeginFlatPass(true);
}

void eSilhouetteMaterial::EndPass(uint16_t)
{
    // The slot is looked at now and not when the pass began, so it must not be cleared before the
    // pass has ended.
    if (eRenderDevice* device = RenderDevice(); device && m_texture)
        device->SetTexture(0, nullptr);
}

void eSilhouetteMaterial::BindTexture()
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_texture)
        return;
    // Update comes first so that a surface it loads is found by the next line. A slot that still
    // has no surface binds null, so the previous primitive's picture is not sampled by mistake.
    m_texture->Update();
    eSurface* surface = m_texture->GetLoadedSurface();
    device->SetTexture(0, surface ? surface->GetDXTexture() : nullptr);
}

void eSilhouetteMaterial::SetFlatColour(const ePrimitive& primitive)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // The factor counts only when its flag is set; otherwise whatever textureFactor holds is
    // ignored and the shape is white.
    const eColorFloats f =
        UnpackColor((primitive.flags & ePrimitive::UseTextureFactor) ? primitive.textureFactor : kWhite);
    const float colour[4] = {f.r, f.g, f.b, f.a};
    device->SetPixelShaderConstants(Registers::PSTextureFactor, colour, 1);
}

void eSilhouetteMaterial::Apply(int pass, ePrimitive& primitive)
{
    // Matrices, eye and colour are loaded on each pass; the texture and its matrix are set in pass
    // 0 alone.
    SetWorldConstants(primitive.world);
    SetEyeConstant(primitive);
    SetFlatColour(primitive);
    if (pass != 0 || !m_texture)
        return;
    // The outline is sampled where the object's own material samples it.
    SetTextureMatrixConstants(m_texture->GetMatrix());
    BindTexture();
}

void eHighlightMaterial::Apply(int pass, ePrimitive& primitive)
{
    // Unlike the silhouette, a highlight loads nothing at all for passes after the first.
    if (pass != 0)
        return;
    SetWorldConstants(primitive.world);
    SetEyeConstant(primitive);
    SetFlatColour(primitive);
    if (!m_texture)
        return;
    SetTextureMatrixConstants(m_texture->GetMatrix());
    BindTexture();
}

eSilhouetteMaterial& SilhouetteMaterial()
{
    // The reference from the creation belongs to the global until ReleaseSilhouetteMaterials gives
    // it back; the next call after that makes a new instance.
    if (!g_silhouette)
        g_silhouette = new eSilhouetteMaterial();
    return *g_silhouette;
}

eHighlightMaterial& HighlightMaterial()
{
    if (!g_highlight)
        g_highlight = new eHighlightMaterial();
    return *g_highlight;
}

void ReleaseSilhouetteShaders()
{
    // Clearing the tried flag as well as the pointer lets FlatPixelShader ask again on the next
    // device, also for a variant that failed on this one.
    for (int i = 0; i < 2; ++i) {
        if (g_flatShaders[i])
            g_flatShaders[i]->Release();
        g_flatShaders[i] = nullptr;
        g_flatTried[i] = false;
    }
}

void ReleaseSilhouetteMaterials()
{
    // The casts give the list one element type; a null pointer stays null and is skipped in the
    // loop.
    for (eSilhouetteMaterial* material : {static_cast<eSilhouetteMaterial*>(g_silhouette),
                                          static_cast<eSilhouetteMaterial*>(g_highlight)})
        if (material) {
            // Release need not destroy the material, since primitives may still hold it. Clearing
            // the texture by hand lets the borrowed owner go in any case.
            material->ClearTexture();
            material->Release();
        }
    g_silhouette = nullptr;
    g_highlight = nullptr;
}

// --- the layers ----------------------------------------------------------------

Matrix44 ShiftedInClipSpace(const Matrix44& projection, float dx, float dy, float dz)
{
    Matrix44 out = projection;
    // Column 3 yields the clip w, so adding dx times that column to column 0 turns x into x + dx *
    // w, and after the division by w the point has moved by exactly dx. As only columns are mixed,
    // shifting a view-projection equals multiplying the view by the shifted projection, which is
    // why ShiftProjection may use this on both.
    for (int row = 0; row < 4; ++row) {
        float* m = out.m + row * 4;
        m[0] += dx * m[3];
        m[1] += dy * m[3];
        m[2] += dz * m[3];
    }
    return out;
}

namespace {

// Eight directions around a figure, the diagonals at unit length.
constexpr float kRimSteps[8][2] = {{1, 0},  {-1, 0}, {0, 1}, {0, -1}, {0.7071f, 0.7071f}, {-0.7071f, 0.7071f},
                                   {0.7071f, -0.7071f}, {-0.7071f, -0.7071f}};

void LoadProjection(eRenderDevice& device, const Matrix44& projection, const Matrix44& viewProjection)
{
    Gfx::eMatrix shifted;
    std::copy(projection.m, projection.m + 16, &shifted.m[0][0]);
    device.SetTransform(Gfx::TS_PROJECTION, shifted);
    float rows[16];
    // Transposed: constant row r holds column r of the matrix, so a vertex program gets each clip
    // component with one dot product. The fixed-function transform above takes the matrix
    // untransposed.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = viewProjection.m[c * 4 + r];
    device.SetVertexShaderConstants(Registers::VSViewProjection, rows, 4);
}

} // namespace

void e_LAYER_SILHOUETTE::ShiftProjection(const ePrimitive* rim)
{
    eRenderDevice* device = RenderDevice();
    // Ordinary primitives come through here too, so nothing is loaded for them unless an earlier
    // rim left its shift behind.
    if (!device || !m_camera || (!rim && !m_shifted))
        return;
    // A step outside 1 to 8 would read past kRimSteps, and an empty viewport would divide by zero.
    // Both cases fall back to the camera's own matrices, as does a null rim.
    if (!rim || rim->rimStep < 1 || rim->rimStep > 8 || m_camera->GetViewportWidth() <= 0.0f ||
        m_camera->GetViewportHeight() <= 0.0f) {
        LoadProjection(*device, m_camera->GetProjection(), m_camera->GetViewProjection());
        m_shifted = false;
        return;
    }
    const float* step = kRimSteps[rim->rimStep - 1];
    // Clip space is 2 wide across the viewport, so one pixel is 2 / width. For step 1 on a
    // viewport 1280 wide, dx = 1 * 2 * 2 / 1280 = 0.003125, which is two pixels; a diagonal step
    // moves about 1.41 pixels on each axis and so again two in all.
    const float dx = step[0] * 2.0f * kOutlineRimPixels / m_camera->GetViewportWidth();
    const float dy = step[1] * 2.0f * kOutlineRimPixels / m_camera->GetViewportHeight();
    // The depth the figure's centre gains when set back by the rim's depth,
    // in the depth range the test compares.
    const Matrix44& viewProjection = m_camera->GetViewProjection();
    // The depth shift is worked out at the origin of the rim's world matrix and then used for the
    // whole copy, so all its vertices move back by the same amount of depth.
    const Vector3 centre = rim->world.T;
    const Vector3 behind = centre + m_camera->GetForward() * rim->rimDepth;
    const float dz = Matrix44::TransformCoord(behind, viewProjection).z - Matrix44::TransformCoord(centre, viewProjection).z;
    LoadProjection(*device, ShiftedInClipSpace(m_camera->GetProjection(), dx, dy, dz),
                   ShiftedInClipSpace(viewProjection, dx, dy, dz));
    m_shifted = true;
}

void e_LAYER_SILHOUETTE::SetViewProj()
{
    // Cleared before the base class sets up the view, so that the bias is gone by the time the
    // camera's matrices are used.
    if (m_camera)
        m_camera->SetProjectionBias(0.0f);
    eLayer3d::SetViewProj();
    // Drawing runs on the main thread, which clears the queue after every
    // frame: each queued frame is duplicated once.
    const size_t count = m_queue.size();
    // The count is taken before the loop because the copies go to the end of the same queue;
    // testing against the growing size would copy the copies without end. Two originals A, B
    // become A, B, A', B', which puts the silhouettes ahead of the copies: were the copies' depth
    // written first, a figure's own near parts would count as covering its far ones.
    for (size_t i = 0; i < count; ++i) {
        ePrimitive* primitive = AsPrimitive(*m_queue[i]);
        // An outline's rim is flat already and has no normal copy.
        if (!primitive || (primitive->flags & ePrimitive::OutlineRim))
            continue;
        // Copied before the original's key changes, so the copy keeps the ordinary key and
        // material and draws with its normal look.
        ePrimitive* copy = new ePrimitive(*primitive);
        // The alpha is kept and the colour becomes white: 0x80FF0000 turns into 0x80FFFFFF, so the
        // silhouette's colour does not tint the figure itself.
        copy->textureFactor = (primitive->textureFactor & 0xFF000000u) | kNeutralFactor;
        m_queue.push_back(copy);
        // Just the key is changed here; the material is swapped in PrepareOp, when the primitive's
        // turn comes, because the one shared flat material can hold one texture at a time.
        primitive->stateKey = kSilhouetteKey;
    }
    if (eRenderDevice* device = RenderDevice()) {
        device->SetRenderState(Gfx::RS_ZENABLE, 1);
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
        device->SetRenderState(Gfx::RS_STENCILENABLE, 0);
    }
}

void e_LAYER_SILHOUETTE::PrepareOp(eOperation& operation)
{
    ePrimitive* primitive = AsPrimitive(operation);
    const bool rim = primitive && (primitive->flags & ePrimitive::OutlineRim);
    const bool silhouette = primitive && (rim || IsSilhouettePass(*primitive));
    if (silhouette) {
        eSilhouetteMaterial& material = SilhouetteMaterial();
        // The order matters: the texture is read from the primitive's own material, which
        // SetMaterial then replaces, and the key depends on the texture just taken.
        material.TakeTextureOf(*primitive);
        primitive->SetMaterial(&material);
        // A key of its own for textured and untextured passes, so each
        // primitive begins the pass with the alpha test of its own texture.
        primitive->stateKey = material.StateKey(0);
    }
    eLayer3d::PrepareOp(operation);
    // A null here puts back the camera's projection when the primitive before was a rim.
    ShiftProjection(rim ? primitive : nullptr);
    if (silhouette)
        DisableFog();
    if (eRenderDevice* device = RenderDevice()) {
        // A rim copy lies just behind its figure: the figure, drawn in its
        // own layer before, covers the copy's inside and walls the rest, so
        // only the band around the visible figure shows.
        device->SetRenderState(Gfx::RS_ZWRITEENABLE, silhouette ? 0 : 1);
        // Greater passes where the stored depth is nearer: a figure at 0.6 behind a wall at 0.4 is
        // drawn, while over an empty background at 1.0 it is not. Rims and normal copies use the
        // usual test.
        device->SetRenderState(Gfx::RS_ZFUNC, silhouette && !rim ? Gfx::CMP_GREATER : Gfx::CMP_LESSEQUAL);
    }
}

void e_LAYER_SILHOUETTE::Finish()
{
    // Needed when the last primitive was a rim, since no further PrepareOp would undo its shift.
    ShiftProjection(nullptr);
    eLayer3d::Finish();
    // Comes after the base class's Finish, because EndPass still looks at the texture slot to
    // decide whether to unbind stage 0. The global is tested directly so that an unused layer does
    // not create the material.
    if (g_silhouette)
        g_silhouette->ClearTexture();
}

void e_LAYER_HIGHLIGHT::SetViewProj()
{
    // The queue is not doubled as in the silhouette layer: each primitive turns flat itself and no
    // copy keeps its usual look.
    eLayer3d::SetViewProj();
    if (eRenderDevice* device = RenderDevice()) {
        device->SetRenderState(Gfx::RS_ZENABLE, 0);
        device->SetRenderState(Gfx::RS_ZWRITEENABLE, 0);
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
        device->SetRenderState(Gfx::RS_STENCILENABLE, 0);
    }
}

void e_LAYER_HIGHLIGHT::PrepareOp(eOperation& operation)
{
    if (ePrimitive* primitive = AsPrimitive(operation)) {
        // The same order as in the silhouette layer: take the texture, replace the material, then
        // ask for the key. It all has to precede the base call, which prepares the primitive with
        // the material and key it finds.
        eHighlightMaterial& material = HighlightMaterial();
        material.TakeTextureOf(*primitive);
        primitive->SetMaterial(&material);
        primitive->stateKey = material.StateKey(0);
    }
    eLayer3d::PrepareOp(operation);
    DisableFog();
}

void e_LAYER_HIGHLIGHT::Finish()
{
    eLayer3d::Finish();
    // Lets the last primitive's material go, once the base class has finished with the pass.
    if (g_highlight)
        g_highlight->ClearTexture();
}

} // namespace Render
