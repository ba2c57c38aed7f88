// Zip packs, plain and enciphered, including damaged ones.
#include "core/eRegistry.h"
#include "io/eIOStreamCrypt.h"
#include "io/eIoStreamZip.h"
#include "io/ePackWriter.h"
#include "io/eRepository.h"

#include "ChildProcess.h"
#include "IOTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace R = IO::Repository;

namespace {
std::string Noise(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Half-compressible: runs broken by random bytes.
        s[i] = (i % 7 == 0) ? char(seed >> 24) : char('a' + (i / 64) % 26);
    }
    return s;
}

struct ZipPackTest : ::testing::Test
{
    void SetUp() override
    {
        R::Reset();
        IO::ClearCryptKey();
        unsetenv(IO::CryptKeyVariable());
    }
    void TearDown() override
    {
        R::Reset();
        IO::ClearCryptKey();
    }
    void MakePack(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                  int level = 6)
    {
        IO::ePackWriter writer;
        ASSERT_TRUE(writer.Open(path));
        for (const auto& [name, data] : entries) {
            if (!name.empty() && name.back() == '/')
                writer.AddFolderEntry(name);
            else
                writer.Add(name, data, level);
        }
        ASSERT_TRUE(writer.Close());
    }
    std::string ReadAll(const std::string& name)
    {
        std::unique_ptr<IO::eStream> s = R::Open(name, IO::STREAM_READ);
        std::string text(s->Size(), '\0');
        s->Read(text.data(), text.size());
        EXPECT_FALSE(s->HasError()) << name;
        return text;
    }
    IOTest::ScratchFolder folder;
};
} // namespace

TEST_F(ZipPackTest, EntriesAreFiledByNormalisedNameUnderTheMountFolder)
{
    MakePack("resource.pak", {{"Interface/Text/Menu.TXT", "menu"}, {"dir/", ""}, {"a.set", "a"}});
    IO::MountPack("resource.pak", "resource/");
    EXPECT_EQ(ReadAll("/interface/text/menu.txt"), "menu");
    EXPECT_FALSE(R::Exists("/dir/"));
    EXPECT_FALSE(R::Exists("/dir"));
    EXPECT_EQ(R::Count(), 2u);
    EXPECT_EQ(R::FindStorage("/a.set")->GetOrigin(), "zip: ");
    EXPECT_FALSE(R::FindFileStorage("/a.set"));
}

TEST_F(ZipPackTest, WindowSizesFollowTheEntrySize)
{
    const std::string big = Noise(100000, 1);
    MakePack("p.pak", {{"empty", ""}, {"edge", Noise(32767, 2)}, {"window", Noise(32768, 3)}, {"big", big}});
    IO::MountPack("p.pak", "resource/");
    std::unique_ptr<IO::eStream> empty = R::Open("/empty", IO::STREAM_READ);
    EXPECT_TRUE(empty->IsEnd());
    EXPECT_EQ(R::Open("/edge", IO::STREAM_READ)->GetCapacity(), 32767u);
    EXPECT_EQ(R::Open("/window", IO::STREAM_READ)->GetCapacity(), 32768u);
    EXPECT_EQ(ReadAll("/big"), big);
    EXPECT_EQ(ReadAll("/edge"), Noise(32767, 2));
}

TEST_F(ZipPackTest, SeveralEntriesOfOnePackReadAlternately)
{
    const std::string a = Noise(90000, 4), b = Noise(70000, 5);
    MakePack("p.pak", {{"a", a}, {"b", b}, {"c", "small"}});
    IO::MountPack("p.pak", "resource/");
    std::unique_ptr<IO::eStream> sa = R::Open("/a", IO::STREAM_READ);
    std::unique_ptr<IO::eStream> sb = R::Open("/b", IO::STREAM_READ);
    std::string ra(a.size(), '\0'), rb(b.size(), '\0');
    for (size_t at = 0; at < 70000; at += 10000) {
        sa->Read(ra.data() + at, 10000);
        EXPECT_EQ(ReadAll("/c"), "small"); // the shared handle in between
        sb->Read(rb.data() + at, 10000);
    }
    sa->Read(ra.data() + 70000, 20000);
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
}

TEST_F(ZipPackTest, SeeksInsideALargeEntry)
{
    const std::string big = Noise(200000, 6);
    MakePack("p.pak", {{"big", big}});
    IO::MountPack("p.pak", "resource/");
    std::unique_ptr<IO::eStream> s = R::Open("/big", IO::STREAM_READ);
    for (const uint64_t at : {150000ull, 10ull, 199996ull, 40000ull, 40001ull}) {
        s->Seek(int64_t(at), IO::SEEK_FROM_START);
        EXPECT_EQ(char(s->ReadU8()), big[at]) << at;
    }
    // A field straddling the window's end keeps the bytes already inflated.
    s->Seek(0, IO::SEEK_FROM_START);
    s->Skip(32766);
    const uint32_t straddling = s->ReadU32();
    EXPECT_EQ(straddling, uint32_t(uint8_t(big[32766])) | uint32_t(uint8_t(big[32767])) << 8 |
                              uint32_t(uint8_t(big[32768])) << 16 | uint32_t(uint8_t(big[32769])) << 24);
    std::string line;
    s->Seek(65530, IO::SEEK_FROM_START);
    s->ReadLine(line);
    EXPECT_EQ(line.substr(0, 3), big.substr(65530, 3));
    s->Seek(5, IO::SEEK_FROM_START);
    s->Skip(100000);
    EXPECT_EQ(s->Tell(), 100005u);
    EXPECT_EQ(char(s->ReadU8()), big[100005]);
}

TEST_F(ZipPackTest, LaterPackWinsAndWritesGoLooseBesideThePack)
{
    MakePack("one.pak", {{"x", "first"}, {"y", "only one"}});
    MakePack("two.pak", {{"x", "second"}});
    IO::MountPack("one.pak", "resource/");
    IO::MountPack("two.pak", "resource/");
    EXPECT_EQ(ReadAll("/x"), "second");
    EXPECT_EQ(ReadAll("/y"), "only one");
    {
        std::unique_ptr<IO::eStream> w = R::Open("/y", IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP);
        w->Write("loose", 5);
    }
    EXPECT_EQ(IOTest::ReadText("resource/y"), "loose");
    EXPECT_TRUE(R::FindFileStorage("/y"));
    EXPECT_EQ(ReadAll("/y"), "loose");
}

TEST_F(ZipPackTest, ModPackWritesIntoTheModFolder)
{
    std::filesystem::create_directories("mods/m1");
    MakePack("mods/m1/resource.pak", {{"e.def", "d"}});
    IO::MountPack("mods/m1/resource.pak", "resource/");
    EXPECT_EQ(R::FindStorage("/e.def")->GetWritePath("resource/e.def"), "mods/m1/resource/e.def");
    EXPECT_EQ(R::FindStorage("/e.def")->GetOrigin(), "zip: mods/m1/");
}

TEST_F(ZipPackTest, PackStaysOpenWhileEntriesAreFiled)
{
    MakePack("p.pak", {{"a", "1"}, {"b", "2"}});
    IO::MountPack("p.pak", "resource/");
    IO::eZipInfo* pack = static_cast<IO::eZipStorage*>(R::FindStorage("/a"))->GetPack();
    EXPECT_EQ(pack->GetRefCount(), 2);
    R::Remap("resource/a", "resource/c");
    EXPECT_EQ(pack->GetRefCount(), 2);
    EXPECT_EQ(ReadAll("/c"), "1");
    R::Remove("/b");
    EXPECT_EQ(pack->GetRefCount(), 1);
}

TEST_F(ZipPackTest, EntriesLeavingTheFolderAreSkipped)
{
    MakePack("p.pak", {{"../evil", "x"}, {"ok/../../evil2", "x"}, {"/abs", "x"}, {"c:x", "x"}, {"fine", "y"}});
    IO::MountPack("p.pak", "resource/");
    EXPECT_EQ(R::Count(), 1u);
    EXPECT_TRUE(R::Exists("/fine"));
}

