// The mission command "rt_function": runs a stored reflected function on
// each game entity its selector yields.
//
// The command owns one function object (none by default), its property
// "call": picked in the editor with the function browser, written to text as
// the function's registered name followed by its arguments. Running it asks
// the entity's own reflection for a function of that name and calls it with
// the stored arguments; an entity without one stays unchanged. The selector
// and the command's place among the mission commands come with the
// mission-command module. Main thread only.
#pragma once

#include "data/eDDAServer.h"

#include <string>

namespace DDA {
class eFunction;
}

namespace Helper {

class eCmd_rt_function : public DDA::eServer
{
public:
    eCmd_rt_function() = default;
    eCmd_rt_function(const eCmd_rt_function&) = delete;
    eCmd_rt_function& operator=(const eCmd_rt_function&) = delete;
    ~eCmd_rt_function() override;

    const char* GetClassName() const override { return "Helper::eCmd_rt_function"; }
    void Describe() override;

    // True when the entity had the function and ran it.
    bool Run(DDA::eServer& entity) const;
    // Drops the runtime state: the held function object.
    void Release();
    // "Name(argument, ...)"; empty without a function.
    std::string GetCaption() const;

    DDA::eFunction* function = nullptr;
};

} // namespace Helper
