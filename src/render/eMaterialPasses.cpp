// The drawing protocol of the base material: state keys, passes, device
// states, shader constants and the base kind's shader variants.
#include "render/eMaterial.h"

#include "geometry/eMatrix.h"
#include "render/eCamera.h"
#include "render/eLayer.h"
#include "render/eMaterialServices.h"
#include "render/eMaterialVariants.h"
#include "render/eOperation.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderEnvironment.h"
#include "render/eShaderRegisters.h"
#include "render/eSurface.h"
#include "render/eTextureFilter.h"

#include "core/eConsoleVar.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {
// Opaque black as the fog colour of the added passes: a fully fogged pixel then adds 0 and keeps
// the destination whole, since the blend is source + destination * (1 - source).
constexpr uint32_t kBlack = 0xFF000000;

// Scene lights of one pass: the first index and how many, the sun not counted.
struct ePassLights
{
    // An index into the primitive's light list, counted from 0; the list keeps its length in
    // element 0, so light i is read from element 1 + i.
    int first = 0;
    int count = 0;
    // The light count of the pass's vertex variant (the sun counting as one); 0 unlit.
    int variant = 0;
};

// Splits the light list into groups of 4 (2 for skinned vertices). With 10 lights and groups of 4,
// pass 0 takes lights 0 to 3, pass 1 takes 4 to 7 and pass 2 takes 8 and 9 (variant 3). A
// shadow-receiving primitive keeps pass 0 for the sun alone, so its groups start at pass 1.
// PreparePrimitive counts passes by the same rule; the two must change together.
ePassLights LightsOfPass(int pass, const ePrimitive& primitive, int vertexType)
{
    ePassLights lights;
    if (!(primitive.flags & ePrimitive::Lit))
        return lights;
    // The sun alone makes 1, so a lit primitive without a light list still gets variant 1.
    int b = 1;
    const bool shadowReceiving = primitive.stateKey & eMaterial::KeyShadowReceiving;
    if (primitive.lights && (!shadowReceiving || pass > 0)) {
        const int per = vertexType == eMaterial::VertexSkin ? 2 : 4;
        const int group = shadowReceiving ? pass - 1 : pass;
        lights.first = group * per;
        const int remaining = int(primitive.lights[0]) - lights.first;
        // A pass beyond the end of the list has a negative remainder; the clamp turns it into no
        // scene lights rather than a negative count.
        b = 1 + std::clamp(remaining, 0, per);
    }
    lights.count = b - 1;
    lights.variant = b;
    return lights;
}

// A vector through the rotation of the matrix's inverse (object space).
Vector3 IntoObjectSpace(const Vector3& v, const Matrix34& world, bool withTranslation)
{
    Matrix34 inverse;
    // A world matrix that cannot be inverted leaves the vector in world space.
    if (!Matrix34::Invert(inverse, world))
        return v;
    Vector3 out;
    // Points such as the eye or a light's position need the translation; directions must go
    // without it.
    if (withTranslation)
        Matrix34::TransformPoint(out, v, inverse);
    else
        Matrix34::RotateVector(out, v, inverse);
    return out;
}

} // namespace

void SetWorldConstants(const Matrix34& w)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // The axes and the translation are turned into rows: each register holds what one output
    // coordinate needs, with the translation in w, so the product with (x, y, z, 1) gives that
    // coordinate. Three registers are enough because the fourth row would be (0, 0, 0, 1).
    const float rows[12] = {w.X.x, w.Y.x, w.Z.x, w.T.x, w.X.y, w.Y.y, w.Z.y, w.T.y, w.X.z, w.Y.z, w.Z.z, w.T.z};
    device->SetVertexShaderConstants(Registers::VSWorld, rows, 3);
}

void SetTextureMatrixConstants(const float* m)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A slot without a matrix passes null; identity is written then, as the registers would
    // otherwise keep the matrix of an earlier draw.
    if (!m)
        m = kIdentity;
    // Only the columns that produce u and v are sent. Elements 8 and 9, where a texture slot puts
    // its frame offset, land in the third component of each register.
    const float columns[8] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13]};
    device->SetVertexShaderConstants(Registers::VSTextureMatrix, columns, 2);
}

