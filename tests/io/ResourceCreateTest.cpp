/*
 * Checks how eResource::Create turns a name into an object: the extension picks the kind, the
 * first four bytes of a .ply file choose between two classes, and the maker set for the chosen
 * class builds the object, which then reads the stream unless it is a bitmap. The fixture installs
 * makers that build a recording class, so a test can see which maker ran and which bytes arrived.
 * Makers and repository outlive a single test, so the fixture resets both around each one. Tests
 * that go through GetResource also register the resource kinds first and release them last.
 */
#include "io/resource/eResource.h"

#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "io/resource/eResourceMakers.h"
#include "io/eResourceName.h"

#include "IOTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands in for the module classes: remembers how it was made and what it read.
class Made : public eResource
{
public:
    Made(IO::eResourceObject object, const std::string& name) : object(object), name(name) {}

    // Drains the stream from where it stands, so bytes holds just what was left for the object,
    // without a tag consumed earlier. A second call would append and raise reads to 2.
    void Read(IO::eStream& stream) override
    {
        while (stream.Remaining() > 0)
            bytes.push_back(char(stream.ReadU8()));
        ++reads;
    }

    IO::eResourceObject object;
    std::string name;
    std::string bytes;
    int reads = 0;
};

// A maker is set as a plain function address and can carry no state, so the class it stands for is
// fixed as a template argument, one function for each.
template <IO::eResourceObject Object>
eResource* MakeTest(const std::string& name, int)
{
    return new Made(Object, name);
}

// The last object created stays in made until the next Create or the fixture's end, so tests can
// use raw pointers without releasing them.
class ResourceCreate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IO::Repository::Reset();
        IO::SetResourceMaker(IO::eResourceObject::Bitmap, &MakeTest<IO::eResourceObject::Bitmap>);
        IO::SetResourceMaker(IO::eResourceObject::SoundBuffer, &MakeTest<IO::eResourceObject::SoundBuffer>);
        IO::SetResourceMaker(IO::eResourceObject::PolyView, &MakeTest<IO::eResourceObject::PolyView>);
        IO::SetResourceMaker(IO::eResourceObject::BigPolyView, &MakeTest<IO::eResourceObject::BigPolyView>);
        IO::SetResourceMaker(IO::eResourceObject::BinaryAnimation,
                             &MakeTest<IO::eResourceObject::BinaryAnimation>);
    }
    void TearDown() override
    {
        IO::ResetResourceMakers();
        IO::Repository::Reset();
    }

    // The disk file gets a running number for a name, unrelated to the resource name. Whatever a
    // test finds was therefore reached through the repository key and not by a matching path.
    void AddFile(const std::string& name, const std::string& bytes)
    {
        const std::string disk = folder.Path() + "files/" + std::to_string(++count);
        IOTest::WriteText(disk, bytes);
        IO::Repository::RegisterFile(disk, IO::RepositoryKey(name));
    }

    // The pointer is good only until the next call, which replaces made and gives up the earlier
    // object. The cast yields null if something other than a Made was built.
    Made* Create(const std::string& name)
    {
        eResource* r = eResource::Create(name);
        // Adopt takes over the reference Create returned without adding one, which is why the
        // tests can expect a count of exactly 1.
        made = eRefPtr<eResource>::Adopt(r);
        return dynamic_cast<Made*>(r);
    }

    IOTest::ScratchFolder folder;
    int count = 0;
    eRefPtr<eResource> made;
};

