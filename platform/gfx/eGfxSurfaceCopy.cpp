/*
 * Copies pixels from one surface's CPU bytes to another's and then sends the changed rectangle to
 * the destination's backend, if it has one. The source is first brought up to date by Current, and
 * both rectangles are checked by Valid before pixels are read. The formats then choose between
 * three paths: encoding into blocks, copying blocks unchanged, or converting pixels through
 * ReadArgb, with Resample between reading and writing when a filter is set. A refused call answers
 * ERR_INVALIDCALL.
 */
#include "platform/gfx/eGfxSurfaceCopy.h"

#include "platform/gfx/eGfxBlockEncode.h"
#include "platform/gfx/eGfxDeviceBase.h"
#include "platform/gfx/eGfxFormats.h"
#include "platform/gfx/eGfxImageFilter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Gfx {

namespace {
// The signs are tested before the casts to unsigned. An empty or reversed rectangle is refused, so
// the widths and heights computed later are at least 1.
bool Valid(const eRect& r, const eImage& image)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= image.width &&
           uint32_t(r.bottom) <= image.height;
}

// The image's bytes, current with the GPU when the GPU holds the truth.
eImage* Current(eImageStore* store, uint32_t index)
{
    eImage& image = store->images[index];
    if (image.locked)
        return nullptr;
    // Storage comes before the download, which fills the image. The whole image is fetched,
    // whatever rectangle the copy will read.
    image.EnsureBytes();
    if (store->gpuTruth && store->backend)
        store->backend->Download(index, image, {0, 0, int32_t(image.width), int32_t(image.height)});
    return &image;
}

bool ReadArgb(const eImage& image, const eRect& r, std::vector<uint32_t>& out)
{
    const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    out.assign(size_t(w) * h, 0);
    const eFormatInfo* info = FindFormatInfo(image.format);
    if (info->compressed) {
        uint32_t block[16];
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t sx = uint32_t(r.left) + x, sy = uint32_t(r.top) + y;
                // A block of 16 pixels takes bitsPerPixel * 2 bytes: 8 at 4 bits, 16 at 8 bits.
                // Pixel (5, 6) lies in block column 1, row 1, and is entry 2 * 4 + 1 = 9 of it, so
                // the rectangle may start inside a block.
                const uint8_t* at = image.bytes.data() + size_t(sy / 4) * image.pitch + size_t(sx / 4) * info->bitsPerPixel * 2;
                DecodeBlock(image.format, at, block);
                out[size_t(y) * w + x] = block[(sy % 4) * 4 + sx % 4];
            }
        }
        return true;
    }
    const uint32_t bytesPerPixel = info->bitsPerPixel / 8;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = image.bytes.data() + size_t(r.top + int32_t(y)) * image.pitch + size_t(r.left) * bytesPerPixel;
        if (!DecodePixels(image.format, row, w, out.data() + size_t(y) * w))
            return false;
    }
    return true;
}
} // namespace

