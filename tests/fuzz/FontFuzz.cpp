// libFuzzer target: the glyph files of the 1-bit and 8-bit fonts.
#include "FontFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    FontFuzz::Run(data, size);
    return 0;
}
