// DDS textures: the header and mip chain are read by the engine; compressed
// (DXT1 to DXT5) and masked uncompressed pixels are decoded by it as well.
#include "render/images/eImageDDS.h"

#include "render/images/eImage.h"
#include "render/images/eImageBytes.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStream.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxFormats.h"
#include "render/images/eBitmapManager.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Bitmap {

namespace DDS {

using namespace Bytes;

// Turns a DDS file into pixels or into a finished texture. ReadInfo checks the magic number and
// the header and leaves the parsed fields in m_header, on which the later steps rest.
// LoadToSurface decodes just the largest level into the caller's pixels. MakeTexture asks
// UploadFormat whether the device can take the bytes unchanged: if so, MakeOwnTexture copies the
// levels, otherwise, and for cube maps and volumes, MakeDecodedTexture converts them. Both routes
// step through the data with RowBytes and LevelBytes, so those sizes must match the way the file
// is laid out.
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

// Compressed rows are counted in blocks of 4 pixels, a started block counting in full: a DXT1
// width of 5 needs 2 blocks of 8 bytes, 16 in all. Other rows are padded to 4 bytes: 3 pixels of
// 16 bits take 6 bytes and fill 8. The product is made in 64 bits, because the bit count comes
// from the file and may be huge.
uint64_t RowBytes(Gfx::eFormat format, uint32_t bitCount, uint32_t width)
{
    if (Render::IsCompressedFormat(format))
        return uint64_t(std::max(1u, (width + 3) / 4)) * Render::CompressedBlockBytes(format);
    return (uint64_t(width) * bitCount / 8 + 3) / 4 * 4;
}

// For compressed formats the height also counts in blocks, so a DXT1 level of 1 x 1 still takes 8
// bytes and one 10 pixels high has 3 block rows.
uint64_t LevelBytes(Gfx::eFormat format, uint32_t bitCount, uint32_t width, uint32_t height)
{
    if (Render::IsCompressedFormat(format))
        return RowBytes(format, bitCount, width) * std::max(1u, (height + 3) / 4);
    return RowBytes(format, bitCount, width) * height;
}

} // namespace DDS

namespace {

using namespace Bytes;

// Sides of mip level n of a side: halved per level, at least 1.
uint32_t LevelSide(uint32_t side, uint32_t level)
{
    // The shift is capped at 31, since shifting a 32-bit value by 32 or more is undefined. A side
    // of 20 gives 2 at level 3, and at level 5 the 0 is raised to 1.
    return std::max(1u, side >> std::min(level, 31u));
}

// Keeps the stream open after ReadInfo. LoadToSurface and MakeTexture each seek back to the first
// byte after the header, so neither depends on where the other left the position.
class eImageDDS final : public eImage
{
public:
    Point2i GetSize() const override { return {int(m_header.width), int(m_header.height)}; }
    void ReadInfo() override;
    void LoadToSurface(const ePixelBuffer& target, const eIntRect& rect) override;
    bool StoreFromDC(const eDeviceBitmap&, const eIntRect&, const ePixelFormat*) override
    {
        // Fatal does not return, so no result is needed here.
        Fatal("Store is not implemented for DDS image format");
    }
    void Store(const ePixelBuffer&, const eIntRect&, const ePixelFormat*) override
    {
        Fatal("Store is not implemented for DDS image format");
    }
    bool CanMakeTexture() const override { return true; }
    eSurface* MakeTexture(bool applyQuality) override;

private:
    Gfx::eFormat Format() const;
    // Whether the pixels can be decoded at all (DXT or masked 8 to 32 bits).
    bool IsDecodable() const;
    // One level of width x height at data into the target at the corner;
    // the caller has checked that the bytes are there.
    void DecodeLevel(const uint8_t* data, uint32_t width, uint32_t height, const ePixelBuffer& target,
                     const Point2i& corner) const;
    // The device format the own path uploads the file's bytes as, or
    // FMT_UNKNOWN when only decoding can read them.
    Gfx::eFormat UploadFormat() const;
    // Cube maps, volumes and layouts the device cannot take as they are:
    // every level (and face) decoded into A8R8G8B8.
    eSurface* MakeDecodedTexture(const std::vector<uint8_t>& data);
    // Here data starts right after the header, levels counts the levels in the file that are to be
    // used, and skip is how many of the largest ones to leave out.
    eSurface* MakeOwnTexture(const std::vector<uint8_t>& data, Gfx::eFormat format, uint32_t levels, uint32_t skip);

