// Mounting a game folder: packs, loose files, patches and localisation.
//
// A worked example of a patch, as the fixtures below build it:
//   before:  resource.pak holds a.set, set/a.set, texture/old/t.dds, keep.set
//   1.pat:   a.set (new copy) and fix.patch:
//              {patch {id 1} {delete "texture/old/"} {remap "set/a.set" "set/b.set"}}
//   after:   /a.set reads the patch's copy, /texture/old/ is empty,
//            /set/a.set is gone and /set/b.set opens its former bytes,
//            /fix.patch itself is no longer filed.
#include "io/eIOInit.h"
#include "io/resource/eMountRoot.h"
#include "io/eIOStreamCrypt.h"
#include "io/eIOSystem.h"
#include "io/ePackWriter.h"
#include "io/eRepository.h"
#include "io/eStorage.h"

#include "core/eVersion.h"

#include "IOTestSupport.h"
#include "RepositoryTestFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace R = IO::Repository;
using IOTest::ReadAll;

namespace {
// Takes a vector, so the entries are written in the order given. It returns void because
// ASSERT_TRUE leaves a function with a plain return.
void Pack(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open(path));
    for (const auto& [name, data] : entries)
        writer.Add(name, data);
    ASSERT_TRUE(writer.Close());
}

// Wraps the body in the "patch" block that mounting expects. A test of a wrong signature has to
// write its text without this helper.
std::string Patch(const std::string& body)
{
    return "{patch\n" + body + "\n}\n";
}

struct MountTest : ::testing::Test
{
    void SetUp() override
    {
        // Mounting records the patch number in the version text, so the names and the version of
        // an earlier test are both cleared.
        R::Reset();
        IO::ResetFolders();
        Core::ResetVersionRecord();
        // This pack is the base tree of the tests: loose files, patches and mods are laid over it.
        // The scratch folder already exists, as members are built before SetUp.
        Pack("resource.pak", {{"a.set", "pak a"}, {"set/a.set", "pak set a"}, {"texture/old/t.dds", "t"},
                              {"keep.set", "keep"}, {"readme.txt", "pak text"}});
    }
    void TearDown() override
    {
        R::Reset();
        Core::ResetVersionRecord();
    }
    IOTest::ScratchFolder folder;
};
} // namespace

TEST_F(MountTest, LooseFilesOverrideTheMainPack)
{
    IOTest::WriteText("resource/a.set", "loose a");
    IOTest::WriteText("resource/Sub/Mixed.SET", "mixed");
    IOTest::WriteText("resource/readme.txt", "loose text");
    IOTest::WriteText("resource/x.set.backup", "b");
    IOTest::WriteText("resource/.svn/entries.set", "svn");
    IOTest::WriteText("resource/deep/.svn/e.set", "svn");
    // No patch is present, so the result is 0, which is also the last number of the version text
    // below. Folders named ".svn" are left out at any depth.
    EXPECT_EQ(IO::MountAll(), 0);
    EXPECT_EQ(ReadAll("/a.set"), "loose a");
    EXPECT_EQ(ReadAll("/sub/mixed.set"), "mixed"); // found by its lower-cased name
    EXPECT_EQ(*R::FindFileStorage("/sub/mixed.set"), "resource/Sub/Mixed.SET");
    EXPECT_EQ(ReadAll("/readme.txt"), "pak text"); // loose .txt is skipped, the pack's is not
    EXPECT_FALSE(R::Exists("/x.set.backup"));
    EXPECT_FALSE(R::Exists("/.svn/entries.set"));
    EXPECT_FALSE(R::Exists("/deep/.svn/e.set"));
    EXPECT_STREQ(Core::GetVersionText(), "1.75.0");
}

