/*
 * Loads difficulty levels from files into a registry and looks up the factor that scales a given
 * unit's value. LoadAll empties the registry and reads two folders; LoadLevel parses one file,
 * fetches its base through ResolveBase, which may call LoadLevel again, and registers the result
 * last. Queries run through GetFactors, which takes the level from the manager's current
 * difficulty and the block from the unit's relation to the local player. Scaled, ScaleWithCurve
 * and the actor hooks multiply by what it returns. The registry and the list of files being read
 * are shared static state.
 */
#include "scene/battle/eSceneDifficulty.h"

#include "core/eAnsiCase.h"
#include "core/eErrors.h"
#include "core/eFormat.h"
#include "data/eSDLLexer.h"
#include "data/eSDLReader.h"
#include "io/eRepository.h"
#include "io/eResourceName.h"
#include "scene/battle/eSceneManager.h"
#include "scene/eScenePlayers.h"
#include "units/actor/eActor.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace Scene::Difficulty {

namespace {

// Distances come in world units but the cover efficiency points are in metres: 200 units look up
// the table at 10.
constexpr float kUnitsPerMetre = 20.0f;
constexpr const char* kFolder = "/set/difficulty";

// The position is the factor number, so the order must agree with the kFactor constants in the
// header: "burst" stands at 5, "health_increase" at 9. Entries 0 and 4 have no name, so no file
// can set them and they keep 1.0.
const char* const kNames[kFactorCount] = {"",
                                          "health",
                                          "translate_damage",
                                          "accuracy",
                                          "",
                                          "burst",
                                          "vehicle_burst",
                                          "firing_timeout",
                                          "grenade_timeout",
                                          "health_increase",
                                          "mounted_mgun",
                                          "cover_mgun_accuracy",
                                          "cover_mgun_burst",
                                          "cover_mgun_delay",
                                          "ai_damage",
                                          "cover_damage",
                                          "cover_hitchance",
                                          "crawl_damage",
                                          "crawl_hitchance",
                                          "blast_crawl",
                                          "blast_crawl_prepared",
                                          "blast_cover",
                                          "blast_cover_prepared",
                                          "blast_squat"};

// FindLevel and GetFactors hand out pointers and references into this map. Adding levels leaves
// them valid, reading a level again overwrites what they point to, and Clear ends them.
std::map<eTag, eLevel>& Registry()
{
    static std::map<eTag, eLevel> registry;
    return registry;
}

// The levels being read, outermost first, with their files: a base met
// again among them would load for ever.
struct eInProgress
{
    eTag name;
    std::string path;
};
std::vector<eInProgress>& InProgress()
{
    static std::vector<eInProgress> list;
    return list;
}

const eFactors& Neutral()
{
    static const eFactors neutral;
    return neutral;
}

// The file name without its last extension: "v1.5.dl" is "v1.5".
eTag LevelName(const std::string& path)
{
    return eTag(IO::SplitPath(IO::SplitPath(path, IO::SPLIT_FILE_NAME), IO::SPLIT_WITHOUT_EXTENSION));
}

// Reads one block of a name and its values into the level. A relation of -1 writes blocks 0 to 2,
// while 1 writes block 1 alone.
void ReadEntry(eSDLReader& reader, eLevel& level, int relation)
{
    reader.ReadBlockStart();
    const std::string name = reader.Peek(SDL::kString) ? reader.ReadString() : reader.ReadIdentifier(true);
    const int first = relation < 0 ? 0 : relation;
    const int last = relation < 0 ? 2 : relation;
    // Curve points are added to the table the level already has, so those taken over from a base
    // stay, whereas a plain factor below overwrites the base's value.
    if (name == "cover_efficiency") {
        while (reader.Peek(SDL::kNumber)) {
            const float x = reader.ReadFloat();
            const float y = reader.ReadFloat();
            for (int r = first; r <= last; ++r)
                level.blocks[size_t(r)].coverEfficiency.Add(x, y);
        }
    } else {
        const int number = FactorByName(name);
        // The number becomes an unsigned index below, so -1 must not get past this check.
        if (number < 0)
            reader.RaiseError("eSceneDifficulty", __LINE__, "unexpected token");
        const float value = reader.ReadFloat();
        for (int r = first; r <= last; ++r)
            level.blocks[size_t(r)].factors[size_t(number)] = value;
    }
    reader.ReadBlockEnd();
}

// Gives the block index, -1 for all three blocks and -2 for an unknown word, which is why
// LoadLevel tests for less than -1.
int RelationByWord(const std::string& word)
{
    if (word == "any")
        return -1;
    if (word == "neutral")
        return RelationNeutral;
    if (word == "enemy")
        return RelationEnemy;
    if (word == "ally")
        return RelationAlly;
    return -2;
}

// The base as the level starts from it, loaded first when not registered.
eLevel ResolveBase(const std::string& base, const std::string& path)
{
    // A level's name is its file name without ".dl", dots and all ("v1.5").
    std::string file = base;
    // The extension is compared rather than just looked for: "v1.5" has the extension ".5" and
    // becomes "v1.5.dl", while "hard.DL" stays as it is.
    if (!Core::AnsiEqualNoCase(IO::SplitPath(file, IO::SPLIT_EXTENSION).c_str(), ".dl"))
        file += ".dl";
    const eTag name = LevelName(file);
    // A registered base is taken as it stands, so a map's level may carry the
    // name of the game's level it starts from.
    if (const eLevel* known = FindLevel(name))
        return *known;
    // Reached when the name is not registered. If a.dl starts from b and b.dl from a, the second
    // lookup of a finds it still open, and the message lists a, b and a again.
    for (const eInProgress& open : InProgress())
        if (open.name == name) {
            std::string chain;
            for (const eInProgress& each : InProgress())
                chain += "\"" + each.path + "\" -> ";
            Core::RaiseFatalErrorFormat(
                "eSceneDifficulty", __LINE__,
                Core::format("Difficulty level \"%1%\" is its own base: %2%\"%3%\"") % path % chain % open.path);
        }
    // Bases are read from the game's folder, even when the level naming them lies in a map's
    // folder.
    LoadLevel(std::string(kFolder) + "/" + file);
    const eLevel* loaded = FindLevel(name);
    return loaded ? *loaded : eLevel();
}

// The relation of the local player to the unit's player, as a block index.
int RelationTo(const eActor* unit)
{
    // The result indexes the three blocks, so a relation outside 0 to 2 counts as neutral. A null
    // unit is asked about as a unit of no player.
    const int relation = GetPlayerRelation(GetCurrentPlayer(), unit ? unit->GetPlayer() : kNoPlayer);
    return relation >= RelationNeutral && relation <= RelationAlly ? relation : RelationNeutral;
}

// A number outside the table scales nothing.
float ActorFactor(const eActor& actor, int number)
{
    if (number < 0 || number >= kFactorCount)
        return 1.0f;
    return GetFactors(&actor, number).factors[size_t(number)];
}

// The names are collected and sorted first, so the load order does not hang on the order in which
// the finder reports files.
void LoadMatching(const std::string& folder)
{
    std::vector<std::string> names;
    for (IO::eFileFinder finder(folder, ".dl"); finder.IsFound(); finder.Next())
        names.push_back(finder.GetName());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        LoadLevel(name);
}

} // namespace

