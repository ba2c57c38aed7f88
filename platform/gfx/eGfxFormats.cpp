/*
 * Answers size questions about formats, vertices and primitives, and converts pixel data to and
 * from 32-bit A8R8G8B8. The size functions look the format up in one constant table, and an
 * unknown format yields a pitch and a surface size of 0. Uncompressed pixels go through
 * DecodePixels and EncodePixels, while DXT data is decoded one 4x4 block at a time by DecodeBlock.
 * The functions hold no changing state, so they need no call order; callers supply the buffers and
 * must size them.
 */
#include "platform/gfx/eGfxFormats.h"

#include <cstring>

namespace Gfx {

namespace {
// The last two flags mark depth formats and, among those, the ones with stencil bits. For DXT rows
// the bit count is an average over the block: 4 bits times 16 pixels is 8 bytes for DXT1, and 16
// bytes for the others. FMT_UNKNOWN has no row, so looking it up fails like an unlisted number.
const eFormatInfo kFormats[] = {
    {FMT_R8G8B8, "R8G8B8", 24, false, false, false},
    {FMT_A8R8G8B8, "A8R8G8B8", 32, false, false, false},
    {FMT_X8R8G8B8, "X8R8G8B8", 32, false, false, false},
    {FMT_R5G6B5, "R5G6B5", 16, false, false, false},
    {FMT_X1R5G5B5, "X1R5G5B5", 16, false, false, false},
    {FMT_A1R5G5B5, "A1R5G5B5", 16, false, false, false},
    {FMT_A4R4G4B4, "A4R4G4B4", 16, false, false, false},
    {FMT_A8, "A8", 8, false, false, false},
    {FMT_X4R4G4B4, "X4R4G4B4", 16, false, false, false},
    {FMT_A2B10G10R10, "A2B10G10R10", 32, false, false, false},
    {FMT_A8B8G8R8, "A8B8G8R8", 32, false, false, false},
    {FMT_X8B8G8R8, "X8B8G8R8", 32, false, false, false},
    {FMT_G16R16, "G16R16", 32, false, false, false},
    {FMT_A2R10G10B10, "A2R10G10B10", 32, false, false, false},
    {FMT_A16B16G16R16, "A16B16G16R16", 64, false, false, false},
    {FMT_P8, "P8", 8, false, false, false},
    {FMT_L8, "L8", 8, false, false, false},
    {FMT_A8L8, "A8L8", 16, false, false, false},
    {FMT_V8U8, "V8U8", 16, false, false, false},
    {FMT_D16_LOCKABLE, "D16_LOCKABLE", 16, false, true, false},
    {FMT_D32, "D32", 32, false, true, false},
    {FMT_D15S1, "D15S1", 16, false, true, true},
    {FMT_D24S8, "D24S8", 32, false, true, true},
    {FMT_D24X8, "D24X8", 32, false, true, false},
    {FMT_D24X4S4, "D24X4S4", 32, false, true, true},
    {FMT_D16, "D16", 16, false, true, false},
    {FMT_L16, "L16", 16, false, false, false},
    {FMT_D32F_LOCKABLE, "D32F_LOCKABLE", 32, false, true, false},
    {FMT_D24FS8, "D24FS8", 32, false, true, true},
    {FMT_INDEX16, "INDEX16", 16, false, false, false},
    {FMT_INDEX32, "INDEX32", 32, false, false, false},
    {FMT_R16F, "R16F", 16, false, false, false},
    {FMT_G16R16F, "G16R16F", 32, false, false, false},
    {FMT_A16B16G16R16F, "A16B16G16R16F", 64, false, false, false},
    {FMT_R32F, "R32F", 32, false, false, false},
    {FMT_G32R32F, "G32R32F", 64, false, false, false},
    {FMT_A32B32G32R32F, "A32B32G32R32F", 128, false, false, false},
    {FMT_DXT1, "DXT1", 4, true, false, false},
    {FMT_DXT2, "DXT2", 8, true, false, false},
    {FMT_DXT3, "DXT3", 8, true, false, false},
    {FMT_DXT4, "DXT4", 8, true, false, false},
    {FMT_DXT5, "DXT5", 8, true, false, false},
};

// Scales a channel of the given width to 0..255 with rounding, so that full scale maps to 255
// exactly. Five-bit 16 gives (16 * 255 + 15) / 31 = 132. The value must already be masked to its
// width.
uint32_t Expand(uint32_t value, uint32_t bits)
{
    // Without this, max would be 0 and the division below would divide by zero.
    if (bits == 0)
        return 0;
    const uint32_t max = (1u << bits) - 1;
    return (value * 255 + max / 2) / max;
}

// The inverse of Expand, also rounded. 132 goes back to (132 * 31 + 127) / 255 = 16, so a decoded
// channel encodes to the value it came from.
uint32_t Shrink(uint32_t value8, uint32_t bits)
{
    const uint32_t max = (1u << bits) - 1;
    return (value8 * max + 127) / 255;
}

// Building the number from bytes makes it independent of the host's byte order and of the
// pointer's alignment.
uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Read32(const uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }
void Write16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Write32(uint8_t* p, uint32_t v)
{
    Write16(p, v & 0xFFFF);
    Write16(p + 2, v >> 16);
}

uint32_t Color565(uint32_t c)
{
    return 0xFF000000u | Expand(c >> 11 & 0x1F, 5) << 16 | Expand(c >> 5 & 0x3F, 6) << 8 | Expand(c & 0x1F, 5);
}

// Weighted average of the three colour channels; alpha is set to opaque. The weights must add up
// to div, or a channel could exceed 255 and carry into its neighbour. With weights 2 and 1 over 3,
// 255 and 0 give 170.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
        out |= ((ca * wa + cb * wb + div / 2) / div) << shift;
    }
    return out;
}

