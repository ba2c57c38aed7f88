// The anchor's binary reader on any input: a record reads into an anchor
// that answers its position and writes itself back, or ends in a fatal data
// error. Shared by the fuzz target and the replay of its kept inputs.
#pragma once

#include "entity/eAnchor.h"
#include "io/eIOStreamMemory.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace AnchorFuzz {

inline void Run(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    IO::eBufferStream stream(bytes.data(), uint32_t(bytes.size()), int64_t(bytes.size()));
    while (stream.Tell() < stream.Size()) {
        eAnchor anchor;
        try {
            anchor.Read(stream, "fuzz.anchor");
        } catch (const std::runtime_error&) {
            return;
        }
        anchor.GetPosition();
        IO::eMemoryStream out;
        anchor.Write(out);
    }
}

} // namespace AnchorFuzz
