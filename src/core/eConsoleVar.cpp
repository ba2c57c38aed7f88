/*
 * Keeps console variables in one singly linked list threaded through the variables themselves, so
 * the list allocates and owns nothing. Registering appends at the tail; lookups, resets and
 * unregistering walk from the head. A linked variable must outlive its place in the list.
 */
#include "core/eConsoleVar.h"

#include "core/eSet.h"
#include "core/eAnsiCase.h"

namespace Core {

namespace {
eConsoleVar* g_head = nullptr;
eConsoleVar* g_tail = nullptr;
} // namespace

eConsoleVar::eConsoleVar(const char* name, const std::type_info* type, const char* help, eLink link)
    : m_name(name), m_type(type), m_help(help ? help : "")
{
    if (link == Now)
        Register();
}

void eConsoleVar::Register()
{
    if (m_registered)
        return;
    m_registered = true;
    m_next = nullptr;
    if (!g_head)
        g_head = this;
    else
        g_tail->m_next = this;
    g_tail = this;
}

eConsoleVar* eConsoleVar::Head()
{
    return g_head;
}

eConsoleVar* eConsoleVar::FindAny(const char* name)
{
    for (eConsoleVar* v = g_head; v; v = v->m_next)
        if (Core::AsciiEqualNoCase(v->m_name, name))
            return v;
    return nullptr;
}

void* eConsoleVar::CheckedValue(const char* name, const std::type_info* requested)
{
    eConsoleVar* found = FindAny(name);
    // An unknown name goes in as a null type; CheckAccess must not return then, because the next
    // line dereferences found.
    eSet::CheckAccess(name, requested, found ? found->m_type : nullptr);
    return found->ValuePointer();
}

void eConsoleVar::ResetValues()
{
    for (eConsoleVar* v = g_head; v; v = v->m_next)
        v->RestoreDefault();
}

void eConsoleVar::UnregisterAll()
{
    for (eConsoleVar* v = g_head; v;) {
        // Read before the link is cleared, or the walk would stop after the first variable.
        eConsoleVar* next = v->m_next;
        v->m_next = nullptr;
        v->m_registered = false;
        v = next;
    }
    g_head = g_tail = nullptr;
}

} // namespace Core
