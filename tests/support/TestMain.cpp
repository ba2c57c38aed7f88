#include "TestSupport.h"

#include "core/eErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
void ThrowingFatalHandler(const char* message, const char* report)
{
    throw TestSupport::FatalError(message, report);
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("XDG_DOCUMENTS_DIR", TARRINE_TEST_USER_DIR, 1);
    Core::SetFatalErrorHandler(&ThrowingFatalHandler);
    return RUN_ALL_TESTS();
}
