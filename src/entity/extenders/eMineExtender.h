// The "mine" extender: makes its entity a mine that a player lays (mined),
// other players discover (seeners) and someone defuses. It picks which of
// the entity's view groups show ("mined_own", "mined_enemy", "defused") for
// the local player and hides an armed enemy mine from that player until a
// player of a side friendly to the local player has seen it. The choice is
// made again whenever the local player changes and whenever the mine's
// state does.
//
// Other modules read and set it through the reflected section "mine":
// "mined" and "defused" (bools), "time" (float), "miner" (a player id: the
// player's number plus 1, 0 for none) and the function "AddSeener"
// ("player", a player id). Main thread only.
#pragma once

#include "core/eEventable.h"
#include "entity/extenders/eExtender.h"

#include <cstdint>
#include <vector>

class eEntity;

class eSDLKeyword;

namespace Entity {

class eMineExtender : public eExtender, public eEventable
{
public:
    static constexpr uint8_t kNoPlayer = 255;

    // The "mine" extender of a game entity, or null.
    static eMineExtender* OfEntity(const eEntity* entity);

    // The registry's constructor: events 0, 6 and 15, saved, described.
    eMineExtender();
    explicit eMineExtender(ePlain plain) : eExtender(plain) {}
    ~eMineExtender() override;

    eResource* CreateEmpty() const override { return new eMineExtender(ePlain{}); }
    eResource* CopyFrom(const eResource& source, int mode) override;
    // "Time", "Mined", "Defused", "Miner", "Seeners"; anything else goes to
    // the base loader.
    void LoadBlock(int phase, eSDLReader& reader) override;
    // "Mined", "Defused", "Miner" (a player only) and "Seeners", each only
    // when it holds something; never "Time". The reference is not used.
    void Save(eSDLWriter& writer, const eExtender* reference) override;
    using eExtender::Save;
    void Describe() override;
    // 0: follow the local player from now on and show the right views;
    // 6: stop following it; 15 (shown again): drawn only where visible.
    void OnEvent(const eEntityEvent& event) override;
    // The local player changed.
    void OnEvent(eEventMessage& message) override;

    // Laying or lifting the mine forgets the discoveries and the defusing;
    // lifting it forgets the miner too. Raises "change_state".
    virtual void OnMinedChanged();

    // The relation rules, for any player.
    bool IsEnemyOf(int player) const;
    bool IsDiscoveredBy(int player) const;
    bool IsVisibleTo(int player) const;

    // Appends the player to the seeners when the mine is not yet visible
    // to it; true when it did.
    bool AddSeener(uint8_t player);
    // The view groups and the drawn flag for the local player.
    void UpdateViews();

    bool IsMined() const { return m_mined != 0; }
    // Through OnMinedChanged when the value changes.
    void SetMined(bool mined);
    bool IsDefused() const { return m_defused != 0; }
    void SetDefused(bool defused);
    uint8_t GetMiner() const { return m_miner; }
    void SetMiner(uint8_t player) { m_miner = player; }
    float GetTime() const { return m_time; }
    const std::vector<uint8_t>& GetSeeners() const { return m_seeners; }

private:
    float m_time = 1.0f;
    std::vector<uint8_t> m_seeners;
    uint8_t m_mined = 0;
    uint8_t m_defused = 0;
    uint8_t m_miner = kNoPlayer;
};

// "mine" and its keywords.
void RegisterMineExtender();
const eSDLKeyword* MineKeywords();
void ReleaseMineExtender();

} // namespace Entity
