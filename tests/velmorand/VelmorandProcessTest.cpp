// Starts the built game as a child process in a temporary game folder with a
// temporary user folder, headless, and checks what it leaves behind.
#include "app/velmorand/eAppMain.h"
#include "io/eIOStreamFile.h"
#include "io/ePackWriter.h"
#include "render/images/eImage.h"
#include "tests/io/IOTestSupport.h"
#include "ChildProcess.h"
#include "VirtualDisplay.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <memory>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class GameProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestSupport::ScratchFolder("game_process").string();
        mkdir((m_root + "/game").c_str(), 0755);
        mkdir((m_root + "/docs").c_str(), 0755);
        // The shipped resource tree: start-up reads its registry, texts and scripts.
        ASSERT_EQ(std::system(("cp -r '" TARRINE_SOURCE_DIR "/data/resource' '" + m_root + "/game/'").c_str()), 0);
    }
    void TearDown() override
    {
        // Whatever a failed assertion left running goes first, with its group.
        m_children.clear();
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    pid_t Start(const std::string& stderrName, const std::vector<std::string>& args = {},
                const std::vector<std::pair<std::string, std::string>>& environment = {})
    {
        const pid_t parent = getpid();
        // Blocked across the fork, so the child has it blocked from its first instruction.
        sigset_t quit, mask;
        sigemptyset(&quit);
        sigaddset(&quit, SIGTERM);
        if (m_blockQuitSignals)
            pthread_sigmask(SIG_BLOCK, &quit, &mask);
        auto child = std::make_unique<TestSupport::ChildProcess>();
        const bool started = child->Start([&] {
            if (chdir((m_root + "/game").c_str()) != 0)
                _exit(126);
            setenv("HOME", m_root.c_str(), 1);
            setenv("XDG_DOCUMENTS_DIR", (m_root + "/docs").c_str(), 1);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            // Run as a plain user, for whom file permissions hold.
            if (m_unprivileged && geteuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(125);
            TestSupport::ChildProcess::DieWithParent(parent);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            const int err = open((m_root + "/" + stderrName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            std::vector<char*> argv{const_cast<char*>(VELMORAND_EXE)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(VELMORAND_EXE, argv.data());
            _exit(127);
        });
        if (m_blockQuitSignals)
            pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        EXPECT_TRUE(started) << "fork";
        m_children.push_back(std::move(child));
        return m_children.back()->Pid();
    }

    TestSupport::ChildProcess& Child(pid_t pid)
    {
        for (const auto& child : m_children)
            if (child->Started() && child->Pid() == pid)
                return *child;
        static TestSupport::ChildProcess none;
        ADD_FAILURE() << "no running child " << pid;
        return none;
    }

    bool Running(pid_t pid) { return Child(pid).Running(); }

    // A virtual X server of this test (never reset, so the game's connections
    // stay its own); the display's name, empty when there is no Xvfb.
    std::string StartDisplay() { return m_display.Start(); }

    std::string LogPath() const { return m_root + "/docs/My Games/Velmorand/log/game.log"; }

    // On a loaded machine (the suite runs side by side with builds) a start
    // and its orderly end take many times their usual seconds; a test that
    // passes never waits a deadline out.
    static constexpr std::chrono::seconds kDeadline{60};

    bool WaitForLog(const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        do {
            if (IOTest::ReadText(LogPath()).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    // The exit code, or -1 when the process did not end in time (it is then killed).
    int WaitExit(pid_t pid) { return Child(pid).Wait(kDeadline); }

    // Warnings name their source file; none may come from the renderer or the graphics layer.
    // One setting of the shipped default profile, as a player would have changed it.
    void ReplaceDefaultOption(const std::string& from, const std::string& to)
    {
        const std::string options = m_root + "/game/resource/interface/profiles/default/options.set";
        std::string text = IOTest::ReadText(options);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, from.size(), to);
        std::ofstream(options, std::ios::binary) << text;
    }

    static void ExpectNoRendererWarning(const std::string& log)
    {
        std::vector<std::string> sources;
        for (const char* folder : {"/src/render", "/platform/gfx"})
            for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(TARRINE_SOURCE_DIR) + folder))
                if (entry.path().extension() == ".cpp")
                    sources.push_back(" (" + entry.path().filename().string() + ", ");
        ASSERT_FALSE(sources.empty());
        for (const std::string& source : sources)
            EXPECT_EQ(log.find(source), std::string::npos) << source << "\n" << log;
        for (const char* message : {"OpenGL: ", "shader does not compile", "render target combination", "Render: "})
            EXPECT_EQ(log.find(message), std::string::npos) << message << "\n" << log;
    }

    // Lets a game started as the superuser be refused what a player would be.
    void RunUnprivileged()
    {
        m_unprivileged = true;
        // The scratch folder lies in this process's private folder: the
        // unprivileged game must be able to pass through every folder above.
        namespace fs = std::filesystem;
        for (fs::path folder = fs::path(m_root).parent_path(); folder.has_relative_path(); folder = folder.parent_path())
            if ((fs::status(folder).permissions() & fs::perms::others_exec) == fs::perms::none)
                fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
        std::filesystem::permissions(m_root, std::filesystem::perms::all);
        std::filesystem::permissions(m_root + "/docs", std::filesystem::perms::all);
    }

    // The shipped demo mission, started from the command line past the menus.
    inline static const std::vector<std::string> kDemo{"-mission", "single/demo/demo:demo"};
    static constexpr uid_t kNobody = 65534;
    std::string m_root;
    std::vector<std::unique_ptr<TestSupport::ChildProcess>> m_children;
    TestSupport::VirtualDisplay m_display;
    bool m_unprivileged = false;
    // The game starts with SIGTERM blocked: one sent at once waits for the game.
    bool m_blockQuitSignals = false;
};
} // namespace

TEST_F(GameProcess, LogsTheHeapLineAndQuitsInOrderOnSignals)
{
    for (int signal : {SIGTERM, SIGINT}) {
        // The last run's heap line would send the signal before this game
        // has its handlers.
        std::filesystem::remove(LogPath());
        const pid_t game = Start("stderr.txt");
        ASSERT_TRUE(WaitForLog("Enabling Low Fragmentation Heap failed\r\n")) << IOTest::ReadText(LogPath());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(game, signal);
        EXPECT_EQ(WaitExit(game), 0) << "signal " << signal;
    }
}

// The frame the game saved at its end (VELMORAND_LAST_FRAME), as 0xRRGGBB pixels.
struct eSavedFrame
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu; }
};

eSavedFrame ReadSavedFrame(const std::string& path)
{
    eSavedFrame frame;
    if (!std::filesystem::exists(path))
        return frame;
    // The codecs of this process only while it reads (the start-up table registers them in the game).
    struct eCodecs
    {
        eCodecs() { Bitmap::RegisterImageCodecs(); }
        ~eCodecs() { Bitmap::ReleaseImageCodecs(); }
    } codecs;
    auto stream = std::make_unique<IO::eFileStream>(path, uint16_t(IO::STREAM_READ));
    std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImageStream(std::move(stream), path);
    frame.width = image->GetSize().x;
    frame.height = image->GetSize().y;
    frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
    ePixelBuffer target;
    target.data = reinterpret_cast<uint8_t*>(frame.pixels.data());
    target.pitch = frame.width * 4;
    target.width = frame.width;
    target.height = frame.height;
    image->LoadToSurface(target, eIntRect{0, 0, frame.width, frame.height});
    return frame;
}

bool NearColour(uint32_t pixel, uint32_t colour, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int(pixel >> shift & 0xFF) - int(colour >> shift & 0xFF)) > tolerance)
            return false;
    return true;
}

