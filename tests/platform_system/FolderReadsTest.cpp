// Opening files relative to kept folder handles: the same bytes and the same
// refusals as by the full path, and a folder replaced while the scope lives
// still gives what now stands at the path once its old handle fails.
#include "platform/system/eFileSystem.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

std::string Read(const std::string& path, std::string* error = nullptr)
{
    int64_t length = -1;
    const Platform::FileHandle file = Platform::OpenFile(path, Platform::FILE_OPEN_READ, &length);
    if (file == Platform::INVALID_FILE) {
        if (error)
            *error = Platform::LastErrorText();
        return "<none>";
    }
    std::string text(size_t(length), '\0');
    const int64_t got = Platform::ReadFileAt(file, 0, text.data(), text.size());
    Platform::CloseFile(file);
    return got == length ? text : "<short>";
}

void Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(FolderReads, EveryOpenAnswersAsByTheFullPath)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("folder_reads_answers");
    Write(folder / "a.set", "{a}");
    Write(folder / "b.set", "{bb}");
    std::filesystem::create_directories(folder / "inner.set");
    ASSERT_EQ(::mkfifo((folder / "pipe.set").c_str(), 0600), 0);
    const std::string names[] = {"a.set", "b.set", "missing.set", "inner.set", "pipe.set", "a.set"};
    std::string expected[6], expectedErrors[6];
    for (size_t i = 0; i < 6; ++i)
        expected[i] = Read((folder / names[i]).string(), &expectedErrors[i]);
    ASSERT_EQ(expected[0], "{a}");
    ASSERT_EQ(expectedErrors[4], "not a regular file");
    {
        Platform::eFolderReads reads;
        Platform::eFolderReads nested;
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(names[i]);
            std::string error;
            EXPECT_EQ(Read((folder / names[i]).string(), &error), expected[i]);
            EXPECT_EQ(error, expectedErrors[i]);
        }
        // A name that is no file name goes by the full path.
        std::string error;
        EXPECT_EQ(Read(folder.string() + "/", &error), "<none>");
    }
    EXPECT_EQ(Read((folder / "b.set").string()), "{bb}");
}

// The whole-file read the text loaders use answers inside the scope as by
// the full path, its refusals included.
TEST(FolderReads, WholeFileReadsAnswerAsByTheFullPath)
{
    const std::filesystem::path folder = TestSupport::ScratchFolder("folder_reads_whole");
    Write(folder / "a.set", "{a}");
    Write(folder / "empty.set", "");
    std::filesystem::create_directories(folder / "inner.set");
    ASSERT_EQ(::mkfifo((folder / "pipe.set").c_str(), 0600), 0);
    const std::string names[] = {"a.set", "empty.set", "missing.set", "inner.set", "pipe.set", "a.set"};
    const auto read = [&](const std::string& name) {
        std::string text;
        const Platform::WholeRead result = Platform::ReadWholeFile((folder / name).string(), text, 1 << 20);
        return std::to_string(int(result)) + ":" + text + ":" +
               (result == Platform::WholeRead::Done ? std::string() : Platform::LastErrorText());
    };
    std::string expected[6];
    for (size_t i = 0; i < 6; ++i)
        expected[i] = read(names[i]);
    ASSERT_EQ(expected[0], "0:{a}:");
    Platform::eFolderReads reads;
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(read(names[i]), expected[i]);
    }
    // A file renamed over another inside the folder is the new one at once.
    Write(folder / "next.set", "{b}");
    std::filesystem::rename(folder / "next.set", folder / "a.set");
    EXPECT_EQ(read("a.set"), "0:{b}:");
    EXPECT_FALSE(reads.Replaced());
}

TEST(FolderReads, AFolderReplacedUnderTheScopeStillServesWhatStandsAtThePath)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("folder_reads_replaced");
    const std::filesystem::path folder = root / "action";
    std::filesystem::create_directories(folder);
    Write(folder / "old.set", "{old}");
    Platform::eFolderReads reads;
    ASSERT_EQ(Read((folder / "old.set").string()), "{old}");
    // The folder goes and another takes its name: the kept handle names a
    // removed folder, whose opens fail, so the full path answers.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Write(folder / "new.set", "{new}");
    EXPECT_EQ(Read((folder / "new.set").string()), "{new}");
    std::string error;
    EXPECT_EQ(Read((folder / "old.set").string(), &error), "<none>");
    EXPECT_EQ(error, "No such file or directory");
}

