/*
 * Wraps a device surface, and the texture it belongs to if there is one, behind one set of kinds,
 * flags and sizes. The constructor and the FromDX functions settle the format and fill m_surface
 * and m_texture, which ReleaseObjects gives back. Lock and Unlock count the nested users of
 * m_data, through which Fill and SaveImage reach the pixels. ChangeFormat and DropMipLevels build
 * new device objects, copy the pixels over and then swap them in, so earlier pixel pointers end
 * there.
 */
#include "render/eSurface.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eGfxFormats.h"
#include "platform/gfx/eGfxSurfaceCopy.h"
#include "render/images/eImage.h"
#include "render/eRenderDevice.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

using Gfx::eCubeTexture;
using Gfx::eFormat;
using Gfx::eFormatInfo;
using Gfx::eLockedRect;
using Gfx::eMultisampleType;
using Gfx::ePool;
using Gfx::ePresentParameters;
using Gfx::eRect;
using Gfx::eSurfaceDesc;
using Gfx::eTexture;
using Gfx::FMT_A1R5G5B5;
using Gfx::FMT_A4R4G4B4;
using Gfx::FMT_A8R8G8B8;
using Gfx::FMT_D24S8;
using Gfx::FMT_DXT3;
using Gfx::FMT_UNKNOWN;
using Gfx::FMT_X8R8G8B8;
using Gfx::IMAGEFILTER_NONE;
using Gfx::LOCK_NOSYSLOCK;
using Gfx::LOCK_READONLY;
using Gfx::MULTISAMPLE_NONE;
using Gfx::POOL_DEFAULT;
using Gfx::POOL_MANAGED;
using Gfx::POOL_SYSTEMMEM;
using Gfx::RTYPE_CUBETEXTURE;
using Gfx::RTYPE_TEXTURE;
using Gfx::USAGE_DEPTHSTENCIL;
using Gfx::USAGE_DYNAMIC;
using Gfx::USAGE_RENDERTARGET;

namespace Render {
namespace {
int g_filterLevel = 0;
} // namespace

void SetFilterLevel(int level) { g_filterLevel = level; }
int GetFilterLevel() { return g_filterLevel; }

} // namespace Render

namespace {

const char kSource[] = "eSurface";

[[noreturn]] void Fail(const char* message)
{
    Core::RaiseFatalError(kSource, __LINE__, message);
}

eRenderDevice& Device()
{
    eRenderDevice* device = RenderDevice();
    if (!device)
        Fail("Surfaces need the render device");
    return *device;
}

// What the surfaces read of the screen: its back buffer and depth formats
// and multisampling, from the device's present parameters. The surface
// colour depth is 32 after every mode change.
struct eScreenFacts
{
    int colourDepth = 32;
    eFormat backBuffer = FMT_X8R8G8B8;
    eFormat depthStencil = FMT_D24S8;
    eMultisampleType multiSample = MULTISAMPLE_NONE;
};

// Asked afresh on each call, so the answer follows a mode change. Without a device, or when the
// query fails, the defaults above stand.
eScreenFacts ScreenFacts()
{
    eScreenFacts facts;
    if (eRenderDevice* device = RenderDevice()) {
        ePresentParameters parameters{};
        if (!Gfx::Failed(device->GetDevice()->GetPresentParameters(&parameters))) {
            facts.backBuffer = parameters.BackBufferFormat;
            facts.depthStencil = parameters.AutoDepthStencilFormat;
            facts.multiSample = parameters.MultiSampleType;
        }
    }
    return facts;
}

int RoundUpToPowerOfTwo(int side) { return int(std::bit_ceil(uint32_t(std::max(side, 1)))); }

// Texture sides: powers of two, at least 2, at most 2048.
int TextureSide(int side)
{
    // The limit is tested after rounding: 1 becomes 2 and 300 becomes 512, but 2049 becomes 4096
    // and fails.
    const int rounded = std::max(2, RoundUpToPowerOfTwo(side));
    if (rounded > eSurface::kMaxTextureSide)
        Fail("Texture or surface size is too big");
    return rounded;
}

uint32_t KindByDescription(const eSurfaceDesc& desc)
{
    // Usage is tested before the pool because render targets and depth buffers live in the default
    // pool too and would otherwise read as KindDynamic.
    if (desc.Usage == USAGE_RENDERTARGET)
        return eSurface::KindRenderTexture;
    if (desc.Usage == USAGE_DEPTHSTENCIL)
        return eSurface::KindDepthStencil;
    switch (desc.Pool) {
    case POOL_DEFAULT: return eSurface::KindDynamic;
    case POOL_MANAGED: return eSurface::KindManaged;
    case POOL_SYSTEMMEM: return eSurface::KindPlain;
    default: return eSurface::KindUnknown;
    }
}

// Zero stands for a compressed or unknown format; LockRect and Fill take it as a sign not to
// address single pixels.
int BytesPerPixel(eFormat format)
{
    const eFormatInfo* info = Gfx::FindFormatInfo(format);
    return info && !info->compressed ? int(info->bitsPerPixel / 8) : 0;
}

} // namespace

