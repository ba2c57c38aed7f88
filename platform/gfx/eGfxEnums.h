// The graphics layer's enumerations.
//
// The numbers are those the renderer's design was written against (render
// states, formats, pools, usages, locks, primitive types...), kept as the
// project's own names so that code and tests read like the design. Only the
// values the layer understands are listed; a state or format the backend
// does not translate is still stored and read back, it just has no effect.
#pragma once

#include <cstdint>

namespace Gfx {

// Results: negative values are failures.
using eResult = int32_t;
constexpr eResult RESULT_OK = 0;
constexpr eResult RESULT_FALSE = 1; // success without the answer yet (a pending query)
// The codes are written as unsigned hex with the top bit set, and the cast to int32_t turns them
// negative, which is what Failed() tests. 0x80004005 becomes -2147467259. A new error code needs
// that top bit too, or Succeeded() would accept it.
constexpr eResult ERR_FAIL = int32_t(0x80004005u);
constexpr eResult ERR_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr eResult ERR_INVALIDARG = int32_t(0x80070057u);
// The codes from here on share the upper half 0x8876 and differ in the low 16 bits, so comparing
// or printing only the upper half cannot tell them apart.
constexpr eResult ERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
constexpr eResult ERR_DRIVERINTERNALERROR = int32_t(0x88760827u);
constexpr eResult ERR_NOTFOUND = int32_t(0x88760866u);
constexpr eResult ERR_MOREDATA = int32_t(0x88760867u);
constexpr eResult ERR_DEVICELOST = int32_t(0x88760868u);
constexpr eResult ERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr eResult ERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr eResult ERR_INVALIDDEVICE = int32_t(0x8876086Bu);
constexpr eResult ERR_INVALIDCALL = int32_t(0x8876086Cu);
constexpr eResult ERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr eResult ERR_WASSTILLDRAWING = int32_t(0x8876021Cu);
// RESULT_FALSE (1) passes this test as well. A caller polling a query therefore has to compare
// with RESULT_OK before it reads the answer, because success alone does not mean the data has
// arrived.
inline bool Succeeded(eResult result) { return result >= 0; }
inline bool Failed(eResult result) { return result < 0; }
// The symbolic name of a result ("D3DERR_DEVICELOST" style, as error reports print it).
const char* ResultName(eResult result);

// Packs four characters into one number with the first in the lowest byte, so on a little-endian
// machine the bytes lie in memory in reading order. 'D','X','T','1' gives 0x31545844.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    // Going through uint8_t first matters where char is signed: a character of 0x80 or above would
    // otherwise be sign-extended and fill the higher bytes with ones.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Channel names run from the highest bits to the lowest. A little-endian A8R8G8B8 pixel is thus
// stored as the bytes B, G, R, A, which is the order the pixel converters in eGfxFormats.cpp read
// and write.
enum eFormat : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_R8G8B8 = 20,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_X1R5G5B5 = 24,
    FMT_A1R5G5B5 = 25,
    FMT_A4R4G4B4 = 26,
    FMT_A8 = 28,
    FMT_X4R4G4B4 = 30,
    FMT_A2B10G10R10 = 31,
    FMT_A8B8G8R8 = 32,
    FMT_X8B8G8R8 = 33,
    FMT_G16R16 = 34,
    FMT_A2R10G10B10 = 35,
    FMT_A16B16G16R16 = 36,
    FMT_P8 = 41,
    FMT_L8 = 50,
    FMT_A8L8 = 51,
    FMT_V8U8 = 60,
    FMT_D16_LOCKABLE = 70,
    FMT_D32 = 71,
    FMT_D15S1 = 73,
    FMT_D24S8 = 75,
    FMT_D24X8 = 77,
    FMT_D24X4S4 = 79,
    FMT_D16 = 80,
    FMT_L16 = 81,
    FMT_D32F_LOCKABLE = 82,
    FMT_D24FS8 = 83,
    // Index formats share this enumeration with the pixel formats, so the format table can give an
    // index's size the same way: 16 or 32 bits.
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_R16F = 111,
    FMT_G16R16F = 112,
    FMT_A16B16G16R16F = 113,
    FMT_R32F = 114,
    FMT_G32R32F = 115,
    FMT_A32B32G32R32F = 116,
    // The block-compressed formats take their numbers from four characters and so lie far above
    // the small ones. An array indexed by format is out of the question, and FindFormatInfo
    // searches its table instead.
    FMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    FMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    FMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    FMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    FMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

enum ePool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

// These are single bits meant to be combined with OR, unlike the pools above, whose values are
// consecutive numbers of which a resource has one.
enum eUsage : uint32_t {
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_SOFTWAREPROCESSING = 0x10,
    USAGE_DONOTCLIP = 0x20,
    USAGE_POINTS = 0x40,
    USAGE_DYNAMIC = 0x200,
    USAGE_AUTOGENMIPMAP = 0x400,
};

enum eLockFlags : uint32_t {
    LOCK_READONLY = 0x10,
    LOCK_NOSYSLOCK = 0x800,
    LOCK_NOOVERWRITE = 0x1000,
    LOCK_DISCARD = 0x2000,
    LOCK_DONOTWAIT = 0x4000,
    LOCK_NO_DIRTY_UPDATE = 0x8000,
};

enum eResourceType : uint32_t {
    RTYPE_SURFACE = 1,
    RTYPE_VOLUME = 2,
    RTYPE_TEXTURE = 3,
    RTYPE_VOLUMETEXTURE = 4,
    RTYPE_CUBETEXTURE = 5,
    RTYPE_VERTEXBUFFER = 6,
    RTYPE_INDEXBUFFER = 7,
};

enum ePrimitiveType : uint32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

// Texture matrices occupy the consecutive numbers 16 to 23, so stage n is TS_TEXTURE0 + n. That
// range holds eight entries, the same number as kMaxTextureStages.
enum eTransformState : uint32_t {
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_TEXTURE0 = 16,
    TS_TEXTURE7 = 23,
    TS_WORLD = 256,
};
// Index 0 is TS_WORLD itself and index 3 is 259. The index is not range-checked here.
constexpr uint32_t TS_WORLDMATRIX(uint32_t index) { return TS_WORLD + index; }

// The numbering has gaps, so a loop over the numbers from 0 upwards also meets values that name no
// state in this list.
enum eRenderState : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_WRAP0 = 128,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_VERTEXBLEND = 151,
    RS_CLIPPLANEENABLE = 152,
    RS_POINTSIZE = 154,
    RS_POINTSIZE_MIN = 155,
    RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_MULTISAMPLEMASK = 162,
    RS_POINTSIZE_MAX = 166,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    RS_SLOPESCALEDEPTHBIAS = 175,
    RS_ANTIALIASEDLINEENABLE = 176,
    RS_TWOSIDEDSTENCILMODE = 185,
    // The counter-clockwise stencil states follow the same order as RS_STENCILFAIL to
    // RS_STENCILFUNC, at a fixed distance of 133: 53 + 133 = 186 and 56 + 133 = 189. Keep the
    // order if either group is touched.
    RS_CCW_STENCILFAIL = 186,
    RS_CCW_STENCILZFAIL = 187,
    RS_CCW_STENCILPASS = 188,
    RS_CCW_STENCILFUNC = 189,
    RS_BLENDFACTOR = 193,
    RS_SRGBWRITEENABLE = 194,
    RS_DEPTHBIAS = 195,
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    // The highest number in the list. A state added above 209 requires raising kRenderStateCount
    // with it, otherwise an array of that size would be indexed past its end.
    RS_BLENDOPALPHA = 209,
};
// One past the highest render state number.
constexpr uint32_t kRenderStateCount = 210;

