// The 4-byte colour and its text forms.
//
// Channels are stored blue, green, red, alpha, so the colour read as one
// little-endian word is 0xAARRGGBB. The text form is one of sixteen colour
// names or hexadecimal digits; ColorFromText also takes up to four decimal
// channel values. ColorToText returns a process-wide buffer that the next
// call overwrites (main thread). Everything else is plain value code.
#pragma once

#include <cstdint>

struct eRGBAColor
{
    uint8_t b = 0, g = 0, r = 0, a = 0;

    constexpr eRGBAColor() = default;
    constexpr eRGBAColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : b(blue), g(green), r(red), a(alpha) {}
    static constexpr eRGBAColor FromWord(uint32_t argb)
    {
        return eRGBAColor(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24));
    }
    constexpr uint32_t AsWord() const { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

    // Each channel times the factor, truncated, saturating at 255.
    void Scale(float factor);

    friend constexpr bool operator==(const eRGBAColor& x, const eRGBAColor& y) { return x.AsWord() == y.AsWord(); }

    static const eRGBAColor Black, DBlue, DGRed, DGreen, DCyan, DMagenta, DYellow, DGray, Gray, Blue, Red, Green,
        Cyan, Magenta, Yellow, White;
};

inline constexpr eRGBAColor eRGBAColor::Black = FromWord(0xFF000000);
inline constexpr eRGBAColor eRGBAColor::DBlue = FromWord(0xFF00007F);
inline constexpr eRGBAColor eRGBAColor::DGRed = FromWord(0xFF7F0000);
inline constexpr eRGBAColor eRGBAColor::DGreen = FromWord(0xFF007F00);
inline constexpr eRGBAColor eRGBAColor::DCyan = FromWord(0xFF007F7F);
inline constexpr eRGBAColor eRGBAColor::DMagenta = FromWord(0xFF7F007F);
inline constexpr eRGBAColor eRGBAColor::DYellow = FromWord(0xFF7F7F00);
inline constexpr eRGBAColor eRGBAColor::DGray = FromWord(0xFF3F3F3F);
inline constexpr eRGBAColor eRGBAColor::Gray = FromWord(0xFF7F7F7F);
inline constexpr eRGBAColor eRGBAColor::Blue = FromWord(0xFF0000F0);
inline constexpr eRGBAColor eRGBAColor::Red = FromWord(0xFFFF0000);
inline constexpr eRGBAColor eRGBAColor::Green = FromWord(0xFF00FF00);
inline constexpr eRGBAColor eRGBAColor::Cyan = FromWord(0xFF00FFFF);
inline constexpr eRGBAColor eRGBAColor::Magenta = FromWord(0xFFFF00FF);
inline constexpr eRGBAColor eRGBAColor::Yellow = FromWord(0xFFFFFF00);
inline constexpr eRGBAColor eRGBAColor::White = FromWord(0xFFFFFFFF);

// The first colour name with exactly this value, else "rrggbbaa" in lower case.
const char* ColorToText(eRGBAColor color);
// A colour name (any case), hexadecimal digits with an optional "0x", or up to
// four decimal channels; missing hexadecimal digits count 0. Null gives 0.
eRGBAColor ColorFromText(const char* text);
// Unit-bar bands: green, yellow, red by thirds.
eRGBAColor RatioToBandColor(float ratio);
// Debug ramp from green over yellow to dark red.
eRGBAColor RatioToRampColor(float ratio);
