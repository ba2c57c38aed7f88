// The asset tool run as the build runs it, on a game folder of the test's own.
#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs "assettool <folder> -only <generator>"; the exit code, or -1 when it
// had not ended after 60 seconds. What it said on stderr lands in said.
int RunTool(const fs::path& folder, const char* generator, std::string& said)
{
    const fs::path log = folder.parent_path() / (folder.filename().string() + ".stderr");
    TestSupport::ChildProcess child;
    const std::string game = folder.string();
    const std::string where = log.string();
    if (!child.Start([&] {
            const int err = ::open(where.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::execl(ASSETTOOL_EXE, ASSETTOOL_EXE, game.c_str(), "-only", generator, static_cast<char*>(nullptr));
            ::_exit(127);
        }))
        return -2;
    const int code = child.Wait(std::chrono::seconds(60));
    said = ReadText(log);
    return code;
}

constexpr const char* kGenerator = "mission points";
const char* const kOutput = "resource/entity/demo/mine.def";

} // namespace

// A pipe where an output goes is refused at once with its name, and left as
// it is: the check whether the file had changed opened it and waited for a
// writer for ever.
TEST(AssetToolTest, PipeInPlaceOfAnOutputIsRefusedWithoutWaiting)
{
    const fs::path game = TestSupport::ScratchFolder("piped_output");
    fs::create_directories(game / "resource/entity/demo");
    const fs::path pipe = game / kOutput;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::string said;
    EXPECT_EQ(RunTool(game, kGenerator, said), 1);
    EXPECT_NE(said.find("assettool: cannot write '" + pipe.string() + "': not a regular file\n"), std::string::npos)
        << said;
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// Whatever else that is not a regular file stands where an output goes is
// refused the same way and left as it was: a socket cannot even be opened,
// and was replaced by the output without a word; a folder was named only
// through a failed rename of a temporary file.
TEST(AssetToolTest, NothingButARegularFileAtAnOutputIsReplaced)
{
    struct eCase
    {
        const char* name;
        std::function<void(const fs::path& output, const fs::path& beside)> make;
        std::function<bool(const fs::path& output)> untouched;
    };
    const eCase cases[] = {
        {"socket",
         [](const fs::path& output, const fs::path&) {
             // Bound through the folder's descriptor: the full name may not
             // fit a socket's address.
             const int folder = ::open(output.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
             ASSERT_GE(folder, 0);
             const std::string name =
                 "/proc/self/fd/" + std::to_string(folder) + "/" + output.filename().string();
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             ASSERT_GE(s, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(name.size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, name.c_str());
             EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(s);
             ::close(folder);
         },
         [](const fs::path& output) { return fs::is_socket(fs::symlink_status(output)); }},
        {"folder", [](const fs::path& output, const fs::path&) { fs::create_directory(output); },
         [](const fs::path& output) { return fs::is_directory(fs::symlink_status(output)); }},
        {"link to a pipe",
         [](const fs::path& output, const fs::path& beside) {
             ASSERT_EQ(::mkfifo(beside.c_str(), 0644), 0);
             fs::create_symlink(beside, output);
         },
         [](const fs::path& output) { return fs::is_symlink(fs::symlink_status(output)); }},
        {"link to a device",
         [](const fs::path& output, const fs::path&) { fs::create_symlink("/dev/null", output); },
         [](const fs::path& output) { return fs::is_symlink(fs::symlink_status(output)); }},
    };
    int n = 0;
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path game = TestSupport::ScratchFolder("odd_output" + std::to_string(n++));
        fs::create_directories(game / "resource/entity/demo");
        const fs::path output = game / kOutput;
        c.make(output, game / "beside");
        std::string said;
        EXPECT_EQ(RunTool(game, kGenerator, said), 1) << said;
        EXPECT_NE(said.find("assettool: cannot write '" + output.string() + "': not a regular file\n"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(c.untouched(output));
        for (const fs::directory_entry& entry : fs::directory_iterator(game / "resource/entity/demo"))
            EXPECT_EQ(entry.path().string().find("s_tmp"), std::string::npos) << entry.path() << " left behind";
    }
}

// Whatever stood at the old fixed temporary name is neither opened nor
// written through: a pipe there held the write for ever.
TEST(AssetToolTest, PipeAtTheTemporaryNameDoesNotHoldTheWrite)
{
    const fs::path game = TestSupport::ScratchFolder("piped_temporary");
    fs::create_directories(game / "resource/entity/demo");
    const fs::path pipe = game / (std::string(kOutput) + ".tmp");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::string said;
    ASSERT_EQ(RunTool(game, kGenerator, said), 0) << said;
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_NE(ReadText(game / kOutput).find("mine"), std::string::npos);
    for (const fs::directory_entry& entry : fs::directory_iterator(game / "resource/entity/demo"))
        EXPECT_EQ(entry.path().string().find("s_tmp"), std::string::npos) << entry.path() << " left behind";
}

// A rebuild leaves an output that has not changed alone (same file, same
// time) and rewrites one that differs.
TEST(AssetToolTest, UnchangedOutputsStayAndChangedOnesAreRewritten)
{
    const fs::path game = TestSupport::ScratchFolder("rebuild");
    std::string said;
    ASSERT_EQ(RunTool(game, kGenerator, said), 0) << said;
    const fs::path output = game / kOutput;
    const std::string made = ReadText(output);
    ASSERT_FALSE(made.empty());
    struct stat before{};
    ASSERT_EQ(::stat(output.c_str(), &before), 0);

    const fs::path other = game / "resource/mesh/demo/radio.ply";
    const std::string radio = ReadText(other);
    std::ofstream(other, std::ios::binary | std::ios::trunc) << radio.substr(0, radio.size() / 2);

    ASSERT_EQ(RunTool(game, kGenerator, said), 0) << said;
    struct stat after{};
    ASSERT_EQ(::stat(output.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadText(output), made);
    EXPECT_EQ(ReadText(other), radio);
}

// A file a generator wrote on an earlier run and writes no more is removed
// once it has run through (with the folders it leaves empty): an old
// definition left beside its replacement redefined an entity. Nothing else
// is touched: another generator's files, whatever the record names outside
// the game folder or that is no plain file, and what a failed run wrote.
TEST(AssetToolTest, WhatAGeneratorWritesNoMoreIsRemoved)
{
    const fs::path game = TestSupport::ScratchFolder("stale_outputs");
    std::string said;
    ASSERT_EQ(RunTool(game, kGenerator, said), 0) << said;
    const fs::path record = game / ".assettool-written";
    ASSERT_NE(ReadText(record).find(std::string(kGenerator) + "\t" + kOutput + "\n"), std::string::npos);

    const auto plant = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "old";
    };
    const fs::path stale = game / "resource/entity/demo/old_folder/retired.def";
    const fs::path others = game / "resource/mesh/demo/someone_elses.ply";
    const fs::path outside = game.parent_path() / "stale_outputs_outside.def";
    const fs::path link = game / "resource/entity/demo/a_link.def";
    plant(stale);
    plant(others);
    plant(outside);
    fs::create_symlink(others, link);
    std::ofstream(record, std::ios::app) << kGenerator << "\tresource/entity/demo/old_folder/retired.def\n"
                                         << "meshes\tresource/mesh/demo/someone_elses.ply\n"
                                         << kGenerator << "\t../stale_outputs_outside.def\n"
                                         << kGenerator << "\t" << outside.string() << "\n"
                                         << kGenerator << "\tresource/entity/demo/a_link.def\n"
                                         << "no tab here\n";

    ASSERT_EQ(RunTool(game, kGenerator, said), 0) << said;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(stale.parent_path())) << "the emptied folder stays";
    EXPECT_NE(said.find("assettool: removed '" + stale.string() + "': generator '" + kGenerator +
                        "' writes it no more\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(fs::exists(others));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_NE(said.find("ignored: not \"<generator><tab><relative path>\""), std::string::npos) << said;
    EXPECT_TRUE(fs::exists(game / kOutput));

    const std::string kept = ReadText(record);
    EXPECT_EQ(kept.find("retired.def"), std::string::npos) << kept;
    EXPECT_NE(kept.find("meshes\tresource/mesh/demo/someone_elses.ply\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find(std::string(kGenerator) + "\t" + kOutput + "\n"), std::string::npos) << kept;
}

// The definition earlier builds wrote before the skins moved under their own
// folder goes when the meshes are written: the game warned that the skeleton
// was defined twice.
TEST(AssetToolTest, TheOldSkeletonDefinitionGoesWithTheMeshesRun)
{
    const fs::path game = TestSupport::ScratchFolder("old_skeleton");
    const fs::path old = game / "resource/entity/demo/skeleton.def";
    fs::create_directories(old.parent_path());
    std::ofstream(old) << "{Entity \"skeleton\"}";
    std::string said;
    ASSERT_EQ(RunTool(game, "meshes", said), 0) << said;
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(game / "resource/entity/humanskin/skeleton.def"));
}
