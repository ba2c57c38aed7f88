/*
 * Fills, stores and streams party and cause records, and copies causes into events for a
 * collector. Knowledge of actors and item kinds comes through function pointers in one shared
 * table, each tested for null before it is called here. The current cause is also a single shared
 * object: FromEntity starts from it, while FromCause takes the cause it is handed.
 */
#include "entity/eStatsCause.h"

#include "core/eQuantControl.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "data/eSDLWriter.h"
#include "entity/extenders/eBurning.h"
#include "entity/eGameEntity.h"
#include "scene/eSceneIds.h"
#include "scene/eScenePlayers.h"

namespace Scene::Stats {

namespace {

const eStuff* ReadStuff(eSDLReader& reader)
{
    // The name is read even when no lookup is installed, so the reader still moves past the token.
    const std::string name = reader.ReadString();
    const eStatsServices& services = StatsServices();
    return services.findStuff ? services.findStuff(name) : nullptr;
}

void WriteStuff(eSDLWriter& writer, const eStuff& stuff)
{
    const eStatsServices& services = StatsServices();
    writer.WriteString(services.stuffName ? services.stuffName(stuff) : std::string());
}

} // namespace

// ---- eParty

eParty::eParty() = default;
eParty::~eParty() = default;

void eParty::SetEntity(eGameEntity* entity)
{
    unit = entity;
    isHuman = false;
    if (!entity) {
        Clear();
        return;
    }
    player = kNoPlayer;
    id = 0;
    // The definition name goes in before describeUnit runs, so the service can replace it, and the
    // resets above keep the previous unit's data from showing through.
    kind = eTag(entity->GetDefinitionName());
    displayText.clear();
    if (StatsServices().describeUnit)
        StatsServices().describeUnit(*entity, *this);
}

eGameEntity* eParty::GetUnit() const
{
    return unit.Get();
}

void eParty::Clear()
{
    unit = nullptr;
    player = kNoPlayer;
    id = 0;
    kind = eTag();
    isHuman = false;
    displayText.clear();
}

void eParty::Read(eSDLReader& reader)
{
    // A number no id or player byte holds is none (with a warning), never
    // another unit or side that its low bits alias.
    id = ReadStoredId(reader, 0, "Party's actor");
    RemapActorId(id);
    player = ReadPlayerNumber(reader);
    kind = eTag(reader.ReadString());
}

void eParty::Write(eSDLWriter& writer) const
{
    writer.WriteInteger(id);
    writer.WriteInteger(player);
    writer.WriteString(kind.Str());
}

// ---- eCause

eCause::eCause() = default;
eCause::~eCause() = default;

void eCause::SetAttacker(eGameEntity* entity)
{
    if (entity && StatsServices().itemOwner)
        if (const eParty* owner = StatsServices().itemOwner(*entity)) {
            party = *owner;
            return;
        }
    // The kind is a bit mask, hence the test by &; null and entities without the actor bit empty
    // the party.
    if (entity && (entity->GetKind() & eEntity::KindActor))
        party.SetEntity(entity);
    else
        party.Clear();
}

void eCause::FromEntity(eGameEntity* entity)
{
    *this = CurrentCause();
    // A current cause with a damage kind ends the search, so neither the fire nor the last cause
    // below can replace it.
    if (kind != DamageNone || !entity)
        return;
    if (const Entity::eBurning* burning = Entity::eBurning::OfEntity(entity, false))
        if (burning->IsBurned()) {
            party = burning->heater;
            kind = DamageFire;
        }
    // A human's last cause overrides the fire just found: kind 1 there replaces 5, while kind 0
    // leaves the fire standing.
    if ((entity->GetKind() & eEntity::KindHuman) && StatsServices().lastCause)
        if (const eCause* last = StatsServices().lastCause(*entity))
            if (last->kind != DamageNone)
                *this = *last;
}

void eCause::Clear()
{
    party.Clear();
    means = nullptr;
    means2 = nullptr;
    kind = DamageNone;
}

void eCause::Read(eSDLReader& reader)
{
    party.Read(reader);
    kind = reader.ReadInteger();
    // Both names are optional in the stream, so the pointers are cleared first; otherwise a reused
    // record would keep its old means.
    means = nullptr;
    means2 = nullptr;
    if (reader.Peek(SDL::kString))
        means = ReadStuff(reader);
    if (reader.Peek(SDL::kString))
        means2 = ReadStuff(reader);
}

void eCause::Write(eSDLWriter& writer) const
{
    party.Write(writer);
    writer.WriteInteger(kind);
    if (means)
        WriteStuff(writer, *means);
    if (means2)
        WriteStuff(writer, *means2);
}

eCause& CurrentCause()
{
    // Created on the first call and shared from then on; callers change it through the reference.
    static eCause cause;
    return cause;
}

// ---- events

eEvent eEvent::FromCause(int32_t type, eGameEntity* entity, const eCause& cause)
{
    eEvent event;
    event.type = type;
    event.time = GetGameTime();
    event.entity = entity;
    event.kind = cause.kind;
    event.party = cause.party;
    event.means = cause.means;
    event.means2 = cause.means2;
    return event;
}

void Notify(eEvent& event)
{
    if (StatsServices().notify)
        StatsServices().notify(event);
}

eStatsServices& StatsServices()
{
    static eStatsServices services;
    return services;
}

} // namespace Scene::Stats