    // Filled by ReadInfo. Once that has passed, both sides lie between 1 and kMaxSide, which the
    // casts to int and the divisions into levels rely on.
    DDS::eHeader m_header;
};

void eImageDDS::ReadInfo()
{
    uint8_t magic[4] = {};
    // Checked ahead of ReadExact here and for the header, so that a short file gets the message
    // about its type instead of the one about truncation.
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
    // The unsigned sides are widened to 64 bits for the call, so a huge value stays huge and is
    // refused instead of turning negative.
    CheckSize(m_header.width, m_header.height);
    // Set for every DDS file without looking at the pixel flags or the pixels.
    m_hasAlpha = true;
}

Gfx::eFormat eImageDDS::Format() const
{
    // The code counts only when its flag is set; otherwise the result is 0, and the callers go by
    // the bit count and masks instead.
    return Gfx::eFormat((m_header.pixelFlags & DDS::kPixelFourCC) ? m_header.fourCC : 0);
}

bool eImageDDS::IsDecodable() const
{
    const Gfx::eFormat format = Format();
    if (Render::IsCompressedFormat(format))
        return true;
    const uint32_t bits = m_header.bitCount;
    // Whole bytes per pixel are required, that is 8, 16, 24 or 32 bits, because DecodeLevel
    // gathers a pixel byte by byte. A format code that is not a compressed one is refused.
    return format == Gfx::FMT_UNKNOWN && bits >= 8 && bits <= 32 && bits % 8 == 0 &&
           (m_header.pixelFlags & (DDS::kPixelRGB | DDS::kPixelLuminance | DDS::kPixelAlpha));
}

void eImageDDS::DecodeLevel(const uint8_t* data, uint32_t width, uint32_t height, const ePixelBuffer& target,
                            const Point2i& corner) const
{
    const Gfx::eFormat format = Format();
    const ePixelWriter writer(target);
    if (Render::IsCompressedFormat(format)) {
        // The bit count is passed as 0 because RowBytes does not use it for compressed formats.
        const uint64_t rowBytes = DDS::RowBytes(format, 0, width);
        const int blockBytes = Render::CompressedBlockBytes(format);
        uint32_t pixels[16];
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                Gfx::DecodeBlock(format, data + by * rowBytes + bx * blockBytes, pixels);
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // A block always yields 16 pixels, but a level may end inside it. At a width
                    // of 5 the second block gives only its first column; storing the rest would
                    // write outside the level.
                    if (x < width && y < height)
                        writer.Store(target.At(corner.x + int(x), corner.y + int(y)), pixels[i]);
                }
            }
        return;
    }
    const uint32_t bits = m_header.bitCount;
    const bool luminance = (m_header.pixelFlags & DDS::kPixelLuminance) != 0;
    const bool alphaOnly = !luminance && !(m_header.pixelFlags & DDS::kPixelRGB);
    const bool hasAlpha = (m_header.pixelFlags & (DDS::kPixelAlphaPixels | DDS::kPixelAlpha)) != 0;
    // Without an alpha flag the alpha mask is ignored, as it may hold anything; such pixels are
    // made opaque below.
    const ePixelFormat fileLayout(eChannelMasks{m_header.redMask, m_header.greenMask, m_header.blueMask,
                                                hasAlpha ? m_header.alphaMask : 0});
    const ePixelFormat argb = ePixelFormat::ARGB();
    const int bytes = int(bits / 8);
    const uint64_t rowBytes = DDS::RowBytes(Gfx::FMT_UNKNOWN, bits, width);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = data + y * rowBytes;
        uint8_t* out = target.At(corner.x, corner.y + int(y));
        for (uint32_t x = 0; x < width; ++x, in += bytes, out += target.bytesPerPixel) {
            uint32_t v = 0;
            // Puts the 1 to 4 bytes of a pixel together, lowest first, so that the masks of the
            // header apply to the value.
            for (int i = 0; i < bytes; ++i)
                v |= uint32_t(in[i]) << (8 * i);
            uint32_t c = ePixelFormat::ConvertPixel(v, fileLayout, argb);
            // A luminance file has its grey in the red mask, so red is copied to the other
            // colours: 0x80 becomes 0x808080.
            if (luminance)
                c = (c & 0xFF000000) | ((c >> 16) & 0xFF) * 0x010101u;
            // Alpha-only pixels have no colour in the file and come out black with their alpha.
            if (alphaOnly)
                c &= 0xFF000000;
            if (!hasAlpha)
                c |= 0xFF000000;
            writer.Store(out, c);
        }
    }
}

