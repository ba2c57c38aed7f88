// What the unit panels show of a soldier's breed: the icon, its priority
// among a squad's members, the portrait, the nationality, whether the breed
// is anonymous, and the experience stars a breed grants with a stuff.
//
// One reader fills these; the default one takes the soldier's breed's
// icon, priority, portrait and nationality (a breed is never anonymous
// until soldier names exist) and reports no experience. Main thread.
#pragma once

#include <string>

class eActor;
class eStuff;

namespace GameControl {

struct eBreedLooks
{
    std::string icon;
    int iconPriority = 0;
    std::string portrait;
    std::string nationality;
    bool anonymous = true;
    std::string breedName;
};

// False when the unit is no soldier with a breed.
using eBreedLooksReader = bool (*)(const eActor& soldier, eBreedLooks& looks);
// The experience stars (filled of total) the soldier's breed gives with the
// stuff; false when no entry reports a level.
using eExperienceReader = bool (*)(const eActor& soldier, const eStuff& stuff, int& filled, int& total);

// Null puts the default readers back.
void SetBreedLooksReader(eBreedLooksReader reader);
void SetExperienceReader(eExperienceReader reader);

bool GetBreedLooks(const eActor& soldier, eBreedLooks& looks);
bool GetExperience(const eActor& soldier, const eStuff& stuff, int& filled, int& total);

} // namespace GameControl
