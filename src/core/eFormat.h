// The message formatter of every error and log text.
//
// A text holding "%1%" is filled positionally ("%1%", "%2%", ... each replaced
// wherever it occurs); any other text is filled printf-like, one directive per
// argument. Directives or placeholders without an argument stay as written.
// Not thread-shared: a formatter lives for one message on one thread.
#pragma once

#include <cstdint>
#include <string>

namespace Core {

class format
{
public:
    format(const char* text);
    format(const std::string& text);

    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    operator const std::string&() const { return m_text; }
    operator const char*() const { return m_text.c_str(); }

    format& Arg(int32_t value);
    format& Arg(uint32_t value);
    format& Arg(int64_t value);
    format& Arg(uint64_t value);
    format& Arg(double value);
    format& Arg(const char* value);
    format& Arg(const std::string& value) { return Arg(value.c_str()); }

protected:
    static char* FmtBuf();

private:
    void FillPositional(const char* text);
    template <class T> void FillPrintf(T value);

    std::string m_text;
    bool m_positional = false;
    int m_argumentCounter = 0;
    int m_scanPosition = -1;
};

inline format& operator%(format& f, int v) { return f.Arg(int32_t(v)); }
inline format& operator%(format& f, unsigned v) { return f.Arg(uint32_t(v)); }
inline format& operator%(format& f, long v) { return f.Arg(int64_t(v)); }
inline format& operator%(format& f, unsigned long v) { return f.Arg(uint64_t(v)); }
inline format& operator%(format& f, long long v) { return f.Arg(int64_t(v)); }
inline format& operator%(format& f, unsigned long long v) { return f.Arg(uint64_t(v)); }
inline format& operator%(format& f, float v) { return f.Arg(double(v)); }
inline format& operator%(format& f, double v) { return f.Arg(v); }
inline format& operator%(format& f, const char* v) { return f.Arg(v); }
inline format& operator%(format& f, const std::string& v) { return f.Arg(v); }
// Chaining on a temporary: format("...") % a % b.
template <class T> format& operator%(format&& f, const T& v) { return f % v; }

} // namespace Core
