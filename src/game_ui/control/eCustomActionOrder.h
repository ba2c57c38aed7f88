// The order through which one unit carries out a custom action: it walks
// the action's instruction list, runs each instruction once and waits for
// what it handed over (a child order or an inventory operation) before the
// next. Each step re-checks that the unit may still perform the action,
// unless the current instruction says "nocheck". A stopped order runs its
// current instruction again when it resumes, or ends as done after
// "disable_action_restart". Saved with the actor: target, action name,
// index and a named child. Main thread, inside quants.
#pragma once

#include "game_ui/control/ePlayerActions.h"
#include "units/eOrderSingle.h"

#include <cstdint>

namespace Order {

class eCustomActionOrder : public eSingleOrder
{
public:
    eCustomActionOrder() = default;
    ~eCustomActionOrder() noexcept(false) override;

    const char* GetName() const override { return "eCustomActionOrder"; }
    void OnOwnerSet() override;
    int Process(int phase) override;
    void WriteSyncState(eSyncer& syncer) const override;
    void Save(eSDLWriter& writer) const override;
    void Load(eSDLReader& reader) override;
    void DescribeDetails(std::string& text) const override;

    void ReserveHands(bool on);

    Interface::Action::eCustom* action = nullptr;
    int32_t index = 0;
    Interface::Action::eTarget target;
    uint8_t restarted = 0;
    uint8_t handsReserved = 0;
    int32_t pendingOperation = -1;
    uint8_t noRestart = 0;
    uint8_t player = 255;
    eActor* GetUnit() const { return m_unit; }

private:
    // The instruction at the index, of the action's list as Process read it.
    bool RunInstruction(Interface::Action::eCustom::eInstruction* instruction);

    eActor* m_unit = nullptr;
    // A child read from a saved game, handed over at the next start.
    eOrder* m_loadedChild = nullptr;
    // Read back without its action (the name no longer exists): ends at once.
    bool m_orphan = false;
};

eCustomActionOrder* NewCustomActionOrder(const Interface::Action::eTarget& target, Interface::Action::eCustom* action);
void RegisterCustomActionOrder();

} // namespace Order