void eImageDDS::LoadToSurface(const ePixelBuffer& target, const eIntRect& rect)
{
    CheckDestination(target, rect);
    if (!IsDecodable())
        Fatal("Image '%1%' has a DDS pixel format that cannot be decoded");
    m_stream->Seek(4 + DDS::kHeaderSize, IO::SEEK_FROM_START);
    std::vector<uint8_t> storage;
    size_t size = 0;
    const uint8_t* data = ReadRest(size, storage);
    // DecodeLevel does not check its input, so the whole level must be there first. Bytes after
    // it, such as smaller levels or further faces, are not looked at.
    if (size < DDS::LevelBytes(Format(), m_header.bitCount, m_header.width, m_header.height))
        Truncated();
    DecodeLevel(data, m_header.width, m_header.height, target, {rect.left, rect.top});
}

Gfx::eFormat eImageDDS::UploadFormat() const
{
    const Gfx::eFormat format = Format();
    // Compressed data goes up as it is; any other format code leaves only decoding.
    if (format != Gfx::FMT_UNKNOWN)
        return Render::IsCompressedFormat(format) ? format : Gfx::FMT_UNKNOWN;
    if (!(m_header.pixelFlags & DDS::kPixelRGB))
        return Gfx::FMT_UNKNOWN;
    // The number of alpha bits only picks a candidate: with 16 bits, one alpha bit suggests
    // A1R5G5B5 and more suggest A4R4G4B4. The masks are compared further down.
    const int alphaBits = (m_header.pixelFlags & DDS::kPixelAlphaPixels) ? std::popcount(m_header.alphaMask) : 0;
    Gfx::eFormat chosen = Gfx::FMT_UNKNOWN;
    if (alphaBits > 0)
        chosen = m_header.bitCount == 16 ? (alphaBits == 1 ? Gfx::FMT_A1R5G5B5 : Gfx::FMT_A4R4G4B4)
                                         : Gfx::FMT_A8R8G8B8;
    else if (m_header.bitCount == 16)
        chosen = Gfx::FMT_R5G6B5;
    else if (m_header.bitCount == 32)
        chosen = Gfx::FMT_X8R8G8B8;
    if (chosen == Gfx::FMT_UNKNOWN)
        return chosen;
    // The bytes go up as they are, so the file's channels must be the format's.
    const Render::eChannelMasks& masks = Render::GetFormatInfo(chosen).masks;
    // This turns down near misses. A 16-bit file with 5 bits for each colour and no alpha gets
    // R5G6B5 as candidate, but its masks differ, so it is decoded. The bit count is compared too,
    // since a 24-bit file with alpha would be offered A8R8G8B8.
    const bool sameColours = m_header.redMask == masks.red && m_header.greenMask == masks.green &&
                             m_header.blueMask == masks.blue && uint32_t(Gfx::FindFormatInfo(chosen)->bitsPerPixel) ==
                                                                    m_header.bitCount;
    const bool sameAlpha = alphaBits == 0 || m_header.alphaMask == masks.alpha;
    return sameColours && sameAlpha ? chosen : Gfx::FMT_UNKNOWN;
}

eSurface* eImageDDS::MakeTexture(bool applyQuality)
{
    m_stream->Seek(4 + DDS::kHeaderSize, IO::SEEK_FROM_START);
    const std::vector<uint8_t> data = ReadRest();

    uint32_t levels = 1;
    // A count of 0 in a file marked as having mip levels is treated as a single level.
    if ((m_header.caps & DDS::kCapsMipmap) && m_header.mipMapCount != 1)
        levels = std::max(1u, m_header.mipMapCount);
    else if (applyQuality)
        LOG_WARNING(Core::format("%s: No MIP levels!") % m_path);
    // A chain longer than the image's is cut to the image's.
    levels = std::min(levels, Gfx::FullMipCount(m_header.width, m_header.height));
    uint32_t skip = 0;
    // The clamp leaves at least one level: with 5 levels no more than 4 can be skipped.
    if (applyQuality)
        skip = uint32_t(std::clamp(BitmapManager::GetQualityLevel(m_path), 0, int(levels) - 1));

    const Gfx::eFormat format = UploadFormat();
    const bool special = (m_header.caps2 & DDS::kCaps2Cubemap) || (m_header.caps2 & DDS::kCaps2Volume);
    if (format == Gfx::FMT_UNKNOWN && !special && !Render::IsCompressedFormat(Format()))
        LOG_WARNING(Core::format("%s: Unsupported DDS pixel format!") % m_path);
    // Neither skip nor levels is passed on, so decoded textures keep their largest level whatever
    // the quality setting; the level count is worked out again there.
    if (format == Gfx::FMT_UNKNOWN || special)
        return MakeDecodedTexture(data);
    return MakeOwnTexture(data, format, levels, skip);
}

