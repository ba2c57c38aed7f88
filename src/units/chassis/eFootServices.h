// What the foot chassis asks of the human module above it: the soldier's
// "Speed" ability factor, which scales his movement records' speeds and
// turn rates. Installed by the human module; without it the factor is 1.
// Main thread.
#pragma once

class eActor;

namespace Actor {

struct eFootServices
{
    // The factor of the human's "Speed" ability, 1 without one.
    float (*speedFactor)(const eActor& actor) = nullptr;
};
eFootServices& FootServices();

} // namespace Actor
