/*
 * Answers questions about device formats from one constant table. A lookup walks the rows and
 * returns a reference to static data, with a shared unknown entry as the fallback, so callers may
 * keep the result and need no null check. The compressed test compares against the five DXT values
 * and does not read the table's flags, so the two must be kept in step.
 */
#include "render/eSurfaceFormat.h"

namespace Render {

namespace {

using namespace Gfx;

// Used by the depth, float and DXT rows, which have no plain integer colour channels to describe,
// and by the unknown entry.
constexpr eChannelMasks kDefault{};

struct eEntry
{
    eFormat format;
    eFormatInfo info;
};

// Surface flag bits: the low nibble is the format class, 0x400 compressed.
const eEntry kFormats[] = {
    {FMT_A8R8G8B8, {"A8R8G8B8", 1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}},
    {FMT_X8R8G8B8, {"X8R8G8B8", 4, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}},
    {FMT_R5G6B5, {"R5G6B5", 4, 16, {0xF800, 0x7E0, 0x1F, 0}}},
    {FMT_X1R5G5B5, {"X1R5G5B5", 0, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}}},
    {FMT_A1R5G5B5, {"A1R5G5B5", 1, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}}},
    {FMT_A4R4G4B4, {"A4R4G4B4", 2, 16, {0xF00, 0xF0, 0xF, 0xF000}}},
    {FMT_D16_LOCKABLE, {"D16_LOCKABLE", 0, 16, kDefault}},
    {FMT_D32, {"D32", 0, 32, kDefault}},
    {FMT_D15S1, {"D15S1", 2, 16, kDefault}},
    {FMT_D24S8, {"D24S8", 2, 32, kDefault}},
    {FMT_D24X8, {"D24X8", 1, 32, kDefault}},
    {FMT_D16, {"D16", 1, 16, kDefault}},
    {FMT_R16F, {"R16F", 4, 16, kDefault}},
    {FMT_R32F, {"R32F", 4, 32, kDefault}},
    {FMT_DXT1, {"DXT1", 0x400, 4, kDefault}},
    {FMT_DXT2, {"DXT2", 0x400, 8, kDefault}},
    {FMT_DXT3, {"DXT3", 0x400, 8, kDefault}},
    {FMT_DXT4, {"DXT4", 0x400, 8, kDefault}},
    {FMT_DXT5, {"DXT5", 0x400, 8, kDefault}},
};

const eFormatInfo kUnknown{"UNKNOWN", 0, 0, kDefault};

} // namespace

const eFormatInfo& GetFormatInfo(Gfx::eFormat format)
{
    for (const eEntry& entry : kFormats)
        if (entry.format == format)
            return entry.info;
    return kUnknown;
}

bool IsCompressedFormat(Gfx::eFormat format)
{
    return format == FMT_DXT1 || format == FMT_DXT2 || format == FMT_DXT3 || format == FMT_DXT4 ||
           format == FMT_DXT5;
}

} // namespace Render
