/*
 * Owns the Direct3D 9 system, the device and its back and depth buffers, and keeps them matched to
 * the display mode. Create enumerates adapters and modes, then makes the device through SetMode,
 * which also serves later mode changes. Each frame is meant to run between GetReady, which resets
 * a lost device through SetMode, and Present. Around a reset, listeners get a before event, device
 * objects and surfaces are released, and an after event follows once they are back. Release undoes
 * it all and restores the desktop mode.
 */
#include "device/eDeviceScreen.h"

#include "core/eConsoleVar.h"
#include "core/eDebugStack.h"
#include "core/eEngineThreads.h"
#include "core/eErrors.h"
#include "core/eEventMessage.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "device/eDeviceInput.h"
#include "device/eWindowMain.h"
#include "platform/system/eClock.h"
#include "platform/window/eDisplaySettings.h"
#include "platform/window/eWindow.h"
#include "render/eCamera.h"
#include "render/eDeviceObjects.h"
#include "render/images/eImage.h"
#include "render/eRenderDevice.h"
#include "render/eSurface.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Gfx;

namespace Device {

Core::eConsoleVarInt r_backBufferCount("r_backBufferCount", 1, "back buffers of the device (full screen takes at least 2)");
Core::eConsoleVarInt r_lowMemoryThresholdMB("r_lowMemoryThresholdMB", 40,
                                           "below this much video memory (MB) the low-memory restrictions apply; 0: never");
Core::eConsoleVarInt r_videoMemoryMB("r_videoMemoryMB", 256,
                                     "video memory (MB) assumed when the graphics driver reports none");

void RegisterScreenVariables()
{
    r_backBufferCount.Register();
    r_lowMemoryThresholdMB.Register();
    r_videoMemoryMB.Register();
}

namespace {
const char kSource[] = "eDeviceScreen";
// Repeats of a refused display change stop after this many tries of 100 ms, with a
// warning: a broken display must not hang start-up or shutdown.
constexpr int kDisplayTries = 50;

// Null until a source is set; SetMode then works with the defaults of eVideoSettings.
eScreen::VideoSettingsSource g_videoSettings = nullptr;
// Replaces the real sleep between display tries when set; null means sleeping on the platform
// clock.
ScreenWait g_wait = nullptr;

void Wait(int milliseconds)
{
    if (g_wait)
        g_wait(milliseconds);
    else
        Platform::SleepNanoseconds(int64_t(milliseconds) * 1000000);
}

void SendEvent(int id)
{
    eEventMessage(id).Send();
}

// Formats other than the two named count as 16 bits, which covers FMT_R5G6B5 but also an unknown
// desktop format.
uint32_t BitsOf(eFormat format)
{
    return format == FMT_X8R8G8B8 ? 32 : format == FMT_P8 ? 8 : 16;
}

// Tests run from the least to the most capable case. Without hardware transform and lighting the
// vertex work is done in software; a pure device is asked for just when vertex shaders exist too,
// and always along with hardware processing, which Direct3D requires of it. Hardware transform
// without vertex shaders gives mixed processing.
uint32_t BehaviourOf(const eCaps& caps)
{
    const uint32_t vertexShaderMajor = ShaderMajorVersion(caps.VertexShaderVersion);
    if (!(caps.DevCaps & DEVCAPS_HWTRANSFORMANDLIGHT))
        return CREATE_SOFTWARE_VERTEXPROCESSING;
    if ((caps.DevCaps & DEVCAPS_PUREDEVICE) && vertexShaderMajor > 0)
        return CREATE_HARDWARE_VERTEXPROCESSING | CREATE_PUREDEVICE;
    if (vertexShaderMajor > 0)
        return CREATE_HARDWARE_VERTEXPROCESSING;
    return CREATE_MIXED_VERTEXPROCESSING;
}

// Groups modes by format, larger enum value first, then by rising width, height and refresh rate.
// In a group of equal size, the first match is therefore the one with the lowest rate.
bool ModeOrder(const eScreen::eDisplayMode& a, const eScreen::eDisplayMode& b)
{
    if (a.format != b.format)
        return a.format > b.format;
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    return a.refresh < b.refresh;
}

void LogLine(const std::string& text)
{
    Core::eLogStream log(1);
    log << text;
    log.EndLine();
}
} // namespace

void SetScreenWait(ScreenWait wait)
{
    g_wait = wait;
}

void eScreen::SetVideoSettingsSource(VideoSettingsSource source)
{
    g_videoSettings = source;
}

void eScreen::Create()
{
    // The fallback is set before any device exists, since SetMode measures video memory as soon as
    // it has made one. The shift turns megabytes into bytes: 256 gives 268,435,456. Values below 1
    // count as 1.
    SetFallbackVideoMemory(uint64_t(std::max(r_videoMemoryMB.value, 1)) << 20);
    m_system = CreateSystem();
    if (!m_system) {
        const std::string reason = LastSystemError();
        Core::RaiseFatalError(kSource, __LINE__,
                              (std::string("Cannot create Direct3D 9.0b object") + (reason.empty() ? "" : "\n" + reason))
                                  .c_str());
    }
    Enumerate();
    eAdapter& adapter = m_adapters[m_chosenAdapter];
    m_current = &adapter.devices[adapter.chosenDevice];
    // A copy, because the index it was found by is cleared on the next line.
    const eDisplayMode mode = m_current->modes[size_t(m_current->currentMode)];
    m_current->currentMode = -1; // the first mode change is a real one
    // With currentMode at -1, a search that finds nothing returns -1, and SetMode then ends with
    // its fatal error instead of using a wrong index.
    SetMode(FindMode({mode.width, mode.height, mode.bits, mode.refresh}), true);
}

// Fills m_adapters with the adapters that have a usable device, and gives each device its mode
// list plus the indices of the desktop mode and the starting mode. Records are packed: a slot
// whose adapter or device fails is overwritten by the next, so the adapter's own number must be
// taken from ordinal, not from the array position.
void eScreen::Enumerate()
{
    m_usableAdapters = 0;
    const uint32_t adapters = m_system->GetAdapterCount();
    for (uint32_t a = 0; a < adapters && m_usableAdapters < kMaxAdapters; ++a) {
        eAdapter& record = m_adapters[m_usableAdapters];
        record = eAdapter();
        record.ordinal = a;
        m_system->GetAdapterIdentifier(a, 0, &record.identifier);
        m_system->GetAdapterDisplayMode(a, &record.desktop);

        std::vector<eDisplayMode> gathered;
        // Starts with the desktop format, so that it is tested against each device even if no
        // gathered mode uses it; windowedCapable depends on that test.
        std::vector<eFormat> formats{record.desktop.Format};
        for (eFormat format : {FMT_R5G6B5, FMT_X8R8G8B8}) {
            const uint32_t count = m_system->GetAdapterModeCount(a, format);
            for (uint32_t i = 0; i < count && gathered.size() < size_t(kMaxGatheredModes); ++i) {
                Gfx::eDisplayMode mode{};
                if (Failed(m_system->EnumAdapterModes(a, format, i, &mode)))
                    continue;
                // The same minimum size that FindMode applies to requests.
                if (mode.Width < 1024 || mode.Height < 720)
                    continue;
                gathered.push_back({mode.Width, mode.Height, BitsOf(mode.Format), mode.Format, 0, 0, mode.RefreshRate});
                if (std::find(formats.begin(), formats.end(), mode.Format) == formats.end())
                    formats.push_back(mode.Format);
            }
        }
        std::stable_sort(gathered.begin(), gathered.end(), ModeOrder);

        for (const auto& kind : {std::pair<eDeviceType, const char*>{DEVTYPE_HAL, "HAL"}, {DEVTYPE_REF, "REF"}}) {
            if (record.deviceCount >= kMaxDevices)
                break;
            eDeviceInfo& device = record.devices[record.deviceCount];
            device = eDeviceInfo();
            device.type = kind.first;
            device.name = kind.second;
            // deviceCount has not moved yet, so the next device type reuses this slot.
            if (Failed(m_system->GetDeviceCaps(a, device.type, &device.caps)))
                continue;
            const uint32_t behaviour = BehaviourOf(device.caps);
            std::vector<eFormat> accepted;
            for (eFormat format : formats)
                if (Succeeded(m_system->CheckDeviceType(a, device.type, format, format, false)))
                    accepted.push_back(format);
            // Keeps the sorted order while dropping the formats this device cannot use for both
            // display and back buffer.
            for (const eDisplayMode& mode : gathered)
                if (std::find(accepted.begin(), accepted.end(), mode.format) != accepted.end())
                    device.modes.push_back({mode.width, mode.height, mode.bits, mode.format, behaviour, 0, mode.refresh});

            // Looks for the desktop among the modes in two strengths: exact also matches the
            // refresh rate, sized just the size and format. For a desktop of 1920x1080 at 60 Hz
            // and modes at 50 and 60 Hz, sized is the 50 Hz entry and exact the 60 Hz one, which
            // wins.
            const Gfx::eDisplayMode& desktop = record.desktop;
            int exact = -1, sized = -1;
            for (size_t i = 0; i < device.modes.size(); ++i) {
                const eDisplayMode& m = device.modes[i];
                if (m.width == desktop.Width && m.height == desktop.Height && m.format == desktop.Format) {
                    if (sized < 0)
                        sized = int(i);
                    if (m.refresh == desktop.RefreshRate && exact < 0)
                        exact = int(i);
                }
            }
            if (exact >= 0) {
                device.currentMode = device.desktopMode = exact;
            } else if (sized >= 0) {
                // Copied by value first, since push_back may move the vector's storage. The copy
                // takes its rate from the platform, and so the desktop mode can be restored at the
                // rate it really had.
                eDisplayMode copy = device.modes[size_t(sized)];
                copy.refresh = Platform::CurrentDisplayRefreshRate();
                device.modes.push_back(copy);
                device.currentMode = device.desktopMode = int(device.modes.size()) - 1;
            } else {
                // Nothing in the list resembles the desktop, for example when it is smaller than
                // the minimum size. Two entries are added: the desktop as reported, for restoring
                // it at exit, and a drawable one to start from, with a palette or unknown format
                // replaced by FMT_R5G6B5 and a rate below 25 Hz by 0, meaning unspecified.
                const eFormat desktopFormat = desktop.Format;
                device.modes.push_back({desktop.Width, desktop.Height, BitsOf(desktopFormat), desktopFormat,
                                        CREATE_SOFTWARE_VERTEXPROCESSING, 0, desktop.RefreshRate});
                device.desktopMode = int(device.modes.size()) - 1;
                const eFormat format =
                    desktopFormat == FMT_P8 || desktopFormat == FMT_UNKNOWN ? FMT_R5G6B5 : desktopFormat;
                device.modes.push_back({desktop.Width, desktop.Height, BitsOf(format), format,
                                        CREATE_SOFTWARE_VERTEXPROCESSING, 0,
                                        desktop.RefreshRate < 25 ? 0 : desktop.RefreshRate});
                device.currentMode = int(device.modes.size()) - 1;
            }
            device.windowedCapable =
                std::find(accepted.begin(), accepted.end(), desktop.Format) != accepted.end();
            if (!device.modes.empty())
                ++record.deviceCount;
        }
        if (record.deviceCount > 0)
            ++m_usableAdapters;
    }
    if (m_usableAdapters == 0)
        Core::RaiseFatalError(kSource, __LINE__, "No Compatible devices found");
    // The first usable adapter is taken. On each adapter a HAL device that can draw in a window is
    // preferred; otherwise device 0 stays chosen.
    m_chosenAdapter = 0;
    for (int a = 0; a < m_usableAdapters; ++a) {
        eAdapter& adapter = m_adapters[a];
        adapter.chosenDevice = 0;
        for (int d = 0; d < adapter.deviceCount; ++d) {
            if (!adapter.devices[d].windowedCapable)
                continue;
            // Also the starting state for SetMode, which reads this flag to tell whether it is
            // leaving full screen.
            m_flags |= kWindowed;
            if (adapter.devices[d].type == DEVTYPE_HAL)
                adapter.chosenDevice = d;
        }
    }
}

// Returns an index into the current device's modes. The request is raised to the minimum first, so
// 800x600 at 8 bits looks for 1024x720 at 16 bits. When nothing fits, the current index comes back
// after a warning, and that can be -1 before the first mode is set.
int eScreen::FindMode(const eModeRequest& request)
{
    const uint32_t width = std::max(request.width, 1024u);
    const uint32_t height = std::max(request.height, 720u);
    const uint32_t bits = std::max(request.bits, 16u);
    const eFormat format = bits == 24 || bits == 32 ? FMT_X8R8G8B8 : FMT_R5G6B5;
    int best = -1;
    for (size_t i = 0; i < m_current->modes.size(); ++i) {
        const eDisplayMode& mode = m_current->modes[i];
        if (mode.width != width || mode.height != height || mode.format != format)
            continue;
        // A given rate takes the first mode that has it or that leaves its rate unspecified (0). A
        // rate of 0 asks for the highest: of 60, 75 and 85 Hz, the 85 Hz mode is returned.
        if (request.refresh != 0) {
            if (mode.refresh == 0 || mode.refresh == request.refresh)
                return int(i);
        } else if (best < 0 || mode.refresh > m_current->modes[size_t(best)].refresh) {
            best = int(i);
        }
    }
    if (best >= 0)
        return best;
    Core::LogWarning(kSource, __LINE__,
                     Core::format("Can't find video mode : %1%x%2%,%3%hz,%4%bpp") % width % height % request.refresh %
                         bits);
    return m_current->currentMode;
}

// Takes the first candidate, in table order, that meets the wanted bits and that the device
// accepts. With 16 depth and no stencil bits, FMT_D15S1 is ruled out because 16 <= 15 fails; the
// others are tried from FMT_D24X8 down to FMT_D16.
eFormat eScreen::ChooseDepthFormat(uint32_t adapter, eDeviceType type, eFormat modeFormat)
{
    const uint32_t depthBits = 16, stencilBits = 0;
    struct eCandidate
    {
        eFormat format;
        bool allowed;
    };
    const eCandidate candidates[] = {
        {FMT_D24X8, depthBits <= 24 && stencilBits == 0}, {FMT_D24S8, depthBits <= 24 && stencilBits <= 8},
        {FMT_D24X4S4, depthBits <= 24 && stencilBits <= 4}, {FMT_D32, depthBits <= 32 && stencilBits == 0},
        {FMT_D16, depthBits <= 16 && stencilBits == 0},    {FMT_D15S1, depthBits <= 15 && stencilBits <= 1},
    };
    for (const eCandidate& c : candidates) {
        if (!c.allowed)
            continue;
        // Both checks are needed: the first tells that the format exists as a depth surface, the
        // second that it can be paired with this colour format.
        if (Succeeded(m_system->CheckDeviceFormat(adapter, type, modeFormat, USAGE_DEPTHSTENCIL, RTYPE_SURFACE,
                                                  c.format)) &&
            Succeeded(m_system->CheckDepthStencilMatch(adapter, type, modeFormat, modeFormat, c.format)))
            return c.format;
    }
    // No depth format fits: device creation then fails with its own fatal error.
    return FMT_UNKNOWN;
}

// Switches the desktop itself, in windowed mode too. Asking for the current index does nothing and
// succeeds, so a caller that needs a real switch sets currentMode to -1 first. With retry the call
// may block: 50 tries with 49 waits of 100 ms come to about 4.9 seconds.
bool eScreen::ChangeDisplayMode(int index, bool retry)
{
    if (index == m_current->currentMode)
        return true;
    m_current->currentMode = index;
    const eDisplayMode& mode = m_current->modes[size_t(index)];
    Platform::eDisplaySettings settings{mode.bits, mode.width, mode.height, mode.refresh};
    if (retry) {
        int tries = 1;
        while (Platform::ChangeDisplaySettings(&settings) != Platform::DisplayChanged) {
            if (tries++ >= kDisplayTries) {
                Core::LogWarning(kSource, __LINE__,
                                 Core::format("The display refused %1%x%2% through %3% tries; the mode stays as it is") %
                                     mode.width % mode.height % kDisplayTries);
                return false;
            }
            Wait(100);
        }
    } else {
        const Platform::eDisplayChange result = Platform::ChangeDisplaySettings(&settings);
        if (result == Platform::DisplayBadMode) {
            // A mode refused as bad gets one more try with no refresh rate asked for.
            settings.frequency = 0;
            return Platform::ChangeDisplaySettings(&settings) == Platform::DisplayChanged;
        }
    }
    MainWindow().FitToDesktop();
    return true;
}

// Applies a mode together with the current video options, making the device on the first call and
// resetting it later. Returns false, with the device untouched, when nothing would change or the
// display change fails; force skips the comparison, which a lost device needs because its
// parameters are the same as before. Failing to make a device is fatal.
bool eScreen::SetMode(int index, bool force)
{
    Core::eDebugFrame frame("screen:set_mode");
    if (index < 0)
        Core::RaiseFatalError(kSource, __LINE__, "Unknown screen mode");
    eVideoSettings video;
    if (g_videoSettings)
        g_videoSettings(video);
    const eDisplayMode mode = m_current->modes[size_t(index)];
    const bool full = video.fullScreen;
    // A type this machine lacks (an options file brought from another one)
    // draws without multisampling instead of failing device creation.
    if (video.antialiasing != MULTISAMPLE_NONE) {
        uint32_t levels = 0;
        if (!CheckMultiSample(index, full, video.antialiasing, &levels)) {
            Core::LogWarning(kSource, __LINE__,
                             Core::format("Antialiasing type %1% is not available: drawing without it") %
                                 uint32_t(video.antialiasing));
            video.antialiasing = MULTISAMPLE_NONE;
        } else if (video.antialiasing == MULTISAMPLE_NONMASKABLE && video.antialiasingQuality >= levels) {
            // Valid qualities run from 0 to levels - 1: with 4 levels, quality 4 is already too
            // high.
            Core::LogWarning(kSource, __LINE__,
                             Core::format("Antialiasing quality %1% is not available: using quality 0") %
                                 video.antialiasingQuality);
            video.antialiasingQuality = 0;
        }
    }

    ePresentParameters p;
    // Clears padding as well as fields, since the structure is compared byte by byte with the
    // stored one below.
    std::memset(&p, 0, sizeof p);
    p.BackBufferWidth = mode.width;
    p.BackBufferHeight = mode.height;
    p.BackBufferFormat = mode.format;
    // Full screen takes 2 to 3 back buffers, a window 1 to 3, so the default of 1 becomes 2 in
    // full screen.
    p.BackBufferCount = uint32_t(std::clamp(r_backBufferCount.value, full ? 2 : 1, 3));
    p.MultiSampleType = video.antialiasing;
    p.MultiSampleQuality = video.antialiasing == MULTISAMPLE_NONMASKABLE ? video.antialiasingQuality : 0;
    p.SwapEffect = SWAPEFFECT_DISCARD;
    p.hDeviceWindow = Platform::MainWindowNativeHandle();
    p.Windowed = full ? 0 : 1;
    p.EnableAutoDepthStencil = 1;
    const uint32_t adapter = m_adapters[m_chosenAdapter].ordinal;
    p.AutoDepthStencilFormat = ChooseDepthFormat(adapter, m_current->type, mode.format);
    p.Flags = 0;
    // Direct3D requires 0 here for a windowed device.
    p.FullScreen_RefreshRateInHz = full ? mode.refresh : 0;
    p.PresentationInterval = video.verticalSync ? PRESENT_INTERVAL_DEFAULT : PRESENT_INTERVAL_IMMEDIATE;

    // The rate is compared separately because a window's parameters hold 0 for it: going from 60
    // to 75 Hz in a window would otherwise look like no change.
    if (!force && std::memcmp(&p, &m_parameters, sizeof p) == 0 && m_current->currentMode >= 0 &&
        mode.refresh == m_current->modes[size_t(m_current->currentMode)].refresh)
        return false;
    // Comes before the first event, so that a refused display change leaves no before event
    // without its after event.
    if (!ChangeDisplayMode(index, false))
        return false;

    // Listeners hear of the reset while the device is still usable. The device objects and
    // surfaces must then be gone before the reset, as Direct3D 9 refuses to reset while
    // default-pool resources are still held.
    SendEvent(kEventBeforeReset);
    std::memcpy(&m_parameters, &p, sizeof p);
    Input::Keyboard().Reset();
    m_surfaceColorDepth = 32;
    Render::ReleaseDeviceObjects();
    ReleaseSurfaces();

    // Read now, because the flag is overwritten with the new state further down.
    const bool wasFullScreen = !(m_flags & kWindowed);
    // Direct3D may write into the parameters it is given. The working copy takes those changes,
    // while m_parameters keeps what was asked for, so the next comparison is between like and
    // like.
    ePresentParameters applied = p;
    if (m_device) {
        eRenderDevice::ResetWhileLost(m_device, applied);
        m_deviceReset = true;
    } else {
        // Vertex processing is fixed when a device is made, so the flag is set in this branch and
        // left alone by resets.
        if (mode.behaviour & CREATE_SOFTWARE_VERTEXPROCESSING)
            m_flags |= kSoftwareVertexProcessing;
        else
            m_flags &= ~kSoftwareVertexProcessing;
        const uint32_t behaviour = mode.behaviour | (Core::r_useThreading.value != 0 ? uint32_t(CREATE_MULTITHREADED) : 0u);
        const eResult created = m_system->CreateDevice(adapter, m_current->type,
                                                       Platform::MainWindowNativeHandle(), behaviour, &applied, &m_device);
        if (Failed(created) || !m_device) {
            m_device = nullptr;
            const std::string reason = LastSystemError();
            Core::RaiseFatalError(kSource, __LINE__,
                                  (std::string("Error initializing Direct3D! Device is not available.") +
                                   (reason.empty() ? "" : "\n" + reason))
                                      .c_str());
        }
        m_renderDevice = new eRenderDevice(m_device, &eScreen::OnDeviceReset);
        SetRenderDevice(m_renderDevice);
        // Bytes for one screen plus what the render device measured. At 1920x1080 and 32 bits the
        // first part is (4 + 2) * 1920 * 1080 = 12,441,600.
        m_current->videoMemory =
            uint64_t(mode.bits / 8 + 2) * mode.width * mode.height + m_renderDevice->GetMeasuredVideoMemory();
        LogLine("Total video memory reported: " + std::to_string(m_device->GetAvailableTextureMem()));
        LogLine("Local video memory detected: " + std::to_string(m_current->videoMemory));
        const int threshold = r_lowMemoryThresholdMB.value;
        // The threshold counts a megabyte as 1,000,000 bytes, so the default of 40 means under
        // 40,000,000; a threshold of 0 turns the restrictions off.
        m_current->lowVideoMemory =
            threshold != 0 && m_current->videoMemory < uint64_t(threshold) * 1000000u ? 1 : 0;
        if (m_current->lowVideoMemory)
            Core::LogWarning(kSource, __LINE__, "Low video memory restrictions applied");
    }

    if (wasFullScreen && !full) {
        // Leaving exclusive mode put the desktop back: switch it again and reset once more.
        m_current->currentMode = -1;
        ChangeDisplayMode(index, false);
        // Starts again from the requested values, since the first reset may have altered the copy.
        applied = p;
        eRenderDevice::ResetWhileLost(m_device, applied);
    }
    if (full)
        m_flags &= ~kWindowed;
    else
        m_flags |= kWindowed;
    m_renderDevice->EvictManagedResources();
    m_renderDevice->ResetStateCache();

    m_width = int(mode.width);
    m_height = int(mode.height);
    // The cameras take the new size before the after event, so listeners already see matching
    // viewports.
    Render::ParallelCamera.SetViewportSize(float(m_width), float(m_height));
    if (Render::CurrentCamera)
        Render::CurrentCamera->SetViewportSize(float(m_width), float(m_height));

    InitSurfaces();
    Render::ApplyRenderOptions();
    SendEvent(kEventAfterReset);
    return true;
}

// Fetches the buffers of the new or reset device. A missing back buffer is fatal, while a missing
// depth buffer just leaves m_depthStencil null. Old wrappers are released first, so calling it
// twice leaks nothing.
void eScreen::InitSurfaces()
{
    Core::eDebugFrame frame("screen:init");
    ReleaseSurfaces();
    Gfx::eSurface* back = nullptr;
    const eResult result = m_device->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back);
    if (Failed(result) || !back) {
        Core::ReportD3DError(__FILE__, __LINE__, ResultName(result));
        Core::RaiseFatalError(kSource, __LINE__, "Can't get back buffer surface");
    }
    // The wrappers take over the device's references.
    m_backBuffer = ::eSurface::FromDXSurface(back, ::eSurface::BackBufferFormat);
    Gfx::eSurface* depth = nullptr;
    if (Succeeded(m_device->GetDepthStencilSurface(&depth)) && depth)
        m_depthStencil = ::eSurface::FromDXSurface(depth, ::eSurface::BackBufferFormat);
}

