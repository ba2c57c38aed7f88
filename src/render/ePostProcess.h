// The screen-space work area: two render-target textures of a reduced
// screen size (the current one, which the next pass reads, and the other
// one, which it writes) and a full-screen quad.
//
// Every pass draws from the current surface into the other one and then
// swaps them, so its result is current afterwards. The owner makes the area
// with its device objects and deletes it before every reset (default-pool
// textures do not survive one). A surface or the quad that could not be made
// stays null: IsComplete tells, and a pass that lacks what it draws with
// (or its shader) draws nothing and answers false. The three shared shaders
// are loaded and released with the renderer's device objects. Drawing
// thread only.
#pragma once

#include "core/tPoint2.h"
#include "platform/gfx/eGfxEnums.h"

#include <cstdint>

class eSurface;

namespace Gfx {
class ePixelShader;
class eVertexBuffer;
class eVertexShader;
} // namespace Gfx

namespace Render {

class ePostProcess
{
public:
    // Position and two texture-coordinate pairs (FVF 0x202), drawn as a fan of two triangles.
    struct eQuadVertex
    {
        float x, y, z;
        float u0, v0;
        float u1, v1;
    };
    static constexpr uint32_t kQuadFormat = 0x202;
    static constexpr uint32_t kQuadStride = 28;
    static constexpr int kBlurTaps = 7;
    // Tap offsets in half texels and their weights before the normalising factor.
    static constexpr float kTapOffsets[kBlurTaps] = {-6, -4, -2, 0, 2, 4, 6};
    static constexpr float kTapWeights[kBlurTaps] = {0.227f, 0.275f, 0.414f, 0.525f, 0.414f, 0.275f, 0.227f};
    static constexpr float kWeightScale = 0.42427f;

    // With count 1 the current surface is made, with 2 or more the other
    // one too, each the back buffer's size divided by the divisor.
    ePostProcess(int divisor, Gfx::eFormat format, int surfaceCount);
    // The same with an explicit size.
    ePostProcess(const Point2i& size, Gfx::eFormat format, int surfaceCount);
    ~ePostProcess();
    ePostProcess(const ePostProcess&) = delete;
    ePostProcess& operator=(const ePostProcess&) = delete;

    // The quad's vertex buffer and the half texel sizes for a target size.
    void BuildQuad(const Point2i& size);
    void BuildQuadForScreen(int divisor);
    // Drops both surfaces and the quad.
    void Release();

    eSurface* Current() const { return m_current; }
    eSurface* Other() const { return m_other; }
    void Swap();
    // Both surfaces and the quad exist.
    bool IsComplete() const { return m_current && m_other && m_quad; }
    float HalfTexelX() const { return m_halfTexelX; }
    float HalfTexelY() const { return m_halfTexelY; }
    Gfx::eVertexBuffer* Quad() const { return m_quad; }

    // The whole surface stretched onto the whole current surface.
    bool CopyFrom(eSurface& surface);
    // Passes: false when nothing was drawn.
    bool Blur(bool horizontal);
    bool BlurBoth();
    // Keeps the pixels whose luminance is above level / 255.
    bool Threshold(int level);
    // The current surface over the caller's target with the caller's blend and stages.
    bool DrawQuad();
    // Adds the current surface x the strength (doubled) to the caller's target.
    bool AddScaled(float strength);
    // The current surface blended over the caller's target by the shaders' alpha.
    bool BlendWithShaders(Gfx::eVertexShader* vertexShader, Gfx::ePixelShader* pixelShader, float value);

    // The constants of the passes, as sent.
    static float TapWeight(int tap) { return kTapWeights[tap] * kWeightScale; }
    static uint32_t AddScaledFactor(float strength);
    static float ThresholdConstant(int level) { return -(float(level) / 255.0f); }

private:
    void MakeSurfaces(const Point2i& size, Gfx::eFormat format, int surfaceCount);
    // The states every full-screen pass draws with, the quad as stream 0.
    void SetFullScreenStates();
    void DrawFullScreen();

    eSurface* m_current = nullptr;
    eSurface* m_other = nullptr;
    Gfx::eVertexBuffer* m_quad = nullptr;
    float m_halfTexelX = 0.0f;
    float m_halfTexelY = 0.0f;
};

// A render-target texture of the size, or null when the device cannot make one.
eSurface* CreateTargetTexture(const Point2i& size, Gfx::eFormat format);
// The same for the back buffer's size divided by the divisor.
eSurface* CreateScreenTargetTexture(int divisor, Gfx::eFormat format);
// The back buffer's size; (0, 0) without a device.
Point2i ScreenTargetSize(int divisor);

// The shared shaders: "postprocess/blur/7Samples" (vertex and pixel) and
// "postprocess/luminance" (pixel).
void LoadPostProcessShaders();
void ReleasePostProcessShaders();
Gfx::eVertexShader* BlurVertexShader();
Gfx::ePixelShader* BlurPixelShader();
Gfx::ePixelShader* LuminancePixelShader();
int BlurSamplesPerPass();

} // namespace Render
