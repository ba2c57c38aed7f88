// libFuzzer target: entity definitions (".def"), placed in a battle.
#include "DefinitionFuzzBody.h"

#include "FuzzFatalHandler.h"
#include "FuzzUserFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    DefinitionFuzz::Run(data, size, FuzzSupport::UserFolder() / "tree");
    return 0;
}
