// The crash handler: what is left when no code anticipated a fault.
//
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT end in one report:
// "Program will be terminated.", the fault described with the exception name
// and the registers, then whatever the installed appender adds (the engine
// adds the debug stack and the version lines). The report goes to stderr and,
// on a display, to a message box; the process ends with exit code 1. The
// report is built in a fixed buffer with no allocation (async-signal-safe
// except the box, which has a time limit).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform {

// One fault, with the Windows-style exception code the report names.
struct eCrashRecord
{
    uint32_t code = 0;
    uint64_t address = 0;        // instruction address
    bool hasAccess = false;      // access violation with its two parameters
    bool write = false;
    uint64_t accessAddress = 0;
    uint64_t registers[8] = {};  // ax, bx, cx, dx, si, di, sp, bp
};

// The name of a code of the exception table, or null.
const char* CrashCodeName(uint32_t code);

// Appends the description of one record to text (bounded by capacity,
// always terminated); returns the new length.
size_t DescribeCrash(const eCrashRecord& record, char* text, size_t length, size_t capacity);

// Appends text; called inside the handler, so it must not allocate.
using CrashAppender = size_t (*)(char* text, size_t length, size_t capacity);

// Installs the handler; returns the appender it replaces (the previous filter).
CrashAppender InstallCrashHandler(CrashAppender appender);
// Puts back the given appender; with null, the default signal actions return.
void RestoreCrashHandler(CrashAppender previous);

// Hides the main window before the report's box (set by the window layer).
void SetCrashWindowHider(void (*hide)());

// Bounded, allocation-free text helpers for appenders.
size_t AppendText(char* text, size_t length, size_t capacity, const char* add);

} // namespace Platform
