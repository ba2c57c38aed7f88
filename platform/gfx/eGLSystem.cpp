/*
 * Presents OpenGL as a system with a single adapter, answers capability questions about it and
 * creates devices. Display modes come from SDL, or from a built-in list when headless, and need no
 * GL context. Questions that depend on the driver go through Open, which makes the context on
 * first use and remembers a failure. Failures to open or to create a device leave a text that
 * LastSystemError returns. The factory, that text and the presentation settings are process-wide
 * and have no lock.
 */
#include "platform/gfx/eGLInternal.h"

#include "platform/gfx/eGfxFormats.h"
#include "platform/system/eDesktop.h"
#include "platform/window/eWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Gfx {

namespace {
// When set, CreateSystem returns this factory's result and never touches OpenGL.
SystemFactory g_factory = nullptr;
// In bytes: 256 shifted left by 20 is 268435456, or 256 MiB.
uint64_t g_fallbackVideoMemory = 256ull << 20;
bool g_windowFramebufferAllowed = true;
std::string g_lastError;

struct eModeSize
{
    uint32_t width, height;
};
// Without a display the device offers these modes at 60 Hz (the desktop being the first).
const eModeSize kHeadlessModes[] = {{1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
                                    {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200},
                                    {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}};

// The search is case-sensitive and has to be: "Intel Corporation" contains "ati" in lower case and
// would otherwise match the second test. An unrecognised vendor gives 0.
uint32_t VendorIdOf(const std::string& vendor)
{
    if (vendor.find("NVIDIA") != std::string::npos)
        return 0x10DE;
    if (vendor.find("ATI") != std::string::npos || vendor.find("AMD") != std::string::npos)
        return 0x1002;
    if (vendor.find("Intel") != std::string::npos)
        return 0x8086;
    return 0;
}

void CopyText(char* out, size_t size, const std::string& text)
{
    // The text goes through "%s", so a percent sign in a driver string is not read as a format.
    // Text that is too long is cut to size - 1 characters and still terminated.
    std::snprintf(out, size, "%s", text.c_str());
}

// Owns one context and the limits read from it; m_limits means something only after Open has
// returned true. Devices receive a plain pointer to the context, so it must outlive their use of
// it.
class eGLSystem final : public eSystem
{
public:
    // Index 0 is therefore the only valid adapter, and the methods below refuse any other or
    // report no modes for it.
    uint32_t GetAdapterCount() override { return 1; }

    eResult GetAdapterIdentifier(uint32_t adapter, uint32_t, eAdapterIdentifier* identifier) override
    {
        if (adapter != 0 || !identifier)
            return ERR_INVALIDCALL;
        // The arguments are checked first, so a bad call does not create a context.
        if (!Open())
            return ERR_NOTAVAILABLE;
        *identifier = eAdapterIdentifier{};
        CopyText(identifier->Driver, sizeof identifier->Driver, "OpenGL " + m_limits.version);
        CopyText(identifier->Description, sizeof identifier->Description, m_limits.renderer);
        CopyText(identifier->DeviceName, sizeof identifier->DeviceName, m_context->IsHeadless() ? "headless" : "display0");
        identifier->VendorId = VendorIdOf(m_limits.vendor);
        return RESULT_OK;
    }

    // The list is built anew here and in EnumAdapterModes, so a count and a later index agree only
    // while the display's modes stay the same.
    uint32_t GetAdapterModeCount(uint32_t adapter, eFormat format) override
    {
        return adapter == 0 ? uint32_t(Modes(format).size()) : 0;
    }

    eResult EnumAdapterModes(uint32_t adapter, eFormat format, uint32_t mode, eDisplayMode* displayMode) override
    {
        // Another adapter gets an empty list, which makes the range check below refuse every
        // index.
        const std::vector<eDisplayMode> modes = adapter == 0 ? Modes(format) : std::vector<eDisplayMode>();
        if (!displayMode || mode >= modes.size())
            return ERR_INVALIDCALL;
        *displayMode = modes[mode];
        return RESULT_OK;
    }

    eResult GetAdapterDisplayMode(uint32_t adapter, eDisplayMode* displayMode) override
    {
        if (adapter != 0 || !displayMode)
            return ERR_INVALIDCALL;
        *displayMode = {1024, 768, 60, FMT_X8R8G8B8};
        SDL_DisplayMode desktop{};
        // The headless test comes first so that SDL is not asked without a display. If SDL has no
        // answer, only the size is replaced from the desktop query, and the 60 Hz and X8R8G8B8 set
        // above remain.
        if (!Platform::IsWindowSystemHeadless() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            *displayMode = {uint32_t(desktop.w), uint32_t(desktop.h), uint32_t(desktop.refresh_rate),
                            FormatOfBits(SDL_BITSPERPIXEL(desktop.format))};
        } else {
            const Platform::eDesktopMode mode = Platform::QueryDesktopMode();
            displayMode->Width = uint32_t(mode.width);
            displayMode->Height = uint32_t(mode.height);
        }
        return RESULT_OK;
    }

    // Decided from the formats alone, without a context; the windowed flag plays no part.
    eResult CheckDeviceType(uint32_t adapter, eDeviceType type, eFormat displayFormat, eFormat backBufferFormat,
                            bool) override
    {
        if (adapter != 0 || type != DEVTYPE_HAL)
            return ERR_NOTAVAILABLE;
        const bool display = displayFormat == FMT_X8R8G8B8 || displayFormat == FMT_R5G6B5;
        // Besides equal formats, two mixed pairs pass: an A8R8G8B8 back buffer on an X8R8G8B8
        // display, and X8R8G8B8 on R5G6B5.
        const bool back = backBufferFormat == displayFormat ||
                          (displayFormat == FMT_X8R8G8B8 && backBufferFormat == FMT_A8R8G8B8) ||
                          (displayFormat == FMT_R5G6B5 && backBufferFormat == FMT_X8R8G8B8);
        return display && back ? RESULT_OK : ERR_NOTAVAILABLE;
    }

    eResult CheckDeviceFormat(uint32_t adapter, eDeviceType type, eFormat, uint32_t usage, eResourceType resourceType,
                              eFormat checkFormat) override
    {
        if (adapter != 0 || type != DEVTYPE_HAL)
            return ERR_NOTAVAILABLE;
        eGLFormat gl;
        if (!FindGLFormat(checkFormat, gl))
            return ERR_NOTAVAILABLE;
        if ((usage & USAGE_RENDERTARGET) && !gl.renderable)
            return ERR_NOTAVAILABLE;
        // This works in both directions: a depth format is refused unless depth usage is
        // requested, and a color format is refused if it is.
        if (((usage & USAGE_DEPTHSTENCIL) != 0) != gl.depth)
            return ERR_NOTAVAILABLE;
        if (gl.depth && resourceType == RTYPE_CUBETEXTURE)
            return ERR_NOTAVAILABLE;
        return RESULT_OK;
    }

    eResult CheckDepthStencilMatch(uint32_t adapter, eDeviceType type, eFormat, eFormat renderTargetFormat,
                                   eFormat depthStencilFormat) override
    {
        if (adapter != 0 || type != DEVTYPE_HAL)
            return ERR_NOTAVAILABLE;
        eGLFormat color, depth;
        // Any renderable color format matches any depth format; the two are not compared with each
        // other.
        if (!FindGLFormat(renderTargetFormat, color) || !color.renderable || !FindGLFormat(depthStencilFormat, depth) ||
            !depth.depth)
            return ERR_NOTAVAILABLE;
        return RESULT_OK;
    }

    // A count offers one quality level; "nonmaskable" offers one per count the
    // driver has, the quality choosing among them from the fewest samples up.
    eResult CheckDeviceMultiSampleType(uint32_t adapter, eDeviceType type, eFormat format, bool,
                                       eMultisampleType multiSample, uint32_t* qualityLevels) override
    {
        // Cleared before the first check, so each refusal leaves 0 behind.
        if (qualityLevels)
            *qualityLevels = 0;
        if (adapter != 0 || type != DEVTYPE_HAL)
            return ERR_NOTAVAILABLE;
        eGLFormat gl;
        if (!FindGLFormat(format, gl) || !(gl.renderable || gl.depth))
            return ERR_NOTAVAILABLE;
        // No multisampling always has one level and needs no context.
        uint32_t levels = 1;
        if (multiSample != MULTISAMPLE_NONE) {
            if (!Open())
                return ERR_NOTAVAILABLE;
            // A question only: whatever context was current stays current.
            const eGLContextScope current(*m_context);
            // If the driver reports 2, 4 and 8 samples, asking for 4 gives one level, nonmaskable
            // gives three, and asking for 3 is refused through a level count of 0.
            const std::vector<int> counts = GLSampleCounts(gl.internalFormat);
            if (multiSample == MULTISAMPLE_NONMASKABLE)
                levels = uint32_t(counts.size());
            else if (std::find(counts.begin(), counts.end(), int(multiSample)) == counts.end())
                levels = 0;
        }
        if (levels == 0)
            return ERR_NOTAVAILABLE;
        if (qualityLevels)
            *qualityLevels = levels;
        return RESULT_OK;
    }

    eResult GetDeviceCaps(uint32_t adapter, eDeviceType type, eCaps* caps) override
    {
        if (adapter != 0 || !caps)
            return ERR_INVALIDCALL;
        if (type != DEVTYPE_HAL)
            return ERR_NOTAVAILABLE;
        if (!Open())
            return ERR_NOTAVAILABLE;
        FillGLCaps(*caps, m_limits);
        return RESULT_OK;
    }

    // Once both pointers are known to be valid, the output is set to null, so later failures never
    // leave a stale device in it.
    eResult CreateDevice(uint32_t adapter, eDeviceType type, void*, uint32_t, ePresentParameters* parameters,
                         eDevice** device) override
    {
        if (!device || !parameters)
            return ERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || type != DEVTYPE_HAL)
            return ERR_NOTAVAILABLE;
        if (!Open())
            return ERR_NOTAVAILABLE;
        eCaps caps{};
        FillGLCaps(caps, m_limits);
        // Checked before anything is built. A size of 0 passes and is left to the device to deal
        // with.
        if (parameters->BackBufferWidth > caps.MaxTextureWidth ||
            parameters->BackBufferHeight > caps.MaxTextureHeight) {
            g_lastError = "the back buffer is larger than the device can draw into";
            return ERR_INVALIDCALL;
        }
        // The device is constructed and initialized with the context current. Unlike the
        // multisample query, this does not restore the previous one.
        m_context->MakeCurrent();
        auto* made = new eGLDevice(this, m_context.get(), m_limits, *parameters);
        std::string error;
        if (!made->Initialize(error)) {
            g_lastError = error;
            // A half-initialized device is given up through its reference count, not deleted
            // directly.
            made->Release();
            return ERR_NOTAVAILABLE;
        }
        // The caller's structure is overwritten with the parameters the device reports, which may
        // differ from those passed in.
        made->GetPresentParameters(parameters);
        *device = made;
        return RESULT_OK;
    }

    // Makes the context on first need: the main window's when there is one, else EGL surfaceless.
    bool Open()
    {
        if (m_context)
            return true;
        // A failure is final for this object, so repeated queries do not try again. A later
        // CreateSystem makes a new object and gets a new attempt.
        if (m_failed)
            return false;
        std::string error;
        m_context = CreateGLContext(Platform::MainWindowNativeHandle(), error);
        if (!m_context) {
            g_lastError = error;
            m_failed = true;
            return false;
        }
        // Read once per context and reused by the identifier, the caps and each device.
        m_limits = ReadGLLimits();
        return true;
    }

private:
    // Every depth other than 16, such as 24 or 32, is reported as X8R8G8B8.
    static eFormat FormatOfBits(uint32_t bits) { return bits == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8; }

    std::vector<eDisplayMode> Modes(eFormat format) const
    {
        std::vector<eDisplayMode> modes;
        if (Platform::IsWindowSystemHeadless()) {
            // Headless, any other format has no modes at all.
            if (format == FMT_X8R8G8B8)
                for (const eModeSize& size : kHeadlessModes)
                    modes.push_back({size.width, size.height, 60, FMT_X8R8G8B8});
            return modes;
        }
        // SDL returns a negative count on error; the loop then does not run and the list stays
        // empty.
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(0, i, &mode) != 0)
                continue;
            const eDisplayMode record{uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate),
                                      FormatOfBits(SDL_BITSPERPIXEL(mode.format))};
            if (record.Format != format)
                continue;
            // SDL can list one size and rate under several pixel formats that FormatOfBits merges,
            // such as 24 and 32 bits, so repeats are dropped. The format needs no comparison, as
            // the filter above has already fixed it.
            const bool seen = std::any_of(modes.begin(), modes.end(), [&](const eDisplayMode& m) {
                return m.Width == record.Width && m.Height == record.Height && m.RefreshRate == record.RefreshRate;
            });
            if (!seen)
                modes.push_back(record);
        }
        return modes;
    }

    std::unique_ptr<eGLContext> m_context;
    eGLLimits m_limits;
    bool m_failed = false;
};
} // namespace

