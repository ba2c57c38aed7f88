/*
 * Moves single fields between memory and structured text, each reader paired with a writer whose
 * output it accepts. The writers choose between a bare word and a quoted text by what the matching
 * reader will make of the token. Choice indices travel as names, looked up in the browse list that
 * the attributes describe, so the same attributes are needed for loading and saving.
 */
#include "data/eDDAAccessorRaw.h"

#include "core/eErrors.h"
#include "core/eTag.h"
#include "core/eFormat.h"
#include "data/eDDABrowseItems.h"
#include "data/eDDASDLBridge.h"
#include "data/eDDAServer.h"
#include "data/eDDAService.h"
#include "core/eTextHelpers.h"

#include <cstring>

namespace DDA {

namespace {
bool IsNameToken(int kind)
{
    return kind == TextIO::TokenIdentifier || kind == TextIO::TokenKeyword || kind == TextIO::TokenString;
}
} // namespace

// Only peeks first, so a token that is no integer stays for whoever reads next. The name alone
// gives true, the name followed by 0 gives false.
void ReadRawBool(bool& variable, eSDLReader& reader, const eAttributes&)
{
    if (TextIO::PeekKind(reader) == TextIO::TokenInteger)
        variable = TextIO::ReadInteger(reader) != 0;
    else
        variable = true;
}

void WriteBool(const bool& variable, eSDLWriter& writer, const eAttributes&)
{
    if (!variable)
        TextIO::WriteInteger(writer, 0);
}

void ReadRawInt(int& variable, eSDLReader& reader, const eAttributes& attributes)
{
    // An integer is accepted in choice-index mode too and is then stored as the index itself,
    // without a range check.
    if (attributes.GetValueMode() != eAttributes::ValueChoiceIndex || TextIO::PeekKind(reader) == TextIO::TokenInteger) {
        variable = TextIO::ReadInteger(reader);
        return;
    }
    std::string text;
    int kind = TextIO::ReadToken(reader, &text);
    // The token belongs to something else, so it is put back and the missing choice becomes -1.
    if (!IsNameToken(kind)) {
        variable = -1;
        TextIO::UngetToken(reader);
        return;
    }
    variable = GetBrowseItems(attributes, 0).Find(text.c_str());
}

void WriteInt(const int& variable, eSDLWriter& writer, const eAttributes& attributes)
{
    if (attributes.GetValueMode() != eAttributes::ValueChoiceIndex) {
        TextIO::WriteInteger(writer, variable);
        return;
    }
    eBrowseItems& items = GetBrowseItems(attributes, 0);
    // An index outside the list writes nothing and reads back as -1.
    if (variable < 0 || variable >= items.Size())
        return;
    const char* text = items.Text(variable);
    // A choice text with blanks or other special characters has to be quoted, or it would not come
    // back as one token.
    if (Core::IsIdentifier(text))
        TextIO::WriteWord(writer, text);
    else
        TextIO::WriteQuoted(writer, text);
}

void ReadRawFloat(float& variable, eSDLReader& reader, const eAttributes&)
{
    variable = TextIO::ReadFloat(reader);
}

void WriteFloat(const float& variable, eSDLWriter& writer, const eAttributes&)
{
    TextIO::WriteFloat(writer, variable);
}

void ReadRawText(std::string& variable, eSDLReader& reader, const eAttributes&)
{
    std::string text;
    int kind = TextIO::ReadToken(reader, &text);
    // Integers are allowed because WriteText leaves short digit texts unquoted.
    if (!IsNameToken(kind) && kind != TextIO::TokenInteger)
        TextIO::Fail(reader, __FILE__, __LINE__, "string/ident/integer expected");
    variable = text;
}

// Nine digits reach at most 999999999, which fits a 32-bit integer; ten digits may not, so
// "4294967296" is quoted.
void WriteText(const std::string& variable, eSDLWriter& writer, const eAttributes&)
{
    const char* text = variable.c_str();
    // Up to nine digits read back as an integer token with the same text.
    if (Core::IsIdentifier(text) || (Core::IsDigits(text) && std::strlen(text) <= 9))
        TextIO::WriteWord(writer, text);
    else
        TextIO::WriteQuoted(writer, text);
}

// Unlike ReadRawText this refuses integers, which is why WriteTag has no bare form for digits.
void ReadRawTag(eTag& variable, eSDLReader& reader, const eAttributes&)
{
    std::string text;
    if (!IsNameToken(TextIO::ReadToken(reader, &text)))
        TextIO::Fail(reader, __FILE__, __LINE__, "string or ident expected");
    variable = text;
}

void WriteTag(const eTag& variable, eSDLWriter& writer, const eAttributes&)
{
    if (Core::IsIdentifier(variable.CStr()))
        TextIO::WriteWord(writer, variable.CStr());
    else
        TextIO::WriteQuoted(writer, variable.CStr());
}

void ReadServer(eServer* server, eSDLReader& reader)
{
    if (server)
        Load(*server, reader);
}

void WriteServer(eServer* server, eSDLWriter& writer)
{
    if (server)
        SaveAll(*server, writer);
}

// For a null server the text keeps whatever it held before.
void ServerText(const eServer* server, eString& text, const eAttributes&)
{
    if (server)
        server->GetText(text);
}

} // namespace DDA
