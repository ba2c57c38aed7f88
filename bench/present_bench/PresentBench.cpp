// One presented frame through the graphics layer against the least a bare
// program does for the same picture, on the same driver in the same run.
//
// On a display ($DISPLAY): the layer's device clears its back buffer (colour
// and depth) and presents, once with the back buffer in the window's own
// framebuffer (what the layer chooses) and once drawn apart and copied to the
// window (what it keeps for multisampling or a window of another size); the
// reference clears a window of the same size with SDL's own GL context and
// swaps it. Each side's window is the only one shown while it is timed.
// Headless: the layer's device on EGL surfaceless clears and presents (a
// flush) against a bare EGL context clearing a framebuffer object of the same
// size and flushing. Times are the process's CPU time (the software
// rasteriser draws on threads of its own); "ratio <name>" is the
// reference's time over the layer's, so 1 means the layer costs nothing more.
// Without a display server the display pairs are skipped with a note.
#include "bench/RatioReporter.h"
#include "platform/gfx/eGLContext.h"
#include "platform/gfx/eGfxDevice.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/system/eDesktop.h"
#include "platform/window/eWindow.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

using namespace Gfx;

namespace {

constexpr int kFrames = 8; // a batch of frames per timed iteration

int g_width = 1280, g_height = 1024;

// A device of the layer with its system.
struct eLayerDevice
{
    eSystem* system = nullptr;
    eDevice* device = nullptr;
    ePresentParameters parameters{};

    bool Open(void* window)
    {
        system = CreateSystem();
        if (!system)
            return false;
        parameters = DefaultPresentParameters(uint32_t(g_width), uint32_t(g_height));
        parameters.AutoDepthStencilFormat = FMT_D24X8; // what the game asks for
        return Succeeded(system->CreateDevice(0, DEVTYPE_HAL, window, 0, &parameters, &device));
    }
    void Close()
    {
        if (device)
            device->Release();
        if (system)
            system->Release();
        device = nullptr;
        system = nullptr;
    }
    void Frame()
    {
        device->BeginScene();
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xFF304050u, 1.0f, 0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr);
    }
};

// The bare headless reference: EGL surfaceless, a framebuffer object of the size.
struct eBareEGL
{
    std::unique_ptr<eGLContext> context;
    GLuint framebuffer = 0, color = 0, depth = 0;

    bool Open()
    {
        std::string error;
        context = CreateGLContext(nullptr, error);
        if (!context)
            return false;
        glCreateTextures(GL_TEXTURE_2D, 1, &color);
        glTextureStorage2D(color, 1, GL_RGBA8, g_width, g_height);
        glCreateTextures(GL_TEXTURE_2D, 1, &depth);
        glTextureStorage2D(depth, 1, GL_DEPTH_COMPONENT24, g_width, g_height);
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
        glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, depth, 0);
        return glCheckNamedFramebufferStatus(framebuffer, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    void Close()
    {
        if (!context)
            return;
        context->MakeCurrent();
        glDeleteFramebuffers(1, &framebuffer);
        const GLuint textures[] = {color, depth};
        glDeleteTextures(2, textures);
        context.reset();
    }
    void Frame()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        glViewport(0, 0, g_width, g_height);
        glClearColor(0.19f, 0.25f, 0.31f, 1.0f);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFlush();
    }
};

// The bare display reference: a window of the same size with SDL's GL context.
struct eBareSDL
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    bool Open()
    {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("present_bench reference", 0, 0, g_width, g_height,
                                  SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
        if (!window)
            return false;
        context = SDL_GL_CreateContext(window);
        if (!context)
            return false;
        SDL_GL_SetSwapInterval(0);
        return true;
    }
    void Close()
    {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
    }
    void Frame()
    {
        glClearColor(0.19f, 0.25f, 0.31f, 1.0f);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
    }
};

eLayerDevice g_headless, g_display;
eBareEGL g_egl;
eBareSDL g_sdl;
bool g_headlessReady = false, g_displayReady = false;
std::string g_displayNote = "no display server ($DISPLAY) to present on";

// A thread holds one current context of one window system interface: the
// EGL and the GLX one are let go before the other is made current.
void LetGoOfContexts()
{
    if (eglGetCurrentContext() != EGL_NO_CONTEXT)
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (SDL_GL_GetCurrentContext())
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
}

SDL_Window* MainWindow()
{
    return static_cast<SDL_Window*>(Platform::MainWindowNativeHandle());
}

// Only the timed side's window shows, on top and mapped before the clock runs.
void ShowOnly(SDL_Window* shown, SDL_Window* hidden)
{
    SDL_HideWindow(hidden);
    SDL_ShowWindow(shown);
    SDL_RaiseWindow(shown);
    for (int i = 0; i < 10; ++i) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
}