int Brightness(uint32_t pixel)
{
    return int(pixel >> 16 & 0xFF) + int(pixel >> 8 & 0xFF) + int(pixel & 0xFF);
}

// SIGTERM and SIGINT end the game as the window's close does: the shutdown
// manager draws its wait box over the darkened screen once, and the game
// ends with exit code 0 with that box in its last frame.
TEST_F(GameProcess, ASignalEndsTheGameThroughTheWaitBoxWithExitCodeZero)
{
    // The outer line of the "window2" frame's border pictures.
    constexpr uint32_t kFrameLine = 0xc8a860;
    for (int signal : {SIGTERM, SIGINT}) {
        std::filesystem::remove(LogPath());
        const std::string shot = m_root + "/docs/My Games/Velmorand/screenshots/last.png";
        std::filesystem::remove(shot);
        const pid_t game = Start("wait_box.txt", kDemo, {{"VELMORAND_LAST_FRAME", "last.png"}});
        // The battle is up and the game turns its main loop.
        ASSERT_TRUE(WaitForLog("Play begins: single/demo/demo:demo")) << IOTest::ReadText(LogPath());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(Running(game));
        kill(game, signal);
        ASSERT_EQ(WaitExit(game), 0) << "signal " << signal << "\n" << IOTest::ReadText(m_root + "/wait_box.txt");
        const std::string log = IOTest::ReadText(LogPath());
        EXPECT_EQ(log.find("Exit failed"), std::string::npos) << log;
        EXPECT_EQ(log.find("The last frame could not be saved"), std::string::npos) << log;

        const eSavedFrame frame = ReadSavedFrame(shot);
        ASSERT_EQ(frame.width, 1024) << "signal " << signal << ": no last frame\n" << log;
        ASSERT_EQ(frame.height, 768);
        // The box stands centred: along the middle row its border's outer
        // lines are the first and last pixels of the line's colour.
        const int middle = frame.height / 2;
        int left = -1, right = -1;
        for (int x = 0; x < frame.width; ++x)
            if (NearColour(frame.At(x, middle), kFrameLine, 12)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        ASSERT_GE(left, 0) << "signal " << signal << ": no wait box on the middle row";
        EXPECT_NEAR(left + right, frame.width - 1, 1) << left << " " << right;
        EXPECT_GE(right - left + 1, 320 + 2 * 4) << "the box's 320-pixel client and its borders";
        // Its left border's line runs from the top border to the bottom one.
        int top = middle, bottom = middle;
        while (top > 0 && NearColour(frame.At(left, top - 1), kFrameLine, 12))
            --top;
        while (bottom + 1 < frame.height && NearColour(frame.At(left, bottom + 1), kFrameLine, 12))
            ++bottom;
        EXPECT_NEAR(top + bottom, frame.height - 1, 9) << top << " " << bottom;
        EXPECT_GE(bottom - top + 1, 56 + 60) << "the header and the text's room";
        // Inside, the title and the text in light glyphs.
        int glyphs = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left + 4; x < right - 4; ++x)
                glyphs += Brightness(frame.At(x, y)) > 400;
        EXPECT_GT(glyphs, 40) << "signal " << signal << ": the title and the text";
    }
}

