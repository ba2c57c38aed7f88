/*
 * Keeps an actor's health, energy and life state and moves them on in a periodic step, where the
 * load carried and the way of moving set the energy's rate and the energy in turn limits the
 * movement mode. Health is stored raw: GetHealth and GetMaxHealth apply difficulty and ability,
 * and SetHealth takes them out again. Kill either lays a personage down as senseless and dying or
 * marks the actor dead and lets Die shut down his parts. Dead and dying marks from text wait in
 * bits of their own until the refresh event calls Kill.
 */
#include "units/extenders/eVitalityExtender.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eReferenced.h"
#include "core/eQuantControl.h"
#include "data/eDDABinders.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLKeywordScope.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/physics/eBoarder.h"
#include "entity/eGameEntityServices.h"
#include "entity/interaction/eInteractionEntity.h"
#include "entity/eMovementMode.h"
#include "entity/eStatsCause.h"
#include "scene/eScenePlayers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"
#include "units/weapons/eWeaponry.h"
#include "units/actor/eFsm.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/sensing/eSectorFog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace Actor {

namespace {

enum : int32_t { KW_Dead = 652, KW_Dying = 653, KW_Energy = 654, KW_Health = 655 };
eSDLKeyword* g_vitalityKeywords = nullptr;
eSDLKeyword g_deadKeyword;
eSDLKeyword g_dyingKeyword;
eSDLKeyword g_energyKeyword;
eSDLKeyword g_healthKeyword;

Core::eConsoleVarBool ui_showHealthBar("ui_showHealthBar", true, "show a unit's health bar for a while after it is hit");

Entity::eExtenderRegistration g_vitality;
// Both hooks are optional: with a null one the value passes through unchanged.
eVitalityServices g_vitalityServices;

Entity::eExtender* CreateVitality()
{
    return new eVitalityExtender();
}

// An extender of another class gives 0, which has no state bit set.
uint32_t VitalityState(const Entity::eExtender& vitality)
{
    const eVitalityExtender* own = dynamic_cast<const eVitalityExtender*>(&vitality);
    return own ? own->GetState() : 0;
}

float HealthAbility(const eActor& actor, float value)
{
    return g_vitalityServices.healthAbility ? g_vitalityServices.healthAbility(actor, value) : value;
}

float PowerAbility(const eActor& actor, float value)
{
    return g_vitalityServices.powerAbility ? g_vitalityServices.powerAbility(actor, value) : value;
}

// The factor between raw and adjusted health.
float HealthFactor(eActor* actor)
{
    if (!actor)
        return 1.0f;
    // Sends 1 through the same two steps GetHealth uses. SetHealth can undo them by one division
    // only as long as both steps merely multiply.
    return HealthAbility(*actor, actor->DifficultyAdjusted(1, 1.0f));
}

// A value that is no number passes through the clamp unchanged, so SetEnergy, the health command
// and the editor field test for it themselves.
float Clamp100(float energy)
{
    return std::clamp(energy, 0.0f, 100.0f);
}

// The rates row of the movement mode while the chassis moves.
int RowOfMode(int mode)
{
    // Several modes share a row of rates: bow and assault cost what fast costs, sneak and spot
    // what walk costs, and a mode not named here counts as standing.
    switch (mode) {
    case MovementSlow:
        return eVitalityExtender::RowSlow;
    case MovementNormal:
        return eVitalityExtender::RowNormal;
    case MovementFast:
    case MovementBow:
    case MovementAssault:
        return eVitalityExtender::RowFast;
    case MovementWalk:
    case MovementSneak:
    case MovementSpot:
        return eVitalityExtender::RowWalk;
    default:
        return eVitalityExtender::RowStanding;
    }
}

// An integer text: decimal, or hexadecimal after "0x"; false for anything else.
bool ParseInteger(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    // A bare "0x" is too short for the prefix, is read as decimal and fails at its "x". "0x1F"
    // gives 31, and "010" gives 10, not 8, because the base is stated.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* start = text.c_str() + (hex ? 2 : 0);
    // strtol takes blanks and a sign of its own: "--10" would read as -10.
    if (!std::isxdigit(static_cast<unsigned char>(*start)))
        return false;
    // strtol sets errno on overflow but never clears it, hence the reset. A text such as "ff"
    // passes the digit test above and is refused here, because base 10 converts nothing of it.
    char* end = nullptr;
    errno = 0;
    value = std::strtol(start, &end, hex ? 16 : 10);
    return end != start && *end == '\0' && errno == 0;
}

// To the bit: when health runs out or fills up, and so in which quant,
// follows from these values.
void WriteNumberBlock(eSDLWriter& writer, const char* word, float value)
{
    writer.Apply(eSDLWriter::BlockStart);
    writer.WriteWord(word);
    writer.WriteFloatExact(value);
    writer.Apply(eSDLWriter::BlockEnd);
}

// A health that is no number would make every later comparison false and spread through each sum,
// so it is stopped at the text.
float ReadNumber(eSDLReader& reader)
{
    const float value = reader.ReadFloat();
    if (std::isnan(value))
        reader.RaiseError("eVitalityExtender", __LINE__, "Health must be a number");
    return value;
}

} // namespace

