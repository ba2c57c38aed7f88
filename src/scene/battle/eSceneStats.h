// The statistics of a battle: the collector the scene manager owns, its
// casualty processors (one per player) and its morale processor.
//
// Every report (eEvent, entity/eStatsCause.h) goes to the processors in list
// order until one answers false. A casualty processor counts, for victims
// that are men and for vehicles, kills of enemies, allies and own units,
// its own losses and enemy kills by means; the morale processor turns
// deaths and wounds into morale of the squads nearby (radius 400 world
// units). Reset rebuilds the processors for the scene's player count (the
// manager's construction and every SetPlayerCount do it) and forgets the
// remembered attacks. The reflected form ("processor_%1%" sections) is the
// game file's "Statistics" block. Main thread, inside quants.
#pragma once

#include "data/eDDAServer.h"
#include "entity/eStatsCause.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class eSDLReader;
class eSDLWriter;

namespace Scene::Stats {

class eProcessor : public DDA::eServer
{
public:
    // false stops the event from reaching the processors after this one.
    virtual bool Handle(const eEvent& event);
    // A one-line summary.
    virtual std::string Text() const { return std::string(); }
};

class eCasualtyProcessor : public eProcessor
{
public:
    enum eCounter : int { Enemy = 0, Ally, Own, Lost, Shot, Blast, Burn, Melee, Crush, CounterCount };
    using eCounters = std::array<int32_t, CounterCount>;

    explicit eCasualtyProcessor(uint8_t player) : player(player) {}
    const char* GetClassName() const override { return "casualty processor"; }
    void Describe() override;
    bool Handle(const eEvent& event) override;
    std::string Text() const override;

    uint8_t player;
    eCounters man{};
    eCounters vehicle{};
};

class eMoraleProcessor : public eProcessor
{
public:
    static constexpr float kRadius = 400.0f;
    static constexpr float kCasualty = -60.0f;
    static constexpr float kKill = 10.0f;
    static constexpr float kPerHealth = 20.0f;

    const char* GetClassName() const override { return "morale processor"; }
    bool Handle(const eEvent& event) override;
};

class eCollector : public DDA::eServer
{
public:
    eCollector();
    ~eCollector() override;

    const char* GetClassName() const override { return "statistics"; }
    void Describe() override;

    void Notify(const eEvent& event);
    // Casualty processors for players 0..count-1, then the morale processor.
    void Reset(int playerCount);
    // The key names the entity an interaction action runs on: pointer-sized,
    // so two entities never share a record.
    void SaveAttack(uintptr_t key);
    bool LoadAttack(uintptr_t key);
    eCasualtyProcessor* GetCasualtyProcessor(int player) const;
    const std::vector<std::unique_ptr<eProcessor>>& Processors() const { return m_processors; }

    // The "Statistics" block's content (the counters by processor position).
    void Read(eSDLReader& reader);
    void Write(eSDLWriter& writer);

private:
    std::vector<std::unique_ptr<eProcessor>> m_processors;
    std::array<eCasualtyProcessor*, 18> m_byPlayer{};
    std::map<uintptr_t, eCause> m_attacks;
};

// The installed scene manager's collector; a process-wide one while no
// manager is installed, so reports never go nowhere.
eCollector& GetCollector();

// The collector's reports and the party descriptions of actors and humans.
void InstallStatistics();
void RemoveStatistics();

} // namespace Scene::Stats
