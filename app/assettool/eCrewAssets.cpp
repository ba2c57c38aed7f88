// The demo truck's crew places: the cab's driver and commander, one group,
// with the crew managed, so the driver's seat is manned first from the cab;
// the truck's cab visor sees while one of them sits there.
#include "eAssetTool.h"

namespace AssetTool {

std::string TruckPlacer()
{
    return "  {Placer {Crew}\n"
           "    {Place \"driver\" {Group \"cab\"} {Visor \"cab\"}}\n"
           "    {Place \"commander\" {Group \"cab\"} {Visor \"cab\"}}}\n";
}

std::string TruckPassengerPlaces()
{
    return "  {Placer {Place \"seat1\" {Group \"cab\"}} {Place \"seat2\" {Group \"cab\"}}}\n";
}

} // namespace AssetTool
