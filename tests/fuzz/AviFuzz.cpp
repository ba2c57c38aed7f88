// libFuzzer target: the AVI player's RIFF walk and its chunk readers.
#include "AviFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    if (!AviFuzz::Run(data, size))
        __builtin_trap();
    return 0;
}
