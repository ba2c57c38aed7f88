// The anchor's binary reader on any input: a record reads into an anchor
// that answers its position and writes itself back in a form that reads
// back to the same bytes, or ends in a fatal data error. Shared by the fuzz target and the replay of its kept inputs.
#pragma once

#include "entity/eAnchor.h"
#include "io/eIOStreamMemory.h"

#include <algorithm>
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
        const std::vector<uint8_t> written(out.GetData(), out.GetData() + out.Size());
        out.Seek(0, 0);
        eAnchor again;
        again.Read(out, "fuzz.anchor.rewritten");
        IO::eMemoryStream twice;
        again.Write(twice);
        if (twice.Size() != written.size() || !std::equal(written.begin(), written.end(), twice.GetData()))
            throw std::logic_error("an anchor written and read back writes other bytes");
    }
}

} // namespace AnchorFuzz
