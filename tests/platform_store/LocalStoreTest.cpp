/*
 * Drives the local stats store through its public functions on a real scratch folder, and checks
 * both what the calls return and the bytes left on disk. The base fixture points the documents
 * folder at the scratch folder and records callbacks; the one built on it adds a way to write the
 * stats file by hand and collects warnings. A typical test writes a file, loads it with Init,
 * changes values, and lets StoreStats or Shutdown write them back. The store is one per process,
 * so teardown shuts it down before the next test starts.
 */
#include "platform/store/eLocalStore.h"

#include "ChildReport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Store = Platform::Store;

namespace {
struct LocalStore : ::testing::Test
{
    void SetUp() override
    {
        home = TestSupport::ScratchFolder("local_store");
        ::setenv("XDG_DOCUMENTS_DIR", home.c_str(), 1);
        // One handler serves the three kinds. It captures this, so the handles are kept and
        // unregistered in TearDown before the fixture goes away.
        for (Store::eCallback kind :
             {Store::eCallback::StatsReceived, Store::eCallback::StatsStored, Store::eCallback::AchievementStored})
            handles.push_back(Store::RegisterCallback(kind, [this](const Store::eCallbackData& data) {
                // Both lists grow together, so calls[i] and stored[i] describe the same callback.
                calls.emplace_back(data.kind, data.result == Store::ResultOK);
                stored.push_back(data.achievement);
                EXPECT_EQ(data.gameId, Store::GetAppID());
            }));
    }
    void TearDown() override
    {
        // Shutdown comes first because it may still write the stats, which needs the folder and
        // the variable in place. A test that has already shut the store down loses nothing, as a
        // second Shutdown only returns true.
        Store::Shutdown();
        for (int handle : handles)
            Store::UnregisterCallback(handle);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        std::filesystem::remove_all(home);
    }
    std::filesystem::path home;
    std::vector<std::pair<Store::eCallback, bool>> calls;
    std::vector<std::string> stored;
    std::vector<int> handles;
};
} // namespace

TEST_F(LocalStore, StatsAndAchievementsSurviveARestart)
{
    ASSERT_TRUE(Store::Init());
    // A second Init while the store runs is refused.
    EXPECT_FALSE(Store::Init());
    EXPECT_TRUE(Store::SetStat("kills", 12));
    EXPECT_TRUE(Store::SetStat("distance", 2.5f));
    EXPECT_FALSE(Store::SetStat("kills", 1.0f)); // a stat keeps its type
    // A record is three words, kind, name and value, so a space in the name would make it four.
    EXPECT_FALSE(Store::SetStat("bad name", 1));
    EXPECT_TRUE(Store::SetAchievement("first_blood"));
    Store::Shutdown();

    // This Init has only the file to go by, so the values below have been through a write and a
    // read.
    ASSERT_TRUE(Store::Init());
    int kills = 0;
    float distance = 0;
    bool achieved = false;
    EXPECT_TRUE(Store::GetStat("kills", kills));
    EXPECT_EQ(kills, 12);
    EXPECT_TRUE(Store::GetStat("distance", distance));
    EXPECT_FLOAT_EQ(distance, 2.5f);
    // The type is checked on reading too: an int stat is not converted for a float caller.
    EXPECT_FALSE(Store::GetStat("kills", distance));
    EXPECT_TRUE(Store::GetAchievement("first_blood", achieved));
    EXPECT_TRUE(achieved);
    // An achievement nobody set is no error: the call succeeds and gives false. The variable still
    // holds true from the check above, so the false must come from this call.
    EXPECT_TRUE(Store::GetAchievement("never", achieved));
    EXPECT_FALSE(achieved);
}