void SetEyeConstant(const ePrimitive& primitive)
{
    eRenderDevice* device = RenderDevice();
    // Leaving early for depth-only drawing also means the camera is not touched there; in other
    // drawing CurrentCamera must be set, as it is read without a check.
    if (!device || IsDepthOnlyDrawing())
        return;
    Vector3 eye = CurrentCamera->GetEye();
    // The eye must be in the same space as the light vectors, which SetLightConstants converts
    // under the same flag.
    if (primitive.flags & ePrimitive::ObjectSpace)
        eye = IntoObjectSpace(eye, primitive.world, true);
    SetShaderConstant(*device, true, Registers::VSCamera, eye.x, eye.y, eye.z, 1.0f);
}

// The constants of one pass's lights; the sun's in pass 0.
void SetLightConstants(const ePrimitive& primitive, int sunFlags, int first, int count, int vertexType)
{
    eRenderDevice* device = RenderDevice();
    if (!device || IsDepthOnlyDrawing())
        return;
    const bool objectSpace = primitive.flags & ePrimitive::ObjectSpace;
    if (sunFlags & kSunPass0) {
        const Gfx::eLight& sun = GetEnvironmentSlot(primitive.shadowSlot);
        // The light's direction points away from the sun, so it is negated to get the vector
        // toward it.
        Vector3 toSun{-sun.Direction.x, -sun.Direction.y, -sun.Direction.z};
        // The turn carries the sun's direction along with the object's rotation. It comes before
        // the object-space step, which works from the turned vector.
        if (sunFlags & kSunTurned) {
            Vector3 turned;
            Matrix34::RotateVector(turned, toSun, primitive.world);
            toSun = turned;
            Vector3::Normalize(toSun);
        }
        if (objectSpace) {
            toSun = IntoObjectSpace(toSun, primitive.world, false);
            // The inverse of a scaled world matrix changes the length, so the direction is made
            // unit length again.
            Vector3::Normalize(toSun);
        }
        SetShaderConstant(*device, true, Registers::VSSunDirection, toSun.x, toSun.y, toSun.z, 1.0f);
        SetShaderConstant(*device, true, Registers::VSSunColour, sun.Diffuse.r, sun.Diffuse.g, sun.Diffuse.b,
                          sun.Diffuse.a);
        // Decals carry their opacity in the w of the ambient constant: a texture factor of
        // 0x80FFFFFF gives 128 / 255, about 0.5. Other vertex types get 1 there.
        const float decalAlpha = float(primitive.textureFactor >> 24) / 255.0f;
        SetShaderConstant(*device, true, Registers::VSAmbient, sun.Ambient.r, sun.Ambient.g, sun.Ambient.b,
                          vertexType == eMaterial::VertexDecal ? decalAlpha : 1.0f);
    }
    if (!primitive.lights)
        return;
    // Element 0 is the length of the list and the light indices follow it.
    const int listed = int(primitive.lights[0]);
    uint32_t reg = vertexType == eMaterial::VertexSkin ? Registers::VSSkinLights : Registers::VSLights;
    // Each light fills four registers, so reg moves by 4. The second bound keeps the loop inside
    // the list even if the caller's first and count reach past its end.
    for (int i = first; i < first + count && i < listed; ++i, reg += 4) {
        const Gfx::eLight* record = GetActiveLight(int(primitive.lights[1 + i]));
        // An index with no active light behind it takes the fake light, so its register block is
        // still written and the lights after it keep their places.
        const Gfx::eLight& light = record ? *record : GetFakeLight();
        // These values serve lights without a cone: the scale 1 / (inner - outer) becomes 1.
        float outer = 0.0f, inner = 1.0f, falloff = 1.0f;
        if (light.Type == Gfx::LIGHT_SPOT) {
            // Phi and Theta are full cone angles, so their halves are used. With Phi at 60 and
            // Theta at 40 degrees, outer is cos 30 = 0.866, inner is cos 20 = 0.940, and the scale
            // sent below is about 13.6.
            outer = std::cos(light.Phi / 2);
            inner = std::cos(light.Theta / 2);
            falloff = light.Falloff;
        }
        // Equal cone angles would make the reciprocal below divide by zero. Moving outer 0.00002
        // under inner gives a scale of about 50000 instead, which is a hard cone edge.
        if (std::fabs(inner - outer) <= 0.00001f)
            outer = inner - 0.00002f;
        Vector3 position{light.Position.x, light.Position.y, light.Position.z};
        Vector3 direction{light.Direction.x, light.Direction.y, light.Direction.z};
        if (objectSpace) {
            position = IntoObjectSpace(position, primitive.world, true);
            direction = IntoObjectSpace(direction, primitive.world, false);
            Vector3::Normalize(direction);
        }
        // The w components carry the cone: outer cosine, reciprocal of the cosine difference, and
        // falloff in the first, second and fourth registers. The third holds the range and the
        // three attenuation factors. The shader must read them in this layout.
        const float rows[16] = {light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, outer,
                                position.x, position.y, position.z, 1.0f / (inner - outer),
                                light.Range, light.Attenuation0, light.Attenuation1, light.Attenuation2,
                                direction.x, direction.y, direction.z, falloff};
        device->SetVertexShaderConstants(reg, rows, 4);
    }
}

