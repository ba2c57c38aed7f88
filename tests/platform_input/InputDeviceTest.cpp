// The SDL-backed keyboard and mouse: records, state, focus and the event mapping.
#include "platform/input/eInputDevice.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace In = Platform::Input;

namespace {

// Drives the input layer through injected or SDL-shaped events and checks what comes out of its
// two reading routes: the buffered records of GetDeviceData and the immediate snapshot of
// GetDeviceState. The fixture gives each test a foreground keyboard and mouse, already acquired
// and buffered, and Read drains a device so that a later check starts from an empty queue. Input
// state, cursor and foreground flag belong to the whole module rather than to a device, so they
// are reset around every test. The last two tests need no device and check the pure mapping
// functions.
class InputDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset must come before Make: a foreground device can be acquired only while the
        // module counts as being in the foreground, and one test ends with that flag off.
        In::ResetInputState();
        system = In::CreateSystem();
        ASSERT_NE(system, nullptr);
        keyboard = Make(In::eDeviceKind::Keyboard);
        mouse = Make(In::eDeviceKind::Mouse);
    }
    void TearDown() override
    {
        system->Release();
        In::ResetInputState();
    }
    // The level and the buffer size are set before Acquire. The checks are EXPECT because gtest's
    // ASSERT macros return without a value and so cannot be used in a function that returns one.
    // The Acquire here also counts in AcquireCalls.
    In::eDevice* Make(In::eDeviceKind kind)
    {
        In::eDevice* device = system->CreateDevice(kind);
        EXPECT_EQ(device->SetCooperativeLevel(1, In::kNonExclusive | In::kForeground), In::kOk);
        EXPECT_EQ(device->SetBufferSize(512), In::kOk);
        EXPECT_EQ(device->Acquire(), In::kOk);
        return device;
    }
    // Takes up to room records out of the device's buffer, oldest first. The answer goes out
    // through result rather than being checked here, so that tests can read through an overflow or
    // a failure.
    static std::vector<In::eRecord> Read(In::eDevice* device, uint32_t room = 512, int32_t* result = nullptr)
    {
        std::vector<In::eRecord> records(room);
        // The count works both ways: it goes in as the room available and comes back as the number
        // delivered. The tests that expect an empty vector from a failed read rely on it coming
        // back as zero, otherwise the resize would leave blank records.
        uint32_t count = room;
        const int32_t answer = device->GetDeviceData(sizeof(In::eRecord), records.data(), count, 0);
        if (result)
            *result = answer;
        records.resize(count);
        return records;
    }

    In::eSystem* system = nullptr;
    In::eDevice* keyboard = nullptr;
    In::eDevice* mouse = nullptr;
};

TEST_F(InputDevice, KeyRecordsCarryCodePressedBitAndTime)
{
    In::InjectKey(30, true, 1000);
    In::InjectKey(30, false, 1040);
    const std::vector<In::eRecord> records = Read(keyboard);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].offset, 30u);
    EXPECT_EQ(records[0].data, 0x80u);
    EXPECT_EQ(records[0].timeStamp, 1000u);
    EXPECT_EQ(records[1].data, 0u);
    EXPECT_EQ(records[1].timeStamp, 1040u);
    EXPECT_LT(records[0].sequence, records[1].sequence);
    EXPECT_TRUE(Read(keyboard).empty()) << "read records leave the buffer";
    EXPECT_TRUE(Read(mouse).empty()) << "keys are the keyboard's alone";
}

TEST_F(InputDevice, AFullBufferDropsTheOldestAndSaysSo)
{
    // The codes run from 1 to 200 and fit the byte. Because 200 is even, an odd code is pressed
    // each time and an even one released each time, so the count also relies on a record being
    // made when the key's state does not change. Time stamps run from 1 to 600; with room for 512
    // the first 88 are lost and 89 is the oldest left.
    for (int i = 0; i < 600; ++i)
        In::InjectKey(uint8_t(1 + i % 200), (i & 1) == 0, uint32_t(i + 1));
    int32_t result = 0;
    std::vector<In::eRecord> records = Read(keyboard, 512, &result);
    EXPECT_EQ(result, In::kBufferOverflow);
    ASSERT_EQ(records.size(), 512u);
    EXPECT_EQ(records.front().timeStamp, 89u) << "the 88 oldest went";
    EXPECT_EQ(records.back().timeStamp, 600u);

    // The overflow is reported by one read only: the next one answers kOk again. Of these two
    // records the first read has room for one, and the other must still be there for the second.
    In::InjectKey(2, true, 700);
    In::InjectKey(3, true, 701);
    records = Read(keyboard, 1, &result);
    EXPECT_EQ(result, In::kOk);
    ASSERT_EQ(records.size(), 1u) << "no more than the room given";
    EXPECT_EQ(records[0].offset, 2u);
    EXPECT_EQ(Read(keyboard).size(), 1u);
}

