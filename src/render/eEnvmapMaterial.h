// The environment-map material ("envmap", technique 7): the diffuse texture
// with a reflection of a cube map, its own or the scene's shared one (flag
// bit 3), scaled by a mask texture or by a fixed amount. The special path is
// on while the render options' environment switch is on and a cube map is
// set; otherwise it draws as the base kind, but its pass-0 vertex variant is
// always its own. Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Render {

class eEnvmapMaterial : public eMaterial
{
public:
    static constexpr uint16_t kTechnique = 7;
    static constexpr uint32_t kVertexKeysPerType = 8192;

    // Blend mode 2 ("TEST"), the shared environment map, amount 255.
    eEnvmapMaterial();
    ~eEnvmapMaterial() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    uint16_t StateKey(uint32_t request) const override;
    // Layer 1 sets the own cube map (and drops the shared one), layer 2 the mask.
    void SetTexture(int layer, const std::string& name) override;
    eBitmap* GetBitmap(int layer) const override;
    eSurface* GetSurface(int layer) const override;
    int TextureCount() const override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    void Apply(int pass, ePrimitive& primitive) override;
    void UpdateTextures() override;
    void LoadTextures() override;
    Gfx::eVertexShader* VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;

    // The cube map in use: the shared one with flag bit 3, else the own slot; null when unset.
    eMaterialTexture* Environment() const;
    bool HasMask() const { return m_mask.IsSet(); }
    bool SpecialPath() const;
    uint8_t GetAmount() const { return m_amount; }
    void SetAmount(uint8_t amount) { m_amount = amount; }
    eMaterialTexture& OwnEnvironment() { return m_environment; }
    eMaterialTexture& Mask() { return m_mask; }

    uint32_t VertexKey(const ePrimitive& primitive, int lightCount) const;
    uint32_t PixelKey(int pass, const ePrimitive& primitive) const;
    static void DeviceCallback(bool ready);

private:
    // PS c3: the amount, for a material without a mask.
    void SetAmountConstant() const;

    eMaterialTexture m_environment;
    eMaterialTexture m_mask;
    uint8_t m_amount = 255;
};

} // namespace Render