eSurface::eSurface() = default;

int eSurface::RoundedTextureSide(int side)
{
    return TextureSide(side);
}

// BackBufferFormat overrides the class. Classes 1 and 2 have a 16-bit form, and since the colour
// depth stays 32 here, only Prefer16 selects it; it also beats Prefer32. The other listed classes
// ignore both preferences. An unlisted class gives FMT_UNKNOWN, which the constructor and
// CreateTexture treat as fatal.
eFormat eSurface::ColorFormat(uint32_t flags)
{
    if (flags & BackBufferFormat)
        return ScreenFacts().backBuffer;
    const bool wide = (ScreenFacts().colourDepth == 32 || (flags & Prefer32)) && !(flags & Prefer16);
    switch (flags & ClassMask) {
    case 1: return wide ? FMT_A8R8G8B8 : FMT_A1R5G5B5;
    case 2: return wide ? FMT_A8R8G8B8 : FMT_A4R4G4B4;
    case 4:
    case 8: return FMT_A8R8G8B8;
    case 5:
    case 6: return FMT_DXT3;
    default: return FMT_UNKNOWN;
    }
}

eSurface::eSurface(const Point2i& size, uint32_t kindArgument, uint32_t flags)
{
    // The low four bits name the kind; other bits carry options. m_width and m_height keep the
    // requested size, while the allocated size may still be rounded up.
    m_kind = kindArgument & 0xF;
    m_width = m_allocatedWidth = size.x;
    m_height = m_allocatedHeight = size.y;
    if (size.x < 1 || size.y < 1)
        Fail("Invalid surface size");
    // Unless KeepClass is set, these kinds move to class 4: a class 5 request for a plain surface
    // then gives FMT_A8R8G8B8 instead of FMT_DXT3.
    if ((m_kind == KindPlain || m_kind == KindSystem || m_kind == KindRenderTexture || m_kind == KindRenderTarget) &&
        !(flags & KeepClass))
        flags = (flags & ~uint32_t(0x1 | 0x2 | 0x8)) | 0x4;
    if (kindArgument & KindForce32)
        flags |= Prefer32;
    if (kindArgument & KindForce16)
        flags |= Prefer16;
    // Clearing 0x4 turns class 5 into 1 and class 6 into 2, which have uncompressed formats.
    if (kindArgument & KindUncompressed)
        flags = (flags & ~uint32_t(Compressed | 0x4)) | FullResolution;
    m_flags = flags;

    eRenderDevice& device = Device();
    switch (m_kind) {
    case KindPlain: {
        const eFormat format = ColorFormat(m_flags);
        if (format == FMT_UNKNOWN)
            Fail("Unsupported surface format");
        SetFormat(format);
        // Only the allocation grows: a 100 x 60 request gets 128 x 64 pixels, but m_width and
        // m_height stay 100 and 60.
        if (m_flags & PowerOfTwo) {
            m_allocatedWidth = RoundUpToPowerOfTwo(m_allocatedWidth);
            m_allocatedHeight = RoundUpToPowerOfTwo(m_allocatedHeight);
        }
        device.CreateOffscreenSurface(uint32_t(m_allocatedWidth), uint32_t(m_allocatedHeight), format, &m_surface);
        KeepMapped();
        break;
    }
    case KindManaged:
    case KindDynamic:
    case KindRenderTexture:
        CreateTexture(kindArgument);
        break;
    case KindSystem:
        CreateTexture(kindArgument);
        KeepMapped();
        break;
    case KindRenderTarget: {
        const eFormat format = ColorFormat(m_flags);
        if (format == FMT_UNKNOWN)
            Fail("Unsupported surface format");
        SetFormat(format);
        device.CreateRenderTarget(uint32_t(m_width), uint32_t(m_height), format, MULTISAMPLE_NONE, true, &m_surface);
        break;
    }
    // Here the class picks a depth format: 1 follows the screen's depth buffer, 2 is FMT_D24S8.
    // BackBufferFormat does not change that choice; it copies the screen's multisampling, since a
    // depth buffer must match the target it is used with.
    case KindDepthStencil: {
        const eScreenFacts screen = ScreenFacts();
        eFormat format = FMT_UNKNOWN;
        if ((m_flags & ClassMask) == 1)
            format = screen.depthStencil;
        else if ((m_flags & ClassMask) == 2)
            format = FMT_D24S8;
        if (format == FMT_UNKNOWN)
            Fail("Unsupported surface format");
        SetFormat(format);
        device.CreateDepthStencilSurface(uint32_t(m_width), uint32_t(m_height), format,
                                         (m_flags & BackBufferFormat) ? screen.multiSample : MULTISAMPLE_NONE,
                                         &m_surface);
        break;
    }
    default:
        Fail("Invalid surface type");
    }
}

