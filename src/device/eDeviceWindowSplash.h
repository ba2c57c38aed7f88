// The splash window: a desktop-sized picture with a growing row of dots.
//
// It runs on a thread of its own, so it keeps answering while the main
// thread mounts resources and creates the devices. Start starts the thread
// and returns once the window is up; every SetStatus with a text adds one dot
// (the text itself is never shown), a null status clears the row; Close
// destroys the window and waits for the thread. The picture is
// "resource/interface/splash.bmp" read from the disk (not through the
// repository); without it the window stays black and only the dots show.
// It is centred when smaller than the window, stretched over it otherwise.
// The painted frame goes to the platform window, which the main thread
// shows (see platform/window/eSplashWindow.h). The status text is the one
// value both threads touch, always under its lock.
#pragma once

#include "core/eThreadStorage.h"
#include "device/eDeviceWindow.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Device {

class eWindowSplash : public eWindow
{
public:
    // Starts the thread; the window's handle once its window is up.
    uint32_t Start();
    void SetStatus(const char* text);
    void Close();

    // The thread's side.
    void Create() override;
    void Destroy() override;
    int PumpMessage() override;
    bool OnMessage(const eMessage& message) override;

    // A copy of the last painted frame (0xAARRGGBB, rows top first; empty before one).
    std::vector<uint32_t> CanvasSnapshot();
    // Returns once the splash thread has handled every message posted before (tests).
    void Flush();
    bool HasBitmap() const { return m_hasBitmap; }
    bool IsRunning() const { return m_thread.joinable(); }

    static constexpr const char* kBitmapPath = "resource/interface/splash.bmp";
    static constexpr const char* kTitle = "Tarrine engine";

protected:
    uint32_t PlatformCreate() override;
    void PlatformShow() override;
    void PlatformRaise() override;
    void PlatformDestroy() override;
    void PlatformClientSize(int& width, int& height) override;
    void PlatformPlace(int, int) override {}

private:
    void LoadBitmap();
    void Paint();

    Core::eCriticalResource<std::string> m_status;
    std::vector<uint32_t> m_bitmap;
    int m_bitmapWidth = 0, m_bitmapHeight = 0;
    std::atomic<bool> m_hasBitmap{false};
    std::mutex m_canvasLock;
    std::vector<uint32_t> m_canvas;
    std::mutex m_flushLock;
    std::condition_variable m_flushed;
    uint64_t m_flushesPosted = 0, m_flushesDone = 0;
    std::thread m_thread;
};

eWindowSplash& SplashWindow();

} // namespace Device
