// The repository over a scratch game folder, with a counted stand-in resource.
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"

#include "core/eReferenced.h"

#include "IOTestSupport.h"
#include "RepositoryTestFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace R = IO::Repository;
using IOTest::ReadAll;

namespace {
// The two counters answer different questions: alive falls back to zero only once every reference
// has been released, while made counts factory calls and never goes down, so it shows whether an
// object was shared or built again.
struct CountedThing : eReferenced
{
    explicit CountedThing(std::string n) : name(std::move(n)) { ++alive; }
    ~CountedThing() override { --alive; }
    std::string name;
    static int alive;
    static int made;
};
int CountedThing::alive = 0;
int CountedThing::made = 0;

// Installed as the repository's resource factory by the fixture. It gets the name the caller asked
// with, not the repository key, and the object it returns starts with one reference.
eReferenced* MakeThing(const std::string& name)
{
    ++CountedThing::made;
    return new CountedThing(name);
}

// Keeps keys in the order they were told, repeats included, so registering one key twice shows up
// as two entries.
struct Recorder : R::eMountHandler
{
    void OnRegister(const std::string& key) override { keys.push_back(key); }
    std::vector<std::string> keys;
};

// The scratch folder is a member, so it exists before SetUp runs and is removed after TearDown;
// the repository is emptied and the backups deleted while the folder is still there.
struct RepositoryTest : ::testing::Test
{
    void SetUp() override
    {
        R::Reset();
        IO::ResetFolders();
        // The setter returns the factory it replaces; TearDown puts that one back so later tests
        // don't build CountedThing objects.
        previous = R::SetResourceFactory(&MakeThing);
        // Only made is set back here. alive has to reach zero by itself, which TearDown checks
        // after each test.
        CountedThing::made = 0;
    }
    void TearDown() override
    {
        // The repository holds references of its own, so it must be emptied before alive is
        // compared with zero.
        R::Reset();
        R::SetResourceFactory(previous);
        IO::DeleteBackups();
        EXPECT_EQ(CountedThing::alive, 0);
    }
    IOTest::ScratchFolder folder;
    R::ResourceFactory previous = nullptr;
};
} // namespace

TEST_F(RepositoryTest, LaterRegistrationReplacesAndTellsTheHandler)
{
    Recorder recorder;
    // The recorder is a local handed over by address, so it is popped before the test returns.
    R::PushMountHandler(&recorder);
    R::Register(new IO::eStorage(), "resource/a");
    eReferenced* first = R::GetResource("/a");
    // This gives back the caller's reference only; the repository's own keeps the object, which is
    // why alive is still 1.
    first->Release();
    EXPECT_EQ(CountedThing::alive, 1);
    R::Register(new IO::eStorage(), "resource/a"); // the cached object goes with the old storage
    EXPECT_EQ(CountedThing::alive, 0);
    EXPECT_EQ(recorder.keys, (std::vector<std::string>{"resource/a", "resource/a"}));
    R::PopMountHandler();
    R::PopMountHandler(); // empty stack: nothing
    R::Register(new IO::eStorage(), "resource/b");
    // Still the two keys from before: the recorder was popped, so filing "resource/b" no longer
    // reaches it.
    EXPECT_EQ(recorder.keys.size(), 2u);
    // The summary counts filed names, not registrations: three calls were made, but "resource/a"
    // was replaced, which leaves two.
    EXPECT_EQ(R::Summary(), "Repository: 2 resources");
}

TEST_F(RepositoryTest, ResourcesAreSharedAndCounted)
{
    R::Register(new IO::eStorage(), "resource/x.def");
    eReferenced* a = R::GetResource("/X.DEF");
    eReferenced* b = R::GetResource("/x.def");
    EXPECT_EQ(a, b);
    // One reference each for a and b, and one for the repository.
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_TRUE(a->GetRefFlags() & eReferenced::FlagHeldByRepository);
    EXPECT_EQ(static_cast<CountedThing*>(a)->name, "/X.DEF"); // made from the name as given
    EXPECT_EQ(CountedThing::made, 1);
    a->Release();
    b->Release();
    EXPECT_FATAL(R::GetResource(""), "Can't get resource with empty name");
    // The message carries the repository key, "resource/missing", rather than the name that was
    // passed in.
    EXPECT_FATAL(R::GetResource("/missing"), "Resource not found - resource/missing");
}

