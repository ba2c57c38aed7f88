/*
 * Derives shifts and widths from channel masks and uses them to move pixel values between layouts.
 * ReadPixel fetches a value and can convert it from a source layout, while ePixelWriter goes the
 * other way, from ARGB into a buffer. Both conversions run through ConvertPixel.
 */
#include "render/images/ePixelFormat.h"

#include <bit>
#include <cstring>

ePixelFormat ePixelFormat::FromFormat(Gfx::eFormat format)
{
    return ePixelFormat(Render::GetFormatInfo(format).masks);
}

ePixelFormat ePixelFormat::ARGB()
{
    return ePixelFormat(eChannelMasks{0xFF0000, 0xFF00, 0xFF, 0xFF000000});
}

void ePixelFormat::SetMasks(const eChannelMasks& masks)
{
    m_masks = masks;
    const uint32_t all[4] = {masks.red, masks.green, masks.blue, masks.alpha};
    for (int c = 0; c < 4; ++c) {
        // An absent channel gets shift 0, because counting the trailing zeros of 0 gives 32, and
        // shifting a 32-bit value by that is undefined.
        m_shift[c] = all[c] ? uint8_t(std::countr_zero(all[c])) : 0;
        m_width[c] = uint8_t(std::popcount(all[c]));
    }
}

uint32_t ePixelFormat::Mask(eChannel c) const
{
    switch (c) {
    case Red: return m_masks.red;
    case Green: return m_masks.green;
    case Blue: return m_masks.blue;
    default: return m_masks.alpha;
    }
}

int ePixelFormat::BitCount() const
{
    return std::popcount(m_masks.All());
}

// Red 31 of a five-bit channel becomes 31 << 3 = 0xF8; the low bits are not filled. A channel the
// source lacks comes out as 0, alpha included.
uint32_t ePixelFormat::ConvertPixel(uint32_t value, const ePixelFormat& from, const ePixelFormat& to)
{
    uint32_t result = 0;
    for (int c = 0; c < 4; ++c) {
        const eChannel channel = eChannel(c);
        const uint32_t raw = (value & from.Mask(channel)) >> from.m_shift[c];
        const int fromWidth = from.m_width[c];
        // Widened (or, for channels wider than a byte, narrowed) to 8 bits.
        uint32_t eight = fromWidth <= 8 ? raw << (8 - fromWidth) : raw >> (fromWidth - 8);
        if (channel == Alpha && fromWidth == 1)
            eight = raw ? 0xFF : 0;
        const int toWidth = to.m_width[c];
        const uint32_t narrowed = toWidth <= 8 ? eight >> (8 - toWidth) : eight << (toWidth - 8);
        result |= (narrowed << to.m_shift[c]) & to.Mask(channel);
    }
    return result;
}

uint32_t ePixelFormat::ReadPixel(const uint8_t* pixel, int bytes) const
{
    uint32_t value = 0;
    // Bytes beyond the pixel's width stay zero from the initialisation above.
    std::memcpy(&value, pixel, size_t(bytes < 4 ? bytes : 4));
    if (m_switches & ForceAlpha)
        value |= 0xFF000000;
    if ((m_switches & ConvertFromSource) && m_source)
        value = ConvertPixel(value, *m_source, *this);
    return value;
}

bool ePixelBuffer::HasAlphaChannel() const
{
    return format == Gfx::FMT_A8R8G8B8 || format == Gfx::FMT_A1R5G5B5 ||
           format == Gfx::FMT_A4R4G4B4 || Render::IsCompressedFormat(format);
}

// Keeps a reference to the buffer, so the buffer must outlive the writer. A layout without alpha
// is direct as well: the alpha byte then lands in bits no channel uses.
ePixelWriter::ePixelWriter(const ePixelBuffer& target) : m_target(target)
{
    const eChannelMasks& masks = target.layout.Masks();
    m_direct = target.bytesPerPixel == 4 && masks.red == 0xFF0000 && masks.green == 0xFF00 && masks.blue == 0xFF &&
               (masks.alpha == 0xFF000000 || masks.alpha == 0);
}

void ePixelWriter::StoreConverted(uint8_t* at, uint32_t argb) const
{
    const uint32_t value = ePixelFormat::ConvertPixel(argb, m_argb, m_target.layout);
    std::memcpy(at, &value, size_t(m_target.bytesPerPixel < 4 ? m_target.bytesPerPixel : 4));
}
