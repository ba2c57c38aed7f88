#include "units/eInventoryServices.h"

#include "units/eInventoryBox.h"
#include "units/eInventoryHolder.h"

namespace Inventory {

eInventoryServices& InventoryServices()
{
    static eInventoryServices services;
    return services;
}

void ResetInventoryServices() { InventoryServices() = eInventoryServices(); }

void RegisterInventoryModule()
{
    RegisterHolderModule();
    RegisterBoxModule();
}

void ReleaseInventoryModule()
{
    ReleaseBoxModule();
    ReleaseHolderModule();
}

} // namespace Inventory
