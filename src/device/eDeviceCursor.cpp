/*
 * Copies a clipped rectangle of a surface into packed 32-bit pixels and installs them as the
 * platform's hardware cursor. One shared state remembers the request last accepted; it changes
 * only after the platform has taken the picture, so a failed call keeps the earlier record for the
 * next comparison.
 */
#include "device/eDeviceCursor.h"

#include "core/eReferenced.h"
#include "platform/window/eHardwareCursor.h"
#include "render/eSurface.h"

#include <cstring>
#include <vector>

namespace Device {

namespace {
struct eCursorState
{
    eRefPtr<eSurface> surface;
    eIntRect rect;
    int hotX = 0, hotY = 0;
};
eCursorState g_cursor;

// The rectangle's pixels as 32-bit ARGB, rows top first; false when unreadable.
bool ReadPixels(eSurface& surface, const eIntRect& rect, std::vector<uint32_t>& out)
{
    eRefPtr<eSurface> readable = eRefPtr<eSurface>::Adopt(surface.GetUncompressed32());
    if (!readable)
        return false;
    eSurface::eLock lock(*readable);
    bool ok = lock.start && lock.bytesPerPixel == 4;
    if (ok) {
        out.resize(size_t(rect.Width()) * size_t(rect.Height()));
        // Row by row, because the surface's pitch may exceed the rectangle's width while the
        // output is tightly packed.
        for (int y = rect.top; y < rect.bottom; ++y)
            std::memcpy(&out[size_t(y - rect.top) * size_t(rect.Width())],
                        lock.start + int64_t(y) * lock.pitch + int64_t(rect.left) * 4, size_t(rect.Width()) * 4);
    }
    readable->Unlock();
    return ok;
}
} // namespace

bool SetCursorProperties(int hotX, int hotY, eSurface& surface, const eIntRect& rect)
{
    if (g_cursor.surface.Get() == &surface && g_cursor.rect == rect && g_cursor.hotX == hotX && g_cursor.hotY == hotY)
        return true;
    const eIntRect inside = Intersection(rect, {0, 0, surface.GetTextureWidth(), surface.GetTextureHeight()});
    std::vector<uint32_t> pixels;
    if (inside.IsEmpty() || !ReadPixels(surface, inside, pixels))
        return false;
    // Clipping moves the corner, so the hot spot moves along: left -4 clipped to 0 turns hotX 10
    // into 6.
    if (!Platform::SetHardwareCursor(pixels.data(), inside.Width(), inside.Height(), inside.Width(),
                                     hotX - (inside.left - rect.left), hotY - (inside.top - rect.top)))
        return false;
    g_cursor.surface = &surface;
    // The unclipped rectangle is kept, since the next call compares the caller's own arguments.
    g_cursor.rect = rect;
    g_cursor.hotX = hotX;
    g_cursor.hotY = hotY;
    return true;
}

void ShowCursor(bool show)
{
    Platform::ShowHardwareCursor(show);
}

void ReleaseCursor()
{
    g_cursor = eCursorState();
}

} // namespace Device
