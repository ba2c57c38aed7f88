// libFuzzer target: inventory locations in their byte form, one after another.
#include "LocationFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    static const bool registered = [] {
        Stuff::RegisterStuffModule();
        return true;
    }();
    (void)registered;
    if (!LocationFuzz::Run(data, size))
        std::abort();
    return 0;
}
