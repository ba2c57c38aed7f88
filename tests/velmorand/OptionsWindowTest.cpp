// The options window on the real headless device with the shipped tree and
// a real player profile in the test's user folder: what Cancel and Apply
// save, the display-mode question and its time-out on the replaced clock,
// the sections' apply actions, the key browser, the address browser and the
// mods page. The window and the question are read back from the frame and
// saved as pictures in the user folder's screenshots.
#include "GuiFrameFixture.h"

#include "data/eDDAParameter.h"
#include "device/eDeviceInput.h"
#include "device/eDeviceScreen.h"
#include "device/eKeyNames.h"
#include "game_ui/control/eControlSettings.h"
#include "game_ui/frontend/eIPListBrowser.h"
#include "game_ui/frontend/eKeyBrowser.h"
#include "game_ui/frontend/eMenuWidgets.h"
#include "game_ui/frontend/eOptionsMods.h"
#include "game_ui/frontend/eOptionsPage.h"
#include "game_ui/frontend/eOptionsSectionPages.h"
#include "gui/eButton.h"
#include "gui/eDDAEditor.h"
#include "gui/eDialogFactory.h"
#include "gui/eFrameSheet.h"
#include "gui/eInputLine.h"
#include "gui/eListbox.h"
#include "gui/eRadiogroup.h"
#include "gui/eStaticText.h"
#include "io/eResourceName.h"
#include "io/resource/eMod.h"
#include "profile/eKeys.h"
#include "profile/eModsOption.h"
#include "profile/eOptionSections.h"
#include "profile/eOptions.h"
#include "profile/eProfiles.h"
#include "scene/battle/eScene.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace GuiFrameTest;
namespace Opt = GUI::Page::Options;

// Reads the file byte for byte, with no line-end conversion. A file that cannot be opened gives an
// empty string instead of an error, so a check that some text is present also proves that the file
// exists.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test gets the headless desktop from GuiFrame plus a current profile whose files it can
// read back. The browser and mods fixtures below derive from it and extend its SetUp and TearDown,
// so the base part has to run first on the way in and last on the way out.
class OptionsWindow : public GuiFrame
{
protected:
    // The desktop comes first, then the page memory is reset so that a tab or position remembered
    // by an earlier test cannot leak in, then the profile is loaded. Without a current profile the
    // fatal assertion stops here and the test body is not run.
    void SetUp() override
    {
        GuiFrame::SetUp();
        Opt::ResetPageMemory();
        User::InitProfiles();
        ASSERT_NE(User::GetCurrentProfile(), nullptr);
        // Both counters keep running from test to test, so their values at the start are kept and
        // a test compares against these instead of against zero.
        m_restarts = Opt::SoundRestarts();
        m_reloads = Opt::SceneReloads();
    }
    void TearDown() override
    {
        if (Opt::eDP_Options* window = Window())
            window->Destroy();
        // Destroying only marks the window. These ticks let it really go while the profile it
        // works on still exists, so they must stay ahead of ShutdownProfiles.
        RunFor(20);
        User::ShutdownProfiles();
        GuiFrame::TearDown();
    }
    // The window that is open now (a closed one waits for the next tick).
    Opt::eDP_Options* Window() const
    {
        // An apply closes one window and opens another, so the desktop may hold both for a moment.
        // Skipping those marked for destruction makes sure the caller gets the live one.
        for (eDialog* child : desktop->Children())
            if (auto* window = dynamic_cast<Opt::eDP_Options*>(child); window && !window->HasFlag(eDialog::FlagDestroyPending))
                return window;
        return nullptr;
    }
    // Hands back whatever window is found after the ticks, which is null if none opened. Tests
    // therefore assert on the result before using it.
    Opt::eDP_Options* Open()
    {
        Opt::OpenOptions();
        RunFor(20);
        return Window();
    }
    // Takes the name without its extension, so "options" becomes options.set in the current
    // profile's folder. The profile's path is expanded to one that the standard file functions can
    // open.
    std::string ProfileFile(const char* name) const
    {
        return IO::ExpandPath(User::GetCurrentProfile()->GetPath(std::string(name) + ".set"));
    }
    static void Command(eDialog* dialog, int32_t command) { dialog->SendCommand(command, dialog); }
    // A resolution choice that selects a screen mode of another size than the current one.
    std::string OtherResolution()
    {
        // Finds the choice by trying: each one is written to the live options and the screen mode
        // it leads to is looked up. One differing side is enough, so against a current 1024 x 768
        // a mode of 1024 x 600 would count. The result is empty when there is no current mode or
        // no other size.
        const Device::eScreen::eDeviceInfo* device = Device::Screen::Instance().CurrentDevice();
        if (!device || device->currentMode < 0)
            return std::string();
        const Device::eScreen::eDisplayMode& now = device->modes[size_t(device->currentMode)];
        // The headless table has 32-bit modes only.
        User::LiveOptions().video.depth = 32;
        const std::string kept = User::LiveOptions().video.mode;
        std::string found;
        for (const std::string& choice : User::LiveOptions().video.ResolutionChoices()) {
            SetVideo("video/resolution/mode", choice);
            // A negative index means that the choice leads to no screen mode, so it has to be
            // ruled out before the index is used on the mode table.
            const int index = User::GetLiveScreenMode();
            if (index >= 0 && (device->modes[size_t(index)].width != now.width ||
                               device->modes[size_t(index)].height != now.height)) {
                found = choice;
                break;
            }
        }
        // The search wrote its trials into the live options, so the mode is put back whether or
        // not one was found; callers read it afterwards as the old mode.
        SetVideo("video/resolution/mode", kept);
        // The trial writes can raise change flags of their own. Clearing them means that a later
        // check of VideoModeChanged answers for the test's edit and not for this search.
        User::ClearOptionChangeFlags();
        return found;
    }
    void SetVideo(const char* path, const std::string& value)
    {
        // Writes by path through the parameter layer instead of assigning the field. The countdown
        // test relies on this: it expects VideoModeChanged to be set straight after such a write.
        DDA::eParameter<std::string>(User::LiveOptions(), path).Set(value);
    }
    // Opens the window and applies the resolution choice; the window open
    // after the apply (the one asking about the mode), or null.
    Opt::eDP_Options* AskForMode(const std::string& mode)
    {
        // Leads to the question in the way a player would: open, choose, apply. The window
        // returned is the one open afterwards, whether it asks or not, so callers still have to
        // check Confirmation().
        Opt::eDP_Options* window = Open();
        if (!window)
            return nullptr;
        SetVideo("video/resolution/mode", mode);
        // The value went straight into the live options and not through the page's editor, so the
        // page has to be told by hand that it was edited.
        window->SubPages()[0]->MarkChanged();
        Command(window, Opt::eDP_Options::kApply);
        RunFor(20);
        return Window();
    }

