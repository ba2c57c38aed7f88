// The encoders behind the generated music, narration and videos: MP3 through
// LAME, MPEG-4 video through xvidcore's encoder and the AVI container around
// them. Kept apart from the generator so that tests and benchmarks make
// their own files with the same code. Each call stands alone; errors come
// back as text, never as an exit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace AssetTool {

struct eMp3Options
{
    int kbps = 64;
    // The LAME tag up front: exact length and gapless loops. It needs a frame
    // of some size: at 22050 Hz, 64 kbit/s or more.
    bool infoTag = true;
};

// An MP3 file of interleaved 16-bit PCM (1 or 2 channels); empty, with the
// reason in error, when LAME refuses.
std::string EncodeMp3(const std::vector<int16_t>& pcm, int channels, int rate, const eMp3Options& options,
                      std::string& error);

// One BGRA picture, rows top to bottom, width x 4 bytes each.
using eBgraFrame = std::vector<uint8_t>;

// The MPEG-4 bitstream of each frame, without B-frames, so frames decode in
// the order they were given; the first carries the stream header.
std::vector<std::string> EncodeXvid(const std::vector<eBgraFrame>& frames, int width, int height, int fps,
                                    int quantizer, std::string& error);

struct eAviContent
{
    int width = 0;
    int height = 0;
    int fps = 25;
    std::vector<std::string> videoFrames; // "00dc" chunks
    // Optional MP3 sound: one "01wb" chunk per video frame, in that order
    // (an empty one is left out).
    std::vector<std::string> audioChunks;
    int audioRate = 0;
    int audioChannels = 0;
    int audioKbps = 0;
    bool junkAfterHeader = true; // a "JUNK" chunk between the header and "movi"
};

// A RIFF AVI with the main header, stream headers, the interleaved "movi"
// list and an "idx1" index.
std::string WriteAvi(const eAviContent& content);

// Splits an MP3 stream into one piece of whole frames per video frame.
std::vector<std::string> SplitMp3ForFrames(const std::string& mp3, int frames, int fps);

// An AVI's video: the frames through EncodeXvid (no frames, with the reason
// in error, when it fails).
eAviContent XvidAvi(const std::vector<eBgraFrame>& frames, int width, int height, int fps, int quantizer,
                    std::string& error);
// Its sound: the PCM as MP3 without the tag (the player feeds the chunks to
// its decoder as they come), one piece per video frame.
bool AddMp3Sound(eAviContent& avi, const std::vector<int16_t>& pcm, int channels, int rate, int kbps,
                 std::string& error);

} // namespace AssetTool