TEST_F(GameProcess, TheHeadlessGraphicsDeviceStartsAndReportsItsVideoMemory)
{
    const pid_t game = Start("stderr.txt");
    ASSERT_TRUE(WaitForLog("Local video memory detected: ")) << IOTest::ReadText(LogPath());
    const std::string log = IOTest::ReadText(LogPath());
    const size_t reported = log.find("Total video memory reported: ");
    ASSERT_NE(reported, std::string::npos) << log;
    EXPECT_LT(reported, log.find("Local video memory detected: "));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0);
}

// On a display (a virtual X server): the splash, the window's GL context, frames after the splash.
TEST_F(GameProcess, OnADisplayTheWindowDrawsAfterTheSplashAndQuitsInOrder)
{
    const std::string display = StartDisplay();
    if (display.empty())
        GTEST_SKIP() << "no Xvfb to give the game a display";
    const pid_t game = Start("stderr.txt", {}, {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}});
    ASSERT_TRUE(WaitForLog("Local video memory detected: ")) << IOTest::ReadText(m_root + "/stderr.txt");
    // The splash stays 5 seconds; the window then takes over and draws its frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(7000));
    ASSERT_TRUE(Running(game)) << IOTest::ReadText(m_root + "/stderr.txt");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/stderr.txt");
}

// SIGTERM at every stage of the start, with and without a display: each run
// ends with exit code 0 after the store client's orderly end. The game starts
// with SIGTERM blocked, as before its first instruction nothing could take
// it: one sent that early waits for the game, any later one arrives at once.
TEST_F(GameProcess, AQuitAtAnyMomentOfTheStartEndsInOrder)
{
    const std::string display = StartDisplay();
    struct Case
    {
        bool onDisplay;
        const char* moment; // a log line to wait for; "": from the start
        int delayMs;
    } cases[] = {
        {false, "", 0},
        {false, "", 150},
        {true, "", 0},
        {true, "", 40},  // the desktop check, the splash's start
        {true, "", 120},
        {true, "", 300},
        {true, "Local video memory detected: ", 0}, // while the splash is held
        {true, "Render pipeline: ", 0},             // right after the first frame
    };
    const std::string stats = m_root + "/docs/My Games/Velmorand/store/stats.txt";
    m_blockQuitSignals = true;
    for (const Case& c : cases) {
        if (c.onDisplay && display.empty())
            continue; // no Xvfb: the headless cases still run
        std::filesystem::remove(stats);
        std::filesystem::remove(LogPath());
        std::vector<std::pair<std::string, std::string>> environment;
        if (c.onDisplay)
            environment = {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}};
        const pid_t game = Start("quit.txt", {}, environment);
        const std::string what = std::string(c.onDisplay ? "display, " : "headless, ") + "\"" + c.moment + "\" +" +
                                 std::to_string(c.delayMs) + " ms";
        if (*c.moment) {
            ASSERT_TRUE(WaitForLog(c.moment)) << what << "\n" << IOTest::ReadText(m_root + "/quit.txt");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        kill(game, SIGTERM);
        EXPECT_EQ(WaitExit(game), 0) << what << "\n" << IOTest::ReadText(m_root + "/quit.txt");
        EXPECT_TRUE(std::filesystem::exists(stats)) << what << "\n" << IOTest::ReadText(LogPath());
    }
}

TEST_F(GameProcess, AGraphicsDeviceThatCannotStartEndsWithTheReasonAndExitCodeTwo)
{
    // Without its rasteriser Mesa's EGL cannot open the surfaceless display.
    const pid_t game = Start("stderr.txt", {}, {{"LIBGL_DRIVERS_PATH", m_root + "/no-drivers"}});
    EXPECT_EQ(WaitExit(game), 2);
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("Cannot create Direct3D 9.0b object\r\nEGL surfaceless display cannot be initialised"),
              std::string::npos)
        << log;
}

