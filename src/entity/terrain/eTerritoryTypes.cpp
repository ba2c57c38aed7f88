/*
 * Keeps the registries of terrain_pp types, terrain_fx types and land textures, and answers which
 * types lie at a point. LoadTerrainTypes seeds the built-in names, reads the two data files and
 * then numbers the code tables, which translate the numeric codes of older heightmaps into current
 * types. A type pair travels as 16 bits, terrain_pp in the low byte and terrain_fx in the high
 * byte. Point queries combine the heightmap cell with the territory's water level and the console
 * thresholds.
 */
#include "entity/terrain/eTerritoryTypes.h"

#include "core/eConsoleVar.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLReader.h"
#include "entity/terrain/eHeightmap.h"
#include "entity/terrain/eTerritory.h"
#include "io/eRepository.h"

#include <algorithm>
#include <iterator>

namespace Scene {

Core::eConsoleVarInt g_airAltitude("g_airAltitude", 20, "height over the ground from which a thing is in the air");
Core::eConsoleVarInt g_shallowWaterDepth("g_shallowWaterDepth", 14, "deepest shallow water");
// Must stay above g_shallowWaterDepth: GetWaterTypesForHeight tests this depth first, so with a
// smaller value no depth would give the middle type.
Core::eConsoleVarInt g_mediumWaterDepth("g_mediumWaterDepth", 100, "deepest water that is not deep water");
Core::eConsoleVarInt g_underWaterAltitude("g_underWaterAltitude", 10, "depth from which a thing is under water");

namespace {

struct ePP
{
    int number;
    eTag name;
};

std::vector<ePP> g_pp;
// A record's number equals its index here, since a new one takes the current size as its number.
std::vector<TerrainFx> g_fx;
std::vector<eLandTexture> g_textures;
// Before the first load the code tables know the built-in names' numbers.
bool g_tablesNumbered = false;

// The position in the list is the number, so reordering changes what stored numbers mean;
// shallow_water, water and deep_water are 3, 4 and 5, the range taken as water.
const char* const kPPNames[] = {"undef", "ground", "no_pass", "shallow_water", "water", "deep_water", "swamp", "road"};
const char* const kFxNames[] = {"undef", "ground", "air", "underwater", "shallow_water",
                                "water", "deep_water", "bridge", "bridge_wood"};

// A code table row: the names and the numbers they were last given.
struct eCodeRow
{
    int code;
    // Null in g_v1fx, as fx is null in g_v1pp: those tables translate one half each.
    const char* pp;
    const char* fx;
    int ppNumber = 0, fxNumber = 0;
};

// One code gives both types here: with the built-in numbers, 13 means swamp (6) for terrain_pp and
// shallow_water (4) for terrain_fx.
eCodeRow g_legacy[] = {
    {0, "undef", "undef"},
    {1, "ground", "ground"},
    {3, "swamp", "swamp"},
    {4, "ground", "rock"},
    {5, "ground", "sand"},
    {6, "ground", "road"},
    {7, "ground", "bridge"},
    {8, "ground", "grass"},
    {10, "ground", "shallow_water"},
    {11, "ground", "mud"},
    {12, "ground", "country_road"},
    {13, "swamp", "shallow_water"},
    {14, "ground", "puddle"},
    {18, "ground", "snow"},
    {19, "ground", "ice"},
    {128, "shallow_water", "shallow_water"},
    {129, "water", "water"},
    {130, "deep_water", "deep_water"},
    {193, "undef", "air"},
    {194, "undef", "underwater"},
};

eCodeRow g_v1pp[] = {
    {0, "undef", nullptr},  {1, "ground", nullptr},  {2, "ground", nullptr},         {3, "ground", nullptr},
    {4, "ground", nullptr}, {5, "ground", nullptr},  {6, "swamp", nullptr},          {7, "ground", nullptr},
    {8, "no_pass", nullptr}, {13, "shallow_water", nullptr}, {14, "water", nullptr}, {15, "deep_water", nullptr},
};

eCodeRow g_v1fx[] = {
    {0, nullptr, "undef"},         {1, nullptr, "ground"},      {2, nullptr, "road"},       {3, nullptr, "country_road"},
    {4, nullptr, "rock"},          {5, nullptr, "ice"},         {6, nullptr, "swamp"},      {7, nullptr, "sand"},
    {8, nullptr, "ground"},        {13, nullptr, "shallow_water"}, {14, nullptr, "water"}, {15, nullptr, "deep_water"},
    {16, nullptr, "underwater"},   {17, nullptr, "air"},        {20, nullptr, "puddle"},    {21, nullptr, "mud"},
    {22, nullptr, "bridge"},       {23, nullptr, "snow"},       {25, nullptr, "grass"},
};

// Ignores case for the letters A to Z; other bytes must match exactly.
bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

void ResetRegistries()
{
    g_pp.clear();
    g_fx.clear();
    g_textures.clear();
    for (int i = 0; i < int(std::size(kPPNames)); ++i)
        g_pp.push_back({i, eTag(kPPNames[i])});
    for (int i = 0; i < int(std::size(kFxNames)); ++i) {
        TerrainFx fx;
        fx.number = i;
        fx.name = eTag(kFxNames[i]);
        g_fx.push_back(fx);
    }
}

// The pointer goes into g_fx and holds only until the vector grows or is cleared.
TerrainFx* FindFxRecord(const std::string& name)
{
    for (TerrainFx& fx : g_fx)
        if (SameName(fx.name.Str(), name))
            return &fx;
    return nullptr;
}

const eTag& EmptyTag()
{
    static const eTag empty;
    return empty;
}

const TerrainFx* FxByNumber(int number)
{
    for (const TerrainFx& fx : g_fx)
        if (fx.number == number)
            return &fx;
    return nullptr;
}

} // namespace

void ReadTerrainsFile(const std::string& path)
{
    if (g_pp.empty())
        ResetRegistries();
    eSDLReader reader(path, "terrains");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const std::string name = reader.ReadString();
        // A name already known, built in or read earlier, is reopened: its blocks overwrite the
        // fields they name and leave the rest.
        TerrainFx* fx = FindFxRecord(name);
        if (!fx) {
            if (int(g_fx.size()) >= kMaxFxTypes)
                reader.RaiseError(__FILE__, __LINE__,
                                  (Core::format("terrain_fx type \"%1%\" is one too many: a cell holds %2% types") %
                                   name % kMaxFxTypes)
                                      .str());
            TerrainFx added;
            // The built-in types hold 0 to 8, so the first new name gets 9.
            added.number = int32_t(g_fx.size());
            added.name = eTag(name);
            g_fx.push_back(added);
            fx = &g_fx.back();
        }
        while (reader.Peek(SDL::kBlockStart)) {
            reader.ReadBlockStart();
            const std::string word = reader.ReadIdentifier(true);
            if (word == "effect") {
                fx->effect = eTag(reader.ReadString());
            } else if (word == "physics") {
                fx->physics = eTag(reader.ReadString());
            } else if (word == "pp") {
                // Cleared first so that a repeated block replaces the earlier list.
                fx->pp.Clear();
                fx->pp.Parse(reader.ReadString(), ' ');
            } else {
                reader.RaiseError(__FILE__, __LINE__, (Core::format("Unexpected block \"%s\"") % word).str());
            }
            reader.ReadBlockEnd();
        }
        reader.ReadBlockEnd();
    }
}

