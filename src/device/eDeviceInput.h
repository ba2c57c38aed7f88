// The keyboard and the mouse: buffered device records turned into input
// events for the GUI desktop, and the immediate state the game reads.
//
// One keyboard and one mouse exist for the whole run; engine start-up
// creates the input system (CreateDirectInput) and initialises the mouse,
// then the keyboard; shutdown releases the mouse, the keyboard, then the
// system. They are polled, mouse first, after every window message, by the
// clock task and by the quant task. A poll reads at most 512 records; each
// key or button record becomes one event (a second press of the same code
// within 330 ms is a double press), and the motion and wheel of one mouse
// poll are folded into at most one event each. Every event goes to the
// desktop through eEvent::Deliver; key repeat is the desktop's. Re-acquiring
// lost input is tried a bounded number of times per poll. Nothing is
// allocated per poll or per event. Main thread only.
#pragma once

#include "platform/input/eInputDevice.h"

#include <cstdint>

namespace Device {

// The input system the devices are made from; fatal "Could not initialize Direct Input".
void CreateDirectInput();
void ReleaseDirectInput();
Platform::Input::eSystem* GetDirectInput();

namespace Input {

enum eEventFlag : uint16_t {
    kPressed = 0x1,
    kReleased = 0x2,
    kDoublePressed = 0x4, // instead of kPressed
    kRepeated = 0x8,      // set by the desktop only
    kMotion = 0x10,
    kEnter = 0x20,        // the pointer entered a dialog (the desktop only)
    kLeave = 0x40,        // the pointer left it (the desktop only)
    kSynthetic = 0x80,    // set by the desktop only
};

enum eEventKind : int32_t { kKindKey = 1, kKindMouse = 2, kKindWheel = 3 };

// What the devices hand to the GUI desktop.
struct eEvent
{
    // Flags, code, x and y zero, inside, with the keyboard's modifier bits now.
    explicit eEvent(int32_t kind);

    uint16_t flags = 0;
    int32_t code = 0;      // scan code (keys) or button bit 0x100 << n (mouse)
    int32_t modifiers = 0; // SHIFT, CTRL, ALT of the last keyboard poll
    bool outside = false;  // set by the desktop when no dialog lies under the cursor
    int32_t x = 0;         // horizontal motion, or wheel notches
    int32_t y = 0;
    int32_t kind;

    // The key code of a binding match (modifiers, double press).
    int32_t KeyCode() const;
    // The desktop's answer; false without one.
    bool Deliver();
};

// Installed by the GUI: hands an event to the desktop when there is one.
using DeliveryFunction = bool (*)(eEvent& event);
void SetDelivery(DeliveryFunction function);

// Records one poll reads at most.
constexpr uint32_t kBufferRecords = 512;
// Double presses lie closer than this in time (ms) and clicks closer than
// kDoubleClickDistance pixels in both directions.
constexpr uint32_t kDoublePressMs = 330;
constexpr int kDoubleClickDistance = 5;
// Acquire answers "input lost" this often at most before a poll gives up.
constexpr int kAcquireTries = 8;

class eGeneric
{
public:
    virtual ~eGeneric() = default;

    // Creates the device and its data format; fatal when that fails.
    virtual void Create() = 0;
    // Reads the immediate state and turns count records into events.
    virtual void ProcessData(uint32_t count, const Platform::Input::eRecord* records) = 0;
    virtual uint32_t CooperativeFlags() const { return Platform::Input::kNonExclusive | Platform::Input::kForeground; }

    // Create, then cooperative level, buffer size and Acquire, answers ignored.
    void Init();
    // Acquires and reads the buffered records, handing them on unless
    // discarding; true when any were read.
    bool Poll(bool discard);
    void Release();

    // One key or button event, with the double-press rule.
    void SendButtonEvent(int32_t kind, int32_t code, bool pressed, uint32_t time);
    // Clears the remembered press when it is a mouse button's.
    void ForgetDoublePress();

    Platform::Input::eDevice* DeviceObject() const { return m_device; }
    int32_t LastPressedCode() const { return m_lastPressedCode; }

protected:
    // The device of that kind from the input system, or the fatal error.
    void MakeDevice(Platform::Input::eDeviceKind kind, const char* source, int line, const char* message);

    int32_t m_lastPressedCode = 0;
    uint32_t m_lastPressTime = 0;
    Platform::Input::eDevice* m_device = nullptr;
};

class eKeyboard : public eGeneric
{
public:
    void Create() override;
    void ProcessData(uint32_t count, const Platform::Input::eRecord* records) override;

    bool IsKeyDown(int scanCode) const { return scanCode >= 0 && scanCode < 256 && (m_keyState[scanCode] & 0x80); }
    int32_t GetModifiers() const { return m_modifiers; }
    void UpdateModifiers();
    // Releases every held key, re-reads the device, clears the modifiers.
    void Reset();
    // Empty state, no device (tests).
    void Clear();

private:
    uint8_t m_keyState[Platform::Input::kKeyboardStateSize] = {};
    int32_t m_modifiers = 0;
};

class eMouse : public eGeneric
{
public:
    void Create() override;
    void ProcessData(uint32_t count, const Platform::Input::eRecord* records) override;

    int CursorX() const { return m_cursorX; }
    int CursorY() const { return m_cursorY; }
    int32_t HeldButtons() const { return m_heldButtons; }
    // Motion (x and y) or wheel (a in device units; 120 a notch).
    void SendMotionEvent(bool wheel, int32_t a, int32_t b);
    // Releases the pressed buttons 0-3 and re-reads the device; the held
    // button bits stay as they are.
    void Reset();
    void Clear();

private:
    int m_cursorX = 0;
    int m_cursorY = 0;
    int32_t m_heldButtons = 0;
    int m_pressX = 0;
    int m_pressY = 0;
    Platform::Input::eMouseState m_state;
};

eKeyboard& Keyboard();
eMouse& Mouse();

// Engine start-up: the mouse, then the keyboard.
void InitDevices();
// Engine shutdown: the mouse, then the keyboard.
void ReleaseDevices();
// Releases both and empties their state, the delivery too (tests).
void ResetDevices();

} // namespace Input
} // namespace Device

namespace Input {

// Polls the mouse, then the keyboard, handing on their records.
void PollDevices();
// The same, throwing the records away (before the main loop, on activation).
void FlushDevices();

} // namespace Input
