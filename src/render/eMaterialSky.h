// The material of the sky dome ("sky"): the dome's texture unlit, no haze,
// one pass. It reads the shared environment texture's flag like the other
// environment users, so a new sky preset refreshes it. Before each draw it
// hands its vertex stage the camera's place at water level (register 6) and
// the sun's turn about z (registers 16 and 17), with which the stage lays a
// glow toward the sun over the texture. Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Render {

class eMaterialSky : public eMaterial
{
public:
    eMaterialSky();
    eResource* CreateEmpty() const override;
    void Apply(int pass, ePrimitive& primitive) override;
    void PreparePrimitive(ePrimitive& primitive) override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    Gfx::eVertexShader* VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;
    static void DeviceCallback(bool ready);

    static constexpr int kCameraRegister = 6;
    static constexpr int kSunTurnRegister = 16;
};

// The four registers' values: (eye x, eye y, water level, 1), then the rows
// (cos t, sin t, 0, 0) and (sin t, -cos t, 0, 0) of the sun's azimuth t.
void SkyConstants(float eyeX, float eyeY, float waterLevel, float sunX, float sunY, float out[12]);

} // namespace Render
