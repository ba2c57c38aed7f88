// The mission command "game_speed": a script's request for a game speed.
//
// Every request of a script goes to the quant control under one key, the
// quant control itself, so each replaces the previous one. A set mode asks
// for its preset's scale eased over 20 quants; an unset mode withdraws the
// request and asks for normal speed at once.
#pragma once

#include "script/commands/eHelperCommand.h"

namespace Helper {

class eCmd_game_speed : public eCommand
{
public:
    // A game-speed preset id ("very_slow" 0 ... "very_fast" 4); -1 is unset.
    static constexpr int Unset = -1;

    const char* GetName() const override { return "game_speed"; }
    void Describe() override;
    void Execute(eScriptContext&) override { Run(); }
    void AppendSummary(EditorText& text) const override;

    int mode = Unset;

    void Run() const;
};

} // namespace Helper