void DecodeColorBlock(const uint8_t* block, bool allowTransparent, uint32_t out[16])
{
    const uint32_t c0 = Read16(block), c1 = Read16(block + 2);
    uint32_t palette[4] = {Color565(c0), Color565(c1), 0, 0};
    // The order of the two stored endpoints selects the mode, so the raw 16-bit values are
    // compared. DXT1 with c0 <= c1 has three colours plus a transparent one; formats with their
    // own alpha pass false and keep four colours.
    if (c0 > c1 || !allowTransparent) {
        palette[2] = Mix(palette[0], palette[1], 2, 1, 3);
        palette[3] = Mix(palette[0], palette[1], 1, 2, 3);
    } else {
        palette[2] = Mix(palette[0], palette[1], 1, 1, 2);
        // Zero in the alpha byte too: index 3 is transparent black in this mode.
        palette[3] = 0;
    }
    // Two bits per pixel, row by row, with the first pixel in the lowest bits; pixel 5 uses bits
    // 10 and 11.
    const uint32_t bits = Read32(block + 4);
    for (int i = 0; i < 16; ++i)
        out[i] = palette[bits >> (2 * i) & 3];
}
} // namespace

// Returns a pointer into the constant table, which stays valid and is not the caller's to free, or
// null for a format without a row.
const eFormatInfo* FindFormatInfo(eFormat format)
{
    for (const eFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

const char* FormatName(eFormat format)
{
    const eFormatInfo* info = FindFormatInfo(format);
    return info ? info->name : "UNKNOWN";
}

uint32_t RowPitch(eFormat format, uint32_t width)
{
    const eFormatInfo* info = FindFormatInfo(format);
    if (!info)
        return 0;
    // Widths round up to whole blocks, and bits per pixel * 16 / 8 is the block size in bytes.
    // DXT1 at width 5 takes 2 blocks of 8 bytes, so 16.
    if (info->compressed)
        return (width + 3) / 4 * info->bitsPerPixel * 2;
    // Rows are tightly packed with no alignment padding: R8G8B8 at width 3 is 9 bytes.
    return width * info->bitsPerPixel / 8;
}

// Counts rows of blocks for compressed formats, so it is the number of pitches to copy, not the
// height in pixels. An unknown format returns the height unchanged.
uint32_t RowCount(eFormat format, uint32_t height)
{
    const eFormatInfo* info = FindFormatInfo(format);
    return info && info->compressed ? (height + 3) / 4 : height;
}

uint32_t SurfaceBytes(eFormat format, uint32_t width, uint32_t height)
{
    return RowPitch(format, width) * RowCount(format, height);
}

// Halves both sides, holding each at 1, until both are 1. 256x64 gives 9 levels. A zero size still
// reports one level.
uint32_t FullMipCount(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

uint32_t FVFVertexSize(uint32_t fvf)
{
    uint32_t size = 0;
    switch (fvf & FVF_POSITION_MASK) {
    case FVF_XYZ: size = 12; break;
    case FVF_XYZRHW: size = 16; break;
    case FVF_XYZW: size = 16; break;
    case FVF_XYZB1: size = 16; break;
    case FVF_XYZB2: size = 20; break;
    case FVF_XYZB3: size = 24; break;
    case FVF_XYZB4: size = 28; break;
    case FVF_XYZB5: size = 32; break;
    // No recognised position means no usable vertex layout, so the result is 0 whatever the other
    // bits say.
    default: return 0;
    }
    if (fvf & FVF_NORMAL)
        size += 12;
    if (fvf & FVF_PSIZE)
        size += 4;
    if (fvf & FVF_DIFFUSE)
        size += 4;
    if (fvf & FVF_SPECULAR)
        size += 4;
    // The field can say up to 15 sets, but bits 16 to 31 hold only eight size codes. The limit of
    // 8 in the loop also keeps the shift below 32.
    const uint32_t sets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    for (uint32_t i = 0; i < sets && i < 8; ++i) {
        // Reads back the codes of FVF_TEXCOORDSIZE, which are not in size order: 0 is two floats
        // and 3 is one float.
        switch (fvf >> (16 + 2 * i) & 3) {
        case 0: size += 8; break;
        case 1: size += 12; break;
        case 2: size += 16; break;
        default: size += 4; break;
        }
    }
    return size;
}

uint32_t PrimitiveVertexCount(ePrimitiveType type, uint32_t primitiveCount)
{
    // Strips and fans add a constant, so without this check zero primitives would still ask for
    // one or two vertices.
    if (primitiveCount == 0)
        return 0;
    switch (type) {
    case PT_POINTLIST: return primitiveCount;
    case PT_LINELIST: return primitiveCount * 2;
    case PT_LINESTRIP: return primitiveCount + 1;
    case PT_TRIANGLELIST: return primitiveCount * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: return primitiveCount + 2;
    }
    return 0;
}

// Lists the same formats as the switches in DecodePixels and EncodePixels. A format added to one
// has to be added to the other two.
bool CanConvertPixels(eFormat format)
{
    switch (format) {
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A8B8G8R8:
    case FMT_X8B8G8R8:
    case FMT_R8G8B8:
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_X4R4G4B4:
    case FMT_A8:
    case FMT_L8:
    case FMT_A8L8: return true;
    default: return false;
    }
}

// Writes one A8R8G8B8 value per pixel. An unsupported format fails at the first pixel with nothing
// written, but a count of 0 returns true for any format, so use CanConvertPixels to ask about
// support.
bool DecodePixels(eFormat format, const uint8_t* s, uint32_t count, uint32_t* out)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v = 0;
        switch (format) {
        case FMT_A8R8G8B8: v = Read32(s + 4 * i); break;
        case FMT_X8R8G8B8: v = Read32(s + 4 * i) | 0xFF000000u; break;
        case FMT_A8B8G8R8:
        case FMT_X8B8G8R8: {
            const uint32_t c = Read32(s + 4 * i);
            // Swaps red and blue while alpha and green stay in place: 0x11223344 becomes
            // 0x11443322.
            v = (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF);
            if (format == FMT_X8B8G8R8)
                v |= 0xFF000000u;
            break;
        }
        case FMT_R8G8B8: v = 0xFF000000u | uint32_t(s[3 * i + 2]) << 16 | uint32_t(s[3 * i + 1]) << 8 | s[3 * i]; break;
        case FMT_R5G6B5: v = Color565(Read16(s + 2 * i)); break;
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5: {
            const uint32_t c = Read16(s + 2 * i);
            const uint32_t a = format == FMT_X1R5G5B5 || (c & 0x8000) ? 0xFF : 0;
            v = a << 24 | Expand(c >> 10 & 0x1F, 5) << 16 | Expand(c >> 5 & 0x1F, 5) << 8 | Expand(c & 0x1F, 5);
            break;
        }
        case FMT_A4R4G4B4:
        case FMT_X4R4G4B4: {
            const uint32_t c = Read16(s + 2 * i);
            const uint32_t a = format == FMT_X4R4G4B4 ? 0xFF : Expand(c >> 12, 4);
            v = a << 24 | Expand(c >> 8 & 0xF, 4) << 16 | Expand(c >> 4 & 0xF, 4) << 8 | Expand(c & 0xF, 4);
            break;
        }
        case FMT_A8: v = uint32_t(s[i]) << 24; break;
        case FMT_L8: v = 0xFF000000u | uint32_t(s[i]) * 0x010101u; break;
        case FMT_A8L8: v = uint32_t(s[2 * i + 1]) << 24 | uint32_t(s[2 * i]) * 0x010101u; break;
        default: return false;
        }
        out[i] = v;
    }
    return true;
}

bool EncodePixels(eFormat format, const uint32_t* in, uint32_t count, uint8_t* d)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = in[i];
        const uint32_t a = v >> 24, r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
        switch (format) {
        case FMT_A8R8G8B8:
        // For the X formats with 8-bit channels the source alpha lands in the unused byte.
        // DecodePixels overwrites it with 0xFF when reading.
        case FMT_X8R8G8B8: Write32(d + 4 * i, v); break;
        case FMT_A8B8G8R8:
        case FMT_X8B8G8R8: Write32(d + 4 * i, a << 24 | b << 16 | g << 8 | r); break;
        case FMT_R8G8B8:
            d[3 * i] = uint8_t(b);
            d[3 * i + 1] = uint8_t(g);
            d[3 * i + 2] = uint8_t(r);
            break;
        case FMT_R5G6B5: Write16(d + 2 * i, Shrink(r, 5) << 11 | Shrink(g, 6) << 5 | Shrink(b, 5)); break;
        case FMT_X1R5G5B5:
        case FMT_A1R5G5B5:
            // One bit of alpha: 128 and above counts as opaque, and the X variant sets the bit
            // regardless.
            Write16(d + 2 * i, (a >= 128 || format == FMT_X1R5G5B5 ? 0x8000u : 0u) | Shrink(r, 5) << 10 |
                                   Shrink(g, 5) << 5 | Shrink(b, 5));
            break;
        case FMT_A4R4G4B4:
        case FMT_X4R4G4B4:
            Write16(d + 2 * i, (format == FMT_X4R4G4B4 ? 0xFu : Shrink(a, 4)) << 12 | Shrink(r, 4) << 8 |
                                   Shrink(g, 4) << 4 | Shrink(b, 4));
            break;
        case FMT_A8: d[i] = uint8_t(a); break;
        // Luminance from the Rec. 601 weights, as image tools compute it.
        case FMT_L8: d[i] = uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000); break;
        case FMT_A8L8:
            // The weights add up to 1000 and 500 rounds to nearest, so a grey pixel keeps its
            // value: 128 encodes to 128.
            d[2 * i] = uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
            d[2 * i + 1] = uint8_t(a);
            break;
        default: return false;
        }
    }
    return true;
}

