// libFuzzer target: the wave reader of the sound buffers.
#include "WaveFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!WaveFuzz::Run(data, size))
        __builtin_trap();
    return 0;
}
