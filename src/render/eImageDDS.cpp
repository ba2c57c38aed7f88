// DDS textures: the header and mip chain are read by the engine; compressed
// (DXT1 to DXT5) and masked uncompressed pixels are decoded by it as well.
#include "render/eImageDDS.h"

#include "render/eImage.h"
#include "render/eImageBytes.h"

#include "core/eErrors.h"
#include "platform/gfx/eGfxFormats.h"
#include "io/eIOStream.h"

#include <algorithm>

namespace Bitmap {

namespace DDS {

using namespace Bytes;

// Offsets count from the byte after the four-byte magic, and bytes 28 to 71 are skipped. Nothing
// is validated here; ReadInfo checks the size field afterwards.
void eHeader::Parse(const uint8_t b[kHeaderSize])
{
    size = Get32(b);
    flags = Get32(b + 4);
    height = Get32(b + 8);
    width = Get32(b + 12);
    pitchOrLinearSize = Get32(b + 16);
    depth = Get32(b + 20);
    mipMapCount = Get32(b + 24);
    pixelSize = Get32(b + 72);
    pixelFlags = Get32(b + 76);
    fourCC = Get32(b + 80);
    bitCount = Get32(b + 84);
    redMask = Get32(b + 88);
    greenMask = Get32(b + 92);
    blueMask = Get32(b + 96);
    alphaMask = Get32(b + 100);
    caps = Get32(b + 104);
    caps2 = Get32(b + 108);
    caps3 = Get32(b + 112);
    caps4 = Get32(b + 116);
}

// Compressed rows are rows of 4x4 blocks, so width 5 takes two blocks. Uncompressed rows are
// padded to four bytes: width 5 at 24 bits is 15 bytes, rounded up to 16. The products are formed
// in 64 bits so that a large width does not wrap.
uint64_t RowBytes(Gfx::eFormat format, uint32_t bitCount, uint32_t width)
{
    if (Render::IsCompressedFormat(format))
        return uint64_t(std::max(1u, (width + 3) / 4)) * Render::CompressedBlockBytes(format);
    return (uint64_t(width) * bitCount / 8 + 3) / 4 * 4;
}

// For compressed formats the height counts in block rows, at least one: height 6 makes two.
uint64_t LevelBytes(Gfx::eFormat format, uint32_t bitCount, uint32_t width, uint32_t height)
{
    if (Render::IsCompressedFormat(format))
        return RowBytes(format, bitCount, width) * std::max(1u, (height + 3) / 4);
    return RowBytes(format, bitCount, width) * height;
}

} // namespace DDS

namespace {

using namespace Bytes;

class eImageDDS final : public eImage
{
public:
    Point2i GetSize() const override { return {int(m_header.width), int(m_header.height)}; }
    void ReadInfo() override;
    void LoadToSurface(const ePixelBuffer& target, const eIntRect& rect) override;
    bool StoreFromDC(const eDeviceBitmap&, const eIntRect&, const ePixelFormat*) override
    {
        Fatal("Store is not implemented for DDS image format");
    }
    void Store(const ePixelBuffer&, const eIntRect&, const ePixelFormat*) override
    {
        Fatal("Store is not implemented for DDS image format");
    }
    bool CanMakeTexture() const override { return true; }

private:
    Gfx::eFormat Format() const;

