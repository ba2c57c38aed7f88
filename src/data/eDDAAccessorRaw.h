// Reading and writing one typed field directly from and to structured text
// during a reflection load or save. Readers take the reader positioned after
// the entry's name; writers write the value tokens after the entry's head
// (the head itself is written by the context). Integers in choice-index mode
// are written as the choice's text and read back by name.
#pragma once

#include "data/eDDAAttributes.h"

#include <string>

class eSDLReader;
class eSDLWriter;
class eTag;

namespace DDA {

class eServer;
class eString;

// An integer reads as "is not zero"; anything else reads as true, unread.
void ReadRawBool(bool& variable, eSDLReader& reader, const eAttributes& attributes);
// True writes nothing (the entry's name alone), false writes 0.
void WriteBool(const bool& variable, eSDLWriter& writer, const eAttributes& attributes);
void ReadRawInt(int& variable, eSDLReader& reader, const eAttributes& attributes);
void WriteInt(const int& variable, eSDLWriter& writer, const eAttributes& attributes);
void ReadRawFloat(float& variable, eSDLReader& reader, const eAttributes& attributes);
void WriteFloat(const float& variable, eSDLWriter& writer, const eAttributes& attributes);
void ReadRawText(std::string& variable, eSDLReader& reader, const eAttributes& attributes);
void WriteText(const std::string& variable, eSDLWriter& writer, const eAttributes& attributes);
// Identifiers, keywords and strings; an integer is refused.
void ReadRawTag(eTag& variable, eSDLReader& reader, const eAttributes& attributes);
// Bare when identifier-shaped, else quoted (a tag of digits is quoted).
void WriteTag(const eTag& variable, eSDLWriter& writer, const eAttributes& attributes);
// A nested server is its own blocks inside the entry's block; null reads nothing.
void ReadServer(eServer* server, eSDLReader& reader);
void WriteServer(eServer* server, eSDLWriter& writer);
void ServerText(const eServer* server, eString& text, const eAttributes& attributes);

} // namespace DDA
