// The use of a held item whose kind defines an aim mode: its special
// description's mode (1 "Aim" for a scope or binoculars, 2 "Detonate" for a
// grenade held ready), how long the aim takes (its preparation time) and the
// cursor shown meanwhile. The player's direct control switches it on while
// the soldier aims with the item and may name him its user; a kind of type 1
// lets him fire while it is on. The switch and the user last while the item
// is held; nothing of the world reads them yet, so saves do not carry them.
// Main thread, inside quants.
#pragma once

#include "core/eSoftLink.h"

#include <cstdint>

class eGameEntity;
class eSprite;

namespace Inventory {

class eItem;

class ItemUseExtender
{
public:
    struct eAimMode
    {
        int32_t type = 0;
        float duration = 0.0f; // seconds
        eSprite* cursor = nullptr;
    };

    explicit ItemUseExtender(const eItem& item) : m_item(item) {}
    ItemUseExtender(const ItemUseExtender&) = delete;
    ItemUseExtender& operator=(const ItemUseExtender&) = delete;

    // The item's kind defines an aim mode.
    bool IsActive() const;
    // The kind's aim mode; false (out untouched) when it defines none.
    bool GetAimMode(eAimMode& out) const;
    // Firing while it is on: only an aim of type 1.
    bool AllowsFire() const;
    bool IsOn() const { return m_on; }
    // Only an active extender switches on.
    void Switch(bool on);
    eGameEntity* GetUser() const;
    void SetUser(eGameEntity* user);

private:
    const eItem& m_item;
    SoftLink<eGameEntity> m_user;
    bool m_on = false;
};

} // namespace Inventory
