/*
 * Chooses an image codec by file extension, connects it to a stream and gives the codecs their
 * shared checks, reads and row output. RegisterImageCodecs has to run first, because the list that
 * CreateImage searches starts out empty. Opening for reading attaches the stream and calls
 * ReadInfo before the image is handed out, while opening for writing stops after Attach. Broken
 * input is a fatal error naming the path, but an output file that cannot be made gives a warning
 * and null.
 */
#include "render/images/eImage.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "render/eSurface.h"

#include <cstring>

namespace Bitmap {

eImage* NewImageBMP();
eImage* NewImageDDS();
eImage* NewImageJPG();
eImage* NewImagePNG();
eImage* NewImageTGA();

namespace {

// Head of a list linked through the records themselves, which are static objects; nothing is
// allocated or freed for it.
eImageRegistration* g_codecs = nullptr;

eImageRegistration g_bmp{".bmp", &NewImageBMP, nullptr};
eImageRegistration g_dds{".dds", &NewImageDDS, nullptr};
eImageRegistration g_jpg{".jpg", &NewImageJPG, nullptr};
eImageRegistration g_png{".png", &NewImagePNG, nullptr};
eImageRegistration g_tga{".tga", &NewImageTGA, nullptr};

void Append(eImageRegistration& record)
{
    // Points at the link to fill, be it the head or a record's next, so an empty list needs no
    // case of its own.
    eImageRegistration** tail = &g_codecs;
    while (*tail) {
        // Makes a second registration harmless; linking a record again would turn the list into a
        // ring.
        if (*tail == &record)
            return;
        tail = &(*tail)->next;
    }
    record.next = nullptr;
    *tail = &record;
}

constexpr uint16_t kOpenRead = IO::STREAM_READ | IO::STREAM_THROW;
// A picture that cannot be written is the caller's failure to report, not the game's end.
constexpr uint16_t kOpenWrite = IO::STREAM_WRITE | IO::STREAM_TRUNCATE;

// False, with a warning naming the file and the reason, when the file could not be made.
bool WritableOrWarn(const IO::eStream* stream, const std::string& path)
{
    // Only a file stream can say whether it opened; another kind of stream passes as long as it
    // exists. The cast of a null stream gives null, which leads to the "no stream" text.
    const auto* file = dynamic_cast<const IO::eFileStream*>(stream);
    if (stream && (!file || file->IsOpen()))
        return true;
    Core::LogWarning(__FILE__, __LINE__,
                     Core::format("Can't write the picture \"%1%\" (%2%)") % path %
                         (file ? file->GetOpenError() : std::string("no stream")));
    return false;
}

} // namespace

void RegisterImageCodecs()
{
    for (eImageRegistration* record : {&g_bmp, &g_dds, &g_jpg, &g_png, &g_tga})
        Append(*record);
}

void ReleaseImageCodecs()
{
    while (g_codecs) {
        eImageRegistration* next = g_codecs->next;
        // Unlinks each record fully, so the codecs can be registered again later.
        g_codecs->next = nullptr;
        g_codecs = next;
    }
}

std::unique_ptr<eImage> CreateImage(const std::string& extension)
{
    // Letter case is ignored, but the extension must carry its dot, as the records do.
    for (const eImageRegistration* record = g_codecs; record; record = record->next)
        if (Core::AnsiEqualNoCase(extension.c_str(), record->extension))
            return std::unique_ptr<eImage>(record->create());
    RAISE_FATAL(Core::format("Unknown image type - %1%") % extension);
}

std::unique_ptr<eImage> OpenImage(const std::string& path, bool forWriting)
{
    // Comes before the file is opened, so an unknown extension is fatal before an existing file
    // could be truncated.
    std::unique_ptr<eImage> image = CreateImage(IO::SplitPath(path, IO::SPLIT_EXTENSION));
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(path, forWriting ? kOpenWrite : kOpenRead);
    // Writing is opened without the throw flag, so failure shows in the stream itself, and callers
    // must be ready for null.
    if (forWriting && !WritableOrWarn(stream.get(), path))
        return nullptr;
    if (!stream)
        RAISE_FATAL(Core::format("File not found - %1%") % path);
    image->Attach(std::move(stream), path);
    // A file just truncated for writing has no header to read.
    if (!forWriting)
        image->ReadInfo();
    return image;
}

std::unique_ptr<eImage> OpenImageFile(const std::string& diskPath)
{
    std::unique_ptr<eImage> image = CreateImage(IO::SplitPath(diskPath, IO::SPLIT_EXTENSION));
    // Goes straight to the disk path, past the repository that OpenImage uses.
    auto stream = std::make_unique<IO::eFileStream>(diskPath, kOpenWrite);
    if (!WritableOrWarn(stream.get(), diskPath))
        return nullptr;
    image->Attach(std::move(stream), diskPath);
    return image;
}

std::unique_ptr<eImage> OpenImageStream(std::unique_ptr<IO::eStream> stream, const std::string& path)
{
    std::unique_ptr<eImage> image = CreateImage(IO::SplitPath(path, IO::SPLIT_EXTENSION));
    image->Attach(std::move(stream), path);
    image->ReadInfo();
    return image;
}

eImage::~eImage() = default;

void eImage::Attach(std::unique_ptr<IO::eStream> stream, const std::string& path)
{
    m_stream = std::move(stream);
    m_path = path;
    m_hasAlpha = false;
}

// Take the result from the first call: once the stream is gone, another call returns true whatever
// happened before.
bool eImage::Close()
{
    if (!m_stream)
        return true;
    bool ok = !m_stream->HasError();
    // Close stands first in the condition so that the file is closed even when an earlier write
    // failed.
    if (IO::eFileStream* file = dynamic_cast<IO::eFileStream*>(m_stream.get()))
        ok = file->Close() && ok;
    else
        m_stream->Flush();
    m_stream.reset();
    return ok;
}

void eImage::LoadToSurface(eSurface& surface, const eIntRect& rect)
{
    if (!surface.Lock())
        Fatal("Image '%1%' cannot be loaded: its surface gives no pixels");
    const ePixelBuffer pixels = surface.GetPixels();
    // Unlocks the surface on every way out, also when a codec's fatal error unwinds. It is made
    // after Lock succeeded, so a failed lock is not undone.
    struct eUnlock
    {
        eSurface& surface;
        ~eUnlock() { surface.Unlock(); }
    } unlock{surface};
    LoadToSurface(pixels, rect);
}

void eImage::Truncated() const
{
    Fatal("Image '%1%' is truncated");
}

void eImage::Fatal(const char* message) const
{
    RAISE_FATAL(Core::format(message) % m_path);
}

void eImage::ReadExact(void* destination, size_t n)
{
    // The whole amount is checked before reading, so a short file never leaves the destination
    // half filled.
    if (!m_stream || m_stream->Remaining() < n)
        Truncated();
    m_stream->Read(destination, n);
}

void eImage::Skip(size_t n)
{
    if (!m_stream || m_stream->Remaining() < n)
        Truncated();
    m_stream->Seek(int64_t(n), IO::SEEK_RELATIVE);
}

std::vector<uint8_t> eImage::ReadRest()
{
    std::vector<uint8_t> bytes(m_stream ? size_t(m_stream->Remaining()) : 0);
    if (!bytes.empty())
        m_stream->Read(bytes.data(), bytes.size());
    return bytes;
}

// The bytes lie either in the stream's own buffer or in storage, so both must outlive their use.
// With size 0 the pointer may be null.
const uint8_t* eImage::ReadRest(size_t& size, std::vector<uint8_t>& storage)
{
    size = m_stream ? size_t(m_stream->Remaining()) : 0;
    if (size == 0)
        return storage.data();
    // A stream that fits its buffer whole is read without a copy, and storage stays as it was.
    if (m_stream->Size() <= m_stream->GetCapacity())
        return m_stream->ReadInPlace(size);
    storage = ReadRest();
    return storage.data();
}

void eImage::CheckSize(int64_t width, int64_t height) const
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        RAISE_FATAL(Core::format("Image '%1%' has an invalid size %2% x %3%") % m_path % int(width) % int(height));
}

