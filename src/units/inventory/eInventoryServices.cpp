/*
 * Keeps the single table of inventory callbacks and brings the module's parts up and down. Release
 * undoes registration in exactly the reverse order.
 */
#include "units/inventory/eInventoryServices.h"

#include "entity/eGameEntityServices.h"
#include "units/inventory/eInventoryBox.h"
#include "units/inventory/eInventoryHolder.h"
#include "units/inventory/eInventoryLocation.h"
#include "units/inventory/eInventoryManager.h"
#include "units/inventory/eInventoryOperation.h"
#include "units/extenders/eStuffExtender.h"

namespace Inventory {

eInventoryServices& InventoryServices()
{
    static eInventoryServices services;
    return services;
}

// Assigns over the same object, so references already handed out stay valid and see every entry
// null again.
void ResetInventoryServices() { InventoryServices() = eInventoryServices(); }

namespace {

// What an entity carries weighs what its box holds.
float BoxMass(const eGameEntity& entity)
{
    const eBox* box = GetBox(&entity);
    return box ? box->TotalMass() : 0.0f;
}

} // namespace

void RegisterInventoryModule()
{
    RegisterHolderModule();
    RegisterBoxModule();
    RegisterManagerModule();
    RegisterOperations();
    Entity::RegisterStuffExtender();
    Entity::GameEntityServices().inventoryMass = &BoxMass;
}

void ReleaseInventoryModule()
{
    // Unhooked first, so no mass query comes through this entry to a box while the parts below are
    // being released.
    Entity::GameEntityServices().inventoryMass = nullptr;
    Entity::ReleaseStuffExtender();
    ReleaseOperations();
    ReleaseManagerModule();
    ReleaseBoxModule();
    ReleaseHolderModule();
}

} // namespace Inventory