// Packs the technique into the high byte and the feature bits into the low one. Three request bits
// keep their positions; the other three are tested by their request masks and translated to the
// key's own bits.
uint16_t eMaterial::StateKey(uint32_t request) const
{
    uint16_t bits = uint16_t(request & (KeyTranslucent | KeyTextureFactor | KeyBoundaryHaze));
    if (request & 0x40)
        bits |= KeyFogOfWar;
    if (request & 0x04)
        bits |= KeyVertexColor;
    // Additive materials never carry the shadow-receiving bit, so they get no pass reserved for
    // the sun and their scene lights begin in pass 0.
    if ((request & 0x20) && !IsAdditiveMode(GetBlendMode()))
        bits |= KeyShadowReceiving;
    return uint16_t(kTechniqueSimple << 8 | bits);
}

namespace {
// One value shared by all materials; 0 means no override, so it stays in force for later draws
// until it is set back to 0.
int g_passBlendOverride = 0;
} // namespace

void eMaterial::SetPassBlendOverride(int mode)
{
    // Only the low four bits count: 18 becomes 2, and 16 becomes 0, which clears the override.
    g_passBlendOverride = mode & 0xF;
}

int eMaterial::GetPassBlendOverride()
{
    return g_passBlendOverride;
}

// Turns the blend mode into device states. An override replaces the material's own mode, the
// console switch then removes alpha tests, and force finally lifts modes up to BlendTest to
// ordinary alpha blending. The order matters: a tested mode reduced to BlendNone by the switch is
// still blended when force is set.
void eMaterial::ApplyBlendMode(bool force)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // Kept apart from the adjusted mode because the alpha test at the end is decided by the mode
    // before adjustment.
    const int own = g_passBlendOverride ? g_passBlendOverride : GetBlendMode();
    int mode = own;
    if (r_noAlphaTest.value && (mode == BlendTestEqual || mode == BlendTest))
        mode = BlendNone;
    // Relies on the order of the mode values: the opaque and the two tested modes must stay at or
    // below BlendTest.
    if (force && mode <= BlendTest)
        mode = BlendBlend;
    auto blend = [&](uint32_t source, uint32_t destination, uint32_t operation) {
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(Gfx::RS_SRCBLEND, source);
        device->SetRenderState(Gfx::RS_DESTBLEND, destination);
        device->SetRenderState(Gfx::RS_BLENDOP, operation);
    };
    switch (mode) {
    case BlendNone:
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
        return;
    case BlendTestEqual:
    case BlendTest:
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 1);
        // The reference value is not set here; Apply writes it in pass 0 for the two tested modes.
        device->SetRenderState(Gfx::RS_ALPHAFUNC, mode == BlendTestEqual ? Gfx::CMP_EQUAL : Gfx::CMP_GREATER);
        return;
    case BlendBlend: blend(Gfx::BLEND_SRCALPHA, Gfx::BLEND_INVSRCALPHA, Gfx::BLENDOP_ADD); break;
    case BlendAdd: blend(Gfx::BLEND_ONE, Gfx::BLEND_INVSRCCOLOR, Gfx::BLENDOP_ADD); break;
    case BlendSub: blend(Gfx::BLEND_ONE, Gfx::BLEND_ONE, Gfx::BLENDOP_REVSUBTRACT); break;
    case BlendMod2x: blend(Gfx::BLEND_DESTCOLOR, Gfx::BLEND_SRCCOLOR, Gfx::BLENDOP_ADD); break;
    case BlendMultiply: blend(Gfx::BLEND_DESTCOLOR, Gfx::BLEND_ZERO, Gfx::BLENDOP_ADD); break;
    // These two leave before the shared ending, because every pixel must reach the min or max
    // operation, even one with alpha 0.
    case BlendMin:
    case BlendMax:
        blend(Gfx::BLEND_SRCALPHA, Gfx::BLEND_DESTALPHA, mode == BlendMin ? Gfx::BLENDOP_MIN : Gfx::BLENDOP_MAX);
        device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
        return;
    // An unknown mode changes nothing, so the states of the previous draw remain.
    default:
        return;
    }
    // Modes 3 to 7: test against 0, off where the material's own mode adds or multiplies.
    device->SetRenderState(Gfx::RS_ALPHAFUNC, Gfx::CMP_GREATER);
    device->SetRenderState(Gfx::RS_ALPHAREF, 0);
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, IsAdditiveMode(own) ? 0 : 1);
}

