/*
 * Turns ARGB pixels into the SDL mouse cursor and keeps a record of what was last set, which both
 * answers tests and spots a repeated picture. g_cursor owns the live SDL cursor, while g_recorded
 * is filled in headless runs too.
 */
#include "platform/window/eHardwareCursor.h"

#include "platform/window/eWindow.h"

#include <SDL.h>

#include <algorithm>

namespace Platform {

namespace {
eRecordedCursor g_recorded;
SDL_Cursor* g_cursor = nullptr;
} // namespace

bool SetHardwareCursor(const uint32_t* pixels, int width, int height, int pitchPixels, int hotX, int hotY)
{
    if (!pixels || width <= 0 || height <= 0 || pitchPixels < width)
        return false;
    // Packs the rows tightly: with width 32 and pitch 40, row 1 is read from pixel 40 and stored
    // from 32.
    std::vector<uint32_t> picture(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels + size_t(y) * size_t(pitchPixels), width, picture.begin() + ptrdiff_t(y) * width);
    if (g_recorded.pictures > 0 && g_recorded.width == width && g_recorded.height == height &&
        g_recorded.hotX == hotX && g_recorded.hotY == hotY && g_recorded.pixels == picture)
        return true;
    // SDL wants the hot spot on the picture.
    const int x = std::clamp(hotX, 0, width - 1), y = std::clamp(hotY, 0, height - 1);
    if (!IsWindowSystemHeadless()) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(picture.data(), width, height, 32, width * 4,
                                                                  SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
            return false;
        SDL_Cursor* cursor = SDL_CreateColorCursor(surface, x, y);
        SDL_FreeSurface(surface);
        if (!cursor)
            return false;
        // The new cursor is set before the old one is freed, since SDL falls back to its default
        // cursor when the current one is freed.
        SDL_SetCursor(cursor);
        if (g_cursor)
            SDL_FreeCursor(g_cursor);
        g_cursor = cursor;
    }
    // Recorded only once the cursor exists, so a refused picture is tried again at the next call.
    g_recorded.width = width;
    g_recorded.height = height;
    g_recorded.hotX = hotX;
    g_recorded.hotY = hotY;
    g_recorded.pixels = std::move(picture);
    ++g_recorded.pictures;
    return true;
}

void ShowHardwareCursor(bool show)
{
    if (!IsWindowSystemHeadless())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    g_recorded.shown = show;
}

void ReleaseHardwareCursor()
{
    if (g_cursor) {
        // The system's default cursor comes back before ours goes.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(g_cursor);
        g_cursor = nullptr;
    }
    // Without this, the same picture set after a release would match the record and make no
    // cursor.
    g_recorded = eRecordedCursor();
}

const eRecordedCursor& RecordedCursor()
{
    return g_recorded;
}

void ResetRecordedCursor()
{
    g_recorded = eRecordedCursor();
}

} // namespace Platform
