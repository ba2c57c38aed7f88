// What the AVI fuzz target does with one input; the regular tests replay the
// inputs a run found through the same function. The bytes become a file of
// the repository; the RIFF walk must take it or refuse it with a reason, and
// its two chunk readers must hand out no more than asked, no more than the
// file holds, and end. Returns false when one of them broke that promise.
#pragma once

#include "device/eDeviceVideo.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "io/eStorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AviFuzz {

class eBytesStorage : public IO::eStorage
{
public:
    explicit eBytesStorage(std::string bytes) : m_bytes(std::move(bytes)) {}
    std::unique_ptr<IO::eStream> Open(uint16_t) override
    {
        return std::make_unique<IO::eBufferStream>(m_bytes.data(), uint32_t(m_bytes.size()), -1);
    }

private:
    std::string m_bytes;
};

// Reads the reader out in pieces whose sizes come from the input itself.
inline bool Drain(Device::Video::eChunkReader& reader, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> buffer(4096);
    size_t total = 0;
    for (size_t step = 0;; ++step) {
        const size_t want = size ? 1 + data[step % size] * 16 % buffer.size() : 1;
        const size_t got = reader.Read(buffer.data(), want);
        total += got;
        if (got > want || total > size)
            return false;
        if (got < want)
            return reader.IsEnded() && reader.Read(buffer.data(), 1) == 0;
    }
}

inline bool Run(const uint8_t* data, size_t size)
{
    IO::Repository::Reset();
    IO::Repository::Register(new eBytesStorage(std::string(reinterpret_cast<const char*>(data), size)),
                             IO::RepositoryKey("/video/fuzz.avi"));
    Device::Video::eAviFile file("/video/fuzz.avi");
    bool kept = true;
    if (!file.IsValid())
        kept = !file.GetError().empty();
    else
        kept = Drain(file.Video(), data, size) && Drain(file.Audio(), data, size);
    IO::Repository::Reset();
    return kept;
}

} // namespace AviFuzz
