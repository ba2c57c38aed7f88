/*
 * Runs full-screen image passes over a pair of target textures: m_current holds the picture,
 * m_other receives the next result. Blur and Threshold read the first, draw into the second and
 * then swap, so passes can be chained. CopyFrom fills m_current, while DrawQuad, AddScaled and
 * BlendWithShaders draw it into whatever target the caller has bound. All drawing passes share one
 * quad and one set of render states. The blur and luminance shaders are shared by all instances,
 * and a pass whose shader is null returns false without drawing.
 */
#include "render/ePostProcess.h"

#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eRenderDevice.h"
#include "render/eShaders.h"
#include "render/eSurface.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace Render {

namespace {

// Under identity transforms this depth reaches the device unchanged; a value outside 0 to 1 would
// be clipped away.
constexpr float kQuadDepth = 0.999f;

Gfx::eVertexShader* g_blurVertexShader = nullptr;
Gfx::ePixelShader* g_blurPixelShader = nullptr;
Gfx::ePixelShader* g_luminancePixelShader = nullptr;
// Taps taken by one draw. Here and in LoadPostProcessShaders it is set to the full count, so Blur
// gets by with a single draw.
int g_samplesPerPass = ePostProcess::kBlurTaps;

// Takes the pointer by reference and nulls it, so a second release does nothing and later null
// checks still work.
template <class T> void ReleaseObject(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

void ReleaseSurface(eSurface*& surface)
{
    if (surface)
        surface->Release();
    surface = nullptr;
}

// Needed for draws without a vertex shader: the quad's corners already lie at -1 and 1, and a
// transform left over from the scene would move them.
void IdentityTransforms(eRenderDevice& device)
{
    for (uint32_t transform : {uint32_t(Gfx::TS_WORLD), uint32_t(Gfx::TS_VIEW), uint32_t(Gfx::TS_PROJECTION)})
        device.SetTransform(transform, Gfx::eMatrix::Identity());
}

// Clamping keeps samples beyond an edge from fetching the opposite side of the picture. Mip
// filtering is off because the target textures have a single level.
void Sampler(eRenderDevice& device, uint32_t sampler, uint32_t filter)
{
    device.SetSamplerState(sampler, Gfx::SAMP_ADDRESSU, Gfx::TADDRESS_CLAMP);
    device.SetSamplerState(sampler, Gfx::SAMP_ADDRESSV, Gfx::TADDRESS_CLAMP);
    device.SetSamplerState(sampler, Gfx::SAMP_MAGFILTER, filter);
    device.SetSamplerState(sampler, Gfx::SAMP_MINFILTER, filter);
    device.SetSamplerState(sampler, Gfx::SAMP_MIPFILTER, Gfx::TEXF_NONE);
}

void StageCoordinates(eRenderDevice& device, uint32_t stage, uint32_t index)
{
    device.SetTextureStageState(stage, Gfx::TSS_TEXCOORDINDEX, index);
    device.SetTextureStageState(stage, Gfx::TSS_TEXTURETRANSFORMFLAGS, 0);
}

// Disabling the colour operation ends the fixed-function chain at this stage, so later stages have
// no effect either.
void DisableStage(eRenderDevice& device, uint32_t stage)
{
    device.SetTextureStageState(stage, Gfx::TSS_COLOROP, Gfx::TOP_DISABLE);
    device.SetTextureStageState(stage, Gfx::TSS_ALPHAOP, Gfx::TOP_DISABLE);
}

Gfx::eBaseTexture* TextureOf(const eSurface* surface)
{
    return surface ? surface->GetDXTexture() : nullptr;
}

} // namespace

// --- target textures -----------------------------------------------------------

Point2i ScreenTargetSize(int divisor)
{
    eRenderDevice* device = RenderDevice();
    Gfx::ePresentParameters parameters{};
    if (!device || Gfx::Failed(device->GetDevice()->GetPresentParameters(&parameters)))
        return {};
    // Divisors below 1 count as 1. A 1920 by 1080 back buffer with divisor 4 gives 480 by 270;
    // remainders are cut.
    const int d = std::max(divisor, 1);
    return {int(parameters.BackBufferWidth) / d, int(parameters.BackBufferHeight) / d};
}

eSurface* CreateTargetTexture(const Point2i& size, Gfx::eFormat format)
{
    eRenderDevice* device = RenderDevice();
    // A divisor larger than a back buffer side makes that side 0 by integer division, and the
    // request ends here with null.
    if (!device || size.x < 1 || size.y < 1)
        return nullptr;
    Gfx::eTexture* texture = nullptr;
    if (!device->CreateTexture(uint32_t(size.x), uint32_t(size.y), 1, Gfx::USAGE_RENDERTARGET, format,
                               Gfx::POOL_DEFAULT, &texture, true) ||
        !texture)
        return nullptr;
    return eSurface::FromDXTexture(texture, size, true);
}

eSurface* CreateScreenTargetTexture(int divisor, Gfx::eFormat format)
{
    return CreateTargetTexture(ScreenTargetSize(divisor), format);
}

// --- ePostProcess --------------------------------------------------------------

ePostProcess::ePostProcess(int divisor, Gfx::eFormat format, int surfaceCount)
{
    // Surfaces and quad must be made for the same size, because Blur turns tap offsets into
    // texture coordinates with the half texels that BuildQuad stores.
    MakeSurfaces(ScreenTargetSize(divisor), format, surfaceCount);
    BuildQuadForScreen(divisor);
}

ePostProcess::ePostProcess(const Point2i& size, Gfx::eFormat format, int surfaceCount)
{
    MakeSurfaces(size, format, surfaceCount);
    BuildQuad(size);
}

ePostProcess::~ePostProcess()
{
    Release();
}

// One surface is enough for copying into and drawing from. Blur and Threshold need the second as
// well, since they read one while writing the other.
void ePostProcess::MakeSurfaces(const Point2i& size, Gfx::eFormat format, int surfaceCount)
{
    if (surfaceCount >= 1)
        m_current = CreateTargetTexture(size, format);
    if (surfaceCount >= 2)
        m_other = CreateTargetTexture(size, format);
}

// The old buffer goes first, so after an early return m_quad is null, which DrawQuad, AddScaled
// and BlendWithShaders test before drawing.
void ePostProcess::BuildQuad(const Point2i& size)
{
    ReleaseObject(m_quad);
    eRenderDevice* device = RenderDevice();
    if (!device || size.x < 1 || size.y < 1)
        return;
    // Half a texel in texture coordinates: at width 480 this is 0.5 / 480, about 0.00104.
    m_halfTexelX = 0.5f / float(size.x);
    m_halfTexelY = 0.5f / float(size.y);
    device->CreateVertexBuffer(4 * kQuadStride, Gfx::USAGE_WRITEONLY, kQuadFormat, Gfx::POOL_DEFAULT, &m_quad);
    if (!m_quad)
        return;
    // The design's first pair is moved by half a texel so that texels meet
    // pixels; on this device they meet without it, so both pairs map 0..1.
    const eQuadVertex vertices[4] = {{-1, -1, kQuadDepth, 0, 1, 0, 1},
                                     {1, -1, kQuadDepth, 1, 1, 1, 1},
                                     {1, 1, kQuadDepth, 1, 0, 1, 0},
                                     {-1, 1, kQuadDepth, 0, 0, 0, 0}};
    static_assert(sizeof vertices == 4 * kQuadStride);
    void* data = nullptr;
    if (Gfx::Succeeded(m_quad->Lock(0, 0, &data, 0)) && data) {
        std::memcpy(data, vertices, sizeof vertices);
        m_quad->Unlock();
    }
}

void ePostProcess::BuildQuadForScreen(int divisor)
{
    BuildQuad(ScreenTargetSize(divisor));
}

void ePostProcess::Release()
{
    ReleaseSurface(m_current);
    ReleaseSurface(m_other);
    ReleaseObject(m_quad);
}

// Exchanges the pointers only; no pixels are copied. The fresh result becomes m_current and the
// old source becomes the next pass's target.
void ePostProcess::Swap()
{
    std::swap(m_current, m_other);
}

bool ePostProcess::CopyFrom(eSurface& surface)
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_current || !surface.GetDXSurface())
        return false;
    Gfx::eCaps caps{};
    device->GetDevice()->GetDeviceCaps(&caps);
    // Linear filtering matters when source and target differ in size. The caps start zeroed, so
    // the filter stays TEXF_NONE unless the device reports the ability.
    const Gfx::eTextureFilter filter =
        (caps.StretchRectFilterCaps & Gfx::PTFILTERCAPS_MINFLINEAR) ? Gfx::TEXF_LINEAR : Gfx::TEXF_NONE;
    return Gfx::Succeeded(
        device->StretchRect(surface.GetDXSurface(), nullptr, m_current->GetDXSurface(), nullptr, filter));
}