// Four cases meet one Purge: a plain storage whose object nobody else holds, a file storage in the
// same state, a plain storage whose object is held outside, and a plain storage never asked for an
// object.
TEST_F(RepositoryTest, PurgeKeepsHeldResourcesAndDropsDisposableStorages)
{
    R::Register(new IO::eStorage(), "resource/plain");
    R::RegisterFile("resource/file.txt", "resource/file.txt");
    R::Register(new IO::eStorage(), "resource/held");
    // Getting and releasing at once leaves an object that only the repository refers to.
    R::GetResource("/plain")->Release();
    R::GetResource("/file.txt")->Release();
    eReferenced* held = R::GetResource("/held");
    R::Register(new IO::eStorage(), "resource/untouched");
    R::Purge();
    EXPECT_FALSE(R::Exists("/plain"));
    EXPECT_TRUE(R::Exists("/file.txt"));
    // A file storage stays filed through a purge and gives up just its cached object; a plain
    // storage with no outside holder goes altogether.
    EXPECT_EQ(R::FindStorage("/file.txt")->GetResource(), nullptr);
    EXPECT_TRUE(R::Exists("/held"));
    EXPECT_EQ(R::FindStorage("/held")->GetResource(), held);
    EXPECT_FALSE(R::Exists("/untouched"));
    held->Release();
    // Unlike Purge, this drops the cached object and leaves even a plain storage filed, so "/held"
    // is still found afterwards.
    R::ReleaseResources();
    EXPECT_TRUE(R::Exists("/held"));
    EXPECT_EQ(CountedThing::alive, 0);
}

// A trailing slash makes Remove work on a prefix: "/set/" becomes "resource/set/", which
// "resource/set/b/c" starts with but "resource/settings" and "resource/set" do not. Without the
// slash just the one exact name goes.
TEST_F(RepositoryTest, RemoveFolderAndSingleNames)
{
    for (const char* key : {"resource/set/a", "resource/set/b/c", "resource/settings", "resource/set"})
        R::Register(new IO::eStorage(), key);
    R::Remove("/set/");
    EXPECT_FALSE(R::Exists("/set/a"));
    EXPECT_FALSE(R::Exists("/set/b/c"));
    EXPECT_TRUE(R::Exists("/settings"));
    EXPECT_TRUE(R::Exists("/set"));
    R::Remove("/set");
    EXPECT_FALSE(R::Exists("/set"));
    EXPECT_TRUE(R::Exists("/settings"));
    R::Remove("/absent"); // ignored
}

// Lookups go through an index beside the ordered map: after every kind of
// removal, in any order, and as the index grows, a name is found exactly
// while the map holds it.
TEST_F(RepositoryTest, LookupsFollowEveryRegistrationAndRemoval)
{
    // The reference the repository is compared with. It is ordered like the keys, which lets a
    // folder removal be mirrored as one run starting at lower_bound.
    std::set<std::string> model;
    // A fixed seed gives the same sequence on each run, so a failing round can be reproduced.
    std::mt19937 random(5);
    // There are 40 * 90 = 3600 possible keys, few enough that the later full checks can go through
    // them all.
    const auto key = [&] { return "resource/d" + std::to_string(random() % 40) + "/f" + std::to_string(random() % 90); };
    for (int round = 0; round < 2000; ++round) {
        // Out of ten values, 0 to 5 register, 6 and 7 remove one name, 8 removes a folder and 9
        // remaps, so the repository tends to fill while each kind of removal still occurs.
        const int what = int(random() % 10);
        if (what < 6) {
            const std::string k = key();
            R::Register(new IO::eStorage(), k);
            model.insert(k);
        } else if (what < 8) {
            const std::string k = key();
            // A name beginning with "//" stands for the rest of it as a key, so the model's keys
            // can be used directly.
            R::Remove("//" + k);
            model.erase(k);
        } else if (what == 8) {
            // The closing slash keeps "resource/d1/" from also taking "resource/d10/" and its
            // files, here and in the model's prefix test below.
            const std::string folder = "resource/d" + std::to_string(random() % 40) + "/";
            R::Remove("//" + folder);
            for (auto it = model.lower_bound(folder); it != model.end() && it->compare(0, folder.size(), folder) == 0;)
                it = model.erase(it);
        } else if (const std::string from = key(), to = key(); model.count(from)) {
            // Remap is fatal for a name that is not filed, hence the check against the model
            // first. When from and to are equal, erasing before inserting leaves the key in the
            // model, just as remapping onto itself leaves the entry filed.
            R::Remap(from, to);
            model.erase(from);
            model.insert(to);
        }
        // Looking up all 3600 names is slow, so it is done every hundredth round and in each round
        // from 1951 on; the cheaper count is compared every round.
        if (round % 100 == 99 || round > 1950)
            for (int d = 0; d < 40; ++d)
                for (int f = 0; f < 90; ++f) {
                    const std::string k = "resource/d" + std::to_string(d) + "/f" + std::to_string(f);
                    ASSERT_EQ(R::Exists("//" + k), model.count(k) == 1) << k << " after round " << round;
                }
        ASSERT_EQ(R::Count(), model.size());
    }
    R::Purge(); // plain storages with no resource go
    EXPECT_EQ(R::Count(), 0u);
    EXPECT_FALSE(R::Exists("//resource/d0/f0"));
}

