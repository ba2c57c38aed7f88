// The mission command "game_speed": a script's request for a game speed.
//
// Every request of a script goes to the quant control under one key, the
// quant control itself, so each replaces the previous one. A set mode asks
// for its preset's scale eased over 20 quants; an unset mode withdraws the
// request and asks for normal speed at once. The command's reflection and its
// place among the mission commands come with the mission-command module.
#pragma once

namespace Helper {

class eCmd_game_speed
{
public:
    // A game-speed preset id ("very_slow" 0 ... "very_fast" 4); -1 is unset.
    static constexpr int Unset = -1;

    int mode = Unset;

    void Run() const;
};

} // namespace Helper