void ReadTexturesFile(const std::string& path)
{
    if (g_pp.empty())
        ResetRegistries();
    eSDLReader reader(path, "textures");
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        eLandTexture texture;
        texture.texture = reader.ReadString();
        const std::string pp = reader.ReadString();
        const std::string fx = reader.ReadString();
        // Both names must already be registered, so the terrains file has to be read before this
        // one.
        const int ppNumber = FindPP(pp), fxNumber = FindFx(fx);
        if (ppNumber < 0)
            reader.RaiseError(__FILE__, __LINE__, (Core::format("Undefined terrain PP type - %s") % pp).str());
        if (fxNumber < 0)
            reader.RaiseError(__FILE__, __LINE__, (Core::format("Undefined terrain FX type - %s") % fx).str());
        texture.pp = uint8_t(ppNumber);
        texture.fx = uint8_t(fxNumber);
        g_textures.push_back(texture);
        reader.ReadBlockEnd();
    }
}

void ResolveCodeTables(const std::string& source)
{
    // A name the registries lack is a fatal error, since its row would have no number to translate
    // the code to.
    auto resolve = [&source](const char* name, bool pp) {
        const int number = pp ? FindPP(name) : FindFx(name);
        if (number < 0)
            Core::RaiseFatalErrorFormat(__FILE__, __LINE__,
                                        Core::format("%1%: terrain_%2% type \"%3%\" of the older heightmap codes is "
                                                     "not defined") %
                                            source % (pp ? "pp" : "fx") % name);
        return number;
    };
    // Set so that NumberBuiltInNames does not later replace these numbers with the built-in ones.
    g_tablesNumbered = true;
    for (eCodeRow& row : g_legacy) {
        row.ppNumber = resolve(row.pp, true);
        row.fxNumber = resolve(row.fx, false);
    }
    // Only the name this table fills is resolved; the other is null, and a std::string cannot be
    // made from null.
    for (eCodeRow& row : g_v1pp)
        row.ppNumber = resolve(row.pp, true);
    for (eCodeRow& row : g_v1fx)
        row.fxNumber = resolve(row.fx, false);
}

