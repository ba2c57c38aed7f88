/*
 * Registers the factories for the human and animal state-machine handlers, so descriptions can ask
 * for either by name.
 */
#include "ai/eFsmHandlers.h"

#include "ai/humans/eHumanFsmHandler.h"

namespace Human {

namespace {
Actor::Fsm::eHandlerRegistration g_animal;
}

void RegisterFsmHandlers()
{
    RegisterHumanFsmHandler();
    Actor::Fsm::RegisterHandler(g_animal, "animal",
                                []() -> Actor::Fsm::eHandler* { return new Actor::eAnimalFsmHandler(); });
}

} // namespace Human
