/*
 * Reads and writes a byte stream through a buffer that acts as a movable window. m_position and
 * m_endOfData count from the window's start and m_offset says where that start lies in the stream,
 * so m_offset + m_position is the absolute place. When a request leaves the window, MakeRoom or
 * RefillForRead flushes pending bytes, and PlaceBuffer then shifts the three values together. The
 * multi-byte readers build on ReadInPlace and Peek; a failed read sets STREAM_ERROR and yields
 * zeros unless STREAM_THROW makes it raise, so callers can check once after several reads.
 */
#include "io/eIOStream.h"

#include "core/eCRC32.h"
#include "core/eErrors.h"
#include "core/eFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace IO {

eStream::~eStream()
{
    FreeBuffer();
}

void eStream::FreeBuffer()
{
    if (m_ownsBuffer)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_bufferEnd = nullptr;
}

void eStream::Fail(const char* sourceFile, int line, const char* message)
{
    // The flag is set before a possible raise, so it stands either way. Without STREAM_THROW the
    // call returns, and callers carry on with a fallback result.
    m_flags |= STREAM_ERROR;
    if (m_flags & STREAM_THROW)
        Core::RaiseFatalError(sourceFile, line, message);
}

uint8_t* eStream::Scratch(size_t n)
{
    // At least 8 zero bytes, so a failed fixed-size read decodes to 0. The next call reuses the
    // storage, which ends the use of the earlier pointer.
    m_scratch.assign(std::max<size_t>(n, 8), 0);
    return m_scratch.data();
}

void eStream::SetEnd()
{
    m_endOfData = m_position;
}

void eStream::Flush()
{
    m_flags &= uint16_t(~STREAM_MODIFIED);
}

void eStream::MakeRoom()
{
    // Pending bytes are flushed while the window still stands where they were written; PlaceBuffer
    // would change m_offset under them.
    if (m_flags & STREAM_MODIFIED)
        Flush();
    if (m_flags & STREAM_READ)
        Refill();
    else
        PlaceBuffer();
}

void eStream::Refill()
{
    PlaceBuffer();
    if (m_endOfData < 0)
        Fail(__FILE__, __LINE__, "Invalid read location!");
}

void eStream::RefillForRead()
{
    if (m_flags & STREAM_MODIFIED)
        Flush();
    Refill();
}

void eStream::Skip(int64_t n)
{
    Seek(n, SEEK_RELATIVE);
}

std::string eStream::GetStateText() const
{
    char text[160];
    std::snprintf(text, sizeof text, "(off:%lld, ptr:%lld, end:%u, eos:%lld, buff:%u)",
                  (long long)m_offset, (long long)m_position, m_capacity,
                  (long long)m_endOfData, m_capacity);
    return text;
}

void eStream::PlaceBuffer()
{
    if (m_position == 0)
        return;
    if (m_position < -m_offset || m_position > m_endOfData)
        Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                    Core::format("Stream.PlaceBuffer: ") % GetStateText());
    if (m_position > 0 && m_position < int64_t(m_capacity))
        std::memmove(m_buffer, m_buffer + m_position, size_t(m_capacity - m_position));
    const int64_t d = m_position;
    // The absolute position is unchanged: offset 100, position 30 and end 50 become 130, 0 and 20.
    // A negative position moves the window back the same way.
    m_offset += d;
    m_endOfData -= d;
    m_position = 0;
}

void eStream::Allocate(uint32_t capacity, uint32_t length, uint32_t slack)
{
    FreeBuffer();
    m_ownsBuffer = true;
    // A capacity of 0 still gets one byte, and the slack lies behind m_bufferEnd, outside the
    // capacity.
    m_buffer = new (std::nothrow) uint8_t[size_t(capacity ? capacity : 1) + slack];
    if (!m_buffer)
        RAISE_FATAL("Not enough memory!");
    m_capacity = capacity;
    m_bufferEnd = m_buffer + capacity;
    m_position = 0;
    m_endOfData = length;
}

void eStream::Borrow(uint8_t* data, uint32_t capacity, int64_t length)
{
    // FreeBuffer reads m_ownsBuffer, so it must run before the flag is cleared, or an owned buffer
    // would leak.
    FreeBuffer();
    m_ownsBuffer = false;
    m_buffer = data;
    m_capacity = capacity;
    m_bufferEnd = m_buffer + capacity;
    m_position = 0;
    m_endOfData = length;
}

