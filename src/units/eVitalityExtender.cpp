/*
 * Holds a unit's health, maximum and state bits, and reports changes to the scene statistics.
 * SetHealth reports health changes and Kill reports a casualty, while loading writes the fields
 * directly and stays silent. Setting health to zero does not kill: the dead state comes from Kill
 * or from a saved game. Damage events show the status bar, and render events are taken only while
 * it is drawn.
 */
#include "units/eVitalityExtender.h"

#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"
#include "entity/eStatsCause.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Actor {

namespace {

constexpr int32_t KW_Health = 1;
eSDLKeyword* g_vitalityKeywords = nullptr;
eSDLKeyword g_healthKeyword;

Entity::eExtenderRegistration g_vitality;
eVitalityServices g_vitalityServices;

Entity::eExtender* CreateVitality()
{
    return new eVitalityExtender();
}

uint32_t VitalityState(const Entity::eExtender& vitality)
{
    const eVitalityExtender* own = dynamic_cast<const eVitalityExtender*>(&vitality);
    return own ? own->GetState() : 0;
}

} // namespace

void RegisterVitality()
{
    Entity::RegisterExtender(g_vitality, "vitality", &CreateVitality);
    eSDLKeyword::Register(g_healthKeyword, g_vitalityKeywords, "Health", KW_Health);
    // A hook that is already installed is kept.
    if (!Entity::GameEntityServices().vitalityState)
        Entity::GameEntityServices().vitalityState = &VitalityState;
}

eVitalityServices& VitalityServices()
{
    return g_vitalityServices;
}

eVitalityExtender::eVitalityExtender()
{
    // The damage event shows the bar; the draw event is wanted while it shows.
    // Saved: a loaded game keeps its wounded and its dead.
    m_flags |= (1u << 13) | FlagSaved;
}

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

// Null for a null entity, and also when the slot is empty or holds another type of extender.
eVitalityExtender* eVitalityExtender::OfEntity(const eGameEntity* entity)
{
    if (!entity)
        return nullptr;
    return dynamic_cast<eVitalityExtender*>(entity->GetExtenders().GetCached(SlotVitality));
}

void eVitalityExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        eSDLKeywordScope scope(reader, g_vitalityKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            reader.ReadKeyword();
            const float maximum = reader.ReadFloat();
            // Written as a negated test so that NaN is refused too.
            if (!(maximum > 0.0f))
                reader.RaiseError("eVitalityExtender", __LINE__, "Health must be above 0");
            SetMaxHealth(maximum);
            // Takes the stored maximum rather than the number read, because SetMaxHealth may have
            // raised it to kMinMaxHealth.
            m_health = m_maxHealth;
            return;
        }
        // A saved game's health and state, read as they were: no report.
        if (reader.Peek(SDL::kIdentifier)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "current") {
                const float health = reader.ReadFloat();
                if (std::isnan(health))
                    reader.RaiseError("eVitalityExtender", __LINE__, "Health must be a number");
                m_health = std::min(health, m_maxHealth);
            } else if (word == "state") {
                // Bits other than these three are dropped from the file's number.
                m_state = uint32_t(reader.ReadInteger()) & (StateDead | StateIncapacitated | StateDowned);
            } else {
                reader.RaiseError("eVitalityExtender", __LINE__, "unexpected token");
            }
            return;
        }
    }
    eExtender::LoadBlock(phase, reader);
}

// The order of the blocks matters on loading: "Health" refills the unit and "current" is capped by
// the maximum, so the maximum has to come first. Each value gets a block of its own because
// LoadBlock returns after one.
void eVitalityExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    const eVitalityExtender* from = dynamic_cast<const eVitalityExtender*>(reference);
    // Without a reference the new extender's maximum is the one to compare.
    if (m_maxHealth != (from ? from->m_maxHealth : kDefaultMaxHealth)) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Health");
        writer.WriteFloat(m_maxHealth);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_health != m_maxHealth) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("current");
        writer.WriteFloat(m_health);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    if (m_state != 0) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("state");
        writer.WriteInteger(int32_t(m_state));
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void eVitalityExtender::SetMaxHealth(float maximum)
{
    // The negated test also turns NaN into the minimum.
    if (!(maximum >= kMinMaxHealth))
        maximum = kMinMaxHealth;
    // A unit at full health stays full: 100 of 100 becomes 150 of 150 when the maximum goes to
    // 150, while 60 of 100 becomes 60 of 150. Lowering the maximum to 50 cuts 60 to 50.
    if (m_health >= m_maxHealth)
        m_health = maximum;
    m_maxHealth = maximum;
    m_health = std::min(m_health, m_maxHealth);
}

void eVitalityExtender::OnEvent(const Entity::eEntityEvent& event)
{
    eGameEntity* unit = GetOwner();
    if (!unit)
        return;
    if (event.event == 13) {
        unit->GetStatusBar().Show(kBarTime);
        ChangeFlags(eGameEntity::EventRender, true);
    } else if (event.event == eGameEntity::EventRender) {
        auto* pipeline = reinterpret_cast<Render::ePipeline*>(event.parameter);
        // When Draw returns false, the extender gives up the render event until the next damage
        // event asks for it again.
        if (!unit->GetStatusBar().Draw(pipeline, *unit, m_health / m_maxHealth))
            ChangeFlags(eGameEntity::EventRender, false);
    }
}

void eVitalityExtender::Kill()
{
    if (IsDead())
        return;
    eGameEntity* unit = GetOwner();
    // The service may turn a death into a downed unit; StateDead then stays unset and no casualty
    // is reported.
    if (unit && g_vitalityServices.downedInstead && g_vitalityServices.downedInstead(*unit)) {
        m_state |= StateIncapacitated | StateDowned;
        return;
    }
    m_state |= StateDead;
    // The state is already set here, so a unit that is not spawned still dies, only without a
    // report.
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
    health = std::min(health, m_maxHealth);
    const float before = m_health;
    // Stored before the tests below, so a muted or ownerless extender still changes its health and
    // only the report is left out.
    m_health = health;
    eGameEntity* unit = GetOwner();
    if (m_muted || health == before || !unit)
        return;
    Scene::Stats::eCause cause;
    cause.FromEntity(unit);
    Scene::Stats::eEvent event = Scene::Stats::eEvent::FromCause(Scene::Stats::EventHealth, unit, cause);
    // The change is a signed share of the maximum: from 150 to 100 with a maximum of 200 it is
    // -0.25.
    event.value = (health - before) / m_maxHealth;
    Scene::Stats::Notify(event);
}

} // namespace Actor