void eSurface::CreateTexture(uint32_t kindArgument)
{
    const eFormat format = ColorFormat(m_flags);
    if (format == FMT_UNKNOWN)
        Fail("Unsupported surface format");
    SetFormat(format);
    m_allocatedWidth = TextureSide(m_allocatedWidth);
    m_allocatedHeight = TextureSide(m_allocatedHeight);
    // A level count of 0 asks for the full chain down to 1 x 1.
    const uint32_t levels = (m_flags & MipChain) ? 0 : 1;
    eRenderDevice& device = Device();
    eTexture* texture = nullptr;
    // Success changes m_kind, so a surface requested as managed can turn out to be a
    // KindRenderTexture. If no texture comes back, creation falls through to the usage and pool of
    // the requested kind.
    if ((kindArgument & KindTryRenderTarget) &&
        device.CreateTexture(uint32_t(m_allocatedWidth), uint32_t(m_allocatedHeight), levels, USAGE_RENDERTARGET,
                             format, POOL_DEFAULT, &texture, true))
        m_kind = KindRenderTexture;
    if (!texture) {
        uint32_t usage = 0;
        ePool pool = POOL_MANAGED;
        switch (m_kind) {
        case KindDynamic:
            usage = USAGE_DYNAMIC;
            pool = POOL_DEFAULT;
            break;
        case KindSystem: pool = POOL_SYSTEMMEM; break;
        case KindRenderTexture:
            usage = USAGE_RENDERTARGET;
            pool = POOL_DEFAULT;
            break;
        default: break;
        }
        device.CreateTexture(uint32_t(m_allocatedWidth), uint32_t(m_allocatedHeight), levels, usage, format, pool,
                             &texture, false);
    }
    TakeLevelZero(texture);
}

// Takes over the caller's reference to the texture; GetSurfaceLevel adds a separate one for level
// 0. The old members are overwritten without being released, so code that replaces a texture calls
// ReleaseObjects first.
void eSurface::TakeLevelZero(eTexture* texture)
{
    m_texture = texture;
    m_surface = nullptr;
    if (texture)
        texture->GetSurfaceLevel(0, &m_surface);
}

// Kinds 0 and 3 stay mapped: locked once, the device surface unlocked at
// once, its pixels kept in reach with a lock count of one.
void eSurface::KeepMapped()
{
    // The count of one left standing keeps m_data set, so later balanced Lock and Unlock pairs
    // only move the count and do not reach the device. An Unlock without its Lock would use up
    // that standing count.
    if (!Lock())
        return;
    if (m_surface)
        m_surface->UnlockRect();
}

void eSurface::SetFormat(eFormat format)
{
    m_format = format;
    m_layout.SetMasks(Render::GetFormatInfo(format).masks);
}

eSurface::~eSurface()
{
    ReleaseObjects();
}

