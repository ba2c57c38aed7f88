// Decoders that turn sound files into PCM for the streaming sources.
//
// A file decoder reads its file through the driver's file callbacks, chosen
// by the name's extension: ".mp3" through mpg123 over the callbacks (it reads
// as it decodes), ".wav" through the project's wave reader (the file is read
// whole, then handed out in pieces). Output is signed 16-bit interleaved at
// the file's own rate and channel count (1 or 2), which stay fixed for the
// whole file. The feed decoder takes MP3 bytes as they come (the video
// player's sound) and returns what they completed. A decoder is used by one
// thread at a time; decoders on different threads are independent.
#pragma once

#include "platform/audio/eSoundSystem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Audio {

class eAudioDecoder
{
public:
    virtual ~eAudioDecoder() = default;

    int Channels() const { return m_channels; }
    int Rate() const { return m_rate; }
    // Frames of the whole file.
    uint64_t Length() const { return m_length; }
    // Frames written into pcm (room for frames x channels values); 0 at the
    // end of the file, or when decoding failed (Error says why).
    virtual size_t Read(int16_t* pcm, size_t frames) = 0;
    // Decoding goes on at this frame (clamped to the length); false when the
    // file cannot get there.
    virtual bool Seek(uint64_t frame) = 0;
    // Empty while nothing went wrong.
    const std::string& Error() const { return m_error; }

protected:
    int m_channels = 0;
    int m_rate = 0;
    uint64_t m_length = 0;
    std::string m_error;
};

// Null, with the reason in error, for a file that cannot be opened, has
// another extension, or does not decode.
std::unique_ptr<eAudioDecoder> OpenFileDecoder(const eFileCallbacks& files, const char* name, std::string& error);

class eMp3FeedDecoder
{
public:
    eMp3FeedDecoder();
    ~eMp3FeedDecoder();
    eMp3FeedDecoder(const eMp3FeedDecoder&) = delete;
    eMp3FeedDecoder& operator=(const eMp3FeedDecoder&) = delete;

    // Appends to pcm the frames that the bytes completed (interleaved, in the
    // format Channels and Rate give). False once the data proved to be no MP3
    // stream or changed its format; later feeds then add nothing.
    bool Feed(const void* bytes, size_t count, std::vector<int16_t>& pcm);
    // 0 until the first frame header has been decoded.
    int Channels() const { return m_channels; }
    int Rate() const { return m_rate; }
    bool Failed() const { return m_failed; }

private:
    void* m_handle = nullptr; // mpg123_handle
    int m_channels = 0;
    int m_rate = 0;
    bool m_failed = false;
};

} // namespace Platform::Audio
