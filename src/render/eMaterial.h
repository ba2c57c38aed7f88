// Materials: how a primitive's pixels are produced.
//
// A material says which textures are sampled, how the result is blended
// into the target, which generated shader variants run and which device
// states surround the draw. Kinds are made by name through the registry
// (MaterialFactory) or read from material files (".mtl": one signed block
// "material" with the kind name and keyword blocks). This is the base kind
// "simple" (technique 1) with its diffuse slot; the kinds derive from it and
// override slots of its virtual interface. The layers begin and end a
// material pass whenever the pair (state key, low 16 bits of the flags)
// changes; a primitive's Execute calls Apply and AfterPass around the draw
// of each pass. Generated shader variants belong to the kinds' tables, not
// to material objects, and go when the device does. Counted (eResource),
// never shared through the repository; drawing thread only.
#pragma once

#include "io/resource/eResource.h"
#include "render/images/eBitmap.h"
#include "render/eMaterialTexture.h"

#include <cstdint>
#include <string>
#include <vector>

class eSurface;

namespace Core {
template <class T> class eConsoleVarOf;
}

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
    static constexpr uint32_t SavedBlendShift = 18;
    static constexpr uint32_t SavedBlendMask = 0x3C0000;
    static constexpr uint32_t FlagBlendSaved = 0x400000;
    static constexpr uint32_t FlagSecondTexture = 0x800000;
    static constexpr uint32_t kDefaultFlags = 0x101;

    enum eBlendMode { BlendNone = 0, BlendTestEqual, BlendTest, BlendBlend, BlendAdd, BlendSub, BlendMod2x,
                      BlendMultiply, BlendMin, BlendMax };
    enum eVertexType { VertexPlain = 0, VertexSkin, VertexWindGlobal, VertexWind, VertexSprite, VertexDecal, VertexGrass };

    // State key variant bits (low byte).
    static constexpr uint16_t KeyTranslucent = 0x01;
    static constexpr uint16_t KeyTextureFactor = 0x02;
    static constexpr uint16_t KeyFogOfWar = 0x04;
    static constexpr uint16_t KeyVertexColor = 0x08;
    static constexpr uint16_t KeyBoundaryHaze = 0x10;
    static constexpr uint16_t KeyShadowReceiving = 0x20;
    static constexpr uint16_t KeyKind1 = 0x40;
    static constexpr uint16_t KeyKind2 = 0x80;
    static constexpr uint16_t kTechniqueSimple = 1;

    // Usage class and mode of the textures materials take.
    static constexpr int kUsageClass = 1;
    static constexpr int kTextureMode = eMaterialTexture::ModeFrameMatrix | eMaterialTexture::ModeDeferLoad;

    eMaterial();
    // Clears the diffuse slot, then the resource goes.
    ~eMaterial() override;
    eMaterial(const eMaterial&) = delete;
    eMaterial& operator=(const eMaterial&) = delete;

    // One block of a material file; the keyword lists chain kind, base, resource.
    void LoadBlock(int phase, eSDLReader& reader) override;
    // Bit 1 of the flags, or a diffuse bitmap of more than one frame.
    virtual bool IsAnimated(uint32_t flags) const;
    // NewEmpty: a new default material of the same class.
    eResource* CreateEmpty() const override;
    // The resource copy, CopySettings, then the kind's own fields.
    eResource* CopyFrom(const eResource& source, int flags) override;
    // Bit 16 set for the wind vertex types, cleared otherwise.
    virtual void UpdateFlags();
    // Alpha reference, flag bits 0 to 17 and the diffuse slot.
    virtual void CopySettings(const eMaterial& source);
    // The submitter's request bits as a state key: 0x01, 0x02 and 0x10 keep
    // their place, 0x40 becomes 0x04, 0x04 becomes 0x08, 0x20 stays unless
    // the blend mode is 4, 6 or 7; the technique in the high byte.
    virtual uint16_t StateKey(uint32_t request) const;
    // Layer 0: the diffuse slot by name (deferred, keeping its frame-matrix bit).
    virtual void SetTexture(int layer, const std::string& name);
    virtual eBitmap* GetBitmap(int layer) const;
    // Appends the bitmap of every layer that holds one (diffuse, second
    // texture, bump, specular, environment, mask), in layer order.
    void CollectBitmaps(std::vector<eBitmap*>& bitmaps) const;
    // Layer 0: the diffuse surface, loading the slot when it has a bitmap but none.
    virtual eSurface* GetSurface(int layer) const;
    // Texture layers the pixel shader samples.
    virtual int TextureCount() const { return 1; }
    virtual void BeginPass(uint16_t stateKey);
    virtual void EndPass(uint16_t stateKey);
    virtual void Apply(int pass, ePrimitive& primitive);
    virtual void AfterPass(int pass, ePrimitive& primitive);
    // Pass count and vertex shader of a primitive about to be submitted.
    virtual void PreparePrimitive(ePrimitive& primitive);
    virtual void UpdateTextures();
    virtual void LoadTextures();
    // Unloads the diffuse slot (every kind keeps this one).
    virtual void ReleaseTextures();
    // Shows what the other material shows: its diffuse slot (a sprite
    // changing its material keeps its picture).
    virtual void TakeTextures(const eMaterial& other);
    // 2 for skinned materials; else by layer: 1, 2, 4, 12, 14 give 2; 3, 5, 6, 7 give 1; others 0.
    virtual int FogOfWarMode(int pass, const ePrimitive& primitive) const;
    virtual Gfx::eVertexShader* VertexShaderFor(int pass, const ePrimitive& primitive, int lightCount);
    virtual Gfx::ePixelShader* PixelShaderFor(int pass, const ePrimitive& primitive);

    // A new material of the named kind (any letter case); fatal "Unknown material type".
    static eMaterial* Create(const std::string& kind);
    // A ".mtl" file read as a material, any other path a "simple" material showing the texture.
    static eMaterial* FromFile(const std::string& path, int usageClass, int mode);
    static eMaterial* FromTexture(const std::string& name);

    void SetDiffuse(const std::string& name, int usageClass, int mode);
    void SetDiffuseBitmap(eBitmap* bitmap, int usageClass);
    // One more reference to the surface; the blend mode from its sprite blend flags.
    void SetDiffuseSurface(eSurface* surface);
    // The low 4 bits of the mode.
    void SetBlendMode(int mode);
    // Sprite flags 0x30000: 0x10000 gives 4, 0x20000 gives 5, 0x30000 gives 3, anything else 2.
    static int BlendModeFromFlags(uint32_t spriteFlags);
    // The bitmap's blend kind (test, add, sub, blend) as the mode; with none the diffuse bitmap's.
    void BlendModeFromBitmap(eBitmap* bitmap = nullptr);
    // A second save before a restore keeps the first saved mode.
    void SaveBlendMode();
    void RestoreBlendMode();
    void SetTextureMatrix(const float matrix[16]);
    void ClearTextureMatrix();
    // The diffuse bitmap's frame record, the diffuse slot switched to the
    // texture it lies in (the frame's own in per-frame mode, else the
    // bitmap's), or one shared record of the whole surface without a bitmap.
    const eBitmap::eFrame& SelectFrame(int index);
    // The device states of the blend mode; with force, modes 0 to 2 draw as mode 3.
    void ApplyBlendMode(bool force);
    // A mode every material's passes take in place of their own while set
    // (0: each its own); a primitive sets it around its passes.
    static void SetPassBlendOverride(int mode);
    static int GetPassBlendOverride();

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    int GetBlendMode() const { return int((m_flags & BlendModeMask) >> BlendModeShift); }
    int GetVertexType() const { return int((m_flags & VertexTypeMask) >> VertexTypeShift); }
    void SetVertexType(int type);
    int GetAlphaRef() const { return m_alphaRef; }
    void SetAlphaRef(int alphaRef) { m_alphaRef = alphaRef; }
    eMaterialTexture& Diffuse() { return m_diffuse; }
    const eMaterialTexture& Diffuse() const { return m_diffuse; }

    // Modes 4, 6 and 7 add or multiply: no shadow request, fog toward black, no saturation.
    static bool IsAdditiveMode(int mode) { return mode == BlendAdd || mode == BlendMod2x || mode == BlendMultiply; }
    // The mode a "Blend" word names, 0 for a word not in the table.
    static int BlendModeByName(const std::string& name);

    // Keyword ids of material files: the base's list and each kind's own,
    // whose ids may repeat those of other lists.
    enum eKeyword : int32_t
    {
        KeyDiffuse = 714,
        KeyBlend = 715,
        KeyAlpharef = 716,
        KeyZBias = 717,
        KeyTile = 718,
        KeyMorphDiffuse1 = 264,
        KeyMultiplyDiffuse1 = 278,
        KeyModulate2x = 279,
        KeyBlendDiffuse1 = 285,
        KeyEnvmap = 408,
        KeyMask = 409,
        KeyAmount = 410,
        KeyBumpVolume = 432,
        KeySimple = 433,
        KeyEnvironment = 434,
        KeyEnvAmount = 435,
        KeyHeightScale = 436,
        KeyHeightmap = 437,
        KeyWaterColor = 438,
        KeyPeriod = 439,
        KeyFakeReflection = 440,
        KeyBumpDiffuse = 477,
        KeyBump = 478,
        KeySpecular = 479,
        KeyBumpColor = 480,
    };

