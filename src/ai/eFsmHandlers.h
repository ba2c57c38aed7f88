// The state-machine handlers of soldiers ("human") and animals ("animal"),
// registered by name for the descriptions that name them.
//
// Until the humans' and animals' animation code exists they start nothing
// and wait for nothing: a machine walks its whole path within one quant,
// calling the handler for every state it enters and leaves. Main thread.
#pragma once

#include "units/eFsmHandler.h"

namespace Human {

class eFsmHandler : public Actor::Fsm::eHandler
{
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