// Names in a patch are relative to "resource/" and are lower-cased, so "Set/A.set" finds
// set/a.set. Remap moves the entry: the old name is gone and the new one opens the same bytes. The
// returned 1 is the last patch mounted and ends the version text as 1.75.1.
TEST_F(MountTest, PatchAddsDeletesAndRemaps)
{
    Pack("1.pat", {{"a.set", "patch a"},
                   {"fix.patch", Patch("{id 1} {delete \"texture/old/\"} {remap \"Set/A.set\" \"set/b.set\"}")}});
    EXPECT_EQ(IO::MountAll(), 1);
    EXPECT_EQ(ReadAll("/a.set"), "patch a");
    EXPECT_FALSE(R::Exists("/texture/old/t.dds"));
    EXPECT_FALSE(R::Exists("/set/a.set"));
    EXPECT_EQ(ReadAll("/set/b.set"), "pak set a");
    EXPECT_FALSE(R::Exists("/fix.patch"));
    EXPECT_EQ(ReadAll("/keep.set"), "keep");
    EXPECT_STREQ(Core::GetVersionText(), "1.75.1");
}

// Patch numbers must follow each other from 1, so mounting ends at 2. The id may come after other
// blocks, as 2.pat shows.
TEST_F(MountTest, LaterPatchDeletesAFileAndAGapStopsTheSequence)
{
    Pack("1.pat", {{"a.set", "patch a"}, {"one.patch", Patch("{id 1}")}});
    Pack("2.pat", {{"two.patch", Patch("{delete \"a.set\"} {id 2}")}});
    Pack("4.pat", {{"four.patch", Patch("{delete \"keep.set\"} {id 4}")}});
    EXPECT_EQ(IO::MountAll(), 2);
    EXPECT_FALSE(R::Exists("/a.set"));
    EXPECT_TRUE(R::Exists("/keep.set")); // patch 4 is hidden by the missing 3
    R::Reset();
    // With a limit of 1 the second patch is not mounted, so its delete doesn't run and a.set
    // stays.
    EXPECT_EQ(IO::MountRoot("", 1), 1);
    EXPECT_TRUE(R::Exists("/a.set"));
}

// The mod file lies outside the resource tree, so it shows that names beyond the mount point
// survive as well. The mount goes on after the warning and still counts the patch.
TEST_F(MountTest, PatchDeleteOfTheRootRemovesNothing)
{
    // "/" below the mount point is "resource//": the root of every name, not a folder.
    IOTest::WriteText("mods/y/mod.info", "y");
    IO::MountPath("mods/y/mod.info", "mods/y/mod.info");
    Pack("1.pat", {{"p.patch", Patch("{id 1} {delete \"/\"}")}});
    TestSupport::LogCapture log;
    EXPECT_EQ(IO::MountAll(), 1);
    EXPECT_TRUE(log.Contains("Removing \"//\" would remove every file: nothing is removed", 2));
    EXPECT_TRUE(R::Exists("//mods/y/mod.info"));
    EXPECT_EQ(ReadAll("/keep.set"), "keep");
}

TEST_F(MountTest, BrokenPatchesEndWithNamedErrors)
{
    struct Case { const char* patch; const char* message; };
    // In order: an id that differs from the 1 in the file name, a remap of a name that is not
    // there, a path that climbs out of the tree, and an unknown block with content.
    const Case cases[] = {
        {"{id 2}", "Wrong patch 1 version"},
        {"{remap \"none.set\" \"b.set\"}", "File is not found - resource/none.set"},
        {"{delete \"../../outside\"}", "are not allowed"},
        {"{other 5}", "Block terminator expected!"},
    };
    for (const Case& c : cases) {
        // A fatal error can leave the tree half mounted, so each case starts from an empty
        // repository. 1.pat is written anew each time.
        R::Reset();
        Pack("1.pat", {{"p.patch", Patch(c.patch)}});
        EXPECT_FATAL(IO::MountAll(), c.message);
    }
    R::Reset();
    // A patch pack must contain a ".patch" file. Bringing only ordinary files is an error too.
    Pack("1.pat", {{"a.set", "no patch file"}});
    EXPECT_FATAL(IO::MountAll(), "Wrong patch 1");
    R::Reset();
    Pack("1.pat", {{"p.patch", "{notpatch {id 1}}"}});
    EXPECT_FATAL(IO::MountAll(), "File signature mismatch (read 'notpatch' instead of 'patch')");
}