TEST_F(GameProcess, SecondStartEndsSilentlyWhileTheFirstRuns)
{
    const pid_t first = Start("first.txt");
    ASSERT_TRUE(WaitForLog("Enabling Low Fragmentation Heap failed"));
    const pid_t second = Start("second.txt");
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_EQ(IOTest::ReadText(m_root + "/second.txt"), "");
    // The first one was asked to come forward and goes on running.
    EXPECT_EQ(kill(first, 0), 0);
    EXPECT_TRUE(Running(first));
    kill(first, SIGTERM);
    EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(GameProcess, AReadOnlyLockFileStillKeepsASecondStartOut)
{
    namespace fs = std::filesystem;
    const std::string user = m_root + "/docs/My Games/Velmorand";
    fs::create_directories(user);
    std::ofstream(user + "/VorliskInstance") << std::string(256, '\0');
    fs::permissions(m_root + "/docs/My Games", fs::perms::all);
    fs::permissions(user, fs::perms::all);
    fs::permissions(user + "/VorliskInstance", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    RunUnprivileged();
    const pid_t first = Start("first.txt", {"-first"});
    // The first logs its command line only once its engine starts, well after
    // it took the lock: waiting for it here keeps a slow first start from
    // looking like a log the second one emptied.
    ASSERT_TRUE(WaitForLog(" -first\r\n")) << IOTest::ReadText(m_root + "/first.txt");
    const pid_t second = Start("second.txt", {"-second"});
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_EQ(IOTest::ReadText(m_root + "/second.txt"), "");
    // A second start that got in would have begun the log anew with its own line.
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find(" -first\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("-second"), std::string::npos) << log;
    kill(first, SIGTERM);
    EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(GameProcess, CrashEndsWithTheReportAndExitCodeOne)
{
    const pid_t game = Start("crash.txt");
    // The crash handler is installed after the heap line; the version lines
    // come after it, so the signal cannot find the default action.
    ASSERT_TRUE(WaitForLog("Product: Velmorand - v1.75.")) << IOTest::ReadText(m_root + "/crash.txt");
    // A signal sent to the process goes to any thread that takes it, and the
    // report names the debug stack of the thread that crashed: send it to the
    // main thread, whose id is the process's.
    syscall(SYS_tgkill, game, game, SIGSEGV);
    EXPECT_EQ(WaitExit(game), 1);
    const std::string report = IOTest::ReadText(m_root + "/crash.txt");
    EXPECT_NE(report.find("Program will be terminated.\neip="), std::string::npos) << report;
    EXPECT_NE(report.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos) << report;
    EXPECT_NE(report.find(" main\n"), std::string::npos) << report;
}

TEST_F(GameProcess, StartupScriptQuitEndsWithZeroAfterTheVersionLines)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "' quit at once\r\nq\r\n";
    const pid_t game = Start("quit.txt");
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/quit.txt");
    const std::string log = IOTest::ReadText(LogPath());
    const size_t heap = log.find("Enabling Low Fragmentation Heap failed\r\n(this system has no such heap: its own "
                                 "allocator is used, and nothing is wrong)\r\n");
    const size_t product = log.find("Product: Velmorand - v1.75.");
    const size_t build = log.find("Build: ");
    ASSERT_NE(heap, std::string::npos) << log;
    ASSERT_NE(product, std::string::npos) << log;
    ASSERT_NE(build, std::string::npos) << log;
    EXPECT_LT(heap, product);
    EXPECT_LT(product, build);
    // The store client was started and shut down in order: it saved its stats.
    EXPECT_TRUE(std::ifstream(m_root + "/docs/My Games/Velmorand/store/stats.txt").good());
}

TEST_F(GameProcess, CommandLineIsLoggedAndAStrayLeadingTokenWarned)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "q\r\n";
    const pid_t game = Start("args.txt", {"stray", "-map", "a", "b"});
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/args.txt");
    const std::string log = IOTest::ReadText(LogPath());
    const size_t line = log.find("\" stray -map a b\r\n");
    const size_t warning = log.find("Wrong command line parameter \"stray\"");
    const size_t product = log.find("Product: ");
    ASSERT_NE(line, std::string::npos) << log;
    ASSERT_NE(warning, std::string::npos) << log;
    EXPECT_LT(line, warning);
    EXPECT_LT(warning, product);
    EXPECT_EQ(log.find("Wrong command line parameter \"a\""), std::string::npos) << log;
}

TEST_F(GameProcess, BrokenRegistryIsAFatalErrorNamingTheFile)
{
    std::ofstream(m_root + "/game/resource/set/registry.reg") << "{registry {camera ";
    const pid_t game = Start("fatal.txt");
    EXPECT_EQ(WaitExit(game), 2);
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("***************** Exception *****************"), std::string::npos) << log;
    EXPECT_NE(log.find("/set/registry.reg"), std::string::npos) << log;
}

TEST_F(GameProcess, UnknownCameraInTheRegistryIsFatal)
{
    std::ofstream(m_root + "/game/resource/set/registry.reg") << "{registry {camera {perspective} {fisheye}}}";
    const pid_t game = Start("camera.txt");
    EXPECT_EQ(WaitExit(game), 2);
    EXPECT_NE(IOTest::ReadText(LogPath()).find("unknown camera - fisheye"), std::string::npos) << IOTest::ReadText(LogPath());
}

TEST_F(GameProcess, TheFirstStartCreatesAProfileThatTheNextStartFindsThroughTheLastUser)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "q\r\n";
    const std::string profiles = m_root + "/docs/My Games/Velmorand/profiles/";
    EXPECT_EQ(WaitExit(Start("first.txt")), 0) << IOTest::ReadText(m_root + "/first.txt");
    std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("Profile \"Player\" created\r\n"), std::string::npos) << log;
    EXPECT_EQ(IOTest::ReadText(profiles + "lastuser"), "\"Player\"\r\n");
    for (const char* file : {"options.set", "keys.set", "settings.set", "game_progress.set"})
        EXPECT_TRUE(std::ifstream(profiles + "player/" + file).good()) << file;
    EXPECT_NE(IOTest::ReadText(profiles + "player/keys.set").find("common/toggle_map"), std::string::npos)
        << "the default profile's bindings";

    EXPECT_EQ(WaitExit(Start("second.txt")), 0) << IOTest::ReadText(m_root + "/second.txt");
    log = IOTest::ReadText(LogPath());
    EXPECT_EQ(log.find("created"), std::string::npos) << log;
    EXPECT_NE(log.find("Profile \"Player\" is current\r\n"), std::string::npos) << log;
}

