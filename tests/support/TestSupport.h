// Test helpers shared by every suite: fatal errors become exceptions.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

// A fresh, empty folder of this test process: tests run side by side as
// separate processes, so nothing fixed under the build tree may be shared.
// The folder lies inside the process's own user folder and goes with it.
std::filesystem::path ScratchFolder(const std::string& name);

// Thrown by the test fatal-error handler; what() is the message alone.
struct FatalError : std::runtime_error
{
    FatalError(const std::string& message, const std::string& report)
        : std::runtime_error(message), report(report) {}
    std::string report;
};

// Collects every log line finished while it lives (channel and text with tags).
class LogCapture
{
public:
    struct Line
    {
        int channel;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& Lines() const { return m_lines; }
    // True when a line of the channel (-1: any) contains the text.
    bool Contains(const std::string& text, int channel = -1) const;

private:
    static void Observe(int channel, const std::string& text, void* context);
    std::vector<Line> m_lines;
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
