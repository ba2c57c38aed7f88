// libFuzzer target: binary anchor records, one after another.
#include "AnchorFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    AnchorFuzz::Run(data, size);
    return 0;
}
