// The water material ("water", technique 15): one pass over a water surface
// with an animated bump texture and either the reflection of a cube map
// (its own or the sky's shared one, flag bit 3) or, with the real
// reflection mode, the picture the water-reflection layer drew from the
// mirrored camera. The special path is on while a cube map is set and the
// reflection mode is not 0; otherwise it draws its "Simple" texture as the
// base kind. Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Render {

class eWaterMaterial : public eMaterial
{
public:
    static constexpr uint16_t kTechnique = 15;
    static constexpr uint32_t kDefaultColour = 0xFF007F00;

    // The shared environment map.
    eWaterMaterial();
    ~eWaterMaterial() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    void UpdateFlags() override {}
    uint16_t StateKey(uint32_t request) const override;
    // Special path on: layer 0 the own cube map (dropping the shared one),
    // layer 1 the bump texture; off: layer 0 the "Simple" texture.
    void SetTexture(int layer, const std::string& name) override;
    eBitmap* GetBitmap(int layer) const override;
    eSurface* GetSurface(int layer) const override;
    int TextureCount() const override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    void Apply(int pass, ePrimitive& primitive) override;
    void PreparePrimitive(ePrimitive& primitive) override;
    void UpdateTextures() override;
    void LoadTextures() override;
    Gfx::eVertexShader* VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;

    // The cube map in use, null when none is set.
    eMaterialTexture* Environment() const;
    bool SpecialPath() const;
    // Not faked, the shared map and reflection mode 2: the reflection layer's picture.
    bool RealReflection() const;
    // The water-bump switch and a bump texture.
    bool HasBump() const;
    // The fractional part of game time / period: 0 up to below 1 once a period.
    float Phase() const;

    eMaterialTexture& BumpVolume() { return m_bumpVolume; }
    eMaterialTexture& OwnEnvironment() { return m_environment; }
    float GetEnvAmount() const { return m_envAmount; }
    uint32_t GetColour() const { return m_colour; }
    float GetPeriod() const { return m_period; }
    bool IsFakeReflection() const { return m_fakeReflection != 0; }

    static void DeviceCallback(bool ready);

private:
    eMaterialTexture m_bumpVolume;
    eMaterialTexture m_environment;
    float m_envAmount = 1.0f;
    uint32_t m_colour = kDefaultColour;
    float m_period = 2.0f;
    uint8_t m_fakeReflection = 0;
    // Stage 0 was given a texture by the open pass.
    bool m_stage0Used = false;
};

} // namespace Render
