// libFuzzer target: zip packs, plain and enciphered, mounted and read.
#include "ZipFuzzBody.h"

#include "core/eErrors.h"

#include <stdexcept>

namespace {

void ThrowingHandler(const char* message, const char*)
{
    throw std::runtime_error(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool installed = (Core::SetFatalErrorHandler(ThrowingHandler), true);
    (void)installed;
    ZipFuzz::Run(data, size);
    return 0;
}
