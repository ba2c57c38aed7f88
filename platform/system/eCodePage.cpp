/*
 * Converts between Windows-1252 bytes and UTF-8 through Unicode code points. The two sets agree
 * outside 0x80..0x9F, so one 32-entry table serves both directions: Cp1252ToUnicode indexes it and
 * ByteOf searches it. Zero in the table means unassigned, and both converters must tell that zero
 * from a real NUL character.
 */
#include "platform/system/eCodePage.h"

namespace Platform {

namespace {
// The characters of 0x80..0x9F; 0 where the code page has none.
constexpr uint16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Has no four-byte form: its one caller passes nothing above 0x2122, the largest table value.
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The byte of a character, or 0 when the code page has none.
uint8_t ByteOf(uint32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c < 0x100))
        return uint8_t(c);
    for (int i = 0; i < 32; ++i) {
        // An empty slot matches its own number, so 0x81 survives a round trip, while U+0080 finds
        // its slot taken by 0x20AC and yields 0.
        if (kHighControls[i] == c || (kHighControls[i] == 0 && c == uint32_t(0x80 + i)))
            return uint8_t(0x80 + i);
    }
    return 0;
}
} // namespace

uint32_t Cp1252ToUnicode(uint8_t code)
{
    return code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80] : code;
}

std::string Cp1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const uint8_t code = uint8_t(ch);
        const uint32_t c = Cp1252ToUnicode(code);
        AppendUtf8(out, c != 0 || code == 0 ? c : code);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        // 0: a byte that cannot start a sequence.
        const size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
        uint32_t c = lead;
        // A sequence cut off by the end of the text counts as malformed, which keeps the loop
        // below inside the text.
        bool wellFormed = length == 1 || (length > 1 && i + length <= text.size());
        if (length > 1 && wellFormed) {
            // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
            // 4.
            c = lead & (0x7F >> length);
            for (size_t k = 1; k < length && wellFormed; ++k) {
                const uint8_t next = uint8_t(text[i + k]);
                wellFormed = (next & 0xC0) == 0x80;
                c = c << 6 | (next & 0x3F);
            }
            // Overlong forms, surrogates and values beyond the last character start nothing.
            wellFormed = wellFormed && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                         !(c >= 0xD800 && c < 0xE000);
        }
        if (!wellFormed) {
            out += char(lead);
            // Steps one byte only, so the bytes after a bad lead are decoded afresh: E2 41 gives
            // E2, then 'A'.
            ++i;
            continue;
        }
        const uint8_t byte = ByteOf(c);
        out += byte != 0 || c == 0 ? char(byte) : '?';
        i += length;
    }
    return out;
}

} // namespace Platform
