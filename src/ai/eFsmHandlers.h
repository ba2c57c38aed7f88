// The state-machine handlers of soldiers ("human", ai/humans/eHumanFsmHandler.h)
// and animals ("animal"), registered by name for the descriptions that name
// them (the animals' handler is ai/brains/eAnimalStates.h). Main thread.
#pragma once

#include "ai/brains/eAnimalStates.h"

namespace Human {

// "human" and "animal" into the handler registry.
void RegisterFsmHandlers();

} // namespace Human
