// First aid: medicine units heal a soldier, one unit 1 % of his maximum
// health, never past the maximum. Main thread, inside quants.
#pragma once

#include <cstdint>

class eGameEntity;

namespace Human {

// Heals by up to the offered units and tells the patient's extenders
// (event 13); the units used (a fraction for the last), 0 for a patient
// without vitality.
float Treat(eGameEntity& patient, float units);

} // namespace Human