// A huge options file of unknown blocks: its warning is said a few times,
// and a quit during its reading cuts the reading short; the file is kept.
TEST_F(GameProcess, AQuitWhileAHugeOptionsFileIsReadEndsTheGameAndKeepsTheFile)
{
    const std::string profiles = m_root + "/docs/My Games/Velmorand/profiles/";
    std::filesystem::create_directories(profiles + "player");
    std::ofstream(profiles + "player/keys.set") << "{keys}";
    std::string options = "{options\n";
    for (int i = 0; i < 3000000; ++i)
        options += "{a}\n";
    options += "}\n";
    std::ofstream(profiles + "player/options.set", std::ios::binary) << options;
    std::ofstream(profiles + "lastuser") << "\"player\"";
    const pid_t game = Start("huge.txt");
    ASSERT_TRUE(WaitForLog("Property \"a/\" is obsolete")) << IOTest::ReadText(LogPath());
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/huge.txt");
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("was read only in part: the game is quitting"), std::string::npos) << log.substr(0, 4000);
    size_t said = 0;
    for (size_t at = log.find("Property \"a/\" is obsolete ("); at != std::string::npos;
         at = log.find("Property \"a/\" is obsolete (", at + 1))
        ++said;
    EXPECT_LE(said, 20u);
    EXPECT_EQ(IOTest::ReadText(profiles + "player/options.set"), options);
}

// No user folder can be made: without a log, each file the game cannot make
// is said once on stderr, with the system's reason.
TEST_F(GameProcess, WithoutAUserFolderEachFileThatCannotBeMadeIsSaidOnceWithItsReason)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "q\r\n";
    RunUnprivileged();
    // The folders are there but the player may write none of them.
    const std::string user = m_root + "/docs/My Games/Velmorand/";
    std::filesystem::create_directories(user + "profiles");
    for (const std::string& folder : {m_root + "/docs", m_root + "/docs/My Games", user, user + "profiles"})
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
    const pid_t game = Start("nofolder.txt");
    EXPECT_EQ(WaitExit(game), 0);
    const std::string err = IOTest::ReadText(m_root + "/nofolder.txt");
    const std::string line = "Error creating filestream: " + user + "profiles/lastuser (Permission denied)\n";
    const size_t first = err.find(line);
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find(line, first + 1), std::string::npos) << "said once\n" << err;
}

TEST_F(GameProcess, AModEnabledInTheProfileIsAppliedAtStart)
{
    ASSERT_EQ(std::system(("cp -r '" TARRINE_SOURCE_DIR "/data/mods' '" + m_root + "/game/'").c_str()), 0);
    const std::string profiles = m_root + "/docs/My Games/Velmorand/profiles/";
    std::filesystem::create_directories(profiles + "modder");
    std::ofstream(profiles + "modder/keys.set") << "{keys}";
    std::ofstream(profiles + "modder/options.set") << "{options {mods \"demo:1\"}}";
    std::ofstream(profiles + "lastuser") << "\"modder\"";
    // The start page applies them once the intro has played, on its way into the menus.
    const pid_t game = Start("mods.txt");
    ASSERT_TRUE(WaitForLog("Mods applied:\r\n  demo:1\r\n")) << IOTest::ReadText(LogPath());
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/mods.txt");
    const std::string log = IOTest::ReadText(LogPath());
    // The shipped uniforms mod is loaded beside it, not applied.
    EXPECT_NE(log.find("Mods loaded:\r\n  demo:1 +\r\n  uniforms:2 \r\nMods applied:\r\n  demo:1\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Profile \"modder\" is current"), std::string::npos) << log;
}

TEST_F(GameProcess, DrawsItsFramesThroughThePipelineWithoutARendererWarning)
{
    // The console acts on the running game's layers too.
    std::ofstream(m_root + "/game/resource/at/startup.at", std::ios::app) << "r_layer hide \"debug\"\r\nr_layer \"debug\"\r\n";
    const pid_t game = Start("frames.txt");
    ASSERT_TRUE(WaitForLog("Render pipeline: 25 layers")) << IOTest::ReadText(LogPath());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/frames.txt");
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("\n0\r\n"), std::string::npos) << log; // r_layer "debug": hidden
    ExpectNoRendererWarning(log);
    // The device's start made the compiled-shader cache for the shipped sources.
    EXPECT_TRUE(std::filesystem::exists(m_root + "/docs/My Games/Velmorand/shader_cache/$crc$"));
    EXPECT_NE(log.find("Invalidating shader cache"), std::string::npos) << log;
}

