/*
 * Turns writer calls into tokens appended to one memory buffer, and hands that buffer to a file or
 * to the caller's stream when the writer closes. The writer half resolves keyword ids and picks
 * the target; the stream half decides what separates two tokens. Separators are lazy: a finished
 * token only notes that a space is due, EndLine only sets a flag, and the next token writes them,
 * so a call can change the output of a later one. Open or Attach must come before a write, since
 * they create the buffer and Close destroys it.
 */
#include "data/eSDLWriter.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eTag.h"
#include "data/eSDLLexer.h"
#include "data/eSDLText.h"
#include "io/eIOStream.h"
#include "io/eIOStreamFile.h"
#include "io/eIOStreamMemory.h"
#include "io/eRepository.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

struct FileAccess
{
    eSDLWriter::eFileOpener opener;
    eSDLWriter::eFileCloser closer;
};

std::unique_ptr<IO::eStream> OpenThroughRepository(const std::string& path)
{
    std::unique_ptr<IO::eStream> file =
        IO::Repository::Open(path, IO::STREAM_WRITE | IO::STREAM_TRUNCATE | IO::STREAM_THROW);
    // Only the open asks and is fatal: a write that fails (a full disk) is
    // Close's false, and the caller keeps the file it would have replaced.
    if (file)
        file->SetFlag(IO::STREAM_THROW, false);
    return file;
}

// A file stream replaces its target only when every byte reached the disk.
bool CloseFile(IO::eStream& stream)
{
    // A file stream gives its verdict through its own Close; for other streams the error state
    // after a flush is the answer.
    if (auto* file = dynamic_cast<IO::eFileStream*>(&stream))
        return file->Close();
    stream.Flush();
    return !stream.HasError();
}

FileAccess& DefaultAccess()
{
    static FileAccess access{OpenThroughRepository, CloseFile};
    return access;
}

// Starts as two empty functions, and an empty opener is what makes Close fall back to
// DefaultAccess. The pair is chosen by its opener alone, so a closer set with an empty opener is
// not used.
FileAccess& CurrentAccess()
{
    static FileAccess access;
    return access;
}

// Stands in when the chosen pair has an opener but an empty closer.
bool FlushAndCheck(IO::eStream& stream)
{
    stream.Flush();
    return !stream.HasError();
}

// "00" to "99": two digits a look-up.
constexpr std::array<char, 200> BuildDigitPairs()
{
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        // The pair for i starts at index 2 * i: 47 puts '4' at 94 and '7' at 95.
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}
constexpr std::array<char, 200> kDigitPairs = BuildDigitPairs();

// Writes the pair for v (below 100), both digits or, when alone, the last.
[[gnu::always_inline]] inline char* PutPair(char* p, uint32_t v, bool both)
{
    // With both false only the units digit is written, so v must then be below 10: 7 has the pair
    // "07" and yields "7".
    const char* pair = &kDigitPairs[size_t(2 * v)];
    if (both) {
        std::memcpy(p, pair, 2);
        return p + 2;
    }
    *p = pair[1];
    return p + 1;
}

// The decimal digits of v, left to right, told by its size (ids and counts,
// the most written numbers, have five digits or fewer).
char* PutDecimal(char* p, uint32_t v)
{
    if (v < 10000) {
        // 305 splits into 3 and 5. The low part is written with both digits, giving "3" and "05";
        // without its leading zero the result would be "35".
        const uint32_t high = v / 100, low = v % 100;
        if (v >= 100) {
            p = PutPair(p, high, v >= 1000);
            return PutPair(p, low, true);
        }
        return PutPair(p, low, v >= 10);
    }
    if (v < 100000000) {
        // 1234567 splits into top 123 and rest 4567, written as "1", "23", "45", "67".
        const uint32_t top = v / 10000, rest = v % 10000;
        p = top >= 100 ? PutPair(PutPair(p, top / 100, top >= 1000), top % 100, true) : PutPair(p, top, top >= 10);
        p = PutPair(p, rest / 100, true);
        return PutPair(p, rest % 100, true);
    }
    // The top part is at most 42, as a uint32_t ends at 4294967295, so one pair holds it.
    const uint32_t top = v / 100000000, rest = v % 100000000;
    p = PutPair(p, top, top >= 10);
    const uint32_t upper = rest / 10000, lower = rest % 10000;
    p = PutPair(PutPair(p, upper / 100, true), upper % 100, true);
    return PutPair(PutPair(p, lower / 100, true), lower % 100, true);
}

} // namespace

