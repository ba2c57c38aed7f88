// The GUI's services: dialogs by name, the clipboard, screenshots, the
// display mode from the video options and keeping the display awake.
#include "GuiFixture.h"
#include "TestSupport.h"

#include "core/eConsoleVar.h"
#include "data/eDDABinders.h"
#include "data/eDDAServer.h"
#include "device/eDeviceScreen.h"
#include "gui/eGUI.h"
#include "gui/eScreenshots.h"
#include "io/eIOSystem.h"
#include "io/eResourceName.h"
#include "platform/gfx/eRecordingDevice.h"
#include "platform/window/eClipboard.h"
#include "platform/window/eDisplaySettings.h"
#include "platform/window/eWindow.h"
#include "render/eRenderDevice.h"

#include <ctime>
#include <filesystem>
#include <fstream>

namespace GuiTest {
namespace {

using GuiServices = GuiFixture;

TEST_F(GuiServices, DialogNamesIgnoreCaseAndTheFirstRecordOfANameWins)
{
    // The lookup is spelled in mixed case on purpose; the dialog made carries the record's own
    // spelling, which the check on Name shows.
    eDialog* desk = GUI::CreateDialog("DeskTop");
    ASSERT_NE(desk, nullptr);
    EXPECT_NE(dynamic_cast<GUI::eDesktop*>(desk), nullptr);
    EXPECT_EQ(desk->Name(), "desktop") << "named after its record";
    // No parent was given, so the test destroys this second desktop itself; the fixture's own
    // desktop is a separate object.
    desk->Destroy();
    // A lambda without captures converts to a plain function pointer only if its return type
    // matches exactly, hence the cast to eDialog* inside it.
    static eDialog* (*plain)() = [] { return static_cast<eDialog*>(new eProbe()); };
    GUI::eDialogRecord second{"hint", plain};
    GUI::RegisterDialog(second);
    eDialog* hint = GUI::CreateDialog("HINT");
    // StartGui has already registered the framework's classes, so two records now answer to this
    // name; a failed cast to eProbe shows which one was used.
    EXPECT_EQ(dynamic_cast<eProbe*>(hint), nullptr) << "the framework's own hint was registered first";
    hint->Destroy();
    // The record is a local of this test, so it is taken out before it goes out of scope.
    GUI::UnregisterDialog(second);
    EXPECT_EQ(GUI::CreateDialog("no such dialog"), nullptr);
}

TEST_F(GuiServices, RegisteringARecordAgainKeepsTheRecordsAfterIt)
{
    static eDialog* (*plain)() = [] { return static_cast<eDialog*>(new eProbe()); };
    GUI::eDialogRecord first{"first_probe", plain}, second{"second_probe", plain};
    GUI::RegisterDialog(first);
    GUI::RegisterDialog(second);
    // The first record goes in again while the second is already registered, the case in which
    // relinking could drop whatever follows it.
    GUI::RegisterDialog(first);
    GUI::RegisterDialogClasses(); // the framework's own records again
    eDialog* made = GUI::CreateDialog("second_probe", desktop);
    EXPECT_NE(made, nullptr) << "a record behind one registered again";
    EXPECT_NE(GUI::CreateDialog("first_probe", desktop), nullptr);
    GUI::UnregisterDialog(first);
    GUI::UnregisterDialog(second);
    // With both test records gone the name gives null again, while the framework's "dialog" must
    // still be found.
    EXPECT_EQ(GUI::CreateDialog("second_probe", desktop), nullptr);
    EXPECT_NE(GUI::CreateDialog("dialog", desktop), nullptr) << "the records behind it stay";
}

TEST_F(GuiServices, TheClipboardKeepsTextAndSaysWhenItHasNone)
{
    Platform::ResetClipboard();
    TestSupport::LogCapture log;
    // An empty result alone doesn't tell an empty text from no text at all; the log line does
    // here, and the returned bool does in the platform call further down.
    EXPECT_EQ(GUI::PasteFromClipboard(), "");
    EXPECT_TRUE(log.Contains("Can't paste from clipboard", 2));
    GUI::CopyToClipboard("Hold the line");
    EXPECT_EQ(GUI::PasteFromClipboard(), "Hold the line");
    GUI::CopyToClipboard("");
    // Starts with other content, so a call that succeeds without writing to the string would be
    // noticed.
    std::string text = "stale";
    EXPECT_TRUE(Platform::GetClipboardText(text)) << "an empty text is a text";
    EXPECT_EQ(text, "");
    EXPECT_FALSE(log.Contains("Can't copy to clipboard"));
    Platform::ResetClipboard();
}

TEST_F(GuiServices, TheClipboardHoldsUtf8WhileTheGameKeepsItsCodePage)
{
    // Windows-1252: e acute, the euro sign, a code the page leaves unassigned.
    GUI::CopyToClipboard("Caf\xE9 \x80 \x81");
    // Byte E9 becomes C3 A9 and 80 becomes E2 82 AC. The unassigned 81 maps to the code point of
    // the same value, C2 81, so it survives the way back.
    EXPECT_EQ(Platform::SystemClipboardText(), "Caf\xC3\xA9 \xE2\x82\xAC \xC2\x81") << "other programs read UTF-8";
    EXPECT_EQ(GUI::PasteFromClipboard(), "Caf\xE9 \x80 \x81");
    // A character the code page lacks (a check mark), a broken sequence, a long text.
    Platform::SetSystemClipboardText("\xE2\x9C\x93 \xC3 ok \xF0\x9F\x98\x80");
    // Each whole character the page lacks gives one question mark, whether it took three bytes or
    // four. The lone C3 is followed by a space, not a continuation byte, and passes through as it
    // is.
    EXPECT_EQ(GUI::PasteFromClipboard(), "? \xC3 ok ?");
    const std::string longText(100000, 'x');
    GUI::CopyToClipboard(longText);
    EXPECT_EQ(GUI::PasteFromClipboard(), longText);
    // As a C text: what follows a zero byte is not copied.
    GUI::CopyToClipboard(std::string("fire\0 at will", 13));
    // The explicit length of 13 puts the zero byte and the eight characters after it into the
    // string; just the four before it come back.
    EXPECT_EQ(GUI::PasteFromClipboard(), "fire");
    Platform::ResetClipboard();
}

TEST_F(GuiServices, ScreenshotNamesTakeTheExtensionOfSShotTypeClamped)
{
    // The setting is process-wide, so its value is kept here and put back at the end for later
    // tests.
    const int saved = GUI::s_shotType.value;
    struct eCase
    {
        int type;
        const char* extension;
    } cases[] = {{0, ".bmp"}, {1, ".tga"}, {2, ".png"}, {3, ".jpg"}, {7, ".jpg"}, {-2, ".bmp"}};
    // Values outside 0 to 3 go to the nearer end: 7 gives the name that 3 gives, and -2 the one
    // that 0 gives.
    for (const eCase& c : cases) {
        GUI::s_shotType.value = c.type;
        const std::string path = GUI::GetScreenshotPath("shot");
        EXPECT_EQ(path, IO::GetUserFolder() + "screenshots/shot" + c.extension) << c.type;
    }
    // The last case left the type at -2, which would add .bmp; a name with its own extension is
    // left alone.
    EXPECT_EQ(GUI::GetScreenshotPath("own.png"), IO::GetUserFolder() + "screenshots/own.png");
    GUI::s_shotType.value = saved;
}

// Names of this minute and the next: a test running across a minute still finds its own.
std::vector<std::string> NamesAround(std::time_t now)
{
    std::vector<std::string> names;
    for (std::time_t t : {now, now + 60}) {
        const std::tm* local = std::localtime(&t);
        char stem[64];
        for (int n = 0; n < 100; ++n) {
            // tm_year counts from 1900 and tm_mon from 0, so 124 is written as 24 and month 0 as
            // 01. The last two digits number the shots within a minute, 00 to 99.
            std::snprintf(stem, sizeof stem, "%02d%02d%02d-%02d%02d-%02d", local->tm_year - 100, local->tm_mon + 1,
                          local->tm_mday, local->tm_hour, local->tm_min, n);
            names.push_back(stem);
        }
    }
    return names;
}

TEST_F(GuiServices, AScreenshotThatCannotBeWrittenLeavesNoFileAndAFullMinuteSavesNothing)
{
    namespace fs = std::filesystem;
    const std::string folder = IO::GetUserFolder() + "screenshots/";
    // Starts without the folder, so finding it later proves that the failed save made it.
    fs::remove_all(folder);
    // No screen device: nothing can be captured.
    EXPECT_FALSE(GUI::SaveScreenshot("lost"));
    EXPECT_TRUE(fs::is_directory(folder)) << "the folders are made";
    EXPECT_FALSE(fs::exists(folder + "lost.jpg"));
    // A picture that was there before a failed save stays.
    std::ofstream(folder + "kept.jpg") << "an older picture";
    EXPECT_FALSE(GUI::SaveScreenshot("kept"));
    EXPECT_TRUE(fs::exists(folder + "kept.jpg"));

    // Every name of the minute taken: Print Screen saves nothing more.
    const std::vector<std::string> names = NamesAround(std::time(nullptr));
    for (const std::string& name : names)
        std::ofstream(folder + name + ".jpg") << "taken";
    // Counts directory entries instead of looking for a name, so a file saved under any new name
    // would show.
    const size_t before = size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    GUI::TakeScreenshot();
    EXPECT_EQ(size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), before);
    fs::remove_all(folder);
}

TEST_F(GuiServices, TheDisplayStaysAwakeWhileTheGameIsActive)
{
    // Switched off first, so the check after the tick proves that the tick switched it on.
    Platform::InhibitScreenSaver(false);
    Tick();
    EXPECT_TRUE(Platform::IsScreenSaverInhibited()) << "the first active tick";
    Device::SetMainWindowActive(false);
    Tick();
    EXPECT_FALSE(Platform::IsScreenSaverInhibited());
    Device::SetMainWindowActive(true);
    Tick();
    EXPECT_TRUE(Platform::IsScreenSaverInhibited());
}

// The video options' resolution section, as the options record declares it.
class eVideoRecord : public DDA::eServer
{
public:
    void Describe() override
    {
        // Each scope is tested as a condition and lives until its if ends, so the properties are
        // declared only while both sections are open.
        if (DDA::eSectionScope video{"video"})
            if (DDA::eSectionScope resolution{"resolution"}) {
                DDA::PropertyString("mode", mode);
                DDA::PropertyString("refresh", refresh);
                DDA::PropertyInt("depth", depth);
            }
    }
    std::string mode = "desktop";
    std::string refresh;
    int depth = 32;
};
// At namespace scope, so the captureless lambda in SetUp can return its address; SetUp assigns a
// fresh record before each test.
eVideoRecord g_options;

class Resolution : public GuiFixture
{
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        Platform::ResetDisplaySettings();
        m_system = new Gfx::eRecordingSystem();
        Gfx::eFakeAdapter adapter;
        Gfx::eDeviceBase::DefaultCaps(adapter.caps);
        // The larger size is listed at two rates so that the refresh option has something to
        // choose between, and the desktop below is smaller than every listed mode.
        adapter.modes = {{1024, 720, 60, Gfx::FMT_X8R8G8B8},
                         {1024, 768, 60, Gfx::FMT_X8R8G8B8},
                         {1280, 1024, 60, Gfx::FMT_X8R8G8B8},
                         {1280, 1024, 85, Gfx::FMT_X8R8G8B8}};
        adapter.desktop = {800, 600, 60, Gfx::FMT_X8R8G8B8};
        m_system->adapters = {adapter};
        // The factory lambda captures nothing and reaches the system through this static.
        g_system = m_system;
        Gfx::SetSystemFactory([]() -> Gfx::eSystem* {
            // Adds a reference for the caller, so the fixture's own one stays valid until TearDown
            // releases it.
            g_system->AddRef();
            return g_system;
        });
        // Both waits are replaced by empty functions, so device resets and mode changes don't hold
        // up the tests.
        eRenderDevice::SetResetWait([](int) {});
        Device::SetScreenWait([](int) {});
        // Comes after the factory and the adapter list are in place, since the screen is built on
        // them.
        Device::Screen::Instance().Create();
        GUI::GuiServices().userOptions = [] { return static_cast<DDA::eServer*>(&g_options); };
        g_options = eVideoRecord();
    }
    void TearDown() override
    {
        GUI::GuiServices() = GUI::eGuiServices();
        // The screen is cleared while the recording system is still held; the fixture gives up its
        // reference only afterwards.
        Device::Screen::Instance().Clear();
        Gfx::SetSystemFactory(nullptr);
        eRenderDevice::SetResetWait(nullptr);
        Device::SetScreenWait(nullptr);
        m_system->Release();
        Platform::ResetDisplaySettings();
        GuiFixture::TearDown();
    }
    static Point2i Mode()
    {
        const Device::eScreen::eDisplayMode& mode = Device::Screen::Instance().GetMode(-1);
        return {int(mode.width), int(mode.height)};
    }

