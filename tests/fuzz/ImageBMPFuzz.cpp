// libFuzzer target: the BMP reader, header and pixels.
#include "ImageFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    ImageFuzz::Run(data, size, ".bmp");
    return 0;
}
