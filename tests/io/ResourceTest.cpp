/*
 * Drives resource descriptions from text through loading, copying, reference counting and saving,
 * then checks the binary holder on its own. A small resource subclass records the phases it is
 * called with and the integers it reads, so a test compares plain vectors instead of inspecting
 * the loader. The fixture registers the keywords before each test and supplies an in-memory set of
 * files that readers open by name. Expected failures are matched by message text. The keyword
 * table and the destruction counter are static, so tests share them and must set or reset them
 * before use.
 */
#include "io/resource/eResource.h"

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStreamMemory.h"
#include "io/resource/eResourceBinary.h"

#include "TestSupport.h"
#include "tests/data/SDLTestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the phases it saw and the values of its own "Value" blocks.
class Recorder : public eResource
{
public:
    static constexpr int KeywordValue = 900;
    static eSDLKeyword* keywords;
    static int destroyed;

    ~Recorder() override { ++destroyed; }

    // Negative phases mark the start (-1) and end (-2) of a load and carry no block, so they go
    // straight to the base class. For a block, the method takes a "Value" word and its integer
    // itself and hands anything else to the base class. The closing brace is left unread for the
    // caller.
    void LoadBlock(int phase, eSDLReader& reader) override
    {
        phases.push_back(phase);
        if (phase < 0)
        {
            eResource::LoadBlock(phase, reader);
            return;
        }
        // The push must be undone on both paths below. The second path pops before calling the
        // base class, so that the base class does not read with this class's keywords on top.
        reader.PushKeywords(keywords);
        if (reader.Peek(SDL::kKeyword, KeywordValue))
        {
            reader.ReadKeyword();
            values.push_back(reader.ReadInteger());
            reader.PopKeywords();
            return;
        }
        reader.PopKeywords();
        eResource::LoadBlock(phase, reader);
    }

    void Save(eSDLWriter& writer, int) override
    {
        // Emits the same "{Value n}" form that LoadBlock accepts, which is what makes the save and
        // reload test possible.
        for (int v : values)
        {
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("Value");
            writer.WriteInteger(v);
            writer.Apply(eSDLWriter::BlockEnd);
        }
    }

    eResource* CreateEmpty() const override { return new Recorder(); }
    // The cast requires the source to be a Recorder. Values are copied but phases are not, so a
    // copy starts with an empty call history.
    eResource* CopyFrom(const eResource& source, int flags) override
    {
        eResource::CopyFrom(source, flags);
        values = static_cast<const Recorder&>(source).values;
        return this;
    }

    std::vector<int> phases;
    std::vector<int> values;
};
eSDLKeyword* Recorder::keywords = nullptr;
int Recorder::destroyed = 0;
eSDLKeyword g_valueKeyword;

// Known only by its own class: it has no empty form to copy into.
class Plain : public eResource
{
};

class Resource : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterResourceKeywords();
        // The table starts as null and is filled here for each test, then released in TearDown in
        // the reverse order of registration.
        eSDLKeyword::Register(g_valueKeyword, Recorder::keywords, "Value", Recorder::KeywordValue);
    }
    void TearDown() override
    {
        eSDLKeyword::Release(Recorder::keywords);
        ReleaseResourceKeywords();
    }

    // Stores the text under a fixed name, loads it through a reader and returns the phases. The
    // values stay in the recorder passed in.
    std::vector<int> LoadText(Recorder& r, const std::string& text)
    {
        files["desc.txt"] = text;
        eSDLReader reader(std::string("desc.txt"));
        r.Load(reader);
        return r.phases;
    }

    SDLTestFiles sdlFiles;
    // This reference binds to a member of sdlFiles, so sdlFiles has to be declared first.
    std::map<std::string, std::string>& files = sdlFiles.files;
};

TEST_F(Resource, LoadCallsStartBlocksAndEnd)
{
    struct Case
    {
        const char* text;
        std::vector<int> phases;
    } cases[] = {
        {"", {-1, -2}},
        {"{Value 1} {Value 2} {Value 3}", {-1, 0, 0, 0, -2}},
    };
    for (const Case& c : cases)
    {
        Recorder r;
        EXPECT_EQ(LoadText(r, c.text), c.phases) << c.text;
    }
}