// ---- writer ----------------------------------------------------------------

void eSDLWriter::SetDefaultFileOpener(eFileOpener opener, eFileCloser closer)
{
    DefaultAccess() = FileAccess{std::move(opener), std::move(closer)};
}

void eSDLWriter::SetFileOpener(eFileOpener opener, eFileCloser closer)
{
    // The setting is process-wide and read at Close, not at Open, so a change between the two also
    // applies to a writer that is already open.
    CurrentAccess() = FileAccess{std::move(opener), std::move(closer)};
}

void eSDLWriter::ResetFileOpener()
{
    CurrentAccess() = FileAccess{};
}

eSDLWriter::eSDLWriter(const std::string& path)
{
    Open(path);
}

eSDLWriter::eSDLWriter(IO::eStream& target)
{
    Attach(target);
}

// Close's result is dropped here. A caller that needs it calls Close first; this second Close then
// finds no target and does nothing.
eSDLWriter::~eSDLWriter()
{
    // A writer left open by an error unwinding writes nothing.
    if (std::uncaught_exceptions() == 0)
        Close();
}

bool eSDLWriter::Open(const std::string& path)
{
    // Delivers the text of an earlier target first; replacing m_text below would lose it.
    Close();
    // The file is opened only at Close, so a save abandoned half-way (an error
    // unwinding through the saver) never touches the file it would replace.
    m_path = SDL::NormalisePath(path);
    m_toFile = true;
    m_text = std::make_unique<eSDLTextStream>();
    return true;
}

void eSDLWriter::Attach(IO::eStream& target)
{
    Close();
    // The empty path makes Close's warning say "stream".
    m_path.clear();
    // Only the address is kept, so the stream must outlive the Close that writes to it.
    m_target = &target;
    m_text = std::make_unique<eSDLTextStream>();
}

bool eSDLWriter::Close()
{
    if (!m_target && !m_toFile)
        return true;
    bool ok;
    if (m_toFile) {
        // Cleared before the opener runs: if that throws, a later Close finds nothing to do
        // instead of opening the file again.
        m_toFile = false;
        const FileAccess& access = CurrentAccess().opener ? CurrentAccess() : DefaultAccess();
        std::unique_ptr<IO::eStream> file = access.opener ? access.opener(m_path) : nullptr;
        if (!file)
            Core::RaiseFatalErrorFormat("eSDLWriter", __LINE__, Core::format("%1% - open error!") % m_path);
        m_text->FlushTo(*file);
        // The text is gone before the closer gives its verdict, so a failed save cannot be
        // repeated from this writer.
        m_text.reset();
        ok = access.closer ? access.closer(*file) : FlushAndCheck(*file);
    } else {
        m_text->FlushTo(*m_target);
        m_text.reset();
        // The stream belongs to the caller: it is neither flushed nor closed here, and its error
        // state after the copy is the result.
        ok = !m_target->HasError();
        m_target = nullptr;
    }
    if (!ok)
        Core::LogWarning("eSDLWriter", __LINE__,
                         Core::format("SDLWriter: saving \"%1%\" failed; the previous file is kept") %
                             (m_path.empty() ? std::string("stream") : m_path));
    return ok;
}

// Null before the first Open or Attach and again after Close, which destroys the stream; do not
// keep the pointer across those calls.
eSDLWriter::eWriteStream* eSDLWriter::Stream()
{
    return m_text.get();
}

eSDLTextStream& eSDLWriter::Text()
{
    if (!m_text)
        Core::RaiseFatalErrorFormat("eSDLWriter", __LINE__, Core::format("SDLWriter: writing to a closed writer"));
    return *m_text;
}

