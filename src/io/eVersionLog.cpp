/*
 * Fills a zeroed block with a fixed text, writes it to the log file in one piece and reports
 * success only once the stream has also closed well.
 */
#include "io/eVersionLog.h"

#include "io/eIOStreamFile.h"
#include "io/eResourceName.h"

#include <cstddef>
#include <cstring>

namespace Core {

namespace {
// The build-identification block of "log/ibv.log": fixed, 144 bytes.
constexpr char IdentificationText[] = "Tarrine engine build identification block, version 1.75, edition standard.";
constexpr size_t IdentificationSize = 144;
} // namespace

bool WriteVersionLog()
{
    // The text takes 75 bytes with its terminator, so the last 69 of the 144 bytes stay zero.
    char block[IdentificationSize] = {};
    static_assert(sizeof(IdentificationText) <= IdentificationSize);
    std::memcpy(block, IdentificationText, sizeof(IdentificationText));
    IO::eFileStream stream(IO::ExpandPath(IO::eResourceName("log/ibv.log").Str()),
                           uint16_t(IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_NO_BACKUP));
    if (!stream.IsOpen() || (stream.GetFlags() & IO::STREAM_OPEN_FAILED))
        return false;
    stream.Write(block, sizeof(block));
    return stream.Close();
}

} // namespace Core
