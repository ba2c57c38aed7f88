// The inventory command (kind 3): what the player does with items through
// the interface, as two item locations that become named operations of the
// unit's inventory: 1 use ("UseItem", locking the item change), 2 unmount,
// 3 drop to the ground, 4 exchange (move the source into the target, or
// share it out). Locations travel in their checked byte form and only when
// set (mask 0x01 source, 0x02 target); flag 0x04 rearranges the target box
// when a single item needs it, 0x08 shares out, 0x10 shares out among the
// target's squad.
//
// Sharing out a stack: with two or more receivers (the target and the
// squad mates around him, when the source is not one of them) the stack is
// split into portions of its kind's "Block" (a size below 1 counts as the
// whole stack) and each portion goes to the receiver who scores best for
// its class (bandage, missile, gun ammunition, mine, hand weapon,
// fortification) at that moment, the first listed on ties; a receiver
// given a hand weapon takes no second one in the same command. Main
// thread, inside quants.
#pragma once

#include "game_ui/control/eInterfaceCommands.h"
#include "units/inventory/eInventoryLocation.h"

#include <vector>

class eGameEntity;
class eStuff;

namespace Interface {

class eInventory final : public eCommand
{
public:
    enum eCode : uint8_t { Use = 1, Unmount = 2, Drop = 3, Exchange = 4 };
    enum eMaskBit : uint16_t {
        HasSource = 0x01,
        HasTarget = 0x02,
        Rearrange = 0x04,
        ShareOut = 0x08,
        ShareInSquad = 0x10,
    };

    eInventory() = default;
    explicit eInventory(uint8_t code) : eCommand(code) {}

    int GetKind() const override { return KindInventory; }
    void Write(IO::eStream& stream) const override;
    void Read(IO::eStream& stream) override;
    uint16_t GetMask() const override { return mask; }
    void SetMask(uint16_t to) override { mask = to; }

    void SetSource(const Inventory::eLocation& to);
    void SetTarget(const Inventory::eLocation& to);

    uint16_t mask = 0;
    Inventory::eLocation source;
    Inventory::eLocation target;
    // Set by Read when a location's bytes are short or malformed.
    bool malformed = false;
};

// The inventory table, codes 1 to 4.
const eCommandHandler* InventoryHandlers();

// The sharing out, open to tests: the classes an item kind falls in.
enum eShareClass : int {
    ShareNone = 0,
    ShareBandage,
    ShareMissile,
    ShareGunAmmo,
    ShareMine,
    ShareHandWeapon,
    ShareFortification,
};
eShareClass ClassifyForSharing(const eStuff& stuff);

// One receiver of a sharing out and what its box holds (with what it was
// given so far).
struct eShareRow
{
    struct eHeld
    {
        eStuff* stuff = nullptr;
        int32_t amount = 0;
    };
    eGameEntity* receiver = nullptr;
    std::vector<eHeld> items;
    bool gotWeapon = false;
    int32_t score = 0;
};
// The portions a stack of the total is shared out in: the kind's block
// each, the last one taking the rest; a block below 1 gives the whole stack.
std::vector<int32_t> SplitIntoPortions(int32_t total, int32_t block);
// The rows for a sharing out from the source's entity to the target's:
// empty unless asked for among the squad, the target is in a squad and the
// source is no actor of it.
std::vector<eShareRow> BuildShareRows(eGameEntity* from, eGameEntity* to, bool inSquad);
// The rows that may take the portion, best first (ties in table order),
// each row's score set.
std::vector<eShareRow*> RankForPortion(std::vector<eShareRow>& rows, const eStuff& portion);

} // namespace Interface