TEST_F(GameProcess, ReadsTheShippedTexturePresetsOnceTheDeviceIsMadeAndTakesTheProfilesDetail)
{
    ReplaceDefaultOption("{detail \"detail_low\"}", "{detail \"detail_medium\"}");
    if (HasFatalFailure())
        return;
    const pid_t game = Start("detail.txt");
    ASSERT_TRUE(WaitForLog("Texture quality preset: detail_medium")) << IOTest::ReadText(LogPath());
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/detail.txt");
    const std::string log = IOTest::ReadText(LogPath());
    const size_t device = log.find("Local video memory detected");
    const size_t presets = log.find("bytes of video memory: detail_low detail_medium detail_high");
    ASSERT_NE(presets, std::string::npos) << log;
    EXPECT_LT(device, presets) << log;
    ExpectNoRendererWarning(log);
}

TEST_F(GameProcess, WithBloomOnItDrawsItsFramesWithoutARendererWarning)
{
    // The player's bloom strength: every frame goes through the bloom's passes.
    ReplaceDefaultOption("{bloom 0}", "{bloom 0.3}");
    if (HasFatalFailure())
        return;
    const pid_t game = Start("bloom.txt");
    ASSERT_TRUE(WaitForLog("Render pipeline: 25 layers")) << IOTest::ReadText(LogPath());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/bloom.txt");
    ExpectNoRendererWarning(IOTest::ReadText(LogPath()));
}

TEST_F(GameProcess, WithFourSamplesItResetsOnCommandAndDrawsOn)
{
    ReplaceDefaultOption("{antialiasing none}", "{antialiasing 4x}");
    if (HasFatalFailure())
        return;
    std::ofstream(m_root + "/game/resource/at/startup.at", std::ios::app) << "r_reset\r\n";
    const pid_t game = Start("reset4x.txt");
    ASSERT_TRUE(WaitForLog("Render pipeline: 25 layers")) << IOTest::ReadText(LogPath());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(Running(game)) << IOTest::ReadText(LogPath());
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/reset4x.txt");
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_EQ(log.find("Antialiasing type"), std::string::npos) << "four samples are offered\n" << log;
    ExpectNoRendererWarning(log);
}

TEST_F(GameProcess, TheRenderTargetAtlasIsMadeWithTheDeviceAndStoredOnCommand)
{
    // The script runs once the device exists: the atlas is there to be written.
    std::ofstream(m_root + "/game/resource/at/startup.at", std::ios::app) << "r_storeRenderTarget\r\n";
    const pid_t game = Start("targets.txt");
    ASSERT_TRUE(WaitForLog("Render pipeline: 25 layers")) << IOTest::ReadText(LogPath());
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/targets.txt");
    const std::string file = m_root + "/game/rendertargetmanager.bmp";
    ASSERT_TRUE(std::filesystem::exists(file)) << IOTest::ReadText(LogPath());
    EXPECT_EQ(IOTest::ReadText(file).substr(0, 2), "BM");
}

