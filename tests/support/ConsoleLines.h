// Runs console lines in one context and captures the log lines they write.
#pragma once

#include "TestSupport.h"
#include "core/eActiveTemplate.h"

#include <string>

namespace TestSupport {

struct ConsoleLines
{
    // The line's result: empty when it went well, else its error text.
    std::string Run(const std::string& line)
    {
        context.result.clear();
        ActiveTemplate::Execute(context, line);
        return context.result;
    }

    ActiveTemplate::eContext context;
    LogCapture log;
};

} // namespace TestSupport