TEST_F(MountTest, EncipheredPacksAtStartUpTakeTheKeyFromTheEnvironment)
{
    // The packs are mounted before the configuration is read (it comes from
    // them), so the key must be known first: the file layer's registration
    // takes it from the environment.
    IO::SetCryptKey("start-up phrase");
    ASSERT_TRUE(IO::EncipherPack("resource.pak", "secret.pak"));
    std::filesystem::rename("secret.pak", "resource.pak");
    // With the key cleared, the environment variable is the one source left, so a successful read
    // proves that it was used.
    IO::ClearCryptKey();
    setenv(IO::CryptKeyVariable(), "start-up phrase", 1);
    IO::RegisterFileLayer();
    // The variable is gone before the packs are mounted, so the key must have been taken over
    // during the registration.
    unsetenv(IO::CryptKeyVariable());
    EXPECT_TRUE(IO::HasCryptKey());
    IO::MountAll();
    EXPECT_EQ(ReadAll("/keep.set"), "keep");
    IO::ClearCryptKey();
}

// An unknown block is skipped when it has nothing inside. With content, as in {other 5}, it is a
// fatal error.
TEST_F(MountTest, UnknownEmptyBlocksAreIgnored)
{
    Pack("1.pat", {{"p.patch", Patch("{comment} {id 1}")}});
    EXPECT_EQ(IO::MountAll(), 1);
}

// Files from both localisation sources are filed under "interface/text/" and must be mounted after
// the patches to win. Menu.lng shows this for the loose folder, other.lng for the pack.
TEST_F(MountTest, LocalisationOverridesPatchTexts)
{
    Pack("1.pat", {{"interface/text/menu.lng", "patched"}, {"interface/text/other.lng", "patched other"},
                   {"p.patch", Patch("{id 1}")}});
    Pack("localization.pak", {{"other.lng", "localised pack"}});
    IOTest::WriteText("localization/Menu.lng", "localised");
    IO::MountAll();
    EXPECT_EQ(ReadAll("/interface/text/menu.lng"), "localised");
    EXPECT_EQ(ReadAll("/interface/text/other.lng"), "localised pack");
}

// The pack's place decides the names of its entries: e.set from resource/sub/extra.pak becomes
// "/sub/e.set". The pack is opened and not filed as a file itself.
TEST_F(MountTest, PackInsideTheLooseFolderFilesUnderItsFolder)
{
    Pack("extra.pak", {{"e.set", "extra"}});
    std::filesystem::create_directories("resource/sub");
    std::filesystem::rename("extra.pak", "resource/sub/extra.pak");
    IO::MountAll();
    EXPECT_EQ(ReadAll("/sub/e.set"), "extra");
    EXPECT_FALSE(R::Exists("/sub/extra.pak"));
}

// A remount drops the names under "resource/" and builds them again from disk, so one registered
// only in memory is lost. Other names, reached here through "@/", stay.
TEST_F(MountTest, RemountKeepsNamesOutsideTheResourceTree)
{
    IO::MountAll();
    R::Register(new IO::eStorage(), "profiles/lastuser");
    R::Register(new IO::eStorage(), "resource/made/in/memory");
    IO::Remount();
    EXPECT_TRUE(R::Exists("@/profiles/lastuser"));
    EXPECT_FALSE(R::Exists("/made/in/memory"));
    EXPECT_TRUE(R::Exists("/keep.set"));
}

