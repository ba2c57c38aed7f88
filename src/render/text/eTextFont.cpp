/*
 * Reads font descriptions and their glyph files, keeps the fonts in one list ordered by size and
 * draws single glyphs into 32-bit pixels. LoadFonts creates each font by its kind and lets
 * LoadBlock take in the keywords; the raw glyph file waits in memory until the end phase, when
 * ParseGlyphs checks it and copies it into the kind's own tables. DrawGlyph locks the surface and
 * hands over to DrawGlyphPixels, which a caller with pixels already locked can call directly. The
 * drawing loops rely on the checks made in ParseGlyphs and do not repeat them. The keywords have
 * to be registered before the first description is read, and the fonts added before FindFont can
 * return one.
 */
#include "render/text/eTextFont.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "data/eSDLText.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "render/sprites/eSprite.h"
#include "render/eSurface.h"
#include "render/eSurfaceFormat.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Three lists, because "binary_data" is a word of both kinds under a different number in each.
eSDLKeyword* g_fontKeywords = nullptr;
eSDLKeyword* g_monoKeywords = nullptr;
eSDLKeyword* g_hqKeywords = nullptr;
eSDLKeyword g_fontNodes[4];
eSDLKeyword g_monoNode, g_hqNode;

struct eFontList
{
    // Plain pointers whose references are counted by hand: AddFont takes one, ReleaseFonts gives
    // it back.
    std::vector<eFont*> fonts;
    int defaultSize = Text::kInitialDefaultSize;
};
// The list is built on the first call, so it does not depend on the order in which globals of
// different source files are constructed.
eFontList& List()
{
    static eFontList list;
    return list;
}

// Ties a pushed keyword list to a scope: the pop also happens when reading throws, so the reader
// is not left with a foreign list on top. The reader must outlive the scope.
struct eKeywordScope
{
    eKeywordScope(eSDLReader& reader, eSDLKeywordList list) : m_reader(reader) { reader.PushKeywords(list); }
    ~eKeywordScope() { m_reader.PopKeywords(); }
    eSDLReader& m_reader;
};

// The keyword of a sub-block when the list knows it, else 0 (nothing read).
int32_t PeekKeyword(eSDLReader& reader, eSDLKeywordList list)
{
    // The list is pushed for this one look only, so LoadBlock can try several lists in turn on the
    // same word.
    eKeywordScope scope(reader, list);
    return reader.Peek(SDL::kKeyword) ? reader.ReadKeyword() : 0;
}

#if defined(__SSE2__)
// The rows of a glyph up to 8 (or, Wide, 16) pixels wide in blocks of
// eight: over a row of transparent pixels (as in a label's cleared
// rectangle) the colour with the coverage as alpha, else each pixel by the
// blend rule. The blocks are read and written whole, the pixels past the
// glyph keeping their value; the coverage is read past the row too (the
// data is padded).
template <bool Wide>
void DrawBlocks(uint8_t* first, int pitch, int rows, const uint8_t* cover, int stride, int count, uint32_t colour)
{
    // Registers of four pixels each: two for a block of 8, four for 16.
    constexpr int kQuads = Wide ? 4 : 2;
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(int(colour & 0x00FFFFFFu));
    // Lane masks, all ones where the pixel's index is below count. With count 5 the first mask is
    // full and the second has only its lowest lane set, for pixel 4.
    __m128i used[kQuads];
    for (int k = 0; k < kQuads; ++k)
        used[k] = _mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_set_epi32(4 * k + 3, 4 * k + 2, 4 * k + 1, 4 * k));
    for (int row = 0; row < rows; ++row, first += pitch, cover += stride) {
        uint32_t* out = reinterpret_cast<uint32_t*>(first);
        __m128i pixels[kQuads];
        __m128i alphas = zero;
        for (int k = 0; k < kQuads; ++k) {
            pixels[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + 4 * k));
            // Masked first, so that an opaque pixel past the glyph does not force the row onto the
            // slower path.
            alphas = _mm_or_si128(alphas, _mm_and_si128(pixels[k], used[k]));
        }
        // The mask is 0xFFFF only when the alpha is 0 in all lanes; a single visible pixel sends
        // the entire row through the scalar rule.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(alphas, 24), zero)) != 0xFFFF) {
            for (int i = 0; i < count; ++i)
                out[i] = eFontHQ::BlendOrSet(out[i], colour, cover[i]);
            continue;
        }
        for (int b = 0; b < kQuads / 2; ++b) {
            // Each coverage byte to the top byte of its lane, under the colour.
            const __m128i words =
                _mm_unpacklo_epi8(zero, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + 8 * b)));
            // Two unpacks with zero below move a coverage of 0x80 to 0x8000 and then to
            // 0x80000000, where the colour has had its own alpha cleared. This gives the same
            // value as BlendOrSet over a transparent pixel.
            const __m128i fresh[2] = {_mm_or_si128(rgb, _mm_unpacklo_epi16(zero, words)),
                                      _mm_or_si128(rgb, _mm_unpackhi_epi16(zero, words))};
            for (int h = 0; h < 2; ++h) {
                const int k = 2 * b + h;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * k),
                                 _mm_or_si128(_mm_and_si128(used[k], fresh[h]), _mm_andnot_si128(used[k], pixels[k])));
            }
        }
    }
}
#endif

