// Function objects of game entities that mission scripts store and run
// later: "AniPlay", "AniStop" (the animation's name) and "Clone". The game
// entity declares the three with DDA::Function and performs them; this file
// only makes the objects known by name. Registered once before the main loop.
#pragma once

#include "data/eDDAFunction.h"

#include <string>

class eFunctionAniPlay : public DDA::eFunction
{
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
}
