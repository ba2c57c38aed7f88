/*
 * Turns SDL events and injected input into per-device state and ring-buffered records. Both
 * sources meet in eFeed, which finds the matching devices of the one current system, updates their
 * immediate state and calls Push. Readers then drain records with GetDeviceData or copy the state
 * with GetDeviceState, both of which need an Acquire first. The focus flag, the cursor and the
 * current system are shared by the whole module and have no locking. Losing the focus takes
 * foreground devices away from their readers, who must acquire them again.
 */
#include "platform/input/eInputDevice.h"

#include "platform/system/eClock.h"
#include "platform/system/eDesktop.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

namespace Platform::Input {

namespace {
eSystem* g_system = nullptr;
// Starts true so that a run without a window can acquire foreground devices.
bool g_foreground = true;
int g_cursorX = 0;
int g_cursorY = 0;

bool IsKeyboard(const eDevice* device) { return device->Kind() == eDeviceKind::Keyboard; }
} // namespace

// Routes the system's input to the devices of the current input system.
struct eFeed
{
    // A foreground device hears nothing while the window is in the
    // background; a background one hears everything.
    template <class F> static void Each(eDeviceKind kind, F&& f)
    {
        if (!g_system)
            return;
        for (eDevice* device : g_system->m_devices) {
            if (device && device->m_kind == kind && (g_foreground || !(device->m_flags & kForeground)))
                f(*device);
        }
    }

    // Gaining the focus back does not undo this: each device stays unacquired until its reader
    // calls Acquire.
    static void LoseForeground()
    {
        if (!g_system)
            return;
        for (eDevice* device : g_system->m_devices) {
            if (device && (device->m_flags & kForeground))
                device->Lose();
        }
    }

    // Code 0 means no known key. Every other uint8_t value fits the 256-entry key table, so no
    // further range check is needed.
    static void Key(uint8_t code, bool down, uint32_t time)
    {
        if (code == 0)
            return;
        Each(eDeviceKind::Keyboard, [&](eDevice& d) {
            d.m_keys[code] = down ? kPressedBit : 0;
            d.Push(code, down ? kPressedBit : 0, time);
        });
    }

    // Each axis that moved makes its own record, so a diagonal move gives two with the same time
    // stamp. Negative motion keeps its bits: a dx of -3 is stored as 0xFFFFFFFD and reads back as
    // -3 through int32_t.
    static void Motion(int dx, int dy, uint32_t time)
    {
        Each(eDeviceKind::Mouse, [&](eDevice& d) {
            d.m_mouse.x += dx;
            d.m_mouse.y += dy;
            if (dx != 0)
                d.Push(MouseOffset::X, uint32_t(int32_t(dx)), time);
            if (dy != 0)
                d.Push(MouseOffset::Y, uint32_t(int32_t(dy)), time);
        });
    }

    static void Wheel(int delta, uint32_t time)
    {
        if (delta == 0)
            return;
        Each(eDeviceKind::Mouse, [&](eDevice& d) {
            d.m_mouse.z += delta;
            d.Push(MouseOffset::Wheel, uint32_t(int32_t(delta)), time);
        });
    }