eResult LoadSurfaceFromSurface(eSurface* destination, const eRect* destinationRect, eSurface* source,
                               const eRect* sourceRect, uint32_t filter)
{
    uint32_t from = 0, to = 0;
    eImageStore* in = source ? eDeviceBase::StoreOf(source, &from) : nullptr;
    eImageStore* out = destination ? eDeviceBase::StoreOf(destination, &to) : nullptr;
    if (!in || !out)
        return ERR_INVALIDCALL;
    eImage* src = Current(in, from);
    if (!src)
        return ERR_INVALIDCALL;
    eImage& dst = out->images[to];
    if (dst.locked)
        return ERR_INVALIDCALL;
    const eRect s = sourceRect ? *sourceRect : eRect{0, 0, int32_t(src->width), int32_t(src->height)};
    // Not const: the paths below may shrink it to what was written, and the upload at the end uses
    // it.
    eRect d = destinationRect ? *destinationRect : eRect{0, 0, int32_t(dst.width), int32_t(dst.height)};
    if (!Valid(s, *src) || !Valid(d, dst))
        return ERR_INVALIDCALL;
    const eFormatInfo* dstInfo = FindFormatInfo(dst.format);
    dst.EnsureBytes();
    if (dstInfo->compressed && src->format != dst.format) {
        // Other pixels are encoded (DXT1 and DXT5) into whole blocks of the destination.
        if (d.left % 4 != 0 || d.top % 4 != 0)
            return ERR_INVALIDCALL;
        std::vector<uint32_t> pixels;
        if (!ReadArgb(*src, s, pixels))
            return ERR_INVALIDCALL;
        // This path never scales: the filter is ignored and the smaller of the two sizes counts. A
        // 10-pixel width at left 0 passes if the destination is 10 wide, but is refused if it is
        // 16 wide.
        const uint32_t w = uint32_t(std::min(d.right - d.left, s.right - s.left));
        const uint32_t h = uint32_t(std::min(d.bottom - d.top, s.bottom - s.top));
        // Partial blocks only where the destination ends.
        if ((w % 4 != 0 && uint32_t(d.left) + w != dst.width) || (h % 4 != 0 && uint32_t(d.top) + h != dst.height))
            return ERR_INVALIDCALL;
        uint8_t* at = dst.bytes.data() + size_t(d.top / 4) * dst.pitch + size_t(d.left / 4) * dstInfo->bitsPerPixel * 2;
        // The stride is the full source width, as pixels holds the uncropped rectangle.
        if (!EncodeImage(dst.format, pixels.data(), w, h, uint32_t(s.right - s.left), at, dst.pitch))
            return ERR_INVALIDCALL;
        d.right = d.left + int32_t(w);
        d.bottom = d.top + int32_t(h);
    } else if (dstInfo->compressed) {
        // The same format: whole blocks are copied as they are.
        const bool aligned = s.left % 4 == 0 && s.top % 4 == 0 && d.left % 4 == 0 && d.top % 4 == 0;
        if (!aligned || s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top)
            return ERR_INVALIDCALL;
        const uint32_t blockBytes = dstInfo->bitsPerPixel * 2;
        // Rounded up to whole blocks: 10 pixels are 3 blocks, or 24 bytes at 8 bytes a block.
        const uint32_t rowBytes = uint32_t((s.right - s.left + 3) / 4) * blockBytes;
        for (int32_t row = 0; row < (s.bottom - s.top + 3) / 4; ++row)
            std::memcpy(dst.bytes.data() + size_t(d.top / 4 + row) * dst.pitch + size_t(d.left / 4) * blockBytes,
                        src->bytes.data() + size_t(s.top / 4 + row) * src->pitch + size_t(s.left / 4) * blockBytes,
                        rowBytes);
    } else {
        if (!CanConvertPixels(dst.format))
            return ERR_INVALIDCALL;
        std::vector<uint32_t> pixels;
        if (!ReadArgb(*src, s, pixels))
            return ERR_INVALIDCALL;
        const int32_t sw = s.right - s.left, sh = s.bottom - s.top;
        // Without a filter the destination shrinks to the overlap, and the rows are read straight
        // from pixels with the source stride.
        if (filter == IMAGEFILTER_NONE) {
            d.right = std::min(d.right, d.left + sw);
            d.bottom = std::min(d.bottom, d.top + sh);
        }
        const int32_t dw = d.right - d.left, dh = d.bottom - d.top;
        std::vector<uint32_t> scaled;
        const uint32_t* rows = pixels.data();
        int32_t stride = sw;
        if (filter != IMAGEFILTER_NONE) {
            scaled.resize(size_t(dw) * size_t(dh));
            Resample(filter, pixels.data(), sw, sh, sw, scaled.data(), dw, dh, dw);
            rows = scaled.data();
            stride = dw;
        }
        const uint32_t bytesPerPixel = dstInfo->bitsPerPixel / 8;
        for (int32_t y = 0; y < dh; ++y)
            EncodePixels(dst.format, rows + size_t(y) * size_t(stride), uint32_t(dw),
                         dst.bytes.data() + size_t(d.top + y) * dst.pitch + size_t(d.left) * bytesPerPixel);
    }
    // d is in destination coordinates and by now covers just the pixels written.
    if (out->backend)
        out->backend->Upload(to, dst, d);
    return RESULT_OK;
}

} // namespace Gfx
