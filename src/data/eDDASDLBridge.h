// The few reader and writer operations the reflection layer needs, in one
// place, so the layer's text handling reads the same whatever the SDL
// classes' own spelling. Internal to src/data.
#pragma once

#include <cstdint>
#include <string>

class eSDLReader;
class eSDLWriter;

namespace DDA::TextIO {

enum TokenKind : int {
    TokenEnd = 0,
    TokenIdentifier = 1,
    TokenKeyword = 2,
    TokenString = 3,
    TokenBlockStart = 4,
    TokenBlockEnd = 5,
    TokenReal = 10,
    TokenInteger = 11,
};

// Kind of the next token; nothing is consumed.
int PeekKind(eSDLReader& reader);
// Reads the next token; text receives its text (strings decoded).
int ReadToken(eSDLReader& reader, std::string* text);
void UngetToken(eSDLReader& reader);
int ReadInteger(eSDLReader& reader);
// The integer token just read, refused outside [low, high].
int64_t CheckedInteger(eSDLReader& reader, int64_t low, int64_t high);
float ReadFloat(eSDLReader& reader);
void ReadBlockStart(eSDLReader& reader);
void ReadBlockEnd(eSDLReader& reader);
// Skips the rest of the current block and leaves its "}".
void SkipToBlockEnd(eSDLReader& reader);
void PushTagFilter(eSDLReader& reader, int flag);
void PopTagFilter(eSDLReader& reader);
// A fatal data error at the reader's position (file and line named).
[[noreturn]] void Fail(eSDLReader& reader, const char* sourceFile, int sourceLine, const char* message);

void WritePunct(eSDLWriter& writer, int code);
void WriteWord(eSDLWriter& writer, const char* text);
void WriteQuoted(eSDLWriter& writer, const char* text);
void WriteBlockTag(eSDLWriter& writer, const char* tag);
void WriteInteger(eSDLWriter& writer, int value);
void WriteFloat(eSDLWriter& writer, float value);
void SetLineBreak(eSDLWriter& writer);

} // namespace DDA::TextIO