// Opens the context at once, so the caller gets null instead of a system that cannot make devices.
// The error text is cleared only on this path, not when a factory is set.
eSystem* CreateSystem()
{
    if (g_factory)
        return g_factory();
    g_lastError.clear();
    auto* system = new eGLSystem();
    if (!system->Open()) {
        system->Release();
        return nullptr;
    }
    return system;
}

const char* LastSystemError()
{
    // The pointer refers to the shared string, so copy the text if it must survive another failure
    // or CreateSystem call.
    return g_lastError.c_str();
}

void SetSystemFactory(SystemFactory factory)
{
    // Passing null brings the OpenGL system back for later calls.
    g_factory = factory;
}

void SetFallbackVideoMemory(uint64_t bytes)
{
    g_fallbackVideoMemory = bytes;
}

uint64_t GetFallbackVideoMemory()
{
    return g_fallbackVideoMemory;
}

void SetWindowFramebufferAllowed(bool allowed)
{
    g_windowFramebufferAllowed = allowed;
}

bool IsWindowFramebufferAllowed()
{
    // A driver that draws the window wrongly can be kept to the copy.
    const char* present = std::getenv("TARRINE_GL_PRESENT");
    // The environment can only forbid, never allow: the flag must be true and the variable must
    // not be exactly "copy". It is read on each call, so a change takes effect at the next one.
    return g_windowFramebufferAllowed && !(present && std::strcmp(present, "copy") == 0);
}

