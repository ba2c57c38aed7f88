// libFuzzer target: grass map blocks, with and without a pattern name table.
#include "TerrainFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    TerrainFuzz::RunGrassMap(data, size);
    return 0;
}
