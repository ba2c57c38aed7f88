/*
 * Collects log lines in memory by registering as the log's line observer for the object's
 * lifetime, so that a test can search them.
 */
#include "TestSupport.h"

#include "core/eLogStream.h"

namespace TestSupport {

LogCapture::LogCapture()
{
    Core::SetLogLineObserver(&LogCapture::Observe, this);
}

LogCapture::~LogCapture()
{
    Core::SetLogLineObserver(nullptr, nullptr);
}

void LogCapture::Observe(int channel, const std::string& text, void* context)
{
    static_cast<LogCapture*>(context)->m_lines.push_back({channel, text});
}

bool LogCapture::Contains(const std::string& text, int channel) const
{
    for (const Line& line : m_lines) {
        // A negative channel matches lines of every channel.
        if ((channel < 0 || line.channel == channel) && line.text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace TestSupport