eVitalityServices& VitalityServices()
{
    return g_vitalityServices;
}

const eSDLKeyword* VitalityKeywords()
{
    return g_vitalityKeywords;
}

void RegisterVitality()
{
    Entity::RegisterExtender(g_vitality, "vitality", &CreateVitality);
    eSDLKeyword::Register(g_deadKeyword, g_vitalityKeywords, "Dead", KW_Dead);
    eSDLKeyword::Register(g_dyingKeyword, g_vitalityKeywords, "Dying", KW_Dying);
    eSDLKeyword::Register(g_energyKeyword, g_vitalityKeywords, "Energy", KW_Energy);
    eSDLKeyword::Register(g_healthKeyword, g_vitalityKeywords, "Health", KW_Health);
    ui_showHealthBar.Register();
    // A function already set by someone else is left in place.
    if (!Entity::GameEntityServices().vitalityState)
        Entity::GameEntityServices().vitalityState = &VitalityState;
}

eVitalityExtender::eVitalityExtender()
{
    m_flags |= kEventBits | FlagSaved | FlagDescribed | FlagOwnSection;
}

// State bits and the timer are not taken over here, so a copy does not inherit death or the beat
// of its source. Limits, rates and thresholds go along because they are read from the definition's
// text.
eResource* eVitalityExtender::CopyFrom(const eResource& source, int mode)
{
    eExtender::CopyFrom(source, mode);
    if (const eVitalityExtender* from = dynamic_cast<const eVitalityExtender*>(&source)) {
        m_energy = from->m_energy;
        m_movementLimit = from->m_movementLimit;
        std::copy(std::begin(from->m_thresholds), std::end(from->m_thresholds), m_thresholds);
        for (int row = 0; row < RowCount; ++row)
            std::copy(std::begin(from->m_rates[row]), std::end(from->m_rates[row]), m_rates[row]);
        m_limits = from->m_limits;
        m_maxHealth = from->m_maxHealth;
        m_health = from->m_health;
        m_regeneration = from->m_regeneration;
        m_baseMaxHealth = from->m_baseMaxHealth;
    }
    return this;
}

eVitalityExtender* eVitalityExtender::OfEntity(const eGameEntity* entity)
{
    if (!entity)
        return nullptr;
    return dynamic_cast<eVitalityExtender*>(entity->GetExtenders().GetCached(SlotVitality));
}

// Null without an owner, which is a normal case for an extender not yet attached; callers test for
// it.
eActor* eVitalityExtender::Unit() const
{
    return eActor::Cast(m_owner);
}

void eVitalityExtender::OnAttach()
{
    if (m_owner && !(m_owner->GetKind() & eEntity::KindActor))
        Core::RaiseFatalError(
            "eVitalityExtender", __LINE__,
            ("Vitality extender can be used only with Actor (" + m_owner->GetDefinitionName() + ")").c_str());
}

// ---- health

float eVitalityExtender::GetMaxHealth() const
{
    float value = m_maxHealth;
    if (eActor* actor = Unit())
        value = HealthAbility(*actor, actor->DifficultyAdjusted(1, value));
    // The floor makes the result fit as a divisor whatever the difficulty or an ability leaves of
    // the maximum.
    return std::max(value, kMinMaxHealth);
}

// Scaled like the maximum but without its floor, so 0 comes out as 0.
float eVitalityExtender::GetHealth() const
{
    float value = m_health;
    if (eActor* actor = Unit())
        value = HealthAbility(*actor, actor->DifficultyAdjusted(1, value));
    return value;
}

