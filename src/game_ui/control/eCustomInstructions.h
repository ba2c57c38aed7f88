// The shared bases of custom action instructions and the makers of the
// kinds that act on the world (items, placement, checks). Main thread.
#pragma once

#include "game_ui/control/ePlayerActions.h"

namespace Interface::Action {

// An instruction with one name argument; never run while the name is empty.
class eNamedInstruction : public eCustom::eInstruction
{
public:
    void Load(eSDLReader& reader) override;
    bool IsValid() const override { return !name.IsEmpty(); }
    eTag name;
};

// Runs its nested instructions in order, whatever they answer.
class eComplexInstruction : public eCustom::eInstruction
{
public:
    void Load(eSDLReader& reader) override;
    bool Execute(eCustom& action, Order::eCustomActionOrder* order, eActor* unit, const eTarget& target) override;
    bool NeedsOrder() const override;
    eCustom::eInstructions nested;
};

class eCondition
{
public:
    virtual ~eCondition() = default;
    virtual void Load(eSDLReader& reader) = 0;
    virtual bool Test(eActor* unit) const = 0;
};

namespace WorldInstructions {
eCustom::eInstruction* MakePourAnimation();
eCustom::eInstruction* MakePlaceOnBone();
eCustom::eInstruction* MakeCheckJumpLocation();
eCustom::eInstruction* MakeRailCheckFree();
eCustom::eInstruction* MakePourOver();
eCustom::eInstruction* MakeMatchboxFire();
eCustom::eInstruction* MakeInjection();
eCustom::eInstruction* MakeUndermine();
eCustom::eInstruction* MakePlant();
eCustom::eInstruction* MakeInstall();
} // namespace WorldInstructions

} // namespace Interface::Action