eSurface* eImageDDS::MakeOwnTexture(const std::vector<uint8_t>& data, Gfx::eFormat format, uint32_t levels,
                                    uint32_t skip)
{
    const bool compressed = Render::IsCompressedFormat(format);
    const uint32_t bits = m_header.bitCount;
    uint32_t width = m_header.width, height = m_header.height;
    uint64_t offset = 0;
    int skipped = 0;
    // Compressed levels are dropped only while both sides are above 7, so that neither falls below
    // one block of 4. A 64 x 16 image with skip 3 goes to 32 x 8 and 16 x 4 and stops there, with
    // skipped at 2.
    while (skip > 0 && levels > 1 && (!compressed || (width > 7 && height > 7))) {
        offset += DDS::LevelBytes(format, bits, width, height);
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        --levels;
        --skip;
        ++skipped;
    }
    // Must come before the pointer is formed below, which may not lie beyond the end of the data.
    // It also keeps the count of remaining bytes from going negative.
    if (offset > data.size())
        Truncated();
    auto side = [](uint32_t s) {
        // Texture sides are powers of two of at least 2, so a 100 x 60 image gets a 128 x 64
        // texture and fills its top left corner. Halving rounds down, so each image level still
        // fits its texture level.
        const uint32_t rounded = std::max(2u, std::bit_ceil(s));
        if (rounded > uint32_t(eSurface::kMaxTextureSide))
            RAISE_FATAL("Texture or surface size is too big");
        return rounded;
    };
    const uint32_t textureWidth = side(width), textureHeight = side(height);
    levels = std::min(levels, Gfx::FullMipCount(textureWidth, textureHeight));
    eRenderDevice* device = RenderDevice();
    if (!device)
        Fatal("Image '%1%' needs the render device to become a texture");
    Gfx::eTexture* texture = nullptr;
    device->CreateTexture(textureWidth, textureHeight, levels, 0, format, Gfx::POOL_MANAGED, &texture, false);

    const uint8_t* at = data.data() + offset;
    const uint8_t* const end = data.data() + data.size();
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t rowBytes = DDS::RowBytes(format, bits, width);
        // For compressed formats a row here is a row of blocks, 4 pixels high, both in the file
        // and in the locked memory.
        const uint32_t rows = compressed ? std::max(1u, (height + 3) / 4) : height;
        Gfx::eLockedRect locked{};
        if (Gfx::Failed(texture->LockRect(level, &locked, nullptr, 0)) || !locked.pBits)
            break;
        for (uint32_t row = 0; row < rows; ++row) {
            const bool lastRow = level == levels - 1 && row == rows - 1;
            const uint64_t left = uint64_t(end - at);
            // Only the very last row of the file may come short.
            if (left < rowBytes && !lastRow) {
                // Truncated does not return, so the texture has to be unlocked and released first
                // or it would be leaked.
                texture->UnlockRect(level);
                texture->Release();
                Truncated();
            }
            // Reading never passes the end of the data. The copy is also held to the pitch of the
            // lock, while the position moves on by the file's own row length, which may differ
            // from that pitch.
            const uint64_t take = std::min(rowBytes, left);
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + int64_t(row) * locked.Pitch, at,
                        size_t(std::min<uint64_t>(take, uint64_t(locked.Pitch))));
            at += take;
        }
        texture->UnlockRect(level);
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    // The surface is told the full size from the header even when large levels were dropped;
    // skipped, the number really left out and not the number asked for, accounts for the
    // difference.
    eSurface* surface = eSurface::FromDXTexture(texture, GetSize(), false);
    surface->TakeDroppedLevels(skipped);
    return surface;
}

