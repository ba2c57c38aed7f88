// Where an item is: the least of the inventory's locations that the
// interface's drag and drop needs until items, boxes and holders land here.
//
// A location names nothing, a cell of a box or an item, with an amount (a
// stored negative amount counts as 1). What lies at a box cell, an item's
// kind and the count it holds come from ItemServices(), which the inventory
// fills once it exists; a hook left null answers neutrally: no item at any
// cell, no kind, a count of 0. Items, boxes and holders stay opaque here; a
// location refers to them and owns nothing. Main thread only.
#pragma once

#include <cstdint>

class eSprite;
class eStuff;

namespace Inventory {

class eItem;
class eBox;
class eHolder;

// A cell of a box grid; {-1, -1} is no cell.
struct eCell
{
    int8_t x = -1;
    int8_t y = -1;
    bool operator==(const eCell&) const = default;
};

class eLocation
{
public:
    enum eKind : int { KindNone = 0, KindEntity, KindBox, KindHolder, KindItem };

    // The empty location.
    eLocation() = default;
    // An item and an amount of it.
    static eLocation AtItem(eItem* item, int32_t amount);
    static eLocation AtBoxCell(eBox* box, eCell cell, int32_t amount);

    // The item at the location, or null.
    eItem* GetItem() const;
    // The item's kind, or null without an item.
    eStuff* GetStuff() const;
    // The stored amount, 1 when it is negative.
    int32_t GetAmount() const { return amount < 0 ? 1 : amount; }

    int kind = KindNone;
    eItem* item = nullptr;
    eHolder* holder = nullptr;
    eBox* box = nullptr;
    eCell cell;
    // -1: unset.
    int32_t amount = -1;
};

struct eItemServices
{
    eItem* (*itemAtCell)(const eBox* box, eCell cell) = nullptr;
    eStuff* (*stuffOf)(const eItem* item) = nullptr;
    // How many units the item holds.
    int32_t (*countOf)(const eItem* item) = nullptr;
};
eItemServices& ItemServices();

// The count the item holds (0 without an item or a hook).
int32_t CountOf(const eItem* item);

} // namespace Inventory

namespace Stuff {

// What eStuff::GetInventoryPicture answers: the item preview pictures
// install the hook; without one there is no picture.
using ePictureHook = eSprite* (*)(eStuff* kind, int type);
void SetInventoryPictureHook(ePictureHook hook);

} // namespace Stuff