TEST_F(LocalStore, CallbacksArriveOnTheNextPass)
{
    EXPECT_FALSE(Store::RequestCurrentStats()) << "not running";
    ASSERT_TRUE(Store::Init());
    EXPECT_TRUE(Store::IsLoggedOn());
    Store::RunCallbacks();
    EXPECT_TRUE(calls.empty()) << "nothing asked for yet";
    ASSERT_TRUE(Store::RequestCurrentStats());
    // The request only queues its answer; the handler runs inside RunCallbacks, not inside the
    // call that asked.
    EXPECT_TRUE(calls.empty());
    Store::RunCallbacks();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, Store::eCallback::StatsReceived);
    // Set twice before one store, the achievement is reported once. That store brings two
    // callbacks, StatsStored first and then AchievementStored, taking the count from 1 to 3.
    EXPECT_TRUE(Store::SetAchievement("first_blood"));
    EXPECT_TRUE(Store::SetAchievement("first_blood"));
    EXPECT_TRUE(Store::StoreStats());
    Store::RunCallbacks();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], std::make_pair(Store::eCallback::StatsStored, true));
    EXPECT_EQ(calls[2], std::make_pair(Store::eCallback::AchievementStored, true));
    EXPECT_EQ(stored[2], "first_blood") << "once, however often it was set";
    // A store with nothing new still answers with StatsStored, so the count goes from 3 to 4 and
    // no further.
    EXPECT_TRUE(Store::StoreStats());
    Store::RunCallbacks();
    ASSERT_EQ(calls.size(), 4u) << "an achievement already stored is not stored again";
    Store::RunCallbacks();
    EXPECT_EQ(calls.size(), 4u);
    Store::Shutdown();
    EXPECT_FALSE(Store::IsLoggedOn());
}

TEST_F(LocalStore, DamagedLinesAreSkippedAndAFailedWriteKeepsTheOldFile)
{
    // The store has not run yet and an output stream makes no folders, so the folder must exist
    // before the file can be written.
    std::filesystem::create_directories(home / "My Games/Velmorand/store");
    {
        std::ofstream f(Store::StatsFilePath());
        f << "int good 5\ngarbage\nint\nachievement done 1\n";
    }
    ASSERT_TRUE(Store::Init());
    int good = 0;
    EXPECT_TRUE(Store::GetStat("good", good));
    EXPECT_EQ(good, 5);

    // A link into a folder that is not there: the temporary cannot be made beside its target.
    const std::string kept = Store::StatsFilePath() + ".kept";
    // The old file is moved aside under another name, so that its first line can still be read
    // after the failed store.
    std::filesystem::rename(Store::StatsFilePath(), kept);
    std::filesystem::create_symlink(home / "missing" / "stats.txt", Store::StatsFilePath());
    Store::SetStat("good", 6);
    EXPECT_FALSE(Store::StoreStats());
    Store::RunCallbacks();
    // A failed store is announced as well: StatsStored arrives with a result other than ResultOK.
    EXPECT_EQ(calls.back(), std::make_pair(Store::eCallback::StatsStored, false));
    std::ifstream f(kept);
    std::string first;
    std::getline(f, first);
    EXPECT_EQ(first, "int good 5");
    // The write at shutdown fails the same way and says so.
    EXPECT_FALSE(Store::Shutdown());
    EXPECT_TRUE(Store::Shutdown()); // not running: nothing to write
}

