#include "data/eSDLLexer.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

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

// Character classes of the transition table.
enum Class : uint8_t { cAny, cSpace, cLineEnd, cLetter, cDigit, cHexLetter, cChar };
enum Action : uint8_t { aConsume, aStore, aLook };
constexpr int8_t kAccept = -1;

struct Row
{
    int8_t state;
    Class cls;
    char c;
    int8_t next;
    Action action;
    int8_t kind;
};

// The lexical grammar: per state, the first row whose class holds the byte wins.
constexpr Row kRows[] = {
    {0, cLetter, 0, 8, aStore, 0},
    {0, cChar, '%', 8, aStore, 0},
    {0, cChar, '(', kAccept, aConsume, 7},
    {0, cChar, ')', kAccept, aConsume, 8},
    {0, cSpace, 0, 0, aConsume, 0},
    {0, cChar, '0', 9, aStore, 0},
    {0, cDigit, 0, 5, aStore, 0},
    {0, cChar, '-', 4, aStore, 0},
    {0, cChar, '+', 4, aStore, 0},
    {0, cChar, '*', kAccept, aStore, 13},
    {0, cChar, '/', kAccept, aStore, 13},
    {0, cChar, '"', 2, aConsume, 0},
    {0, cChar, ';', 1, aConsume, 0},
    {0, cChar, '{', 11, aConsume, 0},
    {0, cChar, '}', kAccept, aConsume, 5},
    {0, cAny, 0, kAccept, aLook, -1},
    // comment
    {1, cLineEnd, 0, 0, aConsume, 0},
    {1, cAny, 0, 1, aConsume, 0},
    // string
    {2, cChar, '"', kAccept, aConsume, 3},
    {2, cChar, '\\', 3, aStore, 0},
    {2, cLineEnd, 0, kAccept, aLook, -1},
    {2, cAny, 0, 2, aStore, 0},
    // escape
    {3, cAny, 0, 2, aStore, 0},
    // sign
    {4, cDigit, 0, 5, aStore, 0},
    {4, cAny, 0, kAccept, aLook, 13},
    // integer
    {5, cDigit, 0, 5, aStore, 0},
    {5, cChar, '.', 6, aStore, 0},
    {5, cChar, 'e', 7, aStore, 0},
    {5, cChar, 'E', 7, aStore, 0},
    {5, cAny, 0, kAccept, aLook, 11},
    // fraction
    {6, cDigit, 0, 6, aStore, 0},
    {6, cChar, 'e', 7, aStore, 0},
    {6, cChar, 'E', 7, aStore, 0},
    {6, cAny, 0, kAccept, aLook, 10},
    // exponent
    {7, cChar, '-', 7, aStore, 0},
    {7, cChar, '+', 7, aStore, 0},
    {7, cDigit, 0, 7, aStore, 0},
    {7, cAny, 0, kAccept, aLook, 10},
    // identifier
    {8, cLetter, 0, 8, aStore, 0},
    {8, cDigit, 0, 8, aStore, 0},
    {8, cAny, 0, kAccept, aLook, 1},
    // leading zero
    {9, cChar, 'x', 10, aConsume, 0},
    {9, cDigit, 0, 5, aStore, 0},
    {9, cChar, '.', 6, aStore, 0},
    {9, cAny, 0, kAccept, aLook, 11},
    // hexadecimal
    {10, cDigit, 0, 10, aStore, 0},
    {10, cHexLetter, 0, 10, aStore, 0},
    {10, cAny, 0, kAccept, aLook, 12},
    // after '{'
    {11, cChar, '#', 12, aStore, 0},
    {11, cAny, 0, kAccept, aLook, 4},
    // tag
    {12, cChar, '#', 12, aStore, 0},
    {12, cChar, '-', 12, aStore, 0},
    {12, cChar, '+', 12, aStore, 0},
    {12, cLetter, 0, 12, aStore, 0},
    {12, cDigit, 0, 12, aStore, 0},
    {12, cAny, 0, kAccept, aLook, 4},
};