void eSDLWriter::WriteKeyword(int32_t id)
{
    const char* name = nullptr;
    if (!m_keywords.empty()) {
        // A cache with one candidate slot per id: 3 and 67 share slot 3 and replace each other.
        // List and id must both match, since one id may have different names in two lists. The
        // unsigned cast keeps the index in range for negative ids: -1 lands in slot 63.
        eFoundKeyword& found = m_found[size_t(uint32_t(id) % m_found.size())];
        if (found.name && found.list == m_keywords.back() && found.id == id) {
            name = found.name;
        } else {
            name = eSDLKeyword::FindName(m_keywords.back(), id);
            if (name)
                found = {m_keywords.back(), id, name};
        }
    }
    // Reached with an empty keyword stack as well as with an id the top list lacks.
    if (!name)
        Core::RaiseFatalErrorFormat("eSDLWriter", __LINE__, Core::format("SDLWriter: Unknown keyword ID!"));
    Text().WriteWord(name, id);
}

void eSDLWriter::OpenBlock(int32_t id)
{
    // The brace leaves no space due, so the keyword follows it directly, as in "{name".
    Text().WritePunct(SDL::kBlockStart);
    WriteKeyword(id);
}

void eSDLWriter::WriteFloat(float value) { Text().WriteFloat(value); }
void eSDLWriter::WriteFloatExact(float value) { Text().WriteFloatExact(value); }
void eSDLWriter::WriteString(const std::string& text) { Text().WriteString(text); }
void eSDLWriter::WriteTag(const eTag& tag) { Text().WriteString(tag.Str()); }
void eSDLWriter::WriteWord(const char* text) { Text().WriteWord(text, 0); }
void eSDLWriter::WriteBlockTag(const std::string& text) { Text().WriteBlockTag(text); }
void eSDLWriter::MarkOptional() { Text().MarkOptional(); }

void eSDLWriter::BlockStart(eSDLWriter& w) { w.Text().WritePunct(SDL::kBlockStart); }
void eSDLWriter::BlockEnd(eSDLWriter& w) { w.Text().WritePunct(SDL::kBlockEnd); }
// Two calls with no token between them give one line break, since this is a flag and not text.
void eSDLWriter::EndLine(eSDLWriter& w) { w.Text().m_lineBreak = true; }
void eSDLWriter::BlockEndLine(eSDLWriter& w)
{
    w.Text().WritePunct(SDL::kBlockEnd);
    w.Text().m_lineBreak = true;
}
// Holds for one integer, which clears it; words, strings and floats in between leave it pending.
void eSDLWriter::Hex(eSDLWriter& w) { w.Text().m_hex = true; }
void eSDLWriter::ControlStart(eSDLWriter& w) { w.Text().WritePunct(SDL::kControlStart); }
void eSDLWriter::ControlEnd(eSDLWriter& w) { w.Text().WritePunct(SDL::kControlEnd); }

// ---- text stream -------------------------------------------------------------

eSDLTextStream::eSDLTextStream()
{
    Grow(4096);
}

eSDLTextStream::~eSDLTextStream() = default;

// Doubles until n more bytes fit: with 4000 of 4096 bytes used, a request for 5000 passes 8192 and
// ends at 16384. The buffer moves, so a pointer obtained from Room before this call is no longer
// valid.
void eSDLTextStream::Grow(size_t n)
{
    size_t capacity = m_capacity ? m_capacity : 1024;
    while (capacity - m_size < n)
        capacity *= 2;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (m_size)
        std::memcpy(data.get(), m_data.get(), m_size);
    m_data = std::move(data);
    m_capacity = capacity;
}

// Signed because m_blocks holds block starts as positions and optional marks as negative numbers.
int32_t eSDLTextStream::Position() const
{
    return int32_t(m_size);
}

void eSDLTextStream::Put(const char* text, size_t length)
{
    if (length)
        std::memcpy(Room(length), text, length);
    m_size += length;
}

void eSDLTextStream::BeginToken()
{
    if (m_lineBreak) {
        Put("\r\n", 2);
        // The line break replaces the space; left set, it would put a blank between the tabs and
        // the token.
        m_format &= ~kSpaceDue;
        m_lineBreak = false;
        // The low 16 bits of m_format are the block depth, one tab each; kSpaceDue is the bit just
        // above them.
        for (uint32_t i = 0, depth = m_format & 0xFFFF; i < depth; ++i)
            Put('\t');
    }
    if (m_format & kSpaceDue) {
        m_format &= ~kSpaceDue;
        Put(' ');
    }
}