// Can run repeatedly, since each pointer is cleared once released. Lock state goes with the
// objects: m_data is dropped and the count returns to zero.
void eSurface::ReleaseObjects()
{
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
    if (m_texture) {
        m_texture->Release();
        m_texture = nullptr;
    }
    m_data = nullptr;
    m_lockCount = 0;
}

// There is no AddRef: the wrapper takes over the caller's reference, and its destructor releases
// it.
eSurface* eSurface::FromDXSurface(Gfx::eSurface* surface, uint32_t extraFlags)
{
    if (!surface)
        Fail("eSurface::FromDXSurface: _surface can't be NULL");
    eSurfaceDesc desc{};
    surface->GetDesc(&desc);
    eSurface* wrapped = new eSurface();
    wrapped->m_surface = surface;
    wrapped->m_kind = KindByDescription(desc);
    wrapped->m_width = wrapped->m_allocatedWidth = int(desc.Width);
    wrapped->m_height = wrapped->m_allocatedHeight = int(desc.Height);
    wrapped->m_flags = Render::GetFormatInfo(desc.Format).flags | extraFlags;
    wrapped->SetFormat(desc.Format);
    return wrapped;
}

// Takes over the caller's texture reference; the level 0 surface, that of face 0 for a cube,
// carries its own. Another texture type leaves m_surface null, so Lock answers false. The size
// given is the image's, and without exact the allocated sides are rounded as for a new texture:
// 100 x 60 is recorded as 128 x 64.
eSurface* eSurface::FromDXTexture(Gfx::eBaseTexture* texture, const Point2i& size, bool exact)
{
    if (!texture)
        Fail("eSurface::FromDXTexture: _texture can't be NULL");
    eSurface* wrapped = new eSurface();
    wrapped->m_texture = texture;
    eSurfaceDesc desc{};
    if (texture->GetType() == RTYPE_TEXTURE) {
        eTexture* plain = static_cast<eTexture*>(texture);
        plain->GetSurfaceLevel(0, &wrapped->m_surface);
        plain->GetLevelDesc(0, &desc);
    } else if (texture->GetType() == RTYPE_CUBETEXTURE) {
        eCubeTexture* cube = static_cast<eCubeTexture*>(texture);
        cube->GetCubeMapSurface(0, 0, &wrapped->m_surface);
        cube->GetLevelDesc(0, &desc);
    }
    wrapped->m_kind = KindByDescription(desc);
    wrapped->m_flags = Render::GetFormatInfo(desc.Format).flags;
    wrapped->SetFormat(desc.Format);
    wrapped->m_width = size.x;
    wrapped->m_height = size.y;
    wrapped->m_allocatedWidth = exact ? size.x : TextureSide(size.x);
    wrapped->m_allocatedHeight = exact ? size.y : TextureSide(size.y);
    return wrapped;
}

// Only the first lock reaches the device; nested ones share m_data and raise the count. A false
// answer leaves the count as it was, so no Unlock is owed.
bool eSurface::Lock()
{
    if (!m_data) {
        if (!m_surface)
            return false;
        eLockedRect locked{};
        m_surface->LockRect(&locked, nullptr, LOCK_NOSYSLOCK);
        if (!locked.pBits)
            return false;
        m_data = static_cast<uint8_t*>(locked.pBits);
        m_pitch = locked.Pitch;
    }
    ++m_lockCount;
    return true;
}

bool eSurface::LockRect(const eIntRect& rect)
{
    const int bytes = BytesPerPixel(m_format);
    const eIntRect area = Intersection(rect, {0, 0, m_allocatedWidth, m_allocatedHeight});
    // Locked already (or a plain surface, always locked), compressed, or no
    // area: the whole lock.
    if (m_data || !m_surface || bytes == 0 || area.IsEmpty())
        return Lock();
    eLockedRect locked{};
    const Gfx::eRect part{area.left, area.top, area.right, area.bottom};
    m_surface->LockRect(&locked, &part, LOCK_NOSYSLOCK);
    if (!locked.pBits)
        return false;
    // The device holds the whole image in one block: the data pointer is its
    // start, as for a whole lock.
    m_pitch = locked.Pitch;
    // Moves the pointer from the area's first pixel back to the image's first, so the usual y *
    // pitch + x * bytes works. With pitch 256, 4 bytes per pixel, top 4 and left 8, that is 1024 +
    // 32 = 1056 bytes back. Only the pixels inside the area belong to this device lock.
    m_data = static_cast<uint8_t*>(locked.pBits) - ptrdiff_t(area.top) * m_pitch - ptrdiff_t(area.left) * bytes;
    ++m_lockCount;
    return true;
}

