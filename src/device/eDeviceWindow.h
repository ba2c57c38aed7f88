// The engine's windows: the base of the main and the splash window.
//
// A window has an active flag (its application is active), a handle (its
// platform window id, set on kCreate and cleared on kNonClientDestroy) and a
// queue of posted messages. Messages carry the numbers of the design's
// window messages, so OnMessage reads like it; the platform's events are
// turned into them by each window's PumpMessage. Dispatch runs the window
// procedure: kCreate stores the handle, kDestroy posts kQuit, kClose is
// refused (the game quits through its own command), kNonClientDestroy clears
// the handle; every message but kClose then reaches OnMessage. Message 1044
// asks a window to destroy itself. A window's queue may be posted to from
// any thread; everything else runs on the window's own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Device {

enum eMessageId : uint32_t {
    kCreate = 0x0001,
    kDestroy = 0x0002,
    kActivate = 0x0006,
    kPaint = 0x000F,
    kClose = 0x0010,
    kQuit = 0x0012,
    kActivateApp = 0x001C,
    kSetCursor = 0x0020,
    kInputLanguageChange = 0x0051,
    kNonClientDestroy = 0x0082,
    kTimer = 0x0113,
    kDestroySelf = 1044,   // WM_USER + 20
    kRepaintStatus = 1045, // WM_USER + 21
};

struct eMessage
{
    uint32_t id = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
};

class eWindow
{
public:
    virtual ~eWindow() = default;

    // Slot 1: registers the class and creates the window.
    virtual void Create() = 0;
    // Slot 2: clean-up after the window's message loop ended.
    virtual void Destroy() = 0;
    // Slot 3: takes and dispatches messages.
    virtual int PumpMessage() = 0;
    // Slot 4: true when handled.
    virtual bool OnMessage(const eMessage& message);

    void Show();
    // Show, bring to the foreground, give the focus.
    void Activate();
    // Shown when active; moved to (0, 0) with the desktop's size when its client size differs.
    void FitToDesktop();

    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    uint32_t Handle() const { return m_handle; }

    // Queues a message for the window's own loop (any thread).
    void PostMessage(const eMessage& message);
    // Runs the window procedure at once (the window's thread); 1 when handled.
    intptr_t SendMessage(const eMessage& message);

protected:
    // The platform side of the window: make, show, raise, destroy.
    virtual uint32_t PlatformCreate() = 0;
    virtual void PlatformShow() = 0;
    virtual void PlatformRaise() = 0;
    virtual void PlatformDestroy() = 0;
    virtual void PlatformClientSize(int& width, int& height) = 0;
    virtual void PlatformPlace(int width, int height) = 0;

    // Makes the platform window and delivers kCreate; false when no handle was recorded.
    bool CreatePlatformWindow();
    // The platform window goes; kDestroy and kNonClientDestroy follow.
    void DestroyWindow();
    // Takes a posted message; with wait, waits for one at most timeout ns (negative: no limit).
    bool TakePosted(eMessage& message, bool wait, int64_t timeoutNanoseconds);
    bool HasPosted();
    // A new window starts without the old one's messages.
    void ClearPosted();

    // Read by other threads (the splash's start waits for it).
    std::atomic<bool> m_active{false};
    std::atomic<uint32_t> m_handle{0};
    uint32_t m_createdId = 0;

private:
    std::mutex m_queueLock;
    std::condition_variable m_queueSignal;
    std::deque<eMessage> m_posted;
};

} // namespace Device
