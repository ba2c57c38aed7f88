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
    // Whether it is the thread's current context.
    virtual bool IsCurrent() const = 0;
    // Leaves the thread with no current context (when this one is current).
    virtual void ReleaseCurrent() = 0;
    // Shows the default framebuffer (nothing headless); interval 0 does not wait for the vertical blank.
    virtual void Swap(int interval) = 0;
    // Size of the window's drawable (0 x 0 headless).
    virtual void DrawableSize(int& width, int& height) = 0;
};

// Makes a context current for the scope's life, and then whatever was current
// before (another context, or none) current again; a context current already
// is left as it is. The context must outlive the scope.
class eGLContextScope
{
public:
    explicit eGLContextScope(eGLContext& context);
    ~eGLContextScope();
    eGLContextScope(const eGLContextScope&) = delete;
    eGLContextScope& operator=(const eGLContextScope&) = delete;

private:
    eGLContext* m_context = nullptr; // null: it was current already
    // SDL's window and context, else EGL's display, draw and read surfaces and context.
    void* m_sdl[2] = {};
    void* m_egl[4] = {};
};

// window: an SDL_Window* created with the OpenGL flag, or null for EGL
// surfaceless. Null result: error names the reason.
std::unique_ptr<eGLContext> CreateGLContext(void* window, std::string& error);

} // namespace Gfx