// Only the end of the last path part counts: "/k.ply/x" has its dot in a folder and "/k/x.ply.bak"
// ends in another extension, so both are kind 0, the value for names with no known kind.
TEST_F(ResourceCreate, KindByExtension)
{
    struct Case
    {
        const char* name;
        int kind;
    } cases[] = {
        {"/a/b.ebm", 1}, {"/a/b.tex", 1}, {"/s/x.wav", 2}, {"/v/x.ply", 3}, {"/v/x.sbr", 4},
        {"/k/x.anm", 5}, {"/k/x", 0},     {"/k/x.txt", 0}, {"/k.ply/x", 0}, {"/k/x.ply.bak", 0},
        // The kind ignores letter case, as lookup does.
        {"/Sound/Shot.WAV", 2}, {"/A/B.Tex", 1}, {"\\v\\X.PLY", 3}, {"/k/x.AnM", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eResource::KindOf(c.name), c.kind) << c.name;
}

// Neither name is on disk or filed. An attempt to open one would be fatal, so getting an object at
// all shows the file wasn't touched, and reads stays 0.
TEST_F(ResourceCreate, BitmapIsMadeWithoutOpeningTheFile)
{
    for (const char* name : {"/interface/nowhere.ebm", "/texture/nowhere.tex"})
    {
        Made* m = Create(name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->object, IO::eResourceObject::Bitmap);
        EXPECT_EQ(m->name, name);
        EXPECT_EQ(m->reads, 0);
        EXPECT_EQ(m->GetRefCount(), 1);
        EXPECT_TRUE(m->GetRefFlags() & eReferenced::FlagHeapMade);
    }
}

TEST_F(ResourceCreate, StreamedKindsReadTheirFile)
{
    AddFile("/sound/shot.wav", "RIFFdata");
    AddFile("/anim/run.anm", "frames");
    struct Case
    {
        const char* name;
        IO::eResourceObject object;
        const char* bytes;
    } cases[] = {
        {"/sound/shot.wav", IO::eResourceObject::SoundBuffer, "RIFFdata"},
        {"/anim/run.anm", IO::eResourceObject::BinaryAnimation, "frames"},
    };
    for (const Case& c : cases)
    {
        Made* m = Create(c.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->object, c.object);
        EXPECT_EQ(m->bytes, c.bytes);
        EXPECT_EQ(m->reads, 1);
        EXPECT_EQ(m->GetRefCount(), 1);
    }
}

TEST_F(ResourceCreate, PolyViewKindComesFromTheFileTag)
{
    AddFile("/mesh/big.ply", "BPLYrest");
    AddFile("/mesh/small.ply", "EPLYmore");
    // big is checked before small is created, because the second Create releases the first object.
    Made* big = Create("/mesh/big.ply");
    EXPECT_EQ(big->object, IO::eResourceObject::BigPolyView);
    EXPECT_EQ(big->bytes, "rest"); // the reader starts after the tag
    Made* small = Create("/mesh/small.ply");
    EXPECT_EQ(small->object, IO::eResourceObject::PolyView);
    EXPECT_EQ(small->bytes, "more");
}

// Each file is filed and readable, so the refusal comes from its kind: an unknown tag, an
// extension that has a kind but is refused, no extension, and an unknown extension.
TEST_F(ResourceCreate, RefusedKindsAreFatal)
{
    AddFile("/mesh/odd.ply", "XPLYdata");
    AddFile("/set/brush.sbr", "data");
    AddFile("/set/plain", "data");
    AddFile("/set/notes.txt", "data");
    for (const char* name : {"/mesh/odd.ply", "/set/brush.sbr", "/set/plain", "/set/notes.txt"})
        EXPECT_FATAL(eResource::Create(name),
                     std::string("Can't create resource object : \"") + name + "\"");
}

TEST_F(ResourceCreate, EmptyFileIsAReadError)
{
    // The file is filed but holds no bytes, so lookup succeeds and the error is a different one
    // from that of an unfiled name.
    AddFile("/sound/empty.wav", "");
    EXPECT_FATAL(eResource::Create("/sound/empty.wav"), "Resource file '/sound/empty.wav' read error");
}

TEST_F(ResourceCreate, MissingMakerMakesNothing)
{
    // A null maker takes the class out of use; Create then fails with the same message as for a
    // kind it refuses.
    IO::SetResourceMaker(IO::eResourceObject::SoundBuffer, nullptr);
    AddFile("/sound/shot.wav", "RIFF");
    EXPECT_FATAL(eResource::Create("/sound/shot.wav"), "Can't create resource object : \"/sound/shot.wav\"");
}

TEST_F(ResourceCreate, UnfiledNameFailsInTheRepository)
{
    // A .wav is read from its file, unlike a bitmap, so the missing name is noticed when the
    // stream is opened.
    EXPECT_FATAL(eResource::Create("/sound/none.wav"), "File not found");
}

// Whichever spelling is asked for first, one object of the right kind is made.
TEST_F(ResourceCreate, FirstRequestInAnyCaseMakesTheObject)
{
    RegisterResourceKinds();
    AddFile("/sound/shot.wav", "RIFF");
    eReferenced* first = IO::Repository::GetResource("/Sound/Shot.WAV");
    eReferenced* second = IO::Repository::GetResource("/sound/shot.wav");
    Made* m = dynamic_cast<Made*>(first);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->object, IO::eResourceObject::SoundBuffer);
    EXPECT_EQ(m->bytes, "RIFF");
    EXPECT_EQ(first, second);
    // Both references of the test are given back first, which leaves the repository's as the last
    // one for ReleaseResources to drop.
    first->Release();
    second->Release();
    IO::Repository::ReleaseResources();
    ReleaseResourceKinds();
}

TEST_F(ResourceCreate, RepositorySharesOneObjectPerName)
{
    RegisterResourceKinds();
    AddFile("/anim/walk.anm", "w");
    eReferenced* first = IO::Repository::GetResource("/anim/walk.anm");
    eReferenced* second = IO::Repository::GetResource("/Anim/Walk.ANM");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    Made* m = dynamic_cast<Made*>(first);
    ASSERT_NE(m, nullptr);
    // Two requests in different letter case led to one read, so the second was answered from the
    // cached object.
    EXPECT_EQ(m->reads, 1);
    EXPECT_TRUE(m->IsHeldByRepository());
    EXPECT_EQ(m->GetRefCount(), 3); // the repository's and ours
    first->Release();
    second->Release();
    // Releasing the repository's hold clears the flag before the last release.
    IO::Repository::ReleaseResources();
    ReleaseResourceKinds();
}

} // namespace
