// The OpenGL 4.5 core context a GL device draws with.
//
// With a display it belongs to the SDL main window (created with the
// window's GL flag), whose framebuffer the device draws into when it can hold
// the back buffer; headless it is EGL on Mesa's surfaceless platform and has
// no default framebuffer: the device draws into framebuffer objects of its
// own. Made current on creation; main thread only.
#pragma once

#include <memory>
#include <string>

namespace Gfx {

class eGLContext
{
public:
    virtual ~eGLContext() = default;
    virtual bool IsHeadless() const = 0;
    virtual void MakeCurrent() = 0;
    // Shows the default framebuffer (nothing headless); interval 0 does not wait for the vertical blank.
    virtual void Swap(int interval) = 0;
    // Size of the window's drawable (0 x 0 headless).
    virtual void DrawableSize(int& width, int& height) = 0;
};

// window: an SDL_Window* created with the OpenGL flag, or null for EGL
// surfaceless. Null result: error names the reason.
std::unique_ptr<eGLContext> CreateGLContext(void* window, std::string& error);

} // namespace Gfx
