// The human and brain side of boarding: the state-machine handler's flag
// set when a human leaves through a door, whether a human swims, and the
// brain's control bits and events a walk's end hands over, installed into
// the boarder's services by the human module's registration.
#pragma once

namespace Human {

void InstallBoardingServices();
void RemoveBoardingServices();

} // namespace Human
