/*
 * Passes the reflection layer's token reads and writes on to the SDL reader and writer. Most
 * functions are one plain call; the others add peeking, a choice between decoded and raw text, or
 * a test for the writer's stream.
 */
#include "data/eDDASDLBridge.h"

#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

namespace DDA::TextIO {

int PeekKind(eSDLReader& reader)
{
    int kind = reader.ReadToken(0).Kind();
    reader.UngetToken();
    return kind;
}

// The kind is peeked first because a string has to be still unread when ReadString takes it and
// decodes it; other tokens give the lexer's text as it stands. A null text still consumes the
// token.
int ReadToken(eSDLReader& reader, std::string* text)
{
    if (PeekKind(reader) == ::SDL::kString) {
        const std::string& decoded = reader.ReadString();
        if (text)
            *text = decoded;
        return ::SDL::kString;
    }
    eSDLLexer& lexer = reader.ReadToken(0);
    if (text)
        *text = lexer.Text();
    return lexer.Kind();
}

void UngetToken(eSDLReader& reader) { reader.UngetToken(); }
int ReadInteger(eSDLReader& reader) { return reader.ReadInteger(); }
int64_t CheckedInteger(eSDLReader& reader, int64_t low, int64_t high) { return reader.CheckedInteger(low, high); }
float ReadFloat(eSDLReader& reader) { return reader.ReadFloat(); }
void ReadBlockStart(eSDLReader& reader) { reader.ReadBlockStart(); }
void ReadBlockEnd(eSDLReader& reader) { reader.ReadBlockEnd(); }
// The closing brace stays unread, so a ReadBlockEnd can follow.
void SkipToBlockEnd(eSDLReader& reader) { reader.SkipBlock(true); }
void PushTagFilter(eSDLReader& reader, int flag) { reader.PushTagFilter(uint32_t(flag)); }
void PopTagFilter(eSDLReader& reader) { reader.PopTagFilter(); }

// Declared as not returning, which relies on RaiseError never coming back.
void Fail(eSDLReader& reader, const char* sourceFile, int sourceLine, const char* message)
{
    reader.RaiseError(sourceFile, sourceLine, message);
}

void WritePunct(eSDLWriter& writer, int code)
{
    // A writer without a stream drops the punctuation silently.
    if (eSDLWriter::eWriteStream* stream = writer.Stream())
        stream->WritePunct(code);
}

void WriteWord(eSDLWriter& writer, const char* text) { writer.WriteWord(text); }
void WriteQuoted(eSDLWriter& writer, const char* text) { writer.WriteString(text); }
void WriteBlockTag(eSDLWriter& writer, const char* tag) { writer.WriteBlockTag(tag); }
void WriteInteger(eSDLWriter& writer, int value) { writer.WriteInteger(value); }
void WriteFloat(eSDLWriter& writer, float value) { writer.WriteFloat(value); }

void SetLineBreak(eSDLWriter& writer)
{
    // Only raises a flag on the stream; nothing is written by this call itself.
    if (eSDLWriter::eWriteStream* stream = writer.Stream())
        stream->m_lineBreak = true;
}

} // namespace DDA::TextIO
