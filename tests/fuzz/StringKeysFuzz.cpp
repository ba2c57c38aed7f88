// libFuzzer target: the reader of packed key lists (the property editor's
// std::vector<eStringKey> values).
#include "StringKeysFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!StringKeysFuzz::Run(data, size))
        __builtin_trap();
    return 0;
}
