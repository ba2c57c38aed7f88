// The least of the soldiers' hand-to-hand service the fight order needs
// until the soldier templates bring their "/set/blow/" blows: a table of
// blows the caller fills, the choice of a blow for a pair, its hit record,
// the test whether it can land now and the hit itself (the defender's
// "blow" interaction event, carrying the damage). With an empty table no
// soldier can fight. The templates replace these bodies, not their callers.
// Main thread, inside quants.
#pragma once

#include "core/eTag.h"

#include <string>
#include <vector>

class eActor;
class eHuman;

namespace Human {

// When a blow of one attacker breed lands on one defender breed; an empty
// breed matches any soldier.
struct eBlowHit
{
    eTag attacker;
    eTag defender;
    float hitTime = 0.0f;
    float damage = 0.0f;
};

class eBlow
{
public:
    std::string animation;
    // Index into MeleeDistance: how close the pair stands for the blow.
    int distanceClass = 0;
    std::vector<eBlowHit> hits;

    const eBlowHit* FindHit(const eHuman& attacker, const eActor& defender) const;
    // The defender lies within 45 degrees of the attacker's facing and the
    // pair has a hit record.
    bool CanHit(const eHuman& attacker, const eActor& defender) const;
    // Raises the defender's "blow" event with the attacker as effector and
    // the hit's damage as its data.
    void ApplyHit(eHuman& attacker, eActor& defender) const;
};

// The first blow of the table with a hit record for the pair; variant 0 is
// the only one the table knows. Null when none fits or either is no soldier.
const eBlow* ChooseBlow(const eHuman& attacker, const eActor& defender, int variant);
// Whether the soldier has any blow at all.
bool CanFight(const eHuman& soldier);
// A soldier who may fight hand to hand now: the actor flag "fight", not
// dead or downed, and a blow he knows.
bool CanMelee(const eActor* unit);
// 17, 29 or 35 world units for 0, 1, 2; the last for any other index.
float MeleeDistance(int index);

// The blows every soldier knows; replaced whole by each call.
void SetBlows(std::vector<eBlow> blows);
void ClearBlows();
// A blow's place in the table (-1 for null or a blow not in it) and back
// (null outside the table), so that a saved fight names its blow.
int BlowIndex(const eBlow* blow);
const eBlow* BlowAt(int index);

} // namespace Human
