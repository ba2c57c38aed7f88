// Reading and writing files by resource name through the repository.
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

#include "ChildReport.h"
#include "TestSupport.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eIoStreamZip.h"
#include "io/ePackWriter.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "tests/io/IOTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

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
    AddFile("/set/main.set", "{main 1 (include \"inner.set\") 3}");
    AddFile("/set/inner.set", "2");
    eSDLReader reader("/set/main.set", "main");
    EXPECT_EQ(reader.ReadInteger(), 1);
    EXPECT_EQ(reader.ReadInteger(), 2);
    EXPECT_EQ(IO::CurrentFolder(), IO::ExpandPath("/set/"));
    EXPECT_EQ(reader.ReadInteger(), 3);
}

// Files of two folders with names of one length, read in turn: each finds
// the relative names beside itself, whichever folder was read before.
TEST_F(SDLFiles, EachFileReadsRelativeNamesBesideItselfInAnyOrder)
{
    AddFile("/set/main.set", "{main (include \"inner.set\")}");
    AddFile("/set/inner.set", "1");
    AddFile("/gui/main.set", "{main (include \"inner.set\")}");
    AddFile("/gui/inner.set", "2");
    const struct
    {
        const char* file;
        const char* folder;
        int32_t value;
    } reads[] = {{"/set/main.set", "/set/", 1}, {"/set/main.set", "/set/", 1}, {"/gui/main.set", "/gui/", 2},
                 {"/set/main.set", "/set/", 1}, {"/gui/main.set", "/gui/", 2}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.file);
        eSDLReader reader(read.file, "main");
        EXPECT_EQ(IO::CurrentFolder(), IO::ExpandPath(read.folder));
        EXPECT_EQ(reader.ReadInteger(), read.value);
    }
}

