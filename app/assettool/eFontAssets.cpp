// The "fonts" generator: the engine's bitmap fonts, rendered from DejaVu
// Sans through FreeType into both glyph formats, for the Windows-1252 codes.
//
// Faces: "Tarrine Sans" (8-bit coverage; the text styles' default face,
// kDefaultFace), its "Tarrine Sans_shadow" companions for the shadow_ex and
// highlight effects (the coverage widened and softened into a margin), and
// "Tarrine Pixel" (1-bit, rendered monochrome), and the faces the menu
// styles name: "arial" (1-bit), "arial_hq" (coverage) and "impact" (the
// bold cut, coverage). Sizes 8, 10, 12, 14 and 21 points at 96 dots per
// inch, regular and bold; the named faces come first in each style's files.
//
// File names decide the order of fonts of one size (the loader keeps name
// order), and the lookup walks that order downwards: first by style, then by
// face from the style's match. So each size lists its regular faces before
// its bold ones, and within a style the pixel, shadow and default faces in
// that order; then every face of either style is found where it is asked for.
#include "eAssetTool.h"

#include "platform/system/eCodePage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace AssetTool {

namespace {

constexpr int kDpi = 96;
constexpr int kShadowMargin = 2;
const int kSizes[] = {8, 10, 12, 14, 21};

// The character of a Windows-1252 code; 0 for controls and unassigned codes.
uint32_t UnicodeOf(int code)
{
    if (code < 32 || code == 127)
        return 0;
    return Platform::Cp1252ToUnicode(uint8_t(code));
}

// One glyph cell: advance pixels wide, the face's line height tall, ink at
// the baseline; coverage 0..255.
struct eCell
{
    int width = 0;
    std::vector<uint8_t> coverage;
};

struct eRendered
{
    int height = 0;
    eCell cells[256];
};

void Put(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i) & 0xFF);
}

bool Render(FT_Library library, const std::string& file, int size, bool mono, eRendered& out)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "assettool: FreeType cannot open '%s'\n", file.c_str());
        return false;
    }
    FT_Set_Char_Size(face, 0, size * 64, kDpi, kDpi);
    const int ascender = int(face->size->metrics.ascender >> 6);
    out.height = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    for (int code = 0; code < 256; ++code) {
        eCell& cell = out.cells[code];
        const uint32_t unicode = UnicodeOf(code);
        if (unicode == 0)
            continue;
        const FT_Int32 flags = mono ? FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME : FT_LOAD_RENDER;
        if (FT_Load_Char(face, unicode, flags) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        cell.width = std::clamp(int((slot->advance.x + 32) >> 6), 0, 255);
        cell.coverage.assign(size_t(cell.width) * out.height, 0);
        const FT_Bitmap& bitmap = slot->bitmap;
        for (int row = 0; row < int(bitmap.rows); ++row) {
            const int y = ascender - slot->bitmap_top + row;
            if (y < 0 || y >= out.height)
                continue;
            const uint8_t* line = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
            for (int column = 0; column < int(bitmap.width); ++column) {
                const int x = slot->bitmap_left + column;
                if (x < 0 || x >= cell.width)
                    continue;
                const uint8_t value = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                          ? ((line[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0)
                                          : line[column];
                cell.coverage[size_t(y) * cell.width + x] = value;
            }
        }
    }
    FT_Done_Face(face);
    return true;
}

// The 1-bit glyph file: widths, word offsets, stride, one strip.
std::string MonoGlyphs(const eRendered& font)
{
    uint16_t offsets[256] = {};
    int stride = 0;
    for (int code = 0; code < 256; ++code) {
        offsets[code] = uint16_t(stride);
        stride += (font.cells[code].width + 31) / 32;
    }
    std::vector<uint32_t> strip(size_t(stride) * font.height, 0);
    for (int code = 0; code < 256; ++code) {
        const eCell& cell = font.cells[code];
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < cell.width; ++x)
                if (cell.coverage[size_t(y) * cell.width + x] >= 128)
                    strip[size_t(y) * stride + offsets[code] + x / 32] |= 1u << (x % 32);
    }
    std::string out;
    for (const eCell& cell : font.cells)
        out += char(cell.width);
    for (uint16_t offset : offsets)
        Put(out, offset, 2);
    Put(out, uint32_t(stride), 2);
    for (uint32_t word : strip)
        Put(out, word, 4);
    return out;
}

// The 8-bit glyph file: widths, byte offsets, data size, data, margin.
std::string CoverageGlyphs(const eRendered& font, int margin)
{
    std::string data;
    uint32_t offsets[256] = {};
    for (int code = 0; code < 256; ++code) {
        offsets[code] = uint32_t(data.size());
        data.append(font.cells[code].coverage.begin(), font.cells[code].coverage.end());
    }
    std::string out;
    for (const eCell& cell : font.cells)
        out += char(cell.width);
    for (uint32_t offset : offsets)
        Put(out, offset, 4);
    Put(out, uint32_t(data.size()), 4);
    out += data;
    out += char(margin);
    return out;
}

// Each glyph grown by the margin on every side, its coverage spread by a
// box of the margin's radius and strengthened, so it shows around the ink.
eRendered Shadowed(const eRendered& font, int margin)
{
    eRendered out;
    out.height = font.height + 2 * margin;
    for (int code = 0; code < 256; ++code) {
        const eCell& cell = font.cells[code];
        eCell& grown = out.cells[code];
        if (cell.width == 0)
            continue;
        grown.width = std::min(255, cell.width + 2 * margin);
        grown.coverage.assign(size_t(grown.width) * out.height, 0);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < grown.width; ++x) {
                int sum = 0, count = 0;
                for (int dy = -margin; dy <= margin; ++dy)
                    for (int dx = -margin; dx <= margin; ++dx) {
                        const int sx = x + dx - margin, sy = y + dy - margin;
                        ++count;
                        if (sx >= 0 && sx < cell.width && sy >= 0 && sy < font.height)
                            sum += cell.coverage[size_t(sy) * cell.width + sx];
                    }
                grown.coverage[size_t(y) * grown.width + x] = uint8_t(std::min(255, 3 * sum / count));
            }
    }
    return out;
}

