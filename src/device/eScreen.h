// The screen: the graphics device the frames are presented on.
//
// GetReady, called at the start of every frame, resets the device when a
// reset was requested (console r_reset) or the device reports it was lost,
// sending engine event 103 before and 104 after the reset; Present shows the
// back buffer and ends the frame. The device itself is an interface that the
// graphics layer installs; without one there is nothing to reset or present.
// Main thread.
#pragma once

namespace Device {

class eScreenDevice
{
public:
    virtual ~eScreenDevice() = default;
    virtual bool IsLost() = 0;
    virtual void Reset() = 0;
    // Shows the back buffer (no source or destination rectangle, no other window).
    virtual void Present() = 0;
};

class eScreen
{
public:
    static constexpr int kEventBeforeReset = 103;
    static constexpr int kEventAfterReset = 104;

    // Null removes the device.
    static void SetDevice(eScreenDevice* device);
    static eScreenDevice* GetDevice();

    static void GetReady();
    static void Present();

    // Set while a frame is being drawn; Present clears it.
    static void BeginFrame();
    static bool IsFrameBegun();
};

} // namespace Device