// Little-endian and byte by byte, so p needs no alignment: 0x34, 0x12 reads as 0x1234.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p)
{
    // Widened before the shifts, as a top byte of 0x80 or more would otherwise be shifted into the
    // sign of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// ---- eFont

eSDLKeywordList eFont::Keywords()
{
    return g_fontKeywords;
}

eSDLKeywordList eFontMono::Keywords()
{
    return g_monoKeywords;
}

eSDLKeywordList eFontHQ::Keywords()
{
    return g_hqKeywords;
}

void eFont::Refuse() const
{
    RAISE_FATAL(Core::format("Can't create font from \"%1%\"") % m_path);
}

void eFont::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase == PhaseEnd) {
        // Only now is the height known for certain, whatever the keyword order.
        if (m_hasFile && !ParseGlyphs(m_file.data(), m_file.size()))
            Refuse();
        // The kind now has its own copy of the glyphs; clear alone would keep the file's memory
        // reserved.
        m_file.clear();
        m_file.shrink_to_fit();
        eResource::LoadBlock(phase, reader);
        return;
    }
    if (phase < 0) {
        eResource::LoadBlock(phase, reader);
        return;
    }
    // The kinds' own keyword first, then the font's, then the resource's.
    if (PeekKeyword(reader, KindKeywords()) != 0) {
        // The kind's list holds a single word, so any result but 0 is the glyph file's keyword and
        // its path follows.
        ReadGlyphFile(SDL::NormalisePath(reader.ReadString()));
        return;
    }
    // A word the font does not know gives 0, is still unread and goes on to the resource.
    switch (PeekKeyword(reader, g_fontKeywords)) {
    case KeyName: m_face = eTag(reader.ReadString()); break;
    case KeySize: m_size = uint8_t(reader.ReadInteger()); break;
    case KeyHeight: m_height = uint8_t(reader.ReadInteger()); break;
    case KeyStyle: m_style = uint8_t(reader.ReadInteger()); break;
    default: eResource::LoadBlock(phase, reader); break;
    }
}

void eFont::ReadGlyphFile(const std::string& path)
{
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_READ | IO::STREAM_THROW);
    if (!stream)
        RAISE_FATAL(Core::format("File not found - %1%") % path);
    m_file.assign(size_t(stream->Size()), 0);
    stream->Read(m_file.data(), m_file.size());
    if (stream->HasError())
        RAISE_FATAL(Core::format("Can't read \"%1%\"") % path);
    // Set even for an empty file, which ParseGlyphs then refuses by its size. Without a glyph file
    // the check is skipped, all widths stay 0 and the font draws nothing.
    m_hasFile = true;
}

void eFont::DrawGlyph(const Point2i& position, uint8_t code, uint32_t colour, eSprite& target,
                      const eIntRect& clip) const
{
    eSurface* surface = target.GetSurface();
    if (!surface)
        return;
    // Nothing is locked for a glyph wholly outside the clip.
    const int margin = Margin();
    // A quick bound that may be too large, since the margin is not taken off the right and bottom.
    // With clip.left 100, position 5, margin 2 and width 10 it spans 103 to 115, while the image
    // ends at 113. DrawGlyphPixels clips exactly.
    const eIntRect glyph{clip.left + position.x - margin, clip.top + position.y - margin,
                         clip.left + position.x + m_widths[code], clip.top + position.y + m_height};
    if (clip.right < glyph.left || glyph.right < clip.left || clip.bottom < glyph.top || glyph.bottom < clip.top)
        return;
    Text::ePixels pixels;
    if (!Text::LockPixels(*surface, pixels))
        return;
    DrawGlyphPixels(position, code, colour, pixels, clip);
    surface->Unlock();
}