TEST_F(Resource, LoadStopsAtTheEnclosingTerminator)
{
    // The lone brace after the second block stands for the end of an enclosing block. Load stops
    // in front of it, ReadBlockEnd consumes it, and LoadBlocks then reads the third block without
    // adding the -1 and -2 phases.
    files["outer.txt"] = "{Value 1} {Value 2} } {Value 3}";
    Recorder r;
    eSDLReader reader(std::string("outer.txt"));
    r.Load(reader);
    EXPECT_EQ(r.values, (std::vector<int>{1, 2}));
    reader.ReadBlockEnd();
    Recorder rest;
    rest.LoadBlocks(reader);
    EXPECT_EQ(rest.phases, (std::vector<int>{0}));
}

TEST_F(Resource, ExtensionLoadsItsBlocksInPlace)
{
    // The extension's name is normalised before it is opened.
    files["set/more.ext"] = "{Value 20} {Value 21}";
    Recorder r;
    const std::vector<int> phases = LoadText(r, "{Value 1} {Extension \"Set\\\\More.EXT\"} {Value 3}");
    // The five zeros are Value 1, the Extension block itself, Value 20, Value 21 and Value 3. The
    // extension file adds no start or end phase of its own.
    EXPECT_EQ(phases, (std::vector<int>{-1, 0, 0, 0, 0, 0, -2}));
    EXPECT_EQ(r.values, (std::vector<int>{1, 20, 21, 3}));
}

TEST_F(Resource, ExtensionsMayNest)
{
    files["a.ext"] = "{Value 10} {Extension \"b.ext\"}";
    files["b.ext"] = "{Value 11}";
    Recorder r;
    LoadText(r, "{Extension \"a.ext\"}");
    EXPECT_EQ(r.values, (std::vector<int>{10, 11}));
}

TEST_F(Resource, SelfExtendingDescriptionIsADataError)
{
    files["loop.ext"] = "{Value 1} {Extension \"loop.ext\"}";
    Recorder r;
    EXPECT_FATAL(LoadText(r, "{Extension \"loop.ext\"}"), "Extension \"loop.ext\" nested deeper than 16 files");
    // The depth count is back to zero: a good extension still loads afterwards.
    files["ok.ext"] = "{Value 5}";
    // A fresh recorder is needed because the first one still holds values read before the error.
    Recorder again;
    LoadText(again, "{Extension \"ok.ext\"}");
    EXPECT_EQ(again.values, (std::vector<int>{5}));
}

TEST_F(Resource, UnknownBlockWordIsUnexpectedToken)
{
    // The cases are an unknown word, a near miss of a known word after a good block, and a number
    // where a word belongs.
    for (const char* text : {"{Colour 3}", "{Value 1} {extensions \"x\"}", "{12}"})
    {
        Recorder r;
        EXPECT_FATAL(LoadText(r, text), "unexpected token");
    }
}

TEST_F(Resource, MissingExtensionFileIsFatal)
{
    Recorder r;
    EXPECT_FATAL(LoadText(r, "{Extension \"nowhere.ext\"}"), "File not found - nowhere.ext");
}

TEST_F(Resource, AcquireSharesOrCopies)
{
    Recorder* source = new Recorder();
    source->values = {4, 5};
    // A new resource starts with one reference, so sharing brings the count to 2. The copy has its
    // own count of 1 and leaves the source at 2, which is why the source is released twice at the
    // end.
    eResource* shared = source->Acquire(0);
    EXPECT_EQ(shared, source);
    EXPECT_EQ(source->GetRefCount(), 2);

    eResource* copy = source->Acquire(eResource::AcquireCopy);
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(copy->GetRefFlags() & eReferenced::FlagHeapMade, eReferenced::FlagHeapMade);
    EXPECT_EQ(source->GetRefCount(), 2);
    EXPECT_EQ(static_cast<Recorder*>(copy)->values, (std::vector<int>{4, 5}));
    copy->Release();
    source->Release();
    source->Release();
}