TEST_F(ZipPackTest, DamagedPacksAreNamedErrors)
{
    IOTest::WriteText("notzip.pak", "PK but nothing else");
    EXPECT_FATAL(IO::MountPack("notzip.pak", "resource/"), "Cant open pak - notzip.pak");

    MakePack("good.pak", {{"a", Noise(5000, 7)}, {"b", "bbbb"}});
    const std::string whole = IOTest::ReadText("good.pak");
    IOTest::WriteText("cut.pak", whole.substr(0, whole.size() - 30));
    EXPECT_FATAL(IO::MountPack("cut.pak", "resource/"), "Cant open pak - cut.pak");
    IOTest::WriteText("empty.pak", "");
    EXPECT_FATAL(IO::MountPack("empty.pak", "resource/"), "empty.pak");
    EXPECT_FATAL(IO::MountPack("missing.pak", "resource/"), "missing.pak");
}

// The directory's records are parsed from blocks of the pack: every way a
// record can be damaged is the same named error the zip reader's own walk
// gave, and what it accepted (a last comment running off the file, a count
// lower than the records) still mounts.
TEST_F(ZipPackTest, DamagedDirectoryRecordsAreNamedErrors)
{
    MakePack("good.pak", {{"a", Noise(5000, 7)}, {"b", "bbbb"}, {"c", "cc"}});
    const std::string whole = IOTest::ReadText("good.pak");
    std::vector<size_t> records;
    for (size_t at = whole.find("PK\x01\x02"); at != std::string::npos; at = whole.find("PK\x01\x02", at + 1))
        records.push_back(at);
    ASSERT_EQ(records.size(), 3u);
    const size_t end = whole.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    const auto put16 = [](std::string& bytes, size_t at, unsigned value) {
        bytes[at] = char(value & 0xFF);
        bytes[at + 1] = char(value >> 8);
    };
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
        int mounted; // entries filed, or -1 for the named error
    };
    const std::vector<Case> cases = {
        {"second signature", [&](std::string& b) { b[records[1] + 3] = 9; }, -1},
        {"last signature", [&](std::string& b) { b[records[2]] = 'Q'; }, -1},
        {"name past the file", [&](std::string& b) { put16(b, records[2] + 28, 0xFFFF); }, -1},
        {"extra past the file", [&](std::string& b) { put16(b, records[2] + 30, 0xFFFF); }, -1},
        {"first comment moves the next", [&](std::string& b) { put16(b, records[0] + 32, 3); }, -1},
        {"last comment past the file", [&](std::string& b) { put16(b, records[2] + 32, 0xFFFF); }, 3},
        {"extra block longer than the extra",
         // The name "b" and the next record's signature become an extra
         // field whose one block claims more bytes than the field holds.
         [&](std::string& b) { put16(b, records[1] + 28, 0); put16(b, records[1] + 30, 5); }, -1},
        {"count of two", [&](std::string& b) { put16(b, end + 8, 2); put16(b, end + 10, 2); }, 2},
        {"count of four", [&](std::string& b) { put16(b, end + 8, 4); put16(b, end + 10, 4); }, -1},
        {"count of none", [&](std::string& b) { put16(b, end + 8, 0); put16(b, end + 10, 0); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        R::Reset();
        std::string bytes = whole;
        c.damage(bytes);
        IOTest::WriteText("damaged.pak", bytes);
        if (c.mounted < 0) {
            EXPECT_FATAL(IO::MountPack("damaged.pak", "resource/"), "Cant open pak - damaged.pak");
        } else {
            IO::MountPack("damaged.pak", "resource/");
            EXPECT_EQ(R::Count(), size_t(c.mounted));
            EXPECT_EQ(ReadAll("/b"), "bbbb");
        }
    }
}

// A directory larger than the blocks it is read in: records that straddle a
// block's end, plain and enciphered, all come back whole.
TEST_F(ZipPackTest, ALargeDirectoryMountsEveryEntry)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 4000; ++i)
        entries.emplace_back(std::string(37 + i % 91, char('a' + i % 26)) + "/" + std::to_string(i),
                             std::to_string(i * 7));
    MakePack("large.pak", entries, 0);
    IO::SetCryptKey("large pass phrase");
    ASSERT_TRUE(IO::EncipherPack("large.pak", "secret.pak"));
    for (const char* pack : {"large.pak", "secret.pak"}) {
        SCOPED_TRACE(pack);
        R::Reset();
        IO::MountPack(pack, "resource/");
        EXPECT_EQ(R::Count(), entries.size());
        for (size_t i = 0; i < entries.size(); i += 97)
            EXPECT_EQ(ReadAll("/" + entries[i].first), entries[i].second);
        EXPECT_EQ(ReadAll("/" + entries.back().first), entries.back().second);
    }
}

TEST_F(ZipPackTest, PackWithMoreEntriesThanCountsHoldIsANamedError)
{
    const auto build = [](const char* path, int entries) {
        IO::ePackWriter writer;
        ASSERT_TRUE(writer.Open(path));
        for (int i = 0; i < entries; ++i)
            ASSERT_TRUE(writer.Add(std::to_string(i), std::string(), 0));
        ASSERT_TRUE(writer.Close());
    };
    build("most.pak", 65533);
    IO::MountPack("most.pak", "resource/");
    EXPECT_EQ(R::Count(), 65533u);
    R::Reset();
    build("many.pak", 65534);
    EXPECT_FATAL(IO::MountPack("many.pak", "resource/"), "Cant open pak - many.pak: more than 65533 entries");
}

// Small entries are inflated whole into a buffer of their size: lengths on
// both sides of zlib's 258-byte fast-path margin read back exactly.
TEST_F(ZipPackTest, SmallDeflatedEntriesOfEveryLengthReadBackWhole)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t n : {1, 2, 100, 257, 258, 259, 300, 515, 516, 517, 1000, 4096, 32767})
        entries.push_back({"e" + std::to_string(n), Noise(n, uint32_t(n))});
    MakePack("sizes.pak", entries);
    IO::MountPack("sizes.pak", "resource/");
    for (const auto& [name, data] : entries) {
        std::unique_ptr<IO::eStream> s = R::Open("/" + name, IO::STREAM_READ);
        EXPECT_EQ(s->GetCapacity(), uint32_t(data.size())) << name;
        std::string text(data.size(), '\0');
        s->Read(text.data(), text.size());
        EXPECT_FALSE(s->HasError()) << name;
        EXPECT_EQ(text, data) << name;
    }
}


// Small entries whose data ends within a few bytes of what an open reads
// (the input buffer's size), taken in pack order through the read-ahead and
// backwards by reads of their own: each reads back whole, and zlib is never
// given bytes behind the data that were not read (ASan sees those).
TEST_F(ZipPackTest, SmallEntriesEndingAtTheEndOfTheOpensReadReadBackWhole)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t n = 16240; n <= 16380; n += 3) {
        std::string data(n, '\0');
        uint32_t seed = uint32_t(n) * 2654435761u;
        for (char& c : data) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24); // incompressible: stored blocks a few bytes longer than the entry
        }
        entries.push_back({"e" + std::to_string(n), data});
    }
    MakePack("edge.pak", entries);
    IO::MountPack("edge.pak", "resource/");
    for (const bool backwards : {false, true}) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& [name, data] = entries[backwards ? entries.size() - 1 - i : i];
            EXPECT_EQ(ReadAll("/" + name), data) << name << (backwards ? " backwards" : "");
        }
    }
}
// A small entry garbled near its end fails when opened, naming pack and entry.
TEST_F(ZipPackTest, SmallEntryDamagedNearItsEndIsANamedDataError)
{
    const std::string data = Noise(2000, 11);
    MakePack("tail.pak", {{"t.bin", data}});
    std::string bytes = IOTest::ReadText("tail.pak");
    const size_t directory = bytes.rfind("PK\x01\x02");
    ASSERT_NE(directory, std::string::npos);
    for (size_t i = directory - 12; i < directory - 4; ++i)
        bytes[i] = char(~bytes[i]);
    IOTest::WriteText("tail.pak", bytes);
    IO::MountPack("tail.pak", "resource/");
    EXPECT_FATAL(R::Open("/t.bin", IO::STREAM_READ), "Damaged pack entry \"t.bin\" in \"tail.pak\"");
}

