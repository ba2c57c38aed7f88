/*
 * Connects the shared boarder service table to human actors and their brains through five
 * callbacks. Each callback looks up its handler, actor or brain afresh on every call and keeps no
 * pointer between calls. An entity without one gets a neutral answer or is left alone.
 */
#include "ai/humans/eHumanBoarding.h"

#include "ai/humans/eHumanFsmHandler.h"
#include "entity/physics/eBoarder.h"
#include "units/actor/eActor.h"

namespace Human {

namespace {

Actor::eBrain* BrainOf(const eGameEntity& entity)
{
    const eActor* actor = eActor::Cast(&entity);
    return actor ? actor->GetBrain() : nullptr;
}

constexpr int32_t kSwimming = 3;

} // namespace

void InstallBoardingServices()
{
    Entity::eBoarderServices& services = Entity::BoarderServices();
    services.setFsmHandlerFlag = [](eGameEntity& human, uint32_t flag) {
        if (eFsmHandler* handler = eFsmHandler::OfEntity(human))
            handler->SetFlags(flag);
    };
    // Until humans know their medium, the swimming posture of the foot
    // locomotion tells that a human swims.
    services.isSwimming = [](const eGameEntity& human) {
        const eActor* actor = eActor::Cast(&human);
        return actor && actor->GetChassis().IsPresent() && actor->GetChassis().movementType == kSwimming;
    };
    services.controlBits = [](const eGameEntity& actor) {
        const Actor::eBrain* brain = BrainOf(actor);
        // -1 means there is no brain to ask.
        return brain ? brain->ControlSetting() : -1;
    };
    services.setControlBits = [](eGameEntity& actor, int bits) {
        // Replaces only the low two bits and keeps the rest: settings 13 with bits 2 becomes 14.
        // Passing -1 would set both bits.
        if (Actor::eBrain* brain = BrainOf(actor))
            brain->settings = (brain->settings & ~3u) | (uint32_t(bits) & 3u);
    };
    services.brainEvent = [](eGameEntity& actor, int code) {
        // A brain without a root state drops the event.
        if (Actor::eBrain* brain = BrainOf(actor))
            if (brain->GetRootState())
                brain->Broadcast({code, 0, 0});
    };
}

void RemoveBoardingServices()
{
    Entity::eBoarderServices& services = Entity::BoarderServices();
    // Every slot filled at install is cleared here, so a new callback needs its reset too.
    services.setFsmHandlerFlag = nullptr;
    services.isSwimming = nullptr;
    services.controlBits = nullptr;
    services.setControlBits = nullptr;
    services.brainEvent = nullptr;
}

} // namespace Human
