// The mission command "achievement": unlocks a store achievement by its API
// name, passed unchanged. Without a store client, or before the user's stats
// arrived, it does nothing. The command's reflection and its place among the
// mission commands come with the mission-command module.
#pragma once

#include <string>

namespace Helper {

class eCmd_achievement
{
public:
    std::string name;

    void Run() const;
};

} // namespace Helper
