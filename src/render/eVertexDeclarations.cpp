#include "render/eVertexDeclarations.h"

#include "platform/gfx/eGfxTypes.h"
#include "render/eRenderDevice.h"

namespace Render {

namespace {
using namespace Gfx;

constexpr eVertexElement Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0)
{
    return {0, offset, type, DECLMETHOD_DEFAULT, usage, index};
}

constexpr eVertexElement kSkinColour[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),     Element(36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    DeclEnd()};
constexpr eVertexElement kSkin[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),    DeclEnd()};
constexpr eVertexElement kTangentColour[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR), Element(28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(36, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT), DeclEnd()};
constexpr eVertexElement kTangent[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD), Element(32, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT), DeclEnd()};
constexpr eVertexElement kTwoSets[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),     Element(28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 0),
    Element(36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1), Element(44, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT),
    DeclEnd()};
constexpr eVertexElement kSkinTangent[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),    Element(40, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT),
    DeclEnd()};

constexpr const eVertexElement* kKinds[kVertexKindCount] = {kSkinColour, kSkin,      kTangentColour, kTangent,
                                                            kTwoSets,    kSkinTangent, kSkinTangent};

eVertexDeclaration* g_made[kVertexKindCount] = {};
} // namespace

const Gfx::eVertexElement* VertexKindElements(int kind)
{
    return kind >= 1 && kind <= kVertexKindCount ? kKinds[kind - 1] : nullptr;
}

Gfx::eVertexDeclaration* VertexKindDeclaration(int kind)
{
    eRenderDevice* device = RenderDevice();
    const Gfx::eVertexElement* elements = VertexKindElements(kind);
    if (!device || !elements)
        return nullptr;
    Gfx::eVertexDeclaration*& slot = g_made[kind - 1];
    if (!slot && Gfx::Failed(device->CreateVertexDeclaration(elements, &slot)))
        slot = nullptr;
    return slot;
}

void ReleaseVertexDeclarations()
{
    for (Gfx::eVertexDeclaration*& declaration : g_made) {
        if (declaration)
            declaration->Release();
        declaration = nullptr;
    }
}

} // namespace Render