void eSurface::Unlock()
{
    if (m_lockCount == 0)
        return;
    // Only the last user unlocks the device surface; clearing m_data makes the next Lock map it
    // afresh and read the pitch again.
    if (--m_lockCount == 0) {
        if (m_surface)
            m_surface->UnlockRect();
        m_data = nullptr;
    }
}

eSurface::eLock::eLock(eSurface& surface)
{
    bytesPerPixel = (std::popcount(surface.GetMasks().All()) + 7) / 8;
    surface.Lock();
    row = start = surface.m_data;
    pitch = surface.m_pitch;
    end = start ? start + int64_t(pitch) * surface.m_height : nullptr;
}

// A view, not a copy: data is null unless the surface is locked, and it goes stale with the last
// Unlock. Width and height are the allocated ones, so padding beyond the image is included;
// SaveImage therefore passes its own m_width by m_height rectangle.
ePixelBuffer eSurface::GetPixels() const
{
    ePixelBuffer pixels;
    pixels.data = m_data;
    pixels.pitch = m_pitch;
    pixels.width = m_allocatedWidth;
    pixels.height = m_allocatedHeight;
    pixels.bytesPerPixel = BytesPerPixel(m_format);
    pixels.format = m_format;
    pixels.layout = m_layout;
    return pixels;
}

// Plain, managed and system surfaces are written pixel by pixel with the raw bytes of value, so it
// must already be encoded for the format; the rectangle is clipped to the allocated size. Render
// kinds go through the device's ColorFill instead, and for other kinds the call does nothing.
void eSurface::Fill(const eIntRect& rect, uint32_t value)
{
    if (m_kind == KindPlain || m_kind == KindManaged || m_kind == KindSystem) {
        eLock lock(*this);
        if (!lock.start)
            return;
        const int bytes = BytesPerPixel(m_format);
        const eIntRect area = Intersection(rect, {0, 0, m_allocatedWidth, m_allocatedHeight});
        if (bytes > 0 && !area.IsEmpty())
            for (int y = area.bottom - 1; y >= area.top; --y) {
                uint8_t* at = lock.start + int64_t(y) * lock.pitch + int64_t(area.left) * bytes;
                for (int x = area.left; x < area.right; ++x, at += bytes)
                    std::memcpy(at, &value, size_t(std::min(bytes, 4)));
            }
        Unlock();
    } else if (m_kind == KindRenderTexture || m_kind == KindRenderTarget) {
        const eRect area{rect.left, rect.top, rect.right, rect.bottom};
        Device().ColorFill(m_surface, &area, value);
    }
}

void eSurface::CopyRect(eSurface& destination, const eIntRect& sourceRect, const Point2i& destinationPoint)
{
    Device().CopySurfaceRect(m_surface, {sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom},
                             destination.m_surface, {destinationPoint.x, destinationPoint.y});
}