eStream& eStream::Read(void* destination, size_t n)
{
    if (n == 0)
        return *this;
    ConfirmData();
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (m_position < m_endOfData && n > 0) {
        if (m_position >= int64_t(m_capacity))
            RefillForRead();
        const int64_t available = std::min<int64_t>(m_endOfData, m_capacity) - m_position;
        if (available <= 0)
            break;
        const size_t chunk = size_t(std::min<int64_t>(int64_t(n), available));
        std::memcpy(out, m_buffer + m_position, chunk);
        m_position += int64_t(chunk);
        out += chunk;
        n -= chunk;
    }
    if (n > 0) {
        // What was copied stays; the rest of the destination is zeroed, not stale.
        std::memset(out, 0, n);
        if (m_position > m_endOfData)
            m_position = m_endOfData;
        Fail(__FILE__, __LINE__, "Attempt to read beyond the stream!");
    }
    return *this;
}

eStream& eStream::Write(const void* source, size_t n)
{
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (n > 0) {
        if (m_position >= int64_t(m_capacity))
            MakeRoom();
        const int64_t room = int64_t(m_capacity) - m_position;
        // With no room the write ends: earlier chunks stay, the flag is set, and nothing is raised
        // here, even with STREAM_THROW.
        if (room <= 0 || m_position < 0) {
            m_flags |= STREAM_ERROR;
            break;
        }
        const size_t chunk = size_t(std::min<int64_t>(int64_t(n), room));
        std::memcpy(m_buffer + m_position, in, chunk);
        m_position += int64_t(chunk);
        in += chunk;
        n -= chunk;
        // Overwriting inside the data leaves the end alone: at position 10 with end 20, 4 bytes
        // keep it at 20; at position 18 they make it 22.
        m_endOfData = std::max(m_endOfData, m_position);
        m_flags |= STREAM_MODIFIED;
    }
    return *this;
}

// In-place access re-places the window only when the request runs past its end,
// so a field that ends on the buffer's last byte is read without a refill.
uint8_t* eStream::ReadInPlace(size_t n)
{
    ConfirmData();
    if (DataEndsInWindow(n)) {
        m_position = m_endOfData;
        Fail(__FILE__, __LINE__, "Attempt to read beyond the stream!");
        return Scratch(n);
    }
    // The returned pointer must cover n bytes in a row, so the window slides to bring them
    // together. A request larger than the capacity still fails the check below.
    if (m_position < 0 || m_position + int64_t(n) > int64_t(m_capacity))
        MakeRoom();
    if (m_position < 0 || m_position + int64_t(n) > std::min<int64_t>(m_endOfData, m_capacity)) {
        if (m_position >= 0 && m_position < m_endOfData)
            m_position = m_endOfData;
        Fail(__FILE__, __LINE__, "Attempt to read beyond the stream!");
        return Scratch(n);
    }
    uint8_t* at = m_buffer + m_position;
    m_position += int64_t(n);
    return at;
}

// Looks ahead without consuming: the window may slide, but the absolute position stays, and unlike
// ReadInPlace a failure does not jump to the end of data.
const uint8_t* eStream::Peek(size_t n)
{
    ConfirmData();
    if (DataEndsInWindow(n)) {
        Fail(__FILE__, __LINE__, "Attempt to read beyond the stream!");
        return Scratch(n);
    }
    if (m_position < 0 || m_position + int64_t(n) > int64_t(m_capacity))
        MakeRoom();
    if (m_position < 0 || m_position + int64_t(n) > std::min<int64_t>(m_endOfData, m_capacity)) {
        Fail(__FILE__, __LINE__, "Attempt to read beyond the stream!");
        return Scratch(n);
    }
    return m_buffer + m_position;
}

// With end 10 and position 8 inside the window, 2 bytes pass and 4 are refused at once, without
// moving the window.
bool eStream::DataEndsInWindow(size_t n) const
{
    // No refill can bring bytes that lie past the end of data.
    return m_position >= 0 && m_endOfData <= int64_t(m_capacity) && m_position + int64_t(n) > m_endOfData;
}

