// Test helpers shared by every suite: fatal errors become exceptions.
#pragma once

#include <stdexcept>
#include <string>

namespace TestSupport {

// Thrown by the test fatal-error handler; what() is the message alone.
struct FatalError : std::runtime_error
{
    FatalError(const std::string& message, const std::string& report)
        : std::runtime_error(message), report(report) {}
    std::string report;
};

} // namespace TestSupport

// Asserts that the statement raises a fatal error whose message contains text.
#define EXPECT_FATAL(statement, text)                                                   \
    do {                                                                                \
        try {                                                                           \
            statement;                                                                  \
            ADD_FAILURE() << "no fatal error from " #statement;                         \
        } catch (const ::TestSupport::FatalError& e) {                                  \
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what(); \
        }                                                                               \
    } while (0)
