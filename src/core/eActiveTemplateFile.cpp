/*
 * Runs a script's lines in order within one context, logging each line that leaves an error and
 * then going on to the next.
 */
#include "core/eActiveTemplate.h"

#include "core/eFormat.h"
#include "core/eLogStream.h"
#include "core/eRGBAColor.h"

namespace ActiveTemplate {

eScriptFiles& ScriptFiles()
{
    static eScriptFiles files;
    return files;
}

bool ExecuteFile(const std::string& path)
{
    std::string found;
    std::vector<std::string> lines;
    // The reader is a hook that may not be installed, so the pointer is tested before the call.
    if (!ScriptFiles().readLines || !ScriptFiles().readLines(path, found, lines))
        return false;

    // Each run of a file has its own variables.
    eContext context;
    unsigned number = 0;
    for (const std::string& line : lines) {
        ++number;
        // Execute writes result only on an error; a message left over would mark the next good
        // line as failed.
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