enum eTextureStageState : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_BUMPENVMAT00 = 7,
    TSS_BUMPENVMAT01 = 8,
    TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10,
    TSS_TEXCOORDINDEX = 11,
    TSS_BUMPENVLSCALE = 22,
    TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
    TSS_CONSTANT = 32,
};
// One more than TSS_CONSTANT (32), so that a state number can serve directly as an array index.
// Slot 0 and the gaps, such as 12 to 21, are the price of that.
constexpr uint32_t kTextureStageStateCount = 33;

enum eSamplerState : uint32_t {
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
    SAMP_SRGBTEXTURE = 11,
    SAMP_ELEMENTINDEX = 12,
    SAMP_DMAPOFFSET = 13,
};
// One more than SAMP_DMAPOFFSET (13). The states start at 1, so slot 0 of an array this size
// belongs to no state.
constexpr uint32_t kSamplerStateCount = 14;
constexpr uint32_t kMaxTextureStages = 8;
// Twice the number of texture stages: a valid sampler index such as 12 is out of range for an
// array sized by kMaxTextureStages.
constexpr uint32_t kMaxSamplers = 16;
constexpr uint32_t kMaxLights = 8;
constexpr uint32_t kMaxStreams = 2;
constexpr uint32_t kVertexShaderConstants = 256;
constexpr uint32_t kPixelShaderConstants = 224;

