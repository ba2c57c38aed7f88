// pack_trace: what reading packs gives, case by case, for comparing two
// builds of the pack reader (a faster one must give exactly what the old
// one gave). Each case makes a random pack (plain or enciphered, stored and
// deflated entries of every size class), damages it or not (byte flips, a
// cut, sizes in the directory or a local header off), mounts it and reads
// its entries with random reads, seeks and skips, several streams open at
// once, the pack cut under open streams, streams kept past a reset of the
// repository. Every byte read, position, flag and error message is printed
// (the case folder's path replaced by "<dir>"), one line per step.
//   pack_trace <work-folder> <first case> <last case>
//   diff <(old/pack_trace /tmp/a 0 20000) <(new/pack_trace /tmp/b 0 20000)
#include "core/eErrors.h"
#include "io/eIOStreamCrypt.h"
#include "io/eIoStreamZip.h"
#include "io/ePackWriter.h"
#include "io/eRepository.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Set once in main before any case runs; the paths of both pack files are built from it, and Clean
// looks for it in error messages.
std::string g_dir;

// Turns a fatal error into an exception, which the catch blocks in Step, OpenOne and RunCase print
// as part of the trace before the case goes on.
void Thrower(const char* message, const char*)
{
    throw std::runtime_error(message);
}

std::string Clean(std::string text)
{
    // The test for an empty folder name is needed: find("") matches at 0 every time, so the loop
    // would never end.
    for (size_t at; !g_dir.empty() && (at = text.find(g_dir)) != std::string::npos;)
        text.replace(at, g_dir.size(), "<dir>");
    return text;
}

