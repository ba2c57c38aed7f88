// Throwing a soldier through the air: the trajectory check a throw asks
// first and the physical flight that follows.
//
// PredictThrow traces the ballistic arc from 10 world units above the
// human with an adaptive time step starting at 20 ms, against the ground
// and the water and the volumes of other entities (through the body
// simulators' segment trace; without one, the ground is the human's own
// height). A flight that meets an entity before it lands is no free flight;
// up to 20 tries are made, each after the first perturbing the speed and
// heading with draws of the current generator (no tags). The answer is the
// flight time of the first free try in milliseconds with the velocity it
// used, 0 when none was free.
//
// StartThrowSimulation launches a human whose simulation was started: the
// hit reaction (message 34 with 1), the death decision and the current
// damage cause kept in the human, the velocity to its body simulator and
// the "throwoff" state requested. A human without simulator is the fatal
// "Invalid human state for simulation: %1%". Main thread only.
#pragma once

#include "core/eVector.h"

class eHuman;

namespace Human {

constexpr float kGravity = 0.0001962f;

float PredictThrow(eHuman& human, const Vector3& velocity, Vector3& used);
void StartThrowSimulation(eHuman& human, const Vector3& velocity, bool dies);

} // namespace Human
