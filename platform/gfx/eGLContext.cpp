#include "platform/gfx/eGLContext.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <cstring>

namespace Gfx {

namespace {
const int kMajor = 4, kMinor = 5;

// The thread's current EGL context, whoever made it current; none while EGL
// is not loaded.
EGLContext CurrentEGLContext()
{
    return epoxy_has_egl() ? eglGetCurrentContext() : EGL_NO_CONTEXT;
}

// SDL keeps its own record of the current context and passes over a
// make-current that the record calls done, and GLX refuses one while an EGL
// context holds the thread: an EGL context current behind SDL's back (made
// current directly) is let go first, and the record with it.
void MakeSDLCurrent(SDL_Window* window, SDL_GLContext context)
{
    const EGLContext egl = CurrentEGLContext();
    if (egl != EGL_NO_CONTEXT && egl != static_cast<EGLContext>(context)) {
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (SDL_GL_GetCurrentContext())
            SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    }
    SDL_GL_MakeCurrent(window, context);
}

// Before an EGL context is made current directly: a context SDL made current
// is let go through SDL, so that its record stays true (and GLX lets the
// thread go).
void LeaveSDLContext()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext())
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
}

class eEGLContext final : public eGLContext
{
public:
    // The display is shared by every context of the process (EGL gives one per platform), so it is
    // never terminated here: that would end the other contexts too.
    ~eEGLContext() override
    {
        if (m_display != EGL_NO_DISPLAY) {
            // Another context current on the thread stays current.
            ReleaseCurrent();
            if (m_context != EGL_NO_CONTEXT)
                eglDestroyContext(m_display, m_context);
        }
    }

    bool Open(std::string& error)
    {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
            return false;
        }
        m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor)) {
            error = "EGL surfaceless display cannot be initialised";
            m_display = EGL_NO_DISPLAY;
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "EGL cannot bind the OpenGL API";
            return false;
        }
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     kMajor,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     kMinor,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT) {
            error = "EGL cannot create an OpenGL 4.5 core context";
            return false;
        }
        LeaveSDLContext();
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
            error = "EGL cannot make the context current";
            return false;
        }
        return true;
    }

    bool IsHeadless() const override { return true; }
    void MakeCurrent() override
    {
        LeaveSDLContext();
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
    }
    bool IsCurrent() const override { return m_context != EGL_NO_CONTEXT && eglGetCurrentContext() == m_context; }
    void ReleaseCurrent() override
    {
        if (IsCurrent())
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    void Swap(int) override { glFlush(); }
    void DrawableSize(int& width, int& height) override { width = height = 0; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
};

class eSDLContext final : public eGLContext
{
public:
    explicit eSDLContext(SDL_Window* window) : m_window(window) {}
    ~eSDLContext() override
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
    }

    bool Open(std::string& error)
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kMajor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kMinor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // The new context is made current with it: GLX refuses that while an
        // EGL context holds the thread.
        if (CurrentEGLContext() != EGL_NO_CONTEXT)
            eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context) {
            error = std::string("SDL cannot create an OpenGL 4.5 core context: ") + SDL_GetError();
            return false;
        }
        MakeSDLCurrent(m_window, m_context);
        // Which API SDL made it with: EGL's current context is then this one.
        m_onEGL = CurrentEGLContext() == static_cast<EGLContext>(m_context);
        return true;
    }

    bool IsHeadless() const override { return false; }
    void MakeCurrent() override { MakeSDLCurrent(m_window, m_context); }
    // SDL's record, and what EGL holds: this context when SDL made it there,
    // else none (an EGL context made current directly, which SDL does not see).
    bool IsCurrent() const override
    {
        return m_context && SDL_GL_GetCurrentContext() == m_context &&
               CurrentEGLContext() == (m_onEGL ? static_cast<EGLContext>(m_context) : EGL_NO_CONTEXT);
    }
    void ReleaseCurrent() override
    {
        if (IsCurrent())
            SDL_GL_MakeCurrent(m_window, nullptr);
    }
    void Swap(int interval) override
    {
        if (interval != m_interval) {
            SDL_GL_SetSwapInterval(interval);
            m_interval = interval;
        }
        SDL_GL_SwapWindow(m_window);
    }
    void DrawableSize(int& width, int& height) override { SDL_GL_GetDrawableSize(m_window, &width, &height); }

private:
    SDL_Window* m_window;
    SDL_GLContext m_context = nullptr;
    bool m_onEGL = false;
    int m_interval = -2;
};
} // namespace

eGLContextScope::eGLContextScope(eGLContext& context)
{
    if (context.IsCurrent())
        return;
    m_context = &context;
    // SDL's own record first: a context it made is made current through it
    // again, so that it keeps track of it. The record is taken only while
    // EGL holds nothing else: an EGL context made current behind SDL's back
    // is what is current.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_GLContext sdl = SDL_GL_GetCurrentContext();
        const EGLContext egl = CurrentEGLContext();
        if (sdl && (egl == EGL_NO_CONTEXT || egl == static_cast<EGLContext>(sdl))) {
            m_sdl[0] = SDL_GL_GetCurrentWindow();
            m_sdl[1] = sdl;
        }
    }
    if (!m_sdl[1]) {
        m_egl[0] = eglGetCurrentDisplay();
        m_egl[1] = eglGetCurrentSurface(EGL_DRAW);
        m_egl[2] = eglGetCurrentSurface(EGL_READ);
        m_egl[3] = eglGetCurrentContext();
    }
    context.MakeCurrent();
}

eGLContextScope::~eGLContextScope()
{
    if (!m_context)
        return;
    if (m_sdl[1]) {
        MakeSDLCurrent(static_cast<SDL_Window*>(m_sdl[0]), m_sdl[1]);
    } else if (m_egl[3] != EGL_NO_CONTEXT) {
        if (!m_context->IsHeadless())
            m_context->ReleaseCurrent(); // through SDL, as an EGL context's own make-current does
        eglMakeCurrent(m_egl[0], m_egl[1], m_egl[2], m_egl[3]);
    } else
        m_context->ReleaseCurrent();
}

std::unique_ptr<eGLContext> CreateGLContext(void* window, std::string& error)
{
    if (window) {
        auto context = std::make_unique<eSDLContext>(static_cast<SDL_Window*>(window));
        if (context->Open(error))
            return context;
        return nullptr;
    }
    auto context = std::make_unique<eEGLContext>();
    if (context->Open(error))
        return context;
    return nullptr;
}

} // namespace Gfx
