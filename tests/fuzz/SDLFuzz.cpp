// libFuzzer target: the structured text lexer, reader, control blocks and the
// readers built on them.
#include "SDLFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    SDLFuzz::Run(data, size);
    return 0;
}
