// libFuzzer target: heightmap blocks of every version.
#include "TerrainFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    TerrainFuzz::RunHeightmap(data, size);
    return 0;
}