// Counts the n bytes as written before the caller has filled them in, so they must be filled
// before the stream is used again.
uint8_t* eStream::WriteInPlace(size_t n)
{
    // A growing medium may need several steps; a fixed one stops after the first.
    while (m_position < 0 || m_position + int64_t(n) > int64_t(m_capacity)) {
        const uint32_t before = m_capacity;
        MakeRoom();
        // A slide alone can be enough: in a window of 4096, position 4094 has no room for 4 bytes,
        // but after the slide it is 0 and the test below passes.
        if (m_capacity == before)
            break;
    }
    if (m_position < 0 || m_position + int64_t(n) > int64_t(m_capacity)) {
        // No room: the bytes go nowhere rather than past the buffer.
        m_flags |= STREAM_ERROR;
        return Scratch(n);
    }
    uint8_t* at = m_buffer + m_position;
    m_position += int64_t(n);
    m_endOfData = std::max(m_endOfData, m_position);
    m_flags |= STREAM_MODIFIED;
    return at;
}

eStream& eStream::Seek(int64_t n, int origin)
{
    if (m_position != 0 && (m_flags & (STREAM_MODIFIED | STREAM_WRITE)))
        Flush();
    // Targets become window positions: with offset 100, 120 from the start is position 20.
    // SEEK_FROM_END counts backwards, so 4 means four bytes before the end.
    switch (origin) {
    case SEEK_FROM_START: m_position = n - m_offset; break;
    case SEEK_RELATIVE: m_position += n; break;
    case SEEK_FROM_END: m_position = m_endOfData - n; break;
    default: break;
    }
    // A bad target leaves the position at the nearest end, never outside the data.
    if (m_position > m_endOfData) {
        m_position = m_endOfData;
        Fail(__FILE__, __LINE__, "Invalid seek location!");
    } else if (m_position < -m_offset) {
        m_position = -m_offset;
        Fail(__FILE__, __LINE__, "Invalid seek location!");
    }
    if (m_position < 0 || m_position > int64_t(m_capacity))
        MakeRoom();
    return *this;
}

bool eStream::IsEnd() const
{
    // An error counts as the end, so loops that run until IsEnd stop after a failed read.
    return m_position >= m_endOfData || (m_flags & (STREAM_ERROR | STREAM_OPEN_FAILED)) != 0;
}

void eStream::Clear()
{
    // The seek must come first, since SetEnd cuts wherever the position stands.
    Seek(0, SEEK_FROM_START);
    SetEnd();
}