// ---- eFontMono


bool eFontMono::ParseGlyphs(const uint8_t* bytes, size_t size)
{
    // 256 width bytes, 256 two-byte offsets and the two-byte stride, 770 bytes in all; the strip
    // follows.
    constexpr size_t kHeader = 256 + 512 + 2;
    if (size < kHeader || m_height == 0)
        return false;
    const uint16_t stride = U16(bytes + 768);
    // The size must match exactly: height 10 and stride 20 make 200 words, so the file has 770 +
    // 800 = 1570 bytes.
    const size_t words = size_t(m_height) * stride;
    if (size != kHeader + words * 4)
        return false;
    // All glyphs are checked before the first member is written, which keeps the font unchanged on
    // failure.
    for (int code = 0; code < 256; ++code) {
        const uint8_t width = bytes[code];
        // Offsets count words of 32 pixels. With stride 2 a row has 64 pixels, so offset 1 allows
        // a width of 32 but not 33.
        const uint16_t offset = U16(bytes + 256 + code * 2);
        // Every pixel of a glyph row must lie inside its strip row.
        if (width != 0 && size_t(offset) * 32 + width > size_t(stride) * 32)
            return false;
    }
    std::memcpy(m_widths, bytes, 256);
    for (int code = 0; code < 256; ++code)
        m_offsets[code] = U16(bytes + 256 + code * 2);
    m_stride = stride;
    m_strip.resize(words);
    // The strip starts at byte 770, no multiple of four, so its words are put together from bytes
    // rather than read in place.
    for (size_t i = 0; i < words; ++i)
        m_strip[i] = U32(bytes + kHeader + i * 4);
    return true;
}

void eFontMono::DrawGlyphPixels(const Point2i& position, uint8_t code, uint32_t colour, const Text::ePixels& target,
                                const eIntRect& clip) const
{
    // The offset of a glyph of width 0 was not checked by ParseGlyphs, so it must not be used.
    const int width = m_widths[code];
    if (width == 0 || m_strip.empty())
        return;
    // The corner before clipping. Rows and bits are counted from it, so a glyph cut on the left or
    // top still shows its right part.
    const int x0 = clip.left + position.x, y0 = clip.top + position.y;
    const eIntRect drawn = ClipGlyph({x0, y0, x0 + width, y0 + m_height}, clip, target);
    if (drawn.IsEmpty())
        return;
    for (int y = drawn.top; y < drawn.bottom; ++y) {
        const uint32_t* row = m_strip.data() + size_t(y - y0) * m_stride + m_offsets[code];
        uint32_t* out = reinterpret_cast<uint32_t*>(target.data + ptrdiff_t(y) * target.pitch);
        for (int x = drawn.left; x < drawn.right; ++x) {
            // The lowest bit is the leftmost pixel: pixel 37 is bit 5 of word 1. Clear bits leave
            // the target as it was.
            const int bit = x - x0;
            if (row[bit >> 5] >> (bit & 31) & 1u)
                out[x] = colour;
        }
    }
}

// ---- eFontHQ


bool eFontHQ::ParseGlyphs(const uint8_t* bytes, size_t size)
{
    // 256 width bytes, 256 four-byte offsets and the four-byte data size. One margin byte comes
    // after the coverage, so 1000 coverage bytes make a file of 1284 + 1000 + 1 = 2285.
    constexpr size_t kHeader = 256 + 1024 + 4;
    if (size < kHeader + 1)
        return false;
    const uint32_t dataSize = U32(bytes + 1280);
    if (size != kHeader + size_t(dataSize) + 1)
        return false;
    for (int code = 0; code < 256; ++code) {
        // In 64 bits, so that an offset close to the 32-bit limit cannot wrap round and pass.
        // Glyphs without cells are not checked, and DrawGlyphPixels returns before using their
        // offsets.
        const uint64_t cells = uint64_t(bytes[code]) * m_height;
        if (cells != 0 && U32(bytes + 256 + code * 4) + cells > dataSize)
            return false;
    }
    std::memcpy(m_widths, bytes, 256);
    for (int code = 0; code < 256; ++code)
        m_offsets[code] = U32(bytes + 256 + code * 4);
    // The 16 zeros added below cover the widest load in DrawBlocks: it starts on one of the
    // glyph's own values and so reaches at most 15 bytes past the data.
    m_data.assign(bytes + kHeader, bytes + kHeader + dataSize);
    // Rows are read in blocks, a little past a glyph's last coverage value.
    m_data.resize(m_data.size() + 16, 0);
    m_margin = bytes[kHeader + dataSize];
    return true;
}