    int m_restarts = 0;
    int m_reloads = 0;
};

TEST_F(OptionsWindow, OpensWithItsTabsAndIsDrawnOverTheStartPage)
{
    Opt::eDP_Options* window = Open();
    ASSERT_NE(window, nullptr);
    // Fatal on purpose: the loop below indexes the pages by tab number and would run past the end
    // if the counts differed.
    ASSERT_EQ(window->SubPages().size(), size_t(Opt::kTabCount));
    for (int i = 0; i < Opt::kTabCount; ++i) {
        EXPECT_EQ(window->SubPages()[size_t(i)]->Name(), Opt::TabAt(i).name);
        EXPECT_TRUE(window->Sheet()->IsTabVisible(Opt::TabAt(i).name)) << "no scene: every tab";
    }
    EXPECT_EQ(window->Sheet()->GetCurrentTabName(), "options_video");
    EXPECT_FALSE(window->ApplyButton()->IsEnabled());
    // The first page is one of the parameter-driven kind, so it must have built its editor by the
    // time the window is shown.
    EXPECT_NE(static_cast<Opt::eSubPageDDA*>(window->SubPages()[0])->Editor(), nullptr);

    const std::vector<uint32_t> pixels = Frame();
    // The panel's face (0x202420 under the window's fade) inside the frame,
    // well below the tabs and away from the rows.
    const int x = window->X() + 700, y = window->Y() + 540;
    // The bound allows 0x40 for each of three channels, 192 in all. The face's own 0x20, 0x24 and
    // 0x20 add up to 100, which leaves room for the fade while still telling the panel from a
    // light background.
    EXPECT_LT(Brightness(At(pixels, x, y)), 3 * 0x40) << "the dark panel";
    // Its light rim.
    EXPECT_GT(Brightness(At(pixels, window->X() + 100, window->Y() + 300)), 3 * 0x80) << "the rim";
    EXPECT_TRUE(GUI::SaveScreenshot("options_window.png"));
}

TEST_F(OptionsWindow, NoModsTabWhileASceneExists)
{
    // Only the scene's existence is asked while the window is built.
    alignas(16) static unsigned char placeholder[64];
    // The pointer leads to raw storage and not to a constructed scene. Whatever runs until it is
    // reset may compare it with null but must not call into it.
    Scene::SetScene(reinterpret_cast<Scene::eScene*>(placeholder));
    Opt::eDP_Options* window = Open();
    // Reset before the first assertion. A fatal failure leaves the test at once and would
    // otherwise keep the placeholder in place as the current scene for the teardown and the tests
    // after it.
    Scene::SetScene(nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->Sheet()->IsTabVisible("options_mods"));
    // The first four tabs do not depend on a scene and have to stay visible next to the hidden
    // one.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(window->Sheet()->IsTabVisible(Opt::TabAt(i).name));
}

TEST_F(OptionsWindow, CancelWithoutAnEditSavesNothing)
{
    const std::string before = ReadFile(ProfileFile("options"));
    // The time stamp is taken as well as the text, because a file rewritten with the same bytes
    // would pass a comparison of contents alone.
    const auto stamp = std::filesystem::last_write_time(ProfileFile("options"));
    Opt::eDP_Options* window = Open();
    ASSERT_NE(window, nullptr);
    Command(window, Opt::eDP_Options::kCancel);
    RunFor(20);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(std::filesystem::last_write_time(ProfileFile("options")), stamp);
    EXPECT_EQ(ReadFile(ProfileFile("options")), before);
}

TEST_F(OptionsWindow, AnEditEnablesApplyWhichSavesBothFilesAndReopensInPlace)
{
    Opt::eDP_Options* window = Open();
    ASSERT_NE(window, nullptr);
    // Tab 2 is the game page, as the name check after the apply confirms. The tab and the position
    // below are changed from their defaults so that the reopened window can be seen to take them
    // over.
    static_cast<eRadiogroup*>(window->Sheet()->GetTabs())->Select(2);
    window->SetPosition(40, 30);
    User::LiveOptions().game.hints = false;
    User::LiveKeyBindings().values.Find("common/toggle_map")->value = "KEY_F12";
    // Only the game page is marked although a key binding was edited too. The checks on both files
    // below show that saving is not limited to the file of the marked page.
    window->FindSubPage("options_game")->MarkChanged();
    EXPECT_TRUE(window->ApplyButton()->IsEnabled());
    Command(window, Opt::eDP_Options::kApply);
    RunFor(20);
    Opt::eDP_Options* reopened = Window();
    ASSERT_NE(reopened, nullptr);
    // A comparison of addresses only. The first window was closed by the apply and may already be
    // deleted after the ticks, so nothing may be read through the old pointer from here on.
    EXPECT_NE(reopened, window);
    EXPECT_EQ(reopened->Sheet()->GetCurrentTabName(), "options_game");
    EXPECT_EQ(reopened->Position(), (Point2i{40, 30}));
    EXPECT_EQ(reopened->Confirmation(), nullptr) << "no display mode changed";
    EXPECT_FALSE(reopened->ApplyButton()->IsEnabled());
    EXPECT_EQ(ReadFile(ProfileFile("keys")).find("KEY_F12") != std::string::npos, true);
    EXPECT_NE(ReadFile(ProfileFile("options")).find("hints"), std::string::npos);
    // Saved as it is now: hints off is no longer written as on.
    User::LoadOptionsSection(User::OptionsFile, User::GetCurrentProfile()->GetPath(""), true);
    // The section was just loaded again from the profile, so this reads what the file holds and
    // not the value left in memory by the edit.
    EXPECT_FALSE(User::LiveOptions().game.hints);

    // The tab is remembered by the next opening too.
    Command(reopened, Opt::eDP_Options::kCancel);
    RunFor(20);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Window()->Sheet()->GetCurrentTabName(), "options_game");
}