eSurface* eImageDDS::MakeDecodedTexture(const std::vector<uint8_t>& data)
{
    // Comes first because the byte counts below and DecodeLevel hold only for layouts that pass
    // this test.
    if (!IsDecodable())
        Fatal("Image '%1%' has a DDS pixel format that cannot be decoded");
    eRenderDevice* device = RenderDevice();
    if (!device)
        Fatal("Image '%1%' needs the render device to become a texture");
    const Gfx::eFormat format = Format();
    const uint32_t bits = m_header.bitCount;
    const uint32_t width = m_header.width, height = m_header.height;
    const bool cube = (m_header.caps2 & DDS::kCaps2Cubemap) != 0;
    uint32_t levels = (m_header.caps & DDS::kCapsMipmap) && m_header.mipMapCount > 1 ? m_header.mipMapCount : 1;
    levels = std::min(levels, Gfx::FullMipCount(width, height));
    // A volume is read by the first slice of each level; a level holds its
    // slices one after the other, halved in number with the sides.
    const bool volume = !cube && (m_header.caps2 & DDS::kCaps2Volume) != 0;
    // A 16 x 16 volume of depth 4 has 4, 2, 1, 1 and 1 slices in its five levels. A depth of 0
    // counts as 1.
    auto levelBytes = [&](uint32_t level) {
        const uint64_t slices = volume ? LevelSide(std::max(1u, m_header.depth), level) : 1;
        return DDS::LevelBytes(format, bits, LevelSide(width, level), LevelSide(height, level)) * slices;
    };
    // The whole chain is added up and checked once, so the loops below can move through the data
    // without further tests. With sides up to kMaxSide and 32 bits a pixel the sum stays within 64
    // bits even for the largest depth.
    uint64_t faceBytes = 0;
    for (uint32_t level = 0; level < levels; ++level)
        faceBytes += levelBytes(level);
    const uint32_t faces = cube ? 6 : 1;
    if (data.size() < faceBytes * faces)
        Truncated();

    // Each level decoded into processor memory, then written through a lock.
    auto fill = [&](const uint8_t* from, uint32_t level, Gfx::eLockedRect& locked) {
        // Decodes straight into the locked memory. The target has the size of the image's level,
        // which may be smaller than the texture's, so rows are placed by the pitch of the lock.
        ePixelBuffer target;
        target.data = static_cast<uint8_t*>(locked.pBits);
        target.pitch = locked.Pitch;
        target.width = int(LevelSide(width, level));
        target.height = int(LevelSide(height, level));
        DecodeLevel(from, LevelSide(width, level), LevelSide(height, level), target, {0, 0});
    };
    if (cube) {
        // Cube faces are not rounded up and padded like flat textures, so the image itself must
        // already have a size that fits.
        if (width != height || width > uint32_t(eSurface::kMaxTextureSide) || !std::has_single_bit(width))
            Fatal("Image '%1%' is a cube map with faces that are not square powers of two");
        Gfx::eCubeTexture* texture = nullptr;
        if (Gfx::Failed(device->GetDevice()->CreateCubeTexture(width, levels, 0, Gfx::FMT_A8R8G8B8,
                                                               Gfx::POOL_MANAGED, &texture, nullptr)))
            Fatal("Image '%1%': the device refused its cube texture");
        const uint8_t* at = data.data();
        // The file holds the complete level chain of one face before the next face begins, so the
        // face has to be the outer loop.
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < levels; ++level) {
                Gfx::eLockedRect locked{};
                if (!Gfx::Failed(texture->LockRect(face, level, &locked, nullptr, 0)) && locked.pBits) {
                    fill(at, level, locked);
                    texture->UnlockRect(face, level);
                }
                // Moves on even when the lock failed, so that the following levels and faces are
                // still read from their own bytes.
                at += DDS::LevelBytes(format, bits, LevelSide(width, level), LevelSide(height, level));
            }
        return eSurface::FromDXTexture(texture, GetSize(), false);
    }
    // The same rounding as in MakeOwnTexture, with the image again in the top left corner.
    const uint32_t textureWidth = std::max(2u, std::bit_ceil(width)), textureHeight = std::max(2u, std::bit_ceil(height));
    if (textureWidth > uint32_t(eSurface::kMaxTextureSide) || textureHeight > uint32_t(eSurface::kMaxTextureSide))
        RAISE_FATAL("Texture or surface size is too big");
    levels = std::min(levels, Gfx::FullMipCount(textureWidth, textureHeight));
    Gfx::eTexture* texture = nullptr;
    device->CreateTexture(textureWidth, textureHeight, levels, 0, Gfx::FMT_A8R8G8B8, Gfx::POOL_MANAGED, &texture,
                          false);
    const uint8_t* at = data.data();
    for (uint32_t level = 0; level < levels; ++level) {
        Gfx::eLockedRect locked{};
        if (!Gfx::Failed(texture->LockRect(level, &locked, nullptr, 0)) && locked.pBits) {
            fill(at, level, locked);
            texture->UnlockRect(level);
        }
        // Steps over all slices of the level, though only the first was decoded. For an 8 x 8
        // volume of depth 4 with 32 bits a pixel that is 4 x 256 = 1024 bytes.
        at += levelBytes(level);
    }
    return eSurface::FromDXTexture(texture, GetSize(), false);
}

} // namespace

// Like the BMP codec, handed over to the caller and unusable until a stream is attached and
// ReadInfo has run.
eImage* NewImageDDS()
{
    return new eImageDDS();
}

} // namespace Bitmap