    DDS::eHeader m_header;
};

// Each length test comes before its read, so a short file ends in a message that names the
// resource as the problem. The stream is left just past the header.
void eImageDDS::ReadInfo()
{
    uint8_t magic[4] = {};
    if (m_stream->Remaining() < sizeof magic)
        Fatal("Resource '%1%' is not a DDS image");
    ReadExact(magic, sizeof magic);
    if (Get32(magic) != DDS::kMagic)
        Fatal("Resource '%1%' is not a DDS image");
    uint8_t header[DDS::kHeaderSize];
    if (m_stream->Remaining() < sizeof header)
        Fatal("Resource '%1%' is not a valid DDS image");
    ReadExact(header, sizeof header);
    m_header.Parse(header);
    if (m_header.size != DDS::kHeaderSize)
        Fatal("Resource '%1%' is not a valid DDS image");
    CheckSize(m_header.width, m_header.height);
    // Set for every DDS file, whatever its pixel flags say; LoadToSurface fills in opaque alpha
    // where the flags declare none.
    m_hasAlpha = true;
}

Gfx::eFormat eImageDDS::Format() const
{
    // A four-character code serves directly as the format number. Without one the format is 0 and
    // the channel masks describe the pixels.
    return Gfx::eFormat((m_header.pixelFlags & DDS::kPixelFourCC) ? m_header.fourCC : 0);
}

void eImageDDS::LoadToSurface(const ePixelBuffer& target, const eIntRect& rect)
{
    CheckDestination(target, rect);
    const Gfx::eFormat format = Format();
    const uint32_t width = m_header.width, height = m_header.height;
    const bool compressed = Render::IsCompressedFormat(format);
    const uint32_t bits = m_header.bitCount;
    // Uncompressed pixels must be one to four whole bytes and be flagged as RGB, luminance or
    // alpha. A four-character code that is not a compressed format is refused too.
    if (!compressed && (format != Gfx::FMT_UNKNOWN || bits < 8 || bits > 32 || bits % 8 != 0 ||
                        !(m_header.pixelFlags & (DDS::kPixelRGB | DDS::kPixelLuminance | DDS::kPixelAlpha))))
        Fatal("Image '%1%' has a DDS pixel format that cannot be decoded");

    // An absolute seek, so loading does not depend on where the stream was left.
    m_stream->Seek(4 + DDS::kHeaderSize, IO::SEEK_FROM_START);
    const std::vector<uint8_t> data = ReadRest();
    // Only the top level is decoded; smaller levels after it are ignored. The test must come
    // before decoding, which indexes the data without further checks.
    if (data.size() < DDS::LevelBytes(format, bits, width, height))
        Truncated();
    const ePixelWriter writer(target);

    if (compressed) {
        const uint64_t rowBytes = DDS::RowBytes(format, bits, width);
        const int blockBytes = Render::CompressedBlockBytes(format);
        uint32_t pixels[16];
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                Gfx::DecodeBlock(format, data.data() + by * rowBytes + bx * blockBytes, pixels);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Blocks at the right and bottom edges can reach past the picture: at width 5
                    // the second block supplies only column 4, and columns 5 to 7 are dropped.
                    if (x < width && y < height)
                        writer.Store(target.At(rect.left + int(x), rect.top + int(y)), pixels[i]);
                }
            }
        return;
    }

    const bool luminance = (m_header.pixelFlags & DDS::kPixelLuminance) != 0;
    const bool alphaOnly = !luminance && !(m_header.pixelFlags & DDS::kPixelRGB);
    const bool hasAlpha = (m_header.pixelFlags & (DDS::kPixelAlphaPixels | DDS::kPixelAlpha)) != 0;
    // Without an alpha flag the alpha mask counts as 0, whatever the header holds there.
    const ePixelFormat fileLayout(eChannelMasks{m_header.redMask, m_header.greenMask, m_header.blueMask,
                                                hasAlpha ? m_header.alphaMask : 0});
    const ePixelFormat argb = ePixelFormat::ARGB();
    const int bytes = int(bits / 8);
    const uint64_t rowBytes = DDS::RowBytes(Gfx::FMT_UNKNOWN, bits, width);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = data.data() + y * rowBytes;
        uint8_t* out = target.At(rect.left, rect.top + int(y));
        for (uint32_t x = 0; x < width; ++x, in += bytes, out += target.bytesPerPixel) {
            uint32_t v = 0;
            // The lowest byte comes first: bytes 0x10, 0x20, 0x30 become 0x302010.
            for (int i = 0; i < bytes; ++i)
                v |= uint32_t(in[i]) << (8 * i);
            uint32_t c = ePixelFormat::ConvertPixel(v, fileLayout, argb);
            // Luminance is taken from the red channel and copied to all three: red 0x80 gives
            // 0x808080, with alpha untouched.
            if (luminance)
                c = (c & 0xFF000000) | ((c >> 16) & 0xFF) * 0x010101u;
            if (alphaOnly)
                c &= 0xFF000000;
            if (!hasAlpha)
                c |= 0xFF000000;
            writer.Store(out, c);
        }
    }
}

} // namespace

eImage* NewImageDDS()
{
    return new eImageDDS();
}

} // namespace Bitmap
