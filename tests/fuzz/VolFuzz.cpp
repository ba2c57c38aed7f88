// libFuzzer target: the ".VOL" reader and the queries of what it loaded.
#include "VolFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    VolFuzz::Run(data, size);
    return 0;
}
