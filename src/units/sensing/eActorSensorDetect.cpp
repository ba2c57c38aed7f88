// Detection rules: how long a unit of another side stays shown to a player
// after his sensors lose sight of it, and after it attacks, by distance.
// Four tables read once at start-up from "/set/detect.set"; the sensors
// count sightings into the observed actors' observation records.
#include "units/sensing/eActorSensor.h"

#include "core/eQuantControl.h"
#include "core/eWorldScale.h"
#include "data/eSDLReader.h"
#include "entity/eGameEntity.h"
#include "entity/interaction/eTableFunction.h"
#include "scene/eSceneValues.h"
#include "units/actor/eActor.h"

#include <cmath>

namespace Actor {

namespace {

// Works out for how many seconds an observed unit stays shown to the owner's player, and applies
// that to the unit's reveal record. Loading fills tables shared by the whole process, so a lookup
// made before it gives zero seconds. SetSighted keeps the sighted flag of a record and the actor's
// observer count in step, and starts a timed reveal from the "visible" tables when sight is lost.
// The "attack" tables are reached through GetRevealTimeFor with mode 1.
constexpr const char* kDetectFile = "/set/detect.set";
using Core::kMetre;

// Indexed by mode * 2 + kind: 0 visible vehicle, 1 visible human, 2 attack vehicle, 3 attack
// human.
eTableFunction g_tables[4];

// Kind 1 for a soldier (its generic record holds "human"), else 0.
int KindOf(const eEntity& entity)
{
    const eGameEntity* game = dynamic_cast<const eGameEntity*>(&entity);
    return game && game->HasGeneric() && game->GetGeneric().props.Contains(eTag("human")) ? 1 : 0;
}

} // namespace

void eSensor::ClearDetectRules()
{
    for (eTableFunction& table : g_tables)
        table.Clear();
}

void eSensor::LoadDetectRules()
{
    ClearDetectRules();
    eSDLReader reader(kDetectFile, "detect");
    LoadDetectRulesFrom(reader);
}

void eSensor::LoadDetectRulesFrom(eSDLReader& reader)
{
    // Cleared here as well, because a caller may bring its own reader; a pair with no block then
    // stays empty and reads as zero.
    ClearDetectRules();
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        // Exact words: "Human" is not "human".
        const std::string kindWord = reader.ReadString();
        int kind = 0;
        if (kindWord == "human")
            kind = 1;
        else if (kindWord != "vehicle")
            reader.RaiseError("eActorSensorDetect", 38, "unexpected token");
        const std::string modeWord = reader.ReadString();
        int mode = 0;
        if (modeWord == "attack")
            mode = 1;
        else if (modeWord != "visible")
            reader.RaiseError("eActorSensorDetect", 49, "unexpected token");
        eTableFunction& table = g_tables[mode * 2 + kind];
        // A second block for the same pair replaces the first instead of adding points to it.
        table.Clear();
        table.ReadPoints(reader);
        table.Sort();
        reader.ReadBlockEnd();
    }
}

float eSensor::GetRevealTime(int mode, int kind, float distance)
{
    // Keeps the index within 0 to 3; the highest pair, mode 1 and kind 1, gives 3.
    if (mode < 0 || mode > 1 || kind < 0 || kind > 1)
        return 0.0f;
    const eTableFunction& table = g_tables[mode * 2 + kind];
    // The tables are keyed in metres while distances arrive in world units, hence the division.
    return table.IsEmpty() ? 0.0f : table.GetLinear(distance / kMetre);
}

float eSensor::GetRevealTimeFor(int mode, const eEntity& observed) const
{
    if (!owner)
        return 0.0f;
    const Vector3 d = observed.GetPosition() - owner->GetPosition();
    return GetRevealTime(mode, KindOf(observed), std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

void eSensor::RevealFor(eEntity* entity, float seconds) const
{
    eActor* actor = eActor::Cast(entity);
    // With fog mode off, no timed reveal is recorded.
    if (!actor || !owner || !Scene::GetFogMode())
        return;
    actor->Reveal().RevealFor(owner->GetPlayer(), SecondsToMs(seconds));
}

void eSensor::RevealEntity(eEntity* entity, float seconds) const
{
    if (!entity)
        return;
    // Discovery is marked before the cast to an actor, so it also reaches game entities that
    // RevealFor would ignore.
    if (owner && owner->IsBrainMode1())
        if (eGameEntity* game = dynamic_cast<eGameEntity*>(entity))
            game->SetDiscovered(true);
    RevealFor(eActor::Cast(entity), seconds);
}

void eSensor::SetSighted(eSensorSubject* subject, bool seen) const
{
    eActor* actor = subject->actor;
    // Leaving when the flag already matches keeps the count balanced: two calls with seen true add
    // one observer, and one call with false removes it.
    if (!actor || !owner || subject->HasRelation(eSensorSubject::RF_SIGHTED) == seen)
        return;
    subject->relation = seen ? (subject->relation | eSensorSubject::RF_SIGHTED)
                             : (subject->relation & ~uint32_t(eSensorSubject::RF_SIGHTED));
    actor->Reveal().ChangeObservers(owner->GetPlayer(), seen);
    // Only a loss of sight starts the timer, with the distance measured at that moment.
    if (!seen)
        RevealFor(actor, GetRevealTimeFor(0, *actor));
}

} // namespace Actor