TEST(DesktopCheck, MinimumIs1024By720At16Bits)
{
    struct Case
    {
        int width, height, bits;
        bool supported;
    } cases[] = {
        {1024, 720, 16, true}, {1023, 720, 16, false}, {1024, 719, 16, false},
        {1024, 720, 8, false}, {1920, 1080, 32, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Velmorand::IsDesktopSupported(c.width, c.height, c.bits), c.supported)
            << c.width << "x" << c.height << "x" << c.bits;
}

TEST_F(GameProcess, AnUnusableUserFolderIsSaidOnStderrOnceAndTheGameGoesOn)
{
    // A file where the documents folder should be: nothing can be made below it.
    std::filesystem::remove_all(m_root + "/docs");
    std::ofstream(m_root + "/docs") << "not a folder";
    std::ofstream(m_root + "/game/resource/at/startup.at") << "q\r\n";
    const pid_t game = Start("nofolder.txt");
    EXPECT_EQ(WaitExit(game), 0);
    EXPECT_EQ(IOTest::ReadText(m_root + "/nofolder.txt"),
              "Velmorand: cannot make the folder \"" + m_root +
                  "/docs/My Games/Velmorand/log/\": Not a directory; the game goes on without a log file\n");
}

TEST_F(GameProcess, APipeInTheResourceTreeIsSkippedAndStartUpGoesOn)
{
    ASSERT_EQ(mkfifo((m_root + "/game/resource/set/pipe.set").c_str(), 0600), 0);
    std::ofstream(m_root + "/game/resource/at/startup.at") << "q\r\n";
    const pid_t game = Start("pipe.txt");
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/pipe.txt");
    EXPECT_NE(IOTest::ReadText(LogPath()).find(
                  "Not mounted: \"resource/set/pipe.set\" is neither a regular file nor a folder"),
              std::string::npos)
        << IOTest::ReadText(LogPath());
}

TEST_F(GameProcess, ARegistryThatCannotBeReadIsReportedSoAndTheReportNamesTheGame)
{
    std::filesystem::permissions(m_root + "/game/resource/set/registry.reg", std::filesystem::perms::none);
    RunUnprivileged();
    const pid_t game = Start("unreadable.txt");
    EXPECT_EQ(WaitExit(game), 2);
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("File cannot be read - /set/registry.reg (resource/set/registry.reg): Permission denied"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Not SDL file!"), std::string::npos) << log;
    // Raised before the texts are read: the report names the game itself.
    EXPECT_NE(log.find("\r\nVelmorand - v1.75.0 - standard\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("product_name"), std::string::npos) << log;
}

TEST_F(GameProcess, APackOfRandomBytesIsReportedAsNoZipArchive)
{
    std::string bytes(4096, '\0');
    uint32_t seed = 7;
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    bytes[0] = 'x';
    std::ofstream(m_root + "/game/resource.pak", std::ios::binary) << bytes;
    unsetenv("VELMORAND_PACK_KEY");
    const pid_t game = Start("noise.txt");
    EXPECT_EQ(WaitExit(game), 2);
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("Cant open pak - resource.pak: not a zip archive, or an enciphered pack and no pack key is "
                       "set (VELMORAND_PACK_KEY)"),
              std::string::npos)
        << log;
}

TEST_F(GameProcess, ARegistryEntryTooLargeForATextIsRefusedBeforeItIsRead)
{
    // The pack's directory claims 1.5 GB for 1.6 MB that deflate could expand
    // that far: the game believes the directory, and must refuse the size
    // before it reads or holds anything. (A claim the data cannot reach is a
    // damaged entry, not a large one.)
    std::filesystem::remove(m_root + "/game/resource/set/registry.reg");
    const std::string pack = m_root + "/game/resource.pak";
    std::string noise(1600000, '\0');
    uint32_t seed = 11;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open(pack));
    writer.Add("set/registry.reg", noise);
    ASSERT_TRUE(writer.Close());
    std::string bytes = IOTest::ReadText(pack);
    const size_t directory = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(directory, std::string::npos);
    const uint32_t claimed = 1610612736u;
    for (int i = 0; i < 4; ++i)
        bytes[directory + 24 + i] = char(claimed >> (8 * i));
    std::ofstream(pack, std::ios::binary) << bytes;
    const pid_t game = Start("huge.txt");
    EXPECT_EQ(WaitExit(game), 2);
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("File too large - /set/registry.reg: 1610612736 bytes, a text file may have at most 268435456"),
              std::string::npos)
        << log;
}

TEST_F(GameProcess, ABadNameInAScriptLineIsThatLinesErrorAndTheGameGoesOn)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "exec \"../x\"\r\nq\r\n";
    const pid_t game = Start("badname.txt");
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/badname.txt");
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("1 > exec \"../x\""), std::string::npos) << log;
    EXPECT_NE(log.find("Bad resource name \"../x\": \".\" and \"..\" are not allowed ('/at/startup.at')"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}

TEST_F(GameProcess, AModWithANameBeyondAsciiLoads)
{
    const std::string folder = m_root + "/game/mods/\xC3\xBC";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/mod.info") << "{mod\n\t{Name \"\xC3\xBC\"}\n}\n";
    std::ofstream(m_root + "/game/resource/at/startup.at") << "s_mods\r\nq\r\n";
    const pid_t game = Start("mod.txt");
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(LogPath());
    EXPECT_EQ(IOTest::ReadText(LogPath()).find("Invalid mod name"), std::string::npos) << IOTest::ReadText(LogPath());
}

TEST_F(GameProcess, LoadsTheDemoMissionStepByStepBeginsPlayAndUnloadsItOnSigterm)
{
    const pid_t game = Start("stderr.txt", kDemo);
    ASSERT_TRUE(WaitForLog("Play begins: single/demo/demo:demo")) << IOTest::ReadText(LogPath());
    const std::string log = IOTest::ReadText(LogPath());
    size_t at = 0;
    for (const char* step :
         {"Mission: single/demo/demo:demo", "Reading the mission files", "Applying the map's changes", "Preparing the battlefield",
          "Loading the landscape", "Placing objects", "Deploying units", "Loading textures", "Grouping meshes",
          "Uploading to the graphics card", "Building the path network", "Finding cover", "Tidying up names",
          "Releasing unused resources", "Caching", "Preparing the interface", "Loading done",
          "Play begins: single/demo/demo:demo"}) {
        const size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << "\n" << log;
        at = found;
    }
    EXPECT_NE(log.find("Difficulty: easy"), std::string::npos) << "the player's game/difficulty\n" << log;
    // The shipped data loads cleanly: a warning made while a file is read
    // names that file, any other its source file.
    for (const char* source : {"(eSceneLoad, ", "(eSceneRegister, ", "(eScenePlayers, ", "(eGameEntity, ",
                               "(/map/demo/", "(/entity/"})
        EXPECT_EQ(log.find(source), std::string::npos) << source << "\n" << log;
    EXPECT_NE(log.find("Loading 100%: Preparing the interface"), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading 100%: Uploading"), std::string::npos) << "the last steps are still to come\n" << log;
    // Started from the command line, the briefing hands over at once: no video.
    EXPECT_TRUE(WaitForLog("Battle begins: single/demo/demo:demo")) << IOTest::ReadText(LogPath());
    EXPECT_EQ(IOTest::ReadText(LogPath()).find("Briefing video: "), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0);
    EXPECT_NE(IOTest::ReadText(LogPath()).find("Mission unloaded: single/demo/demo:demo", at), std::string::npos)
        << IOTest::ReadText(LogPath());
}

TEST_F(GameProcess, ADemoDefinitionNamingAnUnknownExtenderIsAFatalErrorNamingItsFile)
{
    // The copy's demo crate names a kind that nothing registers: the
    // definition is broken data, and the game says where.
    const std::string crate = m_root + "/game/resource/entity/demo/crate.def";
    std::string text = IOTest::ReadText(crate);
    ASSERT_NE(text.rfind('}'), std::string::npos);
    text.insert(text.rfind('}'), "  {Extender \"lantern\" {Colour 1 2 3}}\n");
    std::ofstream(crate, std::ios::binary | std::ios::trunc) << text;
    const pid_t game = Start("stderr.txt", kDemo);
    EXPECT_EQ(WaitExit(game), 2) << IOTest::ReadText(LogPath());
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("***************** Exception *****************"), std::string::npos) << log;
    EXPECT_NE(log.find("Extender not found: \"lantern\" in crate{raw}"), std::string::npos) << log;
    EXPECT_NE(log.find("file \"/entity/demo/crate.def\", line "), std::string::npos) << log;
    EXPECT_EQ(log.find("Play begins: single/demo/demo:demo"), std::string::npos) << log;
}

TEST_F(GameProcess, TheDemoCrateSaysItIsReadyAndTheReloadCommandReloadsTheInteractions)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "ed_reloadInteractions\r\n";
    const pid_t game = Start("stderr.txt", kDemo);
    ASSERT_TRUE(WaitForLog("crate: ready with supplies")) << IOTest::ReadText(LogPath());
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("interactions successfully reloaded"), std::string::npos) << log;
    // The shipped descriptions cover every prop of the shipped definitions.
    EXPECT_EQ(log.find("Unknown props"), std::string::npos) << log;
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0);
}

