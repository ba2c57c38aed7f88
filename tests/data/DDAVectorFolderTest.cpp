// Vectors kept one file an item: loading a folder tree and saving it back.
#include "DDATestServer.h"

#include "TestSupport.h"
#include "data/eDDABinders.h"
#include "data/eDDAVector.h"
#include "data/eDDAVectorFolder.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "tests/io/IOTestSupport.h"
#include "tests/io/RepositoryTestFiles.h"

namespace DDATest {
namespace {

// Only speed is described, so it is the only entry in an item's file; the name comes from the
// file's path. The modified flag is a plain member that the vector reaches through its overrides.
struct eBreed : eServer
{
    eTag name;
    int speed = 0;
    bool modified = false;
    void Describe() override { PropertyInt("speed", speed); }
};

struct eBreeds : eNamedVector<eBreed>
{
    eBreeds()
    {
        options = DescribeItems | NamedItems;
        // Item names are what remains of a path after this root and without the extension:
        // "/set/breed/sub/b.set" becomes "sub/b".
        serializer.folder = "/set/breed/";
        serializer.Attach(*this);
    }
    // Clearing here runs while this class's overrides are still in force; virtual calls from a
    // base destructor would no longer reach them.
    ~eBreeds() override { Clear(); }
    void SetItemModified(eServer* item, bool on) override { static_cast<eBreed*>(item)->modified = on; }
    bool IsItemModified(eServer* item) const override { return static_cast<eBreed*>(item)->modified; }
    // Expects i below Size() and an item that really is an eBreed, as the cast is unchecked.
    eBreed& Item(size_t i) { return *static_cast<eBreed*>(At(i)); }

    eVectorFolderSerializer serializer;
};

class DDAVectorFolder : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        IOTest::ResetRepositoryFiles();
    }
    void TearDown() override
    {
        // Teardown mirrors SetUp: the repository files are released before the base fixture goes.
        IOTest::ReleaseRepositoryFiles();
        Fixture::TearDown();
    }
    void AddFile(const std::string& name, const std::string& text) { IOTest::AddRepositoryFile(name, text); }
    std::string Disk(const std::string& name) { return IO::RepositoryKey(name); }

    // As a member it is made before SetUp and destroyed after TearDown, so it outlasts the use of
    // the repository files.
    IOTest::ScratchFolder scratch;
};

TEST_F(DDAVectorFolder, LoadsNestedItemsInKeyOrderAndSavesThemBack)
{
    // The nested file is added first to show that the load order does not depend on it, and the
    // third file lies outside the folder and must be left alone.
    AddFile("/set/breed/sub/b.set", "{vector_item {speed 2}}");
    AddFile("/set/breed/a.set", "{vector_item {speed 1}}");
    AddFile("/set/other/c.set", "{vector_item {speed 3}}");
    eBreeds breeds;
    breeds.Append(new eBreed); // replaced by the load
    breeds.serializer.LoadAll();
    ASSERT_EQ(breeds.Size(), 2u);
    EXPECT_EQ(breeds.ItemName(breeds.At(0)), "a");
    EXPECT_EQ(breeds.ItemName(breeds.At(1)), "sub/b");
    EXPECT_EQ(breeds.Item(1).speed, 2);
    EXPECT_FALSE(breeds.Item(0).modified);
    ASSERT_EQ(breeds.serializer.knownNames.size(), 2u);

    breeds.Item(0).speed = 10;
    // With false every item is written, marked or not, so the unchanged b file gets the saved
    // layout too.
    EXPECT_TRUE(breeds.serializer.SaveAll(false));
    EXPECT_EQ(IOTest::ReadText(Disk("/set/breed/a.set")), "{vector_item\r\n\t{speed 10}\r\n}\r\n");
    EXPECT_EQ(IOTest::ReadText(Disk("/set/breed/sub/b.set")), "{vector_item\r\n\t{speed 2}\r\n}\r\n");

    eBreeds again;
    again.serializer.LoadAll();
    ASSERT_EQ(again.Size(), 2u);
    EXPECT_EQ(again.Item(0).speed, 10);
}

