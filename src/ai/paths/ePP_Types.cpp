/*
 * Loads the pather types and obstacle kinds into a pair of tables, looks them up by index or name,
 * and fills the agents that path planning works with. RegisterTypesModule has to build the keyword
 * list before LoadProfiles pushes it. LoadProfiles has to run before LoadObstacles, which sizes
 * each cost list by the profile count and resolves its keys through FindProfile. SetType stores a
 * pointer into the profile table, so agents made before a reload or ResetTables must not be used
 * after it.
 */
#include "ai/paths/ePP_Types.h"

#include "core/eErrors.h"
#include "core/eFormat.h"
#include "core/eRegistry.h"
#include "core/eWorldScale.h"
#include "data/eSDLKeyword.h"
#include "data/eSDLReader.h"
#include "entity/terrain/eTerritoryTypes.h"
#include "scene/eSceneClippers.h"
#include "scene/eSceneState.h"
#include "units/actor/eActor.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Pather {

namespace {

// The ids run without a gap in the order of kNames, because registration gives name i the id
// kFirst + i. A new keyword needs the same place in both lists and a higher kCount.
enum eKeyword : int32_t {
    KW_Profile = 134,
    KW_Network,
    KW_LinearPath,
    KW_Human,
    KW_BattleCrusher,
    KW_SkipImpregnable,
    KW_Priority,
    KW_Height,
    KW_Terrain,
    KW_Radius,
};
constexpr int kFirst = KW_Profile;
constexpr int kCount = 10;
const char* const kNames[kCount] = {"Profile",         "Network",  "LinearPath", "Human",   "BattleCrusher",
                                    "SkipImpregnable", "Priority", "Height",     "Terrain", "Radius"};
eSDLKeyword* g_keywords = nullptr;
eSDLKeyword g_nodes[kCount];

using Core::kMetre;

struct eTables
{
    std::vector<eProfile> profiles;
    std::vector<eObstacle> obstacles;
};

// Built on first use, so a call during static initialisation also finds live tables.
eTables& Tables()
{
    static eTables tables;
    return tables;
}

// Lives outside the tables, so a pointer to it survives ResetTables and every reload.
const eProfile& DefaultProfile()
{
    static const eProfile profile;
    return profile;
}

// Keeps the keyword list pushed for the life of the scope, so each way out of the loader pops it.
// Declare it after the reader: it is then destroyed first, while the reader still exists.
struct eKeywordScope
{
    eSDLReader& reader;
    explicit eKeywordScope(eSDLReader& r) : reader(r) { reader.PushKeywords(g_keywords); }
    ~eKeywordScope() { reader.PopKeywords(); }
};

// The keyword of the block just opened; 0 for any other token, which is
// left read so the error points at it.
int32_t ReadBlockKeyword(eSDLReader& reader)
{
    reader.ReadBlockStart();
    if (reader.Peek(SDL::kKeyword))
        return reader.ReadKeyword();
    reader.ReadToken(0);
    return 0;
}

// Takes a name, a factor and an optional integer per entry, where 0 forbids the class and a
// left-out integer allows it. The block end stays unread for ReadProfile to consume.
void ReadTerrain(eSDLReader& reader, eProfile& profile)
{
    while (!reader.Peek(SDL::kBlockEnd)) {
        const std::string name = reader.ReadString();
        const float factor = reader.ReadFloat();
        bool allowed = true;
        if (reader.Peek(SDL::kInteger))
            allowed = reader.ReadInteger() != 0;
        const int terrainClass = Scene::GetPPByName(name);
        // The class indexes two arrays of 16 entries, so anything outside 0 to 15 is an error.
        if (terrainClass < 0 || terrainClass > 15)
            reader.RaiseError("ePP_Types", __LINE__, "Profile: Invalid terrain ID");
        // Stored as the cost above normal: factor 1 gives 0, 0.5 gives 1 and 0.25 gives 3. A
        // factor closer to zero than 0.00001 has no usable inverse and becomes -1, which means
        // impassable.
        profile.terrainCost[terrainClass] = std::fabs(factor) < 0.00001f ? -1.0f : 1.0f / factor - 1.0f;
        profile.terrainAllowed[terrainClass] = allowed ? 1 : 0;
    }
}

// The blocks after the name may come in any order or be left out, which keeps the constructor's
// value. Flag blocks add up, while a repeated Priority or Radius replaces the earlier one. A case
// reads just the block's contents, because the shared ReadBlockEnd closes it.
void ReadProfile(eSDLReader& reader, eProfile& profile)
{
    profile.name = reader.ReadString();
    while (reader.Peek(SDL::kBlockStart)) {
        switch (ReadBlockKeyword(reader)) {
        case KW_Network:
            profile.flags |= ProfileNetwork;
            break;
        case KW_LinearPath:
            profile.flags |= ProfileLinearPath;
            break;
        case KW_Human:
            profile.flags |= ProfileHuman;
            break;
        case KW_BattleCrusher:
            profile.flags |= ProfileBattleCrusher;
            break;
        case KW_SkipImpregnable:
            profile.flags |= ProfileSkipImpregnable;
            break;
        case KW_Priority:
            profile.priority = reader.ReadInteger();
            break;
        case KW_Height:
            // Exactly one number per height class.
            for (float& cost : profile.heightCost) {
                // Too few numbers are caught here; a sixteenth is caught by the block end test
                // after the loop.
                if (!reader.Peek(SDL::kNumber))
                    reader.RaiseError("ePP_Types", __LINE__, "Profile: \"Height\" needs 15 numbers");
                cost = reader.ReadFloat();
            }
            if (!reader.Peek(SDL::kBlockEnd))
                reader.RaiseError("ePP_Types", __LINE__, "Profile: \"Height\" needs 15 numbers");
            break;
        case KW_Terrain:
            ReadTerrain(reader, profile);
            break;
        case KW_Radius:
            // The file's value is scaled by kMetre, while the default of 30 is used as it stands.
            profile.radius = reader.ReadFloat() * kMetre;
            break;
        default:
            reader.RaiseError("ePP_Types", __LINE__, "unexpected token");
        }
        reader.ReadBlockEnd();
    }
}

// Decimal, or hexadecimal after "0x" of either case; false for text that is
// no number.
bool ParseCost(const std::string& text, long& value)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    int base = 10;
    const char* digits = begin;
    bool negative = false;
    if (*digits == '-' || *digits == '+') {
        negative = *digits == '-';
        ++digits;
    }
    // Only the prefix changes the base: "0x10" gives 16, while "010" stays decimal and gives 10.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits += 2;
    }
    // Sign and prefix are already consumed, so a digit has to follow. Left to itself, strtol would
    // skip blanks or accept a second sign, so "- 5" and "+-5" are refused here.
    if (!std::isxdigit(static_cast<unsigned char>(*digits)))
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // reject a good number.
    errno = 0;
    const long parsed = std::strtol(digits, &end, base);
    // A letter such as "a" passes the hexadecimal digit test even in base 10; strtol then consumes
    // nothing and end stays at digits.
    if (errno == ERANGE || end == digits)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Trailing blanks are fine, but "12abc" is refused rather than read as 12.
    if (*end != '\0')
        return false;
    // The text given to strtol starts with a digit, so parsed is not negative and negating it
    // cannot overflow.
    value = negative ? -parsed : parsed;
    return true;
}

} // namespace