TEST_F(GameProcess, ABrokenEntitySetEndsTheGameNamingFileAndLine)
{
    const std::string set = m_root + "/game/resource/set/interaction_entity/entity.set";
    std::ofstream(set, std::ios::binary | std::ios::trunc) << "{entities\n  {\"crate\"\n    {on spawn {explode}}}\n}\n";
    const pid_t game = Start("stderr.txt", kDemo);
    EXPECT_EQ(WaitExit(game), 2) << IOTest::ReadText(LogPath());
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("***************** Exception *****************"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown action 'explode'"), std::string::npos) << log;
    EXPECT_NE(log.find("file \"/set/interaction_entity/entity.set\", line 3"), std::string::npos) << log;
}

// The item kinds load with the game data at start-up: the shipped ones
// without a word from their module, a cycle of "from" patterns as a fatal
// data error naming both files.
TEST_F(GameProcess, ShippedItemKindsLoadWithoutAWarning)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "q\r\n";
    const pid_t game = Start("stuff.txt");
    EXPECT_EQ(WaitExit(game), 0) << IOTest::ReadText(m_root + "/stuff.txt");
    const std::string log = IOTest::ReadText(LogPath());
    ASSERT_NE(log.find("Product: Velmorand"), std::string::npos) << log;
    for (const char* text : {"(eStuff", "(eDamage", "Stuff '", "dummy_checker"})
        EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
}

TEST_F(GameProcess, ACycleOfItemPatternsEndsWithExitCodeTwoNamingBothFiles)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "q\r\n";
    std::ofstream(m_root + "/game/resource/set/stuff/loop_a.pattern") << "{from \"loop_b pattern\"}\r\n";
    std::ofstream(m_root + "/game/resource/set/stuff/loop_b.pattern") << "{from \"loop_a pattern\"}\r\n";
    const pid_t game = Start("cycle.txt");
    EXPECT_EQ(WaitExit(game), 2) << IOTest::ReadText(m_root + "/cycle.txt");
    const std::string log = IOTest::ReadText(LogPath());
    EXPECT_NE(log.find("/set/stuff/loop_a.pattern -> /set/stuff/loop_b.pattern -> /set/stuff/loop_a.pattern"),
              std::string::npos)
        << log;
}

// The demo mission's grenade, armed to go off 3 s in beside the truck: its
// blast wave reaches the truck's hull, and the soldiers' kit loads without
// a word from the inventory.
TEST_F(GameProcess, TheDemoGrenadeGoesOffThreeSecondsInAndItsBlastReachesTheTruck)
{
    std::ofstream(m_root + "/game/resource/at/startup.at") << "dbg_blast 1\r\n";
    const pid_t game = Start("stderr.txt", kDemo);
    ASSERT_TRUE(WaitForLog("/hull (")) << IOTest::ReadText(LogPath());
    kill(game, SIGTERM);
    EXPECT_EQ(WaitExit(game), 0);
    const std::string log = IOTest::ReadText(LogPath());
    const size_t detonate = log.find("DETONATE[");
    ASSERT_NE(detonate, std::string::npos) << log;
    const size_t at = log.find(" at ", detonate);
    const int ms = std::atoi(log.c_str() + at + 4);
    EXPECT_GE(ms, 2900) << log.substr(detonate, 120);
    EXPECT_LE(ms, 3300) << log.substr(detonate, 120);
    const size_t blast = log.find("BLAST[", detonate);
    ASSERT_NE(blast, std::string::npos) << log;
    EXPECT_NE(log.find("truck", blast), std::string::npos) << log;
    EXPECT_LT(log.find("Play begins: single/demo/demo:demo"), detonate) << log;
    for (const char* source : {"(eInventory", "(eEntityStuff", "HolderBox", "Entity item not found"})
        EXPECT_EQ(log.find(source), std::string::npos) << source << "\n" << log;
}
