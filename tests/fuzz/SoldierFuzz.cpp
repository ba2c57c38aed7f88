// libFuzzer target: a soldier's readers (the talk phrase table, a talk
// situation, and the tree, running inventory operations and physics blocks
// of a saved game), picked by the first byte.
#include "SoldierFuzzBody.h"

#include "FuzzFatalHandler.h"
#include "FuzzUserFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::InstallThrowingHandler();
    SoldierFuzz::Run(data, size, FuzzSupport::UserFolder() / "tree");
    return 0;
}