// The folder a file's relative names resolve in ends at its name's last
// slash, at any depth: the root itself, a dotted folder name, a long stem.
TEST_F(SDLFiles, TheFolderOfEachFileEndsAtItsLastSlash)
{
    const struct
    {
        const char* file;
        const char* folder;
    } reads[] = {{"/top.set", "/"},
                 {"/set/a.set", "/set/"},
                 {"/set/deep/er/b.set", "/set/deep/er/"},
                 {"/set/v1.2/c.set", "/set/v1.2/"},
                 {"/set/a_rather_long_name_of_a_file_to_read.set", "/set/"},
                 {"/top.set", "/"}};
    for (const auto& read : reads) {
        SCOPED_TRACE(read.file);
        std::string folder(read.folder);
        AddFile(read.file, "{main (include \"inner.set\")}");
        AddFile(folder + "inner.set", "\"" + folder + "\"");
        const std::string before = IO::CurrentFolder();
        {
            eSDLReader reader(read.file, "main");
            EXPECT_EQ(IO::CurrentFolder(), IO::ExpandPath(read.folder));
            EXPECT_EQ(reader.ReadString(), folder);
            EXPECT_EQ(IO::CurrentFolder(), IO::ExpandPath(read.folder));
        }
        EXPECT_EQ(IO::CurrentFolder(), before);
    }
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

// A write that comes back short (a full disk) fails the file, not the
// game: Close is false, a warning names the file and the reason, the old
// file stays and no temporary is left.
TEST_F(SDLFiles, AWriteOntoAFullDiskIsCloseFalseAndKeepsTheOldFile)
{
    AddFile("/set/full.set", "{old 1}");
    const std::string report = TestSupport::RunInChild([] {
        std::string problems;
        TestSupport::LogCapture log;
        TestSupport::LimitFileSize(16);
        bool closed = true;
        {
            eSDLWriter writer("/set/full.set");
            writer.Apply(eSDLWriter::BlockStart);
            writer.WriteWord("new");
            writer.WriteString(std::string(100000, 'x'));
            writer.Apply(eSDLWriter::BlockEndLine);
            closed = writer.Close();
        }
        if (closed)
            problems += "Close says the text arrived\n";
        if (!log.Contains("full.set - write error: File too large"))
            problems += "no warning names the file and the reason\n";
        if (IOTest::ReadText(IO::RepositoryKey("/set/full.set")) != "{old 1}")
            problems += "the old file changed\n";
        for (const auto& entry : std::filesystem::directory_iterator("resource/set"))
            if (entry.path().string().find(".s_tmp") != std::string::npos)
                problems += entry.path().string() + " is left\n";
        return problems;
    });
    EXPECT_EQ(report, "");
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

// Files read in a row on one thread reuse the room of the files before:
// each reads as if it came first, whatever the last one left (a text over
// the kept size, a failure mid-way with an include open and a token pushed
// back, an empty file, a file that stops after its first word).
TEST_F(SDLFiles, EachFileOfARunReadsAsIfItCameFirst)
{
    const std::string longText(70000, 'q');
    AddFile("/set/long.set", "{long \"" + longText + "\" 5}");
    const std::string shortText(300, 's');
    AddFile("/set/short.set", "{short 1\n2 \"" + shortText + "\"}");
    AddFile("/set/failing.set", "{failing 1 (include \"inner.set\") 3}");
    AddFile("/set/inner.set", "\n\n\"word\"");
    AddFile("/set/pushed.set", "{pushed 7\n\"text\"}");
    AddFile("/set/empty.set", "");
    AddFile("/set/word.set", "{word");
    AddFile("/set/late.set", "{late\n1\n2\nlast}");
    const std::string folder = IO::CurrentFolder();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            eSDLReader reader("/set/long.set", "long");
            EXPECT_EQ(reader.ReadString(), longText);
            EXPECT_EQ(reader.ReadInteger(), 5);
        }
        {
            eSDLReader reader("/set/short.set", "short");
            EXPECT_EQ(reader.ReadInteger(), 1);
            EXPECT_EQ(reader.ReadInteger(), 2);
            EXPECT_EQ(reader.ReadString(), shortText);
        }
        EXPECT_FATAL(([] {
                         eSDLReader reader("/set/failing.set", "failing");
                         reader.ReadInteger();
                         reader.ReadInteger();
                     }()),
                     "Integer expected!\nfile \"/set/inner.set\", line 3");
        EXPECT_FATAL(([] {
                         eSDLReader reader("/set/pushed.set", "pushed");
                         EXPECT_TRUE(reader.Peek(SDL::kInteger));
                         reader.ReadInteger();
                         EXPECT_FALSE(reader.Peek(SDL::kInteger));
                         reader.ReadInteger();
                     }()),
                     "Integer expected!\nfile \"/set/pushed.set\", line 2");
        EXPECT_FATAL(eSDLReader("/set/empty.set", "empty"), "file \"/set/empty.set\"");
        EXPECT_FATAL(eSDLReader("/set/word.set", "word"), "file \"/set/word.set\"");
        // After all of those: the file, the line and the tokens are this file's.
        EXPECT_FATAL(([] {
                         eSDLReader reader("/set/late.set", "late");
                         EXPECT_EQ(reader.ReadInteger(), 1);
                         EXPECT_EQ(reader.ReadInteger(), 2);
                         reader.ReadInteger();
                     }()),
                     "Integer expected!\nfile \"/set/late.set\", line 4");
        EXPECT_EQ(IO::CurrentFolder(), folder);
    }
}