void eVitalityExtender::SetHealth(float value)
{
    // A health that is no number would reach the statistics and the morale of
    // every unit nearby.
    if (std::isnan(value))
        return;
    // A factor of 0 (a difficulty or an ability that takes all health) would
    // make the raw health infinite or no number; floored as the maximum is.
    const float factor = std::max(HealthFactor(Unit()), kMinMaxHealth);
    // The argument is adjusted health: with a factor of 2, setting 150 stores 75, and GetHealth
    // answers 150 again. Nothing cuts it to the maximum here; the next periodic step does.
    const float raw = value / factor;
    // An unchanged value raises no event and leaves the state version as it is.
    if (raw == m_health)
        return;
    const float before = m_health;
    // Stored before the event goes out, so receivers that ask for the health get the new one.
    m_health = raw;
    if (!IsDead() && m_owner) {
        Scene::Stats::eCause cause;
        cause.FromEntity(m_owner);
        Scene::Stats::eEvent event =
            Scene::Stats::eEvent::FromCause(Scene::Stats::EventHealth, m_owner, cause);
        // A signed share of the raw maximum: falling from 80 to 50 of 100 sends -0.3. The floor
        // avoids a division by 0.
        event.value = (raw - before) / std::max(m_maxHealth, kMinMaxHealth);
        Scene::Stats::Notify(event);
    }
    HealthChanged();
}

// Takes a raw maximum and leaves the current health alone, even when it is now above the maximum;
// Regenerate cuts it down at its next step.
void eVitalityExtender::SetMaxHealth(float raw)
{
    m_maxHealth = raw;
    m_baseMaxHealth = raw;
    HealthChanged();
}

// Stores the value without dividing by the factor and without a statistics event, unlike
// SetHealth.
void eVitalityExtender::SetRawHealth(float raw)
{
    m_health = raw;
    HealthChanged();
}

void eVitalityExtender::SetEnergy(float energy)
{
    if (std::isnan(energy))
        return;
    m_energy = Clamp100(energy);
    EnergyChanged();
}

// The version counts health changes for sensors that keep it as a stamp. Energy must not raise it,
// which is why EnergyChanged only sends the notice.
void eVitalityExtender::HealthChanged()
{
    if (eActor* actor = Unit()) {
        actor->BumpStateVersion();
        actor->NotifyIfFocused(1005);
    }
}

void eVitalityExtender::EnergyChanged()
{
    if (eActor* actor = Unit())
        actor->NotifyIfFocused(1005);
}

void eVitalityExtender::ApplyHealthCommand(const std::string& health, const std::string& energy)
{
    if (!health.empty()) {
        const char sign = health[0];
        long amount = 0;
        // The sign is taken off first and the rest must begin with a digit, so "+-5" is refused. A
        // refused health does not keep the energy from being applied.
        if (!ParseInteger(sign == '+' || sign == '-' ? health.substr(1) : health, amount)) {
            Core::LogWarningString("eVitalityExtender", __LINE__,
                             "Health \"" + health + "\" is no number: " + eEntity::GetDebugName(m_owner) +
                                 " keeps its health");
        } else {
            // A signed amount counts from the raw maximum, not from the present health, and both
            // take the result. With a maximum of 100, "+20" sets both to 120, "-30" sets both to
            // 70 and "50" sets both to 50.
            const float value = sign == '+'   ? m_maxHealth + float(amount)
                                : sign == '-' ? m_maxHealth - float(amount)
                                              : float(amount);
            m_maxHealth = value;
            m_health = value;
            HealthChanged();
        }
    }
    if (!energy.empty()) {
        char* end = nullptr;
        const float value = std::strtof(energy.c_str(), &end);
        // The whole text has to be a number, so "50x" is refused. An infinite value is taken and
        // ends at the clamp.
        if (end == energy.c_str() || *end != '\0' || std::isnan(value)) {
            Core::LogWarningString("eVitalityExtender", __LINE__,
                             "Energy \"" + energy + "\" is no number: " + eEntity::GetDebugName(m_owner) +
                                 " keeps its energy");
        } else {
            m_energy = Clamp100(value);
            EnergyChanged();
        }
    }
}

// ---- the periodic step