// Numbering starts at 1, so a zero-filled state block does not contain a valid blend factor.
// Defaults have to be written explicitly; BLEND_ZERO is 1, not 0.
enum eBlend : uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
    BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13,
    BLEND_BLENDFACTOR = 14,
    BLEND_INVBLENDFACTOR = 15,
};
enum eBlendOp : uint32_t { BLENDOP_ADD = 1, BLENDOP_SUBTRACT = 2, BLENDOP_REVSUBTRACT = 3, BLENDOP_MIN = 4, BLENDOP_MAX = 5 };
// The value minus 1 is a bit set of the outcomes that pass: 1 for less, 2 for equal, 4 for
// greater. CMP_LESSEQUAL is 4, and 4 - 1 = 3 is less plus equal; CMP_ALWAYS gives 7, CMP_NEVER 0.
enum eCmpFunc : uint32_t {
    CMP_NEVER = 1,
    CMP_LESS = 2,
    CMP_EQUAL = 3,
    CMP_LESSEQUAL = 4,
    CMP_GREATER = 5,
    CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7,
    CMP_ALWAYS = 8,
};
// INCRSAT and DECRSAT stop at the ends of the stencil range, while INCR and DECR wrap around. They
// are not interchangeable for counting techniques that may pass below zero.
enum eStencilOp : uint32_t {
    STENCILOP_KEEP = 1,
    STENCILOP_ZERO = 2,
    STENCILOP_REPLACE = 3,
    STENCILOP_INCRSAT = 4,
    STENCILOP_DECRSAT = 5,
    STENCILOP_INVERT = 6,
    STENCILOP_INCR = 7,
    STENCILOP_DECR = 8,
};
// The value names the winding that is thrown away, not the one that is kept: CULL_CCW discards
// counter-clockwise triangles.
enum eCull : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum eFill : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
// The first two values match a plain false and true, but the state is not a boolean, since ZB_USEW
// (2) is a third choice. Compare with the names.
enum eZBuffer : uint32_t { ZB_FALSE = 0, ZB_TRUE = 1, ZB_USEW = 2 };
enum eFogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
// A bit mask in which red is the lowest bit; 15 writes the four channels. The order is the reverse
// of A8R8G8B8 packing, where blue is lowest, so a pixel mask cannot be shifted into this one.
enum eColorWrite : uint32_t { COLORWRITE_RED = 1, COLORWRITE_GREEN = 2, COLORWRITE_BLUE = 4, COLORWRITE_ALPHA = 8 };
enum eMaterialColorSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

// Values 17 to 23 are not listed, so the operations cannot index a dense table without leaving
// holes between TOP_BLENDCURRENTALPHA and TOP_DOTPRODUCT3.
enum eTextureOp : uint32_t {
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_ADDSIGNED2X = 9,
    TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_DOTPRODUCT3 = 24,
    TOP_MULTIPLYADD = 25,
    TOP_LERP = 26,
};
// The low four bits choose the source and the two higher bits modify it. TA_TEXTURE |
// TA_COMPLEMENT is 0x12; masking with TA_SELECTMASK gives back 2, the texture. A comparison
// without the mask fails as soon as a modifier is set.
enum eTextureArg : uint32_t {
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_TEMP = 5,
    TA_CONSTANT = 6,
    TA_SELECTMASK = 0xF,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};
// Values 4 and 5 are not used here. TEXF_NONE makes sense for the mip filter, where it switches
// mipmapping off.
enum eTextureFilter : uint32_t {
    TEXF_NONE = 0,
    TEXF_POINT = 1,
    TEXF_LINEAR = 2,
    TEXF_ANISOTROPIC = 3,
    TEXF_PYRAMIDALQUAD = 6,
    TEXF_GAUSSIANQUAD = 7,
};
enum eTextureAddress : uint32_t {
    TADDRESS_WRAP = 1,
    TADDRESS_MIRROR = 2,
    TADDRESS_CLAMP = 3,
    TADDRESS_BORDER = 4,
    TADDRESS_MIRRORONCE = 5,
};

enum eClearFlags : uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