TEST_F(DDAVectorFolder, SignaturesAreComparedLowerCased)
{
    AddFile("/set/breed/a.set", "{vector_item {speed 1}}");
    eBreeds any;
    // No signature is set, so the word in the file is accepted as it is.
    any.serializer.LoadAll();
    EXPECT_EQ(any.Size(), 1u);

    eBreeds strict;
    strict.serializer.signature = "breed";
    // The load runs twice because each check looks for one part of the message: the problem, then
    // the file.
    EXPECT_FATAL(strict.serializer.LoadAll(), "Wrong file signature");
    EXPECT_FATAL(strict.serializer.LoadAll(), "a.set");

    AddFile("/set/breed/a.set", "{BREED {speed 4}}");
    eBreeds capitals;
    capitals.serializer.signature = "breed";
    capitals.serializer.LoadAll();
    ASSERT_EQ(capitals.Size(), 1u);
    EXPECT_EQ(capitals.Item(0).speed, 4);
    capitals.Item(0).speed = 5;
    capitals.serializer.SaveAll(false);
    // rfind from position 0 can only match at the start, so 0 means that the text begins with
    // "{breed".
    EXPECT_EQ(IOTest::ReadText(Disk("/set/breed/a.set")).rfind("{breed", 0), 0u) << "the signature is the block word";
}

TEST_F(DDAVectorFolder, BrokenFilesNameTheProblem)
{
    // First an entry without a block around it, then a block whose last brace is missing.
    AddFile("/set/breed/a.set", "speed 1");
    eBreeds breeds;
    EXPECT_FATAL(breeds.serializer.LoadAll(), "a.set");
    AddFile("/set/breed/a.set", "{vector_item {speed 1}");
    eBreeds open;
    EXPECT_FATAL(open.serializer.LoadAll(), "a.set");
    eBreeds outside;
    // The path is outside the folder in both calls, but a missing file is reported before the root
    // is looked at.
    EXPECT_FATAL(outside.serializer.LoadFile("/set/else/x.set"), "File not found");
    AddFile("/set/else/x.set", "{vector_item}");
    EXPECT_FATAL(outside.serializer.LoadFile("/set/else/x.set"),
                 "Cannot trim root \"/set/breed/\" from path \"/set/else/x\"");
    // A refused file must not leave a half-loaded item behind.
    EXPECT_EQ(outside.Size(), 0u);
}

TEST_F(DDAVectorFolder, RemovedItemsLoseTheirFilesAndEmptyFoldersGo)
{
    AddFile("/set/breed/a.set", "{vector_item {speed 1}}");
    AddFile("/set/breed/deep/b.set", "{vector_item {speed 2}}");
    eBreeds breeds;
    breeds.serializer.LoadAll();
    ASSERT_EQ(breeds.Size(), 2u);
    breeds.DeleteItem(breeds.At(1));
    // DeleteItem leaves the list as it is, so the entry has to be taken out separately before the
    // save walks the items.
    breeds.items->pop_back();
    EXPECT_TRUE(breeds.serializer.SaveAll(false));
    // The name was known from the load and has no item any more, so the save deletes its file and
    // then the folder left empty.
    EXPECT_FALSE(IOTest::Exists(Disk("/set/breed/deep/b.set")));
    EXPECT_FALSE(IOTest::Exists(Disk("/set/breed/deep/")));
    EXPECT_TRUE(IOTest::Exists(Disk("/set/breed/a.set")));
    eBreeds again;
    again.serializer.LoadAll();
    EXPECT_EQ(again.Size(), 1u) << "the repository forgot the deleted file";
}

TEST_F(DDAVectorFolder, OnlyModifiedItemsAreRewritten)
{
    AddFile("/set/breed/a.set", "{vector_item {speed 1}}");
    AddFile("/set/breed/b.set", "{vector_item {speed 2}}");
    eBreeds breeds;
    breeds.serializer.LoadAll();
    // The file is changed behind the vector's back; a save that rewrote b would lose this text.
    IOTest::WriteText(Disk("/set/breed/b.set"), "untouched");
    eValue value;
    Pack(7, value);
    // Setting through a path is what marks the item. Writing speed directly, as other tests do,
    // leaves no mark.
    ASSERT_TRUE(SetProperty(breeds, ePropertyPath("a/speed"), value, nullptr));
    EXPECT_TRUE(breeds.Item(0).modified);
    EXPECT_TRUE(breeds.serializer.SaveAll(true));
    EXPECT_EQ(IOTest::ReadText(Disk("/set/breed/b.set")), "untouched");
    EXPECT_NE(IOTest::ReadText(Disk("/set/breed/a.set")).find("{speed 7}"), std::string::npos);
    EXPECT_FALSE(breeds.Item(0).modified) << "the save clears the marks";
}

