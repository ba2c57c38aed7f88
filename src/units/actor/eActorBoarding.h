// The actor side of boarding: actor ids and players, the manual-control
// lock, state-machine requests, the chassis's walk-in query and the
// inventory operations a walk asks for, installed into the boarder's
// services by the actor module's registration.
#pragma once

namespace Actor {

void InstallBoardingServices();
void RemoveBoardingServices();

} // namespace Actor
