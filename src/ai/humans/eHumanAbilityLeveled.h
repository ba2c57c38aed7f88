// Abilities with a table of named levels: a definition's "level" blocks
// append levels, a breed's perks entry picks one by name. Levels are only
// appended while the registry loads, so entries keep an index into them.
// Main thread only.
#pragma once

#include "ai/humans/eHumanAbilities.h"

#include <vector>

namespace Human {

template <class T> class eInfo_Leveled;

template <class T> class eAbility_Leveled : public eAbility
{
public:
    struct eLevel
    {
        eTag name;
        T params{};
    };

    void Describe() override;
    eAbilityInfo* CreateEntry() const override;
    bool IsEmpty() const override { return levels.empty(); }
    // The level's own entries while its block is read.
    virtual void DescribeLevel(T& params) = 0;

    int FindLevel(const eTag& wanted) const
    {
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].name == wanted)
                return int(i);
        return -1;
    }

    std::vector<eLevel> levels;
    int reading = -1;
};

template <class T> class eInfo_Leveled : public eAbilityInfo
{
public:
    void Describe() override;
    void Init() override;
    bool GetLevel(int& index, int& count) const override;
    void ReadInline(eSDLReader& reader) override;
    // Selects the first level of the name; an unknown one warns and selects none.
    void SelectLevel(const eTag& level);
    const T* Selected() const;

    int selected = -1;
};

// The Weapon kind's four posture records.
enum eWeaponPosture : int { PostureStand = 0, PostureSquat, PostureCrawl, PostureCover, PostureCount };
struct eWeaponLevel
{
    eParams_Weapon record[PostureCount];
};

// The posture record an ability of the Weapon kind reads for the human now.
int WeaponPostureOf(const eHuman& human);

} // namespace Human