TEST_F(Resource, CopyOfAClassWithoutEmptyFormIsFatal)
{
    Plain plain;
    EXPECT_FATAL(plain.Acquire(eResource::AcquireCopy), "Resource cannot be copied");
    EXPECT_EQ(plain.Acquire(0), &plain);
    // Undoes the plain Acquire(0) above, since this object lives on the stack and must not be
    // deleted by its count.
    plain.Release();
}

TEST_F(Resource, ReleasedByRepositoryDiesQuietly)
{
    // The counter is static and other tests destroy recorders too, so it is cleared first.
    Recorder::destroyed = 0;
    Recorder* r = new Recorder();
    r->SetHeldByRepository(true);
    EXPECT_TRUE(r->IsHeldByRepository());
    // The mark has to be cleared before the last release, because destroying a resource that is
    // still held is fatal.
    r->SetHeldByRepository(false);
    r->Release();
    EXPECT_EQ(Recorder::destroyed, 1);
}

using ResourceDeathTest = Resource;

TEST_F(ResourceDeathTest, DestroyingAHeldResourceIsFatal)
{
    // This style runs the test afresh in a child process instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Recorder* r = new Recorder();
            r->SetHeldByRepository(true);
            r->Release();
        },
        "Resource must be destroyed from repository");
}

TEST_F(Resource, SaveToFileWritesASignedDescription)
{
    std::string written;
    eSDLWriter::SetFileOpener(
        [](const std::string&) { return std::unique_ptr<IO::eStream>(new IO::eMemoryStream()); },
        [&written](IO::eStream& stream) {
            // The bytes are copied out here because the stream belongs to the writer and may not
            // outlive it.
            auto& memory = static_cast<IO::eMemoryStream&>(stream);
            written.assign(reinterpret_cast<const char*>(memory.GetData()), size_t(memory.GetLength()));
            return true;
        });
    Recorder r;
    r.values = {7, 8};
    EXPECT_TRUE(r.SaveToFile("Bitmaps/Thing.EBM", "bitmap"));
    // The opener is shared static state and its callback refers to a local string, so it must be
    // removed before this test returns.
    eSDLWriter::ResetFileOpener();

    files["bitmaps/thing.ebm"] = written;
    eSDLReader reader(std::string("bitmaps/thing.ebm"), "bitmap");
    Recorder back;
    back.Load(reader);
    EXPECT_EQ(back.values, (std::vector<int>{7, 8}));
}

} // namespace

TEST(ResourceBinary, HoldsTheRestOfAStreamAndReplacesItOnTheNextRead)
{
    eResourceBinary binary;
    EXPECT_EQ(binary.GetData(), nullptr);
    EXPECT_EQ(binary.GetSize(), 0u);
    // The explicit length keeps the zero byte inside the string. Skipping 2 of the 7 bytes leaves
    // 5, beginning with that zero.
    std::string bytes("ab\0cdef", 7);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    stream.Skip(2);
    binary.Read(stream);
    ASSERT_EQ(binary.GetSize(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary.GetData()), 5), std::string("\0cdef", 5));
    std::string other = "xy";
    IO::eBufferStream second(other.data(), 2, 2);
    binary.Read(second);
    ASSERT_EQ(binary.GetSize(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(binary.GetData()), 2), "xy");
}

// A bad block is reported with the file it is in and its line, an
// extension's own file included.
TEST_F(Resource, ABadBlockNamesItsFileAndLine)
{
    files["more.ext"] = "{Value 20}\n\n{Colour 1}";
    struct Case
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"{Value 1}\n{Value 2}\n\n{Colour 3}", "unexpected token\nfile \"desc.txt\", line 4"},
        {"{Value 1}\n{Extension \"more.ext\"}", "unexpected token\nfile \"more.ext\", line 3"},
        {"{Value 1}\n{Value 2", "Block terminator expected!\nfile \"desc.txt\", line 2"},
        {"{Value 1}\n\n{Value 2 3}", "Block terminator expected!\nfile \"desc.txt\", line 3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Recorder r;
        EXPECT_FATAL(LoadText(r, c.text), c.error);
    }
}