bool eSurface::LoadFromSurface(const eIntRect& rect, eSurface& source, const eIntRect& sourceRect, uint32_t filter)
{
    if (!m_surface || !source.m_surface)
        return false;
    const Gfx::eRect to{rect.left, rect.top, rect.right, rect.bottom};
    const Gfx::eRect from{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
    return Gfx::LoadSurfaceFromSurface(m_surface, &to, source.m_surface, &from, filter) == Gfx::RESULT_OK;
}

// The caller owes one Release on the result in either case, even when it is this same surface.
// m_kind holds no option bits, so an argument that carries one makes a new surface. Only level 0
// is copied.
eSurface* eSurface::ConvertToKind(uint32_t kindArgument)
{
    if (kindArgument == m_kind) {
        AddRef();
        return this;
    }
    eSurface* converted = new eSurface({m_width, m_height}, kindArgument, m_flags);
    if (m_flags & Compressed)
        Gfx::LoadSurfaceFromSurface(converted->m_surface, nullptr, m_surface, nullptr, IMAGEFILTER_NONE);
    else
        CopyRect(*converted, {0, 0, m_width, m_height}, {0, 0});
    return converted;
}

eSurface* eSurface::GetUncompressed32()
{
    // Sixteen mask bits mark a 16-bit format, as in FMT_A1R5G5B5 with 1 + 5 + 5 + 5. Class 1 with
    // KindForce32 then gives FMT_A8R8G8B8. Other surfaces come back as they are with an added
    // reference, so the caller releases the result either way.
    if ((m_flags & Compressed) || std::popcount(GetMasks().All()) == 16) {
        eSurface* copy = new eSurface({m_width, m_height}, KindManaged | KindForce32, 1);
        Gfx::LoadSurfaceFromSurface(copy->m_surface, nullptr, m_surface, nullptr, IMAGEFILTER_NONE);
        return copy;
    }
    AddRef();
    return this;
}

int eSurface::GetLevelCount() const
{
    return m_texture ? int(m_texture->GetLevelCount()) : (m_surface ? 1 : 0);
}

void eSurface::ChangeFormat(eFormat format)
{
    // Must be read before ReleaseObjects clears m_data; it decides whether KeepMapped restores the
    // standing lock at the end.
    const bool mapped = m_data && (m_kind == KindPlain || m_kind == KindSystem);
    eRenderDevice& device = Device();
    if (m_texture && m_texture->GetType() == RTYPE_TEXTURE) {
        eTexture* old = static_cast<eTexture*>(m_texture);
        eSurfaceDesc desc{};
        old->GetLevelDesc(0, &desc);
        const uint32_t levels = old->GetLevelCount();
        eTexture* texture = nullptr;
        device.CreateTexture(desc.Width, desc.Height, levels, desc.Usage, format, desc.Pool, &texture, false);
        if (mapped && m_surface)
            m_surface->UnlockRect();
        // Each level is converted from its old counterpart while both textures exist; the old
        // objects are released only afterwards.
        for (uint32_t level = 0; level < levels; ++level) {
            Gfx::eSurface* from = nullptr;
            Gfx::eSurface* to = nullptr;
            old->GetSurfaceLevel(level, &from);
            texture->GetSurfaceLevel(level, &to);
            Gfx::LoadSurfaceFromSurface(to, nullptr, from, nullptr, IMAGEFILTER_NONE);
            from->Release();
            to->Release();
        }
        ReleaseObjects();
        TakeLevelZero(texture);
    } else if (m_texture && m_texture->GetType() == RTYPE_CUBETEXTURE) {
        eCubeTexture* old = static_cast<eCubeTexture*>(m_texture);
        eSurfaceDesc desc{};
        old->GetLevelDesc(0, &desc);
        const uint32_t levels = old->GetLevelCount();
        eCubeTexture* cube = nullptr;
        // On failure the old cube stays in place, and the return skips SetFormat so that m_format
        // still matches it.
        if (Gfx::Failed(device.GetDevice()->CreateCubeTexture(desc.Width, levels, desc.Usage, format, desc.Pool,
                                                               &cube, nullptr)) ||
            !cube) {
            LOG_WARNING(Core::format("A cube texture cannot change its format to %1%") %
                        Render::GetFormatInfo(format).name);
            return;
        }
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < levels; ++level) {
                Gfx::eSurface* from = nullptr;
                Gfx::eSurface* to = nullptr;
                old->GetCubeMapSurface(face, level, &from);
                cube->GetCubeMapSurface(face, level, &to);
                if (from && to)
                    Gfx::LoadSurfaceFromSurface(to, nullptr, from, nullptr, IMAGEFILTER_NONE);
                if (from)
                    from->Release();
                if (to)
                    to->Release();
            }
        ReleaseObjects();
        m_texture = cube;
        cube->GetCubeMapSurface(0, 0, &m_surface);
    } else if (m_surface) {
        eSurfaceDesc desc{};
        m_surface->GetDesc(&desc);
        Gfx::eSurface* surface = nullptr;
        device.CreateOffscreenSurface(desc.Width, desc.Height, format, &surface);
        if (mapped)
            m_surface->UnlockRect();
        Gfx::LoadSurfaceFromSurface(surface, nullptr, m_surface, nullptr, IMAGEFILTER_NONE);
        ReleaseObjects();
        m_surface = surface;
    }
    SetFormat(format);
    if (mapped)
        KeepMapped();
}

