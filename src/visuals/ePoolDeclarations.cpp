/*
 * Keeps a table of vertex declarations in step with the render device. A constant element table
 * describes each layout, and a second table with the same index holds the device objects made from
 * it. Registering only subscribes the manager; the objects appear when the after-reset event
 * arrives or CreatePoolDeclarations is called directly, and are dropped before the next reset.
 */
#include "visuals/ePoolDeclarations.h"

#include "core/eEventMessage.h"
#include "platform/gfx/eGfxTypes.h"
#include "render/eRenderDevice.h"

namespace Render {

namespace {
using namespace Gfx;

constexpr int kEventBeforeReset = 103;
constexpr int kEventAfterReset = 104;

constexpr eVertexElement Element(uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0)
{
    return {stream, offset, type, DECLMETHOD_DEFAULT, usage, index};
}

constexpr eVertexElement kBlendedOneSet[] = {
    Element(0, 0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(0, 12, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(1, 0, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),       Element(1, 12, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),
    DeclEnd()};
// Texture set 1 directly follows the colour at byte 16, since set 0 travels in stream 0.
constexpr eVertexElement kBlendedTwoSets[] = {
    Element(0, 0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(0, 12, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(1, 0, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),       Element(1, 12, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),
    Element(1, 16, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1), DeclEnd()};
constexpr eVertexElement kOpaqueOneSet[] = {
    Element(0, 0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(1, 0, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(1, 12, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),     Element(1, 16, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    DeclEnd()};
// Offsets add up the sizes before them: in stream 1 the normal takes bytes 0 to 11, the colour 12
// to 15, set 0 16 to 23 and set 1 24 to 31.
constexpr eVertexElement kOpaqueTwoSets[] = {
    Element(0, 0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),     Element(1, 0, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
    Element(1, 12, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),     Element(1, 16, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
    Element(1, 24, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1), DeclEnd()};

// The order must match ePoolDeclaration, whose values index this table directly.
constexpr const eVertexElement* kElements[PoolDeclarationCount] = {kBlendedOneSet, kBlendedTwoSets, kOpaqueOneSet,
                                                                   kOpaqueTwoSets};

// Each non-null entry holds one reference.
eVertexDeclaration* g_declarations[PoolDeclarationCount] = {};
eManageDeclarations* g_manager = nullptr;

} // namespace

eManageDeclarations::~eManageDeclarations()
{
    ReleasePoolDeclarations();
}

void eManageDeclarations::OnEvent(eEventMessage& message)
{
    if (message.id == kEventAfterReset)
        CreatePoolDeclarations();
    else if (message.id == kEventBeforeReset)
        ReleasePoolDeclarations();
}

const Gfx::eVertexElement* PoolDeclarationElements(int which)
{
    return which >= 0 && which < PoolDeclarationCount ? kElements[which] : nullptr;
}

Gfx::eVertexDeclaration* PoolDeclaration(int which)
{
    return which >= 0 && which < PoolDeclarationCount ? g_declarations[which] : nullptr;
}

void CreatePoolDeclarations()
{
    eRenderDevice* device = RenderDevice();
    for (int i = 0; i < PoolDeclarationCount; ++i) {
        // Releasing first lets the function run repeatedly without leaking. Without a device every
        // entry ends up null.
        if (g_declarations[i]) {
            g_declarations[i]->Release();
            g_declarations[i] = nullptr;
        }
        if (device && Gfx::Failed(device->CreateVertexDeclaration(kElements[i], &g_declarations[i])))
            g_declarations[i] = nullptr;
    }
}

void ReleasePoolDeclarations()
{
    for (eVertexDeclaration*& declaration : g_declarations) {
        if (declaration)
            declaration->Release();
        declaration = nullptr;
    }
}

void RegisterPoolDeclarations()
{
    // A second call must not replace the manager, or the first one would be lost while still
    // subscribed.
    if (g_manager)
        return;
    g_manager = new eManageDeclarations();
    g_manager->Subscribe(kEventBeforeReset);
    g_manager->Subscribe(kEventAfterReset);
}

void UnregisterPoolDeclarations()
{
    delete g_manager;
    g_manager = nullptr;
    // The manager's destructor has already done this if there was one; the call covers
    // declarations made without a manager. Cleared entries make it harmless to repeat.
    ReleasePoolDeclarations();
}

} // namespace Render
