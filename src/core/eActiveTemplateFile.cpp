#include "core/eActiveTemplate.h"

#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eRGBAColor.h"
#include "io/eIOStream.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"

namespace ActiveTemplate {

bool ExecuteFile(const std::string& path)
{
    std::string found = path;
    if (!IO::Repository::Exists(found)) {
        found = IO::eResourceName("/at/" + path).Str();
        if (!IO::Repository::Exists(found))
            return false;
    }
    std::unique_ptr<IO::eStream> stream = IO::Repository::Open(found, IO::STREAM_READ);
    if (!stream)
        return false;

    // Each run of a file has its own variables.
    eContext context;
    std::string line;
    for (unsigned number = 1; !stream->IsEnd(); ++number) {
        stream->ReadLine(line);
        context.result.clear();
        Execute(context, line);
        if (context.result.empty())
            continue;
        {
            Core::eLogStream log(3);
            log.AddColor(eRGBAColor::FromWord(0xFF7F7F00));
            log << (Core::format("%u > %s\n") % number % line).str();
        }
        Core::eLogStream log(3);
        log << (Core::format("%s ('%s')\n") % context.result % found).str();
    }
    return true;
}

} // namespace ActiveTemplate