void eSDLTextStream::WriteString(const std::string& text)
{
    // A zero byte would end the text for the reader, and no escape form
    // carries one: the string is cut there, with a warning naming it.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        std::string shown;
        for (char c : text)
            shown += c ? std::string(1, c) : std::string("\\0");
        Core::LogWarning("eSDLWriter", __LINE__,
                         Core::format("Saving string \"%1%\" holding a zero byte. It was cut before the zero") % shown);
    }
    // With no zero byte found, zero is npos and substr takes the whole string. Escaping works in
    // place, hence on this copy.
    std::string escaped = text.substr(0, zero);
    SDL::EscapeString(escaped);
    BeginToken();
    Put('"');
    Put(escaped.data(), escaped.size());
    Put('"');
    m_format |= kSpaceDue;
}

void eSDLTextStream::WriteFloat(float value)
{
    BeginToken();
    if (std::isnan(value) || std::isinf(value)) {
        Core::LogWarning("eSDLWriter", __LINE__,
                         Core::format("Saving invalid floating number %1%. It was truncated to 0") % double(value));
        value = 0.0f;
    }
    // The text of printf's "%g" (to_chars with six digits is specified as
    // that), without the format parsing of each call.
    char text[32];
    // Six significant digits may lose precision: 0.1f gives "0.1", but 16777216 gives
    // "1.67772e+07".
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 6);
    Put(text, size_t(end.ptr - text));
    m_format |= kSpaceDue;
}

void eSDLTextStream::WriteFloatExact(float value)
{
    // WriteFloat has the warning and the replacement by 0 for these values, and begins the token
    // itself.
    if (std::isnan(value) || std::isinf(value)) {
        WriteFloat(value);
        return;
    }
    BeginToken();
    char text[32];
    // "-0" reads as the integer 0: a negative zero keeps its sign as a real.
    if (value == 0.0f && std::signbit(value)) {
        Put("-0.0", 4);
        m_format |= kSpaceDue;
        return;
    }
    // Without a precision, to_chars picks the shortest digits that identify the float, so 16777216
    // keeps all eight of them.
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    Put(text, size_t(end.ptr - text));
    m_format |= kSpaceDue;
}

void eSDLTextStream::WriteInteger(int32_t value)
{
    PutInteger(value);
}

[[gnu::always_inline]] inline void eSDLTextStream::PutInteger(int32_t value)
{
    // A space and eleven characters at most ("-2147483648"), or "0x" and
    // eight digits: written in place.
    constexpr size_t kLongest = 12;
    // Only a line break needs BeginToken: its tabs depend on the depth and would not fit in
    // kLongest. It also clears the space flag, so no space is added below.
    if (m_lineBreak) [[unlikely]]
        BeginToken();
    char* const first = Room(kLongest);
    char* p = first;
    if (m_format & kSpaceDue)
        *p++ = ' ';
    if (m_hex) [[unlikely]] {
        *p++ = '0';
        *p++ = 'x';
        // Hex shows the bit pattern, so -1 becomes 0xffffffff and no sign is written.
        p = std::to_chars(p, first + kLongest, uint32_t(value), 16).ptr;
    } else {
        uint32_t magnitude = uint32_t(value);
        if (value < 0) {
            *p++ = '-';
            // Negated as unsigned, because 2147483648, the magnitude of the lowest value, does not
            // fit an int32_t.
            magnitude = 0u - magnitude;
        }
        p = PutDecimal(p, magnitude);
    }
    Used(size_t(p - first));
    m_format |= kSpaceDue;
    m_hex = false;
}

// Calls PutInteger directly, with the same result as the virtual WriteInteger.
void eSDLWriter::WriteInteger(int32_t value) { Text().PutInteger(value); }

void eSDLTextStream::PutIntegers(const uint16_t* values, size_t count)
{
    if (count == 0)
        return;
    // PutInteger settles a pending break or hex flag with the first number and clears both, so the
    // loop below deals with spaces alone. Hex thus covers just the first number, as with separate
    // WriteInteger calls.
    if (m_lineBreak || m_hex) {
        PutInteger(values[0]);
        ++values;
        --count;
    }
    // A space and five digits at most each.
    char* const first = Room(6 * count);
    char* p = first;
    bool space = (m_format & kSpaceDue) != 0;
    for (size_t i = 0; i < count; ++i) {
        if (space)
            *p++ = ' ';
        space = true;
        p = PutDecimal(p, values[i]);
    }
    Used(size_t(p - first));
    m_format |= kSpaceDue;
}