uint16_t eStream::ReadU16()
{
    // Bytes are joined low first, whatever the host's byte order: 34 12 (hex) reads as 0x1234.
    const uint8_t* p = ReadInPlace(2);
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t eStream::ReadU24()
{
    const uint8_t* p = ReadInPlace(3);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

uint32_t eStream::ReadU32()
{
    const uint8_t* p = ReadInPlace(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

float eStream::ReadFloat()
{
    const uint32_t bits = ReadU32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint16_t eStream::PeekU16()
{
    const uint8_t* p = Peek(2);
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t eStream::PeekU32()
{
    const uint8_t* p = Peek(4);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void eStream::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteU32(bits);
}

// Writes the low bytes, lowest first: size 2 with 0x12345 stores 45 23. A size outside 1 to 4
// writes nothing and sets no error.
void eStream::WriteSized(int size, uint32_t value)
{
    if (size < 1 || size > 4)
        return;
    uint8_t* p = WriteInPlace(size_t(size));
    for (int i = 0; i < size; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

void eStream::WriteString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length > MAX_PREFIXED_STRING) {
        // A wrapped 24-bit length would corrupt every record after it.
        const std::string message = Core::format("String of %1% bytes is too long for a stream (limit 16777215)") %
                                    uint64_t(length);
        m_flags |= STREAM_ERROR;
        if (m_flags & STREAM_THROW)
            Core::RaiseFatalError(__FILE__, __LINE__, message.c_str());
        Core::LogWarningString(__FILE__, __LINE__, message);
        return;
    }
    // 254 still fits the single byte; from 255 on, the marker 255 and three length bytes lead: 300
    // becomes FF 2C 01 00.
    if (length < 255) {
        WriteU8(uint8_t(length));
    } else {
        WriteU8(255);
        WriteU24(uint32_t(length));
    }
    Write(text, length);
}

void eStream::ReadString(std::string& text)
{
    text.clear();
    // Whether this read fails is told by what remains, not by the error flag:
    // an earlier error stays set and must not stop later reads.
    if (Remaining() < 1) {
        ReadU8(); // sets the flag as every short read does
        return;
    }
    uint32_t length = ReadU8();
    if (length == 255) {
        if (Remaining() < 3) {
            ReadU24();
            return;
        }
        length = ReadU24();
    }
    if (length > Remaining()) {
        // A length past the data is refused before anything is allocated.
        m_position = std::max(m_position, m_endOfData);
        Fail(__FILE__, __LINE__, "Attempt to read beyond the stream!");
        return;
    }
    text.resize(length);
    Read(text.data(), length);
}

std::string eStream::ReadString()
{
    std::string text;
    ReadString(text);
    return text;
}

// Counts through the newline without consuming; the counted bytes all lie in the window, so
// ReadLine can index the buffer directly.
size_t eStream::LineLength()
{
    size_t count = 0;
    while (m_position + int64_t(count) < m_endOfData) {
        if (m_position + int64_t(count) >= int64_t(m_capacity)) {
            if (count >= m_capacity)
                break; // a line longer than the window is cut at the window
            RefillForRead();
            if (m_position + int64_t(count) >= int64_t(m_capacity))
                break;
        }
        const uint8_t byte = m_buffer[m_position + int64_t(count)];
        ++count;
        if (byte == 10)
            break;
    }
    return count;
}

void eStream::ReadLine(std::string& line)
{
    const size_t count = LineLength();
    line.clear();
    for (size_t i = 0; i < count; ++i) {
        const char c = char(m_buffer[m_position + int64_t(i)]);
        // Drops CR and LF wherever they occur. A blank line and the end of the stream both give an
        // empty string, so callers need IsEnd to tell them apart.
        if (c != 13 && c != 10)
            line.push_back(c);
    }
    m_position += int64_t(count);
}

eStream& eStream::CopyTo(eStream& destination, size_t n)
{
    if (n == 0 || Size() == 0)
        n = size_t(Remaining());
    while (n > 0) {
        if (m_position >= int64_t(m_capacity))
            RefillForRead();
        const int64_t available = std::min<int64_t>(m_endOfData, m_capacity) - m_position;
        const size_t chunk = size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(n), available)));
        // A source that runs short ends the copy quietly, with no error set.
        if (chunk == 0)
            break;
        destination.Write(m_buffer + m_position, chunk);
        Skip(int64_t(chunk));
        n -= chunk;
    }
    return *this;
}

eStream& CopyStream(eStream& destination, eStream& source, size_t n)
{
    source.CopyTo(destination, n);
    return destination;
}

long PackFileTell(eStream& stream)
{
    return long(stream.Tell());
}

long PackFileSeek(eStream& stream, long n, int origin)
{
    // An error left from earlier does not make this seek fail; one that the seek itself brings
    // about gives -1.
    const bool hadError = stream.HasError();
    switch (origin) {
    case SEEK_FROM_START: stream.Seek(n, SEEK_FROM_START); break;
    case SEEK_RELATIVE: stream.Seek(n, SEEK_RELATIVE); break;
    // The zip reader passes fseek offsets, negative before the end.
    case SEEK_FROM_END: stream.Seek(-int64_t(n), SEEK_FROM_END); break;
    default: return -1;
    }
    return (!hadError && stream.HasError()) ? -1 : 0;
}

unsigned long PackFileWrite(eStream&, const void*, unsigned long)
{
    // Reports zero bytes written: packs are read-only through these callbacks.
    return 0;
}

int PackFileError(eStream&)
{
    return 0;
}

} // namespace IO

eTextWriter& WriteIntText(eTextWriter& writer, int64_t value)
{
    const std::string text = std::to_string(value);
    if (writer.target)
        writer.target->Write(text.data(), text.size());
    return writer;
}

namespace CRC32 {

uint32_t UpdateFromStream(IO::eStream& stream, uint32_t value)
{
    // The bytes are taken one at a time, as a read that fails gives its zero
    // and stops, and handed to the CRC a block at a time.
    uint8_t block[4096];
    size_t held = 0;
    while (!stream.IsEnd()) {
        block[held++] = stream.ReadU8();
        if (held == sizeof block) {
            value = Update(block, held, value);
            held = 0;
        }
    }
    // Takes the tail: 5000 bytes go through as one block of 4096 and this one of 904.
    return Update(block, held, value);
}

} // namespace CRC32