    static void Button(int button, bool down, uint32_t time)
    {
        // ButtonFromSDL answers -1 for a button the device lacks, which ends here.
        if (button < 0 || button >= MouseOffset::kButtons)
            return;
        Each(eDeviceKind::Mouse, [&](eDevice& d) {
            const uint8_t value = down ? kPressedBit : 0;
            d.m_buttons[button] = value;
            // The immediate state has room for four buttons; buttons 4 to 7 reach the reader only
            // as records.
            if (button < 4)
                d.m_mouse.buttons[button] = value;
            d.Push(MouseOffset::Button0 + uint32_t(button), value, time);
        });
    }
};

eDevice::eDevice(eSystem& system, eDeviceKind kind)
    : m_system(system), m_kind(kind)
{
}

eDevice::~eDevice()
{
    delete[] m_ring;
}

// Comparing the two tests for equality refuses both a pair with neither flag and a pair with both.
// Flags 5 (exclusive, foreground) pass; 4 alone or 7 fail and leave the old level in place.
int32_t eDevice::SetCooperativeLevel(uint32_t, uint32_t flags)
{
    // One of exclusive and non-exclusive, one of foreground and background.
    if (((flags & kExclusive) != 0) == ((flags & kNonExclusive) != 0) ||
        ((flags & kForeground) != 0) == ((flags & kBackground) != 0))
        return kInvalidParameter;
    m_flags = flags;
    return kOk;
}

// Resizing discards unread records. A size of 0 removes the ring, after which GetDeviceData
// answers kNotBuffered.
int32_t eDevice::SetBufferSize(uint32_t records)
{
    if (m_acquired)
        return kInvalidParameter;
    delete[] m_ring;
    m_ring = records ? new eRecord[records] : nullptr;
    m_capacity = records;
    m_first = m_size = 0;
    m_overflow = false;
    return kOk;
}

bool eDevice::TakeFailure(eCall call, int32_t& result)
{
    int& count = m_failCount[int(call)];
    if (count <= 0)
        return false;
    // One armed failure is used up per call; result stays untouched when none is left.
    --count;
    result = m_failResult[int(call)];
    return true;
}

void eDevice::FailNextCalls(eCall call, int32_t result, int count)
{
    m_failResult[int(call)] = result;
    m_failCount[int(call)] = count;
}

int32_t eDevice::Acquire()
{
    // Counted before any check, so refused and failed attempts count too.
    ++m_acquireCalls;
    int32_t result = kOk;
    if (TakeFailure(eCall::Acquire, result))
        return result;
    if (m_acquired)
        return kNoEffect;
    if ((m_flags & kForeground) && !g_foreground)
        return kOtherAppHasPriority;
    m_acquired = true;
    m_lost = false;
    return kOk;
}

int32_t eDevice::Unacquire()
{
    if (!m_acquired)
        return kNoEffect;
    m_acquired = false;
    m_first = m_size = 0;
    m_overflow = false;
    return kOk;
}

// The count is zeroed first, so every early return reports no records.
int32_t eDevice::GetDeviceData(uint32_t recordSize, eRecord* records, uint32_t& count, uint32_t flags)
{
    const uint32_t room = count;
    count = 0;
    int32_t result = kOk;
    if (TakeFailure(eCall::GetDeviceData, result))
        return result;
    if (recordSize != sizeof(eRecord))
        return kInvalidParameter;
    if (m_capacity == 0)
        return kNotBuffered;
    if (!m_acquired) {
        // A loss is reported once: the first read after it answers kInputLost, later ones
        // kNotAcquired. GetDeviceState clears the same flag, so whichever read comes first gets
        // the report.
        const bool lost = m_lost;
        m_lost = false;
        return lost ? kInputLost : kNotAcquired;
    }
    const uint32_t n = room < m_size ? room : m_size;
    if (records) {
        // Records may wrap past the end of the ring: with capacity 4, m_first 3 and two records,
        // slots 3 and 0 are copied.
        for (uint32_t i = 0; i < n; ++i)
            records[i] = m_ring[(m_first + i) % m_capacity];
    }
    if (!(flags & kPeek)) {
        m_first = (m_first + n) % m_capacity;
        m_size -= n;
    }
    count = n;
    // The records are handed over even when the answer is kBufferOverflow, which is positive and
    // so not a failure to Failed().
    if (m_overflow) {
        m_overflow = false;
        return kBufferOverflow;
    }
    return kOk;
}

int32_t eDevice::GetDeviceState(uint32_t size, void* state)
{
    const uint32_t expected = IsKeyboard(this) ? kKeyboardStateSize : uint32_t(sizeof(eMouseState));
    if (size != expected || !state)
        return kInvalidParameter;
    int32_t result = kOk;
    // An armed result takes the place of the acquired check. A wrong size or null state returns
    // earlier and leaves the armed failure for a later call.
    if (!TakeFailure(eCall::GetDeviceState, result) && !m_acquired) {
        result = m_lost ? kInputLost : kNotAcquired;
        m_lost = false;
    }
    if (Failed(result)) {
        std::memset(state, 0, size);
        return result;
    }
    if (IsKeyboard(this)) {
        std::memcpy(state, m_keys, size);
    } else {
        std::memcpy(state, &m_mouse, size);
        // Axes report the motion since the previous read.
        m_mouse.x = m_mouse.y = m_mouse.z = 0;
    }
    return kOk;
}

void eDevice::Push(uint32_t offset, uint32_t data, uint32_t time)
{
    // The number comes from the system, not the device, so records of keyboard and mouse can be
    // put in one order. It advances even when no record is kept.
    const uint32_t sequence = ++m_system.m_sequence;
    if (!m_acquired || m_capacity == 0)
        return;
    if (m_size == m_capacity) {
        // The newest input matters more to a game than the oldest: a lost
        // release would leave a key held for good.
        m_first = (m_first + 1) % m_capacity;
        // Dropping the oldest frees the very slot the new record takes. With capacity 4 and
        // m_first 3, m_first becomes 0, m_size 3, and the write goes to slot 3.
        --m_size;
        m_overflow = true;
    }
    eRecord& record = m_ring[(m_first + m_size) % m_capacity];
    record = eRecord();
    record.offset = offset;
    record.data = data;
    record.timeStamp = time;
    record.sequence = sequence;
    ++m_size;
}

// Clears the state without making release records. Releases that happen in the background never
// reach a foreground device, so keys left set here would stay held.
void eDevice::Lose()
{
    if (m_acquired) {
        m_acquired = false;
        m_lost = true;
    }
    m_first = m_size = 0;
    m_overflow = false;
    std::memset(m_keys, 0, sizeof m_keys);
    std::memset(m_buttons, 0, sizeof m_buttons);
    m_mouse = eMouseState();
}

void eDevice::Release()
{
    // The slot must be emptied before the delete, or eFeed and the system's destructor would use a
    // dead pointer. It can then be used for a new device.
    for (eDevice*& slot : m_system.m_devices) {
        if (slot == this)
            slot = nullptr;
    }
    delete this;
}

// Answers null once all slots are taken; several devices of one kind may exist, and each gets the
// input.
eDevice* eSystem::CreateDevice(eDeviceKind kind)
{
    for (eDevice*& slot : m_devices) {
        if (!slot) {
            slot = new eDevice(*this, kind);
            return slot;
        }
    }
    return nullptr;
}

eSystem::~eSystem()
{
    for (eDevice* device : m_devices)
        delete device;
}

void eSystem::Release()
{
    // Cleared before the delete so that later events find no system, and CreateSystem can make
    // another.
    if (g_system == this)
        g_system = nullptr;
    if (m_sdlEvents)
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    delete this;
}

eSystem* CreateSystem()
{
    if (g_system)
        return nullptr;
    auto* system = new eSystem();
    Platform::KeepQuitSignalsFromSDL();
    // Without SDL's event queue only injected input arrives, as headless runs expect.
    system->m_sdlEvents = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    g_system = system;
    return system;
}

void GetCursorPos(int& x, int& y)
{
    x = g_cursorX;
    y = g_cursorY;
}

namespace {
void WindowOrigin(uint32_t windowId, int& x, int& y)
{
    x = y = 0;
    if (SDL_Window* window = windowId ? SDL_GetWindowFromID(windowId) : nullptr)
        SDL_GetWindowPosition(window, &x, &y);
}

// Event positions are relative to the window: an origin of (100, 50) and a position of (10, 20)
// give (110, 70). An unknown window counts as origin (0, 0).
void SetCursorInWindow(uint32_t windowId, int x, int y)
{
    int ox = 0, oy = 0;
    WindowOrigin(windowId, ox, oy);
    g_cursorX = ox + x;
    g_cursorY = oy + y;
}

// Fractions of a notch survive through preciseY: 0.5 gives 60. A motion too small to round to 1
// becomes 0, which Wheel drops.
int WheelDelta(const SDL_MouseWheelEvent& wheel)
{
    float steps = wheel.preciseY != 0.0f ? wheel.preciseY : float(wheel.y);
    // The device reports the physical wheel; "natural" scrolling is the
    // game's own option.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        steps = -steps;
    return int(std::lround(steps * float(kWheelStep)));
}
} // namespace

void HandleSystemEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Held keys repeat in the GUI, not here.
        if (event.key.repeat)
            return;
        eFeed::Key(KeyCodeFromScancode(int(event.key.keysym.scancode)), event.type == SDL_KEYDOWN,
                   event.key.timestamp);
        return;
    case SDL_MOUSEMOTION:
        // The cursor follows the event whether or not a device hears the motion.
        SetCursorInWindow(event.motion.windowID, event.motion.x, event.motion.y);
        eFeed::Motion(event.motion.xrel, event.motion.yrel, event.motion.timestamp);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        SetCursorInWindow(event.button.windowID, event.button.x, event.button.y);
        eFeed::Button(ButtonFromSDL(event.button.button), event.type == SDL_MOUSEBUTTONDOWN,
                      event.button.timestamp);
        return;
    case SDL_MOUSEWHEEL:
        eFeed::Wheel(WheelDelta(event.wheel), event.wheel.timestamp);
        return;
    default: return;
    }
}