// Uses the device without a check, so each caller tests it first. Blending is not touched here;
// the passes choose it themselves. Nothing is restored afterwards, so later drawing must set the
// states it depends on.
void ePostProcess::SetFullScreenStates()
{
    eRenderDevice& device = *RenderDevice();
    device.SetRenderState(Gfx::RS_ZENABLE, 0);
    device.SetRenderState(Gfx::RS_ZWRITEENABLE, 0);
    device.SetRenderState(Gfx::RS_CULLMODE, Gfx::CULL_NONE);
    device.SetRenderState(Gfx::RS_COLORWRITEENABLE, 15);
    device.SetRenderState(Gfx::RS_LIGHTING, 0);
    device.SetRenderState(Gfx::RS_FILLMODE, Gfx::FILL_SOLID);
    device.SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
    device.SetStreamSource(m_quad, kQuadStride, 0);
    device.SetFVF(kQuadFormat);
}

void ePostProcess::DrawFullScreen()
{
    // The four corners form a fan of two triangles, 0-1-2 and 0-2-3.
    RenderDevice()->DrawPrimitive(Gfx::PT_TRIANGLEFAN, 0, 2);
}

// Sums weighted copies of m_current, each shifted along one axis, into m_other and swaps. On
// success the render target is still the result surface, so the caller must bind its own target
// before drawing on. On false nothing was drawn or swapped.
bool ePostProcess::Blur(bool horizontal)
{
    eRenderDevice* device = RenderDevice();
    if (!device || !IsComplete() || !g_blurVertexShader || !g_blurPixelShader)
        return false;
    // Bound before the source texture is set: in a second blur the source is the surface just
    // drawn into, and it must stop being the target before it is read.
    device->SetRenderTarget(m_other->GetDXSurface(), nullptr);
    SetFullScreenStates();
    device->SetRenderState(Gfx::RS_SRCBLEND, Gfx::BLEND_ONE);
    device->SetRenderState(Gfx::RS_DESTBLEND, Gfx::BLEND_ONE);
    DisableStage(*device, 0);
    for (uint32_t stage = 0; stage < 4; ++stage) {
        Sampler(*device, stage, Gfx::TEXF_POINT);
        StageCoordinates(*device, stage, stage);
    }
    const int perPass = std::max(g_samplesPerPass, 1);
    // Each round loads its taps into constants 0 to count - 1, then draws once. With perPass equal
    // to kBlurTaps the body runs one time and blending stays off, so the old contents of m_other
    // are overwritten.
    for (int done = 0; done < kBlurTaps; done += perPass) {
        const int count = std::min(perPass, kBlurTaps - done);
        for (int i = 0; i < count; ++i) {
            const float w = TapWeight(done + i);
            const float weight[4] = {w, w, w, w};
            device->SetPixelShaderConstants(uint32_t(i), weight, 1);
            const float offset = kTapOffsets[done + i];
            // Offsets count half texels: at width 480 an offset of 2 shifts by 2 * 0.5 / 480,
            // exactly one texel. The other axis stays at 0.
            const float shift[4] = {horizontal ? offset * m_halfTexelX : 0.0f,
                                    horizontal ? 0.0f : offset * m_halfTexelY, 0.0f, 0.0f};
            device->SetVertexShaderConstants(uint32_t(i), shift, 1);
        }
        device->SetTexture(0, TextureOf(m_current));
        device->SetVertexShader(g_blurVertexShader);
        device->SetPixelShader(g_blurPixelShader);
        // Later passes add onto the first.
        device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, done != 0 ? 1 : 0);
        DrawFullScreen();
        device->SetPixelShader(nullptr);
        // Unbound because after the swap this texture belongs to the next pass's target, and a
        // surface should not be read and written at once.
        device->SetTexture(0, nullptr);
    }
    device->SetVertexShader(nullptr);
    Swap();
    return true;
}

