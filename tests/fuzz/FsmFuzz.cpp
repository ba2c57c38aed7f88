// libFuzzer target: the state-machine description (".fsm") of a soldier in a battle.
#include "FsmFuzzBody.h"

#include "FuzzFatalHandler.h"
#include "FuzzUserFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    FsmFuzz::Run(data, size, FuzzSupport::UserFolder() / "tree");
    return 0;
}
