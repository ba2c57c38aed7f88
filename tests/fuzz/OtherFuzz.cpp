// libFuzzer target: the smaller formats (registry, physical materials,
// particle effects, bone and view descriptions, texture map, quality
// presets, texture aliases, common texture sets, fonts, page scripts, skins,
// render materials), picked by the first byte.
#include "OtherFuzzBody.h"

#include "FuzzFatalHandler.h"
#include "FuzzUserFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    OtherFuzz::Run(data, size, FuzzSupport::UserFolder() / "tree");
    return 0;
}
