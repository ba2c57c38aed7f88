// Pather types and obstacle kinds, and the agent path planning sees a unit
// as.
//
// The pather types are the "Profile" blocks of "/set/pather.set", indexed in
// file order (the index is the type id byte, 255 none); the obstacle kinds
// are the children of the configuration node "obstacles", each with one cost
// per pather type. Both tables are rebuilt at every scene initialisation,
// types first (a kind holds a cost per type). An agent is a plain value made
// fresh for each planning request: its profile pointer lives only until the
// next reload. A type id that names no profile (255, or past an empty
// table) reads the built-in default profile, never past the table.
// Main thread only.
#pragma once

#include "core/eVector.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;

namespace Pather {

// Costs at or above this are impassable everywhere in path planning.
inline constexpr float kImpassable = 100000.0f;
inline constexpr uint8_t kNoType = 255;
inline constexpr uint8_t kNoObstacle = 255;
inline constexpr const char* kProfilesFile = "/set/pather.set";

enum eProfileFlag : uint32_t {
    ProfileNetwork = 1,
    ProfileLinearPath = 2,
    ProfileHuman = 4,
    ProfileBattleCrusher = 8,
    ProfileSkipImpregnable = 16,
};

struct eProfile
{
    eProfile();

    std::string name;
    float radius = 30.0f;
    // Per height class and terrain class; negative is impassable.
    float heightCost[15];
    float terrainCost[16];
    uint8_t terrainAllowed[16];
    uint32_t flags = 0;
    int32_t priority = 0;
};

enum eObstacleFlag : uint32_t {
    ObstacleDamage = 1,
    ObstacleHuman = 2,
    ObstacleCrushInBattle = 4,
    ObstacleSkipImpregnable = 8,
};

struct eObstacle
{
    std::string name;
    uint32_t flags = 0;
    std::vector<float> cost;

    // Impassable for a type the kind holds no cost for.
    float CostFor(uint8_t type) const { return type < cost.size() ? cost[type] : kImpassable; }
};

void LoadProfiles();
void LoadObstacles();
// Both tables empty (scene teardown and tests).
void ResetTables();

unsigned GetProfileCount();
// The default profile for an id past the table.
const eProfile* GetProfile(uint8_t type);
uint8_t FindProfile(const std::string& name);
unsigned GetObstacleCount();
// Null for an index past the table.
const eObstacle* GetObstacle(uint8_t index);
uint8_t FindObstacle(const std::string& name);

// The pather keyword list ("Profile" 134 to "Radius" 143).
void RegisterTypesModule();
void ReleaseTypesModule();

enum eAgentFlag : uint32_t {
    StrictTerrain = 1,
    IgnoreDamaging = 2,
    AvoidHumans = 4,
    UseNetwork = 8,
    CrushInBattle = 16,
    SkipImpregnable = 32,
};

struct eAgent
{
    eAgent();

    // No actor; flag bits 0-4 cleared, bit 5 from the profile.
    void SetType(uint8_t type);
    // The actor's type, then the actor's brain: mode 0 gives StrictTerrain,
    // in battle with a BattleCrusher profile CrushInBattle.
    void SetEntity(eActor* actor);
    // Into the map box that applies to the agent; true when it moved.
    bool ClampToPatherBounds(Vector2& point) const;
    bool MustRespectPatherBounds() const;
    bool Has(uint32_t flag) const { return (flags & flag) != 0; }

    eActor* entity = nullptr;
    uint8_t type = 0;
    const eProfile* profile = nullptr;
    uint32_t flags = 0;
};

// Whether the actor's chassis ignores the pather boxes ("IgnorePatherBounds").
bool IgnoresPatherBounds(const eActor& actor);
// The brain's in-battle state (it has an enemy).
bool IsInBattle(const eActor& actor);

} // namespace Pather