    static inline Gfx::eRecordingSystem* g_system = nullptr;
    Gfx::eRecordingSystem* m_system = nullptr;
};

TEST_F(Resolution, TheDesktopModeIsAtLeast1024By720AndOtherModesAreReadFromTheOptions)
{
    g_options.mode = "1280x1024";
    g_options.refresh = "85";
    GUI::SetResolution(1);
    EXPECT_EQ(Mode(), (Point2i{1280, 1024}));
    EXPECT_EQ(Device::Screen::Instance().GetMode(-1).refresh, 85u);
    // Refresh still says 85, a rate that 1024 x 720 isn't listed with, yet the size is taken.
    g_options.mode = "desktop";
    GUI::SetResolution(1);
    EXPECT_EQ(Mode(), (Point2i{1024, 720})) << "an 800 x 600 desktop";
    g_options.mode = "1024x768";
    g_options.refresh = "";
    GUI::SetResolution(0);
    EXPECT_EQ(Mode(), (Point2i{1024, 720})) << "without bit 0 the mode stays";
    GUI::SetResolution(1);
    EXPECT_EQ(Mode(), (Point2i{1024, 768}));
    // From here the same request that succeeded at the start of the test no longer changes the
    // size.
    Device::Screen::Instance().CurrentDevice()->lowVideoMemory = 1;
    g_options.mode = "1280x1024";
    GUI::SetResolution(1);
    EXPECT_EQ(Mode(), (Point2i{1024, 768})) << "low video memory";
}

} // namespace
} // namespace GuiTest
