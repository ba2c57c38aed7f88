/*
 * Works out an item's aim mode afresh from its kind on each query; the other checks and the switch
 * rest on that answer, so nothing about the mode is cached here.
 */
#include "units/inventory/eItemUseExtender.h"

#include "entity/eGameEntity.h"
#include "units/inventory/eInventoryItem.h"
#include "units/inventory/eStuff.h"
#include "units/inventory/eStuffParts.h"

namespace Inventory {

bool ItemUseExtender::GetAimMode(eAimMode& out) const
{
    const eStuff* stuff = m_item.GetStuff();
    const Stuff::eSpecial* special = stuff ? stuff->special.Get() : nullptr;
    if (!special || special->mode == Stuff::eSpecial::ModeNone)
        return false;
    out.type = special->mode;
    out.duration = special->prepareTime;
    out.cursor = special->GetCursor();
    return true;
}

bool ItemUseExtender::IsActive() const
{
    eAimMode mode;
    return GetAimMode(mode);
}

bool ItemUseExtender::AllowsFire() const
{
    eAimMode mode;
    // An item of type 2 is active yet gives false here; m_on is not consulted.
    return GetAimMode(mode) && mode.type == Stuff::eSpecial::ModeAim;
}

eGameEntity* ItemUseExtender::GetUser() const
{
    return m_user.Get();
}

void ItemUseExtender::SetUser(eGameEntity* user)
{
    m_user = user;
}

void ItemUseExtender::Switch(bool on)
{
    // Asking for on without an aim mode stores false, even if it was on before.
    m_on = on && IsActive();
}

} // namespace Inventory
