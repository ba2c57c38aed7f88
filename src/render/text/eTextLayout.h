// Marked-up text and its layout into draw commands.
//
// Every text the engine shows may carry tag groups between '<' and '>' that
// set colour, effect, face, size, bold, italic, spacing, tab width, pen
// position and alignment; "<<" is a literal '<'. No markup is rejected:
// characters that begin no item are skipped, missing arguments read as 0.
// A layout context holds a base style (its initial tags) and the current
// style; Layout turns a text into the one shared command list, which stays
// valid until the next layout. Pen positions are clamped to 16 bits, text
// arguments cut at 255 characters, and a tab width of 0 leaves the pen
// where it is. The command list and the argument buffer are shared: one
// caller at a time, main thread only.
#pragma once

#include "core/eRectPacker.h"
#include "core/eReferenced.h"
#include "core/eTag.h"
#include "core/tPoint2.h"
#include "render/text/eTextDraw.h"
#include "render/text/eTextFont.h"

#include <algorithm>

#include <cstdint>
#include <string>
#include <vector>

class eSprite;

namespace Text {

enum eCommandKind : int32_t {
    CmdSetFont = 0,
    CmdSetEffectFont = 1,
    CmdSetColour = 2,
    CmdSetEffect = 3,
    CmdGlyph = 4,
    CmdPenPosition = 5,
    CmdAddOffset = 6,
    CmdResetOffset = 7,
};

enum eEffect : int32_t { EffectNone = 0, EffectShadow = 1, EffectDisabled = 2, EffectShadowEx = 3, EffectHighlight = 4 };

// Changed bits of a style: set when a value changed and was not yet emitted.
enum eChanged : uint8_t { ChangedColour = 0x1, ChangedEffect = 0x2, ChangedFont = 0x4, ChangedEffectFont = 0x8 };

// Fonts are held as pointers in the values of commands.
struct eCommand
{
    int32_t kind = 0;
    intptr_t value = 0;
};

// a + b held at the ends of the int range.
int SaturatedAdd(int a, int64_t b);

// Two signed 16-bit halves, each clamped into its range.
inline intptr_t PackPoint(int x, int y)
{
    const auto clamp16 = [](int v) { return uint16_t(int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v)); };
    return intptr_t(int32_t(uint32_t(clamp16(x)) | uint32_t(clamp16(y)) << 16));
}
inline Point2i UnpackPoint(intptr_t value)
{
    const uint32_t bits = uint32_t(value);
    return {int16_t(bits & 0xFFFF), int16_t(bits >> 16)};
}

// Replaying a command, inline: measuring and drawing do it for every one.
inline void eDrawState::Apply(const eCommand& command)
{
    switch (command.kind) {
    case CmdSetFont: font = reinterpret_cast<const eFont*>(command.value); break;
    case CmdSetEffectFont: effectFont = reinterpret_cast<const eFont*>(command.value); break;
    case CmdSetColour: colour = uint32_t(command.value); break;
    case CmdSetEffect: effect = int(command.value); break;
    case CmdGlyph: character = int(command.value); break;
    case CmdPenPosition: {
        const Point2i pen = UnpackPoint(command.value);
        x = pen.x;
        y = pen.y;
        break;
    }
    case CmdAddOffset: {
        // Held far past any surface but within reach of int sums.
        constexpr int kFar = 1 << 24;
        const Point2i d = UnpackPoint(command.value);
        offsetX = std::clamp(offsetX + d.x, -kFar, kFar);
        offsetY = std::clamp(offsetY + d.y, -kFar, kFar);
        break;
    }
    case CmdResetOffset: offsetX = offsetY = 0; break;
    default: break;
    }
}

struct eStyle
{
    int penX = 0;
    int penY = 0;
    int offsetX = 0;
    int offsetY = 0;
    eRefPtr<eFont> font;
    eRefPtr<eFont> effectFont;
    uint32_t colour = 0xFFFFFFFFu;
    int effect = 0;
    int character = 0;
    uint8_t changed = 0;
    int16_t tabWidth = 80;
    int16_t spacing = 1;
    eTag face;
    int size = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    int verticalAlign = 0;
    int horizontalAlign = 0;

    // The defaults (face kDefaultFace), changed bits cleared, fonts resolved.
    void Reset();
    void Assign(const eStyle& other) { *this = other; }
    // The font for size, face and style, and the "_shadow" companion for
    // effects 3 and 4; a changed font sets its bit.
    void ResolveFonts();
    int NextTabStop(int x) const;
};

class eCommandList
{
public:
    std::vector<eCommand> commands;
    int verticalAlign = 0;
    int horizontalAlign = 0;

    void Clear();
    void Add(int32_t kind, intptr_t value) { commands.push_back({kind, value}); }
    // Width and height of the laid-out text; offsets from x(+n) and y(+n)
    // count unless excluded.
    Point2i Measure(bool excludeOffsets) const;
    // Where the aligned text starts inside a rectangle of that size.
    Point2i AlignOffset(const eIntRect& rect) const;
    // Into the target sprite's surface inside the rectangle (text drawing).
    void Draw(eSprite& target, const eIntRect& rect) const;
};

// The one command list every layout fills.
eCommandList& SharedCommands();

class eLayout
{
public:
    eLayout();
    // Resets both styles and applies the initial tags, when given.
    void Begin(const char* initialTags);
    // The items of one tag group into the base style; then the base style's
    // fonts are resolved and copied to the current style.
    void ApplyTags(const char* tags);
    eCommandList& Layout(const char* text);
    eCommandList& Layout(const std::string& text) { return Layout(text.c_str()); }
    // Of the current font: 0 without one.
    int LineHeight() const;
    int Advance(uint8_t code) const;

    const eStyle& Current() const { return m_current; }
    const eStyle& Base() const { return m_base; }

private:
    // The character after any tag groups at p; p moves past it.
    int NextChar(const char*& p);
    // Items up to the next '>' into the style; returns what follows the '>'.
    const char* ParseTags(const char* p, eStyle& style);
    void FlushStyle(eCommandList& list);

    bool m_fontDirty = false;
    eStyle m_current;
    eStyle m_base;
};

} // namespace Text
