#include "ai/eFsmHandlers.h"

namespace Human {

namespace {
Actor::Fsm::eHandlerRegistration g_human, g_animal;
}

void RegisterFsmHandlers()
{
    Actor::Fsm::RegisterHandler(g_human, "human", []() -> Actor::Fsm::eHandler* { return new eFsmHandler(); });
    Actor::Fsm::RegisterHandler(g_animal, "animal",
                                []() -> Actor::Fsm::eHandler* { return new Actor::eAnimalFsmHandler(); });
}

} // namespace Human
