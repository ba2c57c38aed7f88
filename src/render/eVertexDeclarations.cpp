/*
 * Holds the element tables of the vertex declarations and turns them into device objects on
 * demand. A vertex kind is first mapped to a declaration number, and that number picks both the
 * table and the slot in g_made where the device object is cached. Start-up fills the slots in one
 * pass, and a later request fills one that is still empty. Release empties them again, and must
 * run while the device objects can still be released.
 */
#include "render/eVertexDeclarations.h"

#include "platform/gfx/eGfxTypes.h"
#include "render/eRenderDevice.h"

namespace Render {

namespace {
using namespace Gfx;

// Stream 0 and the default method are fixed here, so a table gives only offset, type and usage.
// The index matters where a usage occurs twice, as in kTwoSets.
constexpr eVertexElement Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0)
{
    return {0, offset, type, DECLMETHOD_DEFAULT, usage, index};
}

// Each offset is the sum of the sizes before it: 12 for the position, 4 for the weight, 4 for the
// indices, 12 for the normal, 4 for the colour. The texture set thus starts at 36 and the vertex
// ends at 44.
constexpr eVertexElement kSkinColour[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),     Element(36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    DeclEnd()};
constexpr eVertexElement kSkin[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),    DeclEnd()};
// The tangent comes after the 44 bytes of kSkinColour, so the shared components keep their
// offsets; the vertex is 60 bytes.
constexpr eVertexElement kSkinColourTangent[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),     Element(36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(44, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT),     DeclEnd()};
constexpr eVertexElement kSkinTangent[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT1, DECLUSAGE_BLENDWEIGHT),
    Element(16, DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES), Element(20, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(32, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),    Element(40, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT),
    DeclEnd()};
constexpr eVertexElement kTangentColour[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR), Element(28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(36, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT), DeclEnd()};
constexpr eVertexElement kTangent[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD), Element(32, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT), DeclEnd()};
// The usage indices 0 and 1 tell the two texture sets apart; the second moves the tangent from 36
// to 44.
constexpr eVertexElement kTwoSets[] = {
    Element(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(24, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),     Element(28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 0),
    Element(36, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1), Element(44, DECLTYPE_FLOAT4, DECLUSAGE_TANGENT),
    DeclEnd()};

// Position in this array is the declaration number less one, so reordering it changes what
// kKindDeclarations and the g_made slots mean.
constexpr const eVertexElement* kDeclarations[kVertexDeclarationCount] = {
    kSkinColour, kSkin, kSkinColourTangent, kSkinTangent, kTangentColour, kTangent, kTwoSets};
// Declaration of kinds 1 to 7.
constexpr int kKindDeclarations[kVertexKindCount] = {1, 2, 5, 6, 7, 4, 4};

// Each slot owns one reference to its device object; null means not made yet.
eVertexDeclaration* g_made[kVertexDeclarationCount] = {};

eVertexDeclaration* Made(int declaration)
{
    eRenderDevice* device = RenderDevice();
    const eVertexElement* elements = VertexDeclarationElements(declaration);
    // The element lookup also checks the number, so the index below stays within g_made.
    if (!device || !elements)
        return nullptr;
    eVertexDeclaration*& slot = g_made[declaration - 1];
    // A failed creation leaves the slot null, so the next request tries again.
    if (!slot && Failed(device->CreateVertexDeclaration(elements, &slot)))
        slot = nullptr;
    return slot;
}
} // namespace

const Gfx::eVertexElement* VertexDeclarationElements(int declaration)
{
    return declaration >= 1 && declaration <= kVertexDeclarationCount ? kDeclarations[declaration - 1] : nullptr;
}

int VertexKindDeclarationIndex(int kind)
{
    // 0 is no declaration number either, so an unknown kind ends as null in the two functions
    // below.
    return kind >= 1 && kind <= kVertexKindCount ? kKindDeclarations[kind - 1] : 0;
}

const Gfx::eVertexElement* VertexKindElements(int kind)
{
    return VertexDeclarationElements(VertexKindDeclarationIndex(kind));
}

Gfx::eVertexDeclaration* VertexKindDeclaration(int kind)
{
    return Made(VertexKindDeclarationIndex(kind));
}

void CreateVertexDeclarations()
{
    for (int declaration = 1; declaration <= kVertexDeclarationCount; ++declaration)
        Made(declaration);
}

void ReleaseVertexDeclarations()
{
    for (Gfx::eVertexDeclaration*& declaration : g_made) {
        if (declaration)
            declaration->Release();
        // Clearing the slot lets a later request make the declaration anew instead of returning a
        // released one.
        declaration = nullptr;
    }
}

} // namespace Render
