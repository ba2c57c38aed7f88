// libFuzzer target: the DDS reader, header and pixels.
#include "ImageFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    ImageFuzz::Run(data, size, ".dds");
    return 0;
}
