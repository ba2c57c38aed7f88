// The two-texture material kinds: "blend" (technique 4: the second texture
// under the first one's alpha), "morph" (technique 5 with a second texture:
// the first fades into the second by the submitting entity's morph amount)
// and "multiply" (technique 6: the diffuse times a lightmap on its own
// coordinate set). Each keeps a second slot ("Diffuse1" in files) as texture
// layer 1; their pixel variants come from the effect "twotex_ps". Kinds
// whose special path is off (no second texture, r_noLightmapMtl) draw as the
// base kind. Drawing thread only.
#pragma once

#include "render/eMaterial.h"

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Render {

extern Core::eConsoleVarOf<bool> r_noLightmapMtl;

// What the three kinds share: the second slot as layer 1. Blend and morph
// read it as "Diffuse1" here and keep flag bit 23 with it.
class eTwoTextureMaterial : public eMaterial
{
public:
    ~eTwoTextureMaterial() override;

    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    void SetTexture(int layer, const std::string& name) override;
    eBitmap* GetBitmap(int layer) const override;
    eSurface* GetSurface(int layer) const override;
    int TextureCount() const override { return 2; }
    void UpdateTextures() override;
    void LoadTextures() override;

    eMaterialTexture& Second() { return m_second; }
    bool HasSecond() const { return m_second.IsSet(); }

protected:
    explicit eTwoTextureMaterial(bool marksSecond) : m_marksSecond(marksSecond) {}
    // Both textures by name (class 1, deferred, with the frame matrix).
    void SetTextures(const std::string& first, const std::string& second);
    // "Diffuse1": the second slot; repeated, the fatal "Diffuse1 was already defined".
    void ReadSecond(eSDLReader& reader);
    // Flag bit 23 from the second slot, for the kinds that keep it.
    void UpdateSecondFlag();
    // Stages 0 and 1 as the diffuse stage, coordinate sets 0 and 1.
    void SetUpBothStages();
    static void ReleaseStages(bool second);
    // The kind's own list, read before the base's: blend and morph each
    // have their "Diffuse1".
    virtual eSDLKeywordList KindKeywords() const = 0;

    eMaterialTexture m_second;

private:
    bool m_marksSecond;
};

class eTwoTextureBlendMaterial : public eTwoTextureMaterial
{
public:
    static constexpr uint16_t kTechnique = 4;

    // Blend mode 0 ("NONE").
    eTwoTextureBlendMaterial();
    // Diffuse and second texture by name; blend mode 3 without a second one, else 0.
    static eTwoTextureBlendMaterial* Create(const std::string& first, const std::string& second);

    eResource* CreateEmpty() const override;
    uint16_t StateKey(uint32_t request) const override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    void Apply(int pass, ePrimitive& primitive) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;

    uint32_t PixelKey(int pass, const ePrimitive& primitive) const;
    static void DeviceCallback(bool ready);

protected:
    eSDLKeywordList KindKeywords() const override;
};

class eTwoTextureMorphMaterial : public eTwoTextureMaterial
{
public:
    static constexpr uint16_t kTechnique = 5;

    eTwoTextureMorphMaterial() : eTwoTextureMaterial(true) {}
    static eTwoTextureMorphMaterial* Create(const std::string& first, const std::string& second);

    eResource* CreateEmpty() const override;
    uint16_t StateKey(uint32_t request) const override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    void Apply(int pass, ePrimitive& primitive) override;
    // The base's, then the morph weight 255 - the submitting entity's morph amount.
    void PreparePrimitive(ePrimitive& primitive) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;

    uint32_t PixelKey(int pass, const ePrimitive& primitive) const;
    static void DeviceCallback(bool ready);

protected:
    eSDLKeywordList KindKeywords() const override;
};

class eTwoTextureMultiplyMaterial : public eTwoTextureMaterial
{
public:
    static constexpr uint16_t kTechnique = 6;

    eTwoTextureMultiplyMaterial() : eTwoTextureMaterial(false) {}
    void LoadBlock(int phase, eSDLReader& reader) override;
    eResource* CreateEmpty() const override;
    eResource* CopyFrom(const eResource& source, int flags) override;
    uint16_t StateKey(uint32_t request) const override;
    // An empty name is the fatal "Bitmap should NOT be empty".
    void SetTexture(int layer, const std::string& name) override;
    void BeginPass(uint16_t stateKey) override;
    void EndPass(uint16_t stateKey) override;
    void Apply(int pass, ePrimitive& primitive) override;
    Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive) override;

    bool ModulatesTwice() const { return m_modulate2x != 0; }
    void SetModulateTwice(bool on) { m_modulate2x = on ? 1 : 0; }
    uint32_t PixelKey(int pass, const ePrimitive& primitive) const;
    static void DeviceCallback(bool ready);

protected:
    eSDLKeywordList KindKeywords() const override;

private:
    uint8_t m_modulate2x = 0;
};

} // namespace Render
