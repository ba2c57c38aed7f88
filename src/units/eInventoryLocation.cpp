/*
 * Resolves an inventory location to its item, and the item to its kind and count, through hooks
 * kept in one shared table. Each lookup tests its hook first, so a missing one gives null or 0.
 */
#include "units/eInventoryLocation.h"

#include "units/eStuff.h"

namespace Inventory {

namespace {
eItemServices g_services;
}

eItemServices& ItemServices()
{
    return g_services;
}

eLocation eLocation::AtItem(eItem* item, int32_t amount)
{
    eLocation location;
    location.kind = KindItem;
    location.item = item;
    location.amount = amount;
    return location;
}

eLocation eLocation::AtBoxCell(eBox* box, eCell cell, int32_t amount)
{
    eLocation location;
    location.kind = KindBox;
    location.box = box;
    location.cell = cell;
    location.amount = amount;
    return location;
}

eItem* eLocation::GetItem() const
{
    // A direct item wins over a box cell. The kind field is not consulted: the pointers alone
    // decide.
    if (item)
        return item;
    if (box && g_services.itemAtCell)
        return g_services.itemAtCell(box, cell);
    // A location with only a holder set ends here too.
    return nullptr;
}

eStuff* eLocation::GetStuff() const
{
    const eItem* found = GetItem();
    return found && g_services.stuffOf ? g_services.stuffOf(found) : nullptr;
}

int32_t CountOf(const eItem* item)
{
    return item && g_services.countOf ? g_services.countOf(item) : 0;
}

} // namespace Inventory

namespace Stuff {

namespace {
ePictureHook g_pictureHook = nullptr;
} // namespace

void SetInventoryPictureHook(ePictureHook hook)
{
    g_pictureHook = hook;
}

} // namespace Stuff

eSprite* eStuff::GetInventoryPicture(int type)
{
    return Stuff::g_pictureHook ? Stuff::g_pictureHook(this, type) : nullptr;
}
