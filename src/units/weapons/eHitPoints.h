// How much damage an entity can take and how fast a weapon destroys, each
// as a pair {human, tank} for the two target classes; one divided by the
// other is a time to destroy that sensors and brains compare.
//
// The two tables are rows of {tag filter, human, tank} read from the
// configuration tree's "hitpoints" and "attackrate" keys at every scene
// creation; the first row whose filter tags an item kind, or an entity by
// its kind's props and its own tags, carries all of applies. A row without "human" or "tank" is the configuration
// tree's fatal error naming the node; an absent key leaves the table empty
// and every lookup {0, 0}. A soldier's hit points are its health factor,
// never a table row. Main thread; read-only between scene creations.
#pragma once

#include "core/eTags.h"

#include <vector>

class eActor;
class eEntity;
class eStuff;

namespace Actor::Weapon {

struct eRates
{
    float human = 0.0f;
    float tank = 0.0f;
};

struct eRateRow
{
    eTags filter;
    float human = 0.0f;
    float tank = 0.0f;
};

void LoadHitPointsTable();
void LoadAttackRateTable();
void ClearRateTables();
const std::vector<eRateRow>& HitPointsTable();
const std::vector<eRateRow>& AttackRateTable();

eRates GetTargetHitPoints(const eEntity* entity);
eRates GetAttackRates(const eStuff* kind);
eRates GetCurrentWeaponAttackRates(const eActor* actor);
// The best rate per class over every weapon the entity can shoot with.
eRates GetBestAttackRates(const eEntity* entity);
// The smaller of a.human / b.human and a.tank / b.tank; a divisor below 0.1
// gives 10 for its class.
inline float GetTimeToDestroy(const eRates& a, const eRates& b)
{
    const float x = b.human < 0.1f ? 10.0f : a.human / b.human;
    const float y = b.tank < 0.1f ? 10.0f : a.tank / b.tank;
    return y < x ? y : x;
}

} // namespace Actor::Weapon
