/*
 * Keeps a linked list of emit-destination kinds and makes objects from it by class name. Creation
 * by name and loading from text share one lookup; loading then lets the new object read its own
 * text.
 */
#include "entity/eEmitTo.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"

#include "core/eAnsiCase.h"

namespace Order {

namespace {

eEmitToRegistration* g_first = nullptr;

} // namespace

void eEmitTo::Load(eSDLReader& reader)
{
    (void)reader;
}

void eEmitTo::Save(eSDLWriter& writer) const
{
    (void)writer;
}

void RegisterEmitTo(eEmitToRegistration& record, const char* name, eEmitTo* (*create)())
{
    record.name = name;
    record.create = create;
    // A record already listed stays where it is, with the records behind it.
    eEmitToRegistration** tail = &g_first;
    // Appending a listed record again would clear its next pointer and cut off the records behind
    // it.
    while (*tail) {
        if (*tail == &record)
            return;
        tail = &(*tail)->next;
    }
    record.next = nullptr;
    *tail = &record;
}

void ResetEmitToRegistry()
{
    // Only the head is dropped. Old next pointers do no harm, because registering a record again
    // clears its link before it is appended.
    g_first = nullptr;
}

namespace {

eEmitTo* FindAndCreate(const std::string& name)
{
    // With two records of the same name, the one registered first wins.
    for (eEmitToRegistration* record = g_first; record; record = record->next)
        if (Core::AsciiEqualNoCase(record->name, name.c_str()))
            return record->create();
    return nullptr;
}

} // namespace

eEmitTo* CreateEmitTo(const std::string& name)
{
    if (eEmitTo* made = FindAndCreate(name))
        return made;
    Core::LogWarning("eEmitTo", __LINE__, Core::format("Undefined EmitTo function '%s'") % name.c_str());
    return nullptr;
}

eEmitTo* LoadEmitTo(eSDLReader& reader)
{
    const std::string name = reader.ReadString();
    if (eEmitTo* made = FindAndCreate(name)) {
        made->Load(reader);
        return made;
    }
    // Name and line are reported before the skip moves the reader on.
    const eSDLLexer& lexer = reader.CurrentLexer();
    Core::LogWarning("eEmitTo", __LINE__,
                     Core::format("%1%(%2%): Undefined EmitTo function '%3%'") % lexer.Name() % lexer.Line() %
                         name.c_str());
    // Its own text cannot be read without it: the rest of the block goes.
    reader.SkipBlock(true);
    return nullptr;
}

} // namespace Order