// A new resolution: the window comes back centred and asks; without an
// answer the previous mode is restored, saved and applied after 15 s.
TEST_F(OptionsWindow, AnUnansweredResolutionChangeRevertsAfterTheCountdown)
{
    const std::string other = OtherResolution();
    ASSERT_FALSE(other.empty()) << "the headless screen offers more than one size";
    const std::string old = User::LiveOptions().video.mode;
    const Device::eScreen::eDeviceInfo* device = Device::Screen::Instance().CurrentDevice();
    ASSERT_NE(device, nullptr);
    // Kept by value, so the starting size stays available after the device has switched to another
    // mode and back.
    const Device::eScreen::eDisplayMode before = device->modes[size_t(device->currentMode)];

    Opt::eDP_Options* window = Open();
    ASSERT_NE(window, nullptr);
    // Moves the window off centre first. An ordinary apply keeps the position, so without this the
    // later check on X could not tell centring from a window that simply stayed where it was.
    window->SetPosition(50, 20);
    SetVideo("video/resolution/mode", other);
    ASSERT_TRUE(User::VideoModeChanged);
    window->SubPages()[0]->MarkChanged();
    Command(window, Opt::eDP_Options::kApply);
    RunFor(20);
    Opt::eDP_Options* asking = Window();
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->Confirmation(), nullptr);
    EXPECT_NE(ReadFile(ProfileFile("options")).find(other), std::string::npos) << "saved before asking";
    const Device::eScreen::eDisplayMode& now = device->modes[size_t(device->currentMode)];
    EXPECT_NE(Point2i(int(now.width), int(now.height)), Point2i(int(before.width), int(before.height)));
    // Centred on the new desktop.
    EXPECT_EQ(asking->X(), (desktop->Width() - asking->Width()) / 2);

    const std::vector<uint32_t> pixels = Frame();
    (void)pixels;
    EXPECT_TRUE(GUI::SaveScreenshot("options_question.png"));
    // The question has been open for a few milliseconds at most, so its text must still show the
    // full count of seconds.
    EXPECT_NE(asking->Confirmation()->Countdown()->Text().find("15"), std::string::npos);

    // Each second is re-armed on the clock task's 10 ms steps, so it may end a step late.
    RunFor(14000);
    ASSERT_EQ(Window(), asking) << "still asking after 14 s";
    // With the 20 ms after the apply this comes to 15420 ms. Fifteen seconds that each end up to
    // 10 ms late take 15150 ms at most, so the countdown must be over, while the check at 14020 ms
    // was still within it.
    RunFor(1400);
    Opt::eDP_Options* after = Window();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, asking);
    EXPECT_EQ(after->Confirmation(), nullptr);
    EXPECT_EQ(User::LiveOptions().video.mode, old);
    // The new mode was written to the file before the question was asked, so putting back the live
    // options is not enough: the revert has to save a second time.
    EXPECT_EQ(ReadFile(ProfileFile("options")).find(other), std::string::npos) << "the old mode saved again";
    const Device::eScreen::eDisplayMode& back = device->modes[size_t(device->currentMode)];
    EXPECT_EQ(Point2i(int(back.width), int(back.height)), Point2i(int(before.width), int(before.height)));
}

TEST_F(OptionsWindow, YesKeepsTheModeAndAnEventWhileAskingReverts)
{
    const std::string other = OtherResolution();
    ASSERT_FALSE(other.empty());
    const std::string old = User::LiveOptions().video.mode;
    Opt::eDP_Options* asking = AskForMode(other);
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->Confirmation(), nullptr);
    asking->Confirmation()->SendCommand(eDialogBox::kCommandYes, asking->Confirmation());
    // Longer than the 15 s countdown, so a timer that survived the answer would have shown itself
    // by reverting the mode.
    RunFor(16000);
    EXPECT_EQ(Window(), asking) << "kept: nothing reopens";
    EXPECT_EQ(User::LiveOptions().video.mode, other);
    // Kept means a new backup: a cancel after another edit returns to the kept mode.
    asking->SubPages()[1]->MarkChanged();
    // The cancel goes back to the backup taken when the window's state was last accepted. Had the
    // answer not renewed it, this would bring back the mode from before the question.
    Command(asking, Opt::eDP_Options::kCancel);
    RunFor(20);
    EXPECT_EQ(User::LiveOptions().video.mode, other);

    // Closing the menu boxes while asking: the unconfirmed mode does not stay.
    asking = AskForMode(old);
    // The roles are swapped from here on: the first mode is now the unconfirmed one and the mode
    // kept above is the one that a revert must return to.
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->Confirmation(), nullptr);
    // Without a parameter the window stays, and so does its question.
    eEventMessage(Opt::eDP_Options::kEventCloseMenuBoxes, 0).Send();
    RunFor(20);
    ASSERT_EQ(Window(), asking);
    EXPECT_FALSE(asking->Confirmation()->HasFlag(eDialog::FlagDestroyPending));
    // With a parameter of 1 the same event closes the window. The open question then counts as
    // unanswered, so the kept mode has to come back both in the live options and in the file, and
    // no window is opened again.
    eEventMessage(Opt::eDP_Options::kEventCloseMenuBoxes, 1).Send();
    RunFor(20);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_EQ(User::LiveOptions().video.mode, other);
    EXPECT_NE(ReadFile(ProfileFile("options")).find(other), std::string::npos) << "the kept mode saved again";
}

