#include "core/eFormat.h"

#include <cstdio>
#include <cstring>

namespace Core {

format::format(const char* text)
    : m_text(text ? text : "")
{
    m_positional = m_text.find("%1%") != std::string::npos;
}

format::format(const std::string& text)
    : format(text.c_str())
{
}

char* format::FmtBuf()
{
    thread_local char buffer[8192];
    return buffer;
}

void format::FillPositional(const char* text)
{
    ++m_argumentCounter;
    const std::string placeholder = "%" + std::to_string(m_argumentCounter) + "%";
    const size_t length = std::strlen(text);
    for (size_t at = m_text.find(placeholder); at != std::string::npos;
         at = m_text.find(placeholder, at + length)) {
        m_text.replace(at, placeholder.size(), text);
    }
}

template <class T> void format::FillPrintf(T value)
{
    size_t at = size_t(m_scanPosition + 1);
    for (;;) {
        at = m_text.find('%', at);
        if (at == std::string::npos || at + 1 >= m_text.size())
            return;
        if (m_text[at + 1] == '%') {
            at += 2;
            continue;
        }
        break;
    }
    size_t end = m_text.find('%', at + 1);
    if (end == std::string::npos)
        end = m_text.size();
    const std::string segment = m_text.substr(at, end - at);
    char* buffer = FmtBuf();
    int written = std::snprintf(buffer, 8192, segment.c_str(), value);
    if (written < 0)
        return;
    if (written >= 8192)
        written = 8191;
    m_text.replace(at, segment.size(), buffer, size_t(written));
    m_scanPosition = int(at) + written - 1;
}

format& format::Arg(int32_t value)
{
    if (m_positional)
        FillPositional(std::to_string(value).c_str());
    else
        FillPrintf(value);
    return *this;
}

format& format::Arg(uint32_t value) { return Arg(int32_t(value)); }
format& format::Arg(int64_t value) { return Arg(int32_t(value)); }
format& format::Arg(uint64_t value) { return Arg(int32_t(value)); }

format& format::Arg(double value)
{
    if (m_positional) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", value);
        FillPositional(text);
    } else {
        FillPrintf(value);
    }
    return *this;
}

format& format::Arg(const char* value)
{
    if (!value)
        value = "";
    if (m_positional)
        FillPositional(value);
    else
        FillPrintf(value);
    return *this;
}

} // namespace Core
