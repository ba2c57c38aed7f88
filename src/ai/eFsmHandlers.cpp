#include "ai/eFsmHandlers.h"

#include "core/eQuantControl.h"
#include "units/actor/eActor.h"
#include "units/actor/eFsm.h"
#include "units/chassis/eChassis.h"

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

bool eFsmHandler::OnState(int32_t part, const eTag& tag, bool entering)
{
    if (part != 0 || !entering)
        return false;
    static const eTag kPoses[] = {eTag("stand"), eTag("lie"), eTag("crouch"), eTag("swim")};
    eActor* actor = eActor::Cast(GetActor());
    if (!actor || !actor->GetChassis().IsPresent())
        return false;
    for (int type = 0; type < 4; ++type)
        if (tag == kPoses[type]) {
            actor->GetChassis().OnMovementTypeReached(type);
            break;
        }
    return false;
}

void RegisterFsmHandlers()
{
    Actor::Fsm::RegisterHandler(g_human, "human", []() -> Actor::Fsm::eHandler* { return new eFsmHandler(); });
    Actor::Fsm::RegisterHandler(g_animal, "animal",
                                []() -> Actor::Fsm::eHandler* { return new Actor::eAnimalFsmHandler(); });
}

} // namespace Human