std::string Description(const char* kind, const char* face, int size, int height, int style,
                        const std::string& glyphs)
{
    std::string text = "{ ";
    text += kind;
    text += "\n  { name \"" + std::string(face) + "\" }\n";
    text += "  { size " + std::to_string(size) + " }\n";
    text += "  { height " + std::to_string(height) + " }\n";
    text += "  { style " + std::to_string(style) + " }\n";
    text += "  { binary_data \"/interface/font/" + glyphs + "\" }\n}\n";
    return text;
}

bool WriteFace(const std::string& gameFolder, const std::string& base, const char* kind, const char* face, int size,
               int height, int style, const std::string& glyphs)
{
    const std::string folder = "resource/interface/font/";
    return WriteFile(gameFolder, folder + base + ".glyphs", glyphs) &&
           WriteFile(gameFolder, folder + base + ".font", Description(kind, face, size, height, style, base + ".glyphs"));
}

} // namespace

bool WriteFonts(const std::string& gameFolder)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "assettool: FreeType does not start\n");
        return false;
    }
    struct eStyle
    {
        const char* file;
        const char* name;
        int bits;
    };
    const eStyle styles[] = {{TARRINE_DEJAVU_SANS, "1regular", 0}, {TARRINE_DEJAVU_SANS_BOLD, "2bold", 1}};
    bool ok = true;
    for (int size : kSizes)
        for (const eStyle& style : styles) {
            const std::string base = std::to_string(size) + "_" + style.name + "_";
            eRendered mono, smooth;
            if (!Render(library, style.file, size, true, mono) || !Render(library, style.file, size, false, smooth)) {
                ok = false;
                continue;
            }
            const eRendered shadow = Shadowed(smooth, kShadowMargin);
            // The faces the menu styles name, drawn from the same renderings;
            // "impact" is the bold cut in either style.
            eRendered heavy;
            if (!Render(library, TARRINE_DEJAVU_SANS_BOLD, size, false, heavy)) {
                ok = false;
                continue;
            }
            ok = ok &&
                 WriteFace(gameFolder, base + "0arial", "font", "arial", size, mono.height, style.bits,
                           MonoGlyphs(mono)) &&
                 WriteFace(gameFolder, base + "0arial_hq", "font_hq", "arial_hq", size, smooth.height, style.bits,
                           CoverageGlyphs(smooth, 0)) &&
                 WriteFace(gameFolder, base + "0impact", "font_hq", "impact", size, heavy.height, style.bits,
                           CoverageGlyphs(heavy, 0)) &&
                 WriteFace(gameFolder, base + "1pixel", "font", "Tarrine Pixel", size, mono.height, style.bits,
                           MonoGlyphs(mono)) &&
                 WriteFace(gameFolder, base + "2shadow", "font_hq", "Tarrine Sans_shadow", size, shadow.height,
                           style.bits, CoverageGlyphs(shadow, kShadowMargin)) &&
                 WriteFace(gameFolder, base + "3sans", "font_hq", "Tarrine Sans", size, smooth.height, style.bits,
                           CoverageGlyphs(smooth, 0));
        }
    FT_Done_FreeType(library);
    return ok;
}

} // namespace AssetTool