eProfile::eProfile()
{
    for (float& cost : heightCost)
        cost = 0.0f;
    for (float& cost : terrainCost)
        cost = 0.0f;
    for (uint8_t& allowed : terrainAllowed)
        allowed = 1;
    // Undefined ground is impassable unless the file lists it.
    terrainCost[0] = -1.0f;
}

void LoadProfiles()
{
    std::vector<eProfile>& profiles = Tables().profiles;
    profiles.clear();
    eSDLReader reader(kProfilesFile, "pathers");
    eKeywordScope keywords(reader);
    while (reader.Peek(SDL::kBlockStart)) {
        if (ReadBlockKeyword(reader) != KW_Profile)
            reader.RaiseError("ePP_Types", __LINE__, "unexpected token");
        // Ids are one byte and 255 means none.
        if (profiles.size() >= kNoType)
            reader.RaiseError("ePP_Types", __LINE__, "Profile: too many pather types");
        // Added before it is read, so the index follows file order. Growing the vector may move
        // the earlier profiles, so hold no profile pointer across this loop.
        profiles.emplace_back();
        ReadProfile(reader, profiles.back());
        reader.ReadBlockEnd();
    }
}

void LoadObstacles()
{
    std::vector<eObstacle>& obstacles = Tables().obstacles;
    obstacles.clear();
    const eRegistryKey root("obstacles");
    const eRegistryNode* node = root.Exists() ? root.GetNode() : nullptr;
    // Without the node the table stays empty, and GetObstacle answers null for every index.
    if (!node)
        return;
    const size_t types = Tables().profiles.size();
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        // Indexes are one byte and 255 means none, so 254 is the last usable one.
        if (obstacles.size() >= kNoObstacle) {
            Core::LogWarning("ePP_Types", __LINE__, "more than 255 obstacle kinds: the rest are ignored");
            break;
        }
        const eRegistryNode* child = node->Child(i);
        eObstacle obstacle;
        obstacle.name = child->Name();
        // A kind blocks each pather type it gives no cost for, because the list starts out
        // impassable and entries only lower it by name.
        obstacle.cost.assign(types, kImpassable);
        for (size_t k = 0; k < child->ChildCount(); ++k) {
            const eRegistryNode* entry = child->Child(k);
            const std::string& key = entry->Name();
            // Flag entries count by being present: their value is not read, so "flag_damage" set
            // to 0 still sets the flag.
            if (key == "flag_damage") {
                obstacle.flags |= ObstacleDamage;
                continue;
            }
            if (key == "flag_human") {
                obstacle.flags |= ObstacleHuman;
                continue;
            }
            if (key == "flag_crush_in_battle") {
                obstacle.flags |= ObstacleCrushInBattle;
                continue;
            }
            if (key == "flag_skip_impregnable") {
                obstacle.flags |= ObstacleSkipImpregnable;
                continue;
            }
            const uint8_t type = FindProfile(key);
            if (type == kNoType) {
                Core::LogWarning("ePP_Types", __LINE__,
                                 Core::format("unknown pid \"%1%\" in obstacle \"%2%\" description") % key %
                                     obstacle.name);
                continue;
            }
            long value = 0;
            if (!ParseCost(entry->Value(), value)) {
                // A typo must not turn an obstacle into free ground.
                Core::LogWarning("ePP_Types", __LINE__,
                                 Core::format("cost \"%1%\" of \"%2%\" in obstacle \"%3%\" is no number: kept impassable") %
                                     entry->Value() % key % obstacle.name);
                continue;
            }
            // A negative cost such as -1 leaves the impassable default in place, while 0 makes the
            // kind free for this type.
            if (value >= 0)
                obstacle.cost[type] = float(value);
        }
        obstacles.push_back(std::move(obstacle));
    }
}

