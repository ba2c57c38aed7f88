/*
 * Turns a material's flags, the primitive's state key, the pass and the light count into a packed
 * integer, and that integer back into the macros its shader is compiled with. A draw forms a key
 * and asks the matching table, which calls the build function only for an empty entry; that
 * function sees nothing but the key, so the bit positions written by the key functions and read by
 * the macro functions must change together. The shadow macros also read the material services
 * while a variant is built. Both tables fill on demand and are emptied when the device goes.
 */
#include "render/eMaterialVariants.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "platform/gfx/eGfxDevice.h"
#include "render/eMaterial.h"
#include "render/eMaterialServices.h"
#include "render/ePrimitive.h"
#include "render/eRenderDevice.h"

#include <cstdio>

namespace Render {

void SetShaderConstant(eRenderDevice& device, bool vertex, uint32_t reg, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    if (vertex)
        device.SetVertexShaderConstants(reg, values, 1);
    else
        device.SetPixelShaderConstants(reg, values, 1);
}

namespace {
eShaderTable<Gfx::eVertexShader>& VertexTable()
{
    static eShaderTable<Gfx::eVertexShader> table("simple_vs", kSimpleVertexKeys);
    return table;
}

eShaderTable<Gfx::ePixelShader>& PixelTable()
{
    static eShaderTable<Gfx::ePixelShader> table("simple_ps", kSimplePixelKeys);
    return table;
}

// Pass 0 carries the shadow and fog-of-war inputs when the state key asks for them.
uint32_t ShadowBits(int pass, uint16_t stateKey)
{
    // Later passes get 0 here, so they share variants whatever the shadow quality is.
    return pass == 0 && (stateKey & eMaterial::KeyShadowReceiving) ? uint32_t(ShadowLevelKey()) : 0u;
}

uint32_t FogBits(const eMaterial& material, int pass, const ePrimitive& primitive)
{
    return pass == 0 && (primitive.stateKey & eMaterial::KeyFogOfWar)
               ? uint32_t(material.FogOfWarMode(pass, primitive)) & 3u
               : 0u;
}
} // namespace

void eMacroList::Add(const char* name, const char* definition)
{
    // The array has one entry more than kMaxEntries, so the terminator written below still fits
    // after the last permitted macro. Empty names use up an entry too.
    if (m_count >= kMaxEntries)
        RAISE_FATAL("Too many shader macros");
    m_entries[m_count++] = {name ? name : "", definition};
    m_entries[m_count] = {nullptr, nullptr};
}

void eMacroList::AddNumber(const char* name, int value)
{
    // The number's storage is the entry's: a full list fails before it is written.
    if (m_count >= kMaxEntries)
        RAISE_FATAL("Too many shader macros");
    // Twelve characters hold the longest int, "-2147483648", with its terminator. The entry points
    // into this list's own storage, so the list must outlive every use of the macros.
    std::snprintf(m_numbers[m_count], sizeof m_numbers[m_count], "%d", value);
    Add(name, m_numbers[m_count]);
}

void eMacroList::AddShadow(int levelKey)
{
    if (levelKey == 0)
        return;
    // The level only decides whether there are shadow macros at all; which ones is read from the
    // services now, and a service that is not set counts as quality 0 or as unsupported.
    const eMaterialServices& services = MaterialServices();
    const int quality = services.shadowQuality ? services.shadowQuality() : 0;
    Add(quality < 3 ? "SHADOW" : "CROSS_SHADOW");
    if (services.hardwareShadowMaps && services.hardwareShadowMaps())
        Add("NV");
    else if (quality == 4)
        Add("FILTER");
    if (services.depthTextures && services.depthTextures())
        Add("ATI_DEPTH");
}

const Shader::ShaderMacro* eMacroList::Get()
{
    m_entries[m_count] = {nullptr, nullptr};
    return m_entries;
}

int ShadowLevelKey()
{
    const eMaterialServices& services = MaterialServices();
    const int quality = services.shadowQuality ? services.shadowQuality() : 0;
    // Quality 1 gives 0 as well, so shadow macros start at quality 2. Quality 4 and above give 3,
    // the most the two key bits can hold.
    return quality <= 0 ? 0 : quality - 1 > 3 ? 3 : quality - 1;
}

const char* FogOfWarMacro(int mode)
{
    return mode == 1 ? "FOGMAP" : mode == 2 || mode == 3 ? "FOG_OF_WAR" : "";
}

const char* VertexTypeMacro(int type)
{
    static const char* const kMacros[] = {"", "SKIN", "WIND_GLOBAL", "WIND", "SPRITE", "DECAL", "GRASS"};
    return type >= 0 && type < 7 ? kMacros[type] : "";
}

int TextureSetsOf(const ePrimitive& primitive)
{
    // The format bits are not consulted for a primitive with a declaration.
    if (primitive.flags & ePrimitive::Declaration)
        return 1;
    // The count sits in bits 8 to 11: a format of 0x200 gives 2.
    return int(primitive.vertexFormat >> 8 & 0xF);
}

uint32_t SimpleVertexKey(const eMaterial& material, int pass, const ePrimitive& primitive, int lightCount)
{
    // Example: pass 0, one light, one texture set and vertex type 1 with nothing else set give 8 +
    // 16 + 128 + 32768 = 32920, which expands to SKIN, TEXCOORDS 1, LIGHTS 1, UV_FROM_POSITION 0
    // and PARALLEL_LIGHT.
    const uint32_t flags = material.GetFlags();
    uint32_t key = 0;
    key |= (flags & eMaterial::FlagSecondTexture) ? 1u : 0u;
    key |= (primitive.stateKey & eMaterial::KeyVertexColor) ? 2u : 0u;
    key |= (flags & eMaterial::FlagCompressedNormals) ? 4u : 0u;
    key |= pass == 0 && lightCount > 0 ? 8u : 0u;
    key |= (uint32_t(lightCount) & 7u) << 4;
    key |= (uint32_t(TextureSetsOf(primitive)) & 3u) << 7;
    key |= (flags & eMaterial::FlagUVFromPosition) ? 1u << 9 : 0u;
    key |= (primitive.stateKey & eMaterial::KeyBoundaryHaze) ? 1u << 10 : 0u;
    key |= ShadowBits(pass, primitive.stateKey) << 11;
    key |= FogBits(material, pass, primitive) << 13;
    // The vertex type stays in the topmost bits because the table is sized by it: type 7 would
    // give at least 229376, the table's size, and fail the range check.
    key |= uint32_t(material.GetVertexType()) << 15;
    return key;
}

uint32_t SimplePixelKey(const eMaterial& material, int pass, const ePrimitive& primitive)
{
    const int mode = material.GetBlendMode();
    // Chooses MOD_X 1 over 2: for sprites without the 2x flag, and for the two listed blend modes
    // on any vertex type.
    const bool single = (material.GetVertexType() == eMaterial::VertexSprite &&
                         !(material.GetFlags() & eMaterial::FlagModulate2x)) ||
                        mode == eMaterial::BlendMod2x || mode == eMaterial::BlendMultiply;
    // Example: two textures on pass 1, not single and without shadow, fog or texture factor, give
    // 4 + 16 + 32 = 52. The highest field ends at bit 9, so a key stays below 1024.
    uint32_t key = 0;
    key |= (primitive.stateKey & eMaterial::KeyTextureFactor) ? 1u : 0u;
    key |= (single ? 1u : 2u) << 1;
    key |= (uint32_t(material.TextureCount()) & 3u) << 3;
    key |= pass > 0 ? 1u << 5 : 0u;
    key |= ShadowBits(pass, primitive.stateKey) << 6;
    key |= FogBits(material, pass, primitive) << 8;
    return key;
}

void SimpleVertexMacros(uint32_t key, eMacroList& macros)
{
    macros.Add(VertexTypeMacro(int(key >> 15 & 7)));
    macros.AddIf(key & 2, "VCOLOR");
    macros.AddNumber("TEXCOORDS", int(key >> 7 & 3));
    macros.AddNumber("LIGHTS", int(key >> 4 & 7));
    // Defined in both cases with its choice as the value, unlike the flag macros around it, which
    // get an empty name when off.
    macros.Add("UV_FROM_POSITION", (key >> 9 & 1) ? "1" : "0");
    macros.AddIf(key >> 10 & 1, "BOUNDARY_HAZE");
    macros.AddIf(key & 4, "COMPRESSED_NORMAL");
    macros.AddIf(key & 8, "PARALLEL_LIGHT");
    macros.AddIf(key & 1, "REPLICATE_T0_T1");
    macros.Add(FogOfWarMacro(int(key >> 13 & 3)));
    macros.AddShadow(int(key >> 11 & 3));
}

void SimplePixelMacros(uint32_t key, eMacroList& macros)
{
    macros.AddIf(key & 1, "TFACTOR");
    macros.AddNumber("TEXCOORDS", int(key >> 3 & 3));
    macros.Add("MOD_X", (key >> 1 & 3) == 1 ? "1" : "2");
    macros.AddIf(key >> 5 & 1, "ADDITIVE_PASS");
    macros.Add(FogOfWarMacro(int(key >> 8 & 3)));
    macros.AddShadow(int(key >> 6 & 3));
}

void CheckVariantKey(const char* table, uint32_t key, uint32_t size)
{
    // The table calls this before it touches its vectors, so a bad key never becomes an index.
    if (key >= size)
        RAISE_FATAL(Core::format("Shader variant key %1% lies outside the table \"%2%\" of %3% entries") %
                    int64_t(key) % table % int64_t(size));
}

bool CanBuildVariants()
{
    return RenderDevice() != nullptr;
}

Gfx::eVertexShader* BuildSimpleVertexShader(uint32_t key)
{
    // The list is local, so the pointer from Get() is valid only until this function returns.
    eMacroList macros;
    SimpleVertexMacros(key, macros);
    return Shader::FindVertexShader("simple_vs", "VS", macros.Get());
}

Gfx::ePixelShader* BuildSimplePixelShader(uint32_t key)
{
    eMacroList macros;
    SimplePixelMacros(key, macros);
    return Shader::FindPixelShader("simple_ps", "PS", macros.Get());
}

Gfx::eVertexShader* SimpleVertexShader(uint32_t key)
{
    return VertexTable().Get(key, &BuildSimpleVertexShader);
}

Gfx::ePixelShader* SimplePixelShader(uint32_t key)
{
    return PixelTable().Get(key, &BuildSimplePixelShader);
}

void ReleaseSimpleShaders(bool ready)
{
    if (ready)
        return;
    // Releasing also forgets which variants failed, so they are tried again at the next request.
    // The tables themselves stay and refill as draws ask for keys.
    VertexTable().Release();
    PixelTable().Release();
}

} // namespace Render
