// Materials: how a primitive's pixels are produced.
//
// A material says which texture is sampled, how the result is blended into
// the target and which device states and shaders surround the draw. The
// layers begin and end a material pass whenever the pair (state key, low 16
// bits of the flags) changes; a primitive's Execute calls Apply and
// AfterPass around the draw of each pass. This is the "simple" kind
// (technique 1) with its diffuse surface; its shaders are the renderer's
// built-in programs (eSimplePrograms.h), which do the stage modulation, the
// texture factor, the saturation factor and linear vertex fog, the device
// doing the alpha test. Texture slots with bitmaps, the kind registry,
// material files, lights and the fog-of-war and shadow stages come with the
// full material system. Counted (eResource); drawing thread only.
#pragma once

#include "io/resource/eResource.h"

#include <cstdint>

class eSurface;

namespace Gfx {
class ePixelShader;
class eVertexShader;
} // namespace Gfx

namespace Render {

class ePrimitive;

class eMaterial : public eResource
{
public:
    // Flag word.
    static constexpr uint32_t FlagFiltered = 0x1;
    static constexpr uint32_t FlagUVFromPosition = 0x2;
    static constexpr uint32_t FlagModulate2x = 0x4;
    static constexpr uint32_t FlagSharedEnvironment = 0x8;
    static constexpr uint32_t FlagTangents = 0x10;
    static constexpr uint32_t FlagAlphaOnly = 0x20;
    static constexpr uint32_t FlagCompressedNormals = 0x40;
    static constexpr uint32_t BlendModeShift = 7;
    static constexpr uint32_t BlendModeMask = 0x780;
    static constexpr uint32_t VertexTypeShift = 11;
    static constexpr uint32_t VertexTypeMask = 0x3800;
    static constexpr uint32_t FlagObjectSpaceLighting = 0x10000;
    static constexpr uint32_t FlagTurnSun = 0x20000;
    static constexpr uint32_t kDefaultFlags = 0x101;

    enum eBlendMode { BlendNone = 0, BlendTestEqual, BlendTest, BlendBlend, BlendAdd, BlendSub, BlendMod2x,
                      BlendMultiply, BlendMin, BlendMax };
    enum eVertexType { VertexPlain = 0, VertexSkin, VertexWindGlobal, VertexWind, VertexSprite, VertexDecal };

    // State key variant bits (low byte).
    static constexpr uint16_t KeyTranslucent = 0x01;
    static constexpr uint16_t KeyTextureFactor = 0x02;
    static constexpr uint16_t KeyFogOfWar = 0x04;
    static constexpr uint16_t KeyVertexColor = 0x08;
    static constexpr uint16_t KeyBoundaryHaze = 0x10;
    static constexpr uint16_t KeyShadowReceiving = 0x20;
    static constexpr uint16_t kTechniqueSimple = 1;

    eMaterial();
    // Drops the diffuse surface.
    ~eMaterial() override;
    eMaterial(const eMaterial&) = delete;
    eMaterial& operator=(const eMaterial&) = delete;

    // Materials are always copied for copy flag 0x2: a copy may change its
    // own flags and textures.
    eResource* CreateEmpty() const override;
    // The flag word, the alpha reference and the diffuse surface.
    eResource* CopyFrom(const eResource& source, int flags) override;

    // The submitter's request bits as a state key: 0x01, 0x02 and 0x10 keep
    // their place, 0x40 becomes 0x04, 0x04 becomes 0x08, 0x20 stays unless
    // the blend mode is 4, 6 or 7; the technique in the high byte.
    virtual uint16_t StateKey(uint32_t request) const;
    // Layer 0: the diffuse surface; others: none.
    virtual eSurface* GetSurface(int layer) const;
    virtual int TextureCount() const { return 1; }
    virtual void BeginPass(uint16_t stateKey);
    virtual void EndPass(uint16_t stateKey);
    virtual void Apply(int pass, ePrimitive& primitive);
    virtual void AfterPass(int pass, ePrimitive& primitive);
    // Pass count and vertex shader of a primitive about to be submitted.
    virtual void PreparePrimitive(ePrimitive& primitive);
    // 2 for skinned materials; else by layer: 1, 2, 4, 12, 14 give 2; 3, 5, 6, 7 give 1; others 0.
    virtual int FogOfWarMode(int pass, const ePrimitive& primitive) const;
    virtual Gfx::eVertexShader* VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount);
    virtual Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive);

    // The device states of the blend mode; with force, modes 0 to 2 draw as mode 3.
    void ApplyBlendMode(bool force);

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    int GetBlendMode() const { return int((m_flags & BlendModeMask) >> BlendModeShift); }
    // The low 4 bits of the mode.
    void SetBlendMode(int mode);
    int GetVertexType() const { return int((m_flags & VertexTypeMask) >> VertexTypeShift); }
    void SetVertexType(int type);
    int GetAlphaRef() const { return m_alphaRef; }
    void SetAlphaRef(int alphaRef) { m_alphaRef = alphaRef; }
    // One more reference to the surface; the old one is dropped.
    void SetDiffuseSurface(eSurface* surface);

    // Modes 4, 6 and 7 add or multiply: no shadow request, fog toward black, no saturation.
    static bool IsAdditiveMode(int mode) { return mode == BlendAdd || mode == BlendMod2x || mode == BlendMultiply; }

private:
    eSurface* m_diffuse = nullptr;
    int32_t m_alphaRef = 127;
    uint32_t m_flags = kDefaultFlags;
};

// What the base material reads of its neighbours; each is set by its owner.
// The saturation of the scene's light preset (1 without one).
void SetColourSaturation(float saturation);
float GetColourSaturation();

} // namespace Render