void eImage::CheckDestination(const ePixelBuffer& target, const eIntRect& rect) const
{
    const Point2i size = GetSize();
    // The sums are made in 64 bits so that a large offset cannot overflow. Only the rectangle's
    // corner counts; the extent is the image's own size.
    if (rect.left < 0 || rect.top < 0 || int64_t(rect.left) + size.x > target.width ||
        int64_t(rect.top) + size.y > target.height || !target.data)
        Fatal("Image '%1%' does not fit the surface it is loaded into");
}

// Needs an attached stream and reports nothing itself; write errors come out in the result of
// Close.
void eImage::Write(const void* bytes, size_t n)
{
    m_stream->Write(bytes, n);
}

ePixelFormat eImage::StoreLayout(const ePixelBuffer& source, const ePixelFormat* format)
{
    // Works on a copy, so a source set below does not show in the caller's format object.
    ePixelFormat layout = format ? *format : source.layout;
    if (!layout.Source())
        layout.SetSource(&source.layout);
    return layout;
}

void eImage::WriteRowsBottomUp(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat& layout,
                               int rowAlign, uint8_t pad)
{
    const bool convert = (layout.Switches() & ePixelFormat::ConvertOnRead) != 0;
    const int bytes = layout.BytesPerPixel();
    // Rounds up to a multiple of rowAlign, which must be at least 1: 3 pixels of 3 bytes aligned
    // to 4 give (9 + 3) / 4 * 4 = 12.
    const size_t rowBytes = (size_t(rect.Width()) * bytes + rowAlign - 1) / rowAlign * rowAlign;
    // Filled with the pad byte once; the loop overwrites only pixel bytes, so the end of each row
    // keeps its padding.
    std::vector<uint8_t> row(rowBytes, pad);
    const ePixelFormat raw;
    for (int y = rect.bottom - 1; y >= rect.top; --y) {
        const uint8_t* in = source.At(rect.left, y);
        uint8_t* out = row.data();
        for (int x = 0; x < rect.Width(); ++x, in += source.bytesPerPixel, out += bytes) {
            const uint32_t v = convert ? layout.ReadPixel(in, source.bytesPerPixel) : raw.ReadPixel(in, source.bytesPerPixel);
            // Lowest byte first on any machine: 0x112233 in 3 bytes is written as 33 22 11.
            for (int i = 0; i < bytes; ++i)
                out[i] = uint8_t(v >> (8 * i));
        }
        Write(row.data(), row.size());
    }
}

} // namespace Bitmap
