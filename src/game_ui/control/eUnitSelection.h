// The player's unit selection: the selection set of eSelectionSets.h for
// the game. Only units the current player may select stay selected; every
// change made by the player is mirrored into the simulation by select
// commands (code 6 lock per unit, code 7 unlock for a whole clearing), and
// changes made while commands run inside a quant write none, so the two
// never echo. The quant's purge does write its code-6 records although the
// quant runs in synchronised mode: a purged unit would otherwise stay
// locked on every machine. After each change UpdateState recomputes the
// actions the selected units offer and the aggregated unit states.
// Source file of its errors: "eGC_Selection". Main thread.
#pragma once

#include "game_ui/control/ePlayerActions.h"
#include "game_ui/control/eSelectionSets.h"

#include <array>
#include <cstdint>
#include <vector>

class eSDLReader;
class eSDLWriter;

namespace Actor {
class eSquad;
}

namespace SceneEditor {

class eSelectionActor : public eSelectionEntity
{
public:
    static constexpr size_t kStates = 20;
    static constexpr int32_t kEventUnitSelectionChanged = 1026;
    static constexpr int32_t kEventActionsChanged = 1030;
    static constexpr int32_t kEventCountsChanged = 1079;

    eSelectionActor();

    bool CanSelect(eEntity* entity, uint32_t flags) const override;
    void Clear() override;
    void Update() override;
    void OnEvent(eEventMessage& message) override;

    std::vector<eActor*> GetSelectedActors() const;
    void BoxSelect(const eScreenBox& box, uint32_t flags, bool add);
    void UpdateState();

    // The leader of the one squad the selected actors form (at least
    // minimum of them, a single leader counting), or null.
    eActor* FormsOneSquadLeader(size_t minimum) const;

    void Write(eSDLWriter& writer, eEntity* manual) const;
    void Read(eSDLReader& reader);
    void ApplyPending();
    // What a saved selection left to apply.
    const std::vector<uint16_t>& GetPendingIds() const { return m_pendingIds; }
    bool IsPendingManual() const { return m_pendingManual; }

    // After a rebuilt registry the list holds the new registry's actions of
    // the same names (those it still has) until UpdateState collects it again.
    const std::vector<Interface::Action::eGeneric*>& GetActions() const;
    int32_t GetState(size_t index) const { return m_states[index]; }
    uint8_t GetPlayer() const { return m_player; }

protected:
    void OnChanged(bool on) override;
    void Notify() override;

private:
    void WriteLock(eActor& actor, bool on) const;
    void ContributeBody(const eActor& unit);

    uint8_t m_player = 255;
    void HoldActions();

    mutable std::vector<Interface::Action::eGeneric*> m_actions;
    // The counted holds behind m_actions and the registry they were taken in.
    mutable std::vector<Interface::Action::eFollowingRef> m_held;
    mutable uint32_t m_heldGeneration = 0;
    std::array<int32_t, kStates> m_states;
    bool m_suppress = false;
    // The quant's purge writes its lock records even in synchronised mode.
    bool m_purging = false;
    std::vector<uint16_t> m_pendingIds;
    bool m_pendingManual = false;
};

// Squad helpers of the selection rules: the squad the list forms exactly
// (all members of one squad, at least minimum units; with leaderCounts a
// single unit leading a squad forms it), or null.
Actor::eSquad* FormsOneSquad(const std::vector<eActor*>& list, size_t minimum, bool leaderCounts);

} // namespace SceneEditor