// Known codes return string literals that stay valid for the whole run.
const char* ResultName(eResult result)
{
    switch (result) {
    case RESULT_OK: return "D3D_OK";
    case RESULT_FALSE: return "S_FALSE";
    case ERR_FAIL: return "E_FAIL";
    case ERR_OUTOFMEMORY: return "E_OUTOFMEMORY";
    case ERR_INVALIDARG: return "E_INVALIDARG";
    case ERR_WRONGTEXTUREFORMAT: return "D3DERR_WRONGTEXTUREFORMAT";
    case ERR_DRIVERINTERNALERROR: return "D3DERR_DRIVERINTERNALERROR";
    case ERR_NOTFOUND: return "D3DERR_NOTFOUND";
    case ERR_MOREDATA: return "D3DERR_MOREDATA";
    case ERR_DEVICELOST: return "D3DERR_DEVICELOST";
    case ERR_DEVICENOTRESET: return "D3DERR_DEVICENOTRESET";
    case ERR_NOTAVAILABLE: return "D3DERR_NOTAVAILABLE";
    case ERR_INVALIDDEVICE: return "D3DERR_INVALIDDEVICE";
    case ERR_INVALIDCALL: return "D3DERR_INVALIDCALL";
    case ERR_OUTOFVIDEOMEMORY: return "D3DERR_OUTOFVIDEOMEMORY";
    case ERR_WASSTILLDRAWING: return "D3DERR_WASSTILLDRAWING";
    default: break;
    }
    // An unknown code is formatted into a buffer per thread, so threads do not disturb each other,
    // but the next unknown code on the same thread overwrites it. The text needs 11 bytes with its
    // terminator, so 16 are enough.
    thread_local char text[16];
    std::snprintf(text, sizeof text, "0x%08X", uint32_t(result));
    return text;
}

} // namespace Gfx