// Clears the pointers after releasing, which makes repeated calls harmless: SetMode calls this and
// then InitSurfaces, which calls it again.
void eScreen::ReleaseSurfaces()
{
    if (m_backBuffer)
        m_backBuffer->Release();
    if (m_depthStencil)
        m_depthStencil->Release();
    m_backBuffer = nullptr;
    m_depthStencil = nullptr;
}

// Call before drawing a frame. A lost device or a requested reset leads to a forced SetMode of the
// current index; as that index is already current, the display is not switched and just the device
// is reset.
void eScreen::GetReady()
{
    if (!m_device) {
        m_flags &= ~kResetRequested; // not left over for a device made later
        return;
    }
    const bool requested = (m_flags & kResetRequested) != 0;
    if (m_device->TestCooperativeLevel() == RESULT_OK && !requested)
        return;
    Core::eDebugFrame frame(requested ? "screen:getReady.reset" : "screen:getReady.deviceLost");
    SetMode(m_current->currentMode, true);
    m_flags &= ~kResetRequested;
}

// The device's result is not looked at here: a lost device shows up in the next GetReady.
// m_deviceReset is cleared at this point, so it stays true from a reset until the frame has been
// shown.
void eScreen::Present(void* windowOverride, const eRect* source, const eRect* destination)
{
    if (m_device)
        m_device->Present(source, destination, windowOverride);
    m_deviceReset = false;
}

