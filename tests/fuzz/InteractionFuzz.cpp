// libFuzzer target: the entity interaction set and the terrain effects,
// loaded with a battle and their events raised.
#include "InteractionFuzzBody.h"

#include "FuzzFatalHandler.h"
#include "FuzzUserFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    InteractionFuzz::Run(data, size, FuzzSupport::UserFolder() / "tree");
    return 0;
}
