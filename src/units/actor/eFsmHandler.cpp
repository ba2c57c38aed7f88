/*
 * Keeps the handler kinds in a linked list of caller-owned records and builds handlers from them
 * by name. RegisterHandler appends a record, FindHandlerFactory looks one up and CreateHandler
 * runs its creator and stores the name in the result. Clone depends on that stored name to find
 * the record again.
 */
#include "units/actor/eFsmHandler.h"

#include "core/eAnsiCase.h"

namespace Actor::Fsm {

namespace {
eHandlerRegistration* g_handlers = nullptr;
}

eHandler& eHandler::DoNothing()
{
    static eHandler none;
    return none;
}

eHandler* eHandler::Clone() const
{
    if (IsDoNothing())
        return &DoNothing();
    const eHandlerRegistration* record = FindHandlerFactory(m_name.c_str());
    // A handler not made through the registry has no copy: its clone does nothing.
    return record ? CreateHandler(*record) : &DoNothing();
}

void RegisterHandler(eHandlerRegistration& record, const char* name, eHandler* (*create)())
{
    record.name = name;
    record.create = create;
    // Walking the address of each link lets one assignment append to an empty list and to a longer
    // one.
    eHandlerRegistration** slot = &g_handlers;
    while (*slot) {
        if (*slot == &record)
            return;
        slot = &(*slot)->next;
    }
    record.next = nullptr;
    *slot = &record;
}

void ResetHandlerRegistry()
{
    while (g_handlers) {
        // Read first, because clearing the record's link would lose the rest.
        eHandlerRegistration* next = g_handlers->next;
        g_handlers->next = nullptr;
        g_handlers = next;
    }
}

const eHandlerRegistration* FindHandlerFactory(const char* name)
{
    for (const eHandlerRegistration* record = g_handlers; record; record = record->next)
        if (Core::AnsiEqualNoCase(record->name, name))
            return record;
    return nullptr;
}

eHandler* CreateHandler(const eHandlerRegistration& record)
{
    eHandler* handler = record.create();
    if (!handler)
        return &eHandler::DoNothing();
    handler->SetName(record.name);
    return handler;
}

} // namespace Actor::Fsm
