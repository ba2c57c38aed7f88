/*
 * Keeps the state windows share, namely active flag, handle and message queue, and leaves the
 * drawing and placing to the Platform overrides. PostMessage and TakePosted pass messages between
 * threads through m_posted; SendMessage bypasses that queue and runs on the caller's thread.
 * Destruction feeds back into the queue: DestroyWindow sends kDestroy, which posts kQuit for the
 * pump to find.
 */
#include "device/eDeviceWindow.h"

#include "platform/window/eWindow.h"

#include <chrono>

namespace Device {

bool eWindow::OnMessage(const eMessage& message)
{
    // Activation messages return false even after acting, so an override that calls this first can
    // still handle them itself.
    switch (message.id) {
    case kActivate:
        if (message.wParam)
            Show();
        return false;
    case kActivateApp:
        if (message.wParam) {
            m_active = true;
            Show();
        } else {
            m_active = false;
        }
        return false;
    case kDestroySelf: DestroyWindow(); return true;
    default: return false;
    }
}

void eWindow::Show()
{
    PlatformShow();
}

void eWindow::Activate()
{
    Show();
    PlatformRaise();
}

void eWindow::FitToDesktop()
{
    if (m_active)
        Show();
    int desktopWidth = 0, desktopHeight = 0, width = 0, height = 0;
    Platform::DesktopSize(desktopWidth, desktopHeight);
    PlatformClientSize(width, height);
    if (width != desktopWidth || height != desktopHeight)
        PlatformPlace(desktopWidth, desktopHeight);
}

void eWindow::PostMessage(const eMessage& message)
{
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_posted.push_back(message);
    }
    // Signalled after the lock is released, so the woken thread does not block on it at once.
    m_queueSignal.notify_one();
}

bool eWindow::TakePosted(eMessage& message, bool wait, int64_t timeoutNanoseconds)
{
    std::unique_lock<std::mutex> guard(m_queueLock);
    if (wait && m_posted.empty()) {
        if (timeoutNanoseconds < 0)
            m_queueSignal.wait(guard, [this] { return !m_posted.empty(); });
        else
            m_queueSignal.wait_for(guard, std::chrono::nanoseconds(timeoutNanoseconds),
                                   [this] { return !m_posted.empty(); });
    }
    // Still empty here when wait is false or the timeout ran out; the predicates above absorb
    // spurious wake-ups.
    if (m_posted.empty())
        return false;
    message = m_posted.front();
    m_posted.pop_front();
    return true;
}

void eWindow::ClearPosted()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_posted.clear();
}

bool eWindow::HasPosted()
{
    std::lock_guard<std::mutex> guard(m_queueLock);
    return !m_posted.empty();
}

intptr_t eWindow::SendMessage(const eMessage& message)
{
    switch (message.id) {
    // The message carries no id, so CreatePlatformWindow stores it in m_createdId before sending.
    case kCreate: m_handle = m_createdId; break;
    case kDestroy: PostMessage({kQuit, 0, 0}); break;
    case kClose: return 0; // refused
    case kNonClientDestroy: m_handle = 0; break;
    default: break;
    }
    return OnMessage(message) ? 1 : 0;
}

bool eWindow::CreatePlatformWindow()
{
    m_createdId = PlatformCreate();
    if (m_createdId != 0)
        SendMessage({kCreate, 0, 0});
    return m_handle != 0;
}

void eWindow::DestroyWindow()
{
    PlatformDestroy();
    // Sent while Handle still gives the id; the next message zeroes it.
    SendMessage({kDestroy, 0, 0});
    SendMessage({kNonClientDestroy, 0, 0});
}

} // namespace Device
