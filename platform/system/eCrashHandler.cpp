/*
 * Turns a fatal signal into a text report and ends the process. InstallCrashHandler registers
 * OnCrash, which fills an eCrashRecord from the signal context, has DescribeCrash format it into
 * g_report, lets the appender add its part, writes the result to descriptor 2 and, unless
 * headless, shows it in a box. Each append step takes the current length and returns the new one,
 * so the steps chain over one bounded buffer. The handler reads the appender and window hider from
 * globals, so both must be set before a fault to have any effect.
 */
#include "platform/system/eCrashHandler.h"

#include "platform/system/eDesktop.h"

#include <SDL.h>

#include <cfenv>
#include <csignal>
#include <cstring>
#include <ucontext.h>
#include <unistd.h>

namespace Platform {

namespace {
struct eCodeName
{
    uint32_t code;
    const char* name;
};

// Holds more codes than CodeOfSignal returns: a stack overflow, for example, arrives as SIGSEGV
// and is named an access violation.
const eCodeName g_names[] = {
    {0x80000001u, "EXCEPTION_GUARD_PAGE"},
    {0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003u, "EXCEPTION_BREAKPOINT"},
    {0x80000004u, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005u, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006u, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000008u, "EXCEPTION_INVALID_HANDLE"},
    {0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091u, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092u, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FDu, "EXCEPTION_STACK_OVERFLOW"},
};

// The position here is also the index into g_previousActions, so installing and restoring must
// walk the same order.
const int g_crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
const int kSignalCount = int(sizeof g_crashSignals / sizeof g_crashSignals[0]);

CrashAppender g_appender = nullptr;
void (*g_hideWindow)() = nullptr;
bool g_installed = false;
struct sigaction g_previousActions[kSignalCount];
// After a stack overflow the faulting stack has no room left for a handler, so OnCrash runs on
// this one.
alignas(16) char g_alternateStack[64 * 1024];
char g_report[16384];

// Collects digits from the lowest up, pads to at least eight, then reverses them: 0x1f gives
// "0000001f". A 64-bit value needs at most 16 digits, which with the terminator fills the 17
// bytes.
size_t AppendHex(char* text, size_t length, size_t capacity, uint64_t value)
{
    char digits[17];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (count < 8)
        digits[count++] = '0';
    char ordered[17];
    for (int i = 0; i < count; ++i)
        ordered[i] = digits[count - 1 - i];
    ordered[count] = 0;
    return AppendText(text, length, capacity, ordered);
}

size_t AppendSigned(char* text, size_t length, size_t capacity, int32_t value)
{
    char digits[16];
    int count = 0;
    // Widened before negation because the magnitude of the lowest int32_t, 2147483648, does not
    // fit in 32 bits.
    int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        digits[count++] = '-';
    char ordered[16];
    for (int i = 0; i < count; ++i)
        ordered[i] = digits[count - 1 - i];
    ordered[count] = 0;
    return AppendText(text, length, capacity, ordered);
}

// Signals without a counterpart, such as SIGABRT, return their own number; CrashCodeName has no
// entry for it, so the report shows it in decimal, 6 for SIGABRT on Linux.
uint32_t CodeOfSignal(const siginfo_t* info)
{
    switch (info->si_signo) {
    case SIGSEGV: return 0xC0000005u;
    case SIGBUS: return info->si_code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGILL:
        return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGTRAP: return 0x80000003u;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTSUB: return 0xC000008Cu;
        default: return 0xC0000090u;
        }
    default: return uint32_t(info->si_signo);
    }
}

// Uses _exit because exit would run atexit handlers and static destructors, which is not allowed
// inside a signal handler.
void OnBoxTimeout(int)
{
    _exit(1);
}

void OnCrash(int number, siginfo_t* info, void* context)
{
    eCrashRecord record;
    record.code = CodeOfSignal(info);
#if defined(__x86_64__)
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    const greg_t* regs = uc->uc_mcontext.gregs;
    record.address = uint64_t(regs[REG_RIP]);
    // Must match the order of the labels in DescribeCrash, which pairs them with the registers by
    // index.
    const int order[8] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RSP, REG_RBP};
    for (int i = 0; i < 8; ++i)
        record.registers[i] = uint64_t(regs[order[i]]);
    // A signal sent by a process (kill, tgkill, sigqueue) carries the sender
    // in si_addr's place, not a faulting address.
    if (number == SIGSEGV && info->si_code > 0) {
        record.hasAccess = true;
        // Bit 1 of the x86 page-fault error code is set when the access was a write.
        record.write = (regs[REG_ERR] & 2) != 0;
        record.accessAddress = uint64_t(reinterpret_cast<uintptr_t>(info->si_addr));
    }
#else
    (void)context;
    record.address = uint64_t(reinterpret_cast<uintptr_t>(info->si_addr));
#endif
    size_t length = AppendText(g_report, 0, sizeof g_report, "Program will be terminated.\n");
    length = DescribeCrash(record, g_report, length, sizeof g_report);
    length = AppendText(g_report, length, sizeof g_report, "\n");
    // The appender continues at length and must return the new length, since the writes below send
    // exactly that many bytes.
    if (g_appender)
        length = g_appender(g_report, length, sizeof g_report);
    if (record.code == 0xC000008Eu || record.code == 0xC0000090u)
        feclearexcept(FE_ALL_EXCEPT);
    (void)!write(2, g_report, length);
    (void)!write(2, "\n", 1);
    if (!IsHeadless()) {
        // The box is not signal-safe; should it hang, the alarm still ends the process.
        signal(SIGALRM, &OnBoxTimeout);
        // The box blocks until it is dismissed, so this also limits how long it can be read: 30
        // seconds.
        alarm(30);
        if (g_hideWindow)
            g_hideWindow();
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", g_report, nullptr);
    }
    _exit(1);
}
} // namespace