// Cancel while asking answers "no"; a scene's end while asking reverts and
// closes. Either way one answer only: no second window, no second revert.
TEST_F(OptionsWindow, CancelOrASceneEventWhileAskingRevertsOnce)
{
    const std::string other = OtherResolution();
    ASSERT_FALSE(other.empty());
    const std::string old = User::LiveOptions().video.mode;
    // Counts the live windows because Window() stops at the first one and would hide a second that
    // was opened by mistake.
    auto windows = [&] {
        int count = 0;
        for (eDialog* child : desktop->Children())
            if (dynamic_cast<Opt::eDP_Options*>(child) && !child->HasFlag(eDialog::FlagDestroyPending))
                ++count;
        return count;
    };
    Opt::eDP_Options* asking = AskForMode(other);
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->Confirmation(), nullptr);
    // The command goes to the window and not to the question. It is taken as the answer: the old
    // mode returns and one window without a question is left, where a plain cancel would have left
    // none.
    Command(asking, Opt::eDP_Options::kCancel);
    RunFor(20);
    EXPECT_EQ(windows(), 1);
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(Window()->Confirmation(), nullptr);
    EXPECT_EQ(User::LiveOptions().video.mode, old);
    // Runs past the 15 s limit. A countdown still alive behind the answered question would revert
    // again and show up as another window.
    RunFor(16000);
    EXPECT_EQ(windows(), 1) << "no question left running";
    Command(Window(), Opt::eDP_Options::kCancel);
    RunFor(20);

    asking = AskForMode(other);
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->Confirmation(), nullptr);
    // Unlike the cancel above, this event leaves no window behind, yet the old mode still has to
    // be restored and saved.
    eEventMessage(Opt::eDP_Options::kEventSceneDestroying).Send();
    RunFor(20);
    EXPECT_EQ(windows(), 0);
    EXPECT_EQ(User::LiveOptions().video.mode, old);
    EXPECT_EQ(ReadFile(ProfileFile("options")).find(other), std::string::npos);
}

TEST_F(OptionsWindow, SectionsApplyOnlyWhatChanged)
{
    Opt::eDP_Options* window = Open();
    ASSERT_NE(window, nullptr);
    // Read just before the edits, so that the later checks can demand exactly one more change for
    // each section that was applied.
    const int keys = GameControl::KeyBindingChanges(), game = GameControl::GameOptionChanges();
    // Auto aiming off: the vehicle setting reads false whatever is stored.
    User::LiveOptions().game.autoAiming = false;
    User::LiveOptions().game.autoAimVehicle = true;
    window->FindSubPage("options_game")->MarkChanged();
    window->FindSubPage("options_keys")->MarkChanged();
    // A volume alone restarts nothing.
    User::LiveOptions().sound.volume[0] = 25.0f;
    // The audio page is marked like the others, so its section does get applied. What must not
    // follow is a restart of the sound, since only a volume was edited.
    window->FindSubPage("options_audio")->MarkChanged();
    Command(window, Opt::eDP_Options::kApply);
    RunFor(20);
    EXPECT_FALSE(GameControl::ControlSettings().autoAimVehicle);
    EXPECT_EQ(GameControl::KeyBindingChanges(), keys + 1);
    EXPECT_EQ(GameControl::GameOptionChanges(), game + 1);
    EXPECT_EQ(Opt::SoundRestarts(), m_restarts);

    // A cancel re-applies, but neither reloads the scene nor restarts the sound.
    window = Window();
    ASSERT_NE(window, nullptr);
    // The flags are raised by hand instead of through real edits. Together with every page being
    // marked, this gives the cancel every reason to restart the sound or reload the scene, and the
    // counters must still stand still.
    User::SoundDeviceChanged = true;
    User::TextureDetailChanged = true;
    for (Opt::eSubPage* page : window->SubPages())
        page->MarkChanged();
    Command(window, Opt::eDP_Options::kCancel);
    RunFor(20);
    EXPECT_EQ(Opt::SoundRestarts(), m_restarts);
    EXPECT_EQ(Opt::SceneReloads(), m_reloads);
    User::SoundDeviceChanged = false;
}

TEST_F(OptionsWindow, AFailedSaveKeepsTheWindowAndApplyEnabled)
{
    Opt::eDP_Options* window = Open();
    ASSERT_NE(window, nullptr);
    // A folder in the file's place: the new file cannot be renamed over it.
    const std::string file = ProfileFile("options");
    // The file has to go first, as a folder cannot be created under a name that is taken.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    User::LiveOptions().game.hints = false;
    window->FindSubPage("options_game")->MarkChanged();
    Command(window, Opt::eDP_Options::kApply);
    RunFor(20);
    const bool stillAFolder = std::filesystem::is_directory(file);
    // What the test needs to know about the folder was read on the line before, since removing it
    // destroys the evidence. The path must be free again before SaveOptions below can write the
    // file.
    std::filesystem::remove_all(file);
    EXPECT_TRUE(stillAFolder);
    EXPECT_TRUE(User::GetCurrentProfile()->SaveOptions(User::MaskOptions)) << "the file back for the next test";
    // The same address means the very window that sent the apply is still open, in contrast to a
    // successful apply, which replaces it.
    EXPECT_EQ(Window(), window) << "not closed over an unsaved state";
    EXPECT_TRUE(window->ApplyButton()->IsEnabled());
    EXPECT_FALSE(User::LiveOptions().game.hints) << "the live options stay";
}

// --- Key browser

class KeyBrowser : public OptionsWindow
{
protected:
    // The edited binding is named before the dialog is created, because the factory call takes
    // only the dialog's name and cannot pass it on. OK is mapped to command 1 on the listener,
    // which is how a test notices that a value was accepted.
    Opt::eKeyBrowser* Make(const char* binding, const std::string& value)
    {
        Opt::SetEditedBinding(binding);
        auto* browser = static_cast<Opt::eKeyBrowser*>(GUI::CreateTopDialog("key_browser"));
        DDA::eParameter<std::string>(*browser, "value").Set(value);
        browser->MapNotify(&m_listener, eDialogBox::kCommandOk, 1);
        return browser;
    }
    // Builds a key event and hands it straight to the browser, so neither focus nor a real device
    // is involved. Key presses arrive through the mouse handler and are told apart by the event's
    // kind. A double press carries its own flag in place of the ordinary one.
    void Press(Opt::eKeyBrowser* browser, int32_t code, int32_t modifiers, bool twice = false)
    {
        Device::Input::eEvent event(Device::Input::kKindKey);
        event.code = code;
        event.modifiers = modifiers;
        event.flags = twice ? Device::Input::kDoublePressed : Device::Input::kPressed;
        browser->OnMouseDown(event);
    }
    std::string Value(Opt::eKeyBrowser* browser) { return DDA::eParameter<std::string>(*browser, "value").Get(); }
    // Stands in for the page that would have opened the browser. It counts instead of setting a
    // flag, so a test can tell a second acceptance from the first and notice one that came too
    // early.
    struct eListener : eDialog
    {
        void OnCommand(const GUI::eCommandEvent& event) override
        {
            if (event.command == 1)
                ++accepted;
        }
        int accepted = 0;
    } m_listener;
};

