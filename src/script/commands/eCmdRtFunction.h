// The game-entity commands of the mission script that change entities
// themselves: "rt_function" runs a stored reflected function on each game
// entity its selector yields; "delete" destroys them; "entity_state" changes
// their tags, inactive state, impregnability and the examined and
// discovered marks; "mine_state" arms, detects or disarms the mine parts.
//
// The command owns one function object (none by default), its property
// "call": picked in the editor with the function browser, written to text as
// the function's registered name followed by its arguments. Running it asks
// the entity's own reflection for a function of that name and calls it with
// the stored arguments; an entity without one stays unchanged. The selector
// come with the game-entity command base. A "mine_state" target without a
// mine part is warned about by name and left as it is. Main thread only.
#pragma once

#include "core/eTag.h"
#include "script/commands/eHelperCommand.h"

#include <string>

namespace DDA {
class eFunction;
}

namespace Helper {

class eCmd_rt_function : public eGameEntityCommand
{
public:
    eCmd_rt_function() = default;
    eCmd_rt_function(const eCmd_rt_function&) = delete;
    eCmd_rt_function& operator=(const eCmd_rt_function&) = delete;
    ~eCmd_rt_function() override;

    const char* GetClassName() const override { return "Helper::eCmd_rt_function"; }
    const char* GetName() const override { return "rt_function"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForEntity(eEntityTarget& target) override;

    // True when the entity had the function and ran it.
    bool Run(DDA::eServer& entity) const;
    // Drops the runtime state: the held function object.
    void Release() override;
    // "Name(argument, ...)"; empty without a function.
    std::string GetCaption() const;

    DDA::eFunction* function = nullptr;
};

class eCmd_delete : public eGameEntityCommand
{
public:
    const char* GetName() const override { return "delete"; }
    void ExecuteForEntity(eEntityTarget& target) override;
};

class eCmd_entity_state : public eGameEntityCommand
{
public:
    const char* GetName() const override { return "entity_state"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void VisitReferences(eSearch& search) override;
    void ExecuteForEntity(eEntityTarget& target) override;

    eTag tagAdd;
    eTag tagRemove;
    // -1 unset, 1 on, 0 off.
    int inactive = -1;
    int examined = -1;
    int discovered = -1;
    // -1 unset, "disabled" 0, "harmless" 1, "full" 2.
    int impregnability = -1;
};

class eCmd_mine_state : public eGameEntityCommand
{
public:
    enum eAction : int { Arm = 0, Detect = 1, Disarm = 2 };
    const char* GetName() const override { return "mine_state"; }
    void Describe() override;
    void ExecuteForEntity(eEntityTarget& target) override;

    int action = Arm;
    int miner = 255;
};

// Raises the interaction event an active entity's type binds to the key.
class eCmd_effect : public eGameEntityCommand
{
public:
    const char* GetName() const override { return "effect"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForEntity(eEntityTarget& target) override;

    eTag effect;
};

// Plays (or, at speed 0, stops) a named animation of an active entity.
class eCmd_animate : public eGameEntityCommand
{
public:
    const char* GetName() const override { return "animate"; }
    void Describe() override;
    void AppendSummary(EditorText& text) const override;
    void ExecuteForEntity(eEntityTarget& target) override;
    // The animation system's flags the command plays with.
    uint32_t PlayFlags() const;

    eTag animation;
    float speed = 1.0f;
    bool loop = false;
    bool resume = false;
};

// The commands of this file, appended to the command registry.
void RegisterEntityCommands();

} // namespace Helper
