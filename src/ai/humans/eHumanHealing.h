// Healing a soldier by percentage points of his maximum health. Main thread.
#pragma once

class eHuman;

namespace Human {

// Raises the soldier's health by at most that many points (percent of the
// maximum), never above the maximum; answers the points added (0 without
// vitality or when already full).
float Heal(eHuman& human, float points);

} // namespace Human
