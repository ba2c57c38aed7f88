// A resource that holds a whole file in memory: one owned block and its size.
//
// Made empty (no block, size 0); reading it from a stream takes every byte
// from the stream's position to its end into a new block, replacing any
// block it held. Readers of binary formats parse such a block from memory.
// Main thread.
#pragma once

#include "io/resource/eResource.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class eResourceBinary : public eResource
{
public:
    eResourceBinary() = default;

    void Read(IO::eStream& stream) override;

    const uint8_t* GetData() const { return m_data.get(); }
    size_t GetSize() const { return m_size; }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
};
