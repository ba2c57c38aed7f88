// Reading and writing files by resource name through the repository.
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include "TestSupport.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

namespace R = IO::Repository;

namespace {

struct SDLFiles : ::testing::Test
{
    void SetUp() override
    {
        R::Reset();
        IO::ResetFolders();
        eSDLReader::ResetFileSource();
        eSDLWriter::ResetFileOpener();
    }
    void TearDown() override
    {
        R::Reset();
        IO::DeleteBackups();
    }
    void AddFile(const std::string& name, const std::string& text)
    {
        const std::string key = IO::RepositoryKey(name);
        IOTest::WriteText(key, text);
        R::RegisterFile(key, key);
    }
    IOTest::ScratchFolder scratch;
};

TEST_F(SDLFiles, ReadsAndIncludesThroughTheRepository)
{
    AddFile("/set/main.set", "{main 1 (include \"part.set\") 3}");
    AddFile("/set/part.set", "2");
    eSDLReader reader("/set/main.set", "main");
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.ReadInteger(), 2);
    EXPECT_EQ(IO::CurrentFolder(), IO::ExpandPath("/set/"));
    EXPECT_EQ(reader.ReadInteger(), 3);
}

TEST_F(SDLFiles, WritesAndReadsBack)
{
    AddFile("/set/out.set", "old");
    {
        eSDLWriter writer("/set/out.set");
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("saved");
        writer.WriteString("text");
        writer.Apply(eSDLWriter::BlockEndLine);
        EXPECT_TRUE(writer.Close());
    }
    EXPECT_EQ(IOTest::ReadText(IO::RepositoryKey("/set/out.set")), "{saved \"text\"}\r\n");
    eSDLReader reader("/set/out.set", "saved");
    EXPECT_EQ(reader.ReadString(), "text");
}

TEST_F(SDLFiles, AbandonedSaveKeepsTheOldFile)
{
    static eSDLKeyword* list = nullptr;
    static eSDLKeyword known(list, "Known", 10);
    AddFile("/set/keep.set", "{good 1}");
    auto save = [] {
        eSDLWriter writer("/set/keep.set");
        writer.PushKeywords(list);
        writer.OpenBlock(10);
        writer.WriteInteger(2);
        writer.WriteKeyword(77); // fails half-way
    };
    EXPECT_FATAL(save(), "SDLWriter: Unknown keyword ID!");
    EXPECT_EQ(IOTest::ReadText(IO::RepositoryKey("/set/keep.set")), "{good 1}");
}

} // namespace

namespace {

TEST_F(SDLFiles, ErrorsLeaveNoFolderBehind)
{
    AddFile("/set/bad.set", "{bad 1 (include \"inner.set\")}");
    AddFile("/set/inner.set", "x");
    const std::string before = IO::CurrentFolder();
    auto read = [] {
        eSDLReader reader("/set/bad.set", "bad");
        reader.ReadInteger();
        reader.ReadInteger();
    };
    EXPECT_FATAL(read(), "Integer expected!\nfile \"/set/inner.set\", line 1");
    EXPECT_EQ(IO::CurrentFolder(), before);
    auto unread = [] { eSDLReader reader("/set/bad.set", "bad"); };
    EXPECT_FATAL(unread(), "Block terminator expected!");
    EXPECT_EQ(IO::CurrentFolder(), before);
}

} // namespace