// The directory gives a small entry fewer compressed bytes than its stream
// has: the rest of the stream lies right behind them, where the bytes read
// with the entry's end may reach, and must not finish it.
TEST_F(ZipPackTest, ASmallEntryWhoseStreamRunsPastItsDataEndsEarly)
{
    const std::string data = Noise(2000, 12);
    for (const int shortBy : {2, 3, 8}) {
        SCOPED_TRACE(shortBy);
        R::Reset();
        MakePack("short.pak", {{"s.bin", data}, {"next.bin", "the entry behind"}});
        std::string bytes = IOTest::ReadText("short.pak");
        const size_t record = bytes.find("PK\x01\x02");
        ASSERT_NE(record, std::string::npos);
        const auto field = reinterpret_cast<uint8_t*>(bytes.data() + record + 20);
        const uint32_t size = uint32_t(field[0] | field[1] << 8 | field[2] << 16 | field[3] << 24) - uint32_t(shortBy);
        for (int i = 0; i < 4; ++i)
            field[i] = uint8_t(size >> (8 * i));
        IOTest::WriteText("short.pak", bytes);
        IO::MountPack("short.pak", "resource/");
        EXPECT_FATAL(R::Open("/s.bin", IO::STREAM_READ),
                     "Damaged pack entry \"s.bin\" in \"short.pak\": data ends early");
        EXPECT_EQ(ReadAll("/next.bin"), "the entry behind");
    }
}

TEST_F(ZipPackTest, BadEntryDataIsADataErrorNamingPackAndEntry)
{
    const std::string stored = "stored entry bytes, checked by CRC";
    MakePack("stored.pak", {{"s.txt", stored}}, 0);
    std::string bytes = IOTest::ReadText("stored.pak");
    const size_t at = bytes.find(stored);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 3] ^= 0x20;
    IOTest::WriteText("stored.pak", bytes);
    IO::MountPack("stored.pak", "resource/");
    EXPECT_FATAL(R::Open("/s.txt", IO::STREAM_READ), "Damaged pack entry \"s.txt\" in \"stored.pak\": CRC mismatch");

    // A large deflated entry whose compressed bytes are garbled in the middle.
    R::Reset();
    const std::string big = Noise(300000, 8);
    MakePack("deflated.pak", {{"big.bin", big}});
    bytes = IOTest::ReadText("deflated.pak");
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        bytes[i] = char(~bytes[i]);
    IOTest::WriteText("deflated.pak", bytes);
    IO::MountPack("deflated.pak", "resource/");
    bool failed = false;
    try {
        std::unique_ptr<IO::eStream> s = R::Open("/big.bin", IO::STREAM_READ);
        std::string out(big.size(), '\0');
        s->Read(out.data(), out.size());
    } catch (const TestSupport::FatalError& e) {
        failed = true;
        EXPECT_NE(std::string(e.what()).find("Damaged pack entry \"big.bin\" in \"deflated.pak\""), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(failed);
}

// A directory record may claim sizes its data cannot have, up to 4 GB in a
// pack of a few KB. The open refuses them, naming pack and entry, before a
// caller sizes a buffer by the entry (as ReadAll does); a caller that asks
// the entry's size before opening it (the text reader does) is told it is
// unknown, not the claim, and its open then fails the same way.
TEST_F(ZipPackTest, SizesTheDataCannotHaveAreRefusedAtOpen)
{
    // Both past the first window, so that an open reads without an error.
    const std::string stored = Noise(40000, 21);
    const std::string zeros(100000, '\0');
    MakePack("stored.pak", {{"s.bin", stored}}, 0);
    MakePack("deflated.pak", {{"d.bin", zeros}}, 9);
    const auto field = [](std::string& bytes, size_t offset) {
        return reinterpret_cast<uint8_t*>(bytes.data() + bytes.rfind("PK\x01\x02") + offset);
    };
    const auto get32 = [&](std::string& bytes, size_t offset) {
        const uint8_t* f = field(bytes, offset);
        return uint64_t(f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24);
    };
    const auto put32 = [&](std::string& bytes, size_t offset, uint64_t value) {
        uint8_t* f = field(bytes, offset);
        for (int i = 0; i < 4; ++i)
            f[i] = uint8_t(value >> (8 * i));
    };
    constexpr size_t COMPRESSED = 20, SIZE = 24;
    struct Case
    {
        const char* pack;
        size_t offset;
        std::function<uint64_t(uint64_t compressed)> claim;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"stored.pak", SIZE, [](uint64_t) { return 0xFFFFFFFFull; }, "stored sizes disagree"},
        {"stored.pak", SIZE, [](uint64_t c) { return c + 1; }, "stored sizes disagree"},
        {"stored.pak", SIZE, [](uint64_t c) { return c - 1; }, "stored sizes disagree"},
        {"deflated.pak", SIZE, [](uint64_t) { return 0xFFFFFFFFull; }, "size more than its data can inflate to"},
        {"deflated.pak", SIZE, [](uint64_t c) { return c * 1032 + 1025; }, "size more than its data can inflate to"},
        {"stored.pak", COMPRESSED, [](uint64_t) { return 0xFFFFFFFFull; }, "data ends early"},
        {"deflated.pak", COMPRESSED, [](uint64_t) { return 0xFFFFFFFFull; }, "data ends early"},
        {"deflated.pak", COMPRESSED, [](uint64_t c) { return c + 200; }, "data ends early"},
    };
    for (const Case& c : cases) {
        std::string bytes = IOTest::ReadText(c.pack);
        const uint64_t compressed = get32(bytes, COMPRESSED);
        const uint64_t claim = c.claim(compressed);
        SCOPED_TRACE(std::string(c.pack) + (c.offset == SIZE ? " size " : " compressed size ") +
                     std::to_string(claim));
        put32(bytes, c.offset, claim);
        R::Reset();
        IOTest::WriteText("damaged.pak", bytes);
        IO::MountPack("damaged.pak", "resource/");
        const std::string name = c.pack[0] == 's' ? "s.bin" : "d.bin";
        const IO::eStorage* storage = R::FindStorage("/" + name);
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->GetSize(), -1);
        // At the open: a read would come after the caller's buffer.
        EXPECT_FATAL(R::Open("/" + name, IO::STREAM_READ),
                     "Damaged pack entry \"" + name + "\" in \"damaged.pak\": " + c.reason);
    }

    // What deflate can give still reads: 10 MB of zeros, close to its
    // greatest ratio, and empty entries either way.
    R::Reset();
    const std::string many(10 << 20, '\0');
    MakePack("zeros.pak", {{"zeros.bin", many}}, 9);
    MakePack("empty.pak", {{"empty.bin", ""}}, 9);
    MakePack("emptystored.pak", {{"emptystored.bin", ""}}, 0);
    for (const char* pack : {"zeros.pak", "empty.pak", "emptystored.pak", "stored.pak", "deflated.pak"})
        IO::MountPack(pack, "resource/");
    for (const char* name : {"/zeros.bin", "/empty.bin", "/emptystored.bin", "/s.bin", "/d.bin"})
        EXPECT_EQ(R::FindStorage(name)->GetSize(), int64_t(R::Open(name, IO::STREAM_READ)->Size())) << name;
    EXPECT_TRUE(ReadAll("/zeros.bin") == many);
    EXPECT_EQ(ReadAll("/empty.bin"), "");
    EXPECT_EQ(ReadAll("/emptystored.bin"), "");
    EXPECT_TRUE(ReadAll("/s.bin") == stored);
    EXPECT_TRUE(ReadAll("/d.bin") == zeros);
}

