// What items, holders, boxes and locations reach of the parts of the game
// that are not built yet: the inventory manager that owns an entity's box,
// holders and operation queue; the stuff extender of an entity that is an
// item lying in the world; the weapon places a weapon item goes to; the
// soldier's remembered hand item and the order that puts on a skin.
//
// Each entry is installed by its owner at start-up; an entry not installed
// gives the neutral answer written beside it (an entity without inventory,
// without a stuff extender, a weaponry without places). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class eGameEntity;
class eOrder;
class eStuff;
class eTag;
struct Vector3;

namespace Inventory {

class eBox;
class eHolder;
class eItem;
class eLocation;
class eParams;

struct eInventoryServices
{
    // ---- the inventory manager of an entity
    // The entity's grid box. None
    eBox* (*box)(const eGameEntity& entity) = nullptr;
    // The entity's holders in their block order. None
    const std::vector<eHolder*>* (*holders)(const eGameEntity& entity) = nullptr;
    // Creates the registered operation by name and queues it on the actor's
    // manager; its id. -1 (no such operation, no manager)
    int (*submit)(const char* name, eGameEntity& actor, const eLocation& from, const eLocation& to,
                  eParams* parameters) = nullptr;
    // The manager still holds the operation of that id. False
    bool (*isQueued)(const eGameEntity& entity, int id) = nullptr;
    // Finishes and removes the operation of that id. Nothing
    void (*cancel)(eGameEntity& entity, int id) = nullptr;

    // ---- the stuff extender of an item lying in the world
    // Its item. None
    eItem* (*entityItem)(const eGameEntity& entity) = nullptr;
    // Forgets its item without deleting it. Nothing
    void (*forgetEntityItem)(eGameEntity& entity) = nullptr;
    // Takes the item in place of its own, which it deletes; false when the
    // entity has no stuff extender holding an item. False
    bool (*adoptEntityItem)(eGameEntity& entity, eItem& item) = nullptr;
    // Sets the item off where it lies (once: not when its entity is going). Nothing
    void (*detonate)(eGameEntity& entity, const Vector3& direction) = nullptr;

    // ---- the weapon place of a weaponry, by the place's name (the hand
    // place is the owner's first)
    // The item the place's weapon uses. None
    eItem* (*placeItem)(eGameEntity& owner, const eTag& place) = nullptr;
    // Installs the item as the place's weapon (use) or removes it. Nothing
    void (*setPlaceItem)(eGameEntity& owner, const eTag& place, eItem& item, bool use) = nullptr;
    // Shows or hides the place's weapon item. Nothing
    void (*showPlaceItem)(eGameEntity& owner, const eTag& place, eItem& item, bool show) = nullptr;

    // ---- the soldier
    // The slot of the human's remembered hand item kind. None (not a human)
    eStuff** (*rememberedHandStuff)(eGameEntity& entity) = nullptr;
    // A new order to put on the skin at the location. None
    eOrder* (*putOnOrder)(const eLocation& from) = nullptr;
};
eInventoryServices& InventoryServices();
void ResetInventoryServices();

// The keyword lists of holders and boxes, the box's console variables, the
// inventory manager, the operation catalogue and the stuff extender, and
// their release.
void RegisterInventoryModule();
void ReleaseInventoryModule();

} // namespace Inventory