void SetForeground(bool foreground)
{
    // Set before the devices are lost, so an Acquire from here on is already refused for
    // foreground ones.
    g_foreground = foreground;
    if (!foreground)
        eFeed::LoseForeground();
}

bool IsForeground()
{
    return g_foreground;
}

void InjectKey(uint8_t code, bool down, uint32_t timeMs)
{
    eFeed::Key(code, down, timeMs);
}

void InjectMouseMotion(int dx, int dy, uint32_t timeMs)
{
    g_cursorX += dx;
    g_cursorY += dy;
    eFeed::Motion(dx, dy, timeMs);
}

void InjectMouseWheel(int delta, uint32_t timeMs)
{
    eFeed::Wheel(delta, timeMs);
}

void InjectMouseButton(int button, bool down, uint32_t timeMs)
{
    eFeed::Button(button, down, timeMs);
}

void InjectCursorPosition(int x, int y)
{
    g_cursorX = x;
    g_cursorY = y;
}

uint32_t NowMs()
{
    // SDL stamps its events with the SDL_GetTicks clock, so the same clock is used while its event
    // system runs.
    if (SDL_WasInit(SDL_INIT_EVENTS))
        return SDL_GetTicks();
    return uint32_t(ProcessMilliseconds());
}

// Leaves the system, its devices and their buffers as they are.
void ResetInputState()
{
    g_foreground = true;
    g_cursorX = g_cursorY = 0;
}

} // namespace Platform::Input
