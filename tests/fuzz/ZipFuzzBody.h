// What the zip pack fuzz target does with one input; the regular tests replay
// the inputs a run found through the same function. The first byte chooses
// the plain reader or the enciphered one (the rest is enciphered with a test
// key first, so the zip reader sees the fuzzed archive either way). Every bad
// pack must end as the fatal handler's exception, never a crash or a hang.
#pragma once

#include "io/eIOStreamCrypt.h"
#include "io/eIoStreamZip.h"
#include "io/eRepository.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace ZipFuzz {

inline const std::string& PackPath()
{
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("tarrine_zipfuzz_" + std::to_string(std::random_device{}()) + ".pak"))
            .string();
    return path;
}

inline void ReadEntries()
{
    std::vector<std::string> keys;
    for (const auto& entry : IO::Repository::GetNameMap())
        keys.push_back(entry.first);
    std::vector<uint8_t> buffer(4096);
    for (const std::string& key : keys) {
        try {
            std::unique_ptr<IO::eStream> s = IO::Repository::Open("//" + key, IO::STREAM_READ);
            if (!s)
                continue;
            for (int steps = 0; steps < 4096 && !s->IsEnd(); ++steps)
                s->Read(buffer.data(), buffer.size());
            s->Seek(0, IO::SEEK_FROM_START);
            s->ReadU32();
        } catch (const std::exception&) {
        }
    }
}

inline void Run(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        IO::SetCryptKey("fuzz key");
        IO::EncipherBlocks(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    }
    {
        std::ofstream out(PackPath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    IO::Repository::Reset();
    try {
        IO::MountPack(PackPath(), "resource/");
        ReadEntries();
    } catch (const std::exception&) {
    }
    IO::Repository::Reset();
    IO::ClearCryptKey();
    std::error_code ignored;
    std::filesystem::remove(PackPath(), ignored);
}

} // namespace ZipFuzz