void LoadTerrainTypes()
{
    // The order matters: textures refer to types by name, and the code tables need names such as
    // rock and sand that are not built in.
    ResetRegistries();
    ReadTerrainsFile(kTerrainsFile);
    ReadTexturesFile(kLandTexturesFile);
    ResolveCodeTables(kTerrainsFile);
}

void LoadBuiltInTerrainTypes()
{
    // The code tables are left alone: they keep the numbers of an earlier load, or get built-in
    // ones at first use.
    ResetRegistries();
}

void ClearTerrainTypes()
{
    // From here name look-ups find nothing and the getters return the empty tag, but the code
    // tables keep their numbers.
    g_pp.clear();
    g_fx.clear();
    g_textures.clear();
}

int FindPP(const std::string& name)
{
    for (const ePP& pp : g_pp)
        if (SameName(pp.name.Str(), name))
            return pp.number;
    return -1;
}

int FindFx(const std::string& name)
{
    const TerrainFx* fx = FindFxRecord(name);
    return fx ? fx->number : -1;
}

int GetPPByName(const std::string& name)
{
    const int number = FindPP(name);
    if (number >= 0)
        return number;
    // An unknown name is logged and then treated as undef, number 0.
    Core::LogWarning(__FILE__, __LINE__, Core::format("unknown terrain_pp type - %1%") % name);
    return 0;
}

int GetFxByName(const std::string& name)
{
    const int number = FindFx(name);
    if (number >= 0)
        return number;
    Core::LogWarning(__FILE__, __LINE__, Core::format("unknown terrain_fx type - %1%") % name);
    return 0;
}

uint16_t GetTypesByNames(const std::string& pp, const std::string& fx)
{
    const int p = FindPP(pp), f = FindFx(fx);
    // Unknown names become ground (1) without a warning: an unknown terrain_pp with terrain_fx
    // water gives (1, 5) under the built-in numbers.
    return PackTypes(p < 0 ? 1 : p, f < 0 ? 1 : f);
}

const eTag& GetPPName(int number)
{
    for (const ePP& pp : g_pp)
        if (pp.number == number)
            return pp.name;
    return EmptyTag();
}

const eTag& GetFxName(int number)
{
    const TerrainFx* fx = FxByNumber(number);
    return fx ? fx->name : EmptyTag();
}

const eTag& GetFxPhysics(int number)
{
    const TerrainFx* fx = FxByNumber(number);
    return fx ? fx->physics : EmptyTag();
}

const eTag& GetFxEffect(int number)
{
    const TerrainFx* fx = FxByNumber(number);
    return fx ? fx->effect : EmptyTag();
}

const std::vector<TerrainFx>& TerrainFxTypes()
{
    return g_fx;
}

const std::vector<eLandTexture>& LandTextures()
{
    return g_textures;
}

int PPTypeCount()
{
    return int(g_pp.size());
}

