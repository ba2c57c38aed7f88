// Streams over memory: a fixed caller-owned block and a growing owned buffer.
//
// Both keep all their data in one window at stream offset 0, so the base
// never moves the window. Running past a buffer stream's block is an error
// (fatal with throw-on-error); a memory stream grows instead and always
// throws on error. Neither has a lock.
#pragma once

#include "io/eIOStream.h"

namespace IO {

// Reads and writes a block the caller owns; never frees it.
class eBufferStream : public eStream
{
public:
    eBufferStream() = default;
    // endOfData < 0: the whole block holds data.
    eBufferStream(void* data, uint32_t length, int64_t endOfData);
    ~eBufferStream() override;

    void Attach(void* data, uint32_t length, int64_t endOfData);

    void Flush() override;
    void MakeRoom() override;
    void Refill() override;
    std::string GetStateText() const override;
    virtual void SetWriteAndThrow();
};

// Owns a heap buffer that grows as it is written (step 0: doubles).
class eMemoryStream : public eBufferStream
{
public:
    explicit eMemoryStream(uint32_t initialSize = 256, uint32_t growthStep = 0);

    void Reserve(uint32_t capacity);
    void MakeRoom() override;
    std::string GetStateText() const override;

    const uint8_t* GetData() const { return m_buffer; }
    uint64_t GetLength() const { return Size(); }

private:
    uint32_t m_growthStep = 0;
};

} // namespace IO