void ResetTables()
{
    Tables() = eTables();
}

unsigned GetProfileCount()
{
    return unsigned(Tables().profiles.size());
}

const eProfile* GetProfile(uint8_t type)
{
    const std::vector<eProfile>& profiles = Tables().profiles;
    return type < profiles.size() ? &profiles[type] : &DefaultProfile();
}

// The first match wins when two profiles share a name. The cast cannot cut the index, because
// LoadProfiles holds the table to 255 entries.
uint8_t FindProfile(const std::string& name)
{
    const std::vector<eProfile>& profiles = Tables().profiles;
    for (size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].name == name)
            return uint8_t(i);
    return kNoType;
}

unsigned GetObstacleCount()
{
    return unsigned(Tables().obstacles.size());
}

const eObstacle* GetObstacle(uint8_t index)
{
    const std::vector<eObstacle>& obstacles = Tables().obstacles;
    return index < obstacles.size() ? &obstacles[index] : nullptr;
}

uint8_t FindObstacle(const std::string& name)
{
    const std::vector<eObstacle>& obstacles = Tables().obstacles;
    for (size_t i = 0; i < obstacles.size(); ++i)
        if (obstacles[i].name == name)
            return uint8_t(i);
    return kNoObstacle;
}

void RegisterTypesModule()
{
    for (int i = 0; i < kCount; ++i)
        eSDLKeyword::Register(g_nodes[i], g_keywords, kNames[i], kFirst + i);
}