namespace {

void NumberBuiltInNames()
{
    // Each code look-up calls this, but it works only once, and not at all after ResolveCodeTables
    // has numbered the rows.
    if (g_tablesNumbered)
        return;
    g_tablesNumbered = true;
    auto builtIn = [](const char* name, const char* const* names, size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (SameName(names[i], name))
                return int(i);
        // Names known only from the data files, such as rock, count as undef until those files are
        // loaded.
        return 0;
    };
    for (eCodeRow& row : g_legacy) {
        row.ppNumber = builtIn(row.pp, kPPNames, std::size(kPPNames));
        row.fxNumber = builtIn(row.fx, kFxNames, std::size(kFxNames));
    }
    for (eCodeRow& row : g_v1pp)
        row.ppNumber = builtIn(row.pp, kPPNames, std::size(kPPNames));
    for (eCodeRow& row : g_v1fx)
        row.fxNumber = builtIn(row.fx, kFxNames, std::size(kFxNames));
}

} // namespace

int V1PPType(int code)
{
    NumberBuiltInNames();
    for (const eCodeRow& row : g_v1pp)
        if (row.code == code)
            return row.ppNumber;
    return 1;
}

int V1FxType(int code)
{
    NumberBuiltInNames();
    for (const eCodeRow& row : g_v1fx)
        if (row.code == code)
            return row.fxNumber;
    return 1;
}

bool LegacyTypes(int code, int& pp, int& fx)
{
    NumberBuiltInNames();
    for (const eCodeRow& row : g_legacy)
        if (row.code == code) {
            pp = row.ppNumber;
            fx = row.fxNumber;
            return true;
        }
    // Unlike the V1 look-ups, which answer ground, an unknown code gives (0, 0) and false; code 0
    // gives the same pair with true.
    pp = fx = 0;
    return false;
}

uint16_t GetTerrainType(const Vector3& point)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    if (!territory || !territory->GetHeightmap().HasLevels())
        return 0;
    const Terrain::eHeightmap& map = territory->GetHeightmap();
    const Point2i cell = map.WorldToCell(point, 0);
    int pp = 0, fx = 0;
    map.GetCellTypes(cell, pp, fx);
    // A water cell whose ground stands above the level is dry and answers 0, undef for both types.
    if (IsWaterPP(pp)) {
        const Terrain::eHeightmap::Level& l = map.GetLevel(0);
        if (l.cells.empty())
            return 0;
        // A point off the grid can give a cell outside it; the nearest edge cell is read instead.
        const int x = std::clamp(cell.x, 0, l.width - 1), y = std::clamp(cell.y, 0, l.height - 1);
        if (float(l.At(x, y).height) > territory->waterLevel)
            return 0;
    }
    return PackTypes(pp, fx);
}

uint16_t GetObjectTerrainType(const Vector3& point)
{
    uint16_t types = GetTerrainType(point);
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    const float water = territory ? territory->waterLevel : 0.0f;
    const int pp = types & 0xFF;
    // Up to 1 unit above the surface still counts as in the water. At level 0, z -5 keeps the
    // cell's types, while z -15, deeper than the default 10, turns terrain_fx to underwater.
    if (IsWaterPP(pp) && water - point.z >= -1.0f) {
        if (water - point.z > float(g_underWaterAltitude.value))
            types = PackTypes(pp, FxUnderwater);
        return types;
    }
    // Height counts from the ground, not the water: over ground at -20 and water at 0, a thing at
    // z 5 is 25 up, past the default 20, and so in the air.
    const float ground = territory ? territory->GetHeight(point.x, point.y) : 0.0f;
    if (point.z - ground > float(g_airAltitude.value))
        types = PackTypes(PPUndef, FxAir);
    return types;
}

uint16_t GetWaterTypesForHeight(float height)
{
    const Terrain::eTerritory* territory = Terrain::GetTerritory();
    const float d = (territory ? territory->waterLevel : 0.0f) - height;
    // Deepest first, each limit belonging to the shallower type. At level 0 with the defaults, -14
    // is shallow, -15 and -100 are water, and -101 is deep.
    if (d > float(g_mediumWaterDepth.value))
        return PackTypes(PPDeepWater, FxDeepWater);
    if (d > float(g_shallowWaterDepth.value))
        return PackTypes(PPWater, FxWater);
    if (d > 0.0f)
        return PackTypes(PPShallowWater, FxShallowWater);
    // At or above the level there is no water; AddLandExtender turns this 0 into ground.
    return 0;
}

void RegisterTerrainTypeVariables()
{
    g_airAltitude.Register();
    g_shallowWaterDepth.Register();
    g_mediumWaterDepth.Register();
    g_underWaterAltitude.Register();
}

} // namespace Scene
