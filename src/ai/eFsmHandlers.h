// The state-machine handlers of soldiers ("human") and animals ("animal"),
// registered by name for the descriptions that name them.
//
// Until the humans' and animals' animation code exists they start nothing
// and wait for nothing: a machine walks its whole path within one quant,
// calling the handler for every state it enters and leaves. Main thread.
#pragma once

#include "units/actor/eFsmHandler.h"

#include <string>

namespace Human {

// The soldier's handler keeps the animation flags the interaction sets:
// on the ground (bit 0, the body lies where it fell) and smoking (0x10000,
// the next idle is the smoking one), with the time its idle is due.
class eFsmHandler : public Actor::Fsm::eHandler
{
public:
    enum eFlagBit : uint32_t { FlagOnGround = 0x1, FlagSmoke = 0x10000 };

    bool HasFlag(uint32_t bit) const { return (flags & bit) != 0; }
    void SetFlag(uint32_t bit) { flags |= bit; }
    // The smoke flag, and the idle timer due at once.
    void StartSmoke();
    // The human's handler, null when its machine has another one.
    static eFsmHandler* OfEntity(eGameEntity& entity);
    // The body's pose (part 0) taken: the posture animation is over, and
    // the chassis hears the posture it reached ("stand" 0, "lie" 1,
    // "crouch" 2, "swim" 3).
    bool OnState(int32_t part, const eTag& tag, bool entering) override;

    uint32_t flags = 0;
    // Game time at which the next idle starts.
    int32_t idleDue = 0;
    // The animation an order asks the state machine to play, and its speed
    // (empty: none).
    std::string pendingAnimation;
    float pendingSpeed = 1.0f;
};

} // namespace Human

namespace Actor {

class eAnimalFsmHandler : public Fsm::eHandler
{
};

} // namespace Actor

namespace Human {

// "human" and "animal" into the handler registry.
void RegisterFsmHandlers();

} // namespace Human
