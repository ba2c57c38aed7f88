/*
 * Binds a number with a spread through a table of operations that PropertyOps receives with the
 * variable's address. As a value the number travels as a std::string made by ToText and read back
 * by FromText, while text blocks use the type's own Read and Write.
 */
#include "data/eDDAFloatSpread.h"

#include "core/eFloatSpread.h"
#include "data/eDDAPack.h"
#include "data/eDDAString.h"
#include "data/eDDAType.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"

#include <string>

namespace DDA {

namespace {

// Each operation casts the untyped pointer back to eFloatSpread, so the table may only be paired
// with such a variable.
const eBinderOps SpreadOps = {
    [](const void*) { return TypeOf<std::string>(); },
    [](const void* v, eValue& value) { Pack(static_cast<const eFloatSpread*>(v)->ToText(), value); },
    [](void* v, const eValue& value) {
        // Unpacking into a local text first leaves the spread untouched when the value does not
        // fit.
        std::string text;
        if (Unpack(text, value))
            static_cast<eFloatSpread*>(v)->FromText(text);
    },
    [](void* v, eSDLReader& reader, const eAttributes&) {
        eFloatSpread& spread = *static_cast<eFloatSpread*>(v);
        // The next token decides the form: a quoted string is parsed as plain text, anything else
        // is read as numbers.
        if (reader.Peek(SDL::kString))
            spread.FromText(reader.ReadString());
        else
            spread.Read(reader);
    },
    [](const void* v, eSDLWriter& writer, const eAttributes&) { static_cast<const eFloatSpread*>(v)->Write(writer); },
    [](const void* v, eString& text, const eAttributes&) { text.Assign(static_cast<const eFloatSpread*>(v)->ToText().c_str()); },
};

} // namespace

eBindResult PropertyFloatSpread(const char* name, eFloatSpread& variable)
{
    return PropertyOps(name, &variable, SpreadOps, eAttributes());
}

eBindResult PropertyFloatSpreadAttr(const char* name, eFloatSpread& variable, const eAttributes& attributes)
{
    return PropertyOps(name, &variable, SpreadOps, attributes);
}

} // namespace DDA