TEST_F(KeyBrowser, ReservedCombinationsFromTheKeyboardChangeNothing)
{
    Opt::eKeyBrowser* browser = Make("common/weapon_reload", "KEY_R");
    // The first pair is ALT + Tab, 0x0F being Tab as in the next test. Entries with modifiers 0
    // are refused even when pressed alone. All of them go to the same browser, so a press that got
    // through would spoil the value for the checks after it.
    const struct
    {
        int32_t code, modifiers;
    } reserved[] = {{0x0F, Input::kAlt}, {0x01, Input::kCtrl}, {0xDB, 0}, {0xDC, 0}, {0xB7, 0}, {0xD3, Input::kCtrl | Input::kAlt}};
    for (const auto& r : reserved) {
        Press(browser, r.code, r.modifiers);
        EXPECT_EQ(Value(browser), "KEY_R") << r.code;
    }
    // Enter is a key here, not OK.
    Press(browser, 0x1c, 0);
    EXPECT_EQ(browser->Key(), 0x1c);
    EXPECT_EQ(m_listener.accepted, 0);
    EXPECT_FALSE(browser->HasFlag(eDialog::FlagDestroyPending));
}

TEST_F(KeyBrowser, ModifierBoxesFollowThePressAndRefuseReservedResults)
{
    Opt::eKeyBrowser* browser = Make("common/weapon_reload", "KEY_R");
    Press(browser, 0x1E, Input::kCtrl);
    EXPECT_EQ(browser->Box(Opt::eKeyBrowser::BoxCtrl)->Value(), 1);
    // The box just checked must come before BoxNoCtrl in the enum for this loop to hold, as it
    // expects every box from there to the end to be clear.
    for (int i = Opt::eKeyBrowser::BoxNoCtrl; i < Opt::eKeyBrowser::BoxCount; ++i)
        EXPECT_EQ(browser->Box(i)->Value(), 0);
    EXPECT_EQ(Value(browser), "CTRL + KEY_A");
    // ~CTRL takes CTRL's place.
    browser->Box(Opt::eKeyBrowser::BoxNoCtrl)->SetCheck(1);
    EXPECT_EQ(browser->Box(Opt::eKeyBrowser::BoxCtrl)->Value(), 0);

    // Tab, then ALT by hand: ALT + Tab is shown red and cannot be taken.
    Press(browser, 0x0F, 0);
    browser->Box(Opt::eKeyBrowser::BoxAlt)->SetCheck(1);
    // The boxes can build a combination that the keyboard route would simply ignore. It is
    // therefore displayed, with the colour written into the label's text, and held back by
    // disabling OK until the box is cleared again.
    EXPECT_NE(browser->KeyLabel()->Text().find("c(a00000)"), std::string::npos);
    EXPECT_FALSE(browser->OkButton()->IsEnabled());
    browser->Box(Opt::eKeyBrowser::BoxAlt)->SetCheck(0);
    EXPECT_TRUE(browser->OkButton()->IsEnabled());

    // A double press checks DOUBLE.
    Press(browser, 0x13, 0, true);
    EXPECT_EQ(browser->Box(Opt::eKeyBrowser::BoxDouble)->Value(), 1);
    // No trace of the ~CTRL or ALT set earlier is left in the text: a press replaces the modifiers
    // instead of adding to them.
    EXPECT_EQ(Value(browser), "DOUBLE + KEY_R");
}

TEST_F(KeyBrowser, AKeyOnlyBindingTakesTheFirstAllowedPressBare)
{
    Opt::eKeyBrowser* browser = Make("control_manual/forward", "KEY_W");
    EXPECT_TRUE(browser->KeyOnly());
    EXPECT_FALSE(browser->ModifierGroup()->IsVisible());
    Press(browser, 0x0F, Input::kAlt);
    EXPECT_EQ(m_listener.accepted, 0) << "reserved: ignored";
    // The first press that is not reserved is accepted at once, without OK. CTRL and SHIFT were
    // held, yet the value is the bare key, since this kind of binding has no place for modifiers.
    Press(browser, 0x48, Input::kCtrl | Input::kShift);
    EXPECT_EQ(m_listener.accepted, 1);
    EXPECT_EQ(Value(browser), "KEY_NUMPAD8");
}

TEST_F(KeyBrowser, TakingOverARedefinableBindingEmptiesIt)
{
    User::eKeyValue* map = User::LiveKeyBindings().values.Find("common/toggle_map");
    ASSERT_NE(map, nullptr);
    // A copy is needed because accepting the takeover empties the original, and the browser's
    // value is compared with the old text afterwards.
    const std::string mapKey = map->value;
    Opt::eKeyBrowser* browser = Make("common/weapon_reload", "KEY_R");
    browser->SetCombination(ParseFlagNames(mapKey));
    Command(browser, eDialogBox::kCommandOk);
    EXPECT_EQ(m_listener.accepted, 0) << "asks first";
    eDialog* popup = desktop->FindDialog("POPUP");
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(dynamic_cast<eMenuDialogBox*>(popup), nullptr);
    EXPECT_NE(static_cast<eMenuDialogBox*>(popup)->ButtonBar()->FindDialog("ok"), nullptr);
    // The effects are checked before any tick runs, so the popup's OK must empty the other binding
    // and accept the new one directly, within this call.
    popup->SendCommand(eDialogBox::kCommandOk, popup);
    EXPECT_EQ(map->value, "");
    EXPECT_EQ(m_listener.accepted, 1);
    EXPECT_EQ(Value(browser), mapKey);
    // Lets the closed dialogs go before the next round, so that looking up "POPUP" again cannot
    // find the answered one.
    RunFor(20);

    // A binding written with another name of the key is the same combination:
    // taking it over leaves no second binding of Enter.
    User::eKeyValue* centre = User::LiveKeyBindings().values.Find("common/center_active");
    ASSERT_NE(centre, nullptr);
    centre->value = "KEY_RETURN";
    Opt::eKeyBrowser* enter = Make("common/weapon_prepare", "KEY_E");
    // The press yields KEY_ENTER while the other binding was stored as KEY_RETURN. The clash is
    // only noticed if the two are compared as parsed keys and not as text.
    Press(enter, 0x1c, 0);
    Command(enter, eDialogBox::kCommandOk);
    EXPECT_EQ(m_listener.accepted, 1) << "asks first";
    eDialog* warning = desktop->FindDialog("POPUP");
    ASSERT_NE(warning, nullptr);
    warning->SendCommand(eDialogBox::kCommandOk, warning);
    EXPECT_EQ(centre->value, "");
    EXPECT_EQ(m_listener.accepted, 2);
    EXPECT_EQ(Value(enter), "KEY_ENTER");
    RunFor(20);

    // One that may not be redefined only offers Cancel.
    User::eKeyValue* menu = User::LiveKeyBindings().values.Find("common/game_menu");
    ASSERT_TRUE(menu && menu->noedit);
    Opt::eKeyBrowser* second = Make("common/weapon_unload", "KEY_U");
    DDA::eParameter<std::string>(*second, "value").Set(menu->value);
    // Esc is reserved: the check box path cannot even offer it.
    EXPECT_FALSE(second->OkButton()->IsEnabled());
}

