// Function objects of game entities that mission scripts store and run
// later: "AniPlay" (an animation's name, a speed and an optional bone),
// "AniStop" (the animation's name) and "Clone". The game entity declares the
// three with DDA::Function and performs them on its skeleton through the
// Perform functions here; this file makes the objects known by name.
// Registered once before the main loop. Main thread.
#pragma once

#include "core/eTag.h"
#include "data/eDDAFunction.h"

#include <string>

class eBone;

class eFunctionAniPlay : public DDA::eFunction
{
public:
    std::string name;
    float speed = 1.0f;
    eTag boneName;
};

class eFunctionAniStop : public DDA::eFunction
{
public:
    std::string name;
};

class eFunctionClone : public DDA::eFunction
{
};

namespace Entity {

void RegisterGameEntityFunctions();

// Starts the animation on the skeleton's animation system, or, with a bone
// name, on the system of the first bone of that name (depth first from the
// root); nothing when the skeleton has no such bone.
void PerformAniPlay(const eFunctionAniPlay& function, eBone& skeleton);
// Stops the animation on the skeleton's animation system.
void PerformAniStop(const eFunctionAniStop& function, eBone& skeleton);

} // namespace Entity
