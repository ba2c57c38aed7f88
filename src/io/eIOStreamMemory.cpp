/*
 * Keeps streams in plain memory, where the buffer is the whole medium. The fixed kind works over a
 * caller's buffer, so running out of room or data ends in Fail. The growing kind allocates its own
 * and enlarges it in MakeRoom, which picks the size and has Reserve move the data.
 */
#include "io/eIOStreamMemory.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace IO {

eBufferStream::eBufferStream(void* data, uint32_t length, int64_t endOfData)
{
    Attach(data, length, endOfData);
}

eBufferStream::~eBufferStream()
{
    if (!m_ownsBuffer) {
        m_buffer = nullptr;
        m_bufferEnd = nullptr;
    }
}

void eBufferStream::Attach(void* data, uint32_t length, int64_t endOfData)
{
    // A negative end of data means the whole buffer: with length 64, both -1 and 100 give 64,
    // while 0 gives an empty stream.
    Borrow(static_cast<uint8_t*>(data), length,
           endOfData >= 0 ? std::min<int64_t>(endOfData, length) : int64_t(length));
    m_offset = 0;
}

void eBufferStream::Flush()
{
    m_flags &= uint16_t(~STREAM_MODIFIED);
    // Only ever raises the end: after writing to 40 over 32 bytes it becomes 40, but at position
    // 10 it stays 32.
    m_endOfData = std::max(m_endOfData, m_position);
}

void eBufferStream::MakeRoom()
{
    m_bufferEnd = m_buffer + m_capacity;
    Fail(__FILE__, __LINE__, "Attempt to write beyond the stream!");
}

void eBufferStream::Refill()
{
    m_bufferEnd = m_buffer + m_capacity;
    Fail(__FILE__, __LINE__, "Attempt to read beyond the stream!");
}

std::string eBufferStream::GetStateText() const
{
    return "BufferStream" + eStream::GetStateText();
}

void eBufferStream::SetWriteAndThrow()
{
    m_flags |= STREAM_WRITE | STREAM_THROW;
}

eMemoryStream::eMemoryStream(uint32_t initialSize, uint32_t growthStep)
    : m_growthStep(growthStep)
{
    m_flags = STREAM_WRITE | STREAM_THROW;
    Allocate(initialSize, 0);
}

void eMemoryStream::Reserve(uint32_t capacity)
{
    if (m_capacity >= capacity)
        return;
    uint8_t* fresh = new (std::nothrow) uint8_t[capacity];
    if (!fresh)
        RAISE_FATAL("Not enough memory!");
    if (m_buffer && m_endOfData > 0)
        std::memcpy(fresh, m_buffer, size_t(m_endOfData));
    // Freed only after the copy; pointers into the old buffer are invalid from here.
    if (m_ownsBuffer)
        delete[] m_buffer;
    m_ownsBuffer = true;
    m_buffer = fresh;
    m_capacity = capacity;
    m_bufferEnd = fresh + capacity;
}

void eMemoryStream::MakeRoom()
{
    // Computed in 64 bits so that overflow is caught before narrowing. Without a step 100 becomes
    // 200, and 0 becomes 16.
    uint64_t wanted = m_growthStep ? uint64_t(m_capacity) + m_growthStep : uint64_t(m_capacity) * 2;
    wanted = std::max<uint64_t>(wanted, 16);
    if (wanted > 0xFFFFFFFFull)
        RAISE_FATAL("Not enough memory!");
    Reserve(uint32_t(wanted));
}

std::string eMemoryStream::GetStateText() const
{
    return "MemoryStream" + eBufferStream::GetStateText();
}

} // namespace IO
