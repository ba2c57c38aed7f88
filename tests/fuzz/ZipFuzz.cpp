// libFuzzer target: zip packs, plain and enciphered, mounted and read.
#include "ZipFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    ZipFuzz::Run(data, size);
    return 0;
}