// The room kept between files is each thread's own: threads reading their
// own files side by side, over and under the kept size, each get theirs
// (the texts come from a fixed table, the repository is not in the test).
TEST_F(SDLFiles, ThreadsReadingSideBySideEachGetTheirOwnFiles)
{
    constexpr int kThreads = 4;
    std::map<std::string, std::string> texts;
    for (int t = 0; t < kThreads; ++t) {
        const std::string id = std::to_string(t);
        // Over a short string's own room, under the kept size.
        texts["/set/small" + id + ".set"] = "{small " + id + " \"" + std::string(size_t(300 + t), char('A' + t)) + "\"}";
        texts["/set/large" + id + ".set"] = "{large \"" + std::string(size_t(66000 + t), char('a' + t)) + "\" " + id + "}";
    }
    eSDLReader::SetFileSource([&texts](const std::string& path, std::string& text) {
        const auto found = texts.find(path);
        if (found == texts.end())
            return false;
        text.append(found->second);
        return true;
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &wrong] {
            const std::string id = std::to_string(t);
            for (int i = 0; i < 300; ++i) {
                if (i % 3 == 2) {
                    eSDLReader reader("/set/large" + id + ".set", "large");
                    wrong += reader.ReadString() != std::string(size_t(66000 + t), char('a' + t));
                    wrong += reader.ReadInteger() != t;
                } else {
                    eSDLReader reader("/set/small" + id + ".set", "small");
                    wrong += reader.ReadInteger() != t;
                    wrong += reader.ReadString() != std::string(size_t(300 + t), char('A' + t));
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    eSDLReader::ResetFileSource();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SDLFiles, AFileThatIsThereButCannotBeReadSaysWhy)
{
    std::filesystem::create_directories("resource/set/folder.set");
    std::filesystem::create_symlink("loop.set", "resource/set/loop.set");
    // A pipe would hold the read until a writer came.
    ASSERT_EQ(mkfifo("resource/set/pipe.set", 0644), 0);
    IOTest::WriteText("resource/set/locked.set", "{registry}");
    std::filesystem::permissions("resource/set/locked.set", std::filesystem::perms::none);
    struct Case
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"/set/loop.set", "Too many levels of symbolic links"},
        {"/set/folder.set", "Is a directory"},
        {"/set/pipe.set", "not a regular file"},
        {"/set/locked.set", "Permission denied"},
    };
    for (const Case& c : cases) {
        if (std::string(c.reason) == "Permission denied" && geteuid() == 0)
            continue; // the superuser reads it anyway
        const std::string key = IO::RepositoryKey(c.name);
        R::RegisterFile(key, key);
        EXPECT_FATAL(eSDLReader(c.name, "registry"),
                     std::string("File cannot be read - ") + c.name + " (" + key + "): " + c.reason);
    }
    std::filesystem::permissions("resource/set/locked.set", std::filesystem::perms::owner_all);
}

TEST_F(SDLFiles, AFileTooLargeForATextIsRefusedBeforeItIsRead)
{
    const uint64_t size = eSDLReader::kMaxFileBytes + 1;
    // A loose file: its size comes from the file system (sparse, so it costs no disk).
    IOTest::WriteText("resource/set/huge.set", "");
    std::filesystem::resize_file("resource/set/huge.set", size);
    R::RegisterFile("resource/set/huge.set", "resource/set/huge.set");
    const std::string expected = "bytes, a text file may have at most " + std::to_string(eSDLReader::kMaxFileBytes);
    EXPECT_FATAL(eSDLReader("/set/huge.set", "registry"),
                 "File too large - /set/huge.set: " + std::to_string(size) + " " + expected);

    // A pack entry: its size comes from the pack's directory, which here claims
    // more than the entry holds; nothing is inflated to find out. A claim its
    // data could inflate to is too large; one it cannot is a damaged entry,
    // whatever the claim (it was "too large" before: the claim was trusted).
    std::string noise(300000, '\0');
    uint32_t seed = 7;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open("big.pak"));
    writer.Add("set/claims.set", noise);
    writer.Add("set/tiny.set", "{registry}");
    ASSERT_TRUE(writer.Close());
    std::string pack = IOTest::ReadText("big.pak");
    for (size_t directory = pack.find(std::string("PK\x01\x02", 4)); directory != std::string::npos;
         directory = pack.find(std::string("PK\x01\x02", 4), directory + 4))
        for (int i = 0; i < 4; ++i)
            pack[directory + 24 + i] = char(uint32_t(size) >> (8 * i));
    IOTest::WriteText("big.pak", pack);
    IO::MountPack("big.pak", "resource/");
    EXPECT_FATAL(eSDLReader("/set/claims.set", "registry"),
                 "File too large - /set/claims.set: " + std::to_string(size) + " " + expected);
    EXPECT_FATAL(eSDLReader("/set/tiny.set", "registry"),
                 "Damaged pack entry \"set/tiny.set\" in \"big.pak\": size more than its data can inflate to");
}

namespace {

// The fatal error a read ends in, or "" when it reads through.
std::string FatalOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const TestSupport::FatalError& e) {
        return e.what();
    }
    return std::string();
}

// The first words of a file's signed block and the folder its includes see.
std::string ReadBack(eSDLReader& reader)
{
    std::string words = reader.ReadIdentifier();
    words += ' ' + std::to_string(reader.ReadInteger());
    return words + ' ' + IO::CurrentFolder();
}

} // namespace

