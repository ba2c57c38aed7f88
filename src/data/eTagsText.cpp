// The structured-text form of name sets.
#include "core/eTags.h"

#include "core/eAnsiCase.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

namespace {

// Borrowed, not owned: the table must stay alive until another one, or null, is set.
const eTags::RemapTable* s_remap = nullptr;

std::string Remapped(const std::string& name)
{
    // One look-up only: with a mapped to b and b to c, the name a gives b.
    if (s_remap) {
        auto it = s_remap->find(name);
        if (it != s_remap->end())
            return it->second;
    }
    return name;
}

} // namespace

void eTags::SetRemapTable(const RemapTable* table)
{
    s_remap = table;
}

void eTags::Read(eSDLReader& reader, bool remap)
{
    std::string keyword;
    // The keyword is optional, and so are the strings after it.
    const bool hasKeyword = reader.Peek(SDL::kIdentifier);
    if (hasKeyword) {
        keyword = reader.ReadIdentifier(true);
        // Reported here so the error names the file and line.
        if (keyword != "clear")
            reader.RaiseError("eTags", 36, "unexpected token");
    }
    std::vector<std::string> strings;
    while (reader.Peek(SDL::kString)) {
        const std::string& text = reader.ReadString();
        strings.push_back(remap ? Remapped(text) : text);
    }
    // A null keyword tells ReadBody that none was given.
    ReadBody(hasKeyword ? &keyword : nullptr, strings);
}

void eTags::Write(eSDLWriter& writer, const eTags* base) const
{
    // Each text becomes a quoted string, the form Read collects.
    VisitWritten(base, [&writer](const std::string& text) { writer.WriteString(text); });
}
