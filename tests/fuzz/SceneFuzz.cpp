// libFuzzer target: the scene files (map, mission, a saved game's files) and
// the save status, read into a battle.
#include "SceneFuzzBody.h"

#include "FuzzFatalHandler.h"
#include "FuzzUserFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    SceneFuzz::Run(data, size, FuzzSupport::UserFolder() / "tree");
    return 0;
}
