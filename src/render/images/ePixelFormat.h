// Pixel layouts as the image readers and writers see them.
//
// ePixelFormat is a layout given by four channel masks, with each channel's
// shift and width derived from its mask, and switches for reading pixels out
// of a source layout. ePixelBuffer is a block of pixels in memory in one
// layout: what a locked surface offers a codec. Plain values; any thread.
#pragma once

#include "render/eSurfaceFormat.h"

#include <cstdint>

using Render::eChannelMasks;

class ePixelFormat
{
public:
    enum eSwitch : uint8_t
    {
        ConvertOnRead = 1,
        ForceAlpha = 2,       // ReadPixel gives alpha 0xFF
        ConvertFromSource = 4, // ReadPixel converts from the source layout into this one
    };

    enum eChannel
    {
        Red,
        Green,
        Blue,
        Alpha,
    };

    // The default masks: red 0xFF, green 0xFF00, blue 0xFF0000, no alpha.
    ePixelFormat() { SetMasks(eChannelMasks()); }
    explicit ePixelFormat(const eChannelMasks& masks) { SetMasks(masks); }
    // The layout of a device format (its masks from the format table).
    static ePixelFormat FromFormat(Gfx::eFormat format);
    // 32-bit ARGB: alpha in the top byte, blue in the lowest.
    static ePixelFormat ARGB();

    void SetMasks(const eChannelMasks& masks);
    const eChannelMasks& Masks() const { return m_masks; }
    uint32_t Mask(eChannel c) const;
    uint8_t Shift(eChannel c) const { return m_shift[c]; }
    uint8_t Width(eChannel c) const { return m_width[c]; }
    // Set bits of the four masks together; bytes: that rounded up to bytes.
    int BitCount() const;
    int BytesPerPixel() const { return (BitCount() + 7) / 8; }

    // Each channel widened to 8 bits from `from`, then narrowed into `to`; a
    // one-bit alpha becomes 0 or 0xFF.
    static uint32_t ConvertPixel(uint32_t value, const ePixelFormat& from, const ePixelFormat& to);

    void SetSource(const ePixelFormat* source) { m_source = source; }
    const ePixelFormat* Source() const { return m_source; }
    void SetSwitches(uint8_t switches) { m_switches = switches; }
    uint8_t Switches() const { return m_switches; }
    // The pixel value at `pixel` (`bytes` wide, little-endian) after the switches.
    uint32_t ReadPixel(const uint8_t* pixel, int bytes) const;

private:
    eChannelMasks m_masks;
    uint8_t m_shift[4] = {};
    uint8_t m_width[4] = {};
    const ePixelFormat* m_source = nullptr;
    uint8_t m_switches = 0;
};

// Pixels in memory: `height` rows of `width` pixels, `pitch` bytes apart.
struct ePixelBuffer
{
    uint8_t* data = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    Gfx::eFormat format = Gfx::FMT_A8R8G8B8;
    ePixelFormat layout = ePixelFormat::ARGB();

    uint8_t* Row(int y) const { return data + int64_t(y) * pitch; }
    uint8_t* At(int x, int y) const { return Row(y) + int64_t(x) * bytesPerPixel; }
    // The device format keeps an alpha channel (not X8R8G8B8, R5G6B5...).
    bool HasAlphaChannel() const;
};

// Stores 32-bit ARGB values into a buffer of any layout.
class ePixelWriter
{
public:
    explicit ePixelWriter(const ePixelBuffer& target);

    void Store(uint8_t* at, uint32_t argb) const
    {
        if (m_direct) {
            *reinterpret_cast<uint32_t*>(at) = argb;
            return;
        }
        StoreConverted(at, argb);
    }
    bool IsDirect() const { return m_direct; }

private:
    void StoreConverted(uint8_t* at, uint32_t argb) const;

    const ePixelBuffer& m_target;
    ePixelFormat m_argb = ePixelFormat::ARGB();
    bool m_direct = false;
};
