// Windows bitmaps of 16, 24 and 32 bits, read and written by the engine.
#include "render/images/eImage.h"
#include "render/images/eImageBytes.h"

#include "io/eIOStream.h"

#include <algorithm>
#include <cstdlib>

namespace Bitmap {

namespace {

using namespace Bytes;

// Reads and writes Windows bitmaps made of plain pixel rows. Reading takes two steps on one
// stream: ReadInfo checks the headers, keeps size, depth, row order and channel masks in members
// and leaves the stream at the pixel data; LoadToSurface reads on from there and converts row by
// row to the target's layout. Whether the image has alpha is known only after that, since it is
// judged by the pixels. Both store methods send their headers through WriteHeaders before any row,
// and write the rows bottom first to go with its positive height.
constexpr uint32_t kCompressionRGB = 0;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kStoredDataOffset = 70; // both headers and the four masks

class eImageBMP final : public eImage
{
public:
    Point2i GetSize() const override { return {m_width, m_height}; }
    void ReadInfo() override;
    void LoadToSurface(const ePixelBuffer& target, const eIntRect& rect) override;
    bool StoreFromDC(const eDeviceBitmap& bitmap, const eIntRect& rect, const ePixelFormat* format) override;
    void Store(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat* format) override;

private:
    void WriteHeaders(int width, int rows, int bits, uint32_t compression, uint32_t fileSize, uint32_t imageSize,
                      const eChannelMasks& masks);