TEST_F(DDAVectorFolder, NamesThatLeaveTheFolderAreNotWritten)
{
    eBreeds breeds;
    // The first four contain a part that is exactly "..", with either slash. "fine/..b" merely
    // begins with two dots and is an ordinary name.
    for (const char* name : {"../escape", "sub/../../escape", "a\\..\\..\\escape", "..", "fine/b", "fine/..b"})
        breeds.Append(breeds.CreateItem(name));
    TestSupport::LogCapture log;
    // One refused name makes the result false, yet the valid items are still written.
    EXPECT_FALSE(breeds.serializer.SaveAll(false));
    EXPECT_TRUE(log.Contains("Item \"../escape\" not saved: its name leaves the folder \"/set/breed/\"", 2));
    EXPECT_TRUE(IOTest::Exists(Disk("/set/breed/fine/b.set")));
    EXPECT_TRUE(IOTest::Exists(Disk("/set/breed/fine/..b.set")));
    // This is where "../escape" would land, seen from "/set/breed/".
    EXPECT_FALSE(IOTest::Exists(Disk("/set/escape.set")));
    EXPECT_FALSE(IOTest::Exists(Disk("/escape.set")));
}

TEST_F(DDAVectorFolder, DotPartsAreSkippedLikeStepsUp)
{
    // Names the resource-name check refuses are warned about and skipped, and
    // the save goes on with the items after them.
    eBreeds breeds;
    for (const char* name : {"first", "a/./b", "./x", "x/.", "last"}) {
        breeds.Append(breeds.CreateItem(name));
        // SaveAll(true) looks at marked items only, so each new one is marked by hand.
        breeds.Item(breeds.Size() - 1).modified = true;
    }
    TestSupport::LogCapture log;
    EXPECT_FALSE(breeds.serializer.SaveAll(true));
    for (const char* name : {"a/./b", "./x", "x/."})
        EXPECT_TRUE(log.Contains("Item \"" + std::string(name) + "\" not saved: its name leaves the folder", 2)) << name;
    EXPECT_TRUE(IOTest::Exists(Disk("/set/breed/first.set")));
    EXPECT_TRUE(IOTest::Exists(Disk("/set/breed/last.set")));
    EXPECT_FALSE(IOTest::Exists(Disk("/set/breed/a/b.set")));
    EXPECT_FALSE(IOTest::Exists(Disk("/set/breed/x.set")));
    // Skipped items lose their marks too, so a later save of modified items does not try them
    // again unless they are marked anew.
    for (size_t i = 0; i < breeds.Size(); ++i)
        EXPECT_FALSE(breeds.Item(i).modified) << i;
    // The next save finds the skipped names among the known ones and deletes nothing of theirs.
    breeds.Clear();
    // With no items left nothing can be refused, so the result is true, and the files of "first"
    // and "last" go because their items are gone.
    EXPECT_TRUE(breeds.serializer.SaveAll(false));
    EXPECT_FALSE(IOTest::Exists(Disk("/set/breed/first.set")));
}

TEST_F(DDAVectorFolder, ReloadReplacesOneItem)
{
    AddFile("/set/breed/a.set", "{vector_item {speed 1}}");
    AddFile("/set/breed/b.set", "{vector_item {speed 2}}");
    eBreeds breeds;
    breeds.serializer.LoadAll();
    breeds.Item(0).speed = 9;
    // The item is read from its file again, so the unsaved 9 is lost and 1 returns. Positions
    // shift as well: b is now first.
    breeds.serializer.ReloadItem("a");
    ASSERT_EQ(breeds.Size(), 2u);
    EXPECT_EQ(breeds.ItemName(breeds.At(1)), "a") << "the fresh item is appended";
    EXPECT_EQ(breeds.Item(1).speed, 1);
}

} // namespace
} // namespace DDATest
