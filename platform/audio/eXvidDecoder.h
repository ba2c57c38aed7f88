// The MPEG-4 video decoder (xvidcore) as the video player calls it.
//
// One decoder instance per video: created with the records' version number,
// fed the bitstream packet by packet, and drained with no bitstream at the
// end. Output goes straight into the caller's 32-bit pixels, bytes blue,
// green, red, alpha; without a plane nothing is written (a header is only
// read). xvidcore takes any version of the same major number. One thread at
// a time per decoder.
#pragma once

#include <cstdint>

namespace Platform::Video {

// What the last packet was: a header, a picture, or nothing.
struct eDecodeStats
{
    static constexpr int TypeHeader = -1; // a video object layer header: width and height are set
    static constexpr int TypeNothing = 0;
    int type = TypeNothing; // above 0: a picture came out
    int width = 0;
    int height = 0;
};

class eXvidDecoder
{
public:
    eXvidDecoder() = default;
    ~eXvidDecoder() { Destroy(); }
    eXvidDecoder(const eXvidDecoder&) = delete;
    eXvidDecoder& operator=(const eXvidDecoder&) = delete;

    // The library's one-time set-up, then a decoder of unknown size.
    bool Create(int version);
    void Destroy();
    bool IsCreated() const { return m_handle != nullptr; }

    // Bytes of the bitstream used, or a negative error. A null bitstream
    // with length -1 drains a frame the decoder still holds.
    int Decode(const void* bitstream, int length, uint8_t* plane, int stride, eDecodeStats& stats);

private:
    void* m_handle = nullptr;
    int m_version = 0;
};

} // namespace Platform::Video
