// Test files behind the repository: written to disk under their repository
// key and filed there, and resources read back whole by name.
#pragma once

#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "tests/io/IOTestSupport.h"

#include <memory>
#include <string>

namespace IOTest {

// The file lands where the key points, relative to the working folder, so it
// belongs inside a ScratchFolder.
inline void AddRepositoryFile(const std::string& name, const std::string& text)
{
    const std::string key = IO::RepositoryKey(name);
    WriteText(key, text);
    IO::Repository::RegisterFile(key, key);
}

inline std::string ReadAll(const std::string& name)
{
    std::unique_ptr<IO::eStream> s = IO::Repository::Open(name, IO::STREAM_READ);
    std::string text(s->Size(), '\0');
    s->Read(text.data(), text.size());
    return text;
}

} // namespace IOTest
