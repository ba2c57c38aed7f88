// The AVI video player: MPEG-4 pictures with optional MP3 sound.
//
// The file is read from the repository in file order, without its index,
// through three streams of its own: one walks the header to the "movi" list,
// one reads the video chunks ("00dc"), one the audio chunks ("01wb"). Every
// size read is checked against the file, and no read goes past a chunk; a
// truncated file ends the reader it truncates. Pictures decode on demand
// into a locked 32-bit surface (bytes blue, green, red, alpha). The sound
// plays through two queued buffers of a sample of the sound driver; the
// playback clock is the sound that has finished plus the real time since the
// last buffer was queued, and without sound the real time since opening,
// less any gap of 400 ms or more between two UpdateAudio calls. The caller
// decodes a frame whenever NextFrameTime is below CurrentTime. A restart of
// the sound driver takes the sample away; the sound then goes on with a new
// one, the clock counting the dropped buffers as played. Failures leave the
// player closed, with a warning naming the file. Main thread only.
#pragma once

#include "core/tPoint2.h"
#include "platform/audio/eXvidDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eSurface;
namespace IO {
class eStream;
}
namespace Platform::Audio {
class eSample;
}

namespace Device::Video {

// Reads the payload of the chunks of one id, in file order.
class eChunkReader
{
public:
    enum eState { Looking = 0, InChunk = 1, Ended = 2 };

    eChunkReader() = default;
    eChunkReader(std::unique_ptr<IO::eStream> stream, uint32_t wantedId, bool ended);
    ~eChunkReader();
    eChunkReader(eChunkReader&&) noexcept;
    eChunkReader& operator=(eChunkReader&&) noexcept;

    // Bytes copied, fewer than n only once the reader has ended.
    size_t Read(void* destination, size_t n);
    bool IsEnded() const { return m_state == Ended; }

    // The video reader's copy of the main header.
    int width = 0;
    int height = 0;
    int totalFrames = 0;
    float frameRate = 0.0f;

private:
    uint64_t StreamLeft() const;

    int m_state = Ended;
    uint32_t m_chunkLeft = 0;
    std::unique_ptr<IO::eStream> m_stream;
    uint32_t m_wantedId = 0;
    bool m_pad = false;
};

class eAviFile
{
public:
    // The main AVI header, as stored.
    struct eMainHeader
    {
        uint32_t microSecPerFrame = 0;
        uint32_t maxBytesPerSec = 0;
        uint32_t paddingGranularity = 0;
        uint32_t flags = 0;
        uint32_t totalFrames = 0;
        uint32_t initialFrames = 0;
        uint32_t streams = 0;
        uint32_t suggestedBufferSize = 0;
        uint32_t width = 0;
        uint32_t height = 0;
    };

    // Walks the file; IsValid tells whether a "movi" list was found. What
    // is wrong is in GetError.
    explicit eAviFile(const std::string& path);

    bool IsValid() const { return m_valid; }
    const std::string& GetError() const { return m_error; }
    const eMainHeader& GetHeader() const { return m_header; }
    eChunkReader& Video() { return m_video; }
    eChunkReader& Audio() { return m_audio; }

private:
    eChunkReader m_video;
    eChunkReader m_audio;
    eMainHeader m_header;
    bool m_valid = false;
    std::string m_error;
};

// A sliding input window over a chunk reader.
class eInputBuffer
{
public:
    // Zero bytes kept past the capacity for the decoder's read-ahead.
    static constexpr size_t kReadAhead = 64;

    void Allocate(size_t capacity);
    void Free();
    // Fills the empty buffer.
    void Fill(eChunkReader& reader);
    // Moves the rest to the front and tops it up once more than half is
    // used; false when that was due and the reader has ended.
    bool Refill(eChunkReader& reader);
    void Consume(size_t bytes);
    void Empty();

    const uint8_t* Data() const { return m_bytes.data() + m_position; }
    size_t Available() const { return m_available; }
    size_t Capacity() const { return m_capacity; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_capacity = 0;
    size_t m_position = 0;
    size_t m_available = 0;
};

class ePlayer
{
public:
    // The version number every decoder record carries.
    static constexpr int kXvidVersion = 0x10100;
    static constexpr size_t kVideoInput = 0x80000;
    static constexpr size_t kAudioInput = 0x20000;

    ePlayer() = default;
    ~ePlayer();
    ePlayer(const ePlayer&) = delete;
    ePlayer& operator=(const ePlayer&) = delete;

    // Opens name + ".avi".
    void Open(const std::string& name);
    void Close();
    bool IsOpen() const { return m_open; }
    // Width and height of the pictures; 0 x 0 while closed.
    Point2i FrameSize() const { return {m_width, m_height}; }
    float FrameRate() const;
    int FrameCounter() const { return m_frameCounter; }
    bool HasSound() const { return m_sample != nullptr; }

    // Seconds.
    double NextFrameTime() const;
    double CurrentTime() const;
    void UpdateAudio();

    // The next picture into the surface (32-bit, at least the frame size);
    // false when the video has no more pictures, or the surface cannot take
    // them.
    bool DecodeFrame(eSurface& surface);
    // The same into pixels of the caller's.
    bool DecodeFrame(uint8_t* pixels, int pitch, int width, int height);

private:
    void Reset();
    // Around a sound restart: the sample goes before the driver closes, and
    // the sound goes on with a new one where the audio input stands.
    static void DropAllSound();
    static void ReopenAllSound();
    void DropSound();
    int DecodePacket(const uint8_t* data, uint8_t* plane, int length);
    bool DecodeInto(uint8_t* plane);
    void OpenSound();

    Platform::Video::eXvidDecoder m_decoder;
    Platform::Video::eDecodeStats m_stats;
    std::unique_ptr<eAviFile> m_file;
    bool m_endOfVideo = false;
    int m_frameCounter = -1;
    Platform::Audio::eSample* m_sample = nullptr;
    std::vector<uint8_t> m_audioBuffers[2];
    int m_audioBufferSize = 0;
    double m_bufferSeconds[2] = {0.0, 0.0};
    double m_audioTime = 0.0;
    eInputBuffer m_videoInput;
    eInputBuffer m_audioInput;
    int m_width = 0;
    int m_height = 0;
    int m_outputStride = 0;
    bool m_open = false;
    bool m_soundLost = false; // a restart took the sample
    int64_t m_clock = 0;
    int64_t m_lastCounter = 0;
    std::string m_name;
};

} // namespace Device::Video
