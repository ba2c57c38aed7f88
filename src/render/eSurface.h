// The engine's handle of two-dimensional pixel storage on the graphics
// device: a texture (with its top level), a render target, a depth-stencil
// surface or a plain surface in processor memory.
//
// A surface chooses its device format from a format class and the screen's
// colour depth, rounds texture sizes up to powers of two (at most 2048),
// knows its pixel layout as channel masks, and offers counted locks, fills,
// copies, kind and format conversion, box-filtered mip levels and dropping
// the top mip levels. Plain surfaces (kind 0) and system-memory textures
// (kind 3) stay locked for their whole life, so their pixels are reached
// without the device; managed textures are locked through the device's copy
// of their pixels and uploaded when unlocked. Surfaces of the default pool
// (kinds 2, 4, 8, 9) do not survive a device reset; their owners remake
// them. Counted (eReferenced); the drawing thread only, not locked.
#pragma once

#include "core/eRectPacker.h"
#include "core/eReferenced.h"
#include "core/tPoint2.h"
#include "platform/gfx/eGfxEnums.h"
#include "render/images/ePixelFormat.h"

#include <cstdint>
#include <string>

namespace Gfx {
class eSurface;
class eBaseTexture;
class eTexture;
} // namespace Gfx

class eSurface : public eReferenced
{
public:
    // Kinds (the low four bits of a kind argument).
    static constexpr uint32_t KindPlain = 0;
    static constexpr uint32_t KindManaged = 1;
    static constexpr uint32_t KindDynamic = 2;
    static constexpr uint32_t KindSystem = 3;
    static constexpr uint32_t KindRenderTexture = 4;
    static constexpr uint32_t KindRenderTarget = 8;
    static constexpr uint32_t KindDepthStencil = 9;
    static constexpr uint32_t KindUnknown = 146;
    // Upper bits of the kind argument.
    static constexpr uint32_t KindForce32 = 0x10;
    static constexpr uint32_t KindForce16 = 0x20;
    static constexpr uint32_t KindTryRenderTarget = 0x40;
    static constexpr uint32_t KindUncompressed = 0x80;

    // Flags.
    static constexpr uint32_t ClassMask = 0xF; // for kind 0, 0x8 also rounds the size to powers of two
    static constexpr uint32_t PowerOfTwo = 0x8;
    static constexpr uint32_t MipChain = 0x10;
    static constexpr uint32_t BackBufferFormat = 0x20; // depth surfaces: the screen's multisampling
    static constexpr uint32_t Prefer32 = 0x40;
    static constexpr uint32_t Prefer16 = 0x80;
    static constexpr uint32_t FullResolution = 0x100;
    static constexpr uint32_t KeepClass = 0x200;
    static constexpr uint32_t Compressed = 0x400;
    static constexpr uint32_t HasAlpha = 0x1000;

    static constexpr int kMaxTextureSide = 2048;

    // Kind 146, no device objects, the default masks.
    eSurface();
    // Makes the device object; the fatal errors "Invalid surface size",
    // "Invalid surface type", "Unsupported surface format" and "Texture or
    // surface size is too big" stop a bad request.
    eSurface(const Point2i& size, uint32_t kindArgument, uint32_t flags);
    ~eSurface() override;
    eSurface(const eSurface&) = delete;
    eSurface& operator=(const eSurface&) = delete;

    // Wrap device objects; they take over the caller's reference.
    static eSurface* FromDXSurface(Gfx::eSurface* surface, uint32_t extraFlags);
    static eSurface* FromDXTexture(Gfx::eBaseTexture* texture, const Point2i& size, bool exact);

    // Counted lock of the whole surface; false when the device gave no pixels.
    bool Lock();
    // The same lock, addressed the same way, for writing inside the rectangle
    // only: when it is the outermost lock of a device surface, the device
    // takes back (uploads) just that rectangle at the last Unlock.
    bool LockRect(const eIntRect& rect);
    void Unlock();

    // A view of a locked surface; the holder ends it with Unlock.
    struct eLock
    {
        explicit eLock(eSurface& surface);
        int bytesPerPixel = 0;
        uint8_t* row = nullptr;
        uint8_t* start = nullptr;
        int pitch = 0;
        uint8_t* end = nullptr;
    };

