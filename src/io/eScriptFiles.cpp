/*
 * Hooks the repository into the active-template language by storing two plain functions in its
 * table of file services; removal puts a default-made table back.
 */
#include "io/eScriptFiles.h"

#include "core/eActiveTemplate.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

namespace IO {

namespace {
std::string ScriptName(const std::string& path)
{
    return eResourceName(path).Str();
}

// Exists is asked first because Open raises an error for a missing name. When neither name exists,
// found still holds the "/at/" one tried last. Lines are appended to what the caller passed.
bool ReadScriptLines(const std::string& path, std::string& found, std::vector<std::string>& lines)
{
    found = path;
    if (!Repository::Exists(found)) {
        found = eResourceName("/at/" + path).Str();
        if (!Repository::Exists(found))
            return false;
    }
    std::unique_ptr<eStream> stream = Repository::Open(found, STREAM_READ);
    if (!stream)
        return false;
    std::string line;
    while (!stream->IsEnd()) {
        stream->ReadLine(line);
        lines.push_back(line);
    }
    return true;
}
} // namespace

void InstallScriptFiles()
{
    ActiveTemplate::eScriptFiles& files = ActiveTemplate::ScriptFiles();
    files.resourceName = &ScriptName;
    files.readLines = &ReadScriptLines;
}

void RemoveScriptFiles()
{
    ActiveTemplate::ScriptFiles() = ActiveTemplate::eScriptFiles();
}

} // namespace IO
