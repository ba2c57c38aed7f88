// A window's context and a headless one in one process. SDL keeps its own
// record of the current context: a context made current through EGL directly
// (the headless one's way) is not in it. The scope, and the window context's
// own test and make-current, go by what is really current. SDL's offscreen
// driver gives the window, its context on EGL as the headless one is.
#include "VirtualDisplay.h"
#include "platform/gfx/eGLContext.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace Gfx;

namespace {

class GLContextScope : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
        m_video = true;
        m_window = SDL_CreateWindow("scope", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!m_window)
            GTEST_SKIP() << "no offscreen GL window: " << SDL_GetError();
        std::string error;
        window = CreateGLContext(m_window, error);
        if (!window)
            GTEST_SKIP() << error;
        windowEGL = eglGetCurrentContext();
        if (windowEGL == EGL_NO_CONTEXT || windowEGL != static_cast<EGLContext>(SDL_GL_GetCurrentContext()))
            GTEST_SKIP() << "the offscreen driver's context is not on EGL";
        // Made current on creation, straight through EGL.
        headless = CreateGLContext(nullptr, error);
        ASSERT_NE(headless, nullptr) << error;
        headlessEGL = eglGetCurrentContext();
        headlessDisplay = eglGetCurrentDisplay();
        ASSERT_NE(headlessEGL, windowEGL);
    }
    void TearDown() override
    {
        headless.reset();
        window.reset();
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    std::unique_ptr<eGLContext> window, headless;
    EGLContext windowEGL = EGL_NO_CONTEXT, headlessEGL = EGL_NO_CONTEXT;
    EGLDisplay headlessDisplay = EGL_NO_DISPLAY;

private:
    bool m_video = false;
    SDL_Window* m_window = nullptr;
};

} // namespace

// The headless context made current after the window's: the window's is not
// current, a scope on it switches to it and back, and its make-current makes
// it current (SDL passed over it, its record calling it done).
TEST_F(GLContextScope, AHeadlessContextMadeCurrentAfterTheWindowsIsWhatIsCurrent)
{
    EXPECT_EQ(eglGetCurrentContext(), headlessEGL);
    EXPECT_TRUE(headless->IsCurrent());
    EXPECT_FALSE(window->IsCurrent());
    {
        const eGLContextScope scope(*window);
        EXPECT_EQ(eglGetCurrentContext(), windowEGL);
        EXPECT_TRUE(window->IsCurrent());
        EXPECT_FALSE(headless->IsCurrent());
    }
    EXPECT_EQ(eglGetCurrentContext(), headlessEGL);
    EXPECT_FALSE(window->IsCurrent());

    window->MakeCurrent();
    EXPECT_EQ(eglGetCurrentContext(), windowEGL);
    EXPECT_TRUE(window->IsCurrent());
    {
        const eGLContextScope scope(*headless);
        EXPECT_EQ(eglGetCurrentContext(), headlessEGL);
        EXPECT_FALSE(window->IsCurrent());
    }
    EXPECT_EQ(eglGetCurrentContext(), windowEGL);
    EXPECT_TRUE(window->IsCurrent());
    headless->MakeCurrent();
    EXPECT_EQ(eglGetCurrentContext(), headlessEGL);
    EXPECT_FALSE(window->IsCurrent());
}

// Another context made current through EGL behind SDL's back while the
// window's is current: a scope on the window's switches to it, and then
// gives back the one that really was current, not SDL's record of it.
TEST_F(GLContextScope, AScopeGivesBackTheContextThatWasReallyCurrent)
{
    window->MakeCurrent();
    ASSERT_EQ(eglGetCurrentContext(), windowEGL);
    ASSERT_TRUE(eglMakeCurrent(headlessDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, headlessEGL));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), static_cast<SDL_GLContext>(windowEGL)); // SDL did not see it
    EXPECT_FALSE(window->IsCurrent());
    {
        const eGLContextScope scope(*window);
        EXPECT_EQ(eglGetCurrentContext(), windowEGL);
    }
    EXPECT_EQ(eglGetCurrentContext(), headlessEGL);
    // A scope on the headless one, current already, leaves it so.
    {
        const eGLContextScope scope(*headless);
        EXPECT_EQ(eglGetCurrentContext(), headlessEGL);
    }
    EXPECT_EQ(eglGetCurrentContext(), headlessEGL);
}

namespace {

// The same on a display (a virtual X server of the test's own), where SDL
// makes the window's context on GLX, which does not share a thread with EGL:
// each side must let the other go before it is made current. The contexts
// are told apart by a clear colour of their own.
class GLContextScopeOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (m_display.Start(64, 64).empty())
            GTEST_SKIP() << "no Xvfb to give the context a window";
        setenv("DISPLAY", m_display.Name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_video = true;
        m_window = SDL_CreateWindow("scope", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        std::string error;
        window = CreateGLContext(m_window, error);
        ASSERT_NE(window, nullptr) << error;
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        // Made current on creation while the window's is.
        headless = CreateGLContext(nullptr, error);
        ASSERT_NE(headless, nullptr) << error;
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    }
    void TearDown() override
    {
        headless.reset();
        window.reset();
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Which one GL calls reach.
    static const char* Current()
    {
        float colour[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
        return colour[0] == 1.0f ? "window" : colour[1] == 1.0f ? "headless" : "none";
    }

    std::unique_ptr<eGLContext> window, headless;

private:
    TestSupport::VirtualDisplay m_display;
    bool m_video = false;
    SDL_Window* m_window = nullptr;
};

} // namespace

TEST_F(GLContextScopeOnX, AWindowOnGLXAndAHeadlessContextTakeTurns)
{
    EXPECT_STREQ(Current(), "headless");
    EXPECT_TRUE(headless->IsCurrent());
    EXPECT_FALSE(window->IsCurrent());
    {
        const eGLContextScope scope(*window);
        EXPECT_STREQ(Current(), "window");
        EXPECT_TRUE(window->IsCurrent());
    }
    EXPECT_STREQ(Current(), "headless");
    window->MakeCurrent();
    EXPECT_STREQ(Current(), "window");
    {
        const eGLContextScope scope(*headless);
        EXPECT_STREQ(Current(), "headless");
        EXPECT_FALSE(window->IsCurrent());
    }
    EXPECT_STREQ(Current(), "window");
    EXPECT_TRUE(window->IsCurrent());
    headless->MakeCurrent();
    EXPECT_STREQ(Current(), "headless");
}