TEST_F(InputDevice, MouseRecordsAndImmediateState)
{
    In::InjectMouseMotion(5, -3, 10);
    In::InjectMouseMotion(0, 4, 11);
    In::InjectMouseWheel(120, 12);
    In::InjectMouseButton(1, true, 13);
    In::InjectMouseButton(6, true, 14);
    const std::vector<In::eRecord> records = Read(mouse);
    struct
    {
        uint32_t offset;
        // Motion gives one record per axis that moved, x at offset 0 and y at 4; the wheel is at 8
        // and button n at 12 + n, so buttons 1 and 6 give 13 and 18. The two motions make three
        // records, since the second has no x.
        int32_t data;
    } expected[] = {{0, 5}, {4, -3}, {4, 4}, {8, 120}, {13, 0x80}, {18, 0x80}};
    ASSERT_EQ(records.size(), std::size(expected)) << "a zero axis makes no record";
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].offset, expected[i].offset) << i;
        EXPECT_EQ(int32_t(records[i].data), expected[i].data) << i;
    }
    // Draining the records above does not touch the snapshot: its axes still hold the sums, y
    // being -3 + 4 = 1.
    In::eMouseState state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), In::kOk);
    EXPECT_EQ(state.x, 5);
    EXPECT_EQ(state.y, 1);
    EXPECT_EQ(state.z, 120);
    EXPECT_EQ(state.buttons[1], 0x80);
    EXPECT_EQ(state.buttons[0], 0);
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), In::kOk);
    EXPECT_EQ(state.x, 0) << "axes count from the previous read";
    EXPECT_EQ(state.buttons[1], 0x80) << "buttons stay held";
    int x = 0, y = 0;
    // The cursor gathers the same motion from zero, but reading the device state does not set it
    // back as it does the axes.
    In::GetCursorPos(x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 1);
}

TEST_F(InputDevice, LosingTheFocusReleasesEverythingUntilItComesBack)
{
    In::InjectKey(17, true, 1);
    In::InjectMouseButton(0, true, 2);
    In::SetForeground(false);
    uint8_t keys[256];
    // The loss is told once per device: the first call answers kInputLost and the next
    // kNotAcquired. The mouse still has its own loss to report below, whatever the keyboard has
    // answered. The array starts uninitialised, so the zero at 17 shows that the failing call
    // cleared it.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), In::kInputLost);
    EXPECT_EQ(keys[17], 0) << "a failed read shows nothing held";
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), In::kNotAcquired);
    int32_t result = 0;
    EXPECT_TRUE(Read(mouse, 512, &result).empty());
    EXPECT_EQ(result, In::kInputLost);
    EXPECT_EQ(keyboard->Acquire(), In::kOtherAppHasPriority);
    In::InjectKey(18, true, 3);

    In::SetForeground(true);
    EXPECT_EQ(keyboard->Acquire(), In::kOk);
    EXPECT_EQ(keyboard->Acquire(), In::kNoEffect);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), In::kOk);
    EXPECT_EQ(keys[17], 0);
    EXPECT_EQ(keys[18], 0) << "a key pressed in the background is not held";
    // Neither the press of 17, buffered before the loss and never read, nor the one made in the
    // background survives to the new acquisition.
    EXPECT_TRUE(Read(keyboard).empty());
    EXPECT_EQ(mouse->Acquire(), In::kOk);
    In::eMouseState state;
    ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), In::kOk);
    EXPECT_EQ(state.buttons[0], 0);
}

