// File streams: windows, backups, replacement through a temporary file.
#include "io/eIOStreamFile.h"
#include "platform/system/eDesktop.h"
#include "platform/system/eFileSystem.h"
#include "platform/system/eMessageBox.h"
#include "platform/system/eRetryBox.h"

#include "IOTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using IOTest::ReadText;
using IOTest::WriteText;

namespace {
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char(i * 7 + i / 251);
    return s;
}

struct FileStreamTest : ::testing::Test
{
    void TearDown() override { IO::DeleteBackups(); }
    IOTest::ScratchFolder folder;
};
} // namespace

TEST_F(FileStreamTest, MissingFileForReadingFailsQuietly)
{
    IO::eFileStream s("missing.bin", IO::STREAM_READ);
    EXPECT_TRUE(s.GetFlags() & IO::STREAM_OPEN_FAILED);
    EXPECT_TRUE(s.IsEnd());
    uint8_t out[4];
    s.Read(out, 4);
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(s.ReadU32(), 0u);
}

TEST_F(FileStreamTest, MissingFileWithThrowIsFatalNamingThePath)
{
    EXPECT_FATAL(IO::eFileStream("missing.bin", IO::STREAM_READ | IO::STREAM_THROW), "missing.bin - open error!");
    int asked = 0;
    static int* s_asked;
    s_asked = &asked;
    IO::OpenRetryHandler previous = IO::SetOpenRetryHandler([](const std::string& path, const std::string& reason) {
        EXPECT_EQ(reason, "No such file or directory");
        // The second prompt finds the file there.
        if (++*s_asked == 1)
            IOTest::WriteText(path, "late");
        return true;
    });
    IO::eFileStream s("late.bin", IO::STREAM_READ | IO::STREAM_THROW);
    IO::SetOpenRetryHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.Size(), 4u);
}

TEST_F(FileStreamTest, AFailedOpenKeepsTheSystemsReason)
{
    std::filesystem::create_directories("folder.bin");
    const IOTest::WatchedPipe pipe("pipe.bin");
    ASSERT_TRUE(pipe.Made());
    struct Case
    {
        const char* path;
        uint16_t mode;
        const char* reason;
    } cases[] = {
        {"missing.bin", IO::STREAM_READ, "No such file or directory"},
        {"folder.bin", IO::STREAM_READ, "Is a directory"},
        // Opened to read, a pipe would wait for a writer and a device might never end.
        {"pipe.bin", IO::STREAM_READ, "not a regular file"},
        {"/dev/zero", IO::STREAM_READ, "not a regular file"},
        {"no/such/folder/x.bin", IO::STREAM_WRITE | IO::STREAM_NO_BACKUP, "No such file or directory"},
    };
    for (const Case& c : cases) {
        IO::eFileStream s(c.path, c.mode);
        EXPECT_TRUE(s.GetFlags() & IO::STREAM_OPEN_FAILED) << c.path;
        EXPECT_EQ(s.GetOpenError(), c.reason) << c.path;
    }
    Platform::SetHeadless(true);
    EXPECT_FATAL(IO::eFileStream("missing.bin", IO::STREAM_READ | IO::STREAM_THROW),
                 "missing.bin - open error! (No such file or directory)");
    Platform::ResetHeadless();
    IO::eFileStream fine("late.bin", IO::STREAM_WRITE | IO::STREAM_NO_BACKUP);
    EXPECT_EQ(fine.GetOpenError(), "");
}

TEST_F(FileStreamTest, HeadlessRetryGivesUpInsteadOfHanging)
{
    Platform::SetHeadless(true);
    Platform::SetHeadlessAnswer(Platform::eMessageBoxAnswer::Yes);
    EXPECT_FATAL(IO::eFileStream("never.bin", IO::STREAM_READ | IO::STREAM_THROW), "never.bin - open error!");
    // The count starts again for the next file.
    EXPECT_TRUE(Platform::AskRetryCancel("Error creating filestream", "other.bin"));
    Platform::SetHeadlessAnswer(Platform::eMessageBoxAnswer::Ok);
    Platform::ResetHeadless();
}