// The key page's rows show each binding in the player's language, never the
// released modifiers; the binding keeps its stored text.
TEST_F(OptionsWindow, KeyRowsShowTheTranslatedCombination)
{
    User::LiveKeyBindings().values.Find("common/weapon_reload")->value = "~CTRL + ~DOUBLE + SHIFT + KEY_A";
    Opt::eDP_Options* window = Open();
    ASSERT_NE(window, nullptr);
    // Tab 3 is the key page. The row views are looked up only after it has been shown and given a
    // few ticks.
    static_cast<eRadiogroup*>(window->Sheet()->GetTabs())->Select(3);
    RunFor(20);
    auto* page = static_cast<Opt::eSubPageDDA*>(window->FindSubPage("options_keys"));
    ASSERT_NE(page, nullptr);
    GUI::eDDAProperties* rows = page->Editor()->Properties();
    ASSERT_NE(rows, nullptr);
    // Goes from the path to the row's index, from there to its tree item and then to the child
    // that displays the value. A missing step gives a marker text, so a failed check says what was
    // absent instead of crashing on a null pointer.
    auto shown = [&](const std::string& path) -> std::string {
        for (size_t i = 0; i < rows->Rows().size(); ++i)
            if (rows->Rows()[i].path.ToText() == path) {
                eTreeViewItem* item = rows->FindRowItem(int(i));
                eDialog* view = item ? item->FindDialog("background/view") : nullptr;
                return view ? view->Text() : "<no view>";
            }
        return "<no row>";
    };
    // Of the stored "~CTRL + ~DOUBLE + SHIFT + KEY_A" the two parts with a tilde are left out, and
    // what remains is shown in words. The stored text is compared again at the end, because
    // showing a row must not rewrite it.
    EXPECT_EQ(shown("common/weapon_reload/value"), "Shift + A");
    EXPECT_EQ(shown("common/weapon_unload/value"), "Ctrl + R");
    EXPECT_EQ(User::LiveKeyBindings().values.Find("common/weapon_reload")->value, "~CTRL + ~DOUBLE + SHIFT + KEY_A");
}

// --- Address browser

class AddressBrowser : public OptionsWindow
{
protected:
    // The value is one string of addresses separated by spaces. Setting it fills the list and
    // reading it joins the rows again, so tests can compare whole lists as text.
    Opt::eIPListBrowser* Make(const std::string& value)
    {
        auto* browser = static_cast<Opt::eIPListBrowser*>(GUI::CreateTopDialog("gameip_browser"));
        DDA::eParameter<std::string>(*browser, "value").Set(value);
        return browser;
    }
    static std::string Value(Opt::eIPListBrowser* browser)
    {
        return DDA::eParameter<std::string>(*browser, "value").Get();
    }
};

TEST_F(AddressBrowser, ListEditsAndTheirButtons)
{
    Opt::eIPListBrowser* browser = Make("");
    EXPECT_EQ(browser->List()->ItemCount(), 0);
    EXPECT_EQ(Value(browser), "");
    EXPECT_FALSE(browser->DeleteButton()->IsEnabled());
    EXPECT_FALSE(browser->AddingButton()->IsEnabled());

    browser = Make("10.0.0.1 Host.example");
    ASSERT_EQ(browser->List()->ItemCount(), 2);
    // Enter in the line adds, exactly like the button; letter case counts.
    browser->Input()->SetText("host.example");
    // Sends the line's commit notification directly, which stands for pressing Enter. Host.example
    // is in the list already, but host.example differs in case and is therefore added as a third
    // row.
    browser->Input()->Notify(eInputLine::kNotifyCommit);
    EXPECT_EQ(Value(browser), "10.0.0.1 Host.example host.example");
    EXPECT_EQ(browser->Input()->Text(), "");
    browser->Input()->SetText("10.0.0.1");
    browser->SendCommand(Opt::eIPListBrowser::kAdd, browser);
    EXPECT_EQ(browser->List()->ItemCount(), 3) << "listed already: only the line is cleared";
    EXPECT_EQ(browser->Input()->Text(), "");

    // A double click copies without changing the list.
    browser->List()->SetSelected(1);
    browser->List()->Notify(eListbox::kNotifyActivated);
    EXPECT_EQ(browser->Input()->Text(), "Host.example");
    EXPECT_EQ(browser->List()->ItemCount(), 3);

    // Deleting the last row highlights the new last one; the only row leaves nothing.
    browser->List()->SetSelected(2);
    browser->SendCommand(Opt::eIPListBrowser::kDelete, browser);
    EXPECT_EQ(browser->List()->Selected(), 1);
    // Three rows were left at two by the first deletion, with index 1 highlighted. This one takes
    // index 1 and the next takes index 0, so each deletion works on the highlight left by the one
    // before.
    browser->SendCommand(Opt::eIPListBrowser::kDelete, browser);
    browser->SendCommand(Opt::eIPListBrowser::kDelete, browser);
    EXPECT_EQ(browser->List()->ItemCount(), 0);
    // An index of -1 asks for the highlighted row, so null means that nothing is highlighted.
    EXPECT_EQ(browser->List()->GetItem(-1), nullptr);
    EXPECT_FALSE(browser->DeleteButton()->IsEnabled());
    EXPECT_EQ(Value(browser), "");
}

