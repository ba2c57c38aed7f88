// Difficulty levels: named sets of factors that scale what units do and
// suffer, one block each for the units that stand to the local player as
// neutrals (relation 0), enemies (1) and allies (2).
//
// Levels are ".dl" files (signature "difficulty"): the game's own under
// "/set/difficulty" and those a map brings in its folder, all read anew by
// every scene load (LoadAll) into a registry by file name without its
// extension. A level may start from a base level named first in its file;
// a base not loaded yet is read from "/set/difficulty/" (".dl" added when
// the name has no extension) before it, and a chain of bases that comes back
// to a level still being read is a fatal error naming the files. The
// manager's current level is looked up at every query; an unknown name
// gives every factor 1.0. Main thread.
#pragma once

#include "core/eTag.h"
#include "entity/interaction/eTableFunction.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class eActor;

namespace Scene::Difficulty {

constexpr int kFactorCount = 24;
constexpr int kFactorHealth = 1;
constexpr int kFactorBurst = 5;
constexpr int kFactorVehicleBurst = 6;
constexpr int kFactorHealthIncrease = 9;
constexpr int kFirstCurveFactor = 15;
constexpr int kLastCurveFactor = 18;

// The factor number of a name, -1 for none.
int FactorByName(const std::string& name);
const char* FactorName(int number);

struct eFactors
{
    std::array<float, kFactorCount> factors;
    // The cover efficiency by distance in metres, points in file order.
    eTableFunction coverEfficiency;

    eFactors() { factors.fill(1.0f); }
};

struct eLevel
{
    std::array<eFactors, 3> blocks;
};

void LoadAll();
// Reads one level file and registers it under its file name.
void LoadLevel(const std::string& path);
const eLevel* FindLevel(const eTag& name);
void Clear();

// The block that applies to the unit under the manager's current level.
const eFactors& GetFactors(const eActor* unit, int number);
void Scale(int number, const eActor* unit, float& value);
float Scaled(int number, const eActor* unit, float value);
// For the cover and crawl factors with cover efficiency points, the factor
// eased by the table at the distance (world units): c (f - 1) + 1.
void ScaleWithCurve(int number, const eActor* unit, float distance, float& value);
// An empty entry, then every registered level's name.
void ListNames(std::vector<std::string>& names);

// The actor's value-adjusting hook.
void InstallActorFactors();
void RemoveActorFactors();

} // namespace Scene::Difficulty