// The other directory records an open refuses without inflating anything:
// each has no size before the open either (a caller that checks a limit by
// it would call it too large, not damaged), and its open names the damage.
// The deflated entry is 4.2 MB of noise, so that a claim over 4 GB is one its
// data could inflate to and only the Zip64 limit refuses it.
TEST_F(ZipPackTest, EntriesTheOpenRefusesHaveNoSizeBeforeTheOpen)
{
    std::string noise(4200000, '\0');
    uint32_t seed = 5;
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    MakePack("plain.pak", {{"n.bin", noise}}, 1);
    const std::string whole = IOTest::ReadText("plain.pak");
    const size_t record = whole.rfind("PK\x01\x02");
    const size_t end = whole.rfind("PK\x05\x06");
    ASSERT_NE(record, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const auto put = [](std::string& bytes, size_t at, uint64_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes[at + size_t(i)] = char(value >> (8 * i));
    };
    const auto get16 = [&](size_t at) { return unsigned(uint8_t(whole[at])) | unsigned(uint8_t(whole[at + 1])) << 8; };
    struct Case
    {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"password flag", [&](std::string& b) { b[record + 8] = char(b[record + 8] | 1); },
         "the entry is password-protected"},
        {"method 12", [&](std::string& b) { put(b, record + 10, 12, 2); }, "unknown compression method"},
        {"local header past the pack", [&](std::string& b) { put(b, record + 42, whole.size() + 100, 4); },
         "no local header where the directory points"},
        {"local header shorter than one", [&](std::string& b) { put(b, record + 42, whole.size() - 10, 4); },
         "no local header where the directory points"},
        {"over 4 GB in a Zip64 block",
         [&](std::string& b) {
             // The size field all ones, and an extra block giving the size.
             put(b, record + 24, 0xFFFFFFFFu, 4);
             const size_t extra = record + 46 + get16(record + 28);
             const unsigned length = get16(record + 30);
             std::string block(12, '\0');
             put(block, 0, 0x0001, 2);
             put(block, 2, 8, 2);
             put(block, 4, 0x100000000ull + 5, 8);
             b.insert(extra + length, block);
             put(b, record + 30, length + 12, 2);
             put(b, end + 12 + 12, uint64_t(end - record) + 12, 4); // the directory's size, moved by the block
         },
         "entry too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        R::Reset();
        std::string bytes = whole;
        c.damage(bytes);
        IOTest::WriteText("damaged.pak", bytes);
        IO::MountPack("damaged.pak", "resource/");
        const IO::eStorage* storage = R::FindStorage("/n.bin");
        ASSERT_NE(storage, nullptr);
        EXPECT_EQ(storage->GetSize(), -1);
        EXPECT_FATAL(R::Open("/n.bin", IO::STREAM_READ),
                     std::string("Damaged pack entry \"n.bin\" in \"damaged.pak\": ") + c.reason);
    }
    R::Reset();
    IO::MountPack("plain.pak", "resource/");
    EXPECT_EQ(R::FindStorage("/n.bin")->GetSize(), int64_t(noise.size()));
    EXPECT_TRUE(ReadAll("/n.bin") == noise);
}

// Entry bytes are read from the pack file as they are needed: a pack cut
// while an entry is read fails that read with the pack's and the entry's
// names, plain and enciphered, never handing on bytes the file lost.
TEST_F(ZipPackTest, APackCutWhileAnEntryIsReadIsANamedDataError)
{
    const std::string big = Noise(300000, 16);
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered);
        R::Reset();
        MakePack("whole.pak", {{"first", "before the cut"}, {"big", big}, {"last", "after the cut"}});
        const char* pack = enciphered ? "secret.pak" : "whole.pak";
        if (enciphered) {
            IO::SetCryptKey("cut pass phrase");
            ASSERT_TRUE(IO::EncipherPack("whole.pak", pack));
        }
        IO::MountPack(pack, "resource/");
        std::unique_ptr<IO::eStream> s = R::Open("/big", IO::STREAM_READ);
        std::string read(40000, '\0');
        s->Read(read.data(), read.size());
        EXPECT_EQ(read, big.substr(0, read.size()));
        // Into the middle of the entry's data, off the cipher's blocks.
        std::filesystem::resize_file(pack, std::filesystem::file_size(pack) / 2 + 5);
        read.assign(big.size() - read.size(), '\0');
        EXPECT_FATAL(s->Read(read.data(), read.size()),
                     std::string("Damaged pack entry \"big\" in \"") + pack + "\": the pack cannot be read");
        EXPECT_FATAL(R::Open("/last", IO::STREAM_READ),
                     std::string("Damaged pack entry \"last\" in \"") + pack + "\"");
        // The pack has failed: an entry before the cut says so, not that
        // its header is missing.
        EXPECT_FATAL(R::Open("/first", IO::STREAM_READ),
                     std::string("Damaged pack entry \"first\" in \"") + pack + "\": the pack cannot be read");
        s.reset();
        IO::ClearCryptKey();
    }
}

// Cut before the entry is opened, after the bytes ahead of the one before it
// were read: its header is still there, its data not. With a large entry
// behind them the directory, and the window it was read with, lie far past
// the cut: the pack's length must drop to the cut all the same, and stay
// there for the bytes read ahead when the file grows back.
TEST_F(ZipPackTest, AnEntryWhoseDataACutRemovedIsANamedDataError)
{
    const std::string a = Noise(3000, 17), b = Noise(3000, 18), big = Noise(400000, 21);
    for (const bool farDirectory : {false, true})
        for (const bool enciphered : {false, true}) {
            SCOPED_TRACE(std::to_string(farDirectory) + std::to_string(enciphered));
            R::Reset();
            std::vector<std::pair<std::string, std::string>> entries = {{"a", a}, {"b", b}};
            if (farDirectory)
                entries.emplace_back("big", big);
            MakePack("whole.pak", entries);
            const std::string bytes = IOTest::ReadText("whole.pak");
            const size_t second = bytes.find("PK\x03\x04", 4);
            ASSERT_NE(second, std::string::npos);
            const char* pack = enciphered ? "secret.pak" : "whole.pak";
            if (enciphered) {
                IO::SetCryptKey("cut pass phrase");
                ASSERT_TRUE(IO::EncipherPack("whole.pak", pack));
            }
            const uintmax_t length = std::filesystem::file_size(pack);
            IO::MountPack(pack, "resource/");
            EXPECT_EQ(ReadAll("/a"), a); // "b" is read ahead with it
            std::filesystem::resize_file(pack, second + 30 + 1 + 40);
            EXPECT_FATAL(R::Open("/b", IO::STREAM_READ),
                         std::string("Damaged pack entry \"b\" in \"") + pack + "\": data ends early");
            EXPECT_EQ(ReadAll("/a"), a); // what lies before the cut still reads
            if (farDirectory)
                EXPECT_FATAL(R::Open("/big", IO::STREAM_READ),
                             std::string("Damaged pack entry \"big\" in \"") + pack + "\"");
            // Grown back to its length, zeros where the cut was: the bytes
            // read ahead past the cut are not handed out again.
            std::filesystem::resize_file(pack, length);
            EXPECT_FATAL(R::Open("/b", IO::STREAM_READ), std::string("Damaged pack entry \"b\" in \"") + pack + "\"");
            EXPECT_EQ(ReadAll("/a"), a);
            IO::ClearCryptKey();
        }
}

// The inflaters a pack keeps for its next entries come back clean from an
// entry closed half read.
TEST_F(ZipPackTest, AnEntryClosedHalfReadLeavesTheNextOnesWhole)
{
    const std::string big = Noise(200000, 19), other = Noise(50000, 20);
    MakePack("p.pak", {{"big", big}, {"other", other}, {"small", "small entry"}});
    IO::MountPack("p.pak", "resource/");
    for (int pass = 0; pass < 3; ++pass) {
        std::unique_ptr<IO::eStream> s = R::Open("/big", IO::STREAM_READ);
        s->Skip(40000 + pass * 30000);
        s.reset();
        EXPECT_EQ(ReadAll("/small"), "small entry");
        EXPECT_EQ(ReadAll("/other"), other);
    }
}