// Passing an earlier result as h continues that hash, so hashing a buffer in pieces gives the same
// value as hashing it in one go. With n = 0 it returns h and never touches p.
uint64_t Fnv(const uint8_t* p, size_t n, uint64_t h = 1469598103934665603ull)
{
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// n bytes of the stream into a buffer filled with `fill` first, and their
// hash. A damaged directory can give an entry some 4 GB: a read that large
// goes a megabyte at a time and stops at the stream's first error, so the
// trace never asks the allocator for the size the directory claims.
uint64_t ReadHashed(IO::eStream& s, std::vector<uint8_t>& buffer, size_t n, uint8_t fill)
{
    constexpr size_t AT_ONCE = size_t(1) << 26, PIECE = size_t(1) << 20;
    if (n <= AT_ONCE) {
        // The buffer is refilled before each read, so bytes a short or failed read leaves
        // unwritten hash as the fill value and not as remains of an earlier step.
        buffer.assign(n, fill);
        s.Read(buffer.data(), n);
        return Fnv(buffer.data(), n);
    }
    uint64_t h = Fnv(nullptr, 0);
    // The error flag is tested before each piece, so the piece on which the error arose is still
    // hashed. For n = 70,000,000 a clean run reads 66 full pieces and a last one of 793,984 bytes.
    for (size_t done = 0; done < n && !s.HasError(); done += PIECE) {
        const size_t piece = std::min(PIECE, n - done);
        buffer.assign(piece, fill);
        s.Read(buffer.data(), piece);
        h = Fnv(buffer.data(), piece, h);
    }
    return h;
}

std::string Content(std::mt19937& random, size_t n)
{
    static const char* const words[] = {"unit", "health", "{", "}", "\"tank\"", "0.25", "\n", "  ", "armor"};
    std::string text;
    // One kind holds for the whole entry: 0 is random bytes, which hardly compress, 1 is repeated
    // words, which compress well, and 2 is words with about one piece in eight a single random
    // byte.
    const int kind = int(random() % 3);
    while (text.size() < n) {
        if (kind == 0)
            text += char(random());
        else if (kind == 1)
            text += words[random() % 9];
        else
            text += (random() % 8) ? words[random() % 9] : std::string(1, char(random()));
    }
    // The last word appended may overshoot n, so the text is trimmed to the exact size.
    text.resize(n);
    return text;
}

// A quarter of the entries take a size from the table, which has the empty entry and both
// neighbours of 32768; the others are spread below 4000, 40000 or 150000, so small entries come up
// more often than large ones.
size_t EntrySize(std::mt19937& random)
{
    static const size_t sizes[] = {0, 1, 5, 100, 3000, 32767, 32768, 32769, 40000, 65536, 70000};
    switch (random() % 4) {
    case 0: return sizes[random() % 11];
    case 1: return random() % 4000;
    case 2: return random() % 40000;
    default: return random() % 150000;
    }
}

// Writes the low n bytes of value, lowest first, and drops those that would fall past the end, as
// happens when a header lies cut off there. With n = 2, 0x1388 is stored as 88 13.
void Put(std::vector<uint8_t>& bytes, size_t at, int n, uint32_t value)
{
    for (int i = 0; i < n && at + size_t(i) < bytes.size(); ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Compares byte by byte, lowest byte of the signature first, and returns ascending offsets. It
// knows nothing of the pack's structure, so a match inside an entry's data counts too. Writing the
// bound as i + 4 <= size keeps buffers under four bytes from wrapping the unsigned arithmetic.
std::vector<size_t> FindAll(const std::vector<uint8_t>& bytes, uint32_t signature)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == uint8_t(signature) && bytes[i + 1] == uint8_t(signature >> 8) &&
            bytes[i + 2] == uint8_t(signature >> 16) && bytes[i + 3] == uint8_t(signature >> 24))
            at.push_back(i);
    return at;
}

// Of seven equal draws one leaves the pack sound, one flips bytes, one cuts it, two change the
// directory and two a local header. When the buffer is empty or no header is found, it returns
// without touching what, so the caller's initial "sound" stands.
void Damage(std::mt19937& random, std::vector<uint8_t>& bytes, std::string& what)
{
    if (bytes.empty())
        return;
    switch (random() % 7) {
    case 0: what = "sound"; return;
    case 1: {
        const int flips = 1 + int(random() % 6);
        // The mask is 1 to 255, never 0, so each flip does change the byte it lands on.
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] ^= uint8_t(1 + random() % 255);
        what = "flips";
        return;
    }
    // The new length is at most one less than the old, so a cut always loses something, and it may
    // leave nothing.
    case 2: bytes.resize(random() % bytes.size()); what = "cut"; return;
    case 3: case 4: {
        const std::vector<size_t> central = FindAll(bytes, 0x02014b50);
        if (central.empty())
            return;
        const size_t at = central[random() % central.size()];
        // Offsets within a ZIP central directory header: compressed and uncompressed size, local
        // header offset, name and extra field lengths, method, flags and CRC-32. The width below
        // must match the field chosen, or Put would spill into its neighbour.
        static const size_t fields[] = {20, 24, 42, 28, 30, 10, 8, 16};
        const size_t field = fields[random() % 8];
        const int width = field == 28 || field == 30 || field == 10 || field == 8 ? 2 : 4;
        uint32_t value = 0;
        // Bytes past the end of the buffer count as 0, so a header at the very end can still be
        // handled.
        for (int i = 0; i < width; ++i)
            value |= uint32_t(at + field + size_t(i) < bytes.size() ? bytes[at + field + size_t(i)] : 0) << (8 * i);
        // The arithmetic is 32-bit and wraps, and Put keeps only the field's width: a two-byte 0
        // minus 1 becomes 0xFFFFFFFF and is stored as 0xFFFF. A field that was 0 may be written
        // back as 0, and the case is still labelled as directory damage.
        const uint32_t changes[] = {value + 1, value - 1, value + 100, value / 2, 0, 0xFFFFFFFFu, value + 5000};
        Put(bytes, at + field, width, changes[random() % 7]);
        what = "directory" + std::to_string(field);
        return;
    }
    default: {
        const std::vector<size_t> local = FindAll(bytes, 0x04034b50);
        if (local.empty())
            return;
        const size_t at = local[random() % local.size()];
        static const size_t fields[] = {26, 28, 0, 18, 22};
        const size_t field = fields[random() % 5];
        // These replace the old value outright, whereas most of the directory's changes are
        // relative to it. At offset 0 they overwrite the header's signature.
        const uint32_t changes[] = {1, 7, 40, 300, 0xFFFF, 0};
        Put(bytes, at + field, field == 18 || field == 22 || field == 0 ? 4 : 2, changes[random() % 6]);
        what = "local" + std::to_string(field);
        return;
    }
    }
}

// A stream held open across steps and rounds, with the key that labels its trace lines. It owns
// the stream, so erasing it from the list closes it.
struct Open
{
    std::string key;
    std::unique_ptr<IO::eStream> stream;
};

