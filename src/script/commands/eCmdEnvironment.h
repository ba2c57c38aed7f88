// The mission command "environment": a script's switch to another
// environment preset (night, rain). The presets apply the named one and
// remember its name, or apply the defaults with a warning for a name they
// lack; engine event 1064 follows either way, so the lamps and the rest look
// again. The command's reflection and its place among the mission commands
// come with the mission-command module.
#pragma once

#include <string>

namespace Helper {

class eCmd_environment
{
public:
    std::string name;

    void Run() const;
};

} // namespace Helper
