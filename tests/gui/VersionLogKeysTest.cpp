#include "gui/eVersionLogKeys.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using GUI::eVersionLogKeys;

TEST(VersionLogKeys, ArmWithAllModifiersThenWriteWithNone)
{
    const int all = eVersionLogKeys::kAllModifiers;
    const struct
    {
        int scanCode, modifiers;
        bool armedAfter, written;
    } presses[] = {
        {17, 0, false, false},                             // not armed: the write key alone does nothing
        {23, Input::kShift | Input::kAlt, false, false},   // two modifiers do not arm
        {23, all | Input::kDouble, true, false},           // other bits do not matter
        {17, Input::kShift, false, false},                 // a modifier held: disarmed, nothing written
        {17, 0, false, false},
        {23, all, true, false},
        {30, 0, false, false},                             // another key disarms
        {23, all, true, false},
        {23, all, true, false},                            // arming again keeps it armed
        {17, 0, false, true},
        {17, 0, false, false},                             // one shot
    };
    namespace fs = std::filesystem;
    const fs::path folder = TestSupport::ScratchFolder("version_keys_test");
    fs::create_directories(folder / "log");
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    eVersionLogKeys keys;
    int step = 0;
    for (const auto& p : presses) {
        EXPECT_EQ(keys.OnKeyPress(p.scanCode, p.modifiers), p.written) << step;
        EXPECT_EQ(keys.IsArmed(), p.armedAfter) << step;
        ++step;
    }
    EXPECT_TRUE(fs::exists("log/ibv.log"));
    fs::current_path(previous);
    fs::remove_all(folder);
}