// A folder moved away keeps its files behind the kept handle, so a read may
// give the old bytes; the scope must then own up to it for the caller to
// read again. Each way of swapping what the path names is one case.
TEST(FolderReads, ASwappedFolderIsReportedForTheBatchToBeReadAgain)
{
    enum eSwap { None, RenamedAway, LinkRetargeted, Removed };
    struct eCase
    {
        const char* what;
        eSwap swap;
        bool replaced;
    };
    const eCase cases[] = {
        {"left alone", None, false},
        {"renamed away, another made in its place", RenamedAway, true},
        {"the link now names another folder", LinkRetargeted, true},
        {"removed", Removed, true},
    };
    for (const eCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path root = TestSupport::ScratchFolder("folder_reads_swapped");
        std::filesystem::create_directories(root / "one");
        std::filesystem::create_directories(root / "two");
        Write(root / "one" / "a.set", "{one}");
        Write(root / "two" / "a.set", "{two}");
        std::filesystem::create_directory_symlink(root / "one", root / "link");
        // The link case reads through the link; the others through the folder itself.
        const std::filesystem::path folder = c.swap == LinkRetargeted ? root / "link" : root / "one";
        Platform::eFolderReads reads;
        Platform::eFolderReads inner;
        ASSERT_EQ(Read((folder / "a.set").string()), "{one}");
        EXPECT_FALSE(reads.Replaced());
        switch (c.swap) {
        case None:
            break;
        case RenamedAway:
            std::filesystem::rename(root / "one", root / "old");
            std::filesystem::create_directories(root / "one");
            Write(root / "one" / "a.set", "{new}");
            break;
        case LinkRetargeted:
            std::filesystem::remove(root / "link");
            std::filesystem::create_directory_symlink(root / "two", root / "link");
            break;
        case Removed:
            std::filesystem::remove_all(root / "one");
            break;
        }
        (void)Read((folder / "a.set").string());
        EXPECT_EQ(reads.Replaced(), c.replaced);
        EXPECT_EQ(inner.Replaced(), c.replaced) << "an inner scope answers for the handles it used";
    }
}

namespace {

size_t OpenDescriptors()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace

// One handle per folder met, none for a folder that does not open, none
// left once the outermost scope ends; an inner scope's end closes nothing.
TEST(FolderReads, TheOutermostScopeClosesEveryHandleItKept)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("folder_reads_handles");
    for (const char* name : {"one", "two", "three"}) {
        std::filesystem::create_directories(root / name);
        Write(root / name / "a.set", name);
    }
    const size_t before = OpenDescriptors();
    {
        Platform::eFolderReads reads;
        {
            Platform::eFolderReads inner;
            EXPECT_EQ(Read((root / "one" / "a.set").string()), "one");
            EXPECT_EQ(Read((root / "missing" / "a.set").string()), "<none>");
        }
        EXPECT_EQ(OpenDescriptors(), before + 1) << "the inner scope's end leaves the outer's handle";
        EXPECT_EQ(Read((root / "two" / "a.set").string()), "two");
        EXPECT_EQ(Read((root / "three" / "a.set").string()), "three");
        EXPECT_EQ(Read((root / "one" / "a.set").string()), "one");
        EXPECT_EQ(OpenDescriptors(), before + 3);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// Names whose last part is a link, a step up or no file name, and folders
// reached through a link or a step up: each answers as its full path does,
// a link's relative target read from the link's own folder.
TEST(FolderReads, LinksAndStepsAnswerAsByTheFullPath)
{
    const std::filesystem::path root = TestSupport::ScratchFolder("folder_reads_links");
    std::filesystem::create_directories(root / "one" / "sub");
    std::filesystem::create_directories(root / "two");
    Write(root / "one" / "a.set", "{one}");
    Write(root / "two" / "a.set", "{two}");
    Write(root / "a.set", "{root}");
    std::filesystem::create_symlink("../two/a.set", root / "one" / "up.set");
    std::filesystem::create_symlink("a.set", root / "one" / "sub" / "near.set");
    std::filesystem::create_symlink("gone.set", root / "one" / "dangling.set");
    std::filesystem::create_directory_symlink(root / "two", root / "one" / "linked");
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"one/up.set", "{two}"},
        {"one/sub/near.set", "<none>"},
        {"one/dangling.set", "<none>"},
        {"one/sub/../a.set", "{one}"},
        {"one/linked/../a.set", "{root}"},
        {"one/linked/a.set", "{two}"},
        {"one/..", "<none>"},
        {"one/.", "<none>"},
        {"one/sub/..", "<none>"},
    };
    std::string expectedErrors[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_EQ(Read((root / cases[i].name).string(), &expectedErrors[i]), cases[i].text) << cases[i].name;
    const size_t before = OpenDescriptors();
    {
        Platform::eFolderReads reads;
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            std::string error;
            EXPECT_EQ(Read((root / cases[i].name).string(), &error), cases[i].text);
            EXPECT_EQ(error, expectedErrors[i]);
        }
        EXPECT_FALSE(reads.Replaced());
    }
    EXPECT_EQ(OpenDescriptors(), before) << "no handle outlives the scope";
}