uint32_t eFontHQ::BlendPixel(uint32_t target, uint32_t colour, uint8_t a)
{
    // The same rule as in BlendOrSet, so a direct caller does not mix in the colour of an
    // invisible pixel.
    if ((target >> 24) == 0)
        return (colour & 0x00FFFFFFu) | uint32_t(a) << 24;
    const float k = float(a) / 255.0f;
    // The alphas are added and capped: 128 under a coverage of 200 gives 255. The alpha of the
    // colour itself plays no part.
    uint32_t result = std::min<uint32_t>(255, a + (target >> 24)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        // Both shares are cut to whole numbers before the sum: colour 200 over target 100 at
        // coverage 128 gives 100 + 49 = 149. Coverage 0 leaves the target's channels unchanged.
        const uint32_t c = std::min(255u, uint32_t(float(colour >> shift & 0xFF) * k));
        const uint32_t t = std::min(255u, uint32_t(float(target >> shift & 0xFF) * (1.0f - k)));
        result |= std::min(255u, c + t) << shift;
    }
    return result;
}

void eFontHQ::DrawGlyphPixels(const Point2i& position, uint8_t code, uint32_t colour, const Text::ePixels& target,
                              const eIntRect& clip) const
{
    const int width = m_widths[code];
    if (width == 0 || m_height == 0)
        return;
    // The image starts left of and above the pen by the margin.
    const int x0 = clip.left + position.x - m_margin, y0 = clip.top + position.y - m_margin;
    const eIntRect drawn = ClipGlyph({x0, y0, x0 + width, y0 + m_height}, clip, target);
    if (drawn.IsEmpty())
        return;
    // The columns cut on the left are skipped here once, so the loops below count from the first
    // visible one.
    const uint8_t* glyph = m_data.data() + m_offsets[code] + (drawn.left - x0);
    const int n = drawn.Width();
#if defined(__SSE2__)
    // Up to two blocks of eight pixels a row at once, where the blocks stay
    // inside the surface's rows.
    uint8_t* first = target.data + ptrdiff_t(drawn.top) * target.pitch + ptrdiff_t(drawn.left) * 4;
    // Coverage rows lie a full glyph width apart, also when fewer than that many pixels are drawn.
    const uint8_t* cover = glyph + size_t(drawn.top - y0) * width;
    // On a surface 100 wide, a 6 pixel part at x 94 fails this test, because its block would end
    // at 102; at x 92 it passes.
    if (n <= 8 && drawn.left + 8 <= target.width) {
        DrawBlocks<false>(first, target.pitch, drawn.Height(), cover, width, n, colour);
        return;
    }
    if (n <= 16 && drawn.left + 16 <= target.width) {
        DrawBlocks<true>(first, target.pitch, drawn.Height(), cover, width, n, colour);
        return;
    }
#endif
    // Takes wide glyphs, those too near the right edge for a block, and builds without SSE2, by
    // the same rule per pixel.
    for (int y = drawn.top; y < drawn.bottom; ++y) {
        const uint8_t* cover = glyph + size_t(y - y0) * width;
        uint32_t* out = reinterpret_cast<uint32_t*>(target.data + ptrdiff_t(y) * target.pitch) + drawn.left;
        for (int i = 0; i < n; ++i)
            out[i] = BlendOrSet(out[i], colour, cover[i]);
    }
}

// ---- the font list