// Does one random operation on the stream and prints one line. The description is set only after
// the call returns, so an operation that throws is printed with the error alone.
void Step(std::mt19937& random, Open& open, std::vector<uint8_t>& buffer)
{
    IO::eStream& s = *open.stream;
    std::string what;
    uint64_t hash = 0;
    try {
        switch (random() % 9) {
        case 0: case 1: case 2: {
            static const size_t sizes[] = {1, 7, 100, 4096, 33000, 80000};
            size_t n = sizes[random() % 6];
            // One read in three asks for exactly what is left, so that reads ending right at the
            // end of the entry are common.
            if (random() % 3 == 0)
                n = size_t(s.Remaining());
            hash = ReadHashed(s, buffer, n, 0xAA);
            what = "read " + std::to_string(n);
            break;
        }
        case 3: {
            // Targets run from 0 to nine past the size, so seeks beyond the end are tried as well;
            // the size test avoids drawing for an empty entry.
            const int64_t to = s.Size() ? int64_t(random() % (s.Size() + 10)) : 0;
            s.Seek(to, IO::SEEK_FROM_START);
            what = "seek " + std::to_string(to);
            break;
        }
        case 4: {
            // Moves back by up to 4999 bytes, which may point before the start when the position
            // is lower than that.
            const int64_t by = -int64_t(random() % 5000);
            s.Seek(by, IO::SEEK_RELATIVE);
            what = "back " + std::to_string(by);
            break;
        }
        case 5: {
            const int64_t n = int64_t(random() % 50000);
            s.Skip(n);
            what = "skip " + std::to_string(n);
            break;
        }
        case 6: {
            const size_t n = 1 + random() % 64;
            const uint8_t* p = s.Peek(n);
            hash = Fnv(p, n);
            what = "peek " + std::to_string(n);
            break;
        }
        case 7: what = "u32 " + std::to_string(s.ReadU32()); break;
        default: what = std::string("end ") + (s.IsEnd() ? "1" : "0"); break;
        }
    } catch (const std::exception& e) {
        what += " error " + Clean(e.what());
    }
    // Printed after a failed operation too, so the position and error flag it leaves behind are
    // compared as well.
    std::printf("  %s: %s tell %llu size %llu error %d hash %016llx\n", open.key.c_str(), what.c_str(),
                (unsigned long long)s.Tell(), (unsigned long long)s.Size(), int(s.HasError()),
                (unsigned long long)hash);
}

void OpenOne(const std::string& key, std::vector<Open>& opened)
{
    try {
        std::unique_ptr<IO::eStream> s = IO::Repository::Open("//" + key, IO::STREAM_READ);
        std::printf("  open %s: %s size %llu\n", key.c_str(), s ? "ok" : "null",
                    s ? (unsigned long long)s->Size() : 0ull);
        // Only a stream that opened joins the list; after a null or an exception the list is
        // unchanged, which callers detect by its being empty.
        if (s)
            opened.push_back({key, std::move(s)});
    } catch (const std::exception& e) {
        std::printf("  open %s: error %s\n", key.c_str(), Clean(e.what()).c_str());
    }
}