namespace {
// Binary mode keeps the line ends as they are on disk. A file that cannot be opened reads as an
// empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// lstat looks at the path itself and does not follow a link. The result is 0 if there is nothing
// there. A file replaced by renaming a new one over it shows another inode, even with the same
// bytes.
ino_t InodeOf(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Adds to the base fixture a store folder that exists before Init, so that a test can put a stats
// file there first, and a record of the warnings.
struct StoreFile : LocalStore
{
    void SetUp() override
    {
        LocalStore::SetUp();
        std::filesystem::create_directories(home / "My Games/Velmorand/store");
        Store::SetWarningHandler([this](const std::string& text) { warnings.push_back(text); });
    }
    void TearDown() override
    {
        LocalStore::TearDown();
        // Removed after the base teardown, so a warning from the last Shutdown still has a
        // handler, and before the fixture it captures is destroyed.
        Store::SetWarningHandler(nullptr);
    }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call. An existing file is replaced whole.
    void Write(const std::string& text) { std::ofstream(Store::StatsFilePath(), std::ios::binary) << text; }
    bool Warned(const std::string& text) const
    {
        for (const std::string& w : warnings)
            if (w.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<std::string> warnings;
};
} // namespace

TEST_F(StoreFile, AFileThatCannotBeReadIsWarnedAboutAndNeverWrittenOver)
{
    const std::string path = Store::StatsFilePath();
    struct Case
    {
        const char* name;
        std::function<void()> make;
        const char* reason;
        std::function<bool()> intact;
    };
    // For each case, make puts something unreadable at the path, reason is the text expected in
    // the warning and the write error, and intact tells whether it is still there unchanged.
    const std::vector<Case> cases = {
        {"a link to itself", [&] { std::filesystem::create_symlink("stats.txt", path); },
         "Too many levels of symbolic links", [&] { return std::filesystem::read_symlink(path) == "stats.txt"; }},
        // A pipe would hold a blocking open for ever.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file",
         [&] { return std::filesystem::is_fifo(path); }},
        {"an unreadable file",
         [&] {
             Write("int kills 40\n");
             std::filesystem::permissions(path, std::filesystem::perms::none);
         },
         "Permission denied",
         [&] {
             // "int kills 40\n" is 13 bytes. Size and permissions can be asked for without the
             // right to read the file.
             return std::filesystem::file_size(path) == 13 &&
                    std::filesystem::status(path).permissions() == std::filesystem::perms::none;
         }},
    };
    for (const Case& c : cases) {
        if (std::string(c.name) == "an unreadable file" && ::geteuid() == 0)
            continue; // the superuser reads it anyway
        SCOPED_TRACE(c.name);
        // Clears away what the previous case made; a link is removed itself, not its target. In
        // the first round there is nothing to remove, which is no error.
        std::filesystem::remove(path);
        warnings.clear();
        c.make();
        ASSERT_TRUE(Store::Init());
        EXPECT_TRUE(Warned(path + ": cannot be read (" + c.reason + ")")) << (warnings.empty() ? "" : warnings[0]);
        // The stat is taken in memory although the file could not be read; only the writes below
        // fail.
        EXPECT_TRUE(Store::SetStat("kills", 41));
        EXPECT_FALSE(Store::StoreStats());
        EXPECT_NE(Store::LastWriteError().find(c.reason), std::string::npos) << Store::LastWriteError();
        EXPECT_FALSE(Store::Shutdown());
        EXPECT_TRUE(c.intact());
    }
}

// One line that is not a record blocks writing the whole file, while the good lines still load:
// kills reads as 5, and the change to 6 never reaches the disk.
TEST_F(StoreFile, AFileWithALineThatIsNoRecordIsKeptAsItIs)
{
    const std::string text = "int kills 5\nthis is not a record\nachievement won 1\n";
    Write(text);
    ASSERT_TRUE(Store::Init());
    EXPECT_TRUE(Warned(Store::StatsFilePath() + ", line 2: not a \"kind name value\" record"));
    int kills = 0;
    EXPECT_TRUE(Store::GetStat("kills", kills));
    EXPECT_EQ(kills, 5);
    Store::SetStat("kills", 6);
    EXPECT_FALSE(Store::Shutdown());
    EXPECT_EQ(ReadBytes(Store::StatsFilePath()), text);
}

TEST_F(StoreFile, WhatIsNotUnderstoodIsKeptAndOnlyAChangeWrites)
{
    const std::string path = Store::StatsFilePath();
    Write("int kills 5\n"
          "medal gold 3\n"
          "int big 99999999999\n"
          "achievement brave yes\n"
          "float far 1e300\n"
          "float pace 1.50\n"
          "\n"
          "achievement won 1\n");
    ASSERT_TRUE(Store::Init());
    EXPECT_TRUE(Warned(path + ", line 3: \"99999999999\""));
    EXPECT_TRUE(Warned(path + ", line 4: \"yes\""));
    EXPECT_TRUE(Warned(path + ", line 5: \"1e300\""));
    EXPECT_EQ(warnings.size(), 3u);
    int number = 0;
    float real = 0;
    bool achieved = true;
    // A refused number counts as absent, so GetStat fails. A refused achievement reads like one
    // never set: success, with false.
    EXPECT_FALSE(Store::GetStat("big", number));
    EXPECT_FALSE(Store::GetStat("far", real));
    EXPECT_TRUE(Store::GetAchievement("brave", achieved));
    EXPECT_FALSE(achieved);
    EXPECT_TRUE(Store::GetStat("pace", real));
    EXPECT_FLOAT_EQ(real, 1.5f);

    // The same values again change nothing: the file is not touched.
    const std::string before = ReadBytes(path);
    // The inode shows that no new file took the old one's place, and the bytes show that it was
    // not rewritten in place.
    const ino_t inode = InodeOf(path);
    EXPECT_TRUE(Store::SetStat("kills", 5));
    EXPECT_TRUE(Store::SetAchievement("won"));
    EXPECT_TRUE(Store::ClearAchievement("never"));
    EXPECT_TRUE(Store::StoreStats());
    EXPECT_TRUE(Store::Shutdown());
    EXPECT_EQ(InodeOf(path), inode);
    EXPECT_EQ(ReadBytes(path), before);

    // A change rewrites its own line, a refused value set anew replaces its
    // line, a new value comes last; every other line stays as it was.
    ASSERT_TRUE(Store::Init());
    Store::SetStat("kills", 6);
    Store::SetStat("big", 7);
    Store::SetStat("fresh", 0.25f);
    Store::ClearAchievement("won");
    EXPECT_TRUE(Store::Shutdown());
    // The unread 1e300 and the spelling 1.50 survive because lines without a change are copied as
    // text, not formatted from the parsed value. A cleared achievement keeps its line with 0.
    EXPECT_EQ(ReadBytes(path), "int kills 6\n"
                               "medal gold 3\n"
                               "int big 7\n"
                               "achievement brave yes\n"
                               "float far 1e300\n"
                               "float pace 1.50\n"
                               "\n"
                               "achievement won 0\n"
                               "float fresh 0.25\n");
}

TEST_F(StoreFile, ValuesThatDoNotFitAreRefused)
{
    // The int cases sit on both sides of the 32-bit limits. For floats, 1e39 is above the largest
    // value and 1e-50 below the smallest subnormal, so both are refused.
    struct Case
    {
        const char* line;
        bool taken;
    } cases[] = {
        {"int v 2147483647", true},   {"int v -2147483648", true}, {"int v 2147483648", false},
        {"int v -2147483649", false}, {"int v 12abc", false},      {"int v 1.5", false},
        {"float v 3.4e38", true},     {"float v -0.5", true},      {"float v 1e39", false},
        {"float v 1e-50", false},     {"float v nan", false},      {"float v inf", false},
        // A subnormal float, as the file is written with one: it reads back.
        {"float v 9.9999461e-41", true},
        {"achievement v 1", true},    {"achievement v 0", true},   {"achievement v 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        warnings.clear();
        Write(std::string(c.line) + "\n");
        ASSERT_TRUE(Store::Init());
        int number = 0;
        float real = 0;
        bool achieved = false;
        // The first word of the line selects which overload is asked: "float v 1e39" gives
        // "float".
        const std::string kind = std::string(c.line).substr(0, std::string(c.line).find(' '));
        if (kind == "int") {
            EXPECT_EQ(Store::GetStat("v", number), c.taken);
        } else if (kind == "float") {
            EXPECT_EQ(Store::GetStat("v", real), c.taken);
        }
        // Taken means no warning, refused means at least one.
        EXPECT_EQ(warnings.empty(), c.taken);
        if (kind == "achievement" && c.taken) {
            EXPECT_TRUE(Store::GetAchievement("v", achieved));
            EXPECT_EQ(achieved, std::string(c.line).back() == '1');
        }
        EXPECT_TRUE(Store::Shutdown());
        // Nothing was set, so Shutdown succeeds and leaves even a refused line as it was.
        EXPECT_EQ(ReadBytes(Store::StatsFilePath()), std::string(c.line) + "\n");
    }
}

TEST_F(StoreFile, AFileAnotherProgramWroteWhileTheGameRanIsReadAgainBeforeAWrite)
{
    const std::string path = Store::StatsFilePath();
    // The first run makes the file, but not over one put there meanwhile.
    ASSERT_TRUE(Store::Init());
    // Written after Init found no file. This run has changed nothing, so Shutdown must leave the
    // new file alone.
    Write("int kills 500\nmedal gold 3\n");
    EXPECT_TRUE(Store::Shutdown());
    EXPECT_EQ(ReadBytes(path), "int kills 500\nmedal gold 3\n");

    // This run's change goes on top of what the other program wrote.
    ASSERT_TRUE(Store::Init());
    EXPECT_TRUE(Store::SetStat("deaths", 3));
    EXPECT_TRUE(Store::SetAchievement("won"));
    // Only this run's changes are laid over the file: deaths goes from 1 to 3 and won is added at
    // the end, while kills 600 and medal gold 4 stay as written here.
    Write("int kills 600\nmedal gold 4\nint deaths 1\n");
    EXPECT_TRUE(Store::StoreStats());
    EXPECT_EQ(ReadBytes(path), "int kills 600\nmedal gold 4\nint deaths 3\nachievement won 1\n");
    // The store takes over the other program's values in memory too, so kills is 600 and not the
    // 500 read at Init.
    int kills = 0;
    EXPECT_TRUE(Store::GetStat("kills", kills));
    EXPECT_EQ(kills, 600);

    // What it wrote is kept as any file is: a line that is no record stops the write.
    EXPECT_TRUE(Store::SetStat("deaths", 4));
    Write("int kills 700\nthis is no record\n");
    EXPECT_FALSE(Store::Shutdown());
    EXPECT_EQ(ReadBytes(path), "int kills 700\nthis is no record\n");
    EXPECT_TRUE(Warned(path + ", line 2: not a \"kind name value\" record"));
}

// A disk that fills while the stats are stored: the write that comes back
// short fails the store with the reason, the old file stays as it was, no
// temporary is left, and the stats are stored once there is room again.
TEST_F(StoreFile, StatsStoredOntoAFullDiskKeepTheOldFile)
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "int kills_" + std::to_string(i) + " " + std::to_string(i) + "\n";
    Write(text);
    ASSERT_TRUE(Store::Init());
    // Every stat changes to a longer value, so the new file is larger than the old one and cannot
    // fit in half its size.
    for (int i = 0; i < 100; ++i)
        Store::SetStat("kills_" + std::to_string(i), 1000 + i);
    // The size limit is meant for the child alone. The checks gather text instead of using EXPECT,
    // since a failure noted in a forked child would not reach the parent's results.
    const std::string report = TestSupport::RunInChild([&] {
        std::string problems;
        TestSupport::LimitFileSize(text.size() / 2);
        if (Store::StoreStats())
            problems += "stored onto the full disk\n";
        if (Store::LastWriteError().find("File too large") == std::string::npos)
            problems += "the failure does not give the reason: " + Store::LastWriteError() + "\n";
        if (ReadBytes(Store::StatsFilePath()) != text)
            problems += "the old file changed\n";
        for (const auto& entry : std::filesystem::directory_iterator(home / "My Games/Velmorand/store"))
            if (entry.path().string().find(".s_tmp") != std::string::npos)
                problems += entry.path().string() + " is left\n";
        TestSupport::LiftFileSizeLimit();
        // No stat is set again before this second try, so finding 1099 shows that the failed store
        // kept its changes pending.
        if (!Store::StoreStats() || ReadBytes(Store::StatsFilePath()).find("kills_99 1099") == std::string::npos)
            problems += "not stored once there is room\n";
        return problems;
    });
    EXPECT_EQ(report, "");
}

// The temporary is made fresh beside the target: a link waiting at a name
// it might take is never written through, nor renamed into the stats.
TEST_F(StoreFile, ALinkAtTheTemporarysNameIsNotWrittenThrough)
{
    const std::filesystem::path outside = home / "outside.txt";
    std::ofstream(outside) << "outside\n";
    std::filesystem::create_symlink(outside, Store::StatsFilePath() + ".tmp");
    ASSERT_TRUE(Store::Init());
    EXPECT_TRUE(Store::SetStat("kills", 6));
    EXPECT_TRUE(Store::Shutdown());
    EXPECT_EQ(ReadBytes(outside.string()), "outside\n");
    EXPECT_FALSE(std::filesystem::is_symlink(Store::StatsFilePath()));
    EXPECT_EQ(ReadBytes(Store::StatsFilePath()), "int kills 6\n");
    size_t entries = 0;
    // The condition holds for each entry, so this simply counts them.
    for (auto& e : std::filesystem::directory_iterator(home / "My Games/Velmorand/store"))
        entries += !e.path().empty();
    EXPECT_EQ(entries, 2u) << "the stats and the link, no temporary left";
}

// The new content has to replace the link's target and not the link, or the file in the other
// folder would keep the old value of 5.
TEST_F(StoreFile, ALinkedFileStaysLinked)
{
    const std::filesystem::path real = home / "synced" / "stats.txt";
    std::filesystem::create_directories(real.parent_path());
    std::ofstream(real) << "int kills 5\n";
    std::filesystem::create_symlink(real, Store::StatsFilePath());
    ASSERT_TRUE(Store::Init());
    EXPECT_TRUE(Store::SetStat("kills", 6));
    EXPECT_TRUE(Store::Shutdown());
    EXPECT_TRUE(std::filesystem::is_symlink(Store::StatsFilePath()));
    EXPECT_EQ(ReadBytes(real.string()), "int kills 6\n");
    EXPECT_FALSE(std::filesystem::exists(real.string() + ".tmp"));
}