// Small entries inflate from the bytes read ahead and into buffers the pack
// hands from one stream to the next: entries held open together, more of
// them than the pack keeps spare, one whose compressed bytes outrun the
// first read, keep their own bytes, and a closed one's buffer serves again.
TEST_F(ZipPackTest, SmallEntriesOpenTogetherKeepTheirOwnBytes)
{
    std::string random(32000, '\0');
    uint32_t seed = 3;
    for (char& c : random)
        c = char((seed = seed * 1664525u + 1013904223u) >> 24);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < 7; ++i)
        entries.push_back({"e" + std::to_string(i), Noise(500 + size_t(i) * 1700, uint32_t(40 + i))});
    entries.push_back({"incompressible", random});
    entries.push_back({"after", Noise(3000, 50)});
    MakePack("p.pak", entries);
    IO::MountPack("p.pak", "resource/");
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::unique_ptr<IO::eStream>> open;
        for (const auto& entry : entries)
            open.push_back(R::Open("/" + entry.first, IO::STREAM_READ));
        for (size_t i = open.size(); i-- > 0;) {
            SCOPED_TRACE(entries[i].first);
            std::string text(entries[i].second.size(), '\0');
            open[i]->Read(text.data(), text.size());
            EXPECT_FALSE(open[i]->HasError());
            EXPECT_EQ(text, entries[i].second);
            open[i].reset();
            EXPECT_EQ(ReadAll("/after"), entries.back().second); // into the buffer just given back
        }
    }
}

// A big entry keeps inflating long after its open, from input of its own:
// later opens that read ahead into the same place leave its bytes alone.
// The second open here is far from the first (no read ahead), the third
// close behind the second, so it reads ahead over what the first one read.
TEST_F(ZipPackTest, ABigEntryReadOnAfterLaterOpensReadAheadKeepsItsBytes)
{
    const std::string big = Noise(600000, 41), after = Noise(100000, 42);
    MakePack("p.pak", {{"big", big}, {"next", "x"}, {"after", after}});
    IO::MountPack("p.pak", "resource/");
    std::unique_ptr<IO::eStream> s = R::Open("/big", IO::STREAM_READ);
    std::string text(big.size(), '\0');
    s->Read(text.data(), 1000);
    EXPECT_EQ(ReadAll("/next"), "x");
    EXPECT_EQ(ReadAll("/after"), after);
    s->Read(text.data() + 1000, text.size() - 1000);
    EXPECT_FALSE(s->HasError());
    EXPECT_TRUE(text == big);
}

// An entry's name lives with the pack's archive, not with each stream: a
// stream kept after its pack was unmounted, and other packs mounted over the
// memory, still reads its bytes and names its entry and pack in an error.
TEST_F(ZipPackTest, AStreamKeptPastItsPacksUnmountNamesItsEntry)
{
    const std::string name = "long/folder/names/past/a/short/string/big.bin";
    const std::string big = Noise(300000, 61), good = Noise(90000, 62);
    MakePack("p.pak", {{name, big}, {"good.bin", good}});
    std::string bytes = IOTest::ReadText("p.pak");
    for (size_t i = 40000; i < 40064; ++i) // past what the open inflates
        bytes[i] = char(~bytes[i]);
    IOTest::WriteText("p.pak", bytes);
    IO::MountPack("p.pak", "resource/");
    std::unique_ptr<IO::eStream> damaged = R::Open("/" + name, IO::STREAM_READ);
    std::unique_ptr<IO::eStream> sound = R::Open("/good.bin", IO::STREAM_READ);
    R::Reset();
    std::vector<std::pair<std::string, std::string>> others;
    for (int i = 0; i < 200; ++i)
        others.push_back({"other/names/that/take/the/memory/" + std::to_string(i), "x"});
    MakePack("q.pak", others);
    IO::MountPack("q.pak", "resource/");
    std::string text(good.size(), '\0');
    sound->Read(text.data(), text.size());
    EXPECT_FALSE(sound->HasError());
    EXPECT_TRUE(text == good);
    text.assign(big.size(), '\0');
    EXPECT_FATAL(damaged->Read(text.data(), text.size()), "Damaged pack entry \"" + name + "\" in \"p.pak\"");
}

// Inflaters and stream blocks are handed from one stream to the next: a
// stream that failed part way (in its open, or windowed after bytes were
// delivered) leaves nothing behind that spoils the entries read after it.
TEST_F(ZipPackTest, AStreamThatFailedLeavesTheNextOnesWhole)
{
    const std::string big = Noise(200000, 63), small = Noise(3000, 64), other = Noise(60000, 65);
    MakePack("bad.pak", {{"big", big}, {"small", small}});
    std::string bytes = IOTest::ReadText("bad.pak");
    for (size_t i = 30000; i < 30064; ++i)
        bytes[i] = char(~bytes[i]);
    const size_t at = bytes.rfind("PK\x03\x04");
    ASSERT_NE(at, std::string::npos);
    const auto u16 = [&](size_t p) { return size_t(uint8_t(bytes[p]) | uint8_t(bytes[p + 1]) << 8); };
    bytes[at + 30 + u16(at + 26) + u16(at + 28) + 10] ^= 0x55; // inside the small entry's data
    IOTest::WriteText("bad.pak", bytes);
    MakePack("good.pak", {{"small", small}, {"other", other}});
    IO::MountPack("bad.pak", "resource/bad/");
    IO::MountPack("good.pak", "resource/good/");
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const auto readBig = [&] {
            std::unique_ptr<IO::eStream> s = R::Open("/bad/big", IO::STREAM_READ);
            std::string text(big.size(), '\0');
            s->Read(text.data(), text.size());
        };
        EXPECT_FATAL(readBig(), "Damaged pack entry \"big\" in \"bad.pak\"");
        EXPECT_FATAL(R::Open("/bad/small", IO::STREAM_READ), "Damaged pack entry \"small\" in \"bad.pak\"");
        EXPECT_EQ(ReadAll("/good/small"), small);
        EXPECT_EQ(ReadAll("/good/other"), other);
    }
}

// A stream may go to another thread and end there; the blocks that thread
// kept go when it ends, and the streams opened afterwards are whole.
TEST_F(ZipPackTest, StreamsClosedOnOtherThreadsLeaveTheNextOnesWhole)
{
    const std::string big = Noise(100000, 66), small = Noise(2000, 67);
    MakePack("p.pak", {{"big", big}, {"small", small}});
    IO::MountPack("p.pak", "resource/");
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<IO::eStream>> open;
        for (int i = 0; i < 6; ++i)
            open.push_back(R::Open(i % 2 ? "/big" : "/small", IO::STREAM_READ));
        std::vector<std::string> texts(open.size());
        std::thread reader([&] {
            for (size_t i = 0; i < open.size(); ++i) {
                texts[i].assign(size_t(open[i]->Size()), '\0');
                open[i]->Read(texts[i].data(), texts[i].size());
                open[i].reset();
            }
        });
        reader.join();
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i] == (i % 2 ? big : small)) << i;
        EXPECT_EQ(ReadAll("/small"), small);
        EXPECT_EQ(ReadAll("/big"), big);
    }
}