void RunCase(uint32_t index)
{
    // The generator is seeded from the case number alone, so a single case can be rerun without
    // those before it. All choices come from this one sequence: adding, removing or moving a draw
    // changes everything after it in the case.
    std::mt19937 random(index * 2654435761u + 12345u);
    const std::string plain = g_dir + "/plain.pak";
    const std::string pack = g_dir + "/case.pak";
    const int entries = 1 + int(random() % 7);
    {
        IO::ePackWriter writer;
        writer.Open(plain);
        for (int i = 0; i < entries; ++i) {
            // The number i keeps names distinct while folders repeat: i = 0 gives "f0/e0", i = 5
            // gives "f0/e5.set".
            const std::string name = "f" + std::to_string(i % 5) + "/e" + std::to_string(i) + (i % 3 ? ".set" : "");
            if (random() % 10 == 0)
                writer.AddFolderEntry("dir" + std::to_string(i) + "/");
            const size_t n = EntrySize(random);
            writer.Add(name, Content(random, n), int(random() % 10));
        }
        writer.Close();
    }
    const bool enciphered = random() % 3 == 0;
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(plain, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string what = "sound";
    Damage(random, bytes, what);
    {
        // For an enciphered case the damaged bytes go back over the plain file and are enciphered
        // from there, so the damage lies beneath the cipher.
        std::ofstream out(enciphered ? plain : pack, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    if (enciphered) {
        IO::SetCryptKey("trace key");
        IO::EncipherPack(plain, pack);
    }
    std::printf("case %u: %d entries, %s, %s, %zu bytes\n", index, entries, enciphered ? "enciphered" : "plain",
                what.c_str(), bytes.size());
    IO::Repository::Reset();
    try {
        IO::MountPack(pack, "resource/");
        std::printf("  mounted %zu\n", IO::Repository::Count());
    } catch (const std::exception& e) {
        // A failed mount does not end the case: it goes on with whatever names the repository
        // holds, and with none the rounds are skipped.
        std::printf("  mount error %s\n", Clean(e.what()).c_str());
    }
    std::vector<std::string> keys;
    for (const auto& entry : IO::Repository::GetNameMap())
        keys.push_back(entry.first);
    std::vector<uint8_t> buffer;
    std::vector<Open> opened;
    const int rounds = 3 + int(random() % 4);
    // A cut comes in one case in four and, drawn separately, a reset in one in six; -1 matches no
    // round. Both may fall in the same round, the cut first.
    const int cutRound = random() % 4 == 0 ? int(random() % uint32_t(rounds)) : -1;
    const int resetRound = random() % 6 == 0 ? int(random() % uint32_t(rounds)) : -1;
    for (int round = 0; round < rounds && !keys.empty(); ++round) {
        if (round == cutRound) {
            std::error_code ignored;
            const uint64_t size = std::filesystem::file_size(pack, ignored);
            const uint64_t to = size ? random() % size : 0;
            std::filesystem::resize_file(pack, to, ignored);
            std::printf("  cut to %llu\n", (unsigned long long)to);
        }
        if (round == resetRound) {
            IO::Repository::Reset();
            std::printf("  reset\n");
        }
        // Open one or two more (several at once), step the open ones in turn.
        const int more = 1 + int(random() % 2);
        // Once the reset has happened nothing more is opened, and later rounds only step the
        // streams kept from before. With resetRound = 2, rounds 0 and 1 open streams; with 0, none
        // is ever opened.
        for (int i = 0; i < more && round != resetRound; ++i)
            if (round < resetRound || resetRound < 0)
                OpenOne(keys[random() % keys.size()], opened);
        for (int step = 0; step < 8 && !opened.empty(); ++step)
            Step(random, opened[random() % opened.size()], buffer);
        if (!opened.empty() && random() % 2 == 0) {
            opened.erase(opened.begin() + std::ptrdiff_t(random() % opened.size()));
            std::printf("  close\n");
        }
    }
    // Every entry read whole once, as the game reads a file.
    if (resetRound < 0 && cutRound < 0)
        for (const std::string& key : keys) {
            // A list of its own for each key, so the stream is closed before the next entry is
            // opened.
            std::vector<Open> one;
            OpenOne(key, one);
            if (one.empty())
                continue;
            IO::eStream& s = *one[0].stream;
            try {
                const uint64_t hash = ReadHashed(s, buffer, size_t(s.Size()), 0);
                std::printf("  whole %s: hash %016llx error %d\n", key.c_str(), (unsigned long long)hash,
                            int(s.HasError()));
            } catch (const std::exception& e) {
                std::printf("  whole %s: error %s\n", key.c_str(), Clean(e.what()).c_str());
            }
        }
    // Streams go before the repository is reset here, unlike in a reset round. Clearing the key
    // keeps it from carrying over into the next case.
    opened.clear();
    IO::Repository::Reset();
    IO::ClearCryptKey();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "pack_trace <work-folder> <first case> <last case>\n");
        return 1;
    }
    g_dir = argv[1];
    std::filesystem::create_directories(g_dir);
    Core::SetFatalErrorHandler(Thrower);
    const uint32_t first = uint32_t(std::strtoul(argv[2], nullptr, 10));
    const uint32_t last = uint32_t(std::strtoul(argv[3], nullptr, 10));
    // The last case is not run itself: 0 20000 runs 0 to 19999, so adjoining ranges can be split
    // between runs without overlap.
    for (uint32_t index = first; index < last; ++index)
        RunCase(index);
    std::error_code ignored;
    // Removes the work folder with everything in it, including files that were there before the
    // run, so it must be a folder used for nothing else.
    std::filesystem::remove_all(g_dir, ignored);
    return 0;
}
