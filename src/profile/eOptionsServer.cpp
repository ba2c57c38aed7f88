#include "profile/eOptionsServer.h"

#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eRepository.h"

namespace User {

namespace {
void SetLive(eOptionsServer& record, bool live)
{
    record.live = live;
    record.OnLiveChanged();
}
} // namespace

std::string OptionsFilePath(const std::string& folder, const char* fileName)
{
    return folder + fileName + ".set";
}

bool LoadOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName)
{
    const std::string path = OptionsFilePath(folder, fileName);
    if (!IO::Repository::Exists(path))
        return false;
    eSDLReader reader(path, fileName);
    // The setters must not push values into the engine while a file is read.
    if (record.live)
        SetLive(record, false);
    DDA::Load(record, reader);
    SetLive(record, true);
    return true;
}

bool SaveOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName)
{
    eSDLWriter writer(OptionsFilePath(folder, fileName));
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(fileName);
    DDA::SaveAll(record, writer);
    writer.Apply(eSDLWriter::BlockEndLine);
    return writer.Close();
}

} // namespace User