protected:
    // The base's keywords: true when the next token was one and it was read.
    bool ReadBaseKeyword(eSDLReader& reader);
    // A kind's own block handling: its keyword list first (read answers a
    // keyword of it), then the base's LoadBlock; negative phases go to the
    // base first, then to read with id 0.
    using eKeywordReader = bool (*)(eMaterial& material, int32_t id, int phase, eSDLReader& reader);
    void LoadKindBlock(int phase, eSDLReader& reader, eSDLKeywordList list, eKeywordReader read);
    // Pass 0's diffuse texture, texture matrix, world and camera constants.
    void ApplyObjectConstants(ePrimitive& primitive);
    // A stage addressed as the diffuse stage is (clamped for sprites and
    // decals, else wrapped), its coordinate set, no transform, filtered by flag bit 0.
    void SetUpStage(uint32_t stage, uint32_t coordinateIndex);
    // Stage 0's colour and alpha operations off: the pixel shaders do the work.
    static void DisableStageOperations();
    // The loaded surface of a slot on a stage (none when the slot has none).
    static void BindSlot(uint32_t stage, eMaterialTexture* slot);
    // Pixel constant 10: the light preset's saturation scaled by the primitive's opacity.
    void SetSaturationConstant(const ePrimitive& primitive) const;

private:
    eMaterialTexture m_diffuse;
    int32_t m_alphaRef = 127;
    uint32_t m_flags = kDefaultFlags;
};

// The kind registry: {name, creator, device callback, next}, appended in
// registration order; names compare without regard to case.
struct MaterialFactory
{
    const char* name;
    eMaterial* (*create)();
    void (*deviceCallback)(bool ready);
    MaterialFactory* next;

    // Appends the record (once) at the end of the list.
    static void Register(MaterialFactory& record);
    static void Unregister(MaterialFactory& record);
    static MaterialFactory* First();
};
MaterialFactory* FindMaterialFactory(const std::string& name);
// Every kind's device callback in list order: true once the device and the
// render options are set up, false before they are released.
void NotifyMaterialKinds(bool ready);

// The kinds of this module with their keyword lists and console variables;
// the release undoes them.
void RegisterMaterialKinds();
void ReleaseMaterialKinds();
// Every variant table of this module's kinds emptied, registered or not
// (the device is about to go).
void ReleaseMaterialShaders();

} // namespace Render
