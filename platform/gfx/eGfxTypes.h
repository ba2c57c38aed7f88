// Plain records the graphics layer passes: matrices, lights, rectangles,
// modes, presentation parameters, vertex elements, descriptions and caps.
//
// Layouts follow the renderer's design (a light is 104 bytes, a matrix 64,
// a vertex element 8) because callers copy and compare them byte for byte.
// Matrices are row-vector matrices (a point times the matrix).
#pragma once

#include "platform/gfx/eGfxEnums.h"

#include <cstdint>

namespace Gfx {

// Colours packed as 0xAARRGGBB.
using eColor = uint32_t;
constexpr eColor MakeColor(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

struct eMatrix
{
    float m[4][4];
    static eMatrix Identity()
    {
        eMatrix r{};
        r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
        return r;
    }
};
static_assert(sizeof(eMatrix) == 64);

struct eColorValue
{
    float r, g, b, a;
};

struct eVector3
{
    float x, y, z;
};

struct eLight
{
    uint32_t Type; // eLightType
    eColorValue Diffuse;
    eColorValue Specular;
    eColorValue Ambient;
    eVector3 Position;
    eVector3 Direction;
    float Range;
    float Falloff;
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    float Theta;
    float Phi;
};
static_assert(sizeof(eLight) == 104);

struct eMaterial
{
    eColorValue Diffuse;
    eColorValue Ambient;
    eColorValue Specular;
    eColorValue Emissive;
    float Power;
};

struct eViewport
{
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

// Left, top inclusive; right, bottom exclusive.
struct eRect
{
    int32_t left, top, right, bottom;
};

struct ePoint
{
    int32_t x, y;
};

struct eLockedRect
{
    int32_t Pitch;
    void* pBits;
};

struct eDisplayMode
{
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate; // Hz, 0 = default
    eFormat Format;
};

struct ePresentParameters
{
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    eFormat BackBufferFormat;
    uint32_t BackBufferCount;
    eMultisampleType MultiSampleType;
    uint32_t MultiSampleQuality;
    eSwapEffect SwapEffect;
    void* hDeviceWindow; // the main window; null headless
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    eFormat AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

// One element of a vertex declaration; the list ends with DeclEnd().
struct eVertexElement
{
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;   // eDeclType
    uint8_t Method; // eDeclMethod
    uint8_t Usage;  // eDeclUsage
    uint8_t UsageIndex;
};
static_assert(sizeof(eVertexElement) == 8);
constexpr eVertexElement DeclEnd() { return {0xFF, 0, DECLTYPE_UNUSED, 0, 0, 0}; }
inline bool IsDeclEnd(const eVertexElement& e) { return e.Stream == 0xFF; }

struct eSurfaceDesc
{
    eFormat Format;
    eResourceType Type;
    uint32_t Usage;
    ePool Pool;
    eMultisampleType MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

struct eBufferDesc
{
    eFormat Format; // index buffers: FMT_INDEX16 or FMT_INDEX32; vertex buffers: FMT_UNKNOWN
    eResourceType Type;
    uint32_t Usage;
    ePool Pool;
    uint32_t Size;
    uint32_t FVF;
};

// The layer's own: the driver's identity strings and its compiled-code forms.
struct eDriverInfo
{
    char Vendor[256];
    char Renderer[256];
    char Version[256];
    uint32_t BinaryFormats;
};

struct eAdapterIdentifier
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    uint32_t DriverVersionHigh;
    uint32_t DriverVersionLow;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

// What a device type of an adapter can do; the fields the engine reads.
struct eCaps
{
    eDeviceType DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps;
    uint32_t Caps2;
    uint32_t PresentationIntervals;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t AlphaCmpCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t MaxTextureWidth;
    uint32_t MaxTextureHeight;
    uint32_t MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio;
    uint32_t MaxAnisotropy;
    uint32_t StencilCaps;
    uint32_t FVFCaps;
    uint32_t TextureOpCaps;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps;
    uint32_t MaxActiveLights;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxVertexBlendMatrices;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    uint32_t NumSimultaneousRTs;
    uint32_t StretchRectFilterCaps;
    uint32_t VertexTextureFilterCaps;
    uint32_t MaxVertexShader30InstructionSlots;
    uint32_t MaxPixelShader30InstructionSlots;
};

} // namespace Gfx