constexpr int kStates = 13;

constexpr bool InClass(const Row& row, unsigned b)
{
    switch (row.cls) {
    case cAny: return true;
    case cSpace: return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '=';
    case cLineEnd: return b == '\n' || b == '\r';
    case cLetter: return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b >= 0xC0;
    case cDigit: return b >= '0' && b <= '9';
    case cHexLetter: return (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
    case cChar: return b == static_cast<unsigned char>(row.c);
    }
    return false;
}

// One step of the machine, packed in a word so a step is a single load.
// The cells are the rows above expanded over every state and byte (the first
// row whose class holds the byte), with what follows from them worked out
// once: a zero byte is never consumed and ends the text unless its row
// accepts; a consumed line feed counts a line.
enum Step : uint8_t {
    sStore = 1,    // the byte extends the token
    sConsume = 2,  // the byte is passed (stored or not)
    sAccept = 4,   // the token ends here
    sEnd = 8,      // the text ends inside a token, or before one
    sNewline = 16, // a consumed line feed
};

struct alignas(4) Cell
{
    int8_t next;
    uint8_t step;
    int8_t kind;
    // 1: stores and stays, 2: consumes and stays, on a byte that is neither
    // zero nor a line feed: such runs are passed without the full step. A
    // run of state 0's blanks also passes line feeds, counting them.
    uint8_t run = 0;
};

constexpr std::array<Cell, kStates * 256> BuildCells()
{
    std::array<Cell, kStates * 256> cells{};
    for (int s = 0; s < kStates; ++s)
        for (unsigned b = 0; b < 256; ++b)
            for (const Row& row : kRows)
                if (row.state == s && InClass(row, b)) {
                    Cell cell{row.next, 0, row.kind, 0};
                    if (b != 0 && row.action != aLook)
                        cell.step |= sConsume | (row.action == aStore ? sStore : 0) | (b == '\n' ? sNewline : 0);
                    if (row.next == kAccept)
                        cell.step |= sAccept;
                    else if (b == 0)
                        cell.step |= sEnd;
                    const bool stays = row.next == s && b != 0 && (b != '\n' || (s == 0 && row.action == aConsume));
                    cell.run = !stays ? 0 : row.action == aStore ? 1 : row.action == aConsume ? 2 : 0;
                    cells[s * 256 + b] = cell;
                    break;
                }
    // State 0 ends the text at a zero byte before any token.
    cells[0] = Cell{0, sEnd, 0, 0};
    return cells;
}

constexpr std::array<Cell, kStates * 256> kCells = BuildCells();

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

} // namespace

eSDLLexer::eSDLLexer(const std::string& name, std::string source, const eSDLKeywordStack& keywords,
                     const eSDLArguments& arguments)
    : m_isFile(!name.empty()), m_source(std::move(source)), m_keywords(keywords), m_name(name),
      m_serial(NextSerial())
{
    m_source.push_back('\0');
    SubstituteArguments(arguments);
    Core::eDebugStack::Get()->PushFile(this);
}

eSDLLexer::eSDLLexer(const eSDLDefine& define, const eSDLKeywordStack& keywords, const eSDLArguments& arguments)
    : m_isFile(false), m_source(define.body), m_keywords(keywords),
      m_name(SDL::NormalisePath((Core::format("define '%1%'") % define.name).str())), m_serial(NextSerial())
{
    m_source.push_back('\0');
    SubstituteArguments(arguments);
    Core::eDebugStack::Get()->PushFile(this);
}

eSDLLexer::~eSDLLexer()
{
    Core::eDebugStack::Get()->Pop();
}

