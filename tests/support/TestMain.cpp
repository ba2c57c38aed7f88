#include "TestSupport.h"

#include "core/eErrors.h"

#include <gtest/gtest.h>

namespace {
void ThrowingFatalHandler(const char* message, const char* report)
{
    throw TestSupport::FatalError(message, report);
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    Core::SetFatalErrorHandler(&ThrowingFatalHandler);
    return RUN_ALL_TESTS();
}