// Flexible vertex format bits.
enum eFVF : uint32_t {
    // The position kinds are codes in a field, not independent flags: FVF_XYZ | FVF_XYZRHW equals
    // FVF_XYZB1. Testing fvf & FVF_XYZ is therefore true for several kinds; mask with
    // FVF_POSITION_MASK and compare the result.
    FVF_XYZ = 0x002,
    FVF_XYZRHW = 0x004,
    FVF_XYZB1 = 0x006,
    FVF_XYZB2 = 0x008,
    FVF_XYZB3 = 0x00A,
    FVF_XYZB4 = 0x00C,
    FVF_XYZB5 = 0x00E,
    // Same low bits as FVF_XYZ plus bit 14. FVF_POSITION_MASK includes that bit so that the two
    // can be told apart.
    FVF_XYZW = 0x4002,
    FVF_POSITION_MASK = 0x400E,
    FVF_NORMAL = 0x010,
    FVF_PSIZE = 0x020,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    // The set count is a four-bit number, so the FVF_TEX values must not be combined: FVF_TEX1 |
    // FVF_TEX2 is three sets, not two.
    FVF_TEXCOUNT_MASK = 0xF00,
    FVF_TEXCOUNT_SHIFT = 8,
    FVF_TEX1 = 0x100,
    FVF_TEX2 = 0x200,
    FVF_TEX3 = 0x300,
    FVF_TEX4 = 0x400,
    // The LASTBETA bits change how the last blend value is interpreted, not its four bytes.
    // FVFVertexSize can ignore them for that reason.
    FVF_LASTBETA_UBYTE4 = 0x1000,
    FVF_LASTBETA_D3DCOLOR = 0x8000,
};
// Texture coordinate set i of an FVF with 1 to 4 components (2 is the default: bits 0).
constexpr uint32_t FVF_TEXCOORDSIZE(uint32_t components, uint32_t index)
{
    // Two bits per coordinate set, starting at bit 16. Three components for set 1 give 1 << 18 =
    // 0x40000. The index must stay below 8, because 8 would shift by 32, which is undefined.
    // Component counts outside 1 to 4 fall back to the two-component code.
    return (components == 1 ? 3u : components == 3 ? 1u : components == 4 ? 2u : 0u) << (index * 2 + 16);
}

enum eDeclType : uint8_t {
    DECLTYPE_FLOAT1 = 0,
    DECLTYPE_FLOAT2 = 1,
    DECLTYPE_FLOAT3 = 2,
    DECLTYPE_FLOAT4 = 3,
    DECLTYPE_D3DCOLOR = 4,
    DECLTYPE_UBYTE4 = 5,
    DECLTYPE_SHORT2 = 6,
    DECLTYPE_SHORT4 = 7,
    DECLTYPE_UBYTE4N = 8,
    DECLTYPE_SHORT2N = 9,
    DECLTYPE_SHORT4N = 10,
    DECLTYPE_USHORT2N = 11,
    DECLTYPE_USHORT4N = 12,
    DECLTYPE_UDEC3 = 13,
    DECLTYPE_DEC3N = 14,
    DECLTYPE_FLOAT16_2 = 15,
    DECLTYPE_FLOAT16_4 = 16,
    DECLTYPE_UNUSED = 17,
};
enum eDeclMethod : uint8_t { DECLMETHOD_DEFAULT = 0 };
enum eDeclUsage : uint8_t {
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_BLENDWEIGHT = 1,
    DECLUSAGE_BLENDINDICES = 2,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_TANGENT = 6,
    DECLUSAGE_BINORMAL = 7,
    DECLUSAGE_TESSFACTOR = 8,
    DECLUSAGE_POSITIONT = 9,
    DECLUSAGE_COLOR = 10,
    DECLUSAGE_FOG = 11,
    DECLUSAGE_DEPTH = 12,
    DECLUSAGE_SAMPLE = 13,
};