// A loader holding a file's repository entry reads it from the entry: the
// same text, includes beside it, from a folder and from a pack alike.
TEST_F(SDLFiles, AFileReadFromItsEntryReadsAsByItsName)
{
    AddFile("/set/loose.set", "{registry (include \"part.set\") 7}");
    AddFile("/set/part.set", "loose");
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open("p.pak"));
    writer.Add("set/deflated.set", "{registry (include \"inner.set\") " + std::string(3000, ' ') + "8}");
    writer.Add("set/stored.set", std::string("{registry stored 9}"), 0);
    writer.Add("set/inner.set", "deflated");
    ASSERT_TRUE(writer.Close());
    IO::MountPack("p.pak", "resource/");
    const struct
    {
        const char* name;
        const char* words;
    } cases[] = {{"/set/loose.set", "loose 7"}, {"/set/deflated.set", "deflated 8"}, {"/set/stored.set", "stored 9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IO::eStorage* entry = R::FindStorage(c.name);
        ASSERT_NE(entry, nullptr);
        std::string byName, byEntry;
        {
            eSDLReader reader(c.name, "registry");
            byName = ReadBack(reader);
        }
        {
            eSDLReader reader(*entry, c.name, "registry");
            byEntry = ReadBack(reader);
        }
        EXPECT_EQ(byEntry, byName);
        EXPECT_EQ(byEntry, c.words + std::string(" ") + IO::ExpandPath("/set/"));
    }
}

// A read from an entry fails as the read by name does, and names the file:
// a loose file gone from the disk, a pack entry cut short under the mounted
// pack, an entry without bytes.
TEST_F(SDLFiles, AReadFromAnEntryFailsAsByNameNamingTheFile)
{
    AddFile("/set/gone.set", "{registry}");
    std::filesystem::remove(IO::RepositoryKey("/set/gone.set"));
    const std::string cut = "{registry \"" + std::string(20000, 'x') + "\"}";
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open("cut.pak"));
    writer.Add("set/whole.set", std::string("{registry 1}"), 0);
    writer.Add("set/cut.set", cut, 0);
    ASSERT_TRUE(writer.Close());
    IO::MountPack("cut.pak", "resource/");
    const std::string pack = IOTest::ReadText("cut.pak");
    const size_t at = pack.find(cut);
    ASSERT_NE(at, std::string::npos);
    std::filesystem::resize_file("cut.pak", at + cut.size() / 2);
    R::Register(new IO::eStorage(), IO::RepositoryKey("/set/memory.set"));
    const struct
    {
        const char* name;
        std::string error;
    } cases[] = {
        {"/set/gone.set", "File cannot be read - /set/gone.set (" + IO::RepositoryKey("/set/gone.set") +
                              "): No such file or directory"},
        {"/set/cut.set", "Damaged pack entry \"set/cut.set\" in \"cut.pak\""},
        {"/set/memory.set", "File not found - /set/memory.set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IO::eStorage* entry = R::FindStorage(c.name);
        ASSERT_NE(entry, nullptr);
        const std::string byName = FatalOf([&] { eSDLReader reader(c.name, "registry"); });
        const std::string byEntry = FatalOf([&] { eSDLReader reader(*entry, c.name, "registry"); });
        EXPECT_NE(byEntry.find(c.error), std::string::npos) << byEntry;
        EXPECT_EQ(byEntry, byName);
    }
    // The entries before the cut still read.
    eSDLReader reader(*R::FindStorage("/set/whole.set"), "/set/whole.set", "registry");
    EXPECT_EQ(reader.ReadInteger(), 1);
}

// Threads reading files through the repository at once, loose ones and one
// pack's entries, each by name, from its entry and as a stream: every read
// gets its own file's bytes (the look-up's key, the pack's read-ahead and
// its spare inflaters were once shared by every reader).
TEST_F(SDLFiles, ThreadsReadingThroughTheRepositoryAtOnceEachGetTheirFile)
{
    constexpr int kThreads = 4, kFiles = 12;
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open("t.pak"));
    std::vector<std::string> names, texts;
    for (int i = 0; i < kFiles; ++i) {
        // Names of one length: a look-up made with another reader's key
        // would find a file, the wrong one.
        const std::string id = std::string(1, char('a' + i));
        texts.push_back("{registry " + std::to_string(i) + " \"" + std::string(size_t(200 + 700 * i), char('A' + i)) +
                        "\"}");
        if (i % 2) {
            names.push_back("/set/packed_" + id + ".set");
            writer.Add("set/packed_" + id + ".set", texts.back(), i % 4 == 1 ? 6 : 0);
        } else {
            names.push_back("/set/loosed_" + id + ".set");
            AddFile(names.back(), texts.back());
        }
    }
    ASSERT_TRUE(writer.Close());
    IO::MountPack("t.pak", "resource/");
    std::atomic<int> wrong{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load(std::memory_order_acquire)) {
            }
            try {
                for (int round = 0; round < 150; ++round) {
                    const int i = (round * 5 + t * 3) % kFiles;
                    const std::string expected(size_t(200 + 700 * i), char('A' + i));
                    if (round % 3 == 0) {
                        eSDLReader reader(names[size_t(i)], "registry");
                        wrong += reader.ReadInteger() != i || reader.ReadString() != expected;
                    } else if (round % 3 == 1) {
                        IO::eStorage* entry = R::FindStorage(names[size_t(i)]);
                        if (!entry) {
                            ++wrong;
                            continue;
                        }
                        eSDLReader reader(*entry, names[size_t(i)], "registry");
                        wrong += reader.ReadInteger() != i || reader.ReadString() != expected;
                    } else {
                        std::unique_ptr<IO::eStream> stream = R::Open(names[size_t(i)], IO::STREAM_READ);
                        std::string text(size_t(stream->Size()), '\0');
                        stream->Read(text.data(), text.size());
                        wrong += stream->HasError() || text != texts[size_t(i)];
                    }
                }
            } catch (const std::exception&) {
                wrong += 1000;
            }
        });
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

