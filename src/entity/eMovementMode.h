// Movement modes, shared by the vitality, the chassis and the interaction
// code: 0 "slow", 1 "normal", 2 "fast", 3 "walk", 4 "bow", 5 "assault",
// 6 "sneak", 7 "spot", -1 "none".
#pragma once

#include <cctype>

namespace Actor {

inline constexpr const char* kMovementModeNames[] = {"slow", "normal", "fast", "walk",
                                                       "bow",  "assault", "sneak", "spot"};

// "none" for -1 and for any value outside the table.
inline const char* MovementModeName(int mode)
{
    return mode >= 0 && mode < int(sizeof kMovementModeNames / sizeof *kMovementModeNames) ? kMovementModeNames[mode]
                                                                                             : "none";
}

// The mode of a name in any case; -1 for "none" and for an unknown name.
inline int MovementModeFromName(const char* text)
{
    for (int mode = 0; mode < int(sizeof kMovementModeNames / sizeof *kMovementModeNames); ++mode) {
        const char* a = kMovementModeNames[mode];
        const char* b = text;
        while (*a && *b && *a == std::tolower(static_cast<unsigned char>(*b)))
            ++a, ++b;
        if (!*a && !*b)
            return mode;
    }
    return -1;
}

} // namespace Actor
