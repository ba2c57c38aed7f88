// Who did what to whom: the party and cause records of the battle's
// statistics, the scene-wide current cause and the statistics event.
//
// A party names a unit (soft link: null once the unit is gone) with its
// player (255 none), object id (0 none), kind (a human's breed, else the
// definition name) and display text. A cause is a party with the means, the
// second means (ammunition) and the kind of damage. The damage code sets the
// current cause while it applies damage, so every event raised inside is
// attributed to it, and clears it when done. What a party reads of actors,
// humans, items and item kinds comes through StatsServices(), which the
// modules above install; without them a party holds only the definition name.
// The collector that hears the events is installed there too (Notify drops
// an event while none is). Main thread, inside quants.
#pragma once

#include "core/eSoftLink.h"
#include "core/eTag.h"

#include <cstdint>
#include <string>

class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eStuff;

namespace Scene::Stats {

enum eDamageKind : int32_t { DamageNone = 0, DamageBullet = 1, DamageBlast = 2, DamageBlow = 3, DamageCrush = 4, DamageFire = 5 };

enum eEventType : int32_t {
    EventShot = 1,
    EventHit = 2,
    EventCasualty = 3,
    EventHealth = 4,
    EventNotification = 5,
    EventSceneReady = 9,
    EventSceneEnding = 10,
};

constexpr uint8_t kNoPlayer = 255;

class eParty
{
public:
    eParty();
    ~eParty();
    eParty(const eParty& other) = default;
    eParty& operator=(const eParty& other) = default;

    // Links the unit and takes its player, id, kind and display text; none
    // empties the party.
    void SetEntity(eGameEntity* entity);
    void Clear();
    void Assign(const eParty& other) { *this = other; }
    eGameEntity* GetUnit() const;

    // Three tokens: id, player, "kind". The id read goes through the actor
    // id remap; the link, is_human and the display text stay as they are.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

    SoftLink<eGameEntity> unit;
    uint8_t player = kNoPlayer;
    uint16_t id = 0;
    eTag kind;
    bool isHuman = false;
    std::string displayText;
};

class eCause
{
public:
    eCause();
    ~eCause();

    // The party from an item's recorded owner, else from an actor, else
    // empty; kind and means stay.
    void SetAttacker(eGameEntity* entity);
    // What is happening to the entity now: the current cause, else the fire
    // it burns in, with a human's own last cause over both.
    void FromEntity(eGameEntity* entity);
    void Clear();
    void Assign(const eCause& other) { *this = other; }

    // The party's tokens, the kind, then "means" and "means2" when set. On
    // reading, a single name is the means.
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer) const;

    eParty party;
    const eStuff* means = nullptr;
    const eStuff* means2 = nullptr;
    int32_t kind = DamageNone;
};

// The scene-wide cause of the damage being applied.
eCause& CurrentCause();

// Holds the current cause for the scope and puts back the one before it on
// leaving: a cause set around an event raised inside another one's leaves
// the outer cause standing rather than none.
class eCauseScope
{
public:
    explicit eCauseScope(const eCause& cause) : m_outer(CurrentCause()) { CurrentCause() = cause; }
    ~eCauseScope() { CurrentCause() = m_outer; }
    eCauseScope(const eCauseScope&) = delete;
    eCauseScope& operator=(const eCauseScope&) = delete;

private:
    eCause m_outer;
};

// One report, made on the stack.
struct eEvent
{
    int32_t type = 0;
    int32_t kind = DamageNone;
    int32_t time = 0;
    eGameEntity* entity = nullptr;
    const eStuff* means = nullptr;
    const eStuff* means2 = nullptr;
    eParty party;
    eTag tag;
    float value = 0.0f;

    // type with the cause's kind, party and means, at the current game time.
    static eEvent FromCause(int32_t type, eGameEntity* entity, const eCause& cause);
};

// Hands the event to the installed collector.
void Notify(eEvent& event);

struct eStatsServices
{
    // An actor's player and id, a human's breed (is_human) and the display text.
    void (*describeUnit)(const eGameEntity& entity, eParty& party) = nullptr;
    // A human's last recorded cause; null for every other entity.
    const eCause* (*lastCause)(const eGameEntity& entity) = nullptr;
    // The owner party of an item lying or flying in the world that holds an
    // item; null for every other entity.
    const eParty* (*itemOwner)(const eGameEntity& entity) = nullptr;
    // The item kind of a name (a tag set joined by spaces), a placeholder for
    // an unknown one; and the name of a kind.
    const eStuff* (*findStuff)(const std::string& name) = nullptr;
    std::string (*stuffName)(const eStuff& stuff) = nullptr;
    void (*notify)(eEvent& event) = nullptr;
    // The collector keeps the current cause under the key, and makes the
    // cause kept under it current (false when none is kept).
    void (*saveAttack)(uintptr_t key) = nullptr;
    bool (*loadAttack)(uintptr_t key) = nullptr;
};
eStatsServices& StatsServices();

} // namespace Scene::Stats
