// libFuzzer target: byte-form stuff amounts, one after another.
#include "StuffObjectFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    static const bool registered = [] {
        Stuff::RegisterStuffModule();
        return true;
    }();
    (void)registered;
    StuffObjectFuzz::Run(data, size);
    return 0;
}