void eVitalityExtender::Regenerate()
{
    eActor* actor = Unit();
    // Neither the dead nor the senseless heal, and their energy and movement limit stay as they
    // were.
    if (!actor || IsDead() || IsSenseless())
        return;
    // Kept to decide at the end whether the step changed enough to be told.
    const float health = m_health;
    const float energy = m_energy;
    if (m_maxHealth > m_health)
        m_health += actor->DifficultyAdjusted(9, m_regeneration * kPeriodSeconds);
    // Cuts an overshoot of the healing, and also brings down a health set above the maximum from
    // outside.
    m_health = std::min(m_health, m_maxHealth);

    // The load is the carried mass eased by the power ability: with an ability of 2, a mass of 60
    // weighs like 30.
    const float q = actor->GetInventoryMass() / PowerAbility(*actor, 1.0f);
    int i = 0;
    // Finds the highest threshold that the load has reached. With thresholds 0, 20, 40 and 60, a
    // load of 30 gives index 1.
    for (int k = 3; k >= 0; --k)
        if (m_thresholds[k] <= q) {
            i = k;
            break;
        }
    float e = 0.0f;
    // Gives how far the load lies towards the next threshold: (30 - 20) / (40 - 20) = 0.5. The
    // search above passed over the next threshold because it lies above the load, so the divisor
    // is greater than 0. Past the last one there is nothing to blend with and e stays 0.
    if (i < 3 && m_thresholds[i] <= q)
        e = (q - m_thresholds[i]) / (m_thresholds[i + 1] - m_thresholds[i]);
    const Actor::eChassis& chassis = actor->GetChassis();
    const bool moving = (chassis.sentSignals & Actor::eChassis::SignalMoving) != 0;
    const float* row = m_rates[moving ? RowOfMode(chassis.movementMode) : RowStanding];
    // With rates 4, 2, 0 and -2, index 1 and e of 0.5 give 2 + 0.5 * (0 - 2) = 1 a second. When e
    // is 0 the next rate is not read, which matters at index 3.
    const float g = e > 0.0f ? row[i] + e * (row[i + 1] - row[i]) : row[i];
    m_energy = Clamp100(m_energy + g * kPeriodSeconds);

    // Smaller changes are stored but not told, so an actor at rest with full health and energy
    // causes no notices.
    if (std::fabs(m_energy - energy) > kChangeEpsilon)
        EnergyChanged();
    if (std::fabs(m_health - health) > kChangeEpsilon)
        HealthChanged();
    // Comes after the energy is set, since the limit is chosen from it.
    ComputeMovementLimit();
}

void eVitalityExtender::ComputeMovementLimit()
{
    // Without a table of limits the energy restricts nothing below fast.
    int32_t limit = MovementFast;
    if (!m_limits.empty()) {
        // Holds when the energy is too low for every entry of the table.
        limit = MovementSlow;
        // Tries the entries from the highest mode down; the table is sorted for this when read. An
        // entry with keep 20 and enter 40 is first granted at an energy of 40 and then held down
        // to 20, so an energy wavering around 30 does not switch the mode back and forth.
        for (auto entry = m_limits.rbegin(); entry != m_limits.rend(); ++entry)
            if (entry->enter <= m_energy || (entry->keep <= m_energy && entry->mode == m_movementLimit)) {
                limit = entry->mode;
                break;
            }
    }
    // Overrides whatever the energy would allow.
    if (Inventory::RightHandIsBusy(m_owner))
        limit = MovementWalk;
    // Also remembers the walk forced by a busy hand. Once the hand is free, a faster mode must
    // reach its enter value again, as its keep value counts only for the mode stored here.
    m_movementLimit = limit;
    if (eActor* actor = Unit())
        if (actor->GetChassis().IsPresent())
            actor->GetChassis().SetMovementModeLimit(limit);
}

// ---- life

void eVitalityExtender::PostKillStats()
{
    // An entity not spawned is no casualty of the running game and raises no event.
    if (!m_owner || !m_owner->IsSpawned())
        return;
    Scene::Stats::eCause cause;
    cause.FromEntity(m_owner);
    Scene::Stats::eEvent event = Scene::Stats::eEvent::FromCause(Scene::Stats::EventCasualty, m_owner, cause);
    Scene::Stats::Notify(event);
}

