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

FileAccess& CurrentAccess()
{
    static FileAccess access;
    return access;
}

bool FlushAndCheck(IO::eStream& stream)
{
    stream.Flush();
    return !stream.HasError();
}

} // namespace

// ---- writer ----------------------------------------------------------------

void eSDLWriter::SetDefaultFileOpener(eFileOpener opener, eFileCloser closer)
{
    DefaultAccess() = FileAccess{std::move(opener), std::move(closer)};
}

void eSDLWriter::SetFileOpener(eFileOpener opener, eFileCloser closer)
{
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

eSDLWriter::~eSDLWriter()
{
    // A writer left open by an error unwinding writes nothing.
    if (std::uncaught_exceptions() == 0)
        Close();
}

bool eSDLWriter::Open(const std::string& path)
{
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
    m_path.clear();
    m_target = &target;
    m_text = std::make_unique<eSDLTextStream>();
}

bool eSDLWriter::Close()
{
    if (!m_target && !m_toFile)
        return true;
    bool ok;
    if (m_toFile) {
        m_toFile = false;
        const FileAccess& access = CurrentAccess().opener ? CurrentAccess() : DefaultAccess();
        std::unique_ptr<IO::eStream> file = access.opener ? access.opener(m_path) : nullptr;
        if (!file)
            Core::RaiseFatalErrorFormat("eSDLWriter", __LINE__, Core::format("%1% - open error!") % m_path);
        m_text->FlushTo(*file);
        m_text.reset();
        ok = access.closer ? access.closer(*file) : FlushAndCheck(*file);
    } else {
        m_text->FlushTo(*m_target);
        m_text.reset();
        ok = !m_target->HasError();
        m_target = nullptr;
    }
    if (!ok)
        Core::LogWarning("eSDLWriter", __LINE__,
                         Core::format("SDLWriter: saving \"%1%\" failed; the previous file is kept") %
                             (m_path.empty() ? std::string("stream") : m_path));
    return ok;
}

eSDLWriter::eWriteStream& eSDLWriter::Text()
{
    if (!m_text)
        Core::RaiseFatalErrorFormat("eSDLWriter", __LINE__, Core::format("SDLWriter: writing to a closed writer"));
    return *m_text;
}

void eSDLWriter::WriteKeyword(int32_t id)
{
    const char* name = nullptr;
    if (!m_keywords.empty()) {
        eFoundKeyword& found = m_found[size_t(uint32_t(id) % m_found.size())];
        if (found.name && found.list == m_keywords.back() && found.id == id) {
            name = found.name;
        } else {
            name = eSDLKeyword::FindName(m_keywords.back(), id);
            if (name)
                found = {m_keywords.back(), id, name};
        }
    }
    if (!name)
        Core::RaiseFatalErrorFormat("eSDLWriter", __LINE__, Core::format("SDLWriter: Unknown keyword ID!"));
    Text().WriteWord(name, id);
}

void eSDLWriter::OpenBlock(int32_t id)
{
    Text().WritePunct(SDL::kBlockStart);
    WriteKeyword(id);
}

void eSDLWriter::WriteInteger(int32_t value) { Text().WriteInteger(value); }
void eSDLWriter::WriteFloat(float value) { Text().WriteFloat(value); }
void eSDLWriter::WriteFloatExact(float value) { Text().WriteFloatExact(value); }
void eSDLWriter::WriteString(const std::string& text) { Text().WriteString(text); }
void eSDLWriter::WriteTag(const eTag& tag) { Text().WriteString(tag.Str()); }
void eSDLWriter::WriteWord(const char* text) { Text().WriteWord(text, 0); }
void eSDLWriter::WriteBlockTag(const std::string& text) { Text().WriteBlockTag(text); }
void eSDLWriter::MarkOptional() { Text().MarkOptional(); }

void eSDLWriter::BlockStart(eSDLWriter& w) { w.Text().WritePunct(SDL::kBlockStart); }
void eSDLWriter::BlockEnd(eSDLWriter& w) { w.Text().WritePunct(SDL::kBlockEnd); }
void eSDLWriter::EndLine(eSDLWriter& w) { w.Text().m_lineBreak = true; }
void eSDLWriter::BlockEndLine(eSDLWriter& w)
{
    w.Text().WritePunct(SDL::kBlockEnd);
    w.Text().m_lineBreak = true;
}
void eSDLWriter::Hex(eSDLWriter& w) { w.Text().m_hex = true; }
void eSDLWriter::ControlStart(eSDLWriter& w) { w.Text().WritePunct(SDL::kControlStart); }
void eSDLWriter::ControlEnd(eSDLWriter& w) { w.Text().WritePunct(SDL::kControlEnd); }

// ---- text stream -------------------------------------------------------------

eSDLTextStream::eSDLTextStream()
{
    m_buffer.reserve(1024);
}

eSDLTextStream::~eSDLTextStream() = default;

int32_t eSDLTextStream::Position() const
{
    return int32_t(m_buffer.size());
}

void eSDLTextStream::Put(const char* text, size_t length)
{
    m_buffer.append(text, length);
}

void eSDLTextStream::BeginToken()
{
    if (m_lineBreak) {
        Put("\r\n", 2);
        m_format &= ~kSpaceDue;
        m_lineBreak = false;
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
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, double(value), std::chars_format::general, 6);
    Put(text, size_t(end.ptr - text));
    m_format |= kSpaceDue;
}

void eSDLTextStream::WriteFloatExact(float value)
{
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
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    Put(text, size_t(end.ptr - text));
    m_format |= kSpaceDue;
}

void eSDLTextStream::WriteInteger(int32_t value)
{
    BeginToken();
    char text[32];
    char* end;
    if (m_hex) {
        text[0] = '0';
        text[1] = 'x';
        end = std::to_chars(text + 2, text + sizeof text, uint32_t(value), 16).ptr;
    } else {
        end = std::to_chars(text, text + sizeof text, value).ptr;
    }
    Put(text, size_t(end - text));
    m_format |= kSpaceDue;
    m_hex = false;
}

void eSDLTextStream::WriteWord(const char* text, int32_t)
{
    BeginToken();
    Put(text, std::strlen(text));
    m_format |= kSpaceDue;
}

void eSDLTextStream::WriteBlockTag(const std::string& text)
{
    if (text.empty())
        return;
    BeginToken();
    Put('#');
    Put(text.data(), text.size());
    m_format |= kSpaceDue;
}

void eSDLTextStream::MarkOptional()
{
    // Marks are stored negated, one below zero so a mark at 0 stays a mark.
    m_blocks.push_back(-Position() - 1);
}

void eSDLTextStream::WritePunct(int32_t code)
{
    switch (code) {
    case SDL::kBlockStart:
        m_blocks.push_back(Position());
        m_pendingBefore.push_back(uint8_t(((m_format & kSpaceDue) ? 1 : 0) | (m_lineBreak ? 2 : 0)));
        BeginToken();
        m_format = (m_format & ~0xFFFFu) | (((m_format & 0xFFFF) + 1) & 0xFFFF);
        Put('{');
        break;
    case SDL::kBlockEnd: {
        if (m_format & 0xFFFF)
            --m_format;
        bool removed = false;
        if (!m_blocks.empty() && m_blocks.back() < 0) {
            const int32_t mark = -m_blocks.back() - 1;
            m_blocks.pop_back();
            if (mark == Position() && !m_blocks.empty() && m_blocks.back() >= 0) {
                m_buffer.resize(size_t(m_blocks.back()));
                removed = true;
            }
        }
        uint8_t pending = 0;
        // An unmatched '}' is written but pops nothing.
        if (!m_blocks.empty() && m_blocks.back() >= 0) {
            m_blocks.pop_back();
            pending = m_pendingBefore.back();
            m_pendingBefore.pop_back();
        }
        // The removed text took the separator before its '{' with it; a space
        // keeps the next token apart (the line break stays dropped).
        if (removed && pending)
            m_format |= kSpaceDue;
        if (!removed) {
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
        BeginToken();
        Put(')');
        break;
    default:
        break;
    }
}

void eSDLTextStream::FlushTo(IO::eStream& target)
{
    m_format &= ~kSpaceDue;
    if (!m_buffer.empty())
        BeginToken();
    target.Write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}
