/*
 * Turns battle reports into kill counters per player and into morale changes. InstallStatistics
 * plugs the functions here into the service table and the player hook; from then on a report
 * reaches NotifyCollector, which finds the current collector and passes the event along its
 * processors. Reset builds that processor list and the per-player index pointing into it, so it
 * must run before events can count or a saved block can be read. Sections are named by list
 * position, which ties the file's meaning to the order Reset builds.
 */
#include "scene/battle/eSceneStats.h"

#include "ai/humans/eHuman.h"
#include "core/eFormat.h"
#include "data/eDDAAttributes.h"
#include "data/eDDABinders.h"
#include "data/eDDAService.h"
#include "entity/eGameEntity.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"
#include "units/actor/eSquad.h"
#include "units/inventory/eStuff.h"

#include <algorithm>
#include <cmath>

namespace Scene::Stats {

namespace {

// Indexed by eCounter, so both must keep the same order. These are also the property names in the
// file: renaming one leaves its count in existing saves unread.
const char* const kCounterNames[eCasualtyProcessor::CounterCount] = {"enemy", "ally", "own",   "lost", "shot",
                                                                      "blast", "burn", "melee", "crush"};

bool HasDefinitionTag(const eGameEntity& entity, const char* tag)
{
    return entity.HasGeneric() && entity.GetGeneric().props.Contains(eTag(tag));
}

uint8_t PlayerOf(const eGameEntity* entity)
{
    const eActor* actor = eActor::Cast(entity);
    return actor ? actor->GetPlayer() : kNoPlayer;
}

// The counter a kill by this kind of damage adds to; -1 for none.
int MeansCounter(int32_t kind)
{
    switch (kind) {
    case DamageBullet:
        return eCasualtyProcessor::Shot;
    case DamageBlast:
        return eCasualtyProcessor::Blast;
    case DamageBlow:
        return eCasualtyProcessor::Melee;
    case DamageCrush:
        return eCasualtyProcessor::Crush;
    case DamageFire:
        return eCasualtyProcessor::Burn;
    default:
        // Such a kill still counts under Enemy, so the means can add up to less than the enemy
        // kills.
        return -1;
    }
}

void DescribeCounters(const char* section, eCasualtyProcessor::eCounters& counters)
{
    DDA::eSectionScope scope(section);
    if (!scope)
        return;
    for (int i = 0; i < eCasualtyProcessor::CounterCount; ++i) {
        int& value = counters[size_t(i)];
        DDA::PropertyIntAttr(kCounterNames[i], value, DDA::eAttributes(DDA::eAttributes::Saved, value != 0));
    }
}

void AddMorale(eActor& actor, float amount)
{
    // An actor without a brain takes nothing. SpreadOverSquad has counted its weight all the same,
    // so its share is lost, not passed on to the others.
    if (Actor::eBrain* brain = actor.GetBrain())
        brain->ChangeMorale(amount);
}

// The amount over the unit's squad, weighted by nearness within the radius.
void SpreadOverSquad(eActor& unit, float amount)
{
    const Actor::eSquad* squad = Actor::eSquad::OfActor(unit);
    if (!squad)
        return;
    struct eShare
    {
        eActor* actor;
        float weight;
    };
    std::vector<eShare> shares;
    float sum = 0.0f;
    for (const Actor::eSquad::eMember& member : squad->members) {
        eActor* actor = member.actor;
        if (!(member.flags & Actor::eSquad::MemberShares) || !actor)
            continue;
        const float distance = Vector3::Distance(actor->GetPosition(), unit.GetPosition());
        // The weight falls evenly from 1 at the unit to 0 at kRadius: 100 units away gives 0.75,
        // 400 or more gives 0.
        const float weight = 1.0f - std::clamp(distance / eMoraleProcessor::kRadius, 0.0f, 1.0f);
        shares.push_back({actor, weight});
        sum += weight;
    }
    // With no sharing member inside the radius there is nobody to pay, and the division below
    // would be by zero.
    if (!(sum > 0.0f))
        return;
    // Dividing by the sum keeps the total at the given amount, however many share it. For -60 and
    // members at 100 and 300 units, the weights 0.75 and 0.25 give -45 and -15. This is why the
    // weights are gathered before anything is paid out.
    for (const eShare& share : shares)
        AddMorale(*share.actor, amount * share.weight / sum);
}

// The party's unit when it is still there and an enemy of the victim.
eActor* EnemyAttacker(const eEvent& event, const eActor& victim)
{
    eActor* attacker = eActor::Cast(event.party.GetUnit());
    // Fire on anyone but an enemy yields null, so hitting one's own side earns no morale.
    if (!attacker || GetEntityRelation(&victim, attacker, true) != RelationEnemy)
        return nullptr;
    return attacker;
}

eCollector& FallbackCollector()
{
    // Starts without processors, so events sent to it have no effect until a player count change
    // resets it.
    static eCollector collector;
    return collector;
}

// ---- what the party and cause records read of the modules above them

void DescribeUnit(const eGameEntity& entity, eParty& party)
{
    // For a unit that is no actor, player and id stay as the caller set them.
    if (const eActor* actor = eActor::Cast(&entity)) {
        party.player = actor->GetPlayer();
        party.id = actor->GetActorId();
    }
    if (entity.GetKind() & eEntity::KindHuman) {
        party.kind = static_cast<const eHuman&>(entity).GetBreedName();
        party.isHuman = true;
    }
    // The game control's display text comes with the game control; until
    // then its fallback, the definition name.
    party.displayText = entity.GetDefinitionName();
}

const eCause* LastCause(const eGameEntity& entity)
{
    if (!(entity.GetKind() & eEntity::KindHuman))
        return nullptr;
    // Points into the human itself, so it is valid only as long as that human is.
    return &static_cast<const eHuman&>(entity).LastCause();
}

const eStuff* FindStuffByName(const std::string& name)
{
    return Stuff::FindStuff(name);
}

std::string StuffName(const eStuff& stuff)
{
    return stuff.GetName();
}

void NotifyCollector(eEvent& event)
{
    GetCollector().Notify(event);
}

void PlayerCountChanged(int count)
{
    GetCollector().Reset(count);
}

} // namespace

// ---- processors

bool eProcessor::Handle(const eEvent& event)
{
    (void)event;
    return true;
}

void eCasualtyProcessor::Describe()
{
    // The player is the processor's place in the list that the player count
    // built; a file that names another one moves nothing, so the processor
    // found for a player always counts for that player.
    const int number = player;
    if (DDA::CustomPropertyInt("player", number))
        (void)DDA::ReadInt();
    DescribeCounters("man", man);
    DescribeCounters("vehicle", vehicle);
}

bool eCasualtyProcessor::Handle(const eEvent& event)
{
    if (event.type != EventCasualty || !event.entity)
        return true;
    eCounters* counters = nullptr;
    // The vehicle tag is tested first and wins when an entity has both. One with neither tag is
    // not counted at all, not even as a loss.
    if (HasDefinitionTag(*event.entity, "vehicle"))
        counters = &vehicle;
    else if (HasDefinitionTag(*event.entity, "human"))
        counters = &man;
    else
        return true;
    const uint8_t victim = PlayerOf(event.entity);
    // Each player's processor sees the same event and counts its own side of it. If player 0
    // shoots an enemy man of player 1, processor 0 adds Enemy and Shot, and processor 1 adds Lost.
    if (event.party.player == player) {
        if (victim == player) {
            ++(*counters)[Own];
        } else {
            const int relation = GetPlayerRelation(player, victim);
            if (relation == RelationEnemy) {
                ++(*counters)[Enemy];
                const int means = MeansCounter(event.kind);
                if (means >= 0)
                    ++(*counters)[size_t(means)];
            } else if (relation == RelationAlly) {
                ++(*counters)[Ally];
            }
        }
    }
    // Stands outside the killer's branch, so a unit killed by its own player raises both Own and
    // Lost.
    if (victim == player)
        ++(*counters)[Lost];
    return true;
}

std::string eCasualtyProcessor::Text() const
{
    // The cast makes the player print as a number; a uint8_t would print as a character.
    return (Core::format("player %1%: men killed %2% lost %3%, vehicles killed %4% lost %5%") % int(player) %
            man[Enemy] % man[Lost] % vehicle[Enemy] % vehicle[Lost])
        .str();
}

bool eMoraleProcessor::Handle(const eEvent& event)
{
    eActor* victim = eActor::Cast(event.entity);
    if (!victim)
        return true;
    if (event.type == EventCasualty) {
        SpreadOverSquad(*victim, kCasualty);
        if (eActor* attacker = EnemyAttacker(event, *victim)) {
            // The killer gets the full kKill and his squad divides another kKill. If he is a
            // sharing member himself, he stands at distance 0 and draws a part of that too.
            AddMorale(*attacker, kKill);
            SpreadOverSquad(*attacker, kKill);
        }
    } else if (event.type == EventHealth) {
        // The value is signed. A wound of -0.5 costs the victim 10 and gives an enemy attacker 10;
        // a gain of 0.3 gives the victim 6 and nobody else anything.
        AddMorale(*victim, kPerHealth * event.value);
        if (event.value < 0.0f) {
            if (Actor::eBrain* brain = victim->GetBrain())
                brain->ClampMorale();
            if (eActor* attacker = EnemyAttacker(event, *victim))
                AddMorale(*attacker, -kPerHealth * event.value);
        }
    }
    return true;
}

// ---- collector

eCollector::eCollector() = default;
eCollector::~eCollector() = default;

void eCollector::Describe()
{
    for (size_t i = 0; i < m_processors.size(); ++i) {
        // Describe creates no processors, so a load fills those Reset has built. With two players,
        // processor_0 and processor_1 are the casualty processors and processor_2 is the morale
        // one.
        const std::string name = (Core::format("processor_%1%") % i).str();
        DDA::eSectionScope scope(name.c_str());
        if (!scope)
            continue;
        m_processors[i]->Describe();
        // An anonymous entry opens the section in a save, so a processor
        // without properties still writes its (empty) section; declared
        // last, it takes no entry of the processor's in a load.
        DDA::Custom("", true);
    }
}

void eCollector::Notify(const eEvent& event)
{
    // The morale processor is last in the list, so a casualty processor that answered false would
    // keep the event from it.
    for (const std::unique_ptr<eProcessor>& processor : m_processors)
        if (!processor->Handle(event))
            break;
}

void eCollector::Reset(int playerCount)
{
    m_attacks.clear();
    m_processors.clear();
    // The index holds bare pointers into m_processors and must be emptied along with it. Pointers
    // obtained earlier from GetCasualtyProcessor dangle after a Reset, and the counts are gone.
    m_byPlayer.fill(nullptr);
    // Keeps the count within the 18 slots of the index: 20 becomes 18, and a negative count leaves
    // just the morale processor.
    playerCount = std::clamp(playerCount, 0, int(m_byPlayer.size()));
    for (int player = 0; player < playerCount; ++player) {
        auto casualties = std::make_unique<eCasualtyProcessor>(uint8_t(player));
        m_byPlayer[size_t(player)] = casualties.get();
        m_processors.push_back(std::move(casualties));
    }
    m_processors.push_back(std::make_unique<eMoraleProcessor>());
}

void eCollector::SaveAttack(uintptr_t key)
{
    // Stores a copy, replacing an earlier one under the same key.
    m_attacks[key] = CurrentCause();
}

bool eCollector::LoadAttack(uintptr_t key)
{
    const auto found = m_attacks.find(key);
    // An unknown key leaves the current cause untouched. A found record stays in the map, so it
    // can be restored again until the next Reset.
    if (found == m_attacks.end())
        return false;
    CurrentCause() = found->second;
    return true;
}

eCasualtyProcessor* eCollector::GetCasualtyProcessor(int player) const
{
    // Null for a number outside the index and also for a player beyond the count given to Reset:
    // with 4 players, asking for 5 gives null.
    return player >= 0 && player < int(m_byPlayer.size()) ? m_byPlayer[size_t(player)] : nullptr;
}

void eCollector::Read(eSDLReader& reader)
{
    DDA::Load(*this, reader);
}

void eCollector::Write(eSDLWriter& writer)
{
    // Goes through Describe, which covers only the processors; the remembered attacks are not
    // saved.
    DDA::SaveAll(*this, writer);
}

eCollector& GetCollector()
{
    // Looked up on each call, so the installed services hold no collector pointer and follow a
    // change of manager.
    eManager* manager = Manager();
    return manager ? manager->Statistics() : FallbackCollector();
}

void InstallStatistics()
{
    eStatsServices& services = StatsServices();
    services.describeUnit = &DescribeUnit;
    services.lastCause = &LastCause;
    services.findStuff = &FindStuffByName;
    services.stuffName = &StuffName;
    services.notify = &NotifyCollector;
    services.saveAttack = [](uintptr_t key) { GetCollector().SaveAttack(key); };
    services.loadAttack = [](uintptr_t key) { return GetCollector().LoadAttack(key); };
    PlayerHooks().playerCountChanged = &PlayerCountChanged;
}

void RemoveStatistics()
{
    PlayerHooks().playerCountChanged = nullptr;
    // Assigning a fresh table drops all the services at once, including any added to
    // InstallStatistics later.
    StatsServices() = eStatsServices();
    // The current cause lives outside the collector, so it has to be emptied separately or it
    // would carry over into the next battle.
    CurrentCause().Clear();
}

} // namespace Scene::Stats
