#include "core/eConsoleVar.h"

#include "core/eErrors.h"
#include "core/eFormat.h"

namespace Core {

namespace {
eConsoleVar* g_head = nullptr;
eConsoleVar* g_tail = nullptr;

bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

const char* ValueTypeName(const std::type_info* type)
{
    if (!type)
        return "unknown";
    if (*type == typeid(int))
        return "int";
    if (*type == typeid(float))
        return "float";
    if (*type == typeid(bool))
        return "bool";
    if (*type == typeid(std::string))
        return "string";
    return type->name();
}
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
        if (EqualNoCase(v->m_name, name))
            return v;
    return nullptr;
}

void* eConsoleVar::CheckedValue(const char* name, const std::type_info* requested)
{
    eConsoleVar* found = FindAny(name);
    // The messages and source of the typed set access check.
    if (!found)
        RaiseFatalErrorFormat("eSet", 14, format("set access \"%1%\" failed: unknown") % name);
    if (*found->m_type != *requested)
        RaiseFatalErrorFormat("eSet", 16, format("set access \"%1%\" failed: requested type %2%, set type %3%") %
                                              name % ValueTypeName(requested) % ValueTypeName(found->m_type));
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
        eConsoleVar* next = v->m_next;
        v->m_next = nullptr;
        v->m_registered = false;
        v = next;
    }
    g_head = g_tail = nullptr;
}

} // namespace Core
