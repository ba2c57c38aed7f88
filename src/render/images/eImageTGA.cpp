// Targa images: true-colour, grey and colour-mapped, plain or run-length
// encoded, read and written by the engine.
#include "render/images/eImage.h"
#include "render/images/eImageBytes.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eRepository.h"

#include <array>
#include <memory>

namespace Bitmap {

namespace {

using namespace Bytes;

constexpr int kColorMapSize = 16384;
// Entries first .. first + length - 1 must end below this.
constexpr int kColorMapLimit = 16382;

// One table shared by all Targa images. Loading a map overwrites just its own range, so other
// entries keep what an earlier image put there until ResetTargaColorMap clears them.
std::array<uint32_t, kColorMapSize>& ColorMap()
{
    static std::array<uint32_t, kColorMapSize> map{};
    return map;
}

bool IsKnownDepth(int bits)
{
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Decoder state bits kept in the low bits of the stored descriptor byte.
enum : uint8_t
{
    StateRunLength = 0x1,
    StateMapped = 0x2,
    StateRepeat = 0x4,
};

class eImageTGA final : public eImage
{
public:
    Point2i GetSize() const override { return {Get16(m_header + 12), Get16(m_header + 14)}; }
    void ReadInfo() override;
    void LoadToSurface(const ePixelBuffer& target, const eIntRect& rect) override;
    bool StoreFromDC(const eDeviceBitmap& bitmap, const eIntRect& rect, const ePixelFormat* format) override;
    void Store(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat* format) override;

private:
    // One pixel or colour-map value of `bits` bits at p, as ARGB.
    uint32_t Decode(const uint8_t* p, int bits, bool mapped) const;
    void ReadColorMap();
    void WriteHeader(int width, int height, int depth);

    uint8_t m_header[18] = {};
    int m_attributeBits = 0;
    bool m_rightToLeft = false;
    bool m_topToBottom = false;
    // 1 and 2 mean that file rows come two or four image rows apart; other values mean rows in
    // sequence.
    int m_interleave = 0;
    uint8_t m_state = 0;
    // Pixels still to come from the current run-length packet. It lives outside the row loop's
    // scope because a packet may run on into the next row.
    int m_packetLeft = 0;
};

// Reads the 18 header bytes and leaves the stream just behind the image's identification text,
// where the colour map, if there is one, begins. LoadToSurface continues from that position.
void eImageTGA::ReadInfo()
{
    ReadExact(m_header, sizeof m_header);
    const int type = m_header[2];
    if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
        Fatal("Unknown Targa image type");
    const uint8_t descriptor = m_header[17];
    m_attributeBits = descriptor & 0xF;
    m_rightToLeft = (descriptor & 0x10) != 0;
    m_topToBottom = (descriptor & 0x20) != 0;
    m_interleave = descriptor >> 6;
    m_state = 0;
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3; types 1 and 9 hold indices into
    // the colour map.
    if (type >= 9)
        m_state |= StateRunLength;
    if (type == 1 || type == 9)
        m_state |= StateMapped;
    Skip(m_header[0]);
    const Point2i size = GetSize();
    CheckSize(size.x, size.y);
}

uint32_t eImageTGA::Decode(const uint8_t* p, int bits, bool mapped) const
{
    switch (bits) {
    case 8:
        if (mapped)
            return ColorMap()[p[0]];
        // Grey is spread to the three colour channels by the multiplication: 0x80 gives
        // 0xFF808080.
        return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    case 15:
    case 16: {
        const uint32_t v = Get16(p);
        if (mapped) {
            // A 16-bit index can reach 65535 while the table has 16384 entries. An 8-bit index
            // cannot leave the table and needs no test.
            if (v >= kColorMapSize)
                RAISE_FATAL(Core::format("Image '%1%' uses color map entry %2%, beyond the color map") % m_path %
                            int(v));
            return ColorMap()[v];
        }
        // Five bits per channel move to the top of each byte and the low three stay zero, so
        // 0x7FFF becomes 0xFFF8F8F8. The top bit is not used as alpha.
        return 0xFF000000u | ((v >> 10) & 0x1F) << 19 | ((v >> 5) & 0x1F) << 11 | (v & 0x1F) << 3;
    }
    case 24:
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    default:
        return Get32(p);
    }
}

// Consumes the map's bytes whenever the header announces one, even for an image that does not
// index it, because the pixel data follows directly behind. Entries are stored already decoded to
// ARGB.
void eImageTGA::ReadColorMap()
{
    if (m_header[1] != 1)
        return;
    const int first = Get16(m_header + 3);
    const int length = Get16(m_header + 5);
    const int entryBits = m_header[7];
    if (first + length > kColorMapLimit)
        Fatal("Too many colors in colormap");
    // Rounded up to whole bytes, so a 15-bit entry takes two.
    const size_t entryBytes = size_t(entryBits + 7) / 8;
    std::vector<uint8_t> entries(entryBytes * length);
    if (!entries.empty())
        ReadExact(entries.data(), entries.size());
    if (!IsKnownDepth(entryBits))
        return; // a true-colour image may carry a map it does not use
    for (int i = 0; i < length; ++i)
        ColorMap()[first + i] = Decode(entries.data() + i * entryBytes, entryBits, false);
}

// Relies on ReadInfo having run. The header checks come before anything more is read, then the
// colour map and then the rest of the stream, in the order the file stores them.
void eImageTGA::LoadToSurface(const ePixelBuffer& target, const eIntRect& rect)
{
    const bool mapped = (m_state & StateMapped) != 0;
    const int depth = m_header[16];
    if (mapped) {
        if (m_header[1] != 1)
            Fatal("Mapped image with bad color map type");
        if (!IsKnownDepth(m_header[7]))
            Fatal("Unknown colormap pixel size");
    }
    if (!IsKnownDepth(depth))
        Fatal("Unknown pixel size");
    CheckDestination(target, rect);
    ReadColorMap();

    const Point2i size = GetSize();
    const int bytes = (depth + 7) / 8;
    const bool runLength = (m_state & StateRunLength) != 0;
    std::vector<uint8_t> storage;
    size_t length = 0;
    const uint8_t* in = ReadRest(length, storage);
    // The length of plain pixel data is known beforehand, so one test covers the loops below.
    // Run-length data has no such fixed size and is tested at each packet and pixel instead.
    if (!runLength && length < size_t(size.x) * size.y * bytes)
        Truncated();
    const uint8_t* const end = in + length;

    const ePixelWriter writer(target);
    // With a step of 2 and five rows, the file rows fill image rows 0, 2, 4, 1, 3: each time
    // fileRow passes the end, the next pass starts one row further on.
    const int step = m_interleave == 1 ? 2 : m_interleave == 2 ? 4 : 1;
    int pass = 0;
    int fileRow = 0; // the image row the next file row fills, counted from the first row stored
    uint32_t any = 0;
    uint32_t repeatValue = 0;
    m_packetLeft = 0;
    m_state &= uint8_t(~StateRepeat);
    for (int r = 0; r < size.y; ++r) {
        // Without the top-to-bottom bit the first row stored is the bottom one, so fileRow counts
        // upwards from the rectangle's last row.
        const int y = m_topToBottom ? rect.top + fileRow : rect.top + size.y - 1 - fileRow;
        uint8_t* out = target.At(rect.left, y);
        if (!runLength) {
            // The two direct branches write whole 32-bit values without the per-pixel decode and
            // conversion; they apply when the target already has the ARGB layout.
            if (depth == 32 && writer.IsDirect()) {
                uint32_t* row = reinterpret_cast<uint32_t*>(out);
                for (int x = 0; x < size.x; ++x, in += 4) {
                    const uint32_t v = Get32(in);
                    any |= v;
                    row[x] = v;
                }
            } else if (depth == 24 && writer.IsDirect()) {
                uint32_t* row = reinterpret_cast<uint32_t*>(out);
                for (int x = 0; x < size.x; ++x, in += 3)
                    row[x] = 0xFF000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
                any |= 0xFF000000u;
            } else {
                for (int x = 0; x < size.x; ++x, in += bytes, out += target.bytesPerPixel) {
                    const uint32_t v = Decode(in, depth, mapped);
                    any |= v;
                    writer.Store(out, v);
                }
            }
        } else {
            for (int x = 0; x < size.x; ++x, out += target.bytesPerPixel) {
                if (m_packetLeft == 0) {
                    if (in >= end)
                        Truncated();
                    const uint8_t packet = *in++;
                    // The low seven bits hold the count less one. 0x83 repeats one value for four
                    // pixels, while 0x03 is followed by four separate values.
                    m_packetLeft = (packet & 0x7F) + 1;
                    if (packet & 0x80) {
                        m_state |= StateRepeat;
                        if (end - in < bytes)
                            Truncated();
                        repeatValue = Decode(in, depth, mapped);
                        in += bytes;
                    } else {
                        m_state &= uint8_t(~StateRepeat);
                    }
                }
                uint32_t v = repeatValue;
                if (!(m_state & StateRepeat)) {
                    if (end - in < bytes)
                        Truncated();
                    v = Decode(in, depth, mapped);
                    in += bytes;
                }
                --m_packetLeft;
                any |= v;
                writer.Store(out, v);
            }
        }
        fileRow += step;
        if (fileRow >= size.y)
            fileRow = ++pass;
    }
    // The alpha bits of the pixels were gathered in any, so a 32-bit image whose alpha bytes are
    // all zero counts as having no alpha.
    m_hasAlpha = (any >> 24) != 0;
}

// Fields left at zero mean no identification text, no colour map and a bottom-left origin, so
// callers must write their rows bottom row first, directly after this.
void eImageTGA::WriteHeader(int width, int height, int depth)
{
    uint8_t header[18] = {};
    header[2] = 2;
    Put16(header + 12, uint32_t(width));
    Put16(header + 14, uint32_t(height));
    header[16] = uint8_t(depth);
    Write(header, sizeof header);
}

void eImageTGA::Store(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat* format)
{
    const ePixelFormat layout = StoreLayout(source, format);
    WriteHeader(rect.Width(), rect.Height(), layout.BitCount());
    WriteRowsBottomUp(source, rect, layout, 1, 0);
}

// The bitmap's rows arrive bottom row first, which is the order the header promises, so they are
// written without turning. 32-bit pixels lose their fourth byte and become 24-bit ones.
bool eImageTGA::StoreFromDC(const eDeviceBitmap& bitmap, const eIntRect& rect, const ePixelFormat*)
{
    if (bitmap.bitsPerPixel != 16 && bitmap.bitsPerPixel != 32)
        return false;
    (void)rect;
    const bool wide = bitmap.bitsPerPixel == 32;
    WriteHeader(bitmap.width, bitmap.height, wide ? 24 : 16);
    std::vector<uint8_t> row(size_t(bitmap.width) * (wide ? 3 : 2));
    for (int r = 0; r < bitmap.height; ++r) {
        const uint8_t* in = bitmap.bits + size_t(r) * bitmap.pitch;
        uint8_t* out = row.data();
        for (int x = 0; x < bitmap.width; ++x) {
            if (wide) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                in += 4;
                out += 3;
            } else {
                // Shifting by 6 drops green's lowest bit: pure green 0x07E0 is written as 0x83E0.
                const uint32_t v = Get16(in);
                // Red five, green six, blue five bits to one alpha bit and five each.
                const uint32_t red = v >> 11 & 0x1F, green = v >> 6 & 0x1F, blue = v & 0x1F;
                Put16(out, 0x8000 | red << 10 | green << 5 | blue);
                in += 2;
                out += 2;
            }
        }
        Write(row.data(), row.size());
    }
    return true;
}

} // namespace

eImage* NewImageTGA()
{
    return new eImageTGA();
}

void ResetTargaColorMap()
{
    ColorMap().fill(0);
}

// Writes tightly packed rows, top row first, without a codec object. Returns false if the stream
// cannot be opened, a write fails or the file does not close properly.
bool WriteRawTGA(const std::string& path, int width, int height, int bytesPerPixel, const void* data)
{
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, IO::STREAM_WRITE);
    if (!stream)
        return false;
    uint8_t header[18] = {};
    // Type 3 is grey, for one byte per pixel; type 2 is true colour.
    header[2] = bytesPerPixel == 1 ? 3 : 2;
    Put16(header + 12, uint32_t(width));
    Put16(header + 14, uint32_t(height));
    header[16] = uint8_t(8 * bytesPerPixel);
    // Marks the first row as the top one, unlike the files WriteHeader begins.
    header[17] = 0x20;
    stream->Write(header, sizeof header);
    stream->Write(data, size_t(width) * height * bytesPerPixel);
    bool ok = !stream->HasError();
    // Close is called before ok is looked at, so the file is closed after a failed write too, and
    // an error that shows up at closing still counts.
    if (IO::eFileStream* file = dynamic_cast<IO::eFileStream*>(stream.get()))
        ok = file->Close() && ok;
    return ok;
}

} // namespace Bitmap
