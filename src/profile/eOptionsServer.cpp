/*
 * Reads one option file into a record and writes one back. A load takes the record out of live
 * use, reads the file, and then sets its source and makes it live; a save writes one block named
 * by the file name. Both turn trapped errors into warnings, and a load cut short by a quit sets
 * readInPart, which makes later saves of that record refuse.
 */
#include "profile/eOptionsServer.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "io/eIOSystem.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "platform/system/eFileSystem.h"
#include "platform/system/eSignals.h"

namespace User {

void SetLive(eOptionsServer& record, bool live)
{
    record.live = live;
    record.OnLiveChanged();
}

std::string OptionsFilePath(const std::string& folder, const char* fileName)
{
    // The folder must end in a slash, as none is added: "@/profiles/player1/" with "keys" gives
    // "@/profiles/player1/keys.set".
    return folder + fileName + ".set";
}

bool LoadOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName)
{
    const std::string path = OptionsFilePath(folder, fileName);
    // Checked before anything changes, so with no file the live flag stays as it was too.
    if (!IO::Repository::Exists(path))
        return false;
    // The setters must not push values into the engine while a file is read.
    if (record.live)
        SetLive(record, false);
    record.OnFileLoad(true);
    try {
        // A player's file must never stop the game: its damage is refused
        // here; nor keep a quit waiting, however large it is.
        Core::eFatalErrorTrap trap;
        DDA::eLoadStopScope stop(&Platform::QuitSignalled);
        eSDLReader reader(path, fileName);
        DDA::Load(record, reader);
    } catch (const DDA::eLoadStopped&) {
        record.readInPart = true;
        Core::eLogStream log(1);
        log << (Core::format("Option file \"%1%\" was read only in part: the game is quitting") % path).str();
        log.EndLine();
    } catch (const Core::eTrappedError& error) {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("Option file \"%1%\" is damaged: %2%; what was read before the damage is kept, every "
                         "other option keeps its earlier value") % path % error.what());
    }
    // Set before OnFileLoad(false), because eOptions hands it to its embedded records in that
    // call.
    record.source = path;
    record.OnFileLoad(false);
    // The record ends live whatever it was on entry, also after a damaged or partial reading.
    SetLive(record, true);
    return true;
}

bool SaveOptionsFile(eOptionsServer& record, const std::string& folder, const char* fileName)
{
    const std::string path = OptionsFilePath(folder, fileName);
    // Writing now would replace options in the file that were never read with the record's earlier
    // values.
    if (record.readInPart) {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("Option file \"%1%\" is not written: it was read only in part") % path);
        return false;
    }
    // The file stream writes beside the target: its folder must exist.
    const std::string folderOnDisk = IO::SplitPath(IO::ExpandPath(path), IO::SPLIT_FOLDER);
    if (!IO::System::CreatePath(folderOnDisk)) {
        Core::LogWarning(__FILE__, __LINE__,
            Core::format("Option file \"%1%\" was not written: its folder \"%2%\" cannot be made: %3%") % path %
                folderOnDisk % Platform::LastErrorText());
        return false;
    }
    bool written = false;
    try {
        Core::eFatalErrorTrap trap;
        eSDLWriter writer(path);
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord(fileName);
        DDA::SaveAll(record, writer);
        writer.Apply(eSDLWriter::BlockEndLine);
        // Errors arrive in two ways, thrown ones in the catch below and the rest as a false result
        // from Close.
        written = writer.Close();
    } catch (const Core::eTrappedError& error) {
        Core::LogWarning(__FILE__, __LINE__, Core::format("Option file \"%1%\" was not written: %2%") % path % error.what());
        return false;
    }
    if (!written)
        Core::LogWarning(__FILE__, __LINE__, Core::format("Option file \"%1%\" was not written; the old file stays") % path);
    return written;
}

void ReportRepair(const eOptionsServer& record, const char* path, const std::string& was, const std::string& now)
{
    Core::LogWarning(__FILE__, __LINE__,
        Core::format("Option \"%1%\" of \"%2%\" was %3%: it is now %4%") % path %
            (record.source.empty() ? std::string("the built-in defaults") : record.source) % was % now);
}

} // namespace User
