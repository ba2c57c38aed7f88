// Movement modes and movement types, shared by the vitality, the chassis,
// the interaction actions and the mission commands.
//
// A mode is the speed class a chassis moves in (and the limit set on it);
// a type is the posture of foot movement. Each has a name table ending in
// an empty entry; a lookup ignores case and gives -1 ("none") for a name
// not in the table, which is how callers say "no mode" or "no type".
#pragma once

#include <cctype>
#include <string>

namespace Actor {

enum eMovementMode : int {
    MovementNone = -1,
    MovementSlow = 0,
    MovementNormal,
    MovementFast,
    MovementWalk,
    MovementBow,
    MovementAssault,
    MovementSneak,
    MovementSpot,
};

enum eMovementType : int {
    MovementTypeNone = -1,
    MovementTypeNormal = 0,
    MovementTypeCrawl,
    MovementTypeSquat,
    MovementTypeSwim,
};

template <class T> struct eNamedValue
{
    const char* name;
    T value;
};

inline constexpr eNamedValue<eMovementMode> kMovementModes[] = {
    {"slow", MovementSlow},   {"normal", MovementNormal},   {"fast", MovementFast},   {"walk", MovementWalk},
    {"bow", MovementBow},     {"assault", MovementAssault}, {"sneak", MovementSneak}, {"spot", MovementSpot},
    {"none", MovementNone},   {"", MovementNone},
};

inline constexpr eNamedValue<eMovementType> kMovementTypes[] = {
    {"normal", MovementTypeNormal}, {"crawl", MovementTypeCrawl}, {"squat", MovementTypeSquat},
    {"swim", MovementTypeSwim},     {"none", MovementTypeNone},   {"", MovementTypeNone},
};

inline bool SameNameIgnoringCase(const char* a, const char* b)
{
    while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b)))
        ++a, ++b;
    return !*a && !*b;
}

// The first entry of the table whose name matches, or null.
template <class T, size_t N> const eNamedValue<T>* FindNamedValue(const eNamedValue<T> (&table)[N], const char* name)
{
    for (const eNamedValue<T>& entry : table) {
        if (!*entry.name)
            break;
        if (SameNameIgnoringCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

inline const eNamedValue<eMovementMode>* FindMovementMode(const char* name)
{
    return FindNamedValue(kMovementModes, name);
}
inline const eNamedValue<eMovementType>* FindMovementType(const char* name)
{
    return FindNamedValue(kMovementTypes, name);
}

inline eMovementMode MovementModeByName(const char* name)
{
    const eNamedValue<eMovementMode>* entry = FindMovementMode(name);
    return entry ? entry->value : MovementNone;
}
inline eMovementMode MovementModeByName(const std::string& name)
{
    return MovementModeByName(name.c_str());
}
inline eMovementType MovementTypeByName(const char* name)
{
    const eNamedValue<eMovementType>* entry = FindMovementType(name);
    return entry ? entry->value : MovementTypeNone;
}
inline eMovementType MovementTypeByName(const std::string& name)
{
    return MovementTypeByName(name.c_str());
}

// "none" for -1 and for any value outside the table.
inline const char* MovementModeName(int mode)
{
    for (const eNamedValue<eMovementMode>& entry : kMovementModes)
        if (*entry.name && entry.value == mode)
            return entry.name;
    return "none";
}

} // namespace Actor