// Blurring along x and then y takes n + n taps per pixel where a square kernel would take n * n.
// Two swaps bring the result back into the surface that held the source. If the first pass fails,
// the second is not tried.
bool ePostProcess::BlurBoth()
{
    return Blur(true) && Blur(false);
}

// Follows the same read, draw and swap path as Blur, but with a single draw and the luminance
// shader. Here too the result surface stays bound as the render target.
bool ePostProcess::Threshold(int level)
{
    eRenderDevice* device = RenderDevice();
    if (!device || !IsComplete() || !g_luminancePixelShader)
        return false;
    device->SetRenderTarget(m_other->GetDXSurface(), nullptr);
    SetFullScreenStates();
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 0);
    DisableStage(*device, 0);
    StageCoordinates(*device, 0, 0);
    Sampler(*device, 0, Gfx::TEXF_POINT);
    // No vertex shader is used in this pass, so the fixed transforms apply to the quad.
    IdentityTransforms(*device);
    device->SetTexture(0, TextureOf(m_current));
    device->SetVertexShader(nullptr);
    device->SetPixelShader(g_luminancePixelShader);
    // The level reaches the shader in the fourth component of constant 2; the other three are
    // zero.
    const float constant[4] = {0.0f, 0.0f, 0.0f, ThresholdConstant(level)};
    device->SetPixelShaderConstants(2, constant, 1);
    DrawFullScreen();
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    Swap();
    return true;
}

