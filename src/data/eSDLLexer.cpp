#include "data/eSDLLexer.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLKeywordTable.h"
#include "data/eSDLText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace SDL {

int32_t ParseInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        uint32_t v = 0;
        for (i += 2; i < text.size(); ++i) {
            char c = text[i];
            uint32_t d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            v = (v << 4) | d;
        }
        return int32_t(v);
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10u + uint32_t(text[i] - '0');
    return int32_t(negative ? 0u - v : v);
}

bool IntegerInRange(std::string_view text, int64_t low, int64_t high, int64_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // The magnitude, refused before it passes 2^63 so that it cannot wrap.
    constexpr uint64_t kBeyond = uint64_t(1) << 63;
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        if (magnitude > (kBeyond - digit) / 10u)
            return false;
        magnitude = magnitude * 10u + digit;
    }
    if (negative) {
        if (magnitude == kBeyond)
            value = INT64_MIN;
        else
            value = -int64_t(magnitude);
    } else {
        if (magnitude == kBeyond)
            return false;
        value = int64_t(magnitude);
    }
    return value >= low && value <= high;
}

} // namespace SDL

namespace {

uint64_t NextSerial()
{
    thread_local uint64_t serial = 0;
    return ++serial;
}

struct eSpareRoom
{
    static constexpr size_t kLargestKept = size_t(64) << 10;
    std::string text, name;
    void* lexer = nullptr;
    ~eSpareRoom();
};
thread_local eSpareRoom t_spare;
// Set as the thread's room goes at its exit: a lexer that outlives it frees its own.
thread_local bool t_spareGone = false;

eSpareRoom::~eSpareRoom()
{
    t_spareGone = true;
    ::operator delete(lexer);
    lexer = nullptr;
}

// The string's room goes to the spare when it is more than the spare has.
void KeepRoom(std::string& used, std::string& spare)
{
    if (used.capacity() > spare.capacity() && used.capacity() <= eSpareRoom::kLargestKept) {
        used.clear();
        spare = std::move(used);
    }
}

std::string TakeRoom(std::string& spare)
{
    if (t_spareGone)
        return std::string();
    std::string room = std::move(spare);
    spare.clear();
    return room;
}

// Character classes of the lexical grammar, one bit each: a token's bytes are
// passed as runs of one class.
enum : uint8_t {
    cNumberTail = 1, // what may go on a number after its digits: '.', 'e', 'E' ('x' after a lone '0')
    cWord = 2,      // letters, '_' and bytes from 0xC0: an identifier's first byte
    cDigit = 4,
    cHex = 8,       // digits and a-f, A-F
    cTag = 16,      // a block tag's bytes after '{#': '#', '-', '+', letters, digits
    cExponent = 32, // an exponent's bytes: '-', '+', digits
    cStringStop = 64, // ends a run of plain string bytes: '"', '\\', line ends, zero
    cExponentMark = 128, // 'e', 'E'
};

// What the first byte of a token starts.
enum Start : uint8_t { sInvalid, sEnd, sWord, sDigit, sSign, sOperator, sString, sComment, sBlock,
                       sBlockEnd, sOpen, sClose, sLineFeed, sBlank };

constexpr bool IsLetter(unsigned b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b >= 0xC0;
}

constexpr std::array<uint8_t, 256> BuildClasses()
{
    std::array<uint8_t, 256> classes{};
    for (unsigned b = 0; b < 256; ++b) {
        const bool digit = b >= '0' && b <= '9';
        uint8_t c = 0;
        if (IsLetter(b))
            c |= cWord | cTag;
        if (digit)
            c |= cDigit | cHex | cTag | cExponent;
        if ((b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'))
            c |= cHex;
        if (b == '#' || b == '-' || b == '+')
            c |= cTag;
        if (b == '-' || b == '+')
            c |= cExponent;
        if (b == '"' || b == '\\' || b == '\n' || b == '\r' || b == 0)
            c |= cStringStop;
        if (b == 'e' || b == 'E')
            c |= cExponentMark | cNumberTail;
        if (b == '.' || b == 'x')
            c |= cNumberTail;
        classes[b] = c;
    }
    return classes;
}

constexpr std::array<uint8_t, 256> BuildStarts()
{
    std::array<uint8_t, 256> starts{};
    for (unsigned b = 0; b < 256; ++b) {
        Start s = sInvalid;
        if (b == ' ' || b == '\t' || b == '\r' || b == '=')
            s = sBlank;
        else if (IsLetter(b) || b == '%')
            s = sWord;
        else if (b >= '0' && b <= '9')
            s = sDigit;
        else if (b == '-' || b == '+')
            s = sSign;
        else if (b == '*' || b == '/')
            s = sOperator;
        else if (b == '"')
            s = sString;
        else if (b == ';')
            s = sComment;
        else if (b == '{')
            s = sBlock;
        else if (b == '}')
            s = sBlockEnd;
        else if (b == '(')
            s = sOpen;
        else if (b == ')')
            s = sClose;
        else if (b == 0)
            s = sEnd;
        else if (b == '\n')
            s = sLineFeed;
        starts[b] = s;
    }
    return starts;
}

// One table for both, so the scan holds one address for them.
constexpr std::array<uint8_t, 256> BuildHexValues()
{
    std::array<uint8_t, 256> values{};
    for (unsigned b = 0; b < 256; ++b)
        values[b] = uint8_t(b >= '0' && b <= '9' ? b - '0' : b >= 'a' && b <= 'f' ? b - 'a' + 10
                                                          : b >= 'A' && b <= 'F' ? b - 'A' + 10 : 0);
    return values;
}

// One table for all, so the scan holds one address for them.
struct eByteTables
{
    std::array<uint8_t, 256> classes;
    std::array<uint8_t, 256> starts;
    std::array<uint8_t, 256> hexValues;
};
constexpr eByteTables kBytes{BuildClasses(), BuildStarts(), BuildHexValues()};

[[gnu::always_inline]] inline bool IsClass(const char* p, uint8_t cls)
{
    return (kBytes.classes[static_cast<unsigned char>(*p)] & cls) != 0;
}

// Hides where p points from the compiler, so that a byte is read again
// instead of being kept in a register through a loop.
[[gnu::always_inline]] inline void Opaque(const char*& p)
{
    asm("" : "+r"(p));
}

// Passes a run of decimal digits, adding them to digits (wrapping as the
// number's text is read). The byte it stops at is read again by the caller.
[[gnu::always_inline]] inline const char* PassDigits(const char* p, uint64_t& digits)
{
    for (unsigned d; (d = unsigned(static_cast<unsigned char>(*p)) - '0') < 10; ++p)
        digits = digits * 10u + d;
    Opaque(p);
    return p;
}

// A number text beyond double range: infinity (signed as the text) when its
// magnitude is large, else zero, as the C library reads it.
double OutOfRange(const char* first, const char* end)
{
    const char* p = first;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Decimal exponent of the first non-zero digit of the mantissa.
    long magnitude = 0;
    bool seen = false, point = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
        } else if (!seen && *p != '0') {
            seen = true;
            magnitude = point ? magnitude - 1 : 0;
        } else if (!seen && point) {
            --magnitude;
        } else if (seen && !point) {
            ++magnitude;
        }
    }
    long exponent = 0;
    if (p < end) {
        bool negativeExponent = false;
        for (++p; p < end && (*p == '+' || *p == '-'); ++p)
            negativeExponent = *p == '-';
        for (; p < end && *p >= '0' && *p <= '9' && exponent < 100000; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    if (seen && magnitude + exponent > 0)
        return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
}

// A decimal of at most 15 digits and no exponent is the quotient of two
// doubles held exactly (its digits, and a power of ten up to 10^22), and one
// correctly rounded division gives what the C library's reading gives.
constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Mantissas below this have at most 15 significant digits.
constexpr uint64_t kShortMantissa = 1000000000000000ull;

bool ReadShortDecimal(const char* p, const char* end, double& number)
{
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + uint64_t(*p - '0');
            if (digits && ++count > 15)
                return false;
            if (fraction >= 0)
                ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (fraction > 22)
        return false;
    number = double(digits) / kPowers[fraction < 0 ? 0 : fraction];
    if (negative)
        number = -number;
    return true;
}
} // namespace


eSDLLexer::eSDLLexer(std::string name, std::string source, const eSDLKeywordStack& keywords,
                     const eSDLArguments& arguments)
    : m_isFile(!name.empty()), m_source(std::move(source)), m_keywords(keywords), m_name(std::move(name)),
      m_serial(NextSerial())
{
    m_table = &SDL::Keywords::g_noTable;
    m_source.push_back('\0');
    SubstituteArguments(arguments);
    Core::eDebugStack::Get()->PushFile(this);
}

eSDLLexer::eSDLLexer(std::shared_ptr<const std::string> text, const eSDLKeywordStack& keywords)
    : m_shared(std::move(text)), m_keywords(keywords), m_serial(NextSerial())
{
    m_table = &SDL::Keywords::g_noTable;
    // A string's bytes end in its terminator: the scan stops there as on the
    // terminator of a text of its own.
    m_begin = m_shared->data();
    m_end = m_begin + m_shared->size() + 1;
    m_cursor = m_begin;
    Core::eDebugStack::Get()->PushFile(this);
}

eSDLLexer::eSDLLexer(const eSDLDefine& define, const eSDLKeywordStack& keywords, const eSDLArguments& arguments)
    : m_isFile(false), m_source(define.body), m_keywords(keywords),
      m_name(SDL::NormalisePath((Core::format("define '%1%'") % define.name).str())), m_serial(NextSerial())
{
    m_table = &SDL::Keywords::g_noTable;
    m_source.push_back('\0');
    SubstituteArguments(arguments);
    Core::eDebugStack::Get()->PushFile(this);
}

eSDLLexer::~eSDLLexer()
{
    if (m_framed)
        Core::eDebugStack::Get()->Pop();
    if (!t_spareGone) {
        KeepRoom(m_source, t_spare.text);
        KeepRoom(m_name, t_spare.name);
    }
}

void eSDLLexer::Close(Core::eDebugStack& stack)
{
    if (m_framed)
        stack.Pop();
    m_framed = false;
}

void eSDLLexer::Reopen(Core::eDebugStack& stack, const std::string& name, std::string source)
{
    Close(stack);
    m_kind = SDL::kEnd;
    m_text.SetView(nullptr, 0);
    m_real = 0.0f;
    m_value = 0;
    m_line = 1;
    m_saved.kind = 0;
    m_saved.value = 0;
    m_saved.cursor = nullptr;
    m_saved.real = 0.0f;
    m_saved.line = 1;
    m_saved.span = nullptr;
    m_saved.spanLength = 0;
    m_saved.copy.clear();
    m_pushBack.kind = 0;
    m_pushBack.text.clear();
    m_pushBack.real = 0.0f;
    m_pushBack.value = 0;
    m_pushBack.line = 1;
    m_pushBack.cursor = nullptr;
    std::memset(m_numbers, 0, sizeof m_numbers);
    m_table = &SDL::Keywords::g_noTable;
    m_untaggedBlock = kUntaggedBlock;
    m_escape = false;
    m_isFile = !name.empty();
    m_shared.reset();
    m_name.assign(name);
    m_source = std::move(source);
    m_source.push_back('\0');
    m_growth = 0;
    m_cursor = m_begin = m_source.data();
    m_end = m_source.data() + m_source.size();
    m_serial = NextSerial();
    stack.PushFile(this);
    m_framed = true;
}

void* eSDLLexer::operator new(size_t size)
{
    if (size == sizeof(eSDLLexer) && !t_spareGone && t_spare.lexer) {
        void* room = t_spare.lexer;
        t_spare.lexer = nullptr;
        return room;
    }
    return ::operator new(size);
}

void eSDLLexer::operator delete(void* room, size_t size)
{
    if (size == sizeof(eSDLLexer) && !t_spareGone && !t_spare.lexer) {
        t_spare.lexer = room;
        return;
    }
    ::operator delete(room);
}

std::string eSDLLexer::SpareText()
{
    return TakeRoom(t_spare.text);
}

std::string eSDLLexer::SpareName()
{
    return TakeRoom(t_spare.name);
}

// ---- reading tokens --------------------------------------------------------

// Run once per token, from Advance alone: kept in its body.
[[gnu::always_inline]] inline void eSDLLexer::SaveFields()
{
    m_saved.kind = m_kind;
    m_saved.real = m_real;
    m_saved.value = m_value;
    m_saved.line = m_line;
    m_saved.cursor = m_cursor;
}

[[gnu::always_inline]] inline void eSDLLexer::SetText(const char* first, size_t length)
{
    m_text.SetView(first, length);
}

void eSDLLexer::RestoreSavedText()
{
    if (m_saved.span) {
        SetText(m_saved.span, m_saved.spanLength);
    } else {
        m_text = m_saved.copy;
    }
}

// Passes a comment from its ';' to its line end; false when the text ends in it.
[[gnu::always_inline]] inline bool eSDLLexer::SkipComment(const char*& p, int32_t& lines)
{
    for (++p;; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r') {
            lines += c == '\n' ? 1 : 0;
            ++p;
            return true;
        }
        if (c == 0)
            return false;
    }
}

namespace {

// The entry of a name of 1 to 16 bytes by its chunks as written, or null. A
// name holds no zero byte: its chunks, zero above its end, tell its length,
// and no name's first chunk is zero (a free entry's is).
[[gnu::always_inline]] inline const SDL::Keywords::eEntry* FindWritten(const SDL::Keywords::eTable& table,
                                                                        uint64_t first, uint64_t second)
{
    const SDL::Keywords::eEntry* entries = table.entries.data();
    for (size_t i = SDL::Keywords::Slot({first, second}, table);; i = (i + 1) & table.mask) {
        const SDL::Keywords::eEntry& entry = entries[i];
        if (entry.first == first) {
            if (entry.second == second)
                return &entry;
        } else if (entry.first == 0) {
            return nullptr;
        }
    }
}

} // namespace

// The keyword lookup of an identifier. The common case, a name in lower case
// found in the table this lexer last used, is decided here; everything else
// (a renewed table, a long name or one near the end of the text, capitals to
// fold) goes through KeywordSlowly.
[[gnu::noinline, gnu::aligned(64)]] eSDLLexer::eAdvance eSDLLexer::FindKeyword(const eSDLKeyword* list, const char* first,
                                                              size_t length)
{
    using namespace SDL::Keywords;
    const eTable& table = *m_table;
    // Both tests joined in one word: one branch.
    const uint64_t renewed = (reinterpret_cast<uintptr_t>(table.list) ^ reinterpret_cast<uintptr_t>(list)) |
                             (table.generation ^ g_generation.load(std::memory_order_relaxed));
    if (renewed != 0)
        return KeywordSlowly(first, length);
    eKey key;
    const eEntry* entry;
    // Names of up to eight bytes, the most, have no second chunk to load.
    if (length <= 8 && m_end - first >= 8) [[likely]] {
        key = {Core::LoadWord(first) & kLowBytes[length], 0};
        entry = FindWritten(table, key.first, 0);
    } else if (length <= kLongestHashed && m_end - first >= 16) {
        key = PaddedChunks(first, length);
        entry = FindWritten(table, key.first, key.second);
    } else {
        return KeywordSlowly(first, length);
    }
    if (entry) {
        m_kind = SDL::kKeyword;
        m_value = entry->id;
        return kPlain;
    }
    // Not there as written; with capitals it may be there folded.
    const eKey folded = Folded(key);
    if (folded.first != key.first || folded.second != key.second)
        return KeywordSlowly(first, length);
    return kPlain;
}

[[gnu::noinline]] eSDLLexer::eAdvance eSDLLexer::KeywordSlowly(const char* first, size_t length)
{
    using namespace SDL::Keywords;
    const eSDLKeyword* list = m_keywords.Top();
    int32_t id;
    if (length > kLongestHashed) {
        id = Walk(list, first, length);
    } else {
        // The table is the thread's: another lexer may have renewed it for
        // another list since this one last used it.
        const uint64_t generation = g_generation.load(std::memory_order_relaxed);
        const eTable* table = m_table;
        if (table->list != list || table->generation != generation)
            m_table = table = &TableOf(list, generation);
        id = Find(*table, m_end - first >= 16 ? PaddedChunks(first, length) : Chunks(first, length), length);
    }
    if (id != 0) {
        m_kind = SDL::kKeyword;
        m_value = id;
    }
    return kPlain;
}

// The scan's loops are a few bytes each: where the function starts decides
// how they lie in the fetch blocks, and an unlucky start cost a tenth of its
// time. Its start stays the same whatever code precedes it.
[[gnu::aligned(64)]] eSDLLexer::eAdvance eSDLLexer::Advance()
{
    SaveFields();
    // The text stays where it is read from unless a reader changed it.
    if (!m_text.IsView())
        return AdvanceSavingText();
    m_saved.span = m_text.Span();
    m_saved.spanLength = m_text.SpanLength();
    return Scan();
}

[[gnu::noinline]] eSDLLexer::eAdvance eSDLLexer::AdvanceSavingText()
{
    if (m_text.InSpan()) {
        m_saved.span = m_text.Span();
        m_saved.spanLength = m_text.SpanLength();
    } else {
        m_saved.span = nullptr;
        m_saved.copy.assign(m_text.view());
    }
    const eAdvance next = Scan();
    // A token read sets its view; at the end the text stays as it was.
    if (m_kind != SDL::kEnd)
        m_text.MarkViewed();
    return next;
}

[[gnu::always_inline]] inline eSDLLexer::eAdvance eSDLLexer::Scan()
{
    const char* p = m_cursor;
    int32_t lines = m_line; // in a register while the bytes are read
    // The text ended, inside a token or before one: the partial token is
    // dropped and the text stays as it was.
    auto ended = [&] {
        m_cursor = p;
        m_line = lines;
        m_kind = SDL::kEnd;
        return kForReader;
    };
    auto accept = [&](int32_t tokenKind, const char* first, size_t length) {
        m_cursor = p;
        m_line = lines;
        m_kind = tokenKind;
        // Viewed already, or marked so by AdvanceSavingText after the scan.
        m_text.MoveView(first, length);
        return kPlain;
    };
    for (;;) {
        // One look-up tells a blank from what the next token starts. The
        // test comes before the loop, so a blank costs one turn of it.
        uint8_t start = kBytes.starts[static_cast<unsigned char>(*p)];
        if (start == sBlank) {
            do
                start = kBytes.starts[static_cast<unsigned char>(*++p)];
            while (start == sBlank);
        }
        // Paths that need the byte read it again: kept in the loop, it
        // costs two copies a byte.
        Opaque(p);
        const char* const first = p;
        // Names and block ends and starts, the most common starts of a set
        // file, are told first; the rest go through the compare tree.
        if (start == sWord) {
            // Unrolled: a short name ends at a jump out, not after a jump
            // back for each byte.
#pragma GCC unroll 4
            do
                ++p;
            while (IsClass(p, cWord | cDigit));
            accept(SDL::kIdentifier, first, size_t(p - first));
            if (const eSDLKeyword* list = m_keywords.Top())
                return FindKeyword(list, first, size_t(p - first));
            return kPlain;
        }
        if (start == sBlockEnd) {
            ++p;
            return accept(SDL::kBlockEnd, p, 0);
        }
        if (start == sBlock) {
            ++p;
            if (*p != '#') {
                accept(SDL::kBlockStart, p, 0);
                return m_untaggedBlock;
            }
            // The tag's first '#' is not part of its text.
            ++p;
            while (IsClass(p, cTag))
                ++p;
            accept(SDL::kBlockStart, first + 2, size_t(p - first - 2));
            return kForReader;
        }
        switch (start) {
        case sLineFeed:
            ++lines;
            ++p;
            continue;
        case sEnd:
            return ended();
        case sComment:
            if (!SkipComment(p, lines))
                return ended();
            continue;
        case sOpen:
            ++p;
            accept(SDL::kControlStart, p, 0);
            return kForReader;
        case sClose:
            ++p;
            accept(SDL::kControlEnd, p, 0);
            return kForReader;
        case sOperator:
            ++p;
            return accept(SDL::kOperator, first, 1);
        case sString: {
            const char* const start = ++p;
            m_escape = false;
            for (;;) {
                // Most bytes of a string are plain: the loop is laid out
                // for going on, four bytes a turn.
                while (__builtin_expect(!IsClass(p, cStringStop), 1) && !IsClass(++p, cStringStop) &&
                       !IsClass(++p, cStringStop) && !IsClass(++p, cStringStop))
                    ++p;
                const char c = *p;
                if (c == '"') {
                    ++p;
                    accept(SDL::kString, start, size_t(p - 1 - start));
                    return m_escape ? kForReader : kPlain;
                }
                if (c == '\\') {
                    // The escaped byte is kept whatever it is, a line end too.
                    m_escape = true;
                    ++p;
                    if (*p == 0)
                        return ended();
                    lines += *p++ == '\n' ? 1 : 0;
                    continue;
                }
                if (c == 0)
                    return ended();
                // A line end inside a string: what was read is an invalid token.
                return accept(SDL::kInvalid, start, size_t(p - start));
            }
        }
        case sInvalid:
            return accept(SDL::kInvalid, p, 0);
        case sDigit:
        case sSign:
            break;
        case sWord:
        case sBlockEnd:
        case sBlock:
        default:
            __builtin_unreachable();
        }
        // Numbers. A lone sign is an operator; a lone leading '0' may start
        // a hexadecimal number, and a real's exponent may not follow it.
        // Both are told after the digits, among the bytes that may go on a
        // number, so a plain integer takes one test after its digits.
        bool negative = false;
        uint64_t digits = 0;
        const char* digitsFrom = first;
        if (start != sDigit) {
            negative = *p++ == '-';
            digitsFrom = p;
            if (!IsClass(p, cDigit))
                return accept(SDL::kOperator, first, 1);
        }
        p = PassDigits(p, digits);
        // Wraps at 32 bits, as the number's text is read.
        auto integer = [&] {
            accept(SDL::kInteger, first, size_t(p - first));
            const uint32_t low = uint32_t(digits);
            m_value = int32_t(negative ? 0u - low : low);
            // "-0" is how a negative zero real is written: it reads back
            // with its sign, so a loaded value saves as it was saved.
            m_real = negative && m_value == 0 ? -0.0f : float(m_value);
            // Ten characters or more may not fit the 32-bit value: a number
            // read as a float (and control-block arithmetic) takes the number
            // as written.
            if (p - first >= 10)
                return ConvertLongInteger(first, size_t(p - first));
            return kPlain;
        };
        if (!IsClass(p, cNumberTail))
            return integer();
        if (*p != '.') {
            // An unsigned lone '0' before 'x' is a hexadecimal prefix;
            // before 'e' or 'E' the '0' stands alone. An 'x' after any
            // other number ends it.
            const bool loneZero = p - first == 1 && *first == '0';
            if (loneZero && *p == 'x') {
                // Wraps at 32 bits; the 'x' alone stores nothing: "0x" reads as "0".
                uint32_t bits = 0;
                for (++p; IsClass(p, cHex); ++p)
                    bits = bits << 4 | kBytes.hexValues[static_cast<unsigned char>(*p)];
                accept(SDL::kInteger, first, p - first > 2 ? size_t(p - first) : 1);
                m_value = int32_t(bits);
                m_real = float(m_value);
                return SetDecimalText();
            }
            if (loneZero || *p == 'x')
                return integer();
        }
        if (*p == '.') {
            const char* const point = p++;
            p = PassDigits(p, digits);
            if (!IsClass(p, cExponentMark)) {
                const size_t length = size_t(p - first);
                accept(SDL::kReal, first, length);
                // Few digits and no exponent: the quotient of two doubles held
                // exactly, as in the general reading below.
                // (Eighteen digits neither wrap nor pass the largest power.)
                if ((p - digitsFrom - 1 <= 18) & (digits < kShortMantissa)) {
                    const double number = double(digits) / kPowers[p - point - 1];
                    SetRealNumber(negative ? -number : number);
                    return kPlain;
                }
                return ConvertReal(first, length);
            }
        }
        ++p;
        while (IsClass(p, cExponent))
            ++p;
        accept(SDL::kReal, first, size_t(p - first));
        return ConvertReal(first, size_t(p - first));
    }
}

[[gnu::noinline]] eSDLLexer::eAdvance eSDLLexer::ConvertLongInteger(const char* first, size_t length)
{
    m_real = float(std::strtod(std::string(first, length).c_str(), nullptr));
    return kPlain;
}

[[gnu::noinline]] eSDLLexer::eAdvance eSDLLexer::SetDecimalText()
{
    // A hexadecimal number's text is its value's decimal text. It goes to
    // the number buffer the push-back slot does not hold, so both tokens keep
    // their texts without a copy.
    char* buffer = m_numbers[m_saved.span == m_numbers[0] ? 1 : 0];
    const std::to_chars_result written = std::to_chars(buffer, buffer + kNumberText, m_value);
    SetText(buffer, size_t(written.ptr - buffer));
    return kPlain;
}

[[gnu::noinline]] eSDLLexer::eAdvance eSDLLexer::ConvertReal(const char* first, size_t length)
{
    // The C library's reading of a double, held as a float; from_chars
    // reads the same digits without a locale and takes no '+'.
    const char* const end = first + length;
    double number = 0.0;
    if (!ReadShortDecimal(first, end, number)) {
        const char* digits = first + (*first == '+' ? 1 : 0);
        const auto [stop, error] = std::from_chars(digits, end, number);
        // Out of double range from_chars leaves the number alone; the C
        // library gives infinity on overflow and zero on underflow.
        if (error == std::errc::result_out_of_range)
            number = OutOfRange(digits, stop);
    }
    SetRealNumber(number);
    return kPlain;
}

void eSDLLexer::SetRealNumber(double number)
{
    m_real = float(number);
    // Out of range (and NaN) gives the x86 "integer indefinite" value: the
    // truncating conversion's own answer there.
#if defined(__SSE__)
    m_value = _mm_cvttss_si32(_mm_set_ss(m_real));
#else
    if (!(m_real >= -2147483648.0f && m_real < 2147483648.0f))
        m_value = INT32_MIN;
    else
        m_value = int32_t(m_real);
#endif
}

bool eSDLLexer::WrittenHexadecimal(uint64_t& number) const
{
    // The token's digits end at the cursor, after "0x".
    if (m_kind != SDL::kInteger || !m_cursor || !Holds(m_cursor - 1))
        return false;
    const char* p = m_cursor;
    while (p > m_begin && IsClass(p - 1, cHex))
        --p;
    if (p - m_begin < 2 || p[-1] != 'x' || p[-2] != '0' || (p - 2 > m_begin && IsClass(p - 3, cWord | cDigit)))
        return false;
    number = 0;
    for (; p < m_cursor; ++p) {
        if (number >> 60) {
            number = UINT64_MAX;
            return true;
        }
        number = number << 4 | kBytes.hexValues[static_cast<unsigned char>(*p)];
    }
    return true;
}

void eSDLLexer::UngetToken()
{
    if (!m_saved.cursor)
        return;
    m_kind = m_saved.kind;
    // The emptied slot keeps the text taken back, as an exchange would.
    const char* span = m_text.Span();
    const size_t spanLength = m_text.SpanLength();
    const bool inSource = m_text.InSpan();
    std::string taken = inSource ? std::string() : std::string(m_text.view());
    RestoreSavedText();
    m_saved.span = inSource ? span : nullptr;
    m_saved.spanLength = spanLength;
    if (!inSource)
        m_saved.copy.swap(taken);
    m_real = m_saved.real;
    m_value = m_saved.value;
    m_line = m_saved.line;
    m_cursor = m_saved.cursor;
    m_saved.cursor = nullptr;
    m_saved.line = 1;
}

std::ostream& operator<<(std::ostream& out, const eSDLTokenText& text)
{
    return out << text.view();
}
void eSDLLexer::SetPushBack(const eSDLParserState& state)
{
    m_saved.kind = state.kind;
    m_saved.real = state.real;
    m_saved.value = state.value;
    m_saved.line = state.line;
    m_saved.cursor = state.cursor;
    m_saved.span = nullptr;
    m_saved.copy = state.text;
}

const eSDLParserState& eSDLLexer::PushBack() const
{
    m_pushBack.kind = m_saved.kind;
    m_pushBack.real = m_saved.real;
    m_pushBack.value = m_saved.value;
    m_pushBack.line = m_saved.line;
    m_pushBack.cursor = m_saved.cursor;
    if (m_saved.span)
        m_pushBack.text.assign(m_saved.span, m_saved.spanLength);
    else
        m_pushBack.text = m_saved.copy;
    return m_pushBack;
}

std::string eSDLLexer::ReadParenText()
{
    if (*m_cursor != '(')
        RaiseError("eSDLParser", __LINE__, "'(' required");
    const char* start = m_cursor + 1;
    const char* end = start;
    while (*end && *end != ')')
        ++end;
    if (*end != ')')
        RaiseError("eSDLParser", __LINE__, "')' required");
    m_cursor = end + 1;
    return std::string(start, end);
}

std::string eSDLLexer::GetContextText() const
{
    // Lines are cut at kContextWidth bytes (the cursor's line keeps the bytes
    // just before the cursor), so a text of one huge line cannot flood a report.
    constexpr ptrdiff_t kContextWidth = 256;
    const char* begin = m_begin;
    const char* p = m_cursor ? m_cursor : begin;
    while (p > begin && p[-1] != '\n')
        --p;
    int number = m_line;
    bool cutFront = false;
    if (m_cursor && !*m_cursor && p == m_cursor && p > begin) {
        // At the end, after the last line break: the cursor's line is empty,
        // so the last line of text comes first.
        --p;
        while (p > begin && p[-1] != '\n')
            --p;
        --number;
    } else if (m_cursor && m_cursor - p > kContextWidth / 2) {
        p = m_cursor - kContextWidth / 2;
        cutFront = true;
    }
    std::string out;
    bool marked = false;
    for (int lines = 0; lines < 5 && (*p || (p == m_cursor && !marked)); ++lines, ++number) {
        out += std::to_string(number);
        out += ":\t";
        if (cutFront)
            out += "...";
        cutFront = false;
        ptrdiff_t width = 0;
        bool broken = false;
        while (*p) {
            if (p == m_cursor) {
                out += char(0xAB);
                marked = true;
            }
            const char c = *p++;
            if (c == '\r')
                continue;
            if (c == '\n') {
                out += c;
                broken = true;
                break;
            }
            if (width++ < kContextWidth) {
                out += c;
                continue;
            }
            out += "...";
            while (*p && *p != '\n')
                ++p;
        }
        if (!broken && !*p && p == m_cursor && !marked) {
            out += char(0xAB);
            marked = true;
        }
    }
    return out;
}

void eSDLLexer::SubstituteArguments(const eSDLArguments& arguments)
{
    const size_t original = m_source.size();
    if (!arguments.empty()) {
        m_source.pop_back();
        std::string out;
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
            // One pass per key; the scan goes on after each inserted value, so
            // a value is never searched again for its own key.
            const std::string key = "%" + it->first;
            size_t hit = m_source.find(key);
            if (hit == std::string::npos)
                continue;
            out.clear();
            size_t pos = 0;
            do {
                out.append(m_source, pos, hit - pos);
                out += it->second;
                pos = hit + key.size();
                if (out.size() > kMaxText)
                    RaiseError("eSDLParser", __LINE__,
                               (Core::format("Macro arguments make a text longer than %1% bytes") %
                                uint64_t(kMaxText)).str());
            } while ((hit = m_source.find(key, pos)) != std::string::npos);
            out.append(m_source, pos, std::string::npos);
            m_source.swap(out);
        }
        m_source.push_back('\0');
    }
    m_growth = m_source.size() > original ? m_source.size() - original : 0;
    m_cursor = m_begin = m_source.data();
    m_end = m_source.data() + m_source.size();
}

std::string eSDLLexer::Location() const
{
    if (m_name.empty())
        return (Core::format("line %1%") % m_line).str();
    return (Core::format("file \"%1%\", line %2%") % m_name % m_line).str();
}

void eSDLLexer::RaiseError(const char* sourceFile, int sourceLine, const std::string& message) const
{
    Core::RaiseFatalErrorFormat(sourceFile, sourceLine, Core::format(message + "\n" + Location()));
}