TEST_F(RepositoryTest, RemapMovesTheDescriptionNotTheResource)
{
    IOTest::WriteText("resource/set/a.set", "bytes");
    R::RegisterFile("resource/set/a.set", "resource/set/a.set");
    R::GetResource("/set/a.set")->Release();
    R::Remap("resource/set/a.set", "resource/set/b.set");
    EXPECT_FALSE(R::Exists("/set/a.set"));
    EXPECT_EQ(ReadAll("/set/b.set"), "bytes");
    // The file storage now answers to the new key, but the object made under the old name was
    // dropped, so the next request has to make a fresh one.
    EXPECT_EQ(R::FindStorage("/set/b.set")->GetResource(), nullptr);
    EXPECT_EQ(CountedThing::alive, 0);
    EXPECT_FATAL(R::Remap("resource/none", "resource/x"), "File is not found - resource/none");
    R::Remap("resource/set/b.set", "resource/set/b.set"); // onto itself: the entry stays
    EXPECT_EQ(ReadAll("/set/b.set"), "bytes");
    // This is the very pointer the repository owns. Registering it again must not delete the old
    // entry's storage as a replaced one, or the read that follows would use freed memory.
    IO::eStorage* again = R::FindStorage("/set/b.set");
    R::Register(again, "resource/set/b.set"); // filing the same storage again keeps it
    EXPECT_EQ(ReadAll("/set/b.set"), "bytes");
}

TEST_F(RepositoryTest, OpenForWritingFilesTheNameAndMakesFolders)
{
    EXPECT_FATAL(R::Open("/new/dir/x.txt", IO::STREAM_READ), "File not found - resource/new/dir/x.txt");
    {
        // Opening for writing files the name at once, before a byte is written. The inner scope
        // closes the stream so the contents can be read back from disk below.
        std::unique_ptr<IO::eStream> s = R::Open("/new/dir/x.txt", IO::STREAM_WRITE | IO::STREAM_TRUNCATE);
        EXPECT_TRUE(R::Exists("/new/dir/x.txt"));
        s->Write("hi", 2);
    }
    EXPECT_EQ(IOTest::ReadText("resource/new/dir/x.txt"), "hi");
    EXPECT_EQ(ReadAll("/new/dir/x.txt"), "hi");
    EXPECT_EQ(R::GetDiskPath("/new/dir/x.txt"), "resource/new/dir/x.txt");
    // A name that isn't filed gets the path its key spells, and asking for it does not file it, as
    // the next line shows.
    EXPECT_EQ(R::GetDiskPath("/not/filed"), "resource/not/filed");
    EXPECT_FALSE(R::FindFileStorage("/not/filed"));
}

TEST_F(RepositoryTest, WritingARelativeNameNeverLeavesTheTree)
{
    // Climbing out of the current folder onto an absolute disk path.
    const std::string outside = folder.Path() + "outside/escaped";
    IO::PushFolder("a/");
    // The scratch path is absolute, so substr(1) removes its leading slash and "..//" supplies one
    // again: the step up uses up "a/" and leaves a rooted path to the outside file.
    EXPECT_FATAL(R::Open("..//" + outside.substr(1), IO::STREAM_WRITE | IO::STREAM_NO_BACKUP), "are not allowed");
    IO::PopFolder();
    EXPECT_FALSE(IOTest::Exists(outside));
}

TEST_F(RepositoryTest, MixedCaseDiskFileKeepsItsPath)
{
    // The disk name has capitals while the key is lower case. On a case-sensitive file system
    // writing to the key's own path would create a second file, so the path stored at registration
    // has to be used.
    IOTest::WriteText("resource/Set/Mixed.SET", "m");
    R::RegisterFile("resource/Set/Mixed.SET", "resource/set/mixed.set");
    EXPECT_EQ(ReadAll("/set/mixed.set"), "m");
    {
        std::unique_ptr<IO::eStream> s = R::Open("/SET/MIXED.SET", IO::STREAM_WRITE | IO::STREAM_TRUNCATE);
        s->Write("n", 1);
    }
    EXPECT_EQ(IOTest::ReadText("resource/Set/Mixed.SET"), "n"); // written where it was found
    EXPECT_FALSE(IOTest::Exists("resource/set/mixed.set"));
}

