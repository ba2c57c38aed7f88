// The screen: the graphics system and device, display modes and frames.
//
// Create enumerates every adapter's usable device types and display modes
// (1024 x 720 and up), picks the first usable adapter, its windowed HAL
// device and the desktop mode, and creates the device with the render device
// wrapper. SetMode applies a mode with the video settings (back-buffer
// count, vertical sync, full screen, multisampling), sending engine event 103
// before the device is reset or changed and 104 once it works again; every
// wait for a lost device or a refused display change is bounded and ends in
// a warning, so shutdown never hangs. GetReady, at the start of every frame,
// resets the device when a reset was requested (r_reset, a reported device
// error) or the device says it is lost; Present shows the frame. Release,
// at shutdown and on the emergency path, lets everything go and puts the
// desktop mode back. Main thread (the thread that renders).
#pragma once

#include "platform/gfx/eGfxDevice.h"

#include <cstdint>
#include <string>
#include <vector>

class eRenderDevice;
class eSurface;

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Device {

class eScreen
{
public:
    enum eFlag : uint8_t { kWindowed = 1, kSoftwareVertexProcessing = 2, kResetRequested = 4 };
    static constexpr int kEventBeforeReset = 103;
    static constexpr int kEventAfterReset = 104;
    static constexpr int kMaxAdapters = 10;
    static constexpr int kMaxDevices = 5;
    static constexpr int kMaxGatheredModes = 1000;

    struct eDisplayMode
    {
        uint32_t width = 0, height = 0;
        uint32_t bits = 0; // 32 for X8R8G8B8, 8 for P8, else 16
        Gfx::eFormat format = Gfx::FMT_UNKNOWN;
        uint32_t behaviour = 0; // device creation flags
        uint32_t spare = 0;
        uint32_t refresh = 0; // Hz; 0 = default
    };

    struct eDeviceInfo
    {
        Gfx::eDeviceType type = Gfx::DEVTYPE_NULLREF;
        Gfx::eCaps caps{};
        const char* name = "";
        bool windowedCapable = false;
        std::vector<eDisplayMode> modes;
        int currentMode = -1;
        int desktopMode = -1;
        uint64_t videoMemory = 0; // the estimate, bytes
        uint8_t lowVideoMemory = 0;
    };

    struct eAdapter
    {
        uint32_t ordinal = 0; // the system's number of the adapter (records skip unusable ones)
        Gfx::eAdapterIdentifier identifier{};
        Gfx::eDisplayMode desktop{};
        int deviceCount = 0;
        eDeviceInfo devices[kMaxDevices];
        int chosenDevice = 0;
    };

    struct eModeRequest
    {
        uint32_t width, height, bits, refresh;
    };

    // What the video options ask of a mode; the defaults apply while no options exist.
    struct eVideoSettings
    {
        bool verticalSync = false;
        bool fullScreen = false;
        Gfx::eMultisampleType antialiasing = Gfx::MULTISAMPLE_NONE;
        uint32_t antialiasingQuality = 0;
    };
    // False when there are no video options to read.
    using VideoSettingsSource = bool (*)(eVideoSettings& settings);
    static void SetVideoSettingsSource(VideoSettingsSource source);

    // Fatal "Cannot create Direct3D 9.0b object" (with the reason) and the errors of SetMode.
    void Create();
    // False when nothing changed or the desktop refused the resolution.
    bool SetMode(int index, bool force);
    int FindMode(const eModeRequest& request);
    void GetReady();
    void Present(void* windowOverride = nullptr, const Gfx::eRect* source = nullptr,
                 const Gfx::eRect* destination = nullptr);
    void RequestReset() { m_flags |= kResetRequested; }
    void Release();
    // The device's multisampling at the mode (negative: the current one).
    bool CheckMultiSample(int index, bool fullScreen, Gfx::eMultisampleType type, uint32_t* qualityLevels);
    // Negative: the current mode.
    const eDisplayMode& GetMode(int index) const;
    // The back buffer into an image file chosen by the extension; false when nothing was written.
    bool SaveScreenshotGDI(const std::string& path);

    // The steps of Create and SetMode.
    void Enumerate();
    Gfx::eFormat ChooseDepthFormat(uint32_t adapter, Gfx::eDeviceType type, Gfx::eFormat modeFormat);
    bool ChangeDisplayMode(int index, bool retry);

    uint8_t Flags() const { return m_flags; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    eDeviceInfo* CurrentDevice() const { return m_current; }
    const eAdapter& Adapter(int index) const { return m_adapters[index]; }
    int UsableAdapterCount() const { return m_usableAdapters; }
    int ChosenAdapter() const { return m_chosenAdapter; }
    Gfx::eDevice* GetDevice() const { return m_device; }
    Gfx::eSystem* GetSystem() const { return m_system; }
    // The device's frame surfaces (one reference held by the screen), null without a device.
    eSurface* BackBuffer() const { return m_backBuffer; }
    eSurface* DepthStencil() const { return m_depthStencil; }
    const Gfx::ePresentParameters& PresentParameters() const { return m_parameters; }
    int SurfaceColorDepth() const { return m_surfaceColorDepth; }
    // Set once the device came back from a reset, until the next present.
    bool WasDeviceReset() const { return m_deviceReset; }

    // The handler the render device calls around its own resets.
    static void OnDeviceReset(bool release);
    // Everything back to the state before Create (tests).
    void Clear();

private:
    void InitSurfaces();
    void ReleaseSurfaces();

    uint8_t m_flags = 0;
    int m_width = 0, m_height = 0;
    eSurface* m_backBuffer = nullptr;
    eSurface* m_depthStencil = nullptr;
    Gfx::eSystem* m_system = nullptr;
    Gfx::eDevice* m_device = nullptr;
    eRenderDevice* m_renderDevice = nullptr;
    eDeviceInfo* m_current = nullptr;
    eAdapter m_adapters[kMaxAdapters];
    int m_usableAdapters = 0;
    int m_chosenAdapter = 0;
    Gfx::ePresentParameters m_parameters{};
    int m_surfaceColorDepth = 32;
    bool m_deviceReset = false;
};

namespace Screen {
eScreen& Instance();
// The current width and height of the back buffer.
void GetModeInfo(int& width, int& height);
// The render task's calls.
void GetReady();
void Present();
} // namespace Screen

extern Core::eConsoleVarOf<int> r_backBufferCount;
extern Core::eConsoleVarOf<int> r_lowMemoryThresholdMB;
extern Core::eConsoleVarOf<int> r_videoMemoryMB;
// Links the screen's console variables into the console list.
void RegisterScreenVariables();

// Tests: how the screen waits between tries of a refused display mode (null: sleeps);
// a lost device is waited for by eRenderDevice::ResetWhileLost.
using ScreenWait = void (*)(int milliseconds);
void SetScreenWait(ScreenWait wait);

} // namespace Device