// Adds the extra light passes and picks the vertex shader of pass 0. It adds to passCount rather
// than setting it, so the caller must supply the base count and call this once per submission.
void eMaterial::PreparePrimitive(ePrimitive& primitive)
{
    // Layers after the debug layer are drawn unlit: no extra passes, and the variant for 0 lights.
    if (primitive.layer > LayerDebug) {
        if (m_flags & FlagObjectSpaceLighting)
            primitive.flags |= ePrimitive::ObjectSpace;
        primitive.vertexShader = VertexShaderFor(0, primitive, 0);
        return;
    }
    int lights = 0;
    if (primitive.flags & ePrimitive::Lit) {
        lights = 1;
        if (primitive.lights) {
            const int n = primitive.lights[0];
            const int per = GetVertexType() == VertexSkin ? 2 : 4;
            if (n > per) {
                // Rounds up the lights left after the first group. With 10 lights and groups of 4
                // it adds (10 - 4 + 3) / 4 = 2 passes; with 5 lights it adds 1. Pass 0 then uses
                // the variant for a full group plus the sun.
                primitive.passCount = uint16_t(primitive.passCount + (n - per + per - 1) / per);
                lights = per + 1;
            } else {
                lights = n + 1;
            }
            // Pass 0 is left to the sun and its shadow, so the scene lights all move back by one
            // pass. The 10 lights of the example then need 3 added passes instead of 2.
            if (primitive.stateKey & KeyShadowReceiving) {
                primitive.passCount = uint16_t(primitive.passCount + 1);
                lights = 1;
            }
        }
    }
    // Apply sets a vertex shader only from pass 1 on, so the one for pass 0 has to be left on the
    // primitive here.
    primitive.vertexShader = VertexShaderFor(0, primitive, lights);
}

void eMaterial::SetUpStage(uint32_t stage, uint32_t coordinateIndex)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    const int type = GetVertexType();
    // Clamping keeps the opposite edge of a sprite or decal texture from bleeding in at its
    // border; other surfaces may repeat their texture.
    const uint32_t address = type == VertexSprite || type == VertexDecal ? Gfx::TADDRESS_CLAMP : Gfx::TADDRESS_WRAP;
    device->SetSamplerState(stage, Gfx::SAMP_ADDRESSU, address);
    device->SetSamplerState(stage, Gfx::SAMP_ADDRESSV, address);
    device->SetTextureStageState(stage, Gfx::TSS_TEXCOORDINDEX, coordinateIndex);
    device->SetTextureStageState(stage, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    ApplyTextureFilter(stage, m_flags & FlagFiltered);
}

