// How the calling thread answers bad input while a console or script line
// runs: the line runner makes it that line's error (eLineError is thrown for
// it to catch and report) and a data reader puts the fatal error back for the
// files it reads, whoever opened them. Outside any scope bad input is fatal.
// Scopes nest and restore what they found; the mode is the calling thread's.
#pragma once

#include <stdexcept>

namespace Core {

class eLineErrorScope
{
public:
    enum eMode { Fatal, LineError };
    explicit eLineErrorScope(eMode mode);
    ~eLineErrorScope();
    eLineErrorScope(const eLineErrorScope&) = delete;
    eLineErrorScope& operator=(const eLineErrorScope&) = delete;

private:
    eMode m_previous;
};

struct eLineError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Whether the innermost scope of the calling thread makes bad input a line error.
bool LineErrorsThrown();

} // namespace Core
