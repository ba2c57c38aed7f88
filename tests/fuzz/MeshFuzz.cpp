// libFuzzer target: the chunked mesh reader and what uses a loaded mesh.
#include "MeshFuzzBody.h"

#include "FuzzFatalHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    MeshFuzz::SetUp(TARRINE_SOURCE_DIR "/data/resource/texture/common/checker.dds",
                    TARRINE_SOURCE_DIR "/data/resource/shader");
    MeshFuzz::Run(data, size);
    MeshFuzz::PurgeAfterInput();
    return 0;
}