void eVitalityExtender::Kill()
{
    eActor* actor = Unit();
    if (!actor)
        return;
    // A personage does not get the dead state here: he lies senseless and dying, and
    // SetSenseless(false) can bring him back.
    if (actor->HasFlag(AblePersonage)) {
        // A second Kill on a dying personage ends here, so his casualty is counted once.
        if (IsSenseless() && IsDying())
            return;
        // Read before SetSenseless changes it. One who already lay senseless gets neither the
        // message nor the "dead" request a second time.
        const bool wasSenseless = IsSenseless();
        PostKillStats();
        SetSenseless(true, true);
        SetHealth(0.0f);
        m_energy = 0.01f;
        if (!wasSenseless) {
            actor->SendMessage(34);
            if (actor->HasFsm())
                actor->GetFsm().SetRequestValue(eTag("dead"), 0);
        }
        return;
    }
    if (IsDead())
        return;
    // Wakes him first, which clears the senseless and dying bits and the sensor's senseless bit,
    // so that death starts from an ordinary state.
    if (IsSenseless())
        SetSenseless(false, true);
    // Set before the event and before Die, so a Kill called from either returns at the check
    // above.
    m_state |= StateDead;
    PostKillStats();
    Die();
}

void eVitalityExtender::SetSenseless(bool senseless, bool dying)
{
    eActor* actor = Unit();
    // The same senselessness may still carry a new dying mark, as when one who lies stunned is
    // then killed. When he is awake and stays so, the dying argument has no effect.
    if (IsSenseless() == senseless) {
        if (senseless && IsDying() != dying) {
            m_state = dying ? (m_state | StateDying) : (m_state & ~uint32_t(StateDying));
            // A dying soldier no longer acts (nor stays under direct control).
            if (actor)
                actor->UpdateOperatable();
        }
        return;
    }
    m_state = senseless ? (m_state | StateSenseless) : (m_state & ~uint32_t(StateSenseless));
    // The dying mark first: whether he still acts, told below, reads it.
    if (senseless)
        m_state = dying ? (m_state | StateDying) : (m_state & ~uint32_t(StateDying));
    if (!actor)
        return;
    // The actor may be released by what its receivers do.
    eHoldIfCounted<eActor> hold(*actor);
    // Only the switchable areas go: the body stays in the storage, so the
    // cursor's trace still finds a body lying there.
    actor->SetObstaclesActive(!senseless);
    actor->Deliver(1);
    // The mark is the vitality's own; the brain only hears of the change.
    if (Actor::eBrain* brain = actor->GetBrain())
        brain->OnSenselessChanged(senseless);
    actor->UpdateOperatable();
    Actor::eSensor& sensor = actor->GetSensor();
    // Only the senseless bit of the byte changes; other reasons that keep the sensor off stay in
    // force.
    const uint8_t disabled = senseless ? uint8_t(sensor.disabled | eSensor::kDisabledSenseless)
                                       : uint8_t(sensor.disabled & ~eSensor::kDisabledSenseless);
    sensor.SetDisabled(disabled);
    if (senseless) {
        // Written again after the calls above, so this call's argument holds even if one of them
        // changed the mark.
        m_state = dying ? (m_state | StateDying) : (m_state & ~uint32_t(StateDying));
    } else {
        if (IsDying()) {
            m_state &= ~uint32_t(StateDying);
            // Both maximum and argument are adjusted values, so the factor cancels: a raw maximum
            // of 120 gives a raw health of 60. The dying bit is cleared first, so receivers of the
            // health event find him alive.
            SetHealth(GetMaxHealth() * 0.5f);
            m_energy = 0.5f;
        }
        Interaction::eEntityHandler& handler = actor->CreateInteractionHandler();
        const int dieSound = eInteractionFlags::Find(eTag("die_sound"));
        // A negative index means the flag has no slot, and then there is nothing to assign.
        if (dieSound >= 0)
            handler.flags.Assign(dieSound, false);
        // Told here in any case: SetHealth is silent when the raw value is the same, and the
        // energy was stored without a notice.
        HealthChanged();
        EnergyChanged();
    }
    actor->UpdateSelectionMarker();
    actor->NotifyIfFocused(eActor::EventState);
}

