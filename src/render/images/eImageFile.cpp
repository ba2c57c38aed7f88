// PNG and JPG images, twins that differ only in the file kind; the platform's
// image files do the coding.
#include "render/images/eImage.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStream.h"
#include "platform/image/eImageFiles.h"

#include <algorithm>

namespace Bitmap {

namespace {

using Platform::ImageFiles::eKind;

// Keeps the whole encoded file in memory between ReadInfo and LoadToSurface, so ReadInfo must run
// first: it fills both the bytes to decode and the size GetSize answers with. Store needs no
// earlier read.
class eImageFile final : public eImage
{
public:
    explicit eImageFile(eKind kind) : m_kind(kind) {}

    Point2i GetSize() const override { return {m_info.width, m_info.height}; }
    void ReadInfo() override;
    void LoadToSurface(const ePixelBuffer& target, const eIntRect& rect) override;
    bool StoreFromDC(const eDeviceBitmap& bitmap, const eIntRect& rect, const ePixelFormat* format) override
    {
        return StoreDCThroughSurface(*this, bitmap, rect, format);
    }
    void Store(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat* format) override;

private:
    // Raises the fatal error with the image's path and the coder's own text. It does not return,
    // so code after a failed call may rely on that call having succeeded.
    [[noreturn]] void LibraryError(const char* what, const std::string& error) const
    {
        RAISE_FATAL(Core::format("Image '%1%' cannot be %2%: %3%") % m_path % what % error);
    }

    eKind m_kind;
    std::vector<uint8_t> m_file;
    Platform::ImageFiles::eInfo m_info;
};

void eImageFile::ReadInfo()
{
    m_file = ReadRest();
    std::string error;
    if (!Platform::ImageFiles::ReadInfo(m_kind, m_file.data(), m_file.size(), m_info, error))
        LibraryError("read", error);
    CheckSize(m_info.width, m_info.height);
}

// Decodes into a temporary block of 32-bit pixels and copies from there, so a file that fails to
// decode leaves no half-written rows in the target.
void eImageFile::LoadToSurface(const ePixelBuffer& target, const eIntRect& rect)
{
    CheckDestination(target, rect);
    std::vector<uint32_t> pixels;
    std::string error;
    Platform::ImageFiles::eInfo info;
    if (!Platform::ImageFiles::Decode(m_kind, m_file.data(), m_file.size(), info, pixels, error))
        LibraryError("decoded", error);
    // The loops below run over the decoded size, so it must equal the size GetSize reported; a
    // larger one would write outside the rectangle the caller prepared.
    if (info.width != m_info.width || info.height != m_info.height)
        LibraryError("decoded", "its size changed while it was read");
    const ePixelWriter writer(target);
    for (int y = 0; y < info.height; ++y) {
        const uint32_t* in = pixels.data() + size_t(y) * info.width;
        uint8_t* out = target.At(rect.left, rect.top + y);
        for (int x = 0; x < info.width; ++x, out += target.bytesPerPixel)
            writer.Store(out, in[x]);
    }
}

void eImageFile::Store(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat*)
{
    const int width = rect.Width(), height = rect.Height();
    std::vector<uint32_t> pixels(size_t(width) * height);
    const ePixelFormat argb = ePixelFormat::ARGB();
    // Equal masks in four bytes mean the value read is already ARGB, and the conversion per pixel
    // can be left out.
    const bool direct = source.bytesPerPixel == 4 && source.layout.Masks() == argb.Masks();
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = source.At(rect.left, rect.top + y);
        uint32_t* out = pixels.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x, in += source.bytesPerPixel) {
            const uint32_t v = argb.ReadPixel(in, source.bytesPerPixel);
            out[x] = direct ? v : ePixelFormat::ConvertPixel(v, source.layout, argb);
        }
    }
    std::vector<uint8_t> file;
    std::string error;
    // Alpha is kept for PNG alone, and there only if the source's device format has an alpha
    // channel.
    const bool alpha = m_kind == eKind::PNG && source.HasAlphaChannel();
    if (!Platform::ImageFiles::Encode(m_kind, pixels.data(), width, height, width, alpha, file, error))
        LibraryError("encoded", error);
    Write(file.data(), file.size());
}

} // namespace

eImage* NewImageJPG()
{
    return new eImageFile(eKind::JPEG);
}

eImage* NewImagePNG()
{
    return new eImageFile(eKind::PNG);
}

// Gives a codec without a device bitmap path of its own one through Store: the bitmap is copied
// into an ordinary surface, top row first. Returns false, with nothing written, for depths other
// than 16 and 32 bits.
bool StoreDCThroughSurface(eImage& codec, const eDeviceBitmap& bitmap, const eIntRect& rect,
                           const ePixelFormat* format)
{
    if (bitmap.bitsPerPixel != 16 && bitmap.bitsPerPixel != 32)
        return false;
    const bool wide = bitmap.bitsPerPixel == 32;
    ePixelBuffer plain;
    plain.width = bitmap.width;
    plain.height = bitmap.height;
    plain.bytesPerPixel = wide ? 4 : 2;
    plain.format = wide ? Gfx::FMT_X8R8G8B8 : Gfx::FMT_R5G6B5;
    plain.layout = ePixelFormat::FromFormat(plain.format);
    // Rows are packed without a gap: 100 pixels of 16 bits give a pitch of 200. The same number of
    // bytes is copied from each bitmap row, so the bitmap's pitch must not be smaller.
    plain.pitch = plain.width * plain.bytesPerPixel;
    std::vector<uint8_t> pixels(size_t(plain.pitch) * plain.height);
    plain.data = pixels.data();
    // The first row given back is the bottom one: it becomes the last row.
    for (int r = 0; r < bitmap.height; ++r)
        std::copy_n(bitmap.bits + size_t(r) * bitmap.pitch, plain.pitch, plain.Row(plain.height - 1 - r));
    codec.Store(plain, rect, format);
    return true;
}

} // namespace Bitmap
