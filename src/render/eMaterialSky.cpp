/*
 * Draws the sky dome as a single unlit-style pass on top of the base material's protocol. Each
 * override calls the base method and then adjusts its result: one pass, no depth writes, and extra
 * vertex constants for the camera, water level and sun. The two shader tables hold one variant
 * each, shared by all sky materials, and are released through the device callback.
 */
#include "render/eMaterialSky.h"

#include "render/eCamera.h"
#include "render/eMaterialVariants.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"
#include "render/eRenderEnvironment.h"
#include "render/eShaders.h"
#include "render/eWaterReflection.h"

#include <cmath>

namespace Render {

namespace {
eShaderTable<Gfx::eVertexShader>& VertexTable()
{
    static eShaderTable<Gfx::eVertexShader> table("sky_vs", 1);
    return table;
}

eShaderTable<Gfx::ePixelShader>& PixelTable()
{
    static eShaderTable<Gfx::ePixelShader> table("sky_ps", 1);
    return table;
}
} // namespace

void SkyConstants(float eyeX, float eyeY, float waterLevel, float sunX, float sunY, float out[12])
{
    // Only the horizontal angle counts, not the vector's length. A sun at (3, 4) gives cosine 0.6
    // and sine 0.8, so the rows are (0.6, 0.8, 0, 0) and (0.8, -0.6, 0, 0). A sun straight
    // overhead, at (0, 0), gives angle 0.
    const float t = std::atan2(sunY, sunX);
    const float c = std::cos(t), s = std::sin(t);
    const float values[12] = {eyeX, eyeY, waterLevel, 1.0f, c, s, 0.0f, 0.0f, s, -c, 0.0f, 0.0f};
    for (int i = 0; i < 12; ++i)
        out[i] = values[i];
}

eMaterialSky::eMaterialSky()
{
    SetFlags(GetFlags() | FlagSharedEnvironment);
    SetBlendMode(BlendNone);
}

eResource* eMaterialSky::CreateEmpty() const
{
    return new eMaterialSky();
}

void eMaterialSky::Apply(int pass, ePrimitive& primitive)
{
    // The base writes its own constants first, so the sky's values are the ones left in the
    // registers when the draw comes.
    eMaterial::Apply(pass, primitive);
    eRenderDevice* device = RenderDevice();
    if (!device)
        return;
    // The level stays 0 when no water hook is installed.
    float level = 0.0f;
    if (WaterReflectionServices().waterLevel)
        WaterReflectionServices().waterLevel(level);
    const Vector3 eye = CurrentCamera ? CurrentCamera->GetEye() : Vector3(0.0f, 0.0f, 0.0f);
    const Gfx::eVector3 sun = GetSunDirection();
    float constants[12];
    SkyConstants(eye.x, eye.y, level, sun.x, sun.y, constants);
    // Four floats fill one register: the first four go to the camera register and the other eight
    // to the two sun registers.
    device->SetVertexShaderConstants(kCameraRegister, constants, 1);
    device->SetVertexShaderConstants(kSunTurnRegister, constants + 4, 2);
}

void eMaterialSky::PreparePrimitive(ePrimitive& primitive)
{
    eMaterial::PreparePrimitive(primitive);
    // The base may have added passes for scene lights, so the count is reset after its call, not
    // before.
    primitive.passCount = 1;
}

void eMaterialSky::BeginPass(uint16_t stateKey)
{
    eMaterial::BeginPass(stateKey);
    // The dome stands behind everything: it is drawn but leaves no depth.
    if (eRenderDevice* device = RenderDevice())
        device->SetRenderState(Gfx::RS_ZWRITEENABLE, 0);
}

void eMaterialSky::EndPass(uint16_t stateKey)
{
    // Depth writes must come back on here, or whatever is drawn after the dome would leave no
    // depth.
    if (eRenderDevice* device = RenderDevice())
        device->SetRenderState(Gfx::RS_ZWRITEENABLE, 1);
    eMaterial::EndPass(stateKey);
}

Gfx::eVertexShader* eMaterialSky::VertexShaderFor(int, const ePrimitive&, int)
{
    // The dome is a static mesh: one variant.
    return VertexTable().Get(0, [](uint32_t) {
        eMacroList macros;
        return Shader::FindVertexShader("sky_vs", "VS", macros.Get());
    });
}

Gfx::ePixelShader* eMaterialSky::PixelShaderFor(int, const ePrimitive&)
{
    return PixelTable().Get(0, [](uint32_t) {
        eMacroList macros;
        return Shader::FindPixelShader("sky_ps", "PS", macros.Get());
    });
}

void eMaterialSky::DeviceCallback(bool ready)
{
    // Nothing is needed when the device is ready; the shaders are fetched when a draw asks for
    // them.
    if (ready)
        return;
    VertexTable().Release();
    PixelTable().Release();
}

} // namespace Render