// From 2 upwards the value equals the sample count and can be used as a number. 0 and 1 are
// special cases and must be handled before doing so.
enum eMultisampleType : uint32_t {
    MULTISAMPLE_NONE = 0,
    MULTISAMPLE_NONMASKABLE = 1, // the driver's own choice: the quality picks among its sample counts
    MULTISAMPLE_2_SAMPLES = 2,
    MULTISAMPLE_3_SAMPLES = 3,
    MULTISAMPLE_4_SAMPLES = 4,
    MULTISAMPLE_5_SAMPLES = 5,
    MULTISAMPLE_6_SAMPLES = 6,
    MULTISAMPLE_7_SAMPLES = 7,
    MULTISAMPLE_8_SAMPLES = 8,
    MULTISAMPLE_9_SAMPLES = 9,
    MULTISAMPLE_10_SAMPLES = 10,
    MULTISAMPLE_11_SAMPLES = 11,
    MULTISAMPLE_12_SAMPLES = 12,
    MULTISAMPLE_13_SAMPLES = 13,
    MULTISAMPLE_14_SAMPLES = 14,
    MULTISAMPLE_15_SAMPLES = 15,
    MULTISAMPLE_16_SAMPLES = 16,
};
enum eDeviceType : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3, DEVTYPE_NULLREF = 4 };
// Bit flags, though the software, hardware and mixed vertex processing bits are alternatives: a
// device is created with one of the three.
enum eCreateFlags : uint32_t {
    CREATE_FPU_PRESERVE = 0x2,
    CREATE_MULTITHREADED = 0x4,
    CREATE_PUREDEVICE = 0x10,
    CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    CREATE_MIXED_VERTEXPROCESSING = 0x80,
};
enum eSwapEffect : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };
// PRESENT_INTERVAL_IMMEDIATE uses the top bit, so the value has to stay unsigned; held in an
// int32_t it would turn negative.
enum ePresentInterval : uint32_t { PRESENT_INTERVAL_DEFAULT = 0, PRESENT_INTERVAL_ONE = 1, PRESENT_INTERVAL_IMMEDIATE = 0x80000000u };
enum eBackBufferType : uint32_t { BACKBUFFER_TYPE_MONO = 0 };

enum eQueryType : uint32_t {
    QUERYTYPE_EVENT = 8,
    QUERYTYPE_OCCLUSION = 9,
    QUERYTYPE_TIMESTAMP = 10,
    // The project's own: whether any sample passed (1 or 0), the cheaper occlusion answer.
    QUERYTYPE_OCCLUSION_ANY = 0x100,
};
// END is the lower bit and BEGIN the higher, the opposite of the order in which a begin/end pair
// is issued.
enum eIssueFlags : uint32_t { ISSUE_END = 1, ISSUE_BEGIN = 2 };
enum eGetDataFlags : uint32_t { GETDATA_FLUSH = 1 };

enum eLightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// Device capability bits the layer reports.
enum eDevCaps : uint32_t {
    DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
    DEVCAPS_PUREDEVICE = 0x100000,
    DEVCAPS_HWRASTERIZATION = 0x80000,
};
enum eTextureCaps : uint32_t {
    PTEXTURECAPS_PERSPECTIVE = 0x1,
    PTEXTURECAPS_ALPHA = 0x4,
    PTEXTURECAPS_MIPMAP = 0x4000,
    PTEXTURECAPS_CUBEMAP = 0x800,
    PTEXTURECAPS_MIPCUBEMAP = 0x10000,
};
// Three groups with the same inner order of point, linear and anisotropic: minification from bit
// 8, mip from bit 16, magnification from bit 24. Shifting a minification bit left by 16 gives its
// magnification counterpart: 0x100 becomes 0x1000000.
enum eFilterCaps : uint32_t {
    PTFILTERCAPS_MINFPOINT = 0x100,
    PTFILTERCAPS_MINFLINEAR = 0x200,
    PTFILTERCAPS_MINFANISOTROPIC = 0x400,
    PTFILTERCAPS_MIPFPOINT = 0x10000,
    PTFILTERCAPS_MIPFLINEAR = 0x20000,
    PTFILTERCAPS_MAGFPOINT = 0x1000000,
    PTFILTERCAPS_MAGFLINEAR = 0x2000000,
    PTFILTERCAPS_MAGFANISOTROPIC = 0x4000000,
};
enum eRasterCaps : uint32_t {
    PRASTERCAPS_ZTEST = 0x10,
    PRASTERCAPS_FOGVERTEX = 0x80,
    PRASTERCAPS_FOGTABLE = 0x100,
    PRASTERCAPS_MIPMAPLODBIAS = 0x2000,
    PRASTERCAPS_ANISOTROPY = 0x20000,
    PRASTERCAPS_SCISSORTEST = 0x1000000,
    PRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000,
    PRASTERCAPS_DEPTHBIAS = 0x4000000,
};
// The upper half marks a vertex shader (0xFFFE) or a pixel shader (0xFFFF), then come one byte of
// major and one of minor version. VS_VERSION(3, 0) is 0xFFFE0300. Neither argument is masked, so a
// major version of 256 or more would spill into the marker.
constexpr uint32_t VS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t PS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }
// The byte mask drops the shader kind, so this works on vertex and pixel versions alike:
// 0xFFFE0300 >> 8 & 0xFF is 3. To tell the kinds apart, look at the upper half of the version.
constexpr uint32_t ShaderMajorVersion(uint32_t version) { return version >> 8 & 0xFF; }
constexpr uint32_t ShaderMinorVersion(uint32_t version) { return version & 0xFF; }

} // namespace Gfx