int FactorByName(const std::string& name)
{
    // Without this test an empty name would match the unnamed entry 0.
    if (name.empty())
        return -1;
    for (int i = 0; i < kFactorCount; ++i)
        if (name == kNames[i])
            return i;
    return -1;
}

const char* FactorName(int number)
{
    return number >= 0 && number < kFactorCount ? kNames[number] : "";
}

// The game's folder must come first. A map's "hard.dl" that starts from "hard" then finds the
// game's level registered and later replaces it; the other way round it would meet itself in
// InProgress and end in the fatal error.
void LoadAll()
{
    Clear();
    LoadMatching(kFolder);
    eManager* manager = Manager();
    const std::string folder = manager ? manager->GetOrigin().folder : std::string();
    LoadMatching(folder.empty() ? std::string("/") : folder);
}

void LoadLevel(const std::string& path)
{
    const eTag name = LevelName(path);
    InProgress().push_back({name, path});
    // Takes the entry off the list on every way out, an exception included. An entry left behind
    // would make a later base of that name look like a loop.
    struct ePop
    {
        ~ePop() { InProgress().pop_back(); }
    } pop;
    // Starts with 1.0 everywhere. A base replaces the whole level, and the blocks read after it
    // change just what they name.
    eLevel level;
    eSDLReader reader(path, "difficulty");
    if (reader.Peek(SDL::kString)) {
        const std::string base = reader.ReadString();
        level = ResolveBase(base, path);
    }
    while (reader.Peek(SDL::kBlockStart)) {
        reader.ReadBlockStart();
        const int relation = RelationByWord(reader.ReadIdentifier(true));
        if (relation < -1)
            reader.RaiseError("eSceneDifficulty", __LINE__, "unexpected token");
        while (reader.Peek(SDL::kBlockStart))
            ReadEntry(reader, level, relation);
        reader.ReadBlockEnd();
    }
    // Registered after the whole file is read, so until here a lookup of this name still finds an
    // earlier level.
    Registry()[name] = level;
}