// What reaches the line as the player types or pastes: 64 characters at
// most, non-ASCII bytes and separators dropped.
TEST_F(AddressBrowser, TheLineTakesSixtyFourAddressCharacters)
{
    Opt::eIPListBrowser* browser = Make("");
    eInputLine* line = browser->Input();
    // One press more than the limit, so that the last one has to be refused.
    for (int i = 0; i < 65; ++i) {
        Device::Input::eEvent event(Device::Input::kKindKey);
        event.code = 0x1E; // A
        event.flags = Device::Input::kPressed;
        line->OnMouseDown(event);
    }
    EXPECT_EQ(line->Text(), std::string(64, 'a'));
    line->SetText("");
    GUI::CopyToClipboard("h\xC3\xA9st 10.0.0.1:80\xFF" + std::string(70, 'b'));
    line->Paste();
    EXPECT_EQ(line->Text(), "hst10.0.0.180" + std::string(64 - 13, 'b'));
    browser->SendCommand(Opt::eIPListBrowser::kAdd, browser);
    EXPECT_EQ(Value(browser), "hst10.0.0.180" + std::string(64 - 13, 'b'));
}

TEST(AddressValidator, LettersDigitsAndDotsOfASCIIOnly)
{
    Opt::eInputIpValidator& v = Opt::IpValidator();
    // The ends of each accepted range, where a comparison that is off by one would show.
    for (char c : std::string("azAZ09."))
        EXPECT_TRUE(v.Accept(c)) << c;
    for (char c : std::string(" :/-_@\t<>"))
        EXPECT_FALSE(v.Accept(c)) << c;
    // Where char is signed this byte is negative, so the validator has to cope with values below
    // zero as well as with letters outside ASCII.
    EXPECT_FALSE(v.Accept(char(0xE9))) << "a letter of the code page, not ASCII";
    EXPECT_EQ(v.MaxLength(), 64);
}

// --- Mods page

class ModsPage : public OptionsWindow
{
protected:
    // Mods are looked up relative to the current folder, so it is switched to the data folder
    // before they are loaded. What an earlier test loaded is released first, and the option is
    // installed once the mods are known.
    void SetUp() override
    {
        OptionsWindow::SetUp();
        m_folder = std::filesystem::current_path();
        std::filesystem::current_path(TARRINE_SOURCE_DIR "/data");
        Mod::ReleaseMods();
        Mod::LoadMods();
        User::InstallModsOption();
    }
    // Undoes SetUp in reverse: the option goes before the mods, then the old folder is restored,
    // and the profile is shut down last by the base class.
    void TearDown() override
    {
        User::RemoveModsOption();
        Mod::ReleaseMods();
        std::filesystem::current_path(m_folder);
        OptionsWindow::TearDown();
    }
    // Opens the window as well, so the page belongs to that window and is of no use once it has
    // been cancelled or applied.
    Opt::eOptionsMods* Page()
    {
        Opt::eDP_Options* window = Open();
        return window ? static_cast<Opt::eOptionsMods*>(window->FindSubPage("options_mods")) : nullptr;
    }
    static std::vector<std::string> Rows(const eListbox* list)
    {
        std::vector<std::string> rows;
        for (const eListboxItem* row : list->Items())
            rows.push_back(row->Text());
        return rows;
    }
    std::filesystem::path m_folder;
};

TEST_F(ModsPage, MovesOrderTheSelectionAndCancelWritesNothing)
{
    Mod::GetModsOption()->Set({});
    Opt::eOptionsMods* page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Entries().size(), 2u) << "demo and uniforms";
    EXPECT_EQ(Rows(page->Installed()), (std::vector<std::string>{"demo v1", "uniforms v2"}));
    // Nothing is highlighted in either list at first, so neither button has a row to move.
    EXPECT_FALSE(page->RightButton()->IsEnabled());
    EXPECT_FALSE(page->LeftButton()->IsEnabled());

    // Uniforms first, then demo: the order of moving.
    page->Installed()->SetSelected(1);
    page->Move(true);
    EXPECT_EQ(page->Installed()->Selected(), 0) << "the new last row";
    page->Move(true);
    EXPECT_EQ(page->Installed()->GetItem(-1), nullptr) << "moving the only row leaves no highlight";
    EXPECT_EQ(Rows(page->Selected()), (std::vector<std::string>{"uniforms v2", "demo v1"}));
    EXPECT_TRUE(User::ModsChanged);
    // Back and right again: the one moved last comes last, whatever its place on disk.
    page->Selected()->SetSelected(0);
    page->Move(false);
    page->Installed()->SetSelected(0);
    page->Move(true);
    EXPECT_EQ(Rows(page->Selected()), (std::vector<std::string>{"demo v1", "uniforms v2"}));
    // The second round starts from demo, uniforms. Taking demo off and putting it back on gives
    // uniforms, demo, so the result follows the last move and not a fixed order of the two.
    page->Selected()->SetSelected(0);
    page->Move(false);
    page->Installed()->SetSelected(0);
    page->Move(true);
    EXPECT_EQ(Rows(page->Selected()), (std::vector<std::string>{"uniforms v2", "demo v1"}));

    Command(Window(), Opt::eDP_Options::kCancel);
    RunFor(20);
    EXPECT_EQ(ReadFile(ProfileFile("options")).find("uniforms"), std::string::npos);
    // The moves stayed within the page: the option itself is still empty, so only an apply hands
    // the selection over.
    EXPECT_TRUE(Mod::GetModsOption()->Get().empty());

    // A saved selection comes back in installed order.
    Mod::GetModsOption()->Set({"uniforms:2", "demo:1"});
    page = Page();
    ASSERT_NE(page, nullptr);
    // The option names uniforms first, but the page lists demo first. An entry is a name and a
    // level, so "uniforms:2" is the row shown as "uniforms v2".
    EXPECT_EQ(Rows(page->Selected()), (std::vector<std::string>{"demo v1", "uniforms v2"}));
    // A level that no longer matches is not selected.
    Command(Window(), Opt::eDP_Options::kCancel);
    RunFor(20);
    Mod::GetModsOption()->Set({"uniforms:1"});
    page = Page();
    ASSERT_NE(page, nullptr);
    // The installed uniforms has level 2, so the stored "uniforms:1" matches no entry although the
    // name is right.
    EXPECT_TRUE(Rows(page->Selected()).empty());
    // A level of 0 is left out of the row's text, which the ModsApply tests below depend on when
    // they look up rows by bare name.
    EXPECT_EQ(Opt::eOptionsMods::RowText("plain", 0), "plain");
    EXPECT_EQ(Opt::eOptionsMods::RowText("three", 3), "three v3");
}