TEST_F(InputDevice, BackgroundDevicesAndBadArguments)
{
    In::eDevice* background = system->CreateDevice(In::eDeviceKind::Keyboard);
    // Foreground and background exclude each other, and the refused call does not prevent a valid
    // level from being set afterwards.
    EXPECT_EQ(background->SetCooperativeLevel(1, In::kNonExclusive | In::kForeground | In::kBackground),
              In::kInvalidParameter);
    EXPECT_EQ(background->SetCooperativeLevel(1, In::kNonExclusive | In::kBackground), In::kOk);
    uint32_t count = 4;
    In::eRecord records[4];
    // The device is not acquired yet either, so this also fixes the order of the checks: a missing
    // buffer is reported before a missing acquisition.
    EXPECT_EQ(background->GetDeviceData(sizeof records[0], records, count, 0), In::kNotBuffered);
    EXPECT_EQ(background->SetBufferSize(4), In::kOk);
    In::SetForeground(false);
    EXPECT_EQ(background->Acquire(), In::kOk) << "the background level keeps its device";
    In::InjectKey(30, true, 5);
    uint32_t taken = 4;
    EXPECT_EQ(background->GetDeviceData(sizeof records[0], records, taken, 0), In::kOk);
    ASSERT_EQ(taken, 1u) << "input goes on arriving in the background";
    EXPECT_EQ(records[0].offset, 30u);
    uint8_t keys[256];
    EXPECT_EQ(background->GetDeviceState(sizeof keys, keys), In::kOk);
    EXPECT_EQ(keys[30], 0x80);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof keys, keys), In::kInputLost) << "the foreground one has none";
    // The record size must match exactly, and so must the state size below: 16 bytes are refused
    // where the keyboard's 256 are accepted.
    EXPECT_EQ(background->GetDeviceData(sizeof records[0] - 1, records, count, 0), In::kInvalidParameter);
    uint8_t small[16];
    EXPECT_EQ(background->GetDeviceState(sizeof small, small), In::kInvalidParameter);
    background->Release();
}

TEST_F(InputDevice, InjectedFailuresAnswerTheGivenResult)
{
    // The given number of calls fail, then the real answer returns. That answer is kNoEffect, so
    // the injected failures left the device acquired. Failed calls are counted too: 1 from Make +
    // 2 failed + 1 real = 4.
    keyboard->FailNextCalls(In::eCall::Acquire, In::kInputLost, 2);
    EXPECT_EQ(keyboard->Acquire(), In::kInputLost);
    EXPECT_EQ(keyboard->Acquire(), In::kInputLost);
    EXPECT_EQ(keyboard->Acquire(), In::kNoEffect);
    EXPECT_EQ(keyboard->AcquireCalls(), 4) << "with the fixture's own";
    In::InjectKey(5, true, 9);
    keyboard->FailNextCalls(In::eCall::GetDeviceData, In::kNotAcquired, 1);
    int32_t result = 0;
    EXPECT_TRUE(Read(keyboard, 512, &result).empty());
    EXPECT_EQ(result, In::kNotAcquired);
    EXPECT_EQ(Read(keyboard).size(), 1u) << "the failed read took nothing";
}

TEST_F(InputDevice, PeekLeavesRecordsAndNullRecordsFlush)
{
    In::InjectKey(5, true, 1);
    In::InjectKey(6, true, 2);
    In::eRecord record;
    uint32_t count = 1;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof record, &record, count, In::kPeek), In::kOk);
    EXPECT_EQ(record.offset, 5u);
    // The count was overwritten by the peek, so it is set again before it serves as input.
    count = 1;
    // With no place to store records the call discards up to count of them and reports how many
    // went. Key 5, still queued after the peek, is dropped and key 6 stays.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof record, nullptr, count, 0), In::kOk);
    EXPECT_EQ(count, 1u);
    const std::vector<In::eRecord> left = Read(keyboard);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].offset, 6u);
}

// Builds a zeroed key event with a fixed time stamp, which the test looks for in the record to see
// that the event's own time is carried over.
SDL_Event KeyEvent(SDL_Scancode scancode, bool down, int repeat = 0)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = scancode;
    event.key.repeat = uint8_t(repeat);
    event.key.timestamp = 4242;
    return event;
}