const eLevel* FindLevel(const eTag& name)
{
    const auto found = Registry().find(name);
    return found == Registry().end() ? nullptr : &found->second;
}

void Clear()
{
    Registry().clear();
}

const eFactors& GetFactors(const eActor* unit, int number)
{
    eManager* manager = Manager();
    const eLevel* level = manager ? FindLevel(manager->Difficulty()) : nullptr;
    if (!level)
        return Neutral();
    int relation = RelationTo(unit);
    // An allied unit without the AbleSelect flag, or a null unit that counts as allied, takes its
    // health increase from the enemy block. No other factor makes this exception, which is why the
    // factor number is passed in.
    if (number == kFactorHealthIncrease && relation == RelationAlly && !(unit && unit->HasFlag(int(Actor::AbleSelect))))
        relation = RelationEnemy;
    return level->blocks[size_t(relation)];
}

void Scale(int number, const eActor* unit, float& value)
{
    value = Scaled(number, unit, value);
}

float Scaled(int number, const eActor* unit, float value)
{
    if (number < 0 || number >= kFactorCount)
        return value;
    return value * GetFactors(unit, number).factors[size_t(number)];
}

void ScaleWithCurve(int number, const eActor* unit, float distance, float& value)
{
    if (number < 0 || number >= kFactorCount)
        return;
    const eFactors& block = GetFactors(unit, number);
    const float factor = block.factors[size_t(number)];
    // The table's value c says how much of the factor applies: 0 leaves the value alone, 1 applies
    // it in full. With a factor of 0.5 and c = 0.4 the value is multiplied by 0.4 * (0.5 - 1) + 1
    // = 0.8. Factors outside 15 to 18, or a block without points, use the plain factor.
    if (number >= kFirstCurveFactor && number <= kLastCurveFactor && !block.coverEfficiency.IsEmpty()) {
        const float c = block.coverEfficiency.GetLinear(distance / kUnitsPerMetre);
        value *= c * (factor - 1.0f) + 1.0f;
        return;
    }
    value *= factor;
}

void ListNames(std::vector<std::string>& names)
{
    names.emplace_back();
    for (const auto& [name, level] : Registry())
        names.push_back(name.Str());
}

// The hooks look up the registry and the current level at each call, so levels can be loaded again
// without installing the hooks anew.
void InstallActorFactors()
{
    Actor::ActorServices().difficultyFactor = &ActorFactor;
    Actor::ActorServices().coverFactor = [](const eActor& actor, int number, float distance, float& value) {
        ScaleWithCurve(number, &actor, distance, value);
    };
}

void RemoveActorFactors()
{
    Actor::ActorServices().difficultyFactor = nullptr;
    Actor::ActorServices().coverFactor = nullptr;
}

} // namespace Scene::Difficulty
