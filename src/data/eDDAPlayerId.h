// A player byte as a reflected property: the value is the player's number
// plus 1, 0 for none (so a byte of 255 reads as 0 and 0 sets 255). The
// editor picks it from the "gih_player" list; it counts as non-default
// (saved) while it names one of the 18 players.
#pragma once

#include "data/eDDABinders.h"

#include <cstdint>

namespace DDA {

eBindResult PropertyPlayerId(const char* name, uint8_t& player);

// The byte a reflected player value stands for (outside 1..255: none).
inline uint8_t PlayerFromValue(int value)
{
    return value >= 1 && value <= 255 ? uint8_t(value - 1) : uint8_t(255);
}
inline int ValueFromPlayer(uint8_t player)
{
    return player == 255 ? 0 : int(player) + 1;
}

} // namespace DDA