// Handed to the render device, with release true to let go of everything before a reset and false
// to rebuild after it. It sends the same pair of events as SetMode, so listeners need not know
// which path a reset took.
void eScreen::OnDeviceReset(bool release)
{
    eScreen& screen = Screen::Instance();
    if (release) {
        SendEvent(kEventBeforeReset);
        Render::ReleaseDeviceObjects();
        screen.ReleaseSurfaces();
        return;
    }
    if (screen.m_device)
        screen.InitSurfaces();
    Render::ApplyRenderOptions();
    SendEvent(kEventAfterReset);
    screen.m_deviceReset = true;
}

// Goes from the dependents to what they depend on: surfaces and device objects, the render device,
// the device, the display mode, and last the system. Pointers are cleared on the way, so a second
// call finds no objects left to release.
void eScreen::Release()
{
    ReleaseSurfaces();
    Render::ReleaseDeviceObjects();
    if (m_renderDevice) {
        // Another render device may have been installed since; that one is left in place.
        if (RenderDevice() == m_renderDevice)
            SetRenderDevice(nullptr);
        delete m_renderDevice;
        m_renderDevice = nullptr;
    }
    if (m_device)
        m_device->Release();
    m_device = nullptr;
    // Retries for a while, since leaving the user's desktop in the game's mode would outlast the
    // program. Nothing happens when the desktop mode is already the current one.
    if (m_current && m_current->desktopMode >= 0)
        ChangeDisplayMode(m_current->desktopMode, true);
    if (m_system)
        m_system->Release();
    m_system = nullptr;
}

