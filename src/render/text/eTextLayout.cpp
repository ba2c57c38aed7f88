/*
 * Turns a text with inline tags into a list of drawing commands, and measures and aligns such a
 * list. Begin sets up a base style from the initial tags; Layout starts from a copy of it and
 * takes characters from NextChar, which applies the tag groups it meets on the way. Tags only
 * change the current style and mark what changed; FlushStyle writes the marked changes before the
 * next glyph, so several tags in a row lead to one font lookup. The command list is shared, so a
 * result lasts until the next Layout call.
 */
#include "render/text/eTextLayout.h"

#include "core/eAnsiCase.h"
#include "core/eRGBAColor.h"
#include "render/text/eTextDraw.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string_view>
#include <cstring>

namespace Text {

namespace {

constexpr size_t kMaxArgument = 255;

// The text argument the last e or f item read, in any text.
struct eArgument
{
    char text[kMaxArgument + 1] = {};
};
eArgument& SharedArgument()
{
    static eArgument argument;
    return argument;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The argument after an item's letter: from "(" to the next ")" or the end.
// p moves past the ")"; 'closed' tells whether one was found.
struct eSpan
{
    // Both point into the text being parsed, and end is the ")" or the terminating null. For
    // "(12)x" the span is "12" and p is left at the x.
    const char* begin = nullptr;
    const char* end = nullptr;
    bool present = false;
    bool closed = false;
};
eSpan ReadArgument(const char*& p)
{
    eSpan span;
    if (*p != '(')
        return span;
    span.present = true;
    span.begin = ++p;
    // The first ")" ends the argument, as there is no nesting. An unclosed one swallows the rest
    // of the text: "(12>ab" gives the span "12>ab", which still reads as the integer 12.
    while (*p && *p != ')')
        ++p;
    span.end = p;
    if (*p == ')') {
        span.closed = true;
        ++p;
    }
    return span;
}

int ParseInteger(const eSpan& span)
{
    if (!span.present)
        return 0;
    const char* p = span.begin;
    // from_chars knows no "0x", so it is stepped over. 0xFFFFFFFF becomes -1; a value beyond 32
    // bits leaves the 0.
    if (span.end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        uint32_t value = 0;
        std::from_chars(p + 2, span.end, value, 16);
        return int(value);
    }
    while (p < span.end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < span.end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int64_t value = 0;
    // Capped at 2^31 after each digit, so a long run of digits cannot overflow. That is one more
    // than the largest int, so that -2147483648 can still be reached; the clamp below brings a
    // positive one down to 2147483647.
    for (; p < span.end && *p >= '0' && *p <= '9'; ++p)
        value = std::min<int64_t>(value * 10 + (*p - '0'), int64_t(1) << 31);
    value = negative ? -value : value;
    return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

float ParseReal(const eSpan& span)
{
    if (!span.present)
        return 0.0f;
    const char* p = span.begin;
    while (p < span.end && IsBlank(*p))
        ++p;
    // from_chars accepts a leading minus but no plus.
    if (p < span.end && *p == '+')
        ++p;
    double value = 0.0;
    // Text that is no number leaves the 0.
    const std::from_chars_result read = std::from_chars(p, span.end, value);
    if (read.ec == std::errc::result_out_of_range) {
        // Past a double's range: a negative exponent is all but 0, else huge.
        const std::string_view number(p, size_t(read.ptr - p));
        // from_chars leaves value untouched on this error, so it is chosen here: "1e-999" becomes
        // 0 and "-1e999" the lowest double, which the last line brings into a float's range.
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : *p == '-' ? -DBL_MAX : DBL_MAX;
    }
    // "nan" is no number: it reads as a missing one.
    return std::isnan(value) ? 0.0f : float(std::clamp(value, double(-FLT_MAX), double(FLT_MAX)));
}

int16_t Clamp16(int value)
{
    return int16_t(std::clamp(value, -32768, 32767));
}

// The text argument into the shared buffer, cut at its length; without "("
// the buffer keeps what the last one read.
const char* TextArgument(const eSpan& span)
{
    // The next e or f item overwrites this text, so the callers use the result at once.
    eArgument& shared = SharedArgument();
    if (span.present) {
        const size_t length = std::min(size_t(span.end - span.begin), kMaxArgument);
        std::memcpy(shared.text, span.begin, length);
        shared.text[length] = '\0';
    }
    return shared.text;
}

int EffectByName(const char* name, int baseEffect)
{
    if (Core::AnsiEqualNoCase(name, "shadow"))
        return EffectShadow;
    if (Core::AnsiEqualNoCase(name, "disabled"))
        return EffectDisabled;
    if (Core::AnsiEqualNoCase(name, "shadow_ex"))
        return EffectShadowEx;
    if (Core::AnsiEqualNoCase(name, "highlight"))
        return EffectHighlight;
    // "<" stands for the effect of the base style. Any other unknown name, the empty one included,
    // turns the effect off.
    if (std::strcmp(name, "<") == 0)
        return baseEffect;
    return EffectNone;
}

uint32_t ScaleColour(uint32_t colour, float factor)
{
    // A missing factor arrives as 0 and counts as 0.01. The upper bound keeps the product, at most
    // 255 * 256, well within the integer conversion below.
    factor = std::clamp(factor, 0.01f, 256.0f);
    // The result is opaque whatever alpha came in. A channel of 200 times 1.5 is capped at 255,
    // and 128 becomes 192.
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float product = float(colour >> shift & 0xFF) * factor;
        result |= std::min(255u, uint32_t(product)) << shift;
    }
    return result;
}

// Initial styles carry a fixed face, so the name is interned once.
const eTag& DefaultFace()
{
    static const eTag face(kDefaultFace);
    return face;
}

} // namespace

int SaturatedAdd(int a, int64_t b)
{
    // Added in 64 bits and then clamped. b is 64 bits wide so that a caller can pass the negated
    // lowest int.
    return int(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

// ---- eStyle

void eStyle::Reset()
{
    *this = eStyle();
    // Must be set before ResolveFonts, which looks the fonts up by it.
    face = DefaultFace();
    ResolveFonts();
}

void eStyle::ResolveFonts()
{
    const uint8_t bits = uint8_t((italic ? eFont::StyleItalic : 0) | (bold ? eFont::StyleBold : 0));
    eFont* found = FindFont(size, face, bits);
    if (found != font.Get()) {
        font = found;
        changed |= ChangedFont;
    }
    // Stays null for the other effects, so leaving a layered effect is noticed as a change too.
    // FindFont falls back on another font of the size when no face has the "_shadow" name.
    eFont* companion = nullptr;
    if (effect == EffectShadowEx || effect == EffectHighlight)
        companion = FindFont(size, eTag(face.Str() + "_shadow"), bits);
    if (companion != effectFont.Get()) {
        effectFont = companion;
        changed |= ChangedEffectFont;
    }
}

int eStyle::NextTabStop(int x) const
{
    const int w = tabWidth;
    if (w == 0)
        return x;
    // A pen already on a stop moves on by a full width: with width 8, x 10 goes to 16 and x 16 to
    // 24.
    const int r = x % w;
    return SaturatedAdd(x, r != 0 ? w - r : w);
}

// ---- eCommandList

eCommandList& SharedCommands()
{
    static eCommandList list;
    return list;
}

void eCommandList::Clear()
{
    commands.clear();
    verticalAlign = 0;
    horizontalAlign = 0;
}

Point2i eCommandList::Measure(bool excludeOffsets) const
{
    // Replays the commands and takes the furthest pen positions. The advance of the last glyph
    // counts because Layout ends each list with one more pen position.
    int width = 0, height = 0;
    bool glyphs = false;
    eDrawState state;
    for (const eCommand& command : commands) {
        state.Apply(command);
        glyphs = glyphs || command.kind == CmdGlyph;
        if (command.kind != CmdPenPosition)
            continue;
        const int a = excludeOffsets ? state.x : state.x + state.offsetX;
        const int b = excludeOffsets ? state.y : state.y + state.offsetY;
        width = std::max(width, a);
        height = std::max(height, b + (state.font ? state.font->GetHeight() : 0));
    }
    // Tabs and pen moves alone give no width, but the height of their lines remains.
    if (!glyphs)
        width = 0;
    // When the pen positions lie so far up that nothing reaches below 0, one line of the last font
    // counts.
    if (height == 0 && state.font)
        height = state.font->GetHeight();
    return {width, height};
}

Point2i eCommandList::AlignOffset(const eIntRect& rect) const
{
    // Spares the measuring for the default alignment.
    if (verticalAlign == 0 && horizontalAlign == 0)
        return {0, 0};
    // Offsets shift glyphs only and must not move the aligned block.
    const Point2i size = Measure(true);
    // With room 100 and 40 used, 1 centres at 30 and 2 gives 60. A text larger than the room gets
    // a negative shift: 100 in a room of 40 centres at -30.
    const auto shift = [](int align, int room, int used) {
        return align == 1 ? (room - used) / 2 : align == 2 ? room - used : 0;
    };
    return {shift(horizontalAlign, rect.Width(), size.x), shift(verticalAlign, rect.Height(), size.y)};
}

// ---- eLayout

eLayout::eLayout() = default;

void eLayout::Begin(const char* initialTags)
{
    m_fontDirty = false;
    m_current.Reset();
    m_base.Reset();
    if (initialTags)
        ApplyTags(initialTags);
}

void eLayout::ApplyTags(const char* tags)
{
    // The tags come without their "<", as ParseTags starts inside a group. They build on the
    // present base, so repeated calls add up.
    ParseTags(tags, m_base);
    // Before the copy, so that the current style receives fonts that match the tags.
    m_base.ResolveFonts();
    m_current.Assign(m_base);
}

int eLayout::LineHeight() const
{
    return m_current.font ? m_current.font->GetHeight() : 0;
}

int eLayout::Advance(uint8_t code) const
{
    // The spacing is added after each glyph, the last one included.
    return m_current.font ? m_current.font->GetWidth(code) + m_current.spacing : 0;
}

int eLayout::NextChar(const char*& p)
{
    // A loop, since groups may follow each other directly, as in "<b><i>x". "<<" is a plain "<"
    // and opens no group.
    while (*p == '<') {
        if (p[1] == '<') {
            p += 2;
            return '<';
        }
        p = ParseTags(p + 1, m_current);
    }
    if (!*p)
        return 0;
    // Through unsigned char, so codes above 127 stay positive and 0 can only mean the end.
    return static_cast<unsigned char>(*p++);
}

const char* eLayout::ParseTags(const char* p, eStyle& style)
{
    // A closing b, i, c, e, f, p or t takes the base value, not the one before the last item. When
    // ApplyTags passes the base itself, such an item changes nothing.
    const eStyle& base = m_base;
    while (*p && *p != '>') {
        bool closing = false;
        if (*p == '/') {
            closing = true;
            ++p;
            // The group ends at its '>' whatever stands before it.
            if (!*p || *p == '>')
                break;
        }
        const char item = *p++;
        switch (item) {
        case 'b':
        case 'i': {
            uint8_t& flag = item == 'b' ? style.bold : style.italic;
            if (closing)
                flag = item == 'b' ? base.bold : base.italic;
            else if (*p == '-') {
                ++p;
                flag = 0;
            } else {
                if (*p == '+')
                    ++p;
                flag = 1;
            }
            // The lookup waits for FlushStyle, so a group that changes weight, size and face asks
            // for a font once.
            m_fontDirty = true;
            break;
        }
        case 'c': {
            uint32_t colour;
            if (closing) {
                colour = base.colour;
            } else if (*p == '*') {
                ++p;
                // Scales the current colour, so repeated items multiply.
                colour = ScaleColour(style.colour, ParseReal(ReadArgument(p)));
            } else {
                const eSpan span = ReadArgument(p);
                colour = 0xFFFFFFFFu;
                // Without a closed argument the colour is white.
                if (span.closed) {
                    const std::string text(span.begin, span.end);
                    colour = ColorFromText(text.c_str()).AsWord();
                }
            }
            if (colour != style.colour) {
                style.colour = colour;
                style.changed |= ChangedColour;
            }
            break;
        }
        case 'e': {
            const int effect = closing ? base.effect : EffectByName(TextArgument(ReadArgument(p)), base.effect);
            if (effect != style.effect) {
                style.effect = effect;
                style.changed |= ChangedEffect;
                // The effect decides whether a companion font is needed, so the fonts have to be
                // looked up again.
                m_fontDirty = true;
            }
            break;
        }
        case 'f':
            style.face = closing ? base.face : eTag(TextArgument(ReadArgument(p)));
            m_fontDirty = true;
            break;
        case 's': {
            int size = closing ? base.size : style.size;
            if ((*p == '+' || *p == '-') && p[1] == '(') {
                // Reading the sign also moves p to the "(" that ReadArgument expects. At size 10,
                // "s+(2)" gives 12, while "s(2)" gives 2.
                const bool minus = *p++ == '-';
                const int n = ParseInteger(ReadArgument(p));
                size = minus ? SaturatedAdd(size, -int64_t(n)) : SaturatedAdd(size, n);
            } else if (*p == '+' || *p == '-') {
                ++p; // a sign without "(": plus or minus 0
            } else {
                size = ParseInteger(ReadArgument(p));
            }
            style.size = size;
            m_fontDirty = true;
            break;
        }
        case 'p': style.spacing = closing ? base.spacing : Clamp16(ParseInteger(ReadArgument(p))); break;
        case 't': style.tabWidth = closing ? base.tabWidth : Clamp16(ParseInteger(ReadArgument(p))); break;
        case 'x':
        case 'y': {
            const bool horizontal = item == 'x';
            if (*p == '(') {
                // Looked at before ReadArgument moves p. "x(5)" places the pen at 5; "x(+5)" sets
                // the offset to 5, replacing one still pending.
                const bool relative = p[1] == '+' || p[1] == '-';
                const int n = ParseInteger(ReadArgument(p));
                if (relative)
                    (horizontal ? style.offsetX : style.offsetY) = n;
                else
                    (horizontal ? style.penX : style.penY) = n;
            } else if (*p == '+' || *p == '.' || *p == '-') {
                // "+" aligns to the right or bottom, "." to the centre and "-" to the left or top.
                const int align = *p == '+' ? 2 : *p == '.' ? 1 : 0;
                (horizontal ? style.horizontalAlign : style.verticalAlign) = align;
                ++p;
            }
            break;
        }
        default: break; // begins no item
        }
    }
    return *p == '>' ? p + 1 : p;
}

void eLayout::FlushStyle(eCommandList& list)
{
    // First of all, since ResolveFonts raises the two font flags tested below.
    if (m_fontDirty) {
        m_fontDirty = false;
        m_current.ResolveFonts();
    }
    // A reference, so that the reset at the end clears the style's own flags. The commands carry
    // bare font pointers, so the fonts must stay loaded for as long as the list is used.
    uint8_t& changed = m_current.changed;
    if (changed & ChangedFont)
        list.Add(CmdSetFont, reinterpret_cast<intptr_t>(m_current.font.Get()));
    if (changed & ChangedEffectFont)
        list.Add(CmdSetEffectFont, reinterpret_cast<intptr_t>(m_current.effectFont.Get()));
    if (changed & ChangedEffect)
        list.Add(CmdSetEffect, m_current.effect);
    if (changed & ChangedColour)
        list.Add(CmdSetColour, intptr_t(int32_t(m_current.colour)));
    changed = 0;
}

eCommandList& eLayout::Layout(const char* text)
{
    eCommandList& list = SharedCommands();
    list.Clear();
    m_current.Assign(m_base);
    m_fontDirty = false;
    m_current.ResolveFonts();
    // Taken when a line starts and used at its break. If a line begins with a font 10 high and
    // changes to one 20 high, the next line still starts 10 lower, and the one after it 20 lower
    // again.
    int lineHeight = LineHeight();
    m_fontDirty = true;
    eStyle& s = m_current;
    const char* p = text ? text : "";
    for (int c = NextChar(p); c != 0; c = NextChar(p)) {
        switch (c) {
        // Writes no command; the next pen position carries the move.
        case '\t': s.penX = s.NextTabStop(s.penX); break;
        case '\n':
            // Records how far the line reached, for Measure, and does so before the reset, while
            // the line's offset still applies.
            list.Add(CmdPenPosition, PackPoint(s.penX, s.penY));
            list.Add(CmdResetOffset, 0);
            s.offsetX = s.offsetY = 0;
            s.penY = SaturatedAdd(s.penY, lineHeight);
            s.penX = 0;
            lineHeight = LineHeight();
            break;
        // Back to the start of the same line, so what follows is laid over it.
        case '\r':
            list.Add(CmdPenPosition, PackPoint(s.penX, s.penY));
            list.Add(CmdResetOffset, 0);
            s.offsetX = s.offsetY = 0;
            s.penX = 0;
            break;
        default:
            // Before the pen position, so that Measure reads the new font's height there.
            FlushStyle(list);
            list.Add(CmdPenPosition, PackPoint(s.penX, s.penY));
            if (s.offsetX != 0 || s.offsetY != 0) {
                list.Add(CmdAddOffset, PackPoint(s.offsetX, s.offsetY));
                // Cleared once written, or each following glyph would add it again.
                s.offsetX = s.offsetY = 0;
            }
            // The code is stored with a sign, 200 as -56, so a reader has to cast it back to
            // uint8_t.
            list.Add(CmdGlyph, intptr_t(int8_t(uint8_t(c))));
            // Positions past 16 bits are clamped when emitted; the pen itself
            // saturates, so a very long line or a far x(n) never wraps.
            s.penX = SaturatedAdd(s.penX, Advance(uint8_t(c)));
            break;
        }
    }
    // Tags after the last glyph reach the list as well.
    FlushStyle(list);
    list.Add(CmdPenPosition, PackPoint(s.penX, s.penY));
    // Alignment holds for the whole text, so the last item that sets it decides.
    list.verticalAlign = s.verticalAlign;
    list.horizontalAlign = s.horizontalAlign;
    return list;
}

} // namespace Text