namespace {
// Short texts compared by hand: most tokens are a few bytes.
bool SameBytes(const char* a, const char* b, size_t n)
{
    if (n > 16)
        return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
} // namespace

// Both run once per token, from NextToken alone: kept in its body.
[[gnu::always_inline]] inline void eSDLLexer::SaveCurrent()
{
    m_saved.kind = kind;
    m_saved.real = real;
    m_saved.value = value;
    m_saved.line = line;
    m_saved.cursor = cursor;
    // The text stays where it is read from unless a reader changed it.
    if (m_span && text.size() == m_spanLength && SameBytes(text.data(), m_span, m_spanLength)) {
        m_saved.span = m_span;
        m_saved.spanLength = m_spanLength;
    } else {
        m_saved.span = nullptr;
        m_saved.copy.assign(text);
    }
}

void eSDLLexer::RestoreSavedText()
{
    if (m_saved.span) {
        text.assign(m_saved.span, m_saved.spanLength);
        m_span = m_saved.span;
        m_spanLength = m_saved.spanLength;
    } else {
        text = m_saved.copy;
        m_span = nullptr;
    }
}

bool eSDLLexer::NextToken()
{
    SaveCurrent();
    const Cell* cells = kCells.data();
    const char* p = cursor;
    const char* first = nullptr;
    const char* last = nullptr;
    int32_t lines = line; // in a register while the bytes are read
    // The blanks before the token first.
    while (cells[static_cast<unsigned char>(*p)].run == 2)
        lines += *p++ == '\n' ? 1 : 0;
    int state = 0;
    for (;;) {
        const unsigned char b = static_cast<unsigned char>(*p);
        const Cell cell = cells[size_t(state) * 256 + b];
        if (cell.step & sConsume) {
            if (cell.step & sStore) {
                if (!first)
                    first = p;
                last = p;
            }
            lines += (cell.step & sNewline) ? 1 : 0;
            ++p;
        }
        if (cell.step & (sAccept | sEnd)) {
            cursor = p;
            line = lines;
            if (cell.step & sEnd) {
                // The text ended, inside a token or before one: the partial
                // token is dropped and the text stays as it was.
                kind = SDL::kEnd;
                return false;
            }
            if (first) {
                m_spanLength = size_t(last + 1 - first);
                text.assign(first, m_spanLength);
                m_span = first;
            } else {
                text.clear();
                m_span = p;
                m_spanLength = 0;
            }
            kind = cell.kind;
            ConvertToken();
            return true;
        }
        state = cell.next;
        // Runs of bytes that only extend the token or are passed.
        const Cell* row = cells + size_t(state) * 256;
        const uint8_t run = row[static_cast<unsigned char>(*p)].run;
        if (run == 1) {
            if (!first)
                first = p;
            do
                ++p;
            while (row[static_cast<unsigned char>(*p)].run == 1);
            last = p - 1;
        } else if (run == 2) {
            do
                lines += *p++ == '\n' ? 1 : 0;
            while (row[static_cast<unsigned char>(*p)].run == 2);
        }
    }
}

[[gnu::always_inline]] inline void eSDLLexer::ConvertToken()
{
    switch (kind) {
    case SDL::kIdentifier:
        if (!m_keywords.empty() && m_keywords.back()) {
            int32_t id = eSDLKeyword::FindId(m_keywords.back(), text.c_str(), text.size());
            if (id != 0) {
                kind = SDL::kKeyword;
                value = id;
            }
        }
        break;
    case SDL::kBlockStart:
        if (!text.empty()) {
            text.erase(0, 1);
            ++m_span;
            --m_spanLength;
        }
        break;
    case SDL::kReal:
        ConvertReal();
        break;
    case SDL::kInteger:
        value = SDL::ParseInteger(text);
        real = float(value);
        // Ten characters or more may not fit the 32-bit value: a number read as
        // a float (and control-block arithmetic) takes the number as written.
        if (text.size() >= 10)
            real = float(std::strtod(text.c_str(), nullptr));
        break;
    case SDL::kHexInteger: {
        uint32_t v = 0;
        for (size_t i = 2; i < text.size(); ++i) {
            char c = text[i];
            uint32_t d = (c >= '0' && c <= '9') ? uint32_t(c - '0')
                         : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
                                                  : uint32_t(c - 'A' + 10);
            v = (v << 4) | d;
        }
        value = int32_t(v);
        text = std::to_string(value);
        m_span = nullptr;
        kind = SDL::kInteger;
        real = float(value);
        break;
    }
    default:
        break;
    }
}

namespace {
// A decimal of at most 15 digits and no exponent is the quotient of two
// doubles held exactly (its digits, and a power of ten up to 10^22), and one
// correctly rounded division gives what the C library's reading gives.
bool ReadShortDecimal(const char* p, const char* end, double& number)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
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

void eSDLLexer::ConvertReal()
{
    // The C library's reading of a double, held as a float; from_chars
    // reads the same digits without a locale and takes no '+'.
    double number = 0.0;
    if (!ReadShortDecimal(text.data(), text.data() + text.size(), number)) {
        const char* first = text.data() + (text[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
        // Out of double range from_chars leaves the number alone; the C
        // library gives infinity on overflow and zero on underflow.
        if (error == std::errc::result_out_of_range)
            number = OutOfRange(first, end);
    }
    real = float(number);
    // Out of range (and NaN) gives the x86 "integer indefinite" value.
    if (!(real >= -2147483648.0f && real < 2147483648.0f))
        value = INT32_MIN;
    else
        value = int32_t(real);
}

void eSDLLexer::UngetToken()
{
    if (!m_saved.cursor)
        return;
    kind = m_saved.kind;
    // The emptied slot keeps the text taken back, as an exchange would.
    const char* span = m_span;
    const size_t spanLength = m_spanLength;
    const bool inSource = span && text.size() == spanLength && SameBytes(text.data(), span, spanLength);
    std::string taken = inSource ? std::string() : text;
    RestoreSavedText();
    m_saved.span = inSource ? span : nullptr;
    m_saved.spanLength = spanLength;
    if (!inSource)
        m_saved.copy.swap(taken);
    real = m_saved.real;
    value = m_saved.value;
    line = m_saved.line;
    cursor = m_saved.cursor;
    m_saved.cursor = nullptr;
    m_saved.line = 1;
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
    if (*cursor != '(')
        RaiseError("eSDLParser", __LINE__, "'(' required");
    const char* start = cursor + 1;
    const char* end = start;
    while (*end && *end != ')')
        ++end;
    if (*end != ')')
        RaiseError("eSDLParser", __LINE__, "')' required");
    cursor = end + 1;
    return std::string(start, end);
}

std::string eSDLLexer::GetContextText() const
{
    // Lines are cut at kContextWidth bytes (the cursor's line keeps the bytes
    // just before the cursor), so a text of one huge line cannot flood a report.
    constexpr ptrdiff_t kContextWidth = 256;
    const char* begin = m_source.data();
    const char* p = cursor ? cursor : begin;
    while (p > begin && p[-1] != '\n')
        --p;
    int number = line;
    bool cutFront = false;
    if (cursor && !*cursor && p == cursor && p > begin) {
        // At the end, after the last line break: the cursor's line is empty,
        // so the last line of text comes first.
        --p;
        while (p > begin && p[-1] != '\n')
            --p;
        --number;
    } else if (cursor && cursor - p > kContextWidth / 2) {
        p = cursor - kContextWidth / 2;
        cutFront = true;
    }
    std::string out;
    bool marked = false;
    for (int lines = 0; lines < 5 && (*p || (p == cursor && !marked)); ++lines, ++number) {
        out += std::to_string(number);
        out += ":\t";
        if (cutFront)
            out += "...";
        cutFront = false;
        ptrdiff_t width = 0;
        bool broken = false;
        while (*p) {
            if (p == cursor) {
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
        if (!broken && !*p && p == cursor && !marked) {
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
    cursor = m_source.data();
}

std::string eSDLLexer::Location() const
{
    if (m_name.empty())
        return (Core::format("line %1%") % line).str();
    return (Core::format("file \"%1%\", line %2%") % m_name % line).str();
}

void eSDLLexer::RaiseError(const char* sourceFile, int sourceLine, const std::string& message) const
{
    Core::RaiseFatalErrorFormat(sourceFile, sourceLine, Core::format(message + "\n" + Location()));
}
