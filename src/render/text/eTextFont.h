// The engine's own bitmap fonts: every text is drawn with them, never with
// the system's fonts.
//
// A font is described by a ".font" file under "/interface/font/" (a block
// "font" for 1-bit glyphs drawn in a solid colour, "font_hq" for 8-bit
// coverage blended over the target) that names a binary glyph file. The
// glyph file is checked against the whole description once every keyword is
// read: widths, offsets, stride and data size must fit the file and the
// height, else the font is refused with "Can't create font from \"...\"".
// All fonts are loaded once at start-up into one list ordered by size, which
// holds one reference to each; FindFont picks by size, style and face.
// DrawGlyph writes 32-bit pixels of the target sprite's surface, clipped to
// the clip rectangle and to the surface. Main thread only.
#pragma once

#include "core/eRectPacker.h"
#include "core/eTag.h"
#include "core/tPoint2.h"
#include "io/resource/eResource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class eSDLReader;
class eSprite;
class eSurface;

namespace Text {

// The face the shipped fonts carry and every text style starts with; its
// effect companions are this name followed by "_shadow".
inline constexpr const char* kDefaultFace = "Tarrine Sans";
// The size a lookup of 0 or less asks for.
inline constexpr int kInitialDefaultSize = 8;

// 32-bit pixels a glyph is drawn into: data at (0, 0), pitch in bytes.
struct ePixels
{
    uint8_t* data = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
};

// Locks the surface and gives its 32-bit pixels; false (nothing locked) for
// a surface without pixels or of another depth. The caller unlocks. With a
// rectangle, only pixels inside it may change (the device takes back just
// that part).
bool LockPixels(eSurface& surface, ePixels& pixels, const eIntRect* written = nullptr);

} // namespace Text

class eFont : public eResource
{
public:
    static constexpr int KeyName = 339;
    static constexpr int KeySize = 340;
    static constexpr int KeyHeight = 341;
    static constexpr int KeyStyle = 342;

    static constexpr uint8_t StyleBold = 1;
    static constexpr uint8_t StyleItalic = 2;

    ~eFont() override = default;

    // Phase 0: "binary_data", "name", "size", "height", "style", then the resource's own
    // keywords; the end phase checks the glyph data against the description.
    void LoadBlock(int phase, eSDLReader& reader) override;

    // The glyph of the code with its top-left corner at clip's corner plus
    // the position; drawn only inside the clip (and the surface).
    void DrawGlyph(const Point2i& position, uint8_t code, uint32_t colour, eSprite& target,
                   const eIntRect& clip) const;
    // The same into pixels already at hand (the surface locked by the caller).
    virtual void DrawGlyphPixels(const Point2i& position, uint8_t code, uint32_t colour, const Text::ePixels& target,
                                 const eIntRect& clip) const = 0;

    // The glyph file's bytes as read at "binary_data" (checked later).
    // False, data untouched, when they do not fit the height.
    virtual bool ParseGlyphs(const uint8_t* bytes, size_t size) = 0;

    const eTag& GetFace() const { return m_face; }
    uint8_t GetStyle() const { return m_style; }
    int GetHeight() const { return m_height; }
    int GetSize() const { return m_size; }
    int GetWidth(uint8_t code) const { return m_widths[code]; }
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }

    // Description fields, for tests and the fuzz target.
    void SetHeight(int height) { m_height = uint8_t(height); }
    void SetSize(int size) { m_size = uint8_t(size); }
    void SetStyle(uint8_t style) { m_style = style; }
    void SetFace(const eTag& face) { m_face = face; }

    // The description's words; each kind has its own list for its glyph file.
    static eSDLKeywordList Keywords();

protected:
    eFont() = default;
    // The glyph rectangle's part to draw (inside the clip and the pixels),
    // or an empty one; drawing it needs no test per pixel.
    static eIntRect ClipGlyph(const eIntRect& glyph, const eIntRect& clip, const Text::ePixels& target)
    {
        if (clip.right < glyph.left || glyph.right < clip.left || clip.bottom < glyph.top || glyph.bottom < clip.top)
            return {};
        // A clip reaching past the surface never lets a pixel land outside it.
        return Intersection(glyph, Intersection(clip, {0, 0, target.width, target.height}));
    }
    [[noreturn]] void Refuse() const;
    // The whole file, kept until the end of the description.
    void ReadGlyphFile(const std::string& path);
    // How far the glyph images reach left of and above the pen.
    virtual int Margin() const { return 0; }
    // The kind's own list, tried before the font's: its one word names the glyph file.
    virtual eSDLKeywordList KindKeywords() const = 0;

    eTag m_face;
    uint8_t m_style = 0;
    uint8_t m_widths[256] = {};
    uint8_t m_height = 0;
    uint8_t m_size = 0;
    std::string m_path;
    std::vector<uint8_t> m_file;
    bool m_hasFile = false;
};

// 1-bit glyphs in one strip of `height` rows, each row `stride` words.
class eFontMono final : public eFont
{
public:
    static constexpr int KeyBinaryData = 365;
    static eSDLKeywordList Keywords();
    void DrawGlyphPixels(const Point2i& position, uint8_t code, uint32_t colour, const Text::ePixels& target,
                         const eIntRect& clip) const override;
    bool ParseGlyphs(const uint8_t* bytes, size_t size) override;

private:
    eSDLKeywordList KindKeywords() const override { return Keywords(); }

    uint16_t m_offsets[256] = {};
    uint16_t m_stride = 0;
    std::vector<uint32_t> m_strip;
};

// 8-bit coverage glyphs with a margin on their left and top.
class eFontHQ final : public eFont
{
public:
    static constexpr int KeyBinaryData = 387;
    static eSDLKeywordList Keywords();
    void DrawGlyphPixels(const Point2i& position, uint8_t code, uint32_t colour, const Text::ePixels& target,
                         const eIntRect& clip) const override;
    bool ParseGlyphs(const uint8_t* bytes, size_t size) override;
    int Margin() const override { return m_margin; }

    // One pixel of coverage a over the target pixel.
    static uint32_t BlendPixel(uint32_t target, uint32_t colour, uint8_t a);

    // The rule of DrawGlyph: over a transparent pixel the colour with the
    // coverage as alpha, else the blend.
    static uint32_t BlendOrSet(uint32_t target, uint32_t colour, uint8_t a)
    {
        return (target >> 24) == 0 ? (colour & 0x00FFFFFFu) | uint32_t(a) << 24 : BlendPixel(target, colour, a);
    }

private:
    eSDLKeywordList KindKeywords() const override { return Keywords(); }

    uint32_t m_offsets[256] = {};
    std::vector<uint8_t> m_data;
    uint8_t m_margin = 0;
};

namespace Text {

// Every ".font" under "/interface/font/", in name order; none is the fatal
// "No fonts found in /interface/font".
void LoadFonts();
// A new font of the kind the reader's identifier names, or null.
eFont* CreateFont(eSDLReader& reader);
// Into the list, ascending by size, equal sizes in load order; one reference.
void AddFont(eFont* font);
void ReleaseFonts();
const std::vector<eFont*>& Fonts();
// By size (0 or less: the default size), then style, then face; null only
// when no font is loaded.
eFont* FindFont(int size, const eTag& face, uint8_t style);
int DefaultFontSize();
void SetDefaultFontSize(int size);

// The font description keywords (start-up table).
void RegisterFontKeywords();
void ReleaseFontKeywords();

} // namespace Text
