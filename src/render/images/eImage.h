// Image file codecs: BMP, DDS, JPG, PNG and TGA, chosen by file extension.
//
// A codec is bound to one file: opened for reading it has read the file's
// header (ReadInfo) and decodes the pixels into a block of pixel memory on
// request; opened for writing it stores a block of pixels, or a device
// bitmap (the screen's pixels as rows bottom first), into the file. Every
// reader checks sizes, counts and runs against the bytes of the file; a bad
// file is a fatal data error naming it. BMP, TGA and DDS are decoded by the
// engine itself, PNG and JPG through the platform's image files. The codecs
// are registered by extension at start-up. Main thread (the Targa colour map
// is shared by the process).
#pragma once

#include "core/eRectPacker.h"
#include "core/tPoint2.h"
#include "render/images/ePixelFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eSurface;
namespace IO {
class eStream;
}

namespace Bitmap {

// A device bitmap as the display gives it back: rows bottom first.
struct eDeviceBitmap
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    eChannelMasks masks{0xFF0000, 0xFF00, 0xFF, 0};
    const uint8_t* bits = nullptr;
    int pitch = 0; // bytes per row
};

class eImage
{
public:
    eImage() = default;
    eImage(const eImage&) = delete;
    eImage& operator=(const eImage&) = delete;
    virtual ~eImage();

    virtual Point2i GetSize() const = 0;
    // Decodes the image into the rectangle of the target; the rectangle's
    // corner places it, the image's own size is decoded.
    virtual void LoadToSurface(const ePixelBuffer& target, const eIntRect& rect) = 0;
    // Writes a device bitmap (its rows up to the rectangle's height); false
    // when its depth cannot be stored by this format.
    virtual bool StoreFromDC(const eDeviceBitmap& bitmap, const eIntRect& rect, const ePixelFormat* format) = 0;
    // Writes the rectangle of the source in the given layout, or the source's own.
    virtual void Store(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat* format) = 0;
    // The same into a surface: locked, decoded into its pixels, unlocked.
    void LoadToSurface(eSurface& surface, const eIntRect& rect);
    virtual bool CanMakeTexture() const { return false; }
    // A complete texture built by the codec itself (DDS), with one reference.
    virtual eSurface* MakeTexture(bool applyQuality)
    {
        (void)applyQuality;
        return nullptr;
    }
    virtual void ReadInfo() = 0;

    bool HasAlpha() const { return m_hasAlpha; }
    const std::string& GetPath() const { return m_path; }

    // Binds the codec to an open stream (the opening functions below do it).
    void Attach(std::unique_ptr<IO::eStream> stream, const std::string& path);
    // Ends a written file; false when its data did not reach the disk.
    bool Close();

protected:
    // Exactly n bytes, or the fatal "Image '%1%' is truncated".
    void ReadExact(void* destination, size_t n);
    void Skip(size_t n);
    // Everything from the position to the end.
    std::vector<uint8_t> ReadRest();
    // The same without a copy when the stream holds the file in memory;
    // otherwise copied into storage.
    const uint8_t* ReadRest(size_t& size, std::vector<uint8_t>& storage);
    [[noreturn]] void Truncated() const;
    [[noreturn]] void Fatal(const char* message) const; // message holds "%1%" for the path
    // Fatal unless 1 <= side <= kMaxSide.
    void CheckSize(int64_t width, int64_t height) const;
    // Fatal unless an image of this size placed at the rectangle's corner
    // lies inside the target.
    void CheckDestination(const ePixelBuffer& target, const eIntRect& rect) const;
    void Write(const void* bytes, size_t n);
    // The layout a store writes: the given one or the source's own, reading
    // from the source's layout when it converts.
    static ePixelFormat StoreLayout(const ePixelBuffer& source, const ePixelFormat* format);
    // The rectangle's rows from the bottom one up, each pixel as the lowest
    // bytes of its value in the layout, each row padded to rowAlign bytes
    // with the pad byte.
    void WriteRowsBottomUp(const ePixelBuffer& source, const eIntRect& rect, const ePixelFormat& layout, int rowAlign,
                           uint8_t pad);

    std::unique_ptr<IO::eStream> m_stream;
    std::string m_path;
    bool m_hasAlpha = false;

public:
    static constexpr int kMaxSide = 16384;
};

struct eImageRegistration
{
    const char* extension; // with its dot
    eImage* (*create)();
    eImageRegistration* next;
};

// The five codecs, in the order ".bmp", ".dds", ".jpg", ".png", ".tga".
void RegisterImageCodecs();
void ReleaseImageCodecs();

// "Unknown image type - %1%" for an extension no codec has (case-blind).
std::unique_ptr<eImage> CreateImage(const std::string& extension);
// Through the repository; reading runs ReadInfo at once. For writing, null
// with a warning naming the file when it cannot be made.
std::unique_ptr<eImage> OpenImage(const std::string& path, bool forWriting);
// A disk file outside the repository, for writing (screenshots): null, with a
// warning naming the file, when it cannot be made; a failed write is Close's false.
std::unique_ptr<eImage> OpenImageFile(const std::string& diskPath);
// Over a stream already open for reading; the path names the format and the file.
std::unique_ptr<eImage> OpenImageStream(std::unique_ptr<IO::eStream> stream, const std::string& path);

// The device-bitmap store of JPG and PNG: the rows of a 16- or 32-bit
// bitmap, turned upright into plain R5G6B5 or X8R8G8B8 pixels, go to Store.
bool StoreDCThroughSurface(eImage& codec, const eDeviceBitmap& bitmap, const eIntRect& rect,
                           const ePixelFormat* format);

// Raw pixel rows, top row first, as a Targa file (1 byte a pixel: grey).
bool WriteRawTGA(const std::string& path, int width, int height, int bytesPerPixel, const void* data);

// The process-wide Targa colour map starts empty again (tests).
void ResetTargaColorMap();

} // namespace Bitmap
