// libFuzzer target: the interface command stream, record after record.
#include "CommandsFuzzBody.h"

#include "FuzzFatalHandler.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    if (!CommandsFuzz::Run(data, size))
        std::abort();
    return 0;
}