// Stops one byte short of capacity to keep room for the terminator, cutting longer text silently.
// With a nonzero capacity, length must already be below it, as the terminator is written even when
// add is null or empty.
size_t AppendText(char* text, size_t length, size_t capacity, const char* add)
{
    if (capacity == 0)
        return 0;
    while (add && *add && length + 1 < capacity)
        text[length++] = *add++;
    text[length] = 0;
    return length;
}

void SetCrashWindowHider(void (*hide)())
{
    g_hideWindow = hide;
}

const char* CrashCodeName(uint32_t code)
{
    for (const eCodeName& entry : g_names) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

// An unnamed code is printed as a signed decimal. The access part appears only for an access
// violation whose record has hasAccess set, so a SIGSEGV sent by kill gets none.
size_t DescribeCrash(const eCrashRecord& record, char* text, size_t length, size_t capacity)
{
    length = AppendText(text, length, capacity, "eip=");
    length = AppendHex(text, length, capacity, record.address);
    length = AppendText(text, length, capacity, "\t ");
    if (const char* name = CrashCodeName(record.code))
        length = AppendText(text, length, capacity, name);
    else
        length = AppendSigned(text, length, capacity, int32_t(record.code));
    if (record.code == 0xC0000005u && record.hasAccess) {
        length = AppendText(text, length, capacity, record.write ? "\t write at 0x" : "\t read at 0x");
        length = AppendHex(text, length, capacity, record.accessAddress);
    }
    static const char* const labels[8] = {"\neax=", "\t ebx=", "\t ecx=", "\t edx=",
                                          "\nesi=", "\t edi=", "\t esp=", "\t ebp="};
    for (int i = 0; i < 8; ++i) {
        length = AppendText(text, length, capacity, labels[i]);
        length = AppendHex(text, length, capacity, record.registers[i]);
    }
    return length;
}

CrashAppender InstallCrashHandler(CrashAppender appender)
{
    const CrashAppender previous = g_appender;
    g_appender = appender;
    // A repeated call changes only the appender. Registering again would save OnCrash itself as
    // the previous action, and RestoreCrashHandler could then never bring back the original ones.
    if (g_installed)
        return previous;
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    // The alternate stack applies to the calling thread only; the signal actions below apply to
    // the whole process.
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_sigaction = &OnCrash;
    sigemptyset(&action.sa_mask);
    // A second fault inside the handler ends the process by the default action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(g_crashSignals[i], &action, &g_previousActions[i]);
    g_installed = true;
    return previous;
}

// Undoes nested installs in reverse order. If A and then B were installed, restoring A swaps only
// the appender and leaves the signals hooked; restoring null afterwards puts the saved actions
// back and lets a later install register again.
void RestoreCrashHandler(CrashAppender previous)
{
    g_appender = previous;
    if (previous || !g_installed)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(g_crashSignals[i], &g_previousActions[i], nullptr);
    g_installed = false;
}

} // namespace Platform