// A stream handed to a loader thread holds its pack's archive on its own:
// the thread reads and closes it while the first thread unmounts the pack,
// and whichever lets go last closes the archive (the thread sanitizer build
// sees the two let-gos race where the hold is not counted atomically).
TEST_F(ZipPackTest, AStreamClosedOnAnotherThreadWhileItsPackIsUnmountedReadsWhole)
{
    const std::string stored = Noise(80000, 68), deflated = Noise(50000, 69);
    MakePack("s.pak", {{"stored", stored}}, 0);
    MakePack("d.pak", {{"deflated", deflated}});
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        IO::MountPack("s.pak", "resource/");
        IO::MountPack("d.pak", "resource/");
        std::unique_ptr<IO::eStream> streams[2] = {R::Open("/stored", IO::STREAM_READ),
                                                   R::Open("/deflated", IO::STREAM_READ)};
        std::string texts[2];
        std::atomic<bool> go{false};
        std::thread loader([&] {
            while (!go.load(std::memory_order_acquire)) {
            }
            for (int i = 0; i < 2; ++i) {
                texts[i].assign(size_t(streams[i]->Size()), '\0');
                streams[i]->Read(texts[i].data(), texts[i].size());
                streams[i].reset();
            }
        });
        go.store(true, std::memory_order_release);
        R::Reset();
        loader.join();
        EXPECT_TRUE(texts[0] == stored);
        EXPECT_TRUE(texts[1] == deflated);
    }
}

// Opens share bytes read ahead only while they go forward; any order of
// opens, two entries read alternately, entries of every kind and size (none,
// stored, bigger than the read ahead or the inflater's input) read whole.
TEST_F(ZipPackTest, EntriesReadWholeInAnyOrderOfOpens)
{
    std::string random(200000, '\0');
    uint32_t seed = 7;
    for (char& c : random)
        c = char((seed = seed * 1664525u + 1013904223u) >> 24);
    struct Entry
    {
        const char* name;
        std::string data;
        int level;
    };
    const std::vector<Entry> entries = {
        {"empty", "", 6},          {"stored", Noise(5000, 30), 0}, {"none", "", 0},
        {"small", Noise(900, 31), 6}, {"input", random.substr(0, 40000), 6}, {"ahead", random, 6},
        {"tiny", "x", 9},         {"storedbig", random.substr(1000, 90000), 0}, {"mid", Noise(70000, 32), 6},
        {"last", Noise(3000, 33), 6},
    };
    {
        IO::ePackWriter writer;
        ASSERT_TRUE(writer.Open("p.pak"));
        for (const Entry& e : entries)
            ASSERT_TRUE(writer.Add(e.name, e.data, e.level));
        ASSERT_TRUE(writer.Close());
    }
    IO::MountPack("p.pak", "resource/");
    const size_t n = entries.size();
    std::vector<std::vector<size_t>> orders(4);
    for (size_t i = 0; i < n; ++i) {
        orders[0].push_back(i);
        orders[1].push_back(n - 1 - i);
        orders[2].push_back(i % 2 ? n - 1 - i / 2 : i / 2); // from both ends inwards
        orders[3].push_back((i * 7 + 3) % n);
    }
    for (const std::vector<size_t>& order : orders)
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = entries[order[i]];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(ReadAll(std::string("/") + e.name), e.data);
        }
    // Two open at once, read alternately in pieces, opened either way round.
    for (size_t i = 0; i < n; ++i)
        for (const size_t j : {(i + 1) % n, (i + n - 1) % n, (i + 5) % n}) {
            const Entry& a = entries[i];
            const Entry& b = entries[j];
            SCOPED_TRACE(std::string(a.name) + " with " + b.name);
            std::unique_ptr<IO::eStream> sa = R::Open(std::string("/") + a.name, IO::STREAM_READ);
            std::unique_ptr<IO::eStream> sb = R::Open(std::string("/") + b.name, IO::STREAM_READ);
            std::string ra, rb;
            std::string piece(7000, '\0');
            while (ra.size() < a.data.size() || rb.size() < b.data.size()) {
                for (auto [s, r, size] : {std::tuple(sa.get(), &ra, a.data.size()), std::tuple(sb.get(), &rb, b.data.size())}) {
                    const size_t take = std::min(piece.size(), size - r->size());
                    s->Read(piece.data(), take);
                    r->append(piece, 0, take);
                }
            }
            EXPECT_FALSE(sa->HasError());
            EXPECT_FALSE(sb->HasError());
            EXPECT_EQ(ra, a.data);
            EXPECT_EQ(rb, b.data);
        }
}

namespace {
std::string Encipher(std::string bytes)
{
    IO::EncipherBlocks(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}
} // namespace

TEST_F(ZipPackTest, EncipheredPackReadsLikeThePlainOne)
{
    const std::string big = Noise(120000, 9);
    MakePack("plain.pak", {{"big", big}, {"small", "tiny"}});
    IO::SetCryptKey("test pass phrase");
    ASSERT_TRUE(IO::EncipherPack("plain.pak", "secret.pak"));
    EXPECT_NE(IOTest::ReadText("secret.pak").substr(0, 2), "PK");
    IO::MountPack("secret.pak", "resource/");
    EXPECT_EQ(ReadAll("/big"), big);
    EXPECT_EQ(ReadAll("/small"), "tiny");
    EXPECT_TRUE(static_cast<IO::eZipStorage*>(R::FindStorage("/big"))->GetPack()->IsEncrypted());
}

TEST_F(ZipPackTest, APackThatCannotBeOpenedIsReportedForWhatItIs)
{
    std::string noise = Noise(4096, 3);
    noise[0] = 'x';
    IOTest::WriteText("noise.pak", noise);
    IOTest::WriteText("short.pak", "PK but nothing else");
    std::filesystem::create_directories("folder.pak");
    std::filesystem::create_symlink("loop.pak", "loop.pak");
    const IOTest::WatchedPipe pipe("pipe.pak");
    ASSERT_TRUE(pipe.Made());
    struct Case
    {
        const char* pack;
        const char* message;
    } cases[] = {
        // Random bytes may be an enciphered pack: without a key nothing tells.
        {"noise.pak", "Cant open pak - noise.pak: not a zip archive, or an enciphered pack and no pack key is set "
                      "(VELMORAND_PACK_KEY)"},
        {"short.pak", "Cant open pak - short.pak: not a zip archive, or a damaged one"},
        {"folder.pak", "Cant open pak - folder.pak: the file cannot be read (Is a directory)"},
        {"loop.pak", "Cant open pak - loop.pak: the file cannot be read (Too many levels of symbolic links)"},
        {"pipe.pak", "Cant open pak - pipe.pak: the file cannot be read (not a regular file)"},
    };
    for (const Case& c : cases)
        EXPECT_FATAL(IO::MountPack(c.pack, "resource/"), c.message);
}

TEST_F(ZipPackTest, EncipheredPackWithoutKeyIsRefused)
{
    MakePack("plain.pak", {{"a", "a"}});
    IO::SetCryptKey("k");
    ASSERT_TRUE(IO::EncipherPack("plain.pak", "secret.pak"));
    IO::ClearCryptKey();
    EXPECT_FATAL(IO::MountPack("secret.pak", "resource/"), "no pack key is set (VELMORAND_PACK_KEY)");
    setenv(IO::CryptKeyVariable(), "k", 1);
    IO::MountPack("secret.pak", "resource/");
    unsetenv(IO::CryptKeyVariable());
    EXPECT_EQ(ReadAll("/a"), "a");
    R::Reset();
    IO::ClearCryptKey();
    eRegistryNode::Root().CreatePath(IO::CryptKeySetting(), false)->SetValue("k");
    IO::MountPack("secret.pak", "resource/");
    eRegistry::Reset();
    EXPECT_EQ(ReadAll("/a"), "a");
    IO::SetCryptKey("wrong");
    R::Reset();
    EXPECT_FATAL(IO::MountPack("secret.pak", "resource/"), "Cant open pak - secret.pak: not a zip archive once deciphered");
}

TEST_F(ZipPackTest, CryptStreamDeciphersAtAnyPosition)
{
    IO::SetCryptKey("stream key");
    const std::string plain = Noise(100003, 10); // a partial last block
    IOTest::WriteText("c.bin", Encipher(plain));
    IO::eFileCryptStream s("c.bin", IO::STREAM_READ | IO::STREAM_THROW);
    std::string all(plain.size(), '\0');
    s.Read(all.data(), 40000); // straddles the first window
    s.Read(all.data() + 40000, plain.size() - 40000);
    EXPECT_EQ(all.substr(0, 100000), plain.substr(0, 100000));
    EXPECT_EQ(all.substr(100000), Encipher(plain).substr(100000)); // the partial block as stored
    for (const uint64_t at : {20ull, 32767ull, 32770ull, 65535ull, 5ull, 99999ull}) {
        s.Seek(int64_t(at), IO::SEEK_FROM_START);
        EXPECT_EQ(char(s.ReadU8()), plain[at]) << at;
    }
    s.Seek(20, IO::SEEK_FROM_START);
    char four[4];
    s.Read(four, 4);
    EXPECT_EQ(std::string(four, 4), plain.substr(20, 4));

    IOTest::WriteText("one.bin", Encipher(plain.substr(0, 16)));
    IO::eFileCryptStream one("one.bin", IO::STREAM_READ);
    EXPECT_EQ(one.GetCapacity(), 16u);
    std::string block(16, '\0');
    one.Read(block.data(), 16);
    EXPECT_EQ(block, plain.substr(0, 16));
}

// Only the file's own last block is stored plain: a cut that leaves a part
// of an enciphered block gives nothing of it, however often the end is
// read again after the cut lowered the stream's length, directly or
// through the window.
TEST_F(ZipPackTest, ACutThroughAnEncipheredBlockGivesNoneOfIt)
{
    IO::SetCryptKey("stream key");
    const std::string plain = Noise(100003, 11);
    IOTest::WriteText("c.bin", Encipher(plain));
    IO::eFileCryptStream s("c.bin", IO::STREAM_READ);
    std::filesystem::resize_file("c.bin", 50003); // 3 bytes into a block
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::string got(100, '\0');
        ASSERT_EQ(s.ReadDirect(49990, got.data(), got.size()), 10);
        EXPECT_EQ(got.substr(0, 10), plain.substr(49990, 10));
    }
    EXPECT_EQ(s.Size(), 50003u);
    s.Seek(49999, IO::SEEK_FROM_START);
    EXPECT_EQ(char(s.ReadU8()), plain[49999]);
    EXPECT_FALSE(s.HasError());
    s.ReadU8();
    EXPECT_TRUE(s.HasError());