void eMaterial::DisableStageOperations()
{
    if (eRenderDevice* device = RenderDevice()) {
        // Disabling stage 0 also ends the fixed-function chain for the stages after it.
        device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
        device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
    }
}

void eMaterial::BindSlot(uint32_t stage, eMaterialTexture* slot)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // Asking for the loaded surface can trigger the load of a deferred slot. With no slot or no
    // surface the stage is emptied, so it does not keep an earlier texture.
    eSurface* surface = slot ? slot->GetLoadedSurface() : nullptr;
    device->SetTexture(stage, surface ? surface->GetDXTexture() : nullptr);
}

// Sets the states shared by the primitives drawn under one state key. EndPass must follow with the
// same key, since it uses the key to decide what to take off again.
void eMaterial::BeginPass(uint16_t stateKey)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    const int type = GetVertexType();
    const uint32_t address = type == VertexSprite || type == VertexDecal ? Gfx::TADDRESS_CLAMP : Gfx::TADDRESS_WRAP;
    device->SetSamplerState(0, Gfx::SAMP_ADDRESSU, address);
    device->SetSamplerState(0, Gfx::SAMP_ADDRESSV, address);
    device->SetTextureStageState(0, Gfx::TSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
    DisableStageOperations();
    // The mask stays on the device until EndPass restores it.
    if (m_flags & FlagAlphaOnly)
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, Gfx::COLORWRITE_ALPHA);
    // A translucent key forces blending, even for a material whose own mode is opaque or alpha
    // tested.
    ApplyBlendMode(stateKey & KeyTranslucent);
    ApplyTextureFilter(0, m_flags & FlagFiltered);
    if ((stateKey & KeyFogOfWar) && MaterialServices().applyFogMap)
        MaterialServices().applyFogMap(true);
}

void eMaterial::EndPass(uint16_t stateKey)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // 15 is all four channel bits: red 1, green 2, blue 4 and alpha 8.
    if (m_flags & FlagAlphaOnly)
        device->SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
    device->SetTexture(0, nullptr);
    device->SetPixelShader(nullptr);
    // Stage 2 is where the fog-of-war map was bound for keys with this bit.
    if (stateKey & KeyFogOfWar)
        device->SetTexture(2, nullptr);
}

void eMaterial::ApplyObjectConstants(ePrimitive& primitive)
{
    SetTextureMatrixConstants(m_diffuse.GetMatrix());
    SetWorldConstants(primitive.world);
    SetEyeConstant(primitive);
    BindSlot(0, &m_diffuse);
}

