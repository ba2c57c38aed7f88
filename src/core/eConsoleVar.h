// Console variables: typed tunables with a name and a built-in default.
//
// Code reads a variable's value directly (`r_wireframe.value`); the console and
// a few callers find one by name, ignoring letter case, with a type check.
// Module-level variables are linked into the one process-wide list by their
// module's registration function, in the order it lists them, so no behaviour
// depends on static initialisation order; a variable that is a static local
// links itself when its function first runs. The list is never reordered;
// two variables with one name are allowed and Find returns the first.
// Main thread only (registration runs before the main loop).
#pragma once

#include <string>
#include <typeinfo>

namespace Core {

class eConsoleVar
{
public:
    // Module-level variables wait for their module's registration; a static
    // local passes eConsoleVar::Now to link at construction.
    enum eLink { Later, Now };

    const char* Name() const { return m_name; }
    const char* Help() const { return m_help; }
    const std::type_info* Type() const { return m_type; }
    eConsoleVar* Next() const { return m_next; }
    bool IsRegistered() const { return m_registered; }

    // Appends at the tail of the list; a second call does nothing.
    void Register();

    static eConsoleVar* Head();
    // First variable whose name equals `name` ignoring ASCII case, or null.
    static eConsoleVar* FindAny(const char* name);
    // Typed lookup: unknown name or other type is fatal. The pointer stays valid.
    template <class T> static T* Find(const char* name);

    // The value when the variable is of that type, else null (scripts set it by name).
    template <class T> T* As() { return *m_type == typeid(T) ? static_cast<T*>(ValuePointer()) : nullptr; }

    // Every registered variable gets its default back (tests).
    static void ResetValues();
    // Empties the list (the release table at exit, and tests).
    static void UnregisterAll();

protected:
    eConsoleVar(const char* name, const std::type_info* type, const char* help, eLink link);
    virtual ~eConsoleVar() = default;
    virtual void RestoreDefault() = 0;
    virtual void* ValuePointer() = 0;

private:
    static void* CheckedValue(const char* name, const std::type_info* requested);

    const char* m_name;
    const std::type_info* m_type;
    const char* m_help;
    eConsoleVar* m_next = nullptr;
    bool m_registered = false;
};

template <class T> class eConsoleVarOf final : public eConsoleVar
{
public:
    eConsoleVarOf(const char* name, const T& defaultValue, const char* help = "", eLink link = Later)
        : eConsoleVar(name, &typeid(T), help, Later), value(defaultValue), m_default(defaultValue)
    {
        if (link == Now)
            Register();
    }

    const T& Default() const { return m_default; }

    T value;

private:
    void RestoreDefault() override { value = m_default; }
    void* ValuePointer() override { return &value; }

    T m_default;
};

using eConsoleVarInt = eConsoleVarOf<int>;
using eConsoleVarFloat = eConsoleVarOf<float>;
using eConsoleVarBool = eConsoleVarOf<bool>;
using eConsoleVarString = eConsoleVarOf<std::string>;

template <class T> T* eConsoleVar::Find(const char* name)
{
    return static_cast<T*>(CheckedValue(name, &typeid(T)));
}

} // namespace Core