// The tokens of a signed block up to its '}' (left unread), each with its
// kind and line, and the folder relative names resolve in at the end.
std::string Words(eSDLReader& reader)
{
    std::string words;
    while (!reader.Peek(SDL::kBlockEnd)) {
        const eSDLLexer& token = reader.ReadToken(0);
        if (token.Kind() == SDL::kEnd)
            break;
        words += std::to_string(token.Kind()) + ':' + std::string(token.Text().view()) + '@' +
                 std::to_string(token.Line()) + ' ';
    }
    return words + IO::CurrentFolder();
}

} // namespace

// One reader over a run of files (a loader's pass over a folder) reads each
// as a reader of its own reads it: the tokens, lines and folders of files
// in two folders in turn, a file's macro unknown to the next, and the errors
// a failing file gives last in a run (its end, its signature, a name not
// found), file and line alike; from the entries and by name, each file
// ended by EndFile or by the next and the reader's end; and no folder is left
// pushed after a run, whole or failed.
TEST_F(SDLFiles, AReaderOfARunReadsEachFileAsAReaderOfItsOwn)
{
    AddFile("/set/a/one.set", "{run 1 (define \"w\" 2) (\"w\")\n(include \"inner.set\")}");
    AddFile("/set/a/inner.set", "\"a inner\"");
    AddFile("/set/b/two.set", "{run\n\n(include \"inner.set\") 3}");
    AddFile("/set/b/inner.set", "\"b inner\" 0x10");
    AddFile("/set/a/last.set", "{run last\n\"text\" 2.5}");
    AddFile("/set/top.set", "{run top}");
    const std::vector<std::string> good = {"/set/a/one.set", "/set/b/two.set", "/set/a/last.set",
                                           "/set/a/one.set", "/set/top.set",   "/set/b/two.set"};
    AddFile("/set/b/macro.set", "{run (\"w\")}");
    AddFile("/set/a/trail.set", "{run 4} 5");
    AddFile("/set/a/open.set", "{run 6");
    AddFile("/set/a/sign.set", "{other 8}");
    AddFile("/set/b/lost.set", "{run\n(include \"lost_inner.set\")}");
    const std::vector<std::string> failing = {"", "/set/b/macro.set", "/set/a/trail.set", "/set/a/open.set",
                                              "/set/a/sign.set", "/set/b/lost.set"};
    const auto outcome = [](const std::function<std::string()>& read) {
        std::string words;
        const std::string fatal = FatalOf([&] { words = read(); });
        return fatal.empty() ? words : "fatal: " + fatal;
    };
    const auto alone = [&](const std::string& name) {
        return outcome([&] {
            std::string words;
            {
                eSDLReader reader(*R::FindStorage(name), name, "run");
                words = Words(reader);
            }
            return words;
        });
    };
    const std::string folder = IO::CurrentFolder();
    for (const std::string& last : failing) {
        std::vector<std::string> names = good;
        if (!last.empty())
            names.push_back(last);
        std::string expected;
        for (const std::string& name : names)
            expected += alone(name) + '\n';
        // Each failing file fails on its own too, the good ones before it do not.
        ASSERT_EQ(expected.find("fatal: "), last.empty() ? std::string::npos : expected.rfind("fatal: ")) << expected;
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(last + " way " + std::to_string(way));
            std::string words;
            const std::string fatal = FatalOf([&] {
                eSDLReader reader(eSDLRun{"run"});
                for (size_t i = 0; i < names.size(); ++i) {
                    // Way 0 from the entries, 1 by name, 2 the two in turn.
                    if (way == 0 || (way == 2 && i % 2 == 0))
                        reader.Next(*R::FindStorage(names[i]), names[i]);
                    else
                        reader.Next(names[i]);
                    const std::string read = Words(reader);
                    // Ended by EndFile, or by the next file and the reader's end.
                    if (way != 1)
                        reader.EndFile();
                    if (i < good.size())
                        words += read + '\n';
                }
            });
            EXPECT_EQ(fatal.empty() ? words : words + "fatal: " + fatal + '\n', expected);
            EXPECT_EQ(IO::CurrentFolder(), folder);
        }
    }
    // A file that failed to open ends the run as its own reader fails.
    EXPECT_EQ(outcome([] {
                  eSDLReader reader(eSDLRun{"run"});
                  reader.Next("/set/none.set");
                  return std::string();
              }),
              "fatal: " + FatalOf([] { eSDLReader reader("/set/none.set", "run"); }));
}