void eSDLWriter::WriteIntegers(const uint16_t* values, size_t count) { Text().PutIntegers(values, count); }

// The text goes out unescaped and must be zero-terminated; the id is ignored.
void eSDLTextStream::WriteWord(const char* text, int32_t)
{
    BeginToken();
    Put(text, std::strlen(text));
    m_format |= kSpaceDue;
}

void eSDLTextStream::WriteBlockTag(const std::string& text)
{
    // Nothing is written, not even a due separator, so an optional block holding only an empty tag
    // still counts as empty.
    if (text.empty())
        return;
    BeginToken();
    Put('#');
    Put(text.data(), text.size());
    m_format |= kSpaceDue;
}

// Call this after the block's keyword: what keeps the block is text written after the mark. A mark
// at 7 is stored as -8, which tells it from a block start.
void eSDLTextStream::MarkOptional()
{
    // Marks are stored negated, one below zero so a mark at 0 stays a mark.
    m_blocks.push_back(-Position() - 1);
}

void eSDLTextStream::WritePunct(int32_t code)
{
    switch (code) {
    case SDL::kBlockStart:
        // Taken before the separator is written, so cutting back to this position removes that
        // too.
        m_blocks.push_back(Position());
        // Read before BeginToken clears both flags. Block end tests only whether either bit is
        // set.
        m_pendingBefore.push_back(uint8_t(((m_format & kSpaceDue) ? 1 : 0) | (m_lineBreak ? 2 : 0)));
        BeginToken();
        // Raised after BeginToken, so '{' is indented at the outer depth. The masks keep a depth
        // overflow from carrying into kSpaceDue.
        m_format = (m_format & ~0xFFFFu) | (((m_format & 0xFFFF) + 1) & 0xFFFF);
        Put('{');
        break;
    case SDL::kBlockEnd: {
        // Lowered before BeginToken so that '}' lines up with its '{'. At depth 0 the subtraction
        // would borrow from kSpaceDue.
        if (m_format & 0xFFFF)
            --m_format;
        bool removed = false;
        if (!m_blocks.empty() && m_blocks.back() < 0) {
            const int32_t mark = -m_blocks.back() - 1;
            m_blocks.pop_back();
            // Say " {name" is written at 20: the mark is 26, and if the position is still 26 here,
            // the text is cut back to 20. A pending line break adds no bytes, so it does not keep
            // the block. An outer optional block whose inner blocks were all removed is back at
            // its own mark and goes as well.
            if (mark == Position() && !m_blocks.empty() && m_blocks.back() >= 0) {
                m_size = size_t(m_blocks.back());
                removed = true;
            }
        }
        uint8_t pending = 0;
        // An unmatched '}' is written but pops nothing.
        if (!m_blocks.empty() && m_blocks.back() >= 0) {
            // Block starts have an entry in m_pendingBefore and marks have none, so both lists are
            // popped together here.
            m_blocks.pop_back();
            pending = m_pendingBefore.back();
            m_pendingBefore.pop_back();
        }
        // The removed text took the separator before its '{' with it; a space
        // keeps the next token apart (the line break stays dropped).
        if (removed && pending)
            m_format |= kSpaceDue;
        if (!removed) {
            // No space goes before '}' and none is due after it, as in "{a 5}{b}"; a pending line
            // break is still written.
            m_format &= ~kSpaceDue;
            BeginToken();
            Put('}');
        }
        break;
    }
    case SDL::kControlStart:
        BeginToken();
        Put('(');
        break;
    case SDL::kControlEnd:
        // Unlike '}', this keeps the space due from the token before it, giving "(5 )".
        BeginToken();
        Put(')');
        break;
    default:
        break;
    }
}

void eSDLTextStream::FlushTo(IO::eStream& target)
{
    // A trailing space is dropped, but a pending line break is written below, so a final EndLine
    // does end the text with a line break.
    m_format &= ~kSpaceDue;
    if (m_size)
        BeginToken();
    target.Write(m_data.get(), m_size);
    m_size = 0;
}