TEST_F(InputDevice, SystemEventsBecomeRecords)
{
    In::HandleSystemEvent(KeyEvent(SDL_SCANCODE_A, true));
    In::HandleSystemEvent(KeyEvent(SDL_SCANCODE_A, true, 1)); // the system's repeat
    In::HandleSystemEvent(KeyEvent(SDL_SCANCODE_A, false));
    In::HandleSystemEvent(KeyEvent(SDL_SCANCODE_KP_ENTER, true));
    In::HandleSystemEvent(KeyEvent(SDL_SCANCODE_MUTE, true)); // no code: no record
    const std::vector<In::eRecord> keys = Read(keyboard);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].offset, 30u);
    EXPECT_EQ(keys[0].timeStamp, 4242u);
    EXPECT_EQ(keys[1].data, 0u);
    EXPECT_EQ(keys[2].offset, 156u);

    // The relative fields become the axis records while the absolute position sets the cursor. The
    // button event carries a position as well: it moves the cursor to 41, 31 but adds no axis
    // record, hence three records in all.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 40;
    motion.motion.y = 30;
    motion.motion.xrel = -2;
    motion.motion.yrel = 7;
    In::HandleSystemEvent(motion);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_MIDDLE;
    button.button.x = 41;
    button.button.y = 31;
    In::HandleSystemEvent(button);
    const std::vector<In::eRecord> records = Read(mouse);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(int32_t(records[0].data), -2);
    EXPECT_EQ(int32_t(records[1].data), 7);
    EXPECT_EQ(records[2].offset, 14u) << "the middle button is button 2";
    int x = 0, y = 0;
    In::GetCursorPos(x, y);
    EXPECT_EQ(x, 41);
    EXPECT_EQ(y, 31);
}

TEST_F(InputDevice, WheelStepsKeepThePhysicalDirection)
{
    const struct
    {
        float preciseY;
        int y;
        uint32_t direction;
        int32_t delta;
    } cases[] = {
        {1.0f, 1, SDL_MOUSEWHEEL_NORMAL, 120},   // away from the user
        {-2.0f, -2, SDL_MOUSEWHEEL_NORMAL, -240},
        {1.0f, 1, SDL_MOUSEWHEEL_FLIPPED, -120}, // "natural" scrolling reports it turned round
        {0.5f, 0, SDL_MOUSEWHEEL_NORMAL, 60},    // a smooth wheel's half step
        {0.0f, 3, SDL_MOUSEWHEEL_NORMAL, 360},   // a system without precise values
    };
    // A step is worth 120, and the precise value wins where it is not zero: 0.5 gives 60 although
    // the whole-step field is 0. With a precise value of zero the whole steps count, 3 giving 360.
    // Each pass drains the buffer, so exactly one record is expected every time.
    for (const auto& c : cases) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.preciseY = c.preciseY;
        wheel.wheel.y = c.y;
        wheel.wheel.direction = c.direction;
        In::HandleSystemEvent(wheel);
        const std::vector<In::eRecord> records = Read(mouse);
        ASSERT_EQ(records.size(), 1u) << c.delta;
        EXPECT_EQ(records[0].offset, In::MouseOffset::Wheel);
        EXPECT_EQ(int32_t(records[0].data), c.delta);
    }
}

TEST(InputMapping, ButtonsInTheDeviceOrder)
{
    // SDL numbers the middle button 2 and the right one 3, so these two change places; from the
    // fourth on the index is the SDL number less one. There are eight buttons, and numbers outside
    // 1 to 8 give -1.
    const int expected[][2] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2},
                               {SDL_BUTTON_X1, 3},   {SDL_BUTTON_X2, 4},    {8, 7},
                               {9, -1},              {0, -1}};
    for (const auto& pair : expected)
        EXPECT_EQ(In::ButtonFromSDL(pair[0]), pair[1]) << pair[0];
}

TEST(InputMapping, ScancodesGiveKeyboardCodesInRange)
{
    // Zero stands for no code, and both ends just outside the scancode table must give it rather
    // than read past the table.
    EXPECT_EQ(In::KeyCodeFromScancode(-1), 0);
    EXPECT_EQ(In::KeyCodeFromScancode(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(In::KeyCodeFromScancode(SDL_SCANCODE_UNKNOWN), 0);
    // The bound keeps every code usable as an index into the 256-byte key state.
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
        EXPECT_LE(In::KeyCodeFromScancode(s), 221) << s;
    EXPECT_EQ(In::KeyCodeFromScancode(SDL_SCANCODE_NONUSHASH), In::KeyCodeFromScancode(SDL_SCANCODE_BACKSLASH));
    EXPECT_EQ(In::KeyCodeFromScancode(SDL_SCANCODE_NONUSBACKSLASH), 86);
}

} // namespace