    // The file's own partial last block still reads, directly and windowed.
    IO::eFileCryptStream whole("c.bin", IO::STREAM_READ);
    std::string tail(20, '\0');
    EXPECT_EQ(whole.ReadDirect(49990, tail.data(), tail.size()), 13);
    EXPECT_EQ(tail.substr(0, 10), plain.substr(49990, 10));
    EXPECT_EQ(tail.substr(10, 3), Encipher(plain).substr(50000, 3));
}

TEST_F(ZipPackTest, PackCallbacksChooseTheOpenByTheFirstBytes)
{
    MakePack("plain.pak", {{"a", "a"}});
    IO::eStream* s = IO::PackFileOpen("plain.pak", 0);
    char pk[2];
    EXPECT_EQ(IO::PackFileRead(*s, pk, 2), 2u);
    EXPECT_EQ(std::string(pk, 2), "PK");
    s->Seek(0, IO::SEEK_FROM_END);
    EXPECT_EQ(IO::PackFileRead(*s, pk, 2), 0u); // nothing left: no fatal, a short count
    EXPECT_EQ(IO::PackFileClose(s), 0);
}

TEST_F(ZipPackTest, PackFromFolderIsReproducibleAndMountsItsTree)
{
    for (const char* name : {"src/b.set", "src/A/c.set", "src/a/d.set", "src/z.txt"})
        IOTest::WriteText(name, name);
    ASSERT_TRUE(IO::WritePackFromFolder("src", "one.pak"));
    ASSERT_TRUE(IO::WritePackFromFolder("src/", "two.pak"));
    EXPECT_EQ(IOTest::ReadText("one.pak"), IOTest::ReadText("two.pak"));
    IO::MountPack("one.pak", "resource/");
    EXPECT_EQ(ReadAll("/a/c.set"), "src/A/c.set");
    EXPECT_EQ(ReadAll("/a/d.set"), "src/a/d.set");
    EXPECT_EQ(ReadAll("/z.txt"), "src/z.txt"); // pack entries are never skipped
    EXPECT_FALSE(IO::WritePackFromFolder("missing/", "three.pak"));
    EXPECT_FALSE(IOTest::Exists("three.pak"));

    // A link back up the tree is a failure, not an endless descent.
    std::filesystem::create_directory_symlink("..", "src/a/up");
    EXPECT_FALSE(IO::WritePackFromFolder("src/", "loop.pak"));
    EXPECT_FALSE(IOTest::Exists("loop.pak"));
}

// A file below the folder that cannot be read fails the pack, and the reason
// names it and what is wrong with it: the pack tool says so too.
TEST_F(ZipPackTest, PackFromFolderNamesTheFileItCannotRead)
{
    IOTest::WriteText("piped/a.set", "alpha");
    ASSERT_EQ(::mkfifo("piped/b.set", 0644), 0);
    std::string reason;
    EXPECT_FALSE(IO::WritePackFromFolder("piped", "piped.pak", 6, &reason));
    EXPECT_EQ(reason, "piped/b.set: not a regular file");
    EXPECT_FALSE(IOTest::Exists("piped.pak"));

    const std::string tool = std::string("'") + MAKEPACK_EXE + "'";
    EXPECT_NE(std::system((tool + " piped piped.pak 2>said.txt").c_str()), 0);
    EXPECT_EQ(IOTest::ReadText("said.txt"),
              "makepack: cannot pack 'piped/' into 'piped.pak': piped/b.set: not a regular file\n");
}

// The pack is written to a fresh file of its own beside the target: the
// fixed name it used ("<pack>.writing") was opened through whatever stood
// there. A pipe held the pack tool (and the build) for ever; a link had the
// pack written into the file it named, which was lost.
TEST_F(ZipPackTest, WhatStandsAtTheOldTemporaryNameIsNeitherOpenedNorWritten)
{
    IOTest::WriteText("tree/set/a.set", "alpha");
    ASSERT_EQ(::mkfifo("piped.pak.writing", 0644), 0);
    IOTest::WriteText("precious.txt", "precious");
    std::filesystem::create_symlink("precious.txt", "linked.pak.writing");
    for (const char* pack : {"piped.pak", "linked.pak"}) {
        SCOPED_TRACE(pack);
        TestSupport::ChildProcess child;
        ASSERT_TRUE(child.Start([pack] {
            ::execl(MAKEPACK_EXE, MAKEPACK_EXE, "tree", pack, static_cast<char*>(nullptr));
            ::_exit(127);
        }));
        EXPECT_EQ(child.Wait(std::chrono::seconds(60)), 0) << "-1: still waiting after a minute";
        EXPECT_EQ(IOTest::ReadText(pack).substr(0, 2), "PK");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(pack)));
    }
    EXPECT_TRUE(std::filesystem::is_fifo("piped.pak.writing"));
    EXPECT_EQ(IOTest::ReadText("precious.txt"), "precious");
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().string().find("s_tmp"), std::string::npos) << entry.path() << " left behind";
    IO::MountPack("linked.pak", "resource/");
    EXPECT_EQ(ReadAll("/set/a.set"), "alpha");
}