// Sets everything one pass of a primitive needs. Passes must run upward from 0: pass 0 sets the
// matrices, eye, texture and sun, pass 1 sets the additive blend, and later passes rely on both.
// AfterPass follows each one.
void eMaterial::Apply(int pass, ePrimitive& primitive)
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    if (pass == 0) {
        // The textures are brought up to date first, because the next call reads the diffuse
        // slot's matrix and surface.
        UpdateTextures();
        ApplyObjectConstants(primitive);
        const int mode = GetBlendMode();
        // This runs after BeginPass has set the blend mode. A translucent primitive is blended
        // rather than tested, so its reference must be 0; the material's own reference would cut
        // away its fainter pixels.
        if (mode == BlendTestEqual || mode == BlendTest)
            device->SetRenderState(Gfx::RS_ALPHAREF,
                                   (primitive.stateKey & KeyTranslucent) ? 0 : uint32_t(m_alphaRef));
    }
    const ePassLights lights = LightsOfPass(pass, primitive, GetVertexType());
    // The sun's registers are written in pass 0 only; later passes replace just the scene lights.
    if (primitive.flags & ePrimitive::Lit)
        SetLightConstants(primitive, (pass == 0 ? kSunPass0 : 0) | ((m_flags & FlagTurnSun) ? kSunTurned : 0),
                          lights.first, lights.count, GetVertexType());
    if (pass > 0) {
        // Set once, as the states hold for all further passes until AfterPass puts the material's
        // blend back. The sum stays within 1: light of 0.5 over 0.6 gives 0.5 + 0.6 * 0.5 = 0.8.
        if (pass == 1) {
            // Further passes add light without adding fog.
            device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
            device->SetRenderState(Gfx::RS_BLENDOP, Gfx::BLENDOP_ADD);
            device->SetRenderState(Gfx::RS_SRCBLEND, Gfx::BLEND_ONE);
            device->SetRenderState(Gfx::RS_DESTBLEND, Gfx::BLEND_INVSRCCOLOR);
            device->SetRenderState(Gfx::RS_FOGCOLOR, kBlack);
        }
        device->SetVertexShader(VertexShaderFor(pass, primitive, lights.variant));
    }
    if (pass == 0 && (primitive.stateKey & KeyShadowReceiving)) {
        // The hook is optional; without it the sun's colour is still sent to the pixel stage.
        if (MaterialServices().bindShadowMap)
            MaterialServices().bindShadowMap(primitive);
        const Gfx::eColorValue& sun = GetEnvironmentSlot(primitive.shadowSlot).Diffuse;
        const float colour[4] = {sun.r, sun.g, sun.b, sun.a};
        device->SetPixelShaderConstants(Registers::PSSunColour, colour, 1);
    }
    device->SetPixelShader(PixelShaderFor(pass, primitive));
    if (primitive.stateKey & KeyTextureFactor) {
        const eColorFloats f = UnpackColor(primitive.textureFactor);
        const float factor[4] = {f.r, f.g, f.b, f.a};
        device->SetPixelShaderConstants(Registers::PSTextureFactor, factor, 1);
    }
    SetSaturationConstant(primitive);
}

void eMaterial::SetSaturationConstant(const ePrimitive& primitive) const
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    float saturation = 1.0f;
    // An opacity of exactly 0 keeps full saturation instead of turning the primitive grey.
    // Otherwise the two factors multiply: opacity 0.5 with a scene saturation of 0.8 gives 0.4.
    // Additive materials and layers outside 1 to 15 stay at 1.
    if (primitive.opacity != 0.0f && primitive.layer >= 1 && primitive.layer <= 15 && !IsAdditiveMode(GetBlendMode()))
        saturation = primitive.opacity * GetColourSaturation();
    const float c10[4] = {saturation, 0, 0, 0};
    device->SetPixelShaderConstants(Registers::PSSaturation, c10, 1);
}

void eMaterial::AfterPass(int pass, ePrimitive& primitive)
{
    // After the last added pass the additive blend is undone for the next primitive. With
    // passCount 3 this happens after pass 2; a single-pass primitive never changed the blend.
    if (pass > 0 && primitive.passCount == pass + 1)
        ApplyBlendMode(primitive.stateKey & KeyTranslucent);
    // Only pass 0 binds the shadow map, so it is taken off before the light passes.
    if (pass == 0 && (primitive.stateKey & KeyShadowReceiving) && MaterialServices().unbindShadowMap)
        MaterialServices().unbindShadowMap();
}

int eMaterial::FogOfWarMode(int, const ePrimitive& primitive) const
{
    // Skinned vertices take mode 2 whatever their layer is.
    if (GetVertexType() == VertexSkin)
        return 2;
    switch (primitive.layer) {
    case 1: case 2: case 4: case 12: case 14: return 2;
    case 3: case 5: case 6: case 7: return 1;
    default: return 0;
    }
}

// lightCount includes the sun, so 1 means the sun alone and 0 means unlit; it must match the light
// constants set for the same pass.
Gfx::eVertexShader* eMaterial::VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount)
{
    return SimpleVertexShader(SimpleVertexKey(*this, pass, primitive, lightCount));
}

Gfx::ePixelShader* eMaterial::PixelShaderFor(int pass, const ePrimitive& primitive)
{
    return SimplePixelShader(SimplePixelKey(*this, pass, primitive));
}

} // namespace Render