TEST_F(RepositoryTest, PlainStorageOpensAsNull)
{
    R::Register(new IO::eStorage(), "resource/memory");
    // A filed name with no stream behind it yields null, whereas a name that isn't filed at all is
    // fatal, so callers of Open need to handle both.
    EXPECT_EQ(R::Open("/memory", IO::STREAM_READ), nullptr);
}

TEST_F(RepositoryTest, FinderWalksOnlyThePrefixWithTheSuffix)
{
    for (const char* key : {"resource/a.patch", "resource/set/x.patch", "resource/set/y.set", ".patch",
                            "other/z.patch", "log/g.log"})
        R::Register(new IO::eStorage(), key);
    std::vector<std::string> names;
    for (IO::eFileFinder f("/", ".patch"); f.IsFound(); f.Next())
        names.push_back(f.GetName());
    // The prefix "/" stands for "resource/", which leaves out ".patch", "other/" and "log/";
    // "/set/y.set" fails on the suffix. Results come in key order.
    EXPECT_EQ(names, (std::vector<std::string>{"/a.patch", "/set/x.patch"}));
    names.clear();
    for (IO::eFileFinder f("", ""); f.IsFound(); f.Next())
        names.push_back(f.GetName());
    EXPECT_EQ(names.size(), 6u);
    // Keys outside "resource/" are reported with "//" in front, and ".patch" comes first because a
    // dot sorts before letters.
    EXPECT_EQ(names.front(), "//.patch");
    names.clear();
    for (IO::eFileFinder f("//", ".patch"); f.IsFound(); f.Next())
        names.push_back(f.GetName()); // the key that is only the suffix is not reported
    EXPECT_EQ(names, (std::vector<std::string>{"//other/z.patch", "/a.patch", "/set/x.patch"}));
    IO::eFileFinder none("/nothing/", "");
    EXPECT_TRUE(none.IsEmptyAtStart());
    EXPECT_FALSE(none.IsFound());
}

TEST_F(RepositoryTest, SystemDeleteRemovesFileAndName)
{
    IOTest::WriteText("resource/d/f.txt", "x");
    R::RegisterFile("resource/d/f.txt", "resource/d/f.txt");
    // Takes a resource name and removes both the disk file and the repository entry, so no name is
    // left pointing at a missing file.
    IO::System::Delete("/d/f.txt");
    EXPECT_FALSE(IOTest::Exists("resource/d/f.txt"));
    EXPECT_FALSE(R::Exists("/d/f.txt"));
}

TEST_F(RepositoryTest, ShutdownDeletesBackups)
{
    // The file has to exist beforehand, since the backup asserted below is a copy of what the
    // write replaces.
    IOTest::WriteText("resource/b.txt", "old");
    { IO::eFileStream s("resource/b.txt", IO::STREAM_WRITE | IO::STREAM_TRUNCATE); }
    EXPECT_TRUE(IOTest::Exists("resource/b.txt.backup"));
    R::Shutdown();
    EXPECT_FALSE(IOTest::Exists("resource/b.txt.backup"));
}

