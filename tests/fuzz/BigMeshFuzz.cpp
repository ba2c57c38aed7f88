// libFuzzer target: the big-mesh reader and what the map does with a loaded mesh.
#include "BigMeshFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    BigMeshFuzz::SetUp(TARRINE_SOURCE_DIR "/data/resource/texture/common/checker.dds",
                       TARRINE_SOURCE_DIR "/data/resource/shader");
    BigMeshFuzz::Run(data, size);
    MeshFuzz::PurgeAfterInput();
    return 0;
}
