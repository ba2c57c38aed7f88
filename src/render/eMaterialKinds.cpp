// The kind registry's records of this module and the keyword lists of
// material files.
#include "render/eBumpMaterial.h"
#include "render/eEnvmapMaterial.h"
#include "render/eGuiMaterials.h"
#include "render/eMaterial.h"
#include "render/eMaterialKeywords.h"
#include "render/eMaterialVariants.h"
#include "render/eMaterialSky.h"
#include "render/eMaterialVertexColor.h"
#include "render/eRenderEnvironment.h"
#include "render/eRenderOptions.h"
#include "render/eShaders.h"
#include "render/eTwoTextureMaterials.h"
#include "render/eWaterMaterial.h"

#include "core/eConsoleVar.h"

namespace Render {

namespace {
// The list heads, null until RegisterMaterialKeywords has run. Each kind has a list of its own, so
// one word can stand for different ids.
eSDLKeyword* g_base = nullptr;
eSDLKeyword* g_morph = nullptr;
eSDLKeyword* g_multiply = nullptr;
eSDLKeyword* g_blend = nullptr;
eSDLKeyword* g_envmap = nullptr;
eSDLKeyword* g_bump = nullptr;
eSDLKeyword* g_water = nullptr;

// Storage for the list entries. Each length has to cover the indices RegisterMaterialKeywords
// uses, so a new keyword needs a larger array as well as its Register call.
eSDLKeyword g_baseNodes[5];
eSDLKeyword g_morphNodes[1];
eSDLKeyword g_multiplyNodes[2];
eSDLKeyword g_blendNodes[1];
eSDLKeyword g_envmapNodes[3];
eSDLKeyword g_bumpNodes[4];
eSDLKeyword g_waterNodes[9];

// The kinds' device resources around the device, in the render options' order.
void CreateKindObjects()
{
    NotifyMaterialKinds(true);
}

void ReleaseKindObjects()
{
    // The registry is told first, which also releases the shared environment map.
    // ReleaseMaterialShaders then walks this module's table, so a registered kind gets its
    // callback with false twice and must bear the repeat.
    NotifyMaterialKinds(false);
    ReleaseMaterialShaders();
}

// Gives each class a plain function whose address fits the record's create field; the class needs
// a default constructor.
template <class T> eMaterial* Make()
{
    return new T();
}

// Not const, because registering writes each record's next field. The table's order becomes the
// order of registration and so of the device callbacks. A null callback, as for "vertex_color", is
// skipped by whoever walks the records.
MaterialFactory g_kinds[] = {
    {"simple", &Make<eMaterial>, &ReleaseSimpleShaders, nullptr},
    {"vertex_color", &Make<eMaterialVertexColor>, nullptr, nullptr},
    {"blend", &Make<eTwoTextureBlendMaterial>, &eTwoTextureBlendMaterial::DeviceCallback, nullptr},
    {"envmap", &Make<eEnvmapMaterial>, &eEnvmapMaterial::DeviceCallback, nullptr},
    {"morph", &Make<eTwoTextureMorphMaterial>, &eTwoTextureMorphMaterial::DeviceCallback, nullptr},
    {"multiply", &Make<eTwoTextureMultiplyMaterial>, &eTwoTextureMultiplyMaterial::DeviceCallback, nullptr},
    {"bump", &Make<eBumpSpecularMaterial>, &eBumpSpecularMaterial::DeviceCallback, nullptr},
    {"water", &Make<eWaterMaterial>, &eWaterMaterial::DeviceCallback, nullptr},
    {"sky", &Make<eMaterialSky>, &eMaterialSky::DeviceCallback, nullptr},
    {"gui.progress", &Make<eMaterialProgress>, &eMaterialProgress::DeviceCallback, nullptr},
    {"gui.grayscale", &Make<eMaterialGrayscale>, &eMaterialGrayscale::DeviceCallback, nullptr},
    {"gui.sepia", &eMaterialSepia::Create, &eMaterialSepia::DeviceCallback, nullptr},
};
} // namespace

eSDLKeywordList BaseMaterialKeywords()
{
    // This is the head as it stands at the call, so a value taken before registration or kept past
    // the release does not follow the list.
    return g_base;
}

eSDLKeywordList MorphKeywords()
{
    return g_morph;
}

eSDLKeywordList BlendKeywords()
{
    return g_blend;
}

eSDLKeywordList MultiplyKeywords()
{
    return g_multiply;
}

eSDLKeywordList EnvmapKeywords()
{
    return g_envmap;
}

eSDLKeywordList BumpKeywords()
{
    return g_bump;
}

eSDLKeywordList WaterKeywords()
{
    return g_water;
}

void RegisterMaterialKeywords()
{
    using K = eMaterial;
    eSDLKeyword::Register(g_baseNodes[0], g_base, "Diffuse", K::KeyDiffuse);
    eSDLKeyword::Register(g_baseNodes[1], g_base, "Blend", K::KeyBlend);
    eSDLKeyword::Register(g_baseNodes[2], g_base, "Alpharef", K::KeyAlpharef);
    eSDLKeyword::Register(g_baseNodes[3], g_base, "ZBias", K::KeyZBias);
    eSDLKeyword::Register(g_baseNodes[4], g_base, "Tile", K::KeyTile);
    // "Diffuse1" is registered three times, with id 264 for morph, 278 for multiply and 285 for
    // blend; the separate lists keep them apart.
    eSDLKeyword::Register(g_morphNodes[0], g_morph, "Diffuse1", K::KeyMorphDiffuse1);
    eSDLKeyword::Register(g_multiplyNodes[0], g_multiply, "Diffuse1", K::KeyMultiplyDiffuse1);
    eSDLKeyword::Register(g_multiplyNodes[1], g_multiply, "Modulate2x", K::KeyModulate2x);
    eSDLKeyword::Register(g_blendNodes[0], g_blend, "Diffuse1", K::KeyBlendDiffuse1);
    eSDLKeyword::Register(g_envmapNodes[0], g_envmap, "Envmap", K::KeyEnvmap);
    eSDLKeyword::Register(g_envmapNodes[1], g_envmap, "Mask", K::KeyMask);
    eSDLKeyword::Register(g_envmapNodes[2], g_envmap, "Amount", K::KeyAmount);
    // The base has "Diffuse" too, as 714. LoadKindBlock reads with the kind's list before the base
    // pushes its own, so a bump material meets the word as 477.
    eSDLKeyword::Register(g_bumpNodes[0], g_bump, "Diffuse", K::KeyBumpDiffuse);
    eSDLKeyword::Register(g_bumpNodes[1], g_bump, "Bump", K::KeyBump);
    eSDLKeyword::Register(g_bumpNodes[2], g_bump, "Specular", K::KeySpecular);
    eSDLKeyword::Register(g_bumpNodes[3], g_bump, "Color", K::KeyBumpColor);
    eSDLKeyword::Register(g_waterNodes[0], g_water, "BumpVolume", K::KeyBumpVolume);
    eSDLKeyword::Register(g_waterNodes[1], g_water, "Simple", K::KeySimple);
    eSDLKeyword::Register(g_waterNodes[2], g_water, "Environment", K::KeyEnvironment);
    eSDLKeyword::Register(g_waterNodes[3], g_water, "EnvAmount", K::KeyEnvAmount);
    eSDLKeyword::Register(g_waterNodes[4], g_water, "HeightScale", K::KeyHeightScale);
    eSDLKeyword::Register(g_waterNodes[5], g_water, "Heightmap", K::KeyHeightmap);
    // The bump list's "Color" is 480, this one 438; each kind's reader has to test for its own id.
    eSDLKeyword::Register(g_waterNodes[6], g_water, "Color", K::KeyWaterColor);
    eSDLKeyword::Register(g_waterNodes[7], g_water, "Period", K::KeyPeriod);
    eSDLKeyword::Register(g_waterNodes[8], g_water, "FakeReflection", K::KeyFakeReflection);
}

void ReleaseMaterialKeywords()
{
    // The loop goes over the heads' addresses so that Release is given the head variable itself
    // and not a copy of it.
    for (eSDLKeyword** list : {&g_base, &g_morph, &g_multiply, &g_blend, &g_envmap, &g_bump, &g_water})
        eSDLKeyword::Release(*list);
}

void RegisterMaterialKinds()
{
    // The keywords come before the kinds, so that a kind that can be found by name already has its
    // list.
    RegisterMaterialKeywords();
    for (MaterialFactory& record : g_kinds)
        MaterialFactory::Register(record);
    r_noLightmapMtl.Register();
    r_highlightAmount.Register();
    Shader::RegisterShaderVariables();
    // These two calls only hand over functions for the device's setup and release; no shader or
    // kind resource is made here.
    SetDeviceObjectSteps(eDeviceObjectOwner::ShaderCache, &Shader::Init, &Shader::Release);
    SetDeviceObjectSteps(eDeviceObjectOwner::MaterialKinds, &CreateKindObjects, &ReleaseKindObjects);
}

void ReleaseMaterialShaders()
{
    // Walks the table and not the registry, so it reaches these kinds even after they are
    // unregistered. Unlike NotifyMaterialKinds, it leaves the shared environment map alone.
    for (MaterialFactory& record : g_kinds)
        if (record.deviceCallback)
            record.deviceCallback(false);
}

void ReleaseMaterialKinds()
{
    // The device steps are withdrawn before the records and keyword lists they belong with are
    // taken down.
    SetDeviceObjectSteps(eDeviceObjectOwner::ShaderCache, nullptr, nullptr);
    SetDeviceObjectSteps(eDeviceObjectOwner::MaterialKinds, nullptr, nullptr);
    for (MaterialFactory& record : g_kinds)
        MaterialFactory::Unregister(record);
    ReleaseMaterialKeywords();
}

} // namespace Render
