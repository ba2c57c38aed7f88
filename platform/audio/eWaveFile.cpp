/*
 * Parses and builds RIFF wave files held in memory. ReadWaveInfo walks the chunks from byte 12,
 * hands the format chunk to ReadFormat and stops at the first data chunk, so chunks after that one
 * are not looked at. The format has to come first because the data length is checked against its
 * block align. On success info.data points into the caller's bytes, which must outlive the use of
 * info. MakeWaveFile writes the same layout in one pass.
 */
#include "platform/audio/eWaveFile.h"

#include <cstring>

namespace Platform::Audio {

namespace {

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 44 AC
// gives 0xAC44, 44100. Callers check the length first.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before its shift; a plain int shifted by 24 would overflow for a top byte
// of 0x80 or more.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr int kFormatPcm = 1;
constexpr int kFormatExtensible = 0xFFFE;
// The tail every standard sub-format GUID shares after its 16-bit tag.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool Fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

std::string ChunkName(const uint8_t* id)
{
    std::string name;
    // A damaged id may hold any byte; unprintable ones become '?' so the message stays readable.
    for (int i = 0; i < 4; ++i)
        name += (id[i] >= 32 && id[i] < 127) ? char(id[i]) : '?';
    return name;
}

bool ReadFormat(const uint8_t* p, uint32_t size, eSoundInfo& info, std::string& error)
{
    if (size < 16)
        return Fail(error, "format chunk of " + std::to_string(size) + " bytes is too short");
    int tag = U16(p);
    if (tag == kFormatExtensible) {
        // 40 bytes are the 16 common ones, a 2-byte extension size and the 22-byte extension it
        // must announce.
        if (size < 40 || U16(p + 16) < 22)
            return Fail(error, "extensible format chunk is too short");
        if (std::memcmp(p + 26, kGuidTail, sizeof kGuidTail) != 0)
            return Fail(error, "extensible format with an unknown sub-format");
        // The sub-format GUID starts at byte 24 and its first two bytes are an ordinary format
        // tag, so extensible PCM goes on as plain PCM.
        tag = U16(p + 24);
    }
    if (tag != kFormatPcm)
        return Fail(error, "format tag " + std::to_string(tag) + " is not PCM");
    info.format = kFormatPcm;
    info.channels = U16(p + 2);
    const uint32_t rate = U32(p + 4);
    const uint32_t byteRate = U32(p + 8);
    info.blockAlign = U16(p + 12);
    info.bits = U16(p + 14);
    if (info.channels != 1 && info.channels != 2)
        return Fail(error, std::to_string(info.channels) + " channels (mono or stereo only)");
    if (info.bits != 8 && info.bits != 16)
        return Fail(error, std::to_string(info.bits) + " bits per sample (8 or 16 only)");
    // Wider than any output the engine opens; also keeps rate x block within 32 bits.
    if (rate == 0 || rate > 384000)
        return Fail(error, "sample rate " + std::to_string(rate) + " is out of range");
    info.rate = int(rate);
    // 16-bit stereo must give 2 * 16 / 8 = 4. With the checks above, blockAlign ends up as 1, 2 or
    // 4, never zero, which ReadWaveInfo relies on when it divides by it.
    if (info.blockAlign != info.channels * info.bits / 8)
        return Fail(error, "block align " + std::to_string(info.blockAlign) + " does not match " +
                               std::to_string(info.channels) + " channels of " + std::to_string(info.bits) + " bits");
    if (byteRate != rate * uint32_t(info.blockAlign))
        return Fail(error, "byte rate " + std::to_string(byteRate) + " does not match the sample rate");
    return true;
}

} // namespace

bool ReadWaveInfo(const uint8_t* bytes, size_t size, eSoundInfo& info, std::string& error)
{
    info = eSoundInfo();
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0)
        return Fail(error, "not a RIFF file");
    if (std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return Fail(error, "not a WAVE file");
    const uint64_t riffSize = U32(bytes + 4);
    // The RIFF size leaves out the first 8 bytes but counts the "WAVE" tag, hence the minimum of
    // 4. size - 8 cannot wrap, as size is at least 12 here. Bytes beyond the RIFF size are
    // ignored.
    if (riffSize < 4 || riffSize > size - 8)
        return Fail(error, "RIFF size " + std::to_string(riffSize) + " does not fit the " + std::to_string(size) +
                               " bytes of the file");
    // 64-bit, so that adding 8 to a size near the 32-bit limit cannot wrap.
    const uint64_t end = 8 + riffSize;
    bool haveFormat = false;
    uint64_t at = 12;
    // Must be a less-than test: the pad of an odd last chunk can carry at one past end.
    while (at < end) {
        if (end - at < 8)
            return Fail(error, "chunk header cut off at byte " + std::to_string(at));
        const uint8_t* header = bytes + at;
        const uint64_t chunkSize = U32(header + 4);
        const uint64_t body = at + 8;
        // Compared with the bytes left, which cannot be negative after the header check above.
        if (chunkSize > end - body)
            return Fail(error, "chunk '" + ChunkName(header) + "' of " + std::to_string(chunkSize) +
                                   " bytes runs past the end of the file");
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (haveFormat)
                return Fail(error, "a second format chunk");
            if (!ReadFormat(bytes + body, uint32_t(chunkSize), info, error))
                return false;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat)
                return Fail(error, "data chunk before the format chunk");
            if (chunkSize == 0)
                return Fail(error, "data chunk holds no samples");
            if (chunkSize % uint32_t(info.blockAlign) != 0)
                return Fail(error, "data length " + std::to_string(chunkSize) + " is not a whole number of " +
                                       std::to_string(info.blockAlign) + "-byte frames");
            info.data = bytes + body;
            info.dataBytes = uint32_t(chunkSize);
            info.samples = uint32_t(chunkSize / uint32_t(info.blockAlign));
            return true;
        }
        // Odd chunks carry a pad byte, which a last chunk may lack.
        at = body + chunkSize + (chunkSize & 1);
    }
    // Reached when the chunks run out without a data chunk.
    return Fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

std::string MakeWaveFile(int channels, int rate, int bits, const void* frames, size_t bytes)
{
    std::string file;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file += char(v >> (8 * i) & 0xFF);
    };
    auto put16 = [&](uint32_t v) {
        file += char(v & 0xFF);
        file += char(v >> 8 & 0xFF);
    };
    const uint32_t block = uint32_t(channels * bits / 8);
    file += "RIFF";
    // 36 is "WAVE" (4), the format chunk (24) and the data chunk's header (8). Three bytes of
    // 8-bit mono give 36 + 3 + 1 = 40, in a file of 48 bytes.
    put32(uint32_t(36 + bytes + (bytes & 1)));
    file += "WAVEfmt ";
    put32(16);
    put16(kFormatPcm);
    put16(uint32_t(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate) * block);
    put16(block);
    put16(uint32_t(bits));
    file += "data";
    // The pad byte is counted in the RIFF size but not here, so a reader does not take it for a
    // sample.
    put32(uint32_t(bytes));
    file.append(static_cast<const char*>(frames), bytes);
    if (bytes & 1)
        file += '\0';
    return file;
}

} // namespace Platform::Audio
