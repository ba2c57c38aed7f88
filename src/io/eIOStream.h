// IO::eStream: the one buffered byte stream behind every read and write.
//
// The base owns the buffer window and all position bookkeeping; a derived
// class only says how the window is filled from and flushed to its medium
// (Refill, Flush, MakeRoom). Errors set the sticky error flag; only streams
// with the throw-on-error flag turn them into fatal errors. Reads never hand
// out stale bytes: a read past the data gives zeros and sets the error flag.
// A stream belongs to one thread at a time and has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace IO {

// The stream's flag word; a file stream's open mode is stored into it as is.
enum eStreamFlags : uint16_t
{
    STREAM_READ = 0x0001,        // refill the window from the medium
    STREAM_WRITE = 0x0002,       // flush the window to the medium
    STREAM_TRUNCATE = 0x0004,    // empty the file on open
    STREAM_IN_PLACE = 0x0800,    // write the file itself, not a temporary (logs)
    STREAM_THROW = 0x0200,       // stream errors are fatal
    STREAM_NO_BACKUP = 0x0400,   // no ".backup" copy on open for writing
    STREAM_OPEN_FAILED = 0x2000, // open failed (non-throwing file streams)
    STREAM_MODIFIED = 0x4000,    // the window holds unflushed data
    STREAM_ERROR = 0x8000,       // an access went past the data
};

enum eSeekOrigin : int
{
    SEEK_FROM_START = 0,
    SEEK_RELATIVE = 1,
    SEEK_FROM_END = 2,
};

// Longest text a length-prefixed string can hold (24-bit length).
constexpr uint32_t MAX_PREFIXED_STRING = 0xFFFFFF;

class eStream
{
public:
    eStream() = default;
    eStream(const eStream&) = delete;
    eStream& operator=(const eStream&) = delete;
    virtual ~eStream();

    // Slots of the medium; derived streams override what they need.
    virtual void SetEnd();
    virtual void Flush();
    virtual void MakeRoom();
    virtual void Refill();
    virtual void Skip(int64_t n);
    virtual std::string GetStateText() const;
    // Before bytes of the window are handed out: a medium that can shrink
    // under the stream (a file someone cut) lowers the end of data to what
    // it still holds.
    virtual void ConfirmData() {}

    // A buffer of capacity bytes; slack more bytes are allocated behind it,
    // outside the window, for writers that may run past its end.
    void Allocate(uint32_t capacity, uint32_t length, uint32_t slack = 0);
    // The same over someone else's buffer, which the stream never frees.
    void Borrow(uint8_t* data, uint32_t capacity, int64_t length);

    eStream& Read(void* destination, size_t n);
    eStream& Write(const void* source, size_t n);
    uint8_t* ReadInPlace(size_t n);
    uint8_t* WriteInPlace(size_t n);
    const uint8_t* Peek(size_t n);
    eStream& Seek(int64_t n, int origin);
    bool IsEnd() const;
    void Clear();

    uint8_t ReadU8() { return *ReadInPlace(1); }
    uint16_t ReadU16();
    uint32_t ReadU24();
    uint32_t ReadU32();
    float ReadFloat();
    uint16_t PeekU16();
    uint32_t PeekU32();
    void WriteU8(uint8_t value) { *WriteInPlace(1) = value; }
    void WriteU16(uint16_t value) { WriteSized(2, value); }
    void WriteU24(uint32_t value) { WriteSized(3, value); }
    void WriteU32(uint32_t value) { WriteSized(4, value); }
    void WriteFloat(float value);
    void WriteSized(int size, uint32_t value);

    // Length-prefixed strings: a length byte below 255, else 255 and 24 bits.
    void WriteString(const char* text);
    void WriteString(const std::string& text) { WriteString(text.c_str()); }
    void ReadString(std::string& text);
    std::string ReadString();

    size_t LineLength();
    void ReadLine(std::string& line);

    eStream& CopyTo(eStream& destination, size_t n = 0);

    uint64_t Tell() const { return uint64_t(m_offset + m_position); }
    uint64_t Size() const { return uint64_t(m_offset + m_endOfData); }
    uint64_t Remaining() const { return m_position < m_endOfData ? uint64_t(m_endOfData - m_position) : 0; }
    uint16_t GetFlags() const { return m_flags; }
    bool HasError() const { return (m_flags & STREAM_ERROR) != 0; }
    void SetFlag(uint16_t flag, bool on) { m_flags = uint16_t(on ? m_flags | flag : m_flags & ~flag); }
    uint32_t GetCapacity() const { return m_capacity; }
    const uint8_t* GetBuffer() const { return m_buffer; }

protected:
    // Moves the window so that it starts at the position.
    void PlaceBuffer();
    // Sets the error flag; with throw-on-error the message is fatal.
    void Fail(const char* sourceFile, int line, const char* message);
    // Refill that first writes out what the window holds.
    void RefillForRead();
    // Zeros handed out when an in-place read finds no data.
    uint8_t* Scratch(size_t n);
    void FreeBuffer();
    bool DataEndsInWindow(size_t n) const;

    uint8_t* m_buffer = nullptr;
    uint8_t* m_bufferEnd = nullptr;
    uint32_t m_capacity = 0;
    // Window bookkeeping in bytes relative to the buffer start; the
    // position and end of data may lie outside the window.
    int64_t m_offset = 0;
    int64_t m_endOfData = 0;
    int64_t m_position = 0;
    uint16_t m_flags = 0;
    bool m_ownsBuffer = true;

private:
    std::vector<uint8_t> m_scratch;
};

// Stream -> stream copy called on the destination.
eStream& CopyStream(eStream& destination, eStream& source, size_t n = 0);

// Callbacks of the zip reader over a stream (fseek conventions).
long PackFileTell(eStream& stream);
long PackFileSeek(eStream& stream, long n, int origin);
unsigned long PackFileWrite(eStream& stream, const void* data, unsigned long n);
int PackFileError(eStream& stream);

} // namespace IO

namespace CRC32 {
// The engine's CRC-32 (core/eCRC32.h) over every byte from the stream's
// position to its end, read one at a time as the stream gives them.
uint32_t UpdateFromStream(IO::eStream& stream, uint32_t value);
} // namespace CRC32

// A text dump target: the second field is the stream written to.
struct eTextWriter
{
    void* context = nullptr;
    IO::eStream* target = nullptr;
};

eTextWriter& WriteIntText(eTextWriter& writer, int64_t value);