TEST(StoragePool, ReusesLastReleasedFirstAndGrowsByChunks)
{
    IO::eStoragePool pool(24);
    void* a = pool.Take();
    void* b = pool.Take();
    pool.Release(a);
    pool.Release(b);
    pool.Release(nullptr);
    // Slots come back in reverse order of release: a went in first and b second, so b is handed
    // out first. The null release adds no slot.
    EXPECT_EQ(pool.Take(), b);
    EXPECT_EQ(pool.Take(), a);
    // Starts at 2 because a and b are already out. The total taken is CHUNK_SLOTS + 1, one more
    // than a single chunk holds, which forces the second.
    for (size_t i = 2; i < IO::eStoragePool::CHUNK_SLOTS + 1; ++i)
        pool.Take();
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

TEST(StoragePool, OnlyBlocksOfItsOwnSizeUseTheSlots)
{
    IO::eStoragePool pool(24);
    void* own = pool.Allocate(24);
    pool.Free(own, 24);
    EXPECT_EQ(pool.Take(), own);
    // A derived class's larger block is the heap's: freeing it leaves no slot behind.
    void* larger = pool.Allocate(40);
    pool.Free(larger, 40);
    void* next = pool.Take();
    EXPECT_NE(next, larger);
    pool.Release(next);
    // After the larger block has been freed, the pool still hands out its own last released slot
    // for a request of its own size.
    EXPECT_EQ(pool.Allocate(24), next);
}

TEST_F(RepositoryTest, ResolveFileNamePrefersHeadersThenLaterImageKinds)
{
    const auto file = [](const char* key) { R::Register(new IO::eStorage(), key); };
    file("resource/texture/a.dds");
    file("resource/texture/a.ebm");
    // Starts as true so that the false expected for the .ebm file must have been written by the
    // call.
    bool raw = true;
    EXPECT_EQ(IO::ResolveFileName("/texture/a", &raw), "/texture/a.ebm");
    EXPECT_FALSE(raw);
    R::Remove("/texture/a.ebm");
    file("resource/texture/a.tga");
    EXPECT_EQ(IO::ResolveFileName("/texture/a", &raw), "/texture/a.tga");
    EXPECT_TRUE(raw);

    file("resource/interface/b_01.tga");
    // Just the frame "b_01" is filed, yet the result is the plain name with the frame's extension.
    // The same layout under "/texture/" finds nothing, since frames don't count there.
    EXPECT_EQ(IO::ResolveFileName("/interface/b", &raw), "/interface/b.tga");
    file("resource/texture/c_01.tga");
    EXPECT_FALSE(IO::ResolveFileName("/texture/c"));
    EXPECT_FALSE(IO::FileExists("/texture/none"));
    EXPECT_FALSE(IO::ResolveFileName(""));

    IO::ResetSearchFolders();
    EXPECT_EQ(IO::ResolveFileName("$$/texture/a", &raw), "/texture/a.tga"); // two characters dropped, no folder
    IO::PushSearchFolder("/texture/");
    // Here "$/" is replaced by the search folder pushed last, giving "/texture/" + "a" before the
    // extension is looked for.
    EXPECT_EQ(IO::ResolveFileName("$/a", &raw), "/texture/a.tga");
    // Neither call names the folder pushed above; the test asks only that both return without an
    // error.
    IO::PopSearchFolder("/other/");
    IO::PopSearchFolder("/other/");
}

// Under "/interface/" and "/map/" the base may be followed by digits, with or without an
// underscore: "tank_01" and "tank01" belong to "tank", but "tankx01" and "tank_0a" do not.
// Elsewhere the name must equal the base.
TEST(ImageVariant, FramesCountOnlyInInterfaceAndMaps)
{
    struct Case { const char* candidate; const char* base; bool variant; };
    const Case cases[] = {
        {"/interface/tank_01.tga", "tank", true}, {"/interface/tank01.tga", "tank", true},
        {"/interface/tankx01.tga", "tank", false}, {"/map/tank_12.dds", "tank", true},
        {"/texture/tank_01.tga", "tank", false}, {"/texture/tank.tga", "tank", true},
        {"/interface/tank_0a.tga", "tank", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IO::IsImageVariant(c.candidate, c.base), c.variant) << c.candidate;
    // The candidate whose extension stands last in the extension list wins, whatever the order of
    // the candidates: .jpg is after .dds and .bmp.
    EXPECT_EQ(IO::PickByExtension({"a.bmp", "a.jpg", "a.dds"}, {".dds", ".tga", ".bmp", ".jpg"}), "a.jpg");
    EXPECT_FALSE(IO::PickByExtension({"a.png"}, {".dds"}));
}

TEST_F(RepositoryTest, FileStorageForWritingCreatesFoldersEvenWhenOpenFails)
{
    IOTest::WriteText("blocker", "x");
    IO::eFileStorage storage("deep/er/blocker2/f.txt");
    std::unique_ptr<IO::eStream> s = storage.Open(IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
    EXPECT_TRUE(std::filesystem::is_directory("deep/er/blocker2"));
    // "blocker" is a regular file, so no folder of that name can be made and the open has to fail.
    // The caller still gets a stream, with the failure in its flags, instead of null.
    IO::eFileStorage bad("blocker/f.txt");
    std::unique_ptr<IO::eStream> t = bad.Open(IO::STREAM_WRITE | IO::STREAM_NO_BACKUP);
    EXPECT_TRUE(t->GetFlags() & IO::STREAM_OPEN_FAILED);
}