// Applying a selection on a scratch game folder of two mods: the option
// keeps the order of moving, the profile is saved, the tree is remounted
// with the chosen mods and the window comes back.
class ModsApply : public OptionsWindow
{
protected:
    void SetUp() override
    {
        OptionsWindow::SetUp();
        namespace fs = std::filesystem;
        m_folder = fs::current_path();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A random number and the test's name make the folder unique, so that test runs going on
        // at the same time do not share it.
        m_game = fs::temp_directory_path() /
                 ("velmorand-mods-" + std::to_string(std::random_device()()) + "-" + info->name());
        fs::remove_all(m_game);
        fs::create_directories(m_game);
        // Links to the shipped resources instead of copying them, so the scratch game has the full
        // tree below its mods at no cost.
        fs::create_directory_symlink(fs::path(TARRINE_SOURCE_DIR) / "data/resource", m_game / "resource");
        // Each mod brings a single file under its own name, and the presence of that file in the
        // mounted tree tells whether the mod is on. The info gives no level, so the mods count as
        // level 0.
        for (const char* name : {"alpha", "beta"}) {
            const fs::path mod = m_game / "mods" / name;
            fs::create_directories(mod / "resource/set/probe");
            std::ofstream(mod / "mod.info") << "{mod\n\t{Name \"" << name << "\"}\n\t{Desc \"A scratch mod.\"}\n}\n";
            std::ofstream(mod / "resource/set/probe" / (std::string(name) + ".set")) << "{probe}\n";
        }
        fs::current_path(m_game);
        Mod::ReleaseMods();
        Mod::LoadMods();
        User::InstallModsOption();
        Mod::GetModsOption()->Set({});
    }
    void TearDown() override
    {
        User::RemoveModsOption();
        Mod::ReleaseMods();
        // The scratch folder is left before it is deleted, as a process should not sit in a folder
        // that is being removed.
        std::filesystem::current_path(m_folder);
        OptionsWindow::TearDown();
        // Comes last, when nothing uses the scratch tree any more. The link to the shipped
        // resources is removed as a link; remove_all does not follow it into the source tree.
        std::filesystem::remove_all(m_game);
    }
    Opt::eOptionsMods* Page()
    {
        Opt::eDP_Options* window = Open();
        return window ? static_cast<Opt::eOptionsMods*>(window->FindSubPage("options_mods")) : nullptr;
    }
    // Highlights the mod's row in the list and moves it across.
    static void Move(Opt::eOptionsMods* page, const char* name, bool toSelected)
    {
        // The source list depends on the direction. Rows are matched by their whole text, which
        // equals the bare name only because these mods have level 0. The name has to be in that
        // list, since the move acts on whatever row is highlighted.
        eListbox* list = toSelected ? page->Installed() : page->Selected();
        for (int32_t i = 0; i < list->ItemCount(); ++i)
            if (list->GetItem(i)->Text() == name)
                list->SetSelected(i);
        page->Move(toSelected);
    }
    std::filesystem::path m_folder, m_game;
};

TEST_F(ModsApply, TheSelectionIsSavedInOrderAndTheTreeRemounted)
{
    Opt::eOptionsMods* page = Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Entries().size(), 2u);
    // Checked before anything is applied, so that finding the file later proves the remount and
    // not something left from before.
    EXPECT_FALSE(IO::Repository::Exists("/set/probe/alpha.set"));
    Move(page, "beta", true);
    Move(page, "alpha", true);
    Opt::eDP_Options* window = Window();
    Command(window, Opt::eDP_Options::kApply);
    RunFor(20);
    // Beta was moved first and stays first, although alpha comes first by name. The file is
    // checked for the same order below, by the positions of the two entries.
    EXPECT_EQ(Mod::GetModsOption()->Get(), (std::vector<std::string>{"beta:0", "alpha:0"}));
    const std::string saved = ReadFile(ProfileFile("options"));
    ASSERT_NE(saved.find("beta:0"), std::string::npos);
    EXPECT_LT(saved.find("beta:0"), saved.find("alpha:0")) << saved;
    EXPECT_TRUE(IO::Repository::Exists("/set/probe/alpha.set"));
    EXPECT_TRUE(IO::Repository::Exists("/set/probe/beta.set"));
    // The shipped tree is still under the mods.
    EXPECT_TRUE(IO::Repository::Exists("/interface/pages/options/bkg.tga") ||
                IO::Repository::Exists("/interface/text/options/mods.lng"));
    Opt::eDP_Options* reopened = Window();
    ASSERT_NE(reopened, nullptr);
    EXPECT_NE(reopened, window);
    // The page is fetched again because the earlier one belonged to the window that the apply
    // closed.
    page = static_cast<Opt::eOptionsMods*>(reopened->FindSubPage("options_mods"));
    ASSERT_NE(page, nullptr);
    std::vector<std::string> rows;
    for (const eListboxItem* row : page->Selected()->Items())
        rows.push_back(row->Text());
    // Only the number is compared, since a reopened page lists a saved selection in installed
    // order and not in the order of moving.
    EXPECT_EQ(rows.size(), 2u);

    // Taking one back off unmounts it.
    Move(page, "alpha", false);
    Command(reopened, Opt::eDP_Options::kApply);
    RunFor(20);
    EXPECT_EQ(Mod::GetModsOption()->Get(), (std::vector<std::string>{"beta:0"}));
    // The remount has to drop what is no longer chosen and not merely add to the tree, while
    // beta's file stays reachable.
    EXPECT_FALSE(IO::Repository::Exists("/set/probe/alpha.set"));
    EXPECT_TRUE(IO::Repository::Exists("/set/probe/beta.set"));
    ASSERT_NE(Window(), nullptr);
}

} // namespace