// Rebuilds a managed texture from its lower levels. Dropping 2 of the 9 levels of a 256 x 64
// texture gives 64 x 16 with 7 levels, old level 2 becoming level 0. At least one level remains,
// and the 4 << count test keeps both sides at 4 or more: for count 2 they must be 16 or larger.
// m_width and m_height keep the image's size.
void eSurface::DropMipLevels(int count)
{
    if (!m_texture || m_texture->GetType() != RTYPE_TEXTURE)
        return;
    eTexture* old = static_cast<eTexture*>(m_texture);
    const int levels = int(old->GetLevelCount());
    count = std::min(count, levels - 1);
    if (count <= 0 || m_kind != KindManaged || (m_flags & FullResolution) || m_allocatedWidth < (4 << count) ||
        m_allocatedHeight < (4 << count))
        return;
    eTexture* texture = nullptr;
    Device().CreateTexture(uint32_t(m_allocatedWidth >> count), uint32_t(m_allocatedHeight >> count),
                           uint32_t(levels - count), 0, m_format, POOL_MANAGED, &texture, false);
    for (int level = 0; level < int(texture->GetLevelCount()); ++level) {
        eSurfaceDesc desc{};
        texture->GetLevelDesc(uint32_t(level), &desc);
        eLockedRect from{}, to{};
        old->LockRect(uint32_t(level + count), &from, nullptr, LOCK_READONLY);
        texture->LockRect(uint32_t(level), &to, nullptr, 0);
        // Rows are copied one by one because the two pitches may differ. Both helpers take the
        // format, so a compressed texture is copied by rows of blocks.
        const uint32_t rowBytes = Gfx::RowPitch(m_format, desc.Width), rows = Gfx::RowCount(m_format, desc.Height);
        if (from.pBits && to.pBits)
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(static_cast<uint8_t*>(to.pBits) + int64_t(r) * to.Pitch,
                            static_cast<const uint8_t*>(from.pBits) + int64_t(r) * from.Pitch, rowBytes);
        texture->UnlockRect(uint32_t(level));
        old->UnlockRect(uint32_t(level + count));
    }
    ReleaseObjects();
    TakeLevelZero(texture);
    m_allocatedWidth >>= count;
    m_allocatedHeight >>= count;
    m_droppedLevels += count;
}

// Serves a texture that already lacks its top levels: nothing is copied, the allocated size is
// read from the texture and the count is added to the total.
void eSurface::TakeDroppedLevels(int count)
{
    if (count <= 0 || !m_texture || m_texture->GetType() != RTYPE_TEXTURE)
        return;
    eSurfaceDesc top{};
    static_cast<eTexture*>(m_texture)->GetLevelDesc(0, &top);
    m_allocatedWidth = int(top.Width);
    m_allocatedHeight = int(top.Height);
    m_droppedLevels += count;
}

// Requests that do not qualify return silently. ChangeFormat leaves m_flags alone, so the
// Compressed bit is set here; SaveImage and GetUncompressed32 rely on it to decode first.
void eSurface::Compress(eFormat format)
{
    if ((format != Gfx::FMT_DXT1 && format != Gfx::FMT_DXT5) || (m_flags & (Compressed | FullResolution)) ||
        m_kind != KindManaged || !m_texture || m_texture->GetType() != RTYPE_TEXTURE)
        return;
    ChangeFormat(format);
    m_flags |= Compressed;
}

