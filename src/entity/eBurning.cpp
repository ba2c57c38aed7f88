#include "entity/eBurning.h"

#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"

#include <algorithm>
#include <cmath>

namespace Entity {

namespace {

const eTag& BurningName()
{
    static const eTag name("burning");
    return name;
}

eExtenderRegistration g_burning;
eExtenderRegistration g_vitality;

eExtender* CreateBurning()
{
    return new eBurning();
}

eExtender* CreateVitality()
{
    return new Actor::eVitalityExtender();
}

uint32_t VitalityState(const eExtender& vitality)
{
    const Actor::eVitalityExtender* own = dynamic_cast<const Actor::eVitalityExtender*>(&vitality);
    return own ? own->GetState() : 0;
}

} // namespace

eResource* eBurning::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eBurning* from = dynamic_cast<const eBurning*>(&source)) {
        m_burning = from->m_burning;
        igniter = from->igniter;
    }
    return this;
}

eBurning* eBurning::OfEntity(eGameEntity* entity, bool create)
{
    if (!entity)
        return nullptr;
    if (!create)
        return dynamic_cast<eBurning*>(entity->FindExtender(BurningName()));
    return dynamic_cast<eBurning*>(entity->GetOrCreateExtender(BurningName()));
}

void eBurning::Ignite(const Scene::Stats::eParty& by)
{
    m_burning = true;
    igniter = by;
}

void RegisterBurningAndVitality()
{
    RegisterExtender(g_burning, "burning", &CreateBurning);
    RegisterExtender(g_vitality, "vitality", &CreateVitality);
    if (!GameEntityServices().vitalityState)
        GameEntityServices().vitalityState = &VitalityState;
}

} // namespace Entity

namespace Actor {

eResource* eVitalityExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eVitalityExtender* from = dynamic_cast<const eVitalityExtender*>(&source)) {
        m_state = from->m_state;
        m_health = from->m_health;
        m_maxHealth = from->m_maxHealth;
        m_muted = from->m_muted;
    }
    return this;
}

eVitalityExtender* eVitalityExtender::OfEntity(const eGameEntity* entity)
{
    if (!entity)
        return nullptr;
    return dynamic_cast<eVitalityExtender*>(entity->GetExtenders().GetCached(SlotVitality));
}

void eVitalityExtender::Kill()
{
    if (IsDead())
        return;
    m_state |= StateDead;
    eGameEntity* unit = GetOwner();
    if (!unit || !unit->IsSpawned())
        return;
    Scene::Stats::eCause cause;
    cause.FromEntity(unit);
    Scene::Stats::eEvent event = Scene::Stats::eEvent::FromCause(Scene::Stats::EventCasualty, unit, cause);
    Scene::Stats::Notify(event);
}

void eVitalityExtender::SetHealth(float health)
{
    // A health that is no number changes nothing: it would reach the
    // statistics and the morale of every unit nearby.
    if (std::isnan(health))
        return;
    health = std::clamp(health, 0.0f, m_maxHealth);
    const float before = m_health;
    m_health = health;
    eGameEntity* unit = GetOwner();
    if (m_muted || health == before || !unit)
        return;
    Scene::Stats::eCause cause;
    cause.FromEntity(unit);
    Scene::Stats::eEvent event = Scene::Stats::eEvent::FromCause(Scene::Stats::EventHealth, unit, cause);
    event.value = (health - before) / m_maxHealth;
    Scene::Stats::Notify(event);
}

} // namespace Actor
