/*
 * Gives each tag in a family a number, its position in the names list, and reads flag sets written
 * as names. Register is the way in for new names; ResetFamily drops them all, so numbers held from
 * before lose their meaning and the hooks let their holders adapt.
 */
#include "entity/eTaggedFlags.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eDDABinders.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"

namespace TaggedFlags {

int Find(const eFamily& family, const eTag& name)
{
    for (size_t i = 0; i < family.names.size(); ++i)
        if (family.names[i] == name)
            return int(i);
    return -1;
}

int Register(eFamily& family, const eTag& name, const eSDLReader* reader)
{
    const int found = Find(family, name);
    // A known name returns before the limit is tested: with a maximum of 2 and both places taken,
    // the first name still gives 0 and only a new one raises the error.
    if (found >= 0)
        return found;
    if (int(family.names.size()) >= family.maximum) {
        const std::string message =
            (Core::format("Number of tagged flags overflow (%d is maximum)") % family.maximum).str();
        if (reader)
            reader->RaiseError(family.source, __LINE__, message);
        Core::RaiseFatalError(family.source, __LINE__, message.c_str());
    }
    family.names.push_back(name);
    return int(family.names.size()) - 1;
}

void ResetFamily(eFamily& family)
{
    // The before hooks run while the numbers can still be turned back into names, the after hooks
    // once the list is empty.
    for (const eRenumberHook& hook : family.hooks)
        hook.before();
    family.names.clear();
    for (const eRenumberHook& hook : family.hooks)
        hook.after();
}

void AddRenumberHook(eFamily& family, eRenumberHook hook)
{
    // Adding the same pair again changes nothing, so no hook pair runs twice in a reset.
    for (const eRenumberHook& held : family.hooks)
        if (held.before == hook.before && held.after == hook.after)
            return;
    family.hooks.push_back(hook);
}

void WriteName(eSDLWriter& writer, const std::string& text)
{
    writer.WriteString(text);
}

bool DescribeNames(const char* name, std::string& text, const std::vector<eTag>& names)
{
    (void)names;
    return bool(DDA::PropertyString(name, text));
}

void ReadNames(eSDLReader& reader, void* set, void (*clear)(void* set),
               void (*apply)(void* set, const eTag& name, bool on, const eSDLReader& reader))
{
    // Without a leading clear the names are applied on top of what the set already holds.
    if (reader.Peek(SDL::kIdentifier)) {
        if (reader.ReadIdentifier(true) != "clear")
            reader.RaiseError("eTaggedFlags", __LINE__, "unexpected token");
        clear(set);
    }
    while (reader.Peek(SDL::kString)) {
        const std::string& text = reader.ReadString();
        // A leading '-' switches the flag off: "a" "-b" applies a as on, then b as off.
        if (!text.empty() && text[0] == '-')
            apply(set, eTag(text.substr(1)), false, reader);
        else
            apply(set, eTag(text), true, reader);
    }
}

} // namespace TaggedFlags