// Expects the dead bit to be set already, as Kill does, since the actor's parts are updated from
// here on and may ask for it. Sets no health and raises no casualty.
void eVitalityExtender::Die()
{
    eActor* actor = Unit();
    if (!actor)
        return;
    // The parts told below may release the actor.
    eHoldIfCounted<eActor> hold(*actor);
    m_energy = 0.01f;
    // Out of his seat through a free door (else he stays in it in his end
    // pose), and any walk through the carrier ends where he is.
    if (eGameEntity* carrier = actor->GetCarrier())
        if (!carrier->GetBoarder().IsShared())
            carrier->GetBoarder().OnActorDied(*actor);
    Actor::ClearTalkText(actor);
    // Selecting is forbidden before the present selection is dropped below, so nothing called in
    // between can select him anew.
    actor->SetAbleFlag(AbleSelect, false);
    actor->UpdateOperatable();
    actor->SendMessage(36);
    Actor::eBrain* brain = actor->GetBrain();
    if (brain)
        brain->Reset(263);
    actor->SendMessage(34);
    actor->GetCover().Release();
    if (actor->HasActorFlag(eActor::FlagSelected)) {
        // Cleared before the call, so whoever hears of the change already finds him unselected.
        actor->SetActorFlag(eActor::FlagSelected, false);
        actor->OnSelectionChanged();
    }
    actor->GetWeaponry().StopFiring();
    const bool enemy = Scene::GetPlayerRelation(Scene::GetCurrentPlayer(), actor->GetPlayer()) == Scene::RelationEnemy;
    // An enemy of the current player is marked in any case, another actor only while unmarked and
    // visible. UpdateFogFlag follows once the mark is settled.
    if (enemy || (!actor->GetFogMark() && Visibility::IsEntityVisible(*actor)))
        actor->SetFogMark(true);
    actor->UpdateFogFlag();
    actor->NotifyIfFocused(eActor::EventState);
    // An actor restored dead from text does not request the state again. This is why OnEvent
    // clears the text mark only after Kill has returned.
    if (!(m_state & StateTextDead) && actor->HasFsm())
        actor->GetFsm().SetRequestValue(eTag("dead"), 0);
    actor->SetObstaclesActive(false);
    if (brain && !(brain->flags & eBrain::FlagSuspended)) {
        // The flag goes up before the orders stop, and its test keeps an already suspended brain
        // from being stopped twice.
        brain->flags |= eBrain::FlagSuspended;
        brain->StopOrders();
    }
    actor->GetSensor().ClearSubjects();
    actor->UpdateSelectionMarker();
    actor->UpdateQuantState();
}

// ---- events

void eVitalityExtender::OnHit()
{
    eActor* actor = Unit();
    if (!actor || !ui_showHealthBar.value || IsDead())
        return;
    // The bar appears when either the one hit or the unit behind the hit is in that brain mode.
    // The source is taken from the current cause, so this has to run while the hit is still being
    // dealt.
    bool shown = actor->IsBrainMode1();
    if (!shown)
        if (eActor* source = eActor::Cast(Scene::Stats::CurrentCause().party.GetUnit()))
            shown = source->IsBrainMode1();
    if (!shown)
        return;
    actor->GetStatusBar().Show(kBarTime);
    // Render events are asked for only while the bar shows; the render case of OnEvent drops them
    // when Draw answers false.
    ChangeFlags(eGameEntity::EventRender, true);
}

void eVitalityExtender::OnEvent(const Entity::eEntityEvent& event)
{
    eActor* actor = Unit();
    if (!actor)
        return;
    switch (event.event) {
    case eGameEntity::EventRefresh:
        // Dead goes before dying when both marks are set. Kill decides by the kind of actor what
        // either means: a personage ends up dying, another actor dead.
        if (m_state & StateTextDead) {
            Kill();
            m_state &= ~uint32_t(StateTextDead);
        } else if (m_state & StateTextDying) {
            Kill();
            m_state &= ~uint32_t(StateTextDying);
        }
        // The text has been read by now, so its maximum becomes the base.
        m_baseMaxHealth = m_maxHealth;
        break;
    case eGameEntity::EventDescriptionRead: {
        static const eTag creature("creature");
        if (!actor->GetTags().Contains(creature)) {
            eTags tags = actor->GetTags();
            tags.Insert(creature);
            actor->SetTags(tags);
        }
        break;
    }
    case eGameEntity::EventDestroyed:
        // Only marks the state: an entity that is removed raises no casualty and does not pass
        // through Die.
        m_state |= StateDead;
        break;
    case eGameEntity::EventQuant:
        if (m_timer.TickPeriodic(kPeriodSeconds))
            Regenerate();
        break;
    case eGameEntity::EventRender: {
        auto* pipeline = reinterpret_cast<Render::ePipeline*>(event.parameter);
        // The raw ratio serves here, because the factor of difficulty and ability would stand in
        // both numbers.
        if (!actor->GetStatusBar().Draw(pipeline, *actor, m_health / std::max(m_maxHealth, kMinMaxHealth)))
            ChangeFlags(eGameEntity::EventRender, false);
        break;
    }
    case 13:
        OnHit();
        break;
    case eGameEntity::EventLinked:
        // The senseless bit may come straight from older text without a call of SetSenseless, so
        // the areas are switched off here when the actor is linked.
        if (IsDead() || IsSenseless())
            actor->SetObstaclesActive(false);
        break;
    default:
        break;
    }
}

