// The GUI desktop as the input devices see it: the one entry of every key,
// mouse and wheel event.
//
// The dialog tree is not built yet; until it is, one input receiver stands
// for the keyboard focus chain, the dialog under the pointer and the first
// dialog that takes the wheel. The desktop tries its global keys on every
// press first (the hidden version-log sequence; D with Ctrl, Alt and Shift
// shows or hides the dialog layer), repeats a held key itself (the first
// repeat 500 ms after the press, then every 20 ms, flag 0x8; never a mouse
// button) until its release, a modal change (engine event 105) or the
// main window losing activation, marks mouse events outside when nothing
// lies under the pointer, and hands on wheel events only when they carry at
// least one notch. It lives from CreateDesktop to ReleaseDesktop
// (eDesktopServices.h). Main thread.
#pragma once

#include "core/eEventable.h"
#include "gui/eVersionLogKeys.h"

namespace Device::Input {
struct eEvent;
}

namespace GUI {

// Stands for the dialogs until the dialog tree exists.
class eInputReceiver
{
public:
    virtual ~eInputReceiver() = default;
    // True when the event was handled.
    virtual bool OnInput(Device::Input::eEvent& event) = 0;
};

class eDesktop : public eEventable
{
public:
    static constexpr int kRepeatTimer = 1;
    static constexpr int kRepeatDelayMs = 500;
    static constexpr int kRepeatPeriodMs = 20;
    static constexpr int kEventModalChanged = 105;
    static constexpr int kToggleDialogLayerKey = 32;

    eDesktop();
    ~eDesktop() override;
    eDesktop(const eDesktop&) = delete;
    eDesktop& operator=(const eDesktop&) = delete;

    // Kind 1 keys, 2 mouse, 3 wheel; other kinds are ignored.
    bool DispatchInput(Device::Input::eEvent& event);

    void SetReceiver(eInputReceiver* receiver) { m_receiver = receiver; }
    eInputReceiver* Receiver() const { return m_receiver; }
    // The scan code being repeated, 0 for none.
    int RepeatKey() const { return m_repeatKey; }
    const eVersionLogKeys& VersionLogKeys() const { return m_versionLogKeys; }

    void OnEvent(eEventMessage& message) override;
    void OnTimer(int id) override;

private:
    bool DispatchKey(Device::Input::eEvent& event);
    bool DispatchMouse(Device::Input::eEvent& event);
    bool DispatchWheel(Device::Input::eEvent& event);
    bool HandleGlobalKeys(const Device::Input::eEvent& event);
    void StartRepeat(int code);
    void StopRepeat();

    eInputReceiver* m_receiver = nullptr;
    int m_repeatKey = 0;
    eVersionLogKeys m_versionLogKeys;
};

// The desktop, or null before CreateDesktop and after ReleaseDesktop.
eDesktop* GetDesktop();

// The input devices' delivery: the desktop's answer, false without one.
bool DeliverInputEvent(Device::Input::eEvent& event);

} // namespace GUI