// The pack tool makes the enciphered form with the key the game reads.
TEST_F(ZipPackTest, PackToolEnciphersWithTheKeyOfTheEnvironment)
{
    IOTest::WriteText("tree/set/a.set", "alpha");
    const std::string tool = std::string("'") + MAKEPACK_EXE + "'";
    EXPECT_NE(std::system((tool + " -e tree secret.pak 2>/dev/null").c_str()), 0) << "no key, no pack";
    EXPECT_FALSE(IOTest::Exists("secret.pak"));
    ASSERT_EQ(std::system(("VELMORAND_PACK_KEY='tool phrase' " + tool + " -e tree secret.pak").c_str()), 0);
    EXPECT_NE(IOTest::ReadText("secret.pak").substr(0, 2), "PK");
    EXPECT_FALSE(IOTest::Exists("secret.pak.plain.s_tmp"));
    IO::SetCryptKey("tool phrase");
    IO::MountPack("secret.pak", "resource/");
    EXPECT_EQ(ReadAll("/set/a.set"), "alpha");

    ASSERT_EQ(std::system((tool + " tree plain.pak").c_str()), 0);
    EXPECT_EQ(IOTest::ReadText("plain.pak").substr(0, 2), "PK");
    EXPECT_NE(std::system((tool + " 2>usage.txt").c_str()), 0);
    EXPECT_NE(IOTest::ReadText("usage.txt").find("usage: makepack [-e] <folder> <pack>"), std::string::npos);
}

TEST_F(ZipPackTest, OpenStreamsDoNotCountAgainstTheEntryLimit)
{
    IO::ePackWriter writer;
    ASSERT_TRUE(writer.Open("most.pak"));
    ASSERT_TRUE(writer.Add("a", Noise(40000, 11), 6));
    ASSERT_TRUE(writer.Add("b", Noise(50000, 12), 6));
    ASSERT_TRUE(writer.Add("c", std::string("small"), 6));
    for (int i = 3; i < 65533; ++i)
        ASSERT_TRUE(writer.Add(std::to_string(i), std::string(), 0));
    ASSERT_TRUE(writer.Close());
    IO::MountPack("most.pak", "resource/");
    std::unique_ptr<IO::eStream> a = R::Open("/a", IO::STREAM_READ);
    std::unique_ptr<IO::eStream> b = R::Open("/b", IO::STREAM_READ);
    std::unique_ptr<IO::eStream> c = R::Open("/c", IO::STREAM_READ);
    R::Remap("resource/5", "resource/five");
    std::string read(40000, '\0');
    a->Read(read.data(), read.size());
    EXPECT_EQ(read, Noise(40000, 11));
    EXPECT_EQ(b->ReadU8(), uint8_t(Noise(1, 12)[0]));
    // A stream outlives the storages of its pack.
    R::Reset();
    read.assign(50000, '\0');
    b->Seek(0, IO::SEEK_FROM_START);
    b->Read(read.data(), read.size());
    EXPECT_EQ(read, Noise(50000, 12));
    EXPECT_FALSE(b->HasError());
}

TEST_F(ZipPackTest, OpeningAnEntryOpensNoFile)
{
    // With the pack file gone from its folder, only the archive opened at
    // mount time can still give the bytes.
    const std::string big = Noise(120000, 13), other = Noise(70000, 14);
    MakePack("plain.pak", {{"big", big}, {"other", other}, {"small", "tiny"}});
    IO::SetCryptKey("gone pass phrase");
    ASSERT_TRUE(IO::EncipherPack("plain.pak", "secret.pak"));
    IO::MountPack("plain.pak", "resource/");
    IO::MountPack("secret.pak", "resource/other/");
    std::filesystem::remove("plain.pak");
    std::filesystem::remove("secret.pak");
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(ReadAll("/big"), big);
        EXPECT_EQ(ReadAll("/other/other"), other);
        EXPECT_EQ(ReadAll("/other/small"), "tiny");
    }
    IO::eZipInfo* pack = static_cast<IO::eZipStorage*>(R::FindStorage("/big"))->GetPack();
    std::unique_ptr<IO::eStream> open = R::Open("/big", IO::STREAM_READ);
    EXPECT_EQ(pack->GetRefCount(), 3);
}

namespace {
bool Shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}
} // namespace

TEST_F(ZipPackTest, InfoZipArchivesReadLikeUnzip)
{
    ASSERT_TRUE(Shell("command -v zip >/dev/null && command -v unzip >/dev/null")) << "zip and unzip (scripts/setup)";
    IOTest::WriteText("in/big.bin", Noise(150000, 15));
    IOTest::WriteText("in/text.txt", std::string(40000, 'x') + "end");
    IOTest::WriteText("in/small.txt", "small");
    IOTest::WriteText("in/empty", "");
    IOTest::WriteText("in/sub/deep.set", Noise(33000, 16));
    const std::string files = "big.bin text.txt small.txt empty sub/deep.set";
    struct Case
    {
        const char* pack;
        std::string command;
    };
    const Case cases[] = {
        {"stored.zip", "zip -q -0 -r ../stored.zip " + files},
        {"deflated.zip", "zip -q -9 -r ../deflated.zip " + files},
        {"descriptors.zip", "zip -q -r - " + files + " | cat > ../descriptors.zip"},
        {"piped.zip", "cat big.bin | zip -q ../piped.zip -"},
        {"zip64.zip", "zip -q -fz -r ../zip64.zip " + files},
        {"comment.zip", "zip -q -r ../comment.zip " + files + " && echo 'a comment' | zip -q -z ../comment.zip"},
        // Bytes before the archive shift every offset (they must start with
        // "PK", or the pack reads as enciphered).
        {"prefixed.zip", "zip -q -r - " + files + " | (printf 'PK prefix'; cat) > ../prefixed.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pack);
        R::Reset();
        ASSERT_TRUE(Shell("cd in && " + c.command));
        IO::MountPack(c.pack, "resource/");
        ASSERT_GT(R::Count(), 0u);
        std::vector<std::string> keys;
        for (const auto& entry : R::GetNameMap())
            keys.push_back(entry.first);
        for (const std::string& key : keys) {
            const std::string name = key.substr(std::string("resource/").size());
            // unzip warns about the prefix with 1.
            ASSERT_TRUE(Shell("unzip -p " + std::string(c.pack) + " '" + name + "' > unzipped 2>/dev/null; [ $? -le 1 ]"));
            EXPECT_EQ(ReadAll("//" + key), IOTest::ReadText("unzipped")) << name;
        }
    }
}

namespace {
// Keeps a stream, and reads it whole as the thread's destructors run.
struct ThreadEndHolder
{
    std::unique_ptr<IO::eStream> stream;
    std::string* text = nullptr;
    ~ThreadEndHolder()
    {
        if (stream && text) {
            text->assign(size_t(stream->Size()), '\0');
            stream->Read(text->data(), text->size());
        }
        stream.reset();
    }
};
thread_local ThreadEndHolder t_endHolder;
} // namespace

// A thread's kept stream blocks go when it ends; a stream its own
// destructors delete, before or after that, reads whole and is freed (the
// leak and address sanitizer builds see a block kept past the thread).
TEST_F(ZipPackTest, AStreamDeletedAsItsThreadEndsReadsWholeAndIsFreed)
{
    const std::string big = Noise(100000, 70), small = Noise(2000, 71);
    MakePack("p.pak", {{"big", big}, {"small", small}});
    IO::MountPack("p.pak", "resource/");
    for (int order = 0; order < 3; ++order) {
        std::string text;
        std::thread t([&] {
            if (order == 0) {
                t_endHolder.text = &text; // made before the thread keeps blocks: undone after them
                t_endHolder.stream = R::Open("/big", IO::STREAM_READ);
                for (int i = 0; i < 6; ++i)
                    ReadAll(i % 2 ? "/big" : "/small");
            } else if (order == 1) {
                for (int i = 0; i < 6; ++i)
                    ReadAll(i % 2 ? "/big" : "/small");
                t_endHolder.text = &text; // made after: undone before them
                t_endHolder.stream = R::Open("/big", IO::STREAM_READ);
            } else {
                t_endHolder.text = &text; // the thread's first delete is at its end
                t_endHolder.stream = R::Open("/big", IO::STREAM_READ);
            }
        });
        t.join();
        EXPECT_TRUE(text == big) << order;
    }
}
