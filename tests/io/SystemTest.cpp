// File-system helpers over a scratch tree.
#include "io/eIOSystem.h"

#include "IOTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using IOTest::Exists;
using IOTest::WriteText;

// Exercises the IO::System file helpers and the folder stack against the real disk. The disk tests
// first make a ScratchFolder, then use relative paths that resolve inside it, so it must outlive
// every path used after it. Trees are built with WriteText or std::filesystem, changed through
// IO::System, and checked independently of the helper under test.
TEST(System, CreatePath)
{
    IOTest::ScratchFolder folder;
    EXPECT_TRUE(IO::System::CreatePath("a/b/c/"));
    EXPECT_TRUE(std::filesystem::is_directory("a/b/c"));
    WriteText("file", "x");
    // A regular file standing where a parent folder is needed makes the call fail.
    EXPECT_FALSE(IO::System::CreatePath("file/sub/"));
    EXPECT_TRUE(IO::System::CreatePath(""));
    // Absolute paths start with an empty component that is not created.
    EXPECT_TRUE(IO::System::CreatePath(folder.Path() + "abs/x/"));
    EXPECT_TRUE(std::filesystem::is_directory("abs/x"));
}

TEST(System, ListingKeepsDiskNamesAndFlags)
{
    IOTest::ScratchFolder folder;
    WriteText("d/Mixed.TXT", "x");
    WriteText("d/sub/y", "y");
    std::vector<std::string> files, folders;
    int dots = 0;
    for (IO::System::eFindFile find("d/", "*.*"); find.IsFound(); find.Next()) {
        if (find.IsFile())
            files.push_back(find.GetName());
        else if (find.IsFolder())
            folders.push_back(find.GetName());
        else
            ++dots;
    }
    EXPECT_EQ(files, std::vector<std::string>{"Mixed.TXT"});
    EXPECT_EQ(folders, std::vector<std::string>{"sub"});
    // The folder holds one file and one subfolder, so the two remaining finds are "." and "..",
    // which answer false to both IsFile and IsFolder.
    EXPECT_EQ(dots, 2);

    // With an empty mask the path itself is looked up, so the find yields "sub" and not its
    // contents.
    IO::System::eFindFile one("d/sub", "");
    ASSERT_TRUE(one.IsFound());
    EXPECT_TRUE(one.IsFolder());
    EXPECT_EQ(one.GetName(), "sub");
    IO::System::eFindFile none("missing/", "*.*");
    EXPECT_FALSE(none.IsFound());
    // Matches Mixed.TXT, since masks ignore case even though GetName keeps it.
    IO::System::eFindFile masked("d/", "*.txt");
    EXPECT_TRUE(masked.IsFound());
}

TEST(System, ListingMasks)
{
    struct Case { const char* name; const char* mask; bool match; };
    const Case cases[] = {
        {"a", "*.*", true}, {"a.b", "*.b", true}, {"a.B", "*.b", true}, {"a.bc", "*.b", false},
        {"x12", "x??", true}, {"x1", "x??", false}, {"abcabd", "*abd", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::System::MatchListingMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(System, CopyDeleteAndAccess)
{
    IOTest::ScratchFolder folder;
    EXPECT_FALSE(IO::System::CopyFile("missing", "t"));
    WriteText("s", "new");
    // Longer than the source, so bytes left over from the old target would show up.
    WriteText("t", "older and longer");
    EXPECT_TRUE(IO::System::CopyFile("s", "t"));
    EXPECT_EQ(IOTest::ReadText("t"), "new");
    std::filesystem::create_directories("blocked");
    EXPECT_FALSE(IO::System::CopyFile("s", "blocked")); // a failed copy is not a success
    EXPECT_TRUE(IO::System::IsAccessible("s", 0));
    IO::System::DeleteFile("s");
    EXPECT_FALSE(IO::System::IsAccessible("s", 0));
}

// A copy onto the source itself, by name or through a link, keeps the data.
TEST(System, CopyOntoItselfKeepsTheFile)
{
    IOTest::ScratchFolder folder;
    WriteText("s", "precious");
    std::filesystem::create_symlink("s", "soft");
    std::filesystem::create_hard_link("s", "hard");
    // Comparing path strings would catch just the first target; the others reach the same file by
    // another spelling or a link.
    for (const char* target : {"s", "./s", "soft", "hard"}) {
        TestSupport::LogCapture log;
        EXPECT_FALSE(IO::System::CopyFile("s", target)) << target;
        EXPECT_EQ(IOTest::ReadText("s"), "precious") << target;
        EXPECT_TRUE(log.Contains("onto itself")) << target;
    }
    EXPECT_TRUE(std::filesystem::is_symlink("soft"));
    EXPECT_TRUE(IO::System::CopyFile("soft", "other"));
    EXPECT_EQ(IOTest::ReadText("other"), "precious");
}

TEST(System, DeleteFolderAndRemoveEmptyFolders)
{
    IOTest::ScratchFolder folder;
    WriteText("keep/File.txt", "x");
    IO::System::DeleteFolder("keep", false);
    EXPECT_TRUE(Exists("keep/File.txt"));
    WriteText("gone/A/B.txt", "x");
    IO::System::DeleteFolder("gone/", true);
    EXPECT_FALSE(Exists("gone"));

    std::filesystem::create_directories("t/a/b");
    WriteText("t/a/c/file", "x");
    // Nested empties go from the inside out: removing g empties f, then e. The folders above
    // t/a/c/file stay.
    std::filesystem::create_directories("t/e/f/g");
    IO::System::RemoveEmptyFolders("t/");
    EXPECT_FALSE(Exists("t/a/b"));
    EXPECT_TRUE(Exists("t/a/c/file"));
    EXPECT_FALSE(Exists("t/e"));
    EXPECT_TRUE(Exists("t"));
}

TEST(System, LinkedFoldersAreNeverEmptiedThroughTheLink)
{
    IOTest::ScratchFolder folder;
    WriteText("outside/precious.sav", "x");
    std::filesystem::create_directories("outside/empty");
    std::filesystem::create_directories("tree/sub");
    // The link target is absolute because a relative one would resolve from tree/sub.
    std::filesystem::create_directory_symlink(folder.Path() + "outside", "tree/sub/link");

    IO::System::RemoveEmptyFolders("tree/");
    EXPECT_TRUE(Exists("outside/empty"));
    // Deleting the tree removes the link itself, not what it points to.
    IO::System::DeleteFolder("tree/", true);
    EXPECT_FALSE(Exists("tree"));
    EXPECT_TRUE(Exists("outside/precious.sav"));
}

TEST(System, EachThreadHasItsOwnFolderStack)
{
    IO::ResetFolders();
    IO::PushFolder("main/");
    // Differs from the expected empty string, so a pass proves the thread wrote it.
    std::string seen = "unset";
    std::thread([&] { seen = IO::CurrentFolder(); }).join();
    EXPECT_EQ(seen, "");
    EXPECT_EQ(IO::CurrentFolder(), "main/");
    IO::ResetFolders();
}