// A negative index means the current mode. Returns false before Create has found a device;
// otherwise qualityLevels receives the number of qualities, which SetMode uses as its upper limit.
bool eScreen::CheckMultiSample(int index, bool fullScreen, eMultisampleType type, uint32_t* qualityLevels)
{
    if (!m_system || !m_current)
        return false;
    const eDisplayMode& mode = GetMode(index);
    return Succeeded(m_system->CheckDeviceMultiSampleType(m_adapters[m_chosenAdapter].ordinal, m_current->type, mode.format,
                                                          !fullScreen, type, qualityLevels));
}

// The reference points into the device's mode list, so it must not be kept across Enumerate or
// Clear.
const eScreen::eDisplayMode& eScreen::GetMode(int index) const
{
    return m_current->modes[size_t(index < 0 ? m_current->currentMode : index)];
}

bool eScreen::SaveScreenshotGDI(const std::string& path)
{
    if (!m_backBuffer || m_width <= 0 || m_height <= 0)
        return false;
    std::unique_ptr<Bitmap::eImage> writer = Bitmap::OpenImageFile(path);
    if (!writer)
        return false;
    // The window's pixels as a device bitmap: 32 bits, rows bottom first.
    Gfx::eSurface* back = m_backBuffer->GetDXSurface();
    eLockedRect locked{};
    if (!back || Failed(back->LockRect(&locked, nullptr, LOCK_READONLY)))
        return false;
    std::vector<uint8_t> rows(size_t(m_width) * 4 * size_t(m_height));
    // Turns the picture over and drops the surface's row padding: at a height of 720, surface row
    // 0 goes to row 719 of the buffer. Source rows are Pitch bytes apart, which may be more than
    // m_width * 4.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(&rows[size_t(m_height - 1 - y) * size_t(m_width) * 4],
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch), size_t(m_width) * 4);
    back->UnlockRect();
    Bitmap::eDeviceBitmap bitmap;
    bitmap.width = m_width;
    bitmap.height = m_height;
    bitmap.bitsPerPixel = 32;
    bitmap.bits = rows.data();
    bitmap.pitch = m_width * 4;
    const bool stored = writer->StoreFromDC(bitmap, eIntRect{0, 0, m_width, m_height}, nullptr);
    // Close stands first so that the file is closed even when storing failed; both must succeed.
    return writer->Close() && stored;
}

void eScreen::Clear()
{
    // Must come first: Release restores the desktop through m_current, which points into the
    // adapter records emptied below.
    Release();
    m_flags = 0;
    m_width = m_height = 0;
    m_current = nullptr;
    for (eAdapter& adapter : m_adapters)
        adapter = eAdapter();
    m_usableAdapters = 0;
    m_chosenAdapter = 0;
    std::memset(&m_parameters, 0, sizeof m_parameters);
    m_surfaceColorDepth = 32;
    m_deviceReset = false;
}

namespace Screen {

eScreen& Instance()
{
    // Made on first use and shared by all callers, including the static OnDeviceReset, which has
    // no object of its own to work on.
    static eScreen screen;
    return screen;
}

void GetModeInfo(int& width, int& height)
{
    width = Instance().Width();
    height = Instance().Height();
}

void GetReady()
{
    Instance().GetReady();
}

void Present()
{
    Instance().Present();
}

} // namespace Screen

} // namespace Device
