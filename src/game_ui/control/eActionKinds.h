// Makers of the built-in kinds whose behaviour lives beside the framework:
// each answers a new kind for the names it knows, else null.
#pragma once

namespace Interface::Action {

class eGeneric;

eGeneric* CreateFightAction(const char* name);
eGeneric* CreateCoverAction(const char* name);
eGeneric* CreateVehicleAction(const char* name);
eGeneric* CreateItemAction(const char* name);
eGeneric* CreateMineAction(const char* name);

} // namespace Interface::Action