// Levels are built in order, because each reads the one written just before it. Without MipChain,
// at filter level 0 or in a format the pixel converters cannot handle, the levels are left
// untouched.
void eSurface::GenerateMipmaps()
{
    if (!(m_flags & MipChain) || Render::GetFilterLevel() == 0 || !m_texture ||
        m_texture->GetType() != RTYPE_TEXTURE || !Gfx::CanConvertPixels(m_format))
        return;
    eTexture* texture = static_cast<eTexture*>(m_texture);
    // Each level from the one above: the mean of each 2 x 2 block, the
    // block's far texel mirrored back on a side of one texel.
    for (uint32_t level = 1; level < texture->GetLevelCount(); ++level) {
        eSurfaceDesc big{}, small{};
        texture->GetLevelDesc(level - 1, &big);
        texture->GetLevelDesc(level, &small);
        eLockedRect from{}, to{};
        texture->LockRect(level - 1, &from, nullptr, LOCK_READONLY);
        texture->LockRect(level, &to, nullptr, 0);
        if (from.pBits && to.pBits) {
            std::vector<uint32_t> rows[2] = {std::vector<uint32_t>(big.Width), std::vector<uint32_t>(big.Width)};
            std::vector<uint32_t> out(small.Width);
            for (uint32_t y = 0; y < small.Height; ++y) {
                for (uint32_t r = 0; r < 2; ++r) {
                    const uint32_t sy = std::min(big.Height - 1, y * 2 + r);
                    Gfx::DecodePixels(m_format, static_cast<const uint8_t*>(from.pBits) + int64_t(sy) * from.Pitch,
                                 big.Width, rows[r].data());
                }
                for (uint32_t x = 0; x < small.Width; ++x) {
                    const uint32_t x0 = std::min(big.Width - 1, x * 2), x1 = std::min(big.Width - 1, x * 2 + 1);
                    const uint32_t p[4] = {rows[0][x0], rows[0][x1], rows[1][x0], rows[1][x1]};
                    uint32_t mean = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        // Starting at 2 rounds to nearest: 10, 11, 11 and 12 bring the sum to 46
                        // and give 11. Four values of 255 reach 1022, still 255 after the
                        // division, so no channel spills into the next.
                        uint32_t sum = 2;
                        for (uint32_t v : p)
                            sum += v >> shift & 0xFF;
                        mean |= (sum / 4) << shift;
                    }
                    out[x] = mean;
                }
                Gfx::EncodePixels(m_format, out.data(), small.Width,
                             static_cast<uint8_t*>(to.pBits) + int64_t(y) * to.Pitch);
            }
        }
        texture->UnlockRect(level);
        texture->UnlockRect(level - 1);
    }
}

// Both surfaces then share the same device objects, each with its own reference, so a change to
// the pixels through one shows in the other. Lock state is not copied: m_data starts null.
void eSurface::Assign(eSurface& other)
{
    if (&other == this)
        return;
    ReleaseObjects();
    m_kind = other.m_kind;
    m_flags = other.m_flags;
    m_width = other.m_width;
    m_height = other.m_height;
    m_allocatedWidth = other.m_allocatedWidth;
    m_allocatedHeight = other.m_allocatedHeight;
    m_droppedLevels = other.m_droppedLevels;
    m_surface = other.m_surface;
    m_texture = other.m_texture;
    m_format = other.m_format;
    m_layout = other.m_layout;
    if (m_surface)
        m_surface->AddRef();
    if (m_texture)
        m_texture->AddRef();
}

bool eSurface::SaveImage(const std::string& path, const ePixelFormat* format)
{
    // These kinds are locked and stored as they are. The rest go through a plain uncompressed
    // copy, which passes this test itself, so the recursion ends after one step.
    const bool direct = (m_kind == KindPlain || m_kind == KindManaged || m_kind == KindSystem ||
                         m_kind == KindRenderTarget) &&
                        !(m_flags & Compressed);
    if (!direct) {
        eSurface* plain = nullptr;
        if (m_flags & Compressed) {
            const uint32_t flags = m_flags;
            // Without KeepClass the constructor would move class 5 to 4, and KindUncompressed
            // would then clear it to 0, which has no format. With it, class 5 becomes 1. The flag
            // matters only during the conversion, so m_flags is restored afterwards.
            m_flags |= KeepClass;
            plain = ConvertToKind(KindPlain | KindUncompressed);
            m_flags = flags;
        } else {
            plain = ConvertToKind(KindPlain);
        }
        const bool saved = plain->SaveImage(path, format);
        plain->Release();
        return saved;
    }
    std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImage(path, true);
    if (!image || !Lock())
        return false;
    image->Store(GetPixels(), {0, 0, m_width, m_height}, format);
    Unlock();
    return image->Close();
}