TEST_F(FileStreamTest, WindowSizeFollowsTheFile)
{
    WriteText("small.bin", Pattern(10));
    IO::eFileStream small("small.bin", IO::STREAM_READ);
    EXPECT_EQ(small.GetCapacity(), 10u);

    const std::string big = Pattern(100000);
    WriteText("big.bin", big);
    IO::eFileStream s("big.bin", IO::STREAM_READ);
    EXPECT_EQ(s.GetCapacity(), 32768u);
    EXPECT_EQ(s.Size(), 100000u);
    std::string back(100000, '\0');
    s.Read(back.data(), 50000);
    s.Read(back.data() + 50000, 50000);
    EXPECT_EQ(back, big);
    s.Seek(70001, IO::SEEK_FROM_START);
    EXPECT_EQ(s.ReadU8(), uint8_t(big[70001]));
    s.Seek(3, IO::SEEK_FROM_START);
    EXPECT_EQ(s.ReadU32(), uint32_t(uint8_t(big[3])) | uint32_t(uint8_t(big[4])) << 8 |
                               uint32_t(uint8_t(big[5])) << 16 | uint32_t(uint8_t(big[6])) << 24);
}

TEST_F(FileStreamTest, WritingReplacesTheFileOnlyAtClose)
{
    WriteText("out.bin", "old content");
    const std::string data = Pattern(40000);
    {
        IO::eFileStream s("out.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_THROW);
        s.Write(data.data(), data.size());
        EXPECT_EQ(ReadText("out.bin"), "old content"); // still the good file
        EXPECT_EQ(ReadText("out.bin.backup"), "old content");
        EXPECT_TRUE(s.Close());
    }
    EXPECT_EQ(ReadText("out.bin"), data);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(folder.Path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u); // the file and its backup, no temporary left
}

TEST_F(FileStreamTest, NoBackupModeAndBackupListCleanup)
{
    WriteText("a.bin", "a");
    { IO::eFileStream s("a.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP); }
    EXPECT_FALSE(IOTest::Exists("a.bin.backup"));
    { IO::eFileStream s("a.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE); }
    EXPECT_TRUE(IOTest::Exists("a.bin.backup"));
    IO::DeleteBackups();
    EXPECT_FALSE(IOTest::Exists("a.bin.backup"));
}

// A link already at the backup's name is replaced, never written through.
TEST_F(FileStreamTest, ABackupIsMadeFreshOverALinkAtItsName)
{
    WriteText("outside/kept.txt", "outside");
    WriteText("user/options.set", "old options");
    std::filesystem::create_symlink("../outside/kept.txt", "user/options.set.backup");
    {
        IO::eFileStream s("user/options.set", IO::STREAM_WRITE | IO::STREAM_TRUNCATE);
        s.Write("new", 3);
        EXPECT_TRUE(s.Close());
    }
    EXPECT_EQ(ReadText("outside/kept.txt"), "outside");
    EXPECT_FALSE(std::filesystem::is_symlink("user/options.set.backup"));
    EXPECT_EQ(ReadText("user/options.set.backup"), "old options");
    EXPECT_EQ(ReadText("user/options.set"), "new");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator("user"))
        entries += !e.path().empty();
    EXPECT_EQ(entries, 2u); // no temporary of the backup left
}

TEST_F(FileStreamTest, FailedBackupIsReported)
{
    WriteText("b.bin", "b");
    std::filesystem::create_directories("b.bin.backup/blocker"); // a folder where the copy should go
    EXPECT_FALSE(IO::MakeBackup("b.bin"));
    EXPECT_TRUE(IO::MakeBackup("none.bin")); // nothing to copy is no failure
}

TEST_F(FileStreamTest, SetEndCutsTheFile)
{
    IO::eFileStream s("cut.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
    s.Write("0123456789", 10);
    s.Seek(4, IO::SEEK_FROM_START);
    s.SetEnd();
    EXPECT_TRUE(s.Close());
    EXPECT_EQ(ReadText("cut.bin"), "0123");
}

TEST_F(FileStreamTest, ReadWriteKeepsOldBytesAndSeeksSafely)
{
    const std::string data = Pattern(70000);
    WriteText("rw.bin", data);
    {
        IO::eFileStream s("rw.bin", IO::STREAM_READ | IO::STREAM_WRITE | IO::STREAM_NO_BACKUP);
        s.Seek(100, IO::SEEK_FROM_START);
        s.Write("XYZW", 4);
        s.Skip(10); // skipped bytes must keep their content
        s.Write("Q", 1);
        s.Seek(65000, IO::SEEK_FROM_START);
        s.Write("END", 3);
        EXPECT_TRUE(s.Close());
    }
    std::string expected = data;
    expected.replace(100, 4, "XYZW");
    expected.replace(114, 1, "Q");
    expected.replace(65000, 3, "END");
    EXPECT_EQ(ReadText("rw.bin"), expected);
}

TEST_F(FileStreamTest, WriteOnlyStreamSkipKeepsContent)
{
    const std::string data = Pattern(50000);
    {
        IO::eFileStream s("w.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
        s.Write(data.data(), data.size());
        s.Seek(40, IO::SEEK_FROM_START);
        s.Write("ab", 2);
        s.Skip(20);
        s.Write("c", 1);
        EXPECT_TRUE(s.Close());
    }
    std::string expected = data;
    expected.replace(40, 2, "ab");
    expected.replace(62, 1, "c");
    EXPECT_EQ(ReadText("w.bin"), expected);
}

TEST_F(FileStreamTest, FailedRenameLeavesTheTargetAndNoTemporary)
{
    WriteText("keep/target.bin/inside", "good"); // a folder that rename cannot replace
    IO::eFileStream s("keep/target.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
    ASSERT_TRUE(s.IsOpen());
    s.Write("new", 3);
    EXPECT_FALSE(s.Close());
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(ReadText("keep/target.bin/inside"), "good");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator("keep"))
        entries += !e.path().empty();
    EXPECT_EQ(entries, 1u); // the temporary is gone

    IO::eFileStream thrower("keep/target.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP |
                                                   IO::STREAM_THROW);
    thrower.Write("x", 1);
    EXPECT_FATAL(thrower.Close(), "keep/target.bin - rename error");
}

// Writing through a link replaces the file it names and keeps the link,
// also for a relative link in another folder and a chain of links.
TEST_F(FileStreamTest, WritingThroughALinkReplacesItsTarget)
{
    WriteText("data/real.bin", "old");
    std::filesystem::create_directories("links");
    std::filesystem::create_symlink("../data/real.bin", "links/first");
    std::filesystem::create_symlink("first", "links/second");
    for (const char* link : {"links/first", "links/second"}) {
        const std::string text = std::string("new through ") + link;
        IO::eFileStream s(link, IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
        s.Write(text.data(), text.size());
        EXPECT_TRUE(s.Close());
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(ReadText("data/real.bin"), text);
    }
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator("links"))
        entries += !e.path().empty();
    EXPECT_EQ(entries, 2u); // no temporary left beside the links
}

// A read-only file is not replaced: the open fails as an open in place would.
// Root may write anything, so the check runs as an unprivileged user.
TEST_F(FileStreamTest, ReadOnlyTargetFailsTheOpen)
{
    WriteText("ro.bin", "keep");
    std::filesystem::permissions("ro.bin", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    const int code = IOTest::RunUnprivileged([] {
        IO::eFileStream s("ro.bin", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
        const bool failed = (s.GetFlags() & IO::STREAM_OPEN_FAILED) != 0 && !s.IsOpen();
        s.Write("lost", 4);
        s.Close();
        return failed ? 0 : 1;
    });
    if (code == IOTest::kNoUnprivilegedUser)
        GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadText("ro.bin"), "keep");
}

// Bytes the file no longer has are zeros with the error flag, not what an
// earlier window held.
TEST_F(FileStreamTest, ReadAfterTheFileWasCutGivesZerosAndTheError)
{
    const std::string data = Pattern(100000);
    WriteText("cut.bin", data);
    IO::eFileStream s("cut.bin", IO::STREAM_READ | IO::STREAM_NO_BACKUP);
    ASSERT_EQ(s.Size(), 100000u);
    EXPECT_EQ(s.ReadU32(), uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8 |
                               uint32_t(uint8_t(data[2])) << 16 | uint32_t(uint8_t(data[3])) << 24);
    std::filesystem::resize_file("cut.bin", 40000);
    s.Seek(39990, IO::SEEK_FROM_START);
    char out[20];
    s.Read(out, sizeof out);
    EXPECT_EQ(std::string(out, 10), data.substr(39990, 10));
    EXPECT_EQ(std::string(out + 10, 10), std::string(10, '\0'));
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(s.Size(), 40000u);
    s.Seek(0, IO::SEEK_FROM_START);
    EXPECT_EQ(s.ReadU8(), uint8_t(data[0])); // what is still there reads as before
}

// The same inside the window already read: bytes past the file's new end
// are never the old ones.
TEST_F(FileStreamTest, ReadPastACutInsideTheBufferedWindowFails)
{
    const std::string data = Pattern(200000);
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace);
        WriteText("cut.bin", data);
        IO::eFileStream s("cut.bin", IO::STREAM_READ | IO::STREAM_NO_BACKUP);
        char first[10];
        s.Read(first, sizeof first);
        ASSERT_FALSE(s.HasError());
        std::filesystem::resize_file("cut.bin", 5);
        if (inPlace) {
            EXPECT_EQ(s.ReadU32(), 0u);
        } else {
            char out[100];
            s.Read(out, sizeof out);
            EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\0'));
        }
        EXPECT_TRUE(s.HasError());
        EXPECT_EQ(s.Size(), 5u);
        s.Seek(0, IO::SEEK_FROM_START);
        EXPECT_EQ(s.ReadU8(), uint8_t(data[0])); // what is still there reads as before
    }
}

// The length asked before bytes are handed out comes from seeking to the
// file's end; where a file cannot seek the answer is fstat's, as before, and
// a read stream over it sees the same. A stream written in place, reading
// and writing by turns, writes each byte where it belongs whatever that
// seek did to the file position.
TEST_F(FileStreamTest, LengthBySeekAgreesWithTheFileOnEveryKind)
{
    WriteText("plain.bin", Pattern(12345));
    std::filesystem::create_symlink("plain.bin", "link.bin");
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    struct Case
    {
        const char* path;
        int64_t length; // -1: whatever fstat says
    };
    for (const Case& c : std::vector<Case>{{"plain.bin", 12345}, {"link.bin", 12345}, {"fifo", 0},
                                           {"/proc/self/status", -1}, {"/dev/null", 0}, {"/dev/zero", 0}}) {
        SCOPED_TRACE(c.path);
        // Read and write, so a FIFO opens without waiting for a writer.
        const Platform::FileHandle file = Platform::OpenFile(c.path, Platform::FILE_OPEN_READ_WRITE);
        const Platform::FileHandle readOnly =
            file >= 0 ? Platform::INVALID_FILE : Platform::OpenFile(c.path, Platform::FILE_OPEN_READ);
        const Platform::FileHandle handle = file >= 0 ? file : readOnly;
        ASSERT_GE(handle, 0);
        const int64_t byStat = Platform::FileLength(handle);
        EXPECT_EQ(Platform::FileLengthBySeek(handle), c.length < 0 ? byStat : c.length);
        EXPECT_EQ(Platform::FileLengthBySeek(handle), byStat);
        Platform::CloseFile(handle);
    }
    {
        IO::eFileStream s("/proc/self/status", IO::STREAM_READ);
        ASSERT_TRUE(s.IsOpen());
        EXPECT_EQ(s.Size(), 0u); // a file that tells no length is not read by length
        EXPECT_EQ(s.KnownLength(), 0u);
    }

    const std::string data = Pattern(100000);
    WriteText("rw.bin", data);
    std::string expected = data;
    {
        IO::eFileStream s("rw.bin", IO::STREAM_READ | IO::STREAM_WRITE | IO::STREAM_IN_PLACE | IO::STREAM_NO_BACKUP);
        char got[8];
        for (const size_t at : {10u, 40000u, 99990u, 5u}) {
            s.Seek(int64_t(at), IO::SEEK_FROM_START);
            s.Read(got, 4);
            EXPECT_EQ(std::string(got, 4), expected.substr(at, 4));
            s.Write("WXYZ", 4);
            expected.replace(at + 4, 4, "WXYZ");
            s.Read(got, 2);
            EXPECT_EQ(std::string(got, 2), expected.substr(at + 8, 2));
        }
        EXPECT_FALSE(s.HasError());
        EXPECT_TRUE(s.Close());
    }
    EXPECT_EQ(ReadText("rw.bin"), expected);
}

TEST_F(FileStreamTest, WriteErrorsReachTheCaller)
{
    if (!IOTest::Exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    IO::eFileStream s("/dev/full", IO::STREAM_WRITE | IO::STREAM_NO_BACKUP | IO::STREAM_IN_PLACE);
    ASSERT_TRUE(s.IsOpen());
    s.Write("data", 4);
    EXPECT_FALSE(s.Close());
    EXPECT_TRUE(s.HasError());
}

TEST_F(FileStreamTest, InPlaceModeWritesTheFileItself)
{
    IO::eFileStream s("log.txt", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP | IO::STREAM_IN_PLACE);
    s.Write("line\n", 5);
    s.Flush();
    EXPECT_EQ(ReadText("log.txt"), "line\n");
}

TEST_F(FileStreamTest, StateTextNamesThePath)
{
    WriteText("st.bin", "12345");
    IO::eFileStream s("st.bin", IO::STREAM_READ);
    EXPECT_EQ(s.GetStateText(), "FileStream 'st.bin'(off:0, ptr:0, end:5, eos:5, buff:5)");
}

TEST_F(FileStreamTest, HandleOwnsOnlyWhatItMade)
{
    WriteText("h.bin", "h");
    IO::eFileStream borrowed("h.bin", IO::STREAM_READ);
    {
        IO::eFileStreamHandle handle(&borrowed);
        EXPECT_FALSE(handle.owns);
    }
    EXPECT_TRUE(borrowed.IsOpen());
    IO::eFileStreamHandle own("h.bin", IO::STREAM_READ);
    EXPECT_TRUE(own.owns);
    EXPECT_EQ(own.stream->ReadU8(), 'h');
}

TEST_F(FileStreamTest, AWholeFileIsReadInOneGoOrRefused)
{
    WriteText("empty.bin", "");
    WriteText("small.bin", Pattern(100));
    WriteText("first.bin", Pattern(16384));
    WriteText("big.bin", Pattern(100000));
    std::filesystem::create_directories("folder.bin");
    const IOTest::WatchedPipe pipe("pipe.bin");
    ASSERT_TRUE(pipe.Made());
    using R = Platform::WholeRead;
    struct Case
    {
        const char* path;
        uint64_t max;
        R result;
        size_t size;          // the text read, or the length over the limit
        const char* reason;   // after a failed open
    } cases[] = {
        {"empty.bin", 1000, R::Done, 0, ""},
        {"small.bin", 1000, R::Done, 100, ""},
        {"first.bin", 20000, R::Done, 16384, ""},
        {"big.bin", 200000, R::Done, 100000, ""},
        {"small.bin", 100, R::Done, 100, ""},
        {"small.bin", 99, R::TooLarge, 100, ""},
        {"big.bin", 20000, R::TooLarge, 100000, ""},
        {"missing.bin", 1000, R::OpenFailed, 0, "No such file or directory"},
        {"folder.bin", 1000, R::OpenFailed, 0, "Is a directory"},
        // Neither waits: a pipe without a writer, a device without an end.
        {"pipe.bin", 1000, R::OpenFailed, 0, "not a regular file"},
        {"/dev/zero", 1u << 30, R::OpenFailed, 0, "not a regular file"},
    };
    for (const Case& c : cases) {
        std::string text = "left over";
        uint64_t length = 0;
        const R result = Platform::ReadWholeFile(c.path, text, c.max, &length);
        ASSERT_EQ(int(result), int(c.result)) << c.path << " " << c.max;
        if (result == R::Done) {
            EXPECT_EQ(text, Pattern(c.size)) << c.path;
            EXPECT_GT(text.capacity(), text.size()) << c.path << ": room for a terminator";
        } else if (result == R::TooLarge) {
            EXPECT_EQ(length, c.size) << c.path;
        } else {
            EXPECT_EQ(Platform::LastErrorText(), c.reason) << c.path;
        }
    }
}

// A FIFO some writer holds open with part of a text in it: the whole-file
// read must not take the part for the file.
TEST_F(FileStreamTest, AFifoWithBytesWaitingIsRefusedNotReadAsAText)
{
    ASSERT_EQ(::mkfifo("half.set", 0600), 0);
    // Read and write: the open neither waits nor needs a reader.
    const int writer = ::open("half.set", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "{half", 5), 5);
    std::string text;
    uint64_t length = 0;
    EXPECT_EQ(int(Platform::ReadWholeFile("half.set", text, 1000, &length)), int(Platform::WholeRead::OpenFailed));
    EXPECT_EQ(Platform::LastErrorText(), "not a regular file");
    // The bytes are still there: nothing was taken from the pipe.
    char back[8] = {};
    EXPECT_EQ(::read(writer, back, sizeof back), 5);
    ::close(writer);
}

// Files of random lengths, most near multiples of the first read's room,
// read whole as a plain stream reads them.
TEST_F(FileStreamTest, AWholeFileOfAnyLengthReadsAsAPlainStreamDoes)
{
    std::vector<size_t> sizes = {0, 1, 16383, 16384, 16385, 32767, 32768, 32769, 65536};
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
    for (int i = 0; i < 60; ++i)
        sizes.push_back(i % 2 ? next() % 200000 : (1 + next() % 6) * 16384 + next() % 9 - 4);
    std::string text = "left over";
    for (size_t n : sizes) {
        std::string content(n, '\0');
        for (char& c : content)
            c = char(next());
        const std::string name = "sized_" + std::to_string(n) + ".bin";
        WriteText(name, content);
        uint64_t length = 0;
        ASSERT_EQ(int(Platform::ReadWholeFile(name, text, 1u << 20, &length)), int(Platform::WholeRead::Done)) << n;
        std::ifstream plain(name, std::ios::binary);
        const std::string expected{std::istreambuf_iterator<char>(plain), std::istreambuf_iterator<char>()};
        ASSERT_EQ(expected.size(), n);
        ASSERT_EQ(text.size(), n);
        EXPECT_TRUE(text == expected) << n;
        EXPECT_EQ(length, n);
        EXPECT_GT(text.capacity(), text.size()) << n;
        // One byte under the length: refused with the length, at any size.
        if (n > 0)
            EXPECT_EQ(int(Platform::ReadWholeFile(name, text, n - 1, &length)), int(Platform::WholeRead::TooLarge)) << n;
    }
}
