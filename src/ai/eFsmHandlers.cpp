#include "ai/eFsmHandlers.h"

#include "core/eQuantControl.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"

namespace Human {

namespace {
Actor::Fsm::eHandlerRegistration g_human, g_animal;
}

void eFsmHandler::StartSmoke()
{
    flags |= FlagSmoke;
    idleDue = eQuantControl::Instance().GetGameTime();
}

eFsmHandler* eFsmHandler::OfEntity(eGameEntity& entity)
{
    eActor* actor = eActor::Cast(&entity);
    return actor && actor->HasFsm() ? dynamic_cast<eFsmHandler*>(&actor->GetFsm().GetHandler()) : nullptr;
}

void RegisterFsmHandlers()
{
    Actor::Fsm::RegisterHandler(g_human, "human", []() -> Actor::Fsm::eHandler* { return new eFsmHandler(); });
    Actor::Fsm::RegisterHandler(g_animal, "animal",
                                []() -> Actor::Fsm::eHandler* { return new Actor::eAnimalFsmHandler(); });
}

} // namespace Human