// Reads 8 bytes for DXT1 and 16 for the others, and fills 16 pixels row by row. Other formats
// return false and leave the output untouched.
bool DecodeBlock(eFormat format, const uint8_t* block, uint32_t out[16])
{
    switch (format) {
    case FMT_DXT1: DecodeColorBlock(block, true, out); return true;
    case FMT_DXT2:
    case FMT_DXT3: {
        DecodeColorBlock(block + 8, false, out);
        for (int i = 0; i < 16; ++i) {
            // Four bits per pixel, low half of the byte first, so pixel 1 is the upper half of
            // byte 0.
            const uint32_t a = block[i / 2] >> (4 * (i & 1)) & 0xF;
            out[i] = (out[i] & 0xFFFFFF) | Expand(a, 4) << 24;
        }
        return true;
    }
    case FMT_DXT4:
    case FMT_DXT5: {
        DecodeColorBlock(block + 8, false, out);
        const uint32_t a0 = block[0], a1 = block[1];
        uint32_t alpha[8] = {a0, a1};
        // As with the colours, endpoint order selects the mode: six values in between, or four
        // plus fixed 0 and 255. For 255 and 0 the first in-between value is (6 * 255 + 3) / 7 =
        // 219.
        if (a0 > a1) {
            for (uint32_t i = 1; i < 7; ++i)
                alpha[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
        } else {
            for (uint32_t i = 1; i < 5; ++i)
                alpha[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
            alpha[6] = 0;
            alpha[7] = 255;
        }
        // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so the six bytes are
        // first joined into one 48-bit number.
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i)
            bits |= uint64_t(block[2 + i]) << (8 * i);
        for (int i = 0; i < 16; ++i)
            out[i] = (out[i] & 0xFFFFFF) | alpha[bits >> (3 * i) & 7] << 24;
        return true;
    }
    default: return false;
    }
}

} // namespace Gfx