namespace Text {

eFont* CreateFont(eSDLReader& reader)
{
    const std::string kind = reader.ReadIdentifier(true);
    if (kind == "font")
        return new eFontMono();
    if (kind == "font_hq")
        return new eFontHQ();
    return nullptr;
}

void LoadFonts()
{
    for (IO::eFileFinder finder("/interface/font/", ".font"); finder.IsFound(); finder.Next()) {
        const std::string path = finder.GetName();
        eSDLReader reader(path);
        reader.ReadBlockStart();
        // Held so that a font whose description fails (a trapped fatal error) goes too.
        const eRefPtr<eFont> font = eRefPtr<eFont>::Adopt(CreateFont(reader));
        if (!font)
            RAISE_FATAL(Core::format("Can't create font from \"%1%\"") % path);
        // Needed before Load, since Refuse names this path.
        font->SetPath(path);
        font->Load(reader);
        // The list takes its own reference, so the font outlives the one held by this pass of the
        // loop.
        AddFont(font.Get());
        reader.ReadBlockEnd();
    }
    if (List().fonts.empty())
        RAISE_FATAL("No fonts found in /interface/font");
}

void AddFont(eFont* font)
{
    std::vector<eFont*>& fonts = List().fonts;
    size_t at = fonts.size();
    for (size_t i = 0; i < fonts.size(); ++i) {
        // Finds the first larger font, which puts equal sizes behind those already there: 10 added
        // to 8, 10, 10, 12 goes to index 3.
        const int previous = i == 0 ? 0 : fonts[i - 1]->GetSize();
        if (font->GetSize() >= previous && font->GetSize() < fonts[i]->GetSize()) {
            at = i;
            break;
        }
    }
    font->AddRef();
    fonts.insert(fonts.begin() + std::ptrdiff_t(at), font);
}

void ReleaseFonts()
{
    // Swapped out first, so the list is already empty while the fonts are released. The default
    // size is kept.
    std::vector<eFont*> fonts;
    fonts.swap(List().fonts);
    for (eFont* font : fonts)
        font->Release();
}

const std::vector<eFont*>& Fonts()
{
    return List().fonts;
}

eFont* FindFont(int size, const eTag& face, uint8_t style)
{
    const std::vector<eFont*>& fonts = List().fonts;
    if (fonts.empty())
        return nullptr;
    if (size <= 0)
        size = List().defaultSize;
    const size_t n = fonts.size();
    // Ends on the last font not larger than the size asked for: among 8, 10, 10, 12 a size of 11
    // gives index 2, and 20 gives index 3.
    size_t c = 0;
    while (c + 1 < n && size >= fonts[c + 1]->GetSize())
        ++c;
    const int chosen = fonts[c]->GetSize();
    // Below every size the smallest is taken, and from its last font too, so
    // that the style and face searches see all of its fonts.
    while (size < chosen && c + 1 < n && fonts[c + 1]->GetSize() == chosen)
        ++c;
    // Runs back through the fonts of the chosen size, so the last one loaded with this style wins;
    // without a match c stays.
    for (size_t i = c + 1; i-- > 0 && fonts[i]->GetSize() == chosen;)
        if (fonts[i]->GetStyle() == style) {
            c = i;
            break;
        }
    // Starts at the style's choice, which is kept if its face fits too. A face match is taken
    // whatever its style; without one the style's choice stands.
    if (!face.IsEmpty())
        for (size_t i = c + 1; i-- > 0 && fonts[i]->GetSize() == chosen;)
            if (fonts[i]->GetFace() == face) {
                c = i;
                break;
            }
    return fonts[c];
}

int DefaultFontSize()
{
    return List().defaultSize;
}

void SetDefaultFontSize(int size)
{
    // Counts from the next lookup on; a style keeps the font it has until it is resolved again.
    List().defaultSize = size;
}

void RegisterFontKeywords()
{
    // The numbers given here are the cases of LoadBlock's switch; a new word needs both, and a
    // node of its own.
    eSDLKeyword::Register(g_fontNodes[0], g_fontKeywords, "name", eFont::KeyName);
    eSDLKeyword::Register(g_fontNodes[1], g_fontKeywords, "size", eFont::KeySize);
    eSDLKeyword::Register(g_fontNodes[2], g_fontKeywords, "height", eFont::KeyHeight);
    eSDLKeyword::Register(g_fontNodes[3], g_fontKeywords, "style", eFont::KeyStyle);
    eSDLKeyword::Register(g_monoNode, g_monoKeywords, "binary_data", eFontMono::KeyBinaryData);
    eSDLKeyword::Register(g_hqNode, g_hqKeywords, "binary_data", eFontHQ::KeyBinaryData);
}

void ReleaseFontKeywords()
{
    eSDLKeyword::Release(g_fontKeywords);
    eSDLKeyword::Release(g_monoKeywords);
    eSDLKeyword::Release(g_hqKeywords);
}

} // namespace Text

bool Text::LockPixels(eSurface& surface, ePixels& pixels, const eIntRect* written)
{
    if (!(written ? surface.LockRect(*written) : surface.Lock()))
        return false;
    // From here on each failure unlocks first, so a caller that gets false must not unlock. Only
    // the depth is tested, not the order of the channels.
    if (Render::GetFormatInfo(surface.GetFormat()).bits != 32) {
        surface.Unlock();
        return false;
    }
    pixels = {surface.GetData(), surface.GetPitch(), surface.GetWidth(), surface.GetHeight()};
    if (!pixels.data) {
        surface.Unlock();
        return false;
    }
    return true;
}