    // Each pixel of the rectangle gets the value (its low bytes when pixels
    // are narrower than 32 bits).
    void Fill(const eIntRect& rect, uint32_t value);
    void CopyRect(eSurface& destination, const eIntRect& sourceRect, const Point2i& destinationPoint);
    // The source's rectangle scaled into this surface's rectangle by the
    // device's filter code (2 point, 3 linear, 4 triangle, 5 box: the mean
    // of each 2 x 2 block when halving); false when the copy was refused.
    bool LoadFromSurface(const eIntRect& rect, eSurface& source, const eIntRect& sourceRect, uint32_t filter);
    // A surface of another kind with the same contents, with one reference.
    eSurface* ConvertToKind(uint32_t kindArgument);
    // This surface, or a 32-bit copy of a 16-bit or compressed one; one reference.
    eSurface* GetUncompressed32();
    void ChangeFormat(Gfx::eFormat format);
    // A managed texture's levels encoded as DXT1 or DXT5 (the compressed
    // flag set); nothing for other kinds and formats, for a surface that is
    // compressed already or one that is never reduced (FullResolution).
    void Compress(Gfx::eFormat format);
    void DropMipLevels(int count);
    // A texture a reader made without its top `count` levels: its size is
    // the level on top, its rectangles stay in the pixels of the full size.
    void TakeDroppedLevels(int count);
    void GenerateMipmaps();
    void Assign(eSurface& other);
    // To an image file by the path's extension; false when the file was not written.
    bool SaveImage(const std::string& path, const ePixelFormat* format = nullptr);

    // The pixels of the locked surface as the image codecs take them.
    ePixelBuffer GetPixels() const;

    uint32_t GetKind() const { return m_kind; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void SetAlpha(bool alpha) { m_flags = alpha ? m_flags | HasAlpha : m_flags & ~uint32_t(HasAlpha); }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetTextureWidth() const { return m_allocatedWidth; }
    int GetTextureHeight() const { return m_allocatedHeight; }
    // The texture size the pixel rectangles of its users were laid out in:
    // the texture's size before DropMipLevels (or its reader) took top levels away.
    Point2i GetLayoutSize() const { return {m_allocatedWidth << m_droppedLevels, m_allocatedHeight << m_droppedLevels}; }
    Gfx::eSurface* GetDXSurface() const { return m_surface; }
    Gfx::eBaseTexture* GetDXTexture() const { return m_texture; }
    Gfx::eFormat GetFormat() const { return m_format; }
    const eChannelMasks& GetMasks() const { return m_layout.Masks(); }
    const ePixelFormat& GetLayout() const { return m_layout; }
    uint8_t* GetData() const { return m_data; }
    int GetPitch() const { return m_pitch; }
    uint16_t GetLockCount() const { return m_lockCount; }
    int GetLevelCount() const;

    // The device format a class of flags takes on the present screen
    // (FMT_UNKNOWN when the class has none).
    static Gfx::eFormat ColorFormat(uint32_t flags);
    // A texture side as textures are made: the power of two at or above it,
    // at least 2; above kMaxTextureSide is the fatal "Texture or surface size is too big".
    static int RoundedTextureSide(int side);

private:
    void SetFormat(Gfx::eFormat format);
    void CreateTexture(uint32_t kindArgument);
    void TakeLevelZero(Gfx::eTexture* texture);
    void KeepMapped();
    void ReleaseObjects();

    uint32_t m_kind = KindUnknown;
    uint32_t m_flags = 0;
    int m_width = 0;
    int m_height = 0;
    Gfx::eSurface* m_surface = nullptr;
    Gfx::eBaseTexture* m_texture = nullptr;
    int m_allocatedWidth = 0;
    int m_allocatedHeight = 0;
    Gfx::eFormat m_format = Gfx::FMT_UNKNOWN;
    ePixelFormat m_layout;
    uint8_t* m_data = nullptr;
    int m_pitch = 0;
    uint16_t m_lockCount = 0;
    int m_droppedLevels = 0;
};

namespace Render {

// The texture filtering level of the render options: 0 until they apply
// their first setting, and surfaces build no mip levels until then.
void SetFilterLevel(int level);
int GetFilterLevel();

} // namespace Render
