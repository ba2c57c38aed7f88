// libFuzzer target: the binary animation (".anm") reader and the mesh data it carries.
#include "AnimationFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    AnimationFuzz::Run(data, size);
    return 0;
}
