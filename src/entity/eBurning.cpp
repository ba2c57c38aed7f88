#include "entity/eBurning.h"

#include "core/eConsoleVar.h"
#include "core/eQuantControl.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/eGameEntity.h"
#include "entity/eGameEntityServices.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr int32_t KW_Health = 1;
eSDLKeyword* g_vitalityKeywords = nullptr;
eSDLKeyword g_healthKeyword;

} // namespace

namespace Entity {

namespace {

const eTag& BurningName()
{
    static const eTag name("burning");
    return name;
}

Core::eConsoleVarInt g_burnCount("g_burnCount", 15, "flames one burning entity keeps at most");

eExtenderRegistration g_burning;
eExtenderRegistration g_vitality;

// Now plus the milliseconds (none when negative); far beyond a battle's
// length the latest time there is, never a wrapped one.
int32_t EndAfter(int32_t milliseconds)
{
    const int64_t end = int64_t(GetGameTime()) + std::max<int64_t>(milliseconds, 0);
    return int32_t(std::min<int64_t>(end, INT32_MAX));
}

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
        m_flames = from->m_flames;
        m_endTime = from->m_endTime;
        m_lit = from->m_lit;
        m_flag = from->m_flag;
        cause = from->cause;
    }
    return this;
}

int BurnCount()
{
    return g_burnCount.value;
}

eBurning* eBurning::OfEntity(eGameEntity* entity, bool create)
{
    if (!entity)
        return nullptr;
    if (!create)
        return dynamic_cast<eBurning*>(entity->FindExtender(BurningName()));
    return dynamic_cast<eBurning*>(entity->GetOrCreateExtender(BurningName()));
}

bool eBurning::IsBurning() const
{
    return m_lit && GetGameTime() < m_endTime;
}

void eBurning::Ignite(float seconds)
{
    const int32_t left = IsBurning() ? m_endTime - GetGameTime() : 0;
    m_endTime = EndAfter(std::max(left, SecondsToMs(seconds)));
    m_lit = true;
    m_flag = 1;
    if (Scene::Stats::CurrentCause().kind != Scene::Stats::DamageNone)
        cause = Scene::Stats::CurrentCause();
    if (eGameEntity* owner = GetOwner())
        owner->SendMessage(kMsgBurning, kBurningStarted);
}

void eBurning::Extinguish(bool retry)
{
    m_lit = false;
    m_endTime = 0;
    m_flames.clear();
    m_flag = retry ? 0 : 1;
}

void eBurning::AddFlame(eFlame flame, int32_t milliseconds)
{
    if (int(m_flames.size()) >= g_burnCount.value)
        return;
    flame.endTime = EndAfter(milliseconds);
    m_flames.push_back(std::move(flame));
}

void eBurning::AddVolumeFlame(const eTag& volume, const eTag& effect, int32_t milliseconds, bool evenLaw)
{
    eFlame flame;
    flame.volume = volume;
    flame.effect = effect;
    flame.evenLaw = evenLaw;
    AddFlame(std::move(flame), milliseconds);
}

void eBurning::AddPointFlame(const Vector3& position, const Vector3& normal, const eTag& effect, int32_t milliseconds)
{
    eFlame flame;
    flame.position = position;
    flame.normal = normal;
    flame.effect = effect;
    AddFlame(std::move(flame), milliseconds);
}

void eBurning::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase < 0)
        return;
    const std::string keyword = reader.ReadIdentifier();
    if (keyword == "state") {
        m_lit = reader.ReadInteger() != 0;
        m_endTime = reader.ReadInteger();
        m_flag = uint8_t(reader.ReadInteger() != 0 ? 1 : 0);
    } else if (keyword == "cause") {
        cause.Read(reader);
    } else if (keyword == "flame") {
        eFlame flame;
        flame.volume = eTag(reader.ReadString());
        flame.effect = eTag(reader.ReadString());
        for (float* f : {&flame.position.x, &flame.position.y, &flame.position.z, &flame.normal.x, &flame.normal.y,
                         &flame.normal.z})
            *f = reader.ReadFloat();
        flame.endTime = reader.ReadInteger();
        flame.evenLaw = reader.ReadInteger() != 0;
        if (int(m_flames.size()) < g_burnCount.value)
            m_flames.push_back(std::move(flame));
    } else {
        reader.RaiseError("eBurning", __LINE__, "Unknown burning block " + keyword);
    }
}

void eBurning::Save(eSDLWriter& writer, const eExtender*)
{
    if (!m_lit && m_flag == 0 && m_flames.empty())
        return;
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord("state");
    writer.WriteInteger(m_lit ? 1 : 0);
    writer.WriteInteger(m_endTime);
    writer.WriteInteger(m_flag);
    writer.Apply(eSDLWriter::BlockEnd);
    if (cause.kind != Scene::Stats::DamageNone) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("cause");
        cause.Write(writer);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    for (const eFlame& flame : m_flames) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("flame");
        writer.WriteString(flame.volume.Str());
        writer.WriteString(flame.effect.Str());
        for (float f : {flame.position.x, flame.position.y, flame.position.z, flame.normal.x, flame.normal.y,
                        flame.normal.z})
            writer.WriteFloat(f);
        writer.WriteInteger(flame.endTime);
        writer.WriteInteger(flame.evenLaw ? 1 : 0);
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

void RegisterBurningAndVitality()
{
    g_burnCount.Register();
    RegisterExtender(g_burning, "burning", &CreateBurning);
    RegisterExtender(g_vitality, "vitality", &CreateVitality);
    eSDLKeyword::Register(g_healthKeyword, g_vitalityKeywords, "Health", KW_Health);
    if (!GameEntityServices().vitalityState)
        GameEntityServices().vitalityState = &VitalityState;
}

} // namespace Entity

namespace Actor {

namespace {
eVitalityServices g_vitalityServices;
} // namespace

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
            if (!(maximum > 0.0f))
                reader.RaiseError("eBurning", __LINE__, "Health must be above 0");
            SetMaxHealth(maximum);
            m_health = m_maxHealth;
            return;
        }
        // A saved game's health and state, read as they were: no report.
        if (reader.Peek(SDL::kIdentifier)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "current") {
                const float health = reader.ReadFloat();
                if (std::isnan(health))
                    reader.RaiseError("eBurning", __LINE__, "Health must be a number");
                m_health = std::min(health, m_maxHealth);
            } else if (word == "state") {
                m_state = uint32_t(reader.ReadInteger()) & (StateDead | StateIncapacitated | StateDowned);
            } else {
                reader.RaiseError("eBurning", __LINE__, "unexpected token");
            }
            return;
        }
    }
    eExtender::LoadBlock(phase, reader);
}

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
    if (!(maximum >= kMinMaxHealth))
        maximum = kMinMaxHealth;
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
        if (!unit->GetStatusBar().Draw(pipeline, *unit, m_health / m_maxHealth))
            ChangeFlags(eGameEntity::EventRender, false);
    }
}

void eVitalityExtender::Kill()
{
    if (IsDead())
        return;
    eGameEntity* unit = GetOwner();
    if (unit && g_vitalityServices.downedInstead && g_vitalityServices.downedInstead(*unit)) {
        m_state |= StateIncapacitated | StateDowned;
        return;
    }
    m_state |= StateDead;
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