void ReleaseTypesModule()
{
    eSDLKeyword::Release(g_keywords);
    ResetTables();
}

// ---- agents

eAgent::eAgent()
{
    SetType(0);
}

void eAgent::SetType(uint8_t id)
{
    entity = nullptr;
    type = id;
    profile = GetProfile(id);
    // The mask covers all six agent flags, so IgnoreDamaging, AvoidHumans or UseNetwork set by a
    // caller are lost here. Set them after SetType or SetEntity; bits above these stay as they
    // were.
    flags &= ~uint32_t(0x3F);
    if (profile->flags & ProfileSkipImpregnable)
        flags |= SkipImpregnable;
}

void eAgent::SetEntity(eActor* actor)
{
    if (!actor) {
        SetType(0);
        return;
    }
    // SetType clears the entity and the flags, so the actor and the flags from its brain have to
    // be set after it.
    SetType(actor->GetPatherId());
    entity = actor;
    if (actor->IsBrainMode0())
        flags |= StrictTerrain;
    if ((profile->flags & ProfileBattleCrusher) && IsInBattle(*actor))
        flags |= CrushInBattle;
}

bool IgnoresPatherBounds(const eActor& actor)
{
    return (actor.GetChassis().flags & Actor::eChassis::FlagIgnorePatherBounds) != 0;
}

bool IsInBattle(const eActor& actor)
{
    const Actor::eBrain* brain = actor.GetBrain();
    // An actor without a brain counts as not in battle.
    return brain && (brain->flags & Actor::eBrain::FlagInBattle) != 0;
}

bool eAgent::MustRespectPatherBounds() const
{
    return entity && !IgnoresPatherBounds(*entity) && entity->IsBrainMode1() && Scene::IsStarted();
}

bool eAgent::ClampToPatherBounds(Vector2& point) const
{
    if (entity && IgnoresPatherBounds(*entity))
        return false;
    const Scene::eClipper& clipper = Scene::Clippers().ForEntity(entity);
    // Chassis that ignore the bounds have already left, so this matches MustRespectPatherBounds.
    // All other agents, including those with no actor, are held to the world box.
    const bool pather = entity && entity->IsBrainMode1() && Scene::IsStarted();
    const eBoundingBox2& box = pather ? clipper.pather : clipper.world;
    // A box of no size (a map without limits) sets none.
    if (!(box.max.x > box.min.x) || !(box.max.y > box.min.y))
        return false;
    const Vector2 before = point;
    // The upper side stops one unit short of the maximum: in a box from 0 to 100, x = 150 becomes
    // 99 and so does 99.5, while 99 stays and does not count as moved.
    if (point.x < box.min.x)
        point.x = box.min.x;
    else if (point.x > box.max.x - 1.0f)
        point.x = box.max.x - 1.0f;
    if (point.y < box.min.y)
        point.y = box.min.y;
    else if (point.y > box.max.y - 1.0f)
        point.y = box.max.y - 1.0f;
    // A point that is no number is not in the box: it is held to the
    // minimum corner, so no caller loops on it.
    if (!(point.x == point.x))
        point.x = box.min.x;
    if (!(point.y == point.y))
        point.y = box.min.y;
    return point.x != before.x || point.y != before.y || !(before.x == before.x) || !(before.y == before.y);
}

} // namespace Pather