TEST_F(MountTest, ModRootWithAHandlerLearnsItsNames)
{
    struct Recorder : R::eMountHandler
    {
        void OnRegister(const std::string& key) override { keys.push_back(key); }
        std::vector<std::string> keys;
    } recorder;
    IO::MountAll();
    IOTest::WriteText("mods/m1/resource/keep.set", "mod keep");
    // The handler is pushed after MountAll, so it hears of the mod's names and not the game's. It
    // must be popped before the recorder goes out of scope. The key it gets has no "mods/m1/" in
    // front, which is why the mod's file replaces the game's.
    R::PushMountHandler(&recorder);
    IO::MountRoot("mods/m1/", -1);
    R::PopMountHandler();
    EXPECT_EQ(recorder.keys, std::vector<std::string>{"resource/keep.set"});
    EXPECT_EQ(ReadAll("/keep.set"), "mod keep");
}

TEST_F(MountTest, MountPathIgnoresMissingPathsAndTakesFolders)
{
    // A missing path is no error and files nothing, hence a count of 0.
    IO::MountPath("nothing/", "resource/");
    EXPECT_EQ(R::Count(), 0u);
    IOTest::WriteText("user/profiles/P1/profile.set", "p");
    // The second argument replaces the disk path in the names: user/profiles/P1 is filed as
    // profiles/p1, in lower case.
    IO::MountPath("user/profiles/", "profiles/");
    EXPECT_TRUE(R::Exists("@/profiles/p1/profile.set"));
    EXPECT_TRUE(IO::IsSkippedExtension(".TXT"));
    EXPECT_FALSE(IO::IsSkippedExtension(".set"));
}

TEST_F(MountTest, FolderLinkLoopIsANamedError)
{
    IOTest::WriteText("resource/set/a.set", "a");
    // The link's target is relative to the link's own folder, so ".." is "resource" and the walk
    // would go round through set/loop without end. The depth limit turns that into an error.
    std::filesystem::create_directory_symlink("..", "resource/set/loop");
    EXPECT_FATAL(IO::MountAll(), "is nested more than 64 levels deep");
}

// Both files have the same lower-cased name, and the one mounted later replaces the other.
// Capitals sort before small letters, so the result doesn't depend on the order in which the disk
// lists them.
TEST_F(MountTest, NamesDifferingOnlyInCaseMountInAFixedOrder)
{
    IOTest::WriteText("resource/Twin.set", "upper");
    IOTest::WriteText("resource/twin.set", "lower");
    IO::MountAll();
    EXPECT_EQ(ReadAll("/twin.set"), "lower"); // listed after "Twin.set", so it wins every time
}

TEST_F(MountTest, OnlyRegularFilesAndFoldersAreMounted)
{
    // Opening a pipe waits for a writer: mounting one would hold start-up for ever.
    std::filesystem::remove("resource.pak");
    IOTest::WriteText("resource/set/a.set", "a");
    ASSERT_EQ(mkfifo("resource/set/pipe.set", 0600), 0);
    ASSERT_EQ(mkfifo("resource.pak", 0600), 0);
    ASSERT_EQ(mkfifo("localization.pak", 0600), 0);
    ASSERT_EQ(mkfifo("1.pat", 0600), 0);
    std::filesystem::create_symlink("nowhere.set", "resource/set/dangling.set");
    std::filesystem::create_symlink("a.set", "resource/set/link.set");
    TestSupport::LogCapture log;
    EXPECT_EQ(IO::MountAll(), 0);
    // The two names are a.set and link.set: a link to a regular file counts as one, while a link
    // to nothing is reported like the pipes.
    EXPECT_EQ(R::Count(), 2u);
    EXPECT_EQ(ReadAll("/set/link.set"), "a");
    for (const char* skipped : {"resource/set/pipe.set", "resource.pak", "localization.pak", "1.pat",
                                "resource/set/dangling.set"})
        EXPECT_TRUE(log.Contains(std::string("Not mounted: \"") + skipped +
                                     "\" is neither a regular file nor a folder",
                                 2))
            << skipped;
}
