// Terrain types: the two types every ground cell carries and the queries of
// them at a point.
//
// terrain_pp is a fixed set of eight (0 undef, 1 ground, 2 no_pass, 3
// shallow_water, 4 water, 5 deep_water, 6 swamp, 7 road; 3 to 5 are water);
// terrain_fx is open: nine built-in types, then every further name of
// "/set/interaction_terrain/terrains.set" in order of first appearance, at
// most 128 in all (a cell holds 7 bits). Each terrain_fx type has an effect
// name and a physics name. "/set/interaction_terrain/textures.set" maps land
// textures to type pairs. The code tables of older heightmap blocks (version
// 0 legacy codes, version 1 codes) name their types and are given numbers at
// the end of every load; a name they use that the terrains file does not
// define, an unknown sub-block, an undefined name in the textures file and a
// 129th type are fatal data errors naming the file. LoadTerrainTypes and
// ClearTerrainTypes run with the interaction data: at start-up and with each
// scene's creation and destruction. Process-wide; main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Core {
template <class T> class eConsoleVarOf;
}

namespace Scene {

enum eTerrainPP : int {
    PPUndef = 0,
    PPGround = 1,
    PPNoPass = 2,
    PPShallowWater = 3,
    PPWater = 4,
    PPDeepWater = 5,
    PPSwamp = 6,
    PPRoad = 7,
};
enum eTerrainFxBuiltIn : int {
    FxUndef = 0,
    FxGround = 1,
    FxAir = 2,
    FxUnderwater = 3,
    FxShallowWater = 4,
    FxWater = 5,
    FxDeepWater = 6,
    FxBridge = 7,
    FxBridgeWood = 8,
};
constexpr int kMaxFxTypes = 128;
inline bool IsWaterPP(int pp) { return pp >= PPShallowWater && pp <= PPDeepWater; }

// A type pair as one word: terrain_pp in the low byte, terrain_fx in the high byte.
inline uint16_t PackTypes(int pp, int fx) { return uint16_t((pp & 0xFF) | (fx & 0xFF) << 8); }

struct TerrainFx
{
    int32_t number = 0;
    eTag name;
    eTag physics;
    eTag effect;
    eTags pp; // the terrain_pp names the entry is meant for, as written
};

struct eLandTexture
{
    std::string texture;
    uint8_t pp = 0;
    uint8_t fx = 0;
};

void LoadTerrainTypes();
void ClearTerrainTypes();
// Only the built-in types, no file (tests and tools).
void LoadBuiltInTerrainTypes();
// Reading only the terrains file or the textures file into the registries as they are (tests).
void ReadTerrainsFile(const std::string& path);
void ReadTexturesFile(const std::string& path);
// Numbers for the code tables' names; fatal for one not registered, naming the file.
void ResolveCodeTables(const std::string& source);

// 0 with the warning "unknown terrain_pp type - %1%" (or terrain_fx) for an unknown name.
int GetPPByName(const std::string& name);
int GetFxByName(const std::string& name);
// Without a warning: -1 for an unknown name.
int FindPP(const std::string& name);
int FindFx(const std::string& name);
// Both numbers, each 1 (ground) for an unknown name; no warning.
uint16_t GetTypesByNames(const std::string& pp, const std::string& fx);
// The empty tag for a number not registered.
const eTag& GetPPName(int number);
const eTag& GetFxName(int number);
const eTag& GetFxPhysics(int number);
const eTag& GetFxEffect(int number);
const std::vector<TerrainFx>& TerrainFxTypes();
const std::vector<eLandTexture>& LandTextures();
int PPTypeCount();

// The code tables of older blocks: a version-1 code gives the type, or 1
// when the table has no entry; a version-0 legacy code gives both, or
// false (and (0, 0)) when it is not in the table.
int V1PPType(int code);
int V1FxType(int code);
bool LegacyTypes(int code, int& pp, int& fx);

// (terrain_pp, terrain_fx) at a point of the current territory's grid;
// water whose ground lies above the water level reads (0, 0).
uint16_t GetTerrainType(const Vector3& point);
// The same for something at the point's height: underwater or in the air.
uint16_t GetObjectTerrainType(const Vector3& point);
// The water types a cell at the height gets from the current water level,
// (0, 0) when it is dry.
uint16_t GetWaterTypesForHeight(float height);

// g_airAltitude (20), g_shallowWaterDepth (14), g_mediumWaterDepth (100), g_underWaterAltitude (10).
extern Core::eConsoleVarOf<int> g_airAltitude;
extern Core::eConsoleVarOf<int> g_shallowWaterDepth;
extern Core::eConsoleVarOf<int> g_mediumWaterDepth;
extern Core::eConsoleVarOf<int> g_underWaterAltitude;
void RegisterTerrainTypeVariables();

inline constexpr const char* kTerrainsFile = "/set/interaction_terrain/terrains.set";
inline constexpr const char* kLandTexturesFile = "/set/interaction_terrain/textures.set";

} // namespace Scene