    uint8_t m_fileHeader[14] = {};
    uint8_t m_info[40] = {};
    eChannelMasks m_masks;
    bool m_masksRead = false;
    int m_width = 0;
    int m_height = 0;
    bool m_topDown = false;
    int m_bits = 0;
    uint32_t m_compression = 0;
};

void eImageBMP::ReadInfo()
{
    // Tested before reading, so that a file too short for this header is reported as no BMP image
    // and not as a truncated one.
    if (m_stream->Remaining() < sizeof m_fileHeader)
        Fatal("Resource '%1%' is not a BMP image");
    ReadExact(m_fileHeader, sizeof m_fileHeader);
    if (Get16(m_fileHeader) != 0x4D42)
        Fatal("Resource '%1%' is not a BMP image");
    ReadExact(m_info, sizeof m_info);
    m_bits = Get16(m_info + 14);
    if (m_bits != 16 && m_bits != 24 && m_bits != 32)
        Fatal("Unsupported BMP image format - %1%");
    m_compression = Get32(m_info + 16);
    const uint32_t dataOffset = Get32(m_fileHeader + 10);
    // Masks are found by the room left before the pixels: the position is now 14 + 40 = 54, so a
    // data offset of 70 or more leaves space for four masks, and 66 to 69 for three.
    if (dataOffset >= m_stream->Tell() + 16) {
        uint8_t masks[16];
        ReadExact(masks, sizeof masks);
        m_masks = {Get32(masks), Get32(masks + 4), Get32(masks + 8), Get32(masks + 12)};
        m_masksRead = true;
    } else if (m_compression == kCompressionBitFields && dataOffset >= m_stream->Tell() + 12) {
        // Bit fields of red, green and blue only.
        uint8_t masks[12];
        ReadExact(masks, sizeof masks);
        m_masks = {Get32(masks), Get32(masks + 4), Get32(masks + 8), 0};
        m_masksRead = true;
    }
    if (dataOffset > m_stream->Size())
        Truncated();
    // Passes over whatever else lies before the pixels; LoadToSurface starts reading at this
    // position.
    m_stream->Seek(dataOffset, IO::SEEK_FROM_START);

    const int32_t width = int32_t(Get32(m_info + 4));
    const int32_t height = int32_t(Get32(m_info + 8));
    // A negative height marks rows stored top first.
    m_topDown = height < 0;
    // Widened to 64 bits before the sign is dropped, because the lowest 32-bit height has no
    // positive 32-bit counterpart; CheckSize then rejects it.
    CheckSize(width, std::llabs(int64_t(height)));
    m_width = width;
    m_height = int(std::llabs(int64_t(height)));
}

void eImageBMP::LoadToSurface(const ePixelBuffer& target, const eIntRect& rect)
{
    CheckDestination(target, rect);
    const int bytes = m_bits / 8;
    // Rows in the file are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and fill 12.
    const size_t rowBytes = (size_t(m_width) * bytes + 3) / 4 * 4;
    std::vector<uint8_t> storage;
    size_t size = 0;
    const uint8_t* data = ReadRest(size, storage);
    // The last row may come without its padding.
    if (size < rowBytes * (m_height - 1) + size_t(m_width) * bytes)
        Truncated();

    const ePixelWriter writer(target);
    // 16-bit files without masks hold the standard five bits per channel.
    ePixelFormat fileLayout(m_masksRead || m_bits != 16 ? m_masks : eChannelMasks{0x7C00, 0x3E0, 0x1F, 0});
    // Only bit fields with colour masks in another order need converting; other 32-bit words are
    // taken as ARGB with the top byte as alpha.
    const bool maskedWords = m_bits == 32 && m_masksRead && m_compression == kCompressionBitFields &&
                             !(m_masks.red == 0xFF0000 && m_masks.green == 0xFF00 && m_masks.blue == 0xFF);
    const ePixelFormat argb = ePixelFormat::ARGB();
    // Bit fields without an alpha mask have no alpha channel: opaque pixels,
    // whatever the unused byte holds.
    const uint32_t opaque = m_bits == 32 && m_masksRead && m_compression == kCompressionBitFields && m_masks.alpha == 0
                                ? 0xFF000000u
                                : 0u;
    bool alpha = false;
    for (int r = 0; r < m_height; ++r) {
        const uint8_t* in = data + rowBytes * r;
        const int y = m_topDown ? rect.top + r : rect.top + m_height - 1 - r;
        uint8_t* out = target.At(rect.left, y);
        if (m_bits == 24) {
            // The file's bytes run blue, green, red: 10 20 30 (hex) becomes 0xFF302010.
            for (int x = 0; x < m_width; ++x, in += 3, out += target.bytesPerPixel)
                writer.Store(out, 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0]);
        } else if (m_bits == 32 && !maskedWords && writer.IsDirect()) {
            // Gathers the bits of the whole row, so that one test after the loop shows whether any
            // pixel had a non-zero top byte.
            uint32_t any = 0;
            for (int x = 0; x < m_width; ++x, in += 4, out += 4) {
                const uint32_t v = opaque ? Get32(in) | opaque : Get32(in);
                any |= v;
                *reinterpret_cast<uint32_t*>(out) = v;
            }
            // Alpha that was forced to opaque above says nothing about the file and does not
            // count.
            alpha = alpha || (!opaque && (any >> 24) != 0);
        } else if (m_bits == 32) {
            for (int x = 0; x < m_width; ++x, in += 4, out += target.bytesPerPixel) {
                uint32_t v = Get32(in);
                if (maskedWords)
                    v = ePixelFormat::ConvertPixel(v, fileLayout, argb);
                v |= opaque;
                alpha = alpha || (!opaque && v > 0xFFFFFF);
                writer.Store(out, v);
            }
        } else {
            for (int x = 0; x < m_width; ++x, in += 2, out += target.bytesPerPixel) {
                const uint32_t v = ePixelFormat::ConvertPixel(Get16(in), fileLayout, target.layout);
                alpha = alpha || v > 0xFFFFFF;
                // The value is already in the target's layout, so its low bytes are the pixel; it
                // has only 4 bytes to give to a wider one.
                PutLow(out, v, target.bytesPerPixel < 4 ? target.bytesPerPixel : 4);
            }
        }
    }
    m_hasAlpha = alpha;
}

void eImageBMP::WriteHeaders(int width, int rows, int bits, uint32_t compression, uint32_t fileSize,
                             uint32_t imageSize, const eChannelMasks& masks)
{
    // Zeroed so that the fields not set below go out as 0. The masks are written for every depth,
    // which keeps the pixels at one fixed offset.
    uint8_t header[kStoredDataOffset] = {};
    Put16(header, 0x4D42);
    Put32(header + 2, fileSize);
    Put32(header + 10, kStoredDataOffset);
    uint8_t* info = header + 14;
    Put32(info, 40);
    Put32(info + 4, uint32_t(width));
    Put32(info + 8, uint32_t(rows));
    Put16(info + 12, 1);
    Put16(info + 14, uint32_t(bits));
    Put32(info + 16, compression);
    Put32(info + 20, imageSize);
    uint8_t* maskBytes = header + 54;
    Put32(maskBytes, masks.red);
    Put32(maskBytes + 4, masks.green);
    Put32(maskBytes + 8, masks.blue);
    Put32(maskBytes + 12, masks.alpha);
    Write(header, sizeof header);
}

void eImageBMP::Store(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat* format)
{
    const ePixelFormat layout = StoreLayout(source, format);
    WriteHeaders(rect.Width(), rect.Height(), layout.BitCount(), kCompressionBitFields, 0, 0, layout.Masks());
    WriteRowsBottomUp(source, rect, layout, 4, 0xFF);
}

// The rows are copied as they lie, being bottom first already. The pitch goes out whole, so it
// must equal the row length padded to 4 bytes that a reader works out from the width. With a pitch
// of 400 and 50 rows the image takes 20000 bytes and the file 20070.
bool eImageBMP::StoreFromDC(const eDeviceBitmap& bitmap, const eIntRect& rect, const ePixelFormat*)
{
    const int rows = std::min(rect.Height(), bitmap.height);
    const uint32_t imageSize = uint32_t(bitmap.pitch) * uint32_t(rows);
    const bool masked = bitmap.bitsPerPixel == 16 || bitmap.bitsPerPixel == 32;
    WriteHeaders(bitmap.width, rows, bitmap.bitsPerPixel, masked ? kCompressionBitFields : kCompressionRGB,
                 imageSize + kStoredDataOffset, imageSize, bitmap.masks);
    for (int r = 0; r < rows; ++r)
        Write(bitmap.bits + size_t(r) * bitmap.pitch, size_t(bitmap.pitch));
    return true;
}

} // namespace

// The caller owns the codec, which needs a stream attached before ReadInfo can run.
eImage* NewImageBMP()
{
    return new eImageBMP();
}

} // namespace Bitmap
