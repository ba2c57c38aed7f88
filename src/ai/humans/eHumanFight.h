// Hand-to-hand blows, one file a blow under "/set/blow/" (signature
// "blow"): which held items allow it, the attacker's animation and reach,
// and per side and posture of the opponent the damage, the hit moment and
// the knock-down. The fight order chooses a blow for a pair, tests the reach
// at the hit moment and applies it. The list is read at start-up after the
// breeds and freed with them. Main thread, inside quants.
#pragma once

#include "core/eTag.h"
#include "core/eTags.h"
#include "core/eFloatSpread.h"

#include <cstdint>
#include <string>
#include <vector>

class eActor;
class eGameEntity;
class eHuman;
class eSDLReader;

namespace Human {

class eBlow
{
public:
    enum eDistance : int { DistanceNear = 0, DistanceMedium, DistanceFar };
    enum eOrientation : int { OrientationUnset = 0, OrientationFront = 1, OrientationBack = 2 };

    struct eOpponentCase
    {
        int orientation = OrientationUnset;
        // Bit n: chassis posture n (1 stand, 2 lie, 4 squat).
        uint32_t postures = 0;
        float damage = 0.0f;
        float hitTime = 0.0f;
        float knockDownChance = 0.0f;
        eFloatSpread knockDownTime;
    };

    // Reads the body of a "blow" block.
    void Read(eSDLReader& reader);

    const eOpponentCase* FindOpponentCase(const eActor& attacker, const eActor& target) const;
    bool CanHit(const eActor& attacker, const eActor& target) const;
    void Apply(eActor& attacker, eActor& target) const;
    bool ItemAllows(const eGameEntity& entity) const;

    eTag name;
    eTags tags;
    int distanceClass = DistanceNear;
    eTag animation;
    eTags enableItems;
    eTags disableItems;
    float fatigue = 0.0f;
    std::vector<eOpponentCase> opponents;
};

// The blow groups of a soldier: his melee strokes by name ("basic" without
// the ability).
eTags BlowGroupsOf(const eHuman& human);

void LoadBlows();
void FreeBlows();
// Reads one blow file's text into a new blow appended to the list.
const eBlow* LoadBlowFile(const std::string& path);
const std::vector<eBlow*>& Blows();

const eBlow* ChooseBlow(eActor& attacker, eActor& target);
bool CanFight(const eGameEntity& entity);
// The player's hand-to-hand action: a unit that can fight, dead or downed
// ones not.
bool CanMelee(const eActor* unit);
float GetBlowDistance(int distanceClass);

// "g_testFight", linked by the human module's registration.
void RegisterFightVariables();

// A blow's place in the list (-1 for null), and back: a saved fight names
// its blow by it.
int BlowIndex(const eBlow* blow);
const eBlow* BlowAt(int index);


} // namespace Human