// Sets neither blend factors, stage operations nor a pixel shader, so it draws with whatever is in
// force. The caller must set them beforehand, as AddScaled does.
bool ePostProcess::DrawQuad()
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_current || !m_quad)
        return false;
    SetFullScreenStates();
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
    device->SetTexture(0, TextureOf(m_current));
    // Stage 0 reads the quad's second coordinate pair here, while Threshold and BlendWithShaders
    // read the first.
    StageCoordinates(*device, 0, 1);
    Sampler(*device, 0, Gfx::TEXF_LINEAR);
    device->SetVertexShader(nullptr);
    IdentityTransforms(*device);
    DrawFullScreen();
    device->SetTexture(0, nullptr);
    return true;
}

// Packs the strength as an equal grey with full alpha. The scale is 510, not 255, because the
// stage doubles its product: 0.25 gives 127, or 0xFF7F7F7F, which leaves the picture at about its
// own brightness. Strengths from 0 to 0.5 cover the byte's range 0 to 255.
uint32_t ePostProcess::AddScaledFactor(float strength)
{
    const uint32_t g = uint32_t(int(strength * 510.0f)) & 0xFF;
    return 0xFF000000u | g << 16 | g << 8 | g;
}

bool ePostProcess::AddScaled(float strength)
{
    eRenderDevice* device = RenderDevice();
    // The same tests as in DrawQuad, made early so that a failing call changes no device state.
    if (!device || !m_current || !m_quad)
        return false;
    device->SetRenderState(Gfx::RS_TEXTUREFACTOR, AddScaledFactor(strength));
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(Gfx::RS_BLENDOP, Gfx::BLENDOP_ADD);
    device->SetRenderState(Gfx::RS_SRCBLEND, Gfx::BLEND_ONE);
    // Gives source + target * (1 - source), which cannot pass 1: 0.5 over 0.5 yields 0.75, where a
    // plain sum would already reach full white.
    device->SetRenderState(Gfx::RS_DESTBLEND, Gfx::BLEND_INVSRCCOLOR);
    device->SetTextureStageState(0, Gfx::TSS_COLOROP, Gfx::TOP_MODULATE2X);
    device->SetTextureStageState(0, Gfx::TSS_COLORARG1, Gfx::TA_TEXTURE);
    device->SetTextureStageState(0, Gfx::TSS_COLORARG2, Gfx::TA_TFACTOR);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAOP, Gfx::TOP_SELECTARG1);
    device->SetTextureStageState(0, Gfx::TSS_ALPHAARG1, Gfx::TA_TFACTOR);
    DisableStage(*device, 1);
    // The stages do the work.
    device->SetPixelShader(nullptr);
    return DrawQuad();
}

