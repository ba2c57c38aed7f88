// Keyboard and mouse over SDL2, in the buffered device form the engine's
// input code reads.
//
// One input system at a time owns the devices made from it. The window layer
// hands every SDL event it takes to HandleSystemEvent; key and mouse events
// become the devices' immediate state and, while a device is acquired,
// records {offset, data, time stamp in ms, sequence} in its buffer (SetBufferSize
// records; when it is full the oldest record goes and the next read answers
// kBufferOverflow). Keyboard offsets are the key-name table's scan codes
// 1..221 (KeyCodeFromScancode); the system's own key repeats make no record.
// Mouse offsets: x 0, y 4 (relative motion), wheel 8 (120 per notch, positive
// away from the user), buttons 0-7 at 12-19; button and key data carry bit 7
// when down. With the foreground level a device can be acquired only while
// the main window has the focus; losing it releases every held key and
// button and drops the buffers. Headless runs feed the same records through
// the Inject functions. Main thread.
#pragma once

#include <cstdint>

union SDL_Event;

namespace Platform::Input {

// Answers shaped like the platform's result codes: negative is a failure.
enum eResult : int32_t {
    kOk = 0,
    kNoEffect = 1,
    kBufferOverflow = 1,
    kInputLost = int32_t(0x8007001E),
    kNotAcquired = int32_t(0x8007000C),
    kOtherAppHasPriority = int32_t(0x80070005),
    kInvalidParameter = int32_t(0x80070057),
    kNotBuffered = int32_t(0x80040207),
};
inline bool Failed(int32_t result) { return result < 0; }

// Cooperative-level flags.
constexpr uint32_t kExclusive = 1;
constexpr uint32_t kNonExclusive = 2;
constexpr uint32_t kForeground = 4;
constexpr uint32_t kBackground = 8;

// GetDeviceData flag: read without removing.
constexpr uint32_t kPeek = 1;

constexpr uint32_t kPressedBit = 0x80;

struct eRecord
{
    uint32_t offset = 0;
    uint32_t data = 0; // bit 7 pressed (keys, buttons); the signed delta (axes)
    uint32_t timeStamp = 0;
    uint32_t sequence = 0;
    uintptr_t appData = 0;
};

namespace MouseOffset {
constexpr uint32_t X = 0;
constexpr uint32_t Y = 4;
constexpr uint32_t Wheel = 8;
constexpr uint32_t Button0 = 12;
constexpr int kButtons = 8;
} // namespace MouseOffset

constexpr int32_t kWheelStep = 120;

// The mouse's immediate state: axis motion since the previous state read and
// the first four buttons.
struct eMouseState
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    uint8_t buttons[4] = {0, 0, 0, 0};
};
static_assert(sizeof(eMouseState) == 16);

constexpr uint32_t kKeyboardStateSize = 256;

enum class eDeviceKind { Keyboard, Mouse };
// The calls a test can make fail.
enum class eCall { Acquire, GetDeviceData, GetDeviceState, Count };

class eSystem;

class eDevice
{
public:
    eDeviceKind Kind() const { return m_kind; }

    int32_t SetCooperativeLevel(uint32_t window, uint32_t flags);
    int32_t SetBufferSize(uint32_t records);
    int32_t Acquire();
    int32_t Unacquire();
    // count: room on entry, records taken on return (they leave the buffer
    // unless kPeek). Null records with a count only remove that many.
    int32_t GetDeviceData(uint32_t recordSize, eRecord* records, uint32_t& count, uint32_t flags);
    // 256 bytes for the keyboard, an eMouseState for the mouse. A device that
    // is not acquired fills zeros: nothing is held as far as the caller knows.
    int32_t GetDeviceState(uint32_t size, void* state);
    // Unacquires and destroys the device.
    void Release();

    bool IsAcquired() const { return m_acquired; }
    // Tests: the next count calls of that kind answer result.
    void FailNextCalls(eCall call, int32_t result, int count);
    // Tests: how often Acquire was called.
    int AcquireCalls() const { return m_acquireCalls; }

private:
    friend class eSystem;
    friend struct eFeed;
    eDevice(eSystem& system, eDeviceKind kind);
    ~eDevice();
    eDevice(const eDevice&) = delete;
    eDevice& operator=(const eDevice&) = delete;

    bool TakeFailure(eCall call, int32_t& result);
    void Push(uint32_t offset, uint32_t data, uint32_t time);
    void Lose();

    eSystem& m_system;
    eDeviceKind m_kind;
    uint32_t m_flags = 0;
    bool m_acquired = false;
    bool m_lost = false;
    bool m_overflow = false;
    int m_acquireCalls = 0;
    // Fixed ring of records: no allocation per event.
    eRecord* m_ring = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_first = 0;
    uint32_t m_size = 0;
    uint8_t m_keys[kKeyboardStateSize] = {};
    eMouseState m_mouse;
    uint8_t m_buttons[MouseOffset::kButtons] = {};
    int32_t m_failResult[int(eCall::Count)] = {};
    int m_failCount[int(eCall::Count)] = {};
};

class eSystem
{
public:
    // A keyboard or mouse of this system; released with eDevice::Release.
    eDevice* CreateDevice(eDeviceKind kind);
    // Releases the devices still made from it, then the system.
    void Release();

private:
    friend class eDevice;
    friend struct eFeed;
    friend eSystem* CreateSystem();
    eSystem() = default;
    ~eSystem();
    eSystem(const eSystem&) = delete;
    eSystem& operator=(const eSystem&) = delete;

    eDevice* m_devices[4] = {};
    uint32_t m_sequence = 0;
    bool m_sdlEvents = false;
};

// The input system, or null when the event system cannot start or one exists.
eSystem* CreateSystem();

// The cursor in screen pixels, as last reported.
void GetCursorPos(int& x, int& y);

// The window layer: every SDL event it takes, and the main window's focus.
void HandleSystemEvent(const SDL_Event& event);
void SetForeground(bool foreground);
bool IsForeground();

// Headless input and tests: the records the system's events would make.
void InjectKey(uint8_t code, bool down, uint32_t timeMs);
void InjectMouseMotion(int dx, int dy, uint32_t timeMs);
void InjectMouseWheel(int delta, uint32_t timeMs);
void InjectMouseButton(int button, bool down, uint32_t timeMs);
// Moves the cursor without device motion (a warp, a touch screen).
void InjectCursorPosition(int x, int y);
// Milliseconds on the clock of the system's time stamps.
uint32_t NowMs();

// The key-name table's scan code of an SDL scan code, 0 for none.
uint8_t KeyCodeFromScancode(int scancode);
// The device button (0-7) of an SDL button number, -1 for none.
int ButtonFromSDL(int button);

// Test reset: foreground, cursor at (0, 0).
void ResetInputState();

} // namespace Platform::Input
