// Soldier abilities ("perks"): the ability base, the per-breed list of
// chosen abilities and the one query every module reads an ability through.
// The named registry is rebuilt from "/set/ability*.set" at start-up, the
// ten kinds' prototypes first, so every kind is there under its default
// name. A perks entry points into the registry: breeds load after it and
// are dropped before it is cleared. Main thread only.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "data/eDDAVector.h"

#include <cstdint>
#include <string>

class eHuman;
class eStuff;
class eSDLReader;

namespace Human {

class eAbilityInfo;

// What a query fills; the caller presets its defaults.
struct eAbilityParams
{
    virtual ~eAbilityParams() = default;
};

struct eParams_Avoidance : eAbilityParams
{
    float dropWeapon = 0.0f;
    float knockdownMelee = 0.0f;
    float aimedShot = 0.0f;
    float explosive = 0.0f;
    float fire = 0.0f;
};

struct eParams_Melee : eAbilityParams
{
    enum eStroke : uint8_t { Fist = 0, Leg, Butt, SlopSize, SlopDown, Knife, Basic, StrokeCount };
    uint8_t strokes = uint8_t(1u << Basic);
    float agility = 0.5f;
    float strength = 1.0f;
    float defenceStroke = 0.0f;
    float counterAttack = 0.0f;
    float knockdownBlow = 0.0f;

    // The set bits' names in table order, separated by single blanks.
    static std::string StrokesText(uint8_t strokes);
    // Clears, then sets the bit of every word naming one (any case).
    static uint8_t ParseStrokes(const std::string& text);
    static const char* StrokeName(int bit);
};

struct eParams_Health : eAbilityParams
{
    float value = 1.0f;
};
struct eParams_Stamina : eAbilityParams
{
    float value = 0.0f;
};
struct eParams_Power : eAbilityParams
{
    float value = 1.0f;
};
struct eParams_Weapon : eAbilityParams
{
    float accuracy = 1.0f;
    float aimRange = 1.0f;
};
struct eParams_Speed : eAbilityParams
{
    float value = 1.0f;
};
struct eParams_Stealth : eAbilityParams
{
    int32_t active = 0;
};
struct eParams_Vision : eAbilityParams
{
    eTag vision;
};
struct eParams_SpecialVision : eAbilityParams
{
    eTag vision;
    eTag aimedVision;
};

// A named ability definition. The built-in prototypes have no name and go
// by their kind's default name in lower case.
class eAbility : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eAbility"; }

    // Fills the record for the human from the entry's choice; false ends a
    // query without an answer.
    virtual bool Apply(const eHuman& human, eAbilityParams& record, const eAbilityInfo& entry) const = 0;
    virtual bool AppliesTo(const eHuman& human) const
    {
        (void)human;
        return true;
    }
    virtual bool MatchesItem(const eStuff* stuff) const
    {
        (void)stuff;
        return false;
    }
    virtual eAbility* Clone() const = 0;
    virtual eAbilityInfo* CreateEntry() const = 0;
    virtual int Kind() const = 0;
    virtual const char* DefaultName() const = 0;
    // Nothing to give: not offered to breeds.
    virtual bool IsEmpty() const { return false; }

    std::string GetName() const;

    eTag name;
};

// One ability chosen for a breed, with its own choice (level, value, ...).
class eAbilityInfo : public DDA::eServer
{
public:
    const char* GetClassName() const override { return "eAbilityInfo"; }
    virtual void Init() {}
    // The entry's choice written right after its name in a perks list.
    virtual void ReadInline(eSDLReader& reader) { (void)reader; }
    // Leveled entries: the 1-based position of the selected level and the
    // number of levels.
    virtual bool GetLevel(int& index, int& count) const
    {
        index = count = 0;
        return false;
    }
    const eAbility* ability = nullptr;
    // The ability's kind, kept here so a query walks the list without a call.
    int kind = -1;
};

// A breed's perks: entries named by their ability, unique in the list.
class eAbilities : public DDA::eVector<eAbilityInfo>
{
public:
    enum eKind : int {
        KindAvoidance = 0,
        KindMelee,
        KindHealth,
        KindStamina,
        KindPower,
        KindSpeed,
        KindStealth,
        KindVision,
        KindSpecialVision,
        KindWeapon,
        KindCount
    };

    eAbilities();
    ~eAbilities() override;
    const char* GetClassName() const override { return "eAbilities"; }

    void GetItemName(DDA::eInlineString& name, DDA::eServer* item) const override;
    bool SetItemName(DDA::eServer* item, const char* name) override;
    // Looks the ability up in the registry; an unknown name warns and makes none.
    DDA::eServer* CreateItem(const char* name) override;
    void FillNameChoices(std::vector<DDA::eInlineString>& list) override;
    void BeforeItemLoad(DDA::eServer* item) override;

    // The first entry of the kind that applies to the human answers, even
    // when its Apply is false; none leaves the record untouched.
    bool Query(int kind, const eHuman& human, eAbilityParams& record) const;
    // Appends an entry of the named registered ability (null and a warning
    // when there is none); an entry already there is returned.
    eAbilityInfo* Add(const char* abilityName);
    eAbilityInfo* Entry(size_t index) const { return Item(index); }

    // The one list of a human without breed.
    static const eAbilities& Empty();
};

// The prototypes, one a kind; each registration takes the next kind id.
int RegisterAbilityKind(eAbility* prototype);
// The registry: the prototypes' clones, then every ability file's blocks.
void LoadAbilities();
// The breeds go with them.
void ClearAbilities();
// Reads ability blocks from a reader positioned before them.
void LoadAbilityBlocks(eSDLReader& reader);
const eAbility* FindAbility(const std::string& name);
size_t AbilityCount();
const eAbility& AbilityAt(size_t index);
// Bumped at every load and clear: holders of perks pointers resolve again.
uint32_t AbilityGeneration();

// The ten kinds' prototypes; the release empties the registry too.
void RegisterAbilityKinds();
void ReleaseAbilityKinds();

} // namespace Human
