// The bump-and-specular material ("bump", technique 3): per-pixel light from
// a normal map and a specular map, one pass for ambient light and the sun,
// then one additive pass per scene light of the primitive. The special path
// is on for plain and skinned vertices while a bump slot (with the bump
// switch) or a specular slot (with the specular switch) is set; otherwise
// it draws as the base kind. Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Gfx {
struct eColorValue;
}

namespace Render {

class eMacroList;

class eBumpSpecularMaterial : public eMaterial
{
public:
    static constexpr uint16_t kTechnique = 3;
    static constexpr uint32_t kVariantKeys = 4096;

    eBumpSpecularMaterial() = default;
    ~eBumpSpecularMaterial() override;

    // Diffuse through SetDiffuse, the bump and specular slots by name when
    // given; flag bit 16 set, bit 4 from the bump slot.
    static eBumpSpecularMaterial* Create(const std::string& diffuse, const std::string& bump,
                                         const std::string& specular, uint32_t colour);

    void LoadBlock(int phase, eSDLReader& reader) override;
    bool IsAnimated(uint32_t flags) const override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    void UpdateFlags() override {}
    uint16_t StateKey(uint32_t request) const override;
    // Layer 1 the bump slot (a normal map), layer 2 the specular slot.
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

    bool SpecialPath() const;
    // The variant key of a pass (one key for both stages).
    uint32_t VariantKey(int pass, const ePrimitive& primitive) const;
    Gfx::eVertexShader* PassVertexShader(int pass, const ePrimitive& primitive);
    Gfx::ePixelShader* PassPixelShader(int pass, const ePrimitive& primitive);
    static void VariantMacros(uint32_t key, eMacroList& macros);

    eMaterialTexture& Bump() { return m_bump; }
    eMaterialTexture& Specular() { return m_specular; }
    uint32_t GetSpecularColour() const { return m_colour; }
    void SetSpecularColour(uint32_t colour) { m_colour = colour; }

    static void DeviceCallback(bool ready);

private:
    // The slot layer 1 and 2 stand for.
    const eMaterialTexture* Layer(int layer) const;
    void SetSpecularConstant(const Gfx::eColorValue& light) const;
    void SetBumpFlag();

    eMaterialTexture m_bump;
    eMaterialTexture m_specular;
    uint32_t m_colour = 0;
};

} // namespace Render
