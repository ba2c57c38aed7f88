// The message formatter of every error and log text.
//
// A text holding "%1%" is filled positionally ("%1%", "%2%", ... each replaced
// wherever it occurs); any other text is filled printf-like, one directive per
// argument. Directives or placeholders without an argument stay as written,
// "%%" pairs are never collapsed, and text that came from an argument is never
// read as a directive. A printf directive that does not fit its argument's
// kind (or uses '*', "%n" or an unknown conversion) is left as literal text;
// a result longer than the per-thread scratch buffer is formatted in full on
// the heap, never past the buffer. Integer arguments of 32 bits print their
// 32-bit pattern as signed decimal; 64-bit ones keep all their bits.
// Not thread-shared: a formatter lives for one message on one thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace Core {

class format
{
public:
    format(const char* text);
    format(const std::string& text);

    const std::string& str() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    operator const std::string&() const& { return m_text; }
    // A finished temporary hands its text over instead of copying it.
    operator std::string() && { return std::move(m_text); }
    operator const char*() const { return m_text.c_str(); }

    format& Arg(int32_t value);
    format& Arg(uint32_t value);
    format& Arg(int64_t value);
    format& Arg(uint64_t value);
    format& Arg(double value);
    format& Arg(const char* value);
    format& Arg(const std::string& value) { return Arg(value.c_str()); }

    static constexpr int kFmtBufSize = 8192;

protected:
    // The calling thread's 8192-byte scratch buffer.
    static char* FmtBuf();

private:
    enum class Kind { Int32, Int64, UInt64, Double, Text };
    union Value
    {
        int32_t i32;
        int64_t i64;
        uint64_t u64;
        double d;
        const char* s;
    };
    void FillPositional(const char* text);
    void FillPrintf(Kind kind, Value value);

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
// Chaining on a temporary: format("...") % a % b stays a temporary.
template <class T> format&& operator%(format&& f, const T& v)
{
    f % v;
    return std::move(f);
}

} // namespace Core
