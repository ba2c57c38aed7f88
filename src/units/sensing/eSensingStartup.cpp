#include "units/sensing/eSensingStartup.h"

#include "units/sensing/eActorUnmasking.h"
#include "units/sensing/eActorVisor.h"

namespace Visibility {

void RegisterSensingModule()
{
    Actor::Unmask::RegisterKeywords();
    Actor::InstallVisorPlacement();
}

void ReleaseSensingModule()
{
    Actor::RemoveVisorPlacement();
    Actor::Unmask::ReleaseKeywords();
}

} // namespace Visibility