// ---- reflection

void eVitalityExtender::Describe()
{
    // The editor writes straight into the raw fields, past the setters, so their follow-up steps
    // are repeated here.
    if (DDA::PropertyFloat("hmax", m_maxHealth).Assigned()) {
        m_baseMaxHealth = m_maxHealth;
        HealthChanged();
    }
    if (DDA::PropertyFloat("hcurrent", m_health).Assigned())
        HealthChanged();
    if (DDA::PropertyFloat("energy", m_energy).Assigned()) {
        // The former value is already overwritten at this point, so an input that is no number
        // becomes full energy.
        m_energy = std::isnan(m_energy) ? 100.0f : Clamp100(m_energy);
        EnergyChanged();
    }
}

// ---- text

void eVitalityExtender::ReadHealth(eSDLReader& reader)
{
    // The older form {Health max}: the maximum, and the health at it.
    if (reader.Peek(SDL::kNumber)) {
        m_maxHealth = ReadNumber(reader);
        m_health = m_maxHealth;
        return;
    }
    // The blocks may come in any order, and a value not named keeps what the definition gave. Save
    // relies on this when it leaves out unchanged values.
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "max")
            m_maxHealth = ReadNumber(reader);
        else if (word == "current")
            m_health = ReadNumber(reader);
        else if (word == "inc")
            m_regeneration = ReadNumber(reader);
        else
            reader.RaiseError("eVitalityExtender", __LINE__, "unexpected token");
        reader.ReadBlockEnd();
    }
}