// Mixes m_current into the bound target by the alpha the pixel shader returns: 0.25 gives a
// quarter of its colour and three quarters of the target's. The shaders stay the caller's; they
// are unset after the draw but not released.
bool ePostProcess::BlendWithShaders(Gfx::eVertexShader* vertexShader, Gfx::ePixelShader* pixelShader, float value)
{
    eRenderDevice* device = RenderDevice();
    if (!device || !m_current || !m_quad || !vertexShader || !pixelShader)
        return false;
    device->SetRenderState(Gfx::RS_ALPHATESTENABLE, 0);
    device->SetRenderState(Gfx::RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(Gfx::RS_BLENDOP, Gfx::BLENDOP_ADD);
    device->SetRenderState(Gfx::RS_SRCBLEND, Gfx::BLEND_SRCALPHA);
    device->SetRenderState(Gfx::RS_DESTBLEND, Gfx::BLEND_INVSRCALPHA);
    DisableStage(*device, 0);
    device->SetPixelShader(pixelShader);
    // The caller's value travels in the fourth component of constant 1.
    const float constant[4] = {0.0f, 0.0f, 0.0f, value};
    device->SetPixelShaderConstants(1, constant, 1);
    SetFullScreenStates();
    device->SetTexture(0, TextureOf(m_current));
    StageCoordinates(*device, 0, 0);
    Sampler(*device, 0, Gfx::TEXF_LINEAR);
    device->SetVertexShader(vertexShader);
    DrawFullScreen();
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
    device->SetTexture(0, nullptr);
    return true;
}

// --- shared shaders --------------------------------------------------------------

namespace {
// A shader file that is not there leaves the shader null: the passes that
// need it are skipped (their users warn) instead of ending the game.
template <class T, class Create> void LoadFromFile(const char* name, const char* extension, T*& shader, Create create)
{
    std::string path = name;
    IO::NormalizePath(path);
    // Existence is tested with folder and extension added, so "postprocess/luminance" with ".psh"
    // is looked up under "/shader/", while create receives the path without either. A failed
    // create also ends in null.
    if (!IO::Repository::Exists("/shader/" + path + extension) || !create(path, &shader))
        shader = nullptr;
}
} // namespace

// Releases the old shaders first, so a repeated call does not lose references to them. Each file
// is loaded on its own, and one that fails does not stop the others.
void LoadPostProcessShaders()
{
    ReleasePostProcessShaders();
    LoadFromFile("postprocess/blur/7Samples", ".vsh", g_blurVertexShader, &Shader::CreateVertexShaderFromFile);
    LoadFromFile("postprocess/blur/7Samples", ".psh", g_blurPixelShader, &Shader::CreatePixelShaderFromFile);
    LoadFromFile("postprocess/luminance", ".psh", g_luminancePixelShader, &Shader::CreatePixelShaderFromFile);
    g_samplesPerPass = ePostProcess::kBlurTaps;
}

void ReleasePostProcessShaders()
{
    ReleaseObject(g_blurPixelShader);
    ReleaseObject(g_blurVertexShader);
    ReleaseObject(g_luminancePixelShader);
}

// Hands out the shared pointer without adding a reference. It may be null, and it must not be kept
// across a reload or ReleasePostProcessShaders.
Gfx::eVertexShader* BlurVertexShader()
{
    return g_blurVertexShader;
}

Gfx::ePixelShader* BlurPixelShader()
{
    return g_blurPixelShader;
}

Gfx::ePixelShader* LuminancePixelShader()
{
    return g_luminancePixelShader;
}

int BlurSamplesPerPass()
{
    return g_samplesPerPass;
}

} // namespace Render