void SetUp()
{
    // The headless device first: without a main window the layer's context is EGL surfaceless.
    g_headlessReady = g_egl.Open() && g_headless.Open(nullptr);
    if (!std::getenv("DISPLAY"))
        return;
    LetGoOfContexts();
    Platform::ResetHeadless();
    if (!Platform::InitWindowSystem() || Platform::IsWindowSystemHeadless()) {
        g_displayNote = "the display server cannot be reached";
        return;
    }
    if (!Platform::CreateMainWindow("present_bench") || !MainWindow()) {
        g_displayNote = "no window on the display";
        return;
    }
    Platform::ActivateMainWindow();
    Platform::MainWindowClientSize(g_width, g_height);
    if (!g_display.Open(Platform::MainWindowNativeHandle()) || !g_sdl.Open()) {
        g_displayNote = std::string("no OpenGL 4.5 on the display: ") + LastSystemError();
        return;
    }
    g_displayReady = true;
}

void TearDown()
{
    LetGoOfContexts();
    if (g_display.device)
        g_display.device->MakeCurrent();
    g_display.Close();
    g_sdl.Close();
    Platform::DestroyMainWindow();
    Platform::ShutdownWindowSystem();
    LetGoOfContexts();
    if (g_headless.device)
        g_headless.device->MakeCurrent();
    g_headless.Close();
    g_egl.Close();
}

double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Both sides in every iteration, a batch of frames each after a few untimed
// ones, timed by the process's CPU time so that a change of the machine's
// load hits both alike. Sets the counters "ours_ms" and "reference_ms" (per
// frame) and "reference_over_ours".
template <class OursBegin, class Ours, class ReferenceBegin, class Reference>
void Interleave(benchmark::State& state, OursBegin&& oursBegin, Ours&& ours, ReferenceBegin&& referenceBegin,
                Reference&& reference)
{
    double oursSeconds = 0, referenceSeconds = 0;
    for (auto _ : state) {
        oursBegin();
        for (int i = 0; i < 2; ++i)
            ours();
        double t0 = ProcessSeconds();
        for (int i = 0; i < kFrames; ++i)
            ours();
        oursSeconds += ProcessSeconds() - t0;
        referenceBegin();
        for (int i = 0; i < 2; ++i)
            reference();
        t0 = ProcessSeconds();
        for (int i = 0; i < kFrames; ++i)
            reference();
        referenceSeconds += ProcessSeconds() - t0;
    }
    const double frames = double(state.iterations()) * kFrames;
    state.counters["ours_ms"] = 1000.0 * oursSeconds / frames;
    state.counters["reference_ms"] = 1000.0 * referenceSeconds / frames;
    state.counters["reference_over_ours"] = oursSeconds > 0 ? referenceSeconds / oursSeconds : 0;
}

// The layer's device on the display (argument 1: the back buffer in the
// window; 0: drawn apart and copied) against SDL's clear and swap.
void BM_DisplayPresent(benchmark::State& state)
{
    if (!g_displayReady) {
        state.SkipWithError(g_displayNote.c_str());
        return;
    }
    const bool intoWindow = state.range(0) != 0;
    LetGoOfContexts();
    g_display.device->MakeCurrent();
    // Kept for the whole run: a present would otherwise take the window again.
    SetWindowFramebufferAllowed(intoWindow);
    g_display.device->Reset(&g_display.parameters);
    if (DrawsIntoWindow(g_display.device) != intoWindow) {
        state.SkipWithError(intoWindow ? "the window cannot hold the back buffer" : "the copy was not taken");
        SetWindowFramebufferAllowed(true);
        return;
    }
    Interleave(
        state,
        [] {
            LetGoOfContexts();
            g_display.device->MakeCurrent();
            ShowOnly(MainWindow(), g_sdl.window);
        },
        [] { g_display.Frame(); },
        [] {
            LetGoOfContexts();
            SDL_GL_MakeCurrent(g_sdl.window, g_sdl.context);
            ShowOnly(g_sdl.window, MainWindow());
        },
        [] { g_sdl.Frame(); });
    SetWindowFramebufferAllowed(true);
}
BENCHMARK(BM_DisplayPresent)->Arg(1)->Arg(0)->Iterations(12)->Unit(benchmark::kMillisecond);

// The layer's headless device against a bare EGL context.
void BM_HeadlessPresent(benchmark::State& state)
{
    if (!g_headlessReady) {
        state.SkipWithError("no headless OpenGL 4.5 device");
        return;
    }
    Interleave(
        state,
        [] {
            LetGoOfContexts();
            g_headless.device->MakeCurrent();
        },
        [] { g_headless.Frame(); },
        [] {
            LetGoOfContexts();
            g_egl.context->MakeCurrent();
        },
        [] { g_egl.Frame(); });
}
BENCHMARK(BM_HeadlessPresent)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    SetUp();
    std::printf("frames of %d x %d; display: %s\n", g_width, g_height,
                g_displayReady ? "yes" : g_displayNote.c_str());
    const int result =
        Bench::RunWithRatios(argc, argv, {},
                             {{"present_display", "BM_DisplayPresent/1", "reference_over_ours"},
                              {"present_display_copied", "BM_DisplayPresent/0", "reference_over_ours"},
                              {"present_headless", "BM_HeadlessPresent", "reference_over_ours"}});
    TearDown();
    return result;
}
