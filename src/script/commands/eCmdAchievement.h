// The mission command "achievement": unlocks a store achievement by its API
// name, passed unchanged. Without a store client, or before the user's stats
// arrived, it does nothing.
#pragma once

#include "script/commands/eHelperCommand.h"

#include <string>

namespace Helper {

class eCmd_achievement : public eCommand
{
public:
    const char* GetName() const override { return "achievement"; }
    void Describe() override;
    void Execute(eScriptContext&) override { Run(); }
    void AppendSummary(EditorText& text) const override;

    std::string name;

    void Run() const;
};

} // namespace Helper