void eVitalityExtender::ReadEnergy(eSDLReader& reader)
{
    if (reader.Peek(SDL::kNumber))
        m_energy = reader.ReadFloat();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string word = reader.ReadIdentifier(true);
        if (word == "movement_limits") {
            // A table in the text replaces the inherited one as a whole and does not add to it.
            m_limits.clear();
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const int mode = MovementModeByName(reader.ReadIdentifier(true).c_str());
                if (mode == MovementNone)
                    reader.RaiseError("eVitalityExtender", __LINE__, "unexpected token");
                eMovementLimit limit;
                limit.mode = mode;
                // The text gives keep before enter; swapped numbers would turn the hysteresis
                // around.
                limit.keep = reader.ReadFloat();
                limit.enter = reader.ReadFloat();
                m_limits.push_back(limit);
                reader.ReadBlockEnd();
            }
            // ComputeMovementLimit walks the table from its end and needs the modes in rising
            // order. The stable sort keeps entries of the same mode in text order.
            std::stable_sort(m_limits.begin(), m_limits.end(),
                             [](const eMovementLimit& a, const eMovementLimit& b) { return a.mode < b.mode; });
        } else if (word == "update") {
            while (reader.Peek(SDL::kBlockStart)) {
                reader.ReadBlockStart();
                const std::string mode = reader.ReadIdentifier(true);
                // A word other than these four fills the standing row and raises no error.
                const int row = mode == "slow"     ? RowSlow
                                : mode == "normal" ? RowNormal
                                : mode == "fast"   ? RowFast
                                : mode == "walk"   ? RowWalk
                                                   : RowStanding;
                for (float& rate : m_rates[row])
                    rate = reader.ReadFloat();
                reader.ReadBlockEnd();
            }
        } else if (word == "load") {
            // The text gives only three numbers: "20 40 60" becomes 0, 20, 40, 60. The fixed 0
            // lets every load from 0 up find a row entry.
            m_thresholds[0] = 0.0f;
            for (int k = 1; k < 4; ++k)
                m_thresholds[k] = reader.ReadFloat();
        } else {
            reader.RaiseError("eVitalityExtender", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

void eVitalityExtender::LoadBlock(int phase, eSDLReader& reader)
{
    if (phase >= 0) {
        eSDLKeywordScope scope(reader, g_vitalityKeywords);
        if (reader.Peek(SDL::kKeyword)) {
            switch (reader.ReadKeyword()) {
            case KW_Dead:
                // Only noted here; the refresh event carries it out.
                m_state |= StateTextDead;
                return;
            case KW_Dying:
                m_state |= StateTextDying;
                return;
            case KW_Energy:
                ReadEnergy(reader);
                return;
            case KW_Health:
                ReadHealth(reader);
                return;
            default:
                reader.RaiseError("eVitalityExtender", __LINE__, "unexpected token");
            }
        }
        // The older saved form: {current health} and {state bits}, read as
        // they were; a dead or dying actor is restored at its refresh.
        if (reader.Peek(SDL::kIdentifier)) {
            const std::string word = reader.ReadIdentifier(true);
            if (word == "current") {
                m_health = ReadNumber(reader);
            } else if (word == "beat") {
                // The counterpart of the "beat" block in Save, which keeps the timer's deadline
                // over a load.
                m_timer.SetDeadline(reader.ReadInteger());
            } else if (word == "version") {
                const int64_t version = reader.ReadInteger();
                // The version is kept in 16 bits; a larger number would be cut by the cast and
                // then match a wrong stamp.
                if (version < 0 || version > 0xFFFF)
                    reader.RaiseError("eVitalityExtender", __LINE__, "version out of range");
                if (eActor* actor = Unit())
                    actor->SetStateVersion(uint16_t(version));
            } else if (word == "state") {
                const uint32_t bits = uint32_t(reader.ReadInteger());
                // The gravest bit wins, and dead and dying go the same way as the keywords.
                // Senseless is set directly, without the calls of SetSenseless.
                if (bits & StateDead)
                    m_state |= StateTextDead;
                else if (bits & StateDying)
                    m_state |= StateTextDying;
                else if (bits & StateSenseless)
                    m_state |= StateSenseless;
            } else {
                reader.RaiseError("eVitalityExtender", __LINE__, "unexpected token");
            }
            return;
        }
    }
    // Reached with a negative phase or when the block starts with neither a keyword nor an
    // identifier.
    eExtender::LoadBlock(phase, reader);
}

void eVitalityExtender::Save(eSDLWriter& writer, const eExtender* reference)
{
    const eVitalityExtender* from = dynamic_cast<const eVitalityExtender*>(reference);
    const eActor* actor = Unit();
    if (IsDead()) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Dead");
        // Written for a personage only, because reading it calls Kill, which would make any other
        // actor dead instead of dying.
        writer.Apply(eSDLWriter::BlockEnd);
    } else if (IsDying() && actor && actor->HasFlag(AblePersonage)) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Dying");
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // Each number is compared by itself: a unit wounded to 60 of the definition's 100 writes just
    // its current health.
    const bool max = !from || from->m_maxHealth != m_maxHealth;
    const bool current = !from || from->m_health != m_health;
    const bool inc = !from || from->m_regeneration != m_regeneration;
    if (max || current || inc) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("Health");
        if (max)
            WriteNumberBlock(writer, "max", m_maxHealth);
        if (current)
            WriteNumberBlock(writer, "current", m_health);
        if (inc)
            WriteNumberBlock(writer, "inc", m_regeneration);
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // A saved game keeps any energy short of full: the step and the movement
    // limit read it, so one rounded to 100 would walk otherwise after a load.
    const bool gameState = (Scene::GetSaveContentMask() & Scene::SaveGameState) != 0;
    // Outside a saved game, energy within 1 of full is left out: 99.4 is dropped from a map but
    // written to a saved game.
    if (std::fabs(m_energy - 100.0f) > 1.0f || (gameState && m_energy != 100.0f))
        WriteNumberBlock(writer, "Energy", m_energy);
    // The regeneration's next beat: armed anew on the load it would draw its phase.
    if (m_timer.IsArmed() && (Scene::GetSaveContentMask() & Scene::SaveGameState)) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("beat");
        writer.WriteInteger(m_timer.GetDeadline());
        writer.Apply(eSDLWriter::BlockEnd);
    }
    // How often the health changed: sensors keep it as the stamp of what
    // they know of the unit's arms, and a load that counted from nothing
    // would have them look at his arms again where the unsaved game does not.
    if (gameState && actor && actor->GetStateVersion() != 0) {
        writer.Apply(eSDLWriter::BlockStart);
        writer.WriteWord("version");
        writer.WriteInteger(actor->GetStateVersion());
        writer.Apply(eSDLWriter::BlockEnd);
    }
}

} // namespace Actor
