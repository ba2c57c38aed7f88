// The state-machine handlers of soldiers ("human", ai/humans/eHumanFsmHandler.h)
// and animals ("animal"), registered by name for the descriptions that name
// them. The animals' handler starts nothing and waits for nothing until the
// animals' animation code exists. Main thread.
#pragma once

#include "units/actor/eFsmHandler.h"

namespace Actor {

class eAnimalFsmHandler : public Fsm::eHandler
{
};

} // namespace Actor

namespace Human {

// "human" and "animal" into the handler registry.
void RegisterFsmHandlers();

} // namespace Human
