// The mission command "environment": a script's switch to another
// environment preset (night, rain). The presets apply the named one and
// remember its name, or apply the defaults with a warning for a name they
// lack; engine event 1064 follows either way, so the lamps and the rest look
// again.
#pragma once

#include "script/commands/eHelperCommand.h"

#include <string>

namespace Helper {

class eCmd_environment : public eCommand
{
public:
    const char* GetName() const override { return "environment"; }
    void Describe() override;
    void Execute(eScriptContext&) override { Run(); }
    void AppendSummary(EditorText& text) const override;

    std::string name;

    void Run() const;
};

} // namespace Helper
