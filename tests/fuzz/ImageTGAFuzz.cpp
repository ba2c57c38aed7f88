// libFuzzer target: the TGA reader, header and pixels.
#include "ImageFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    ImageFuzz::Run(data, size, ".tga");
    return 0;
}
