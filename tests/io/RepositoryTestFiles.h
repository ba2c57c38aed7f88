// Test files behind the repository: written to disk under their repository
// key and filed there, and resources read back whole by name.
#pragma once

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "tests/io/IOTestSupport.h"

#include <memory>
#include <string>

namespace IOTest {

// Before a test: an empty repository and folder state, and the text reader and
// writer back on their repository file access.
inline void ResetRepositoryFiles()
{
    IO::Repository::Reset();
    IO::ResetFolders();
    eSDLReader::ResetFileSource();
    eSDLWriter::ResetFileOpener();
}

// After a test: nothing filed and no backup copies left behind.
inline void ReleaseRepositoryFiles()
{
    IO::Repository::Reset();
    IO::DeleteBackups();
}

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