namespace {

// Every token of a signed block, nested blocks included, up to its '}' (left
// unread): kind, text, line and the block tag in force; then the folder
// relative names resolve in.
std::string AllWords(eSDLReader& reader)
{
    std::string words;
    int depth = 0;
    for (;;) {
        const eSDLLexer& token = reader.ReadToken(0);
        if (token.Kind() == SDL::kEnd)
            break;
        if (token.Kind() == SDL::kBlockEnd && depth-- == 0) {
            reader.UngetToken();
            break;
        }
        if (token.Kind() == SDL::kBlockStart)
            ++depth;
        words += std::to_string(token.Kind()) + ':' + std::string(token.Text().view()) + '@' +
                 std::to_string(token.Line()) + '/' + reader.BlockTag() + ' ';
    }
    return words + IO::CurrentFolder();
}

} // namespace

// A file that leaves state behind as it ends (a block tag in force, an
// arithmetic result, hexadecimal and escaped tokens, a macro defined in an
// include from another folder, a large text) is followed in a run by a file
// that reads as in a reader of its own; the file frame is the next file's
// alone while it is read, and none is left after.
TEST_F(SDLFiles, AFileOfARunReadsTheSameWhateverTheFileBeforeItLeft)
{
    std::string large = "{run ";
    for (int i = 0; i < 100000; ++i)
        large += "0x1F \"s\\n\" ";
    AddFile("/p/large.set", large + "}");
    AddFile("/p/tag.set", "{run {#tag 1}}");
    AddFile("/p/sum.set", "{run 0x10 (+ 1 2)}");
    AddFile("/p/escape.set", "{run \"a\\\"b\" /* c */ // d\n}");
    AddFile("/p/include.set", "{run (include \"/q/inner.set\") 7}");
    AddFile("/q/inner.set", "{##x 1} (define \"m\" 5)");
    AddFile("/p/blocks.set", "{run {2 {##c 3} {#d 0x20}} 4 \"t\"\n5 {e 6}}");
    AddFile("/p/macro.set", "{run (\"m\") }");
    const size_t depth = Core::eDebugStack::Get()->Depth();
    const std::string folder = IO::CurrentFolder();
    const auto read = [&](const std::string& name) {
        return FatalOf([&] {
            eSDLReader reader(*R::FindStorage(name), name, "run");
            const std::string words = AllWords(reader);
            throw TestSupport::FatalError(words, "");
        });
    };
    for (const char* first : {"/p/large.set", "/p/tag.set", "/p/sum.set", "/p/escape.set", "/p/include.set"}) {
        ASSERT_EQ(FatalOf([&] { eSDLReader reader(*R::FindStorage(first), first, "run"); AllWords(reader); }), "");
        for (const char* second : {"/p/blocks.set", "/p/macro.set"}) {
            SCOPED_TRACE(std::string(first) + " then " + second);
            const std::string alone = read(second);
            const std::string inRun = FatalOf([&] {
                eSDLReader reader(eSDLRun{"run"});
                reader.Next(*R::FindStorage(first), first);
                AllWords(reader);
                reader.EndFile();
                reader.Next(*R::FindStorage(second), second);
                EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth + 1);
                const std::string words = AllWords(reader);
                throw TestSupport::FatalError(words, "");
            });
            EXPECT_EQ(inRun, alone);
            EXPECT_EQ(Core::eDebugStack::Get()->Depth(), depth);
            EXPECT_EQ(IO::CurrentFolder(), folder);
        }
    }
}
