/*
 * Answers what a unit's breed looks like and what experience it gives, through two replaceable
 * function pointers that are never null, because a null setter argument selects the built-in
 * reader. Both getters reset their outputs before calling the reader, so a refusing reader leaves
 * defaults and not the values of an earlier call.
 */
#include "game_ui/hud/panels/eBreedLooks.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"

namespace GameControl {

namespace {

bool ReadBreed(const eActor& soldier, eBreedLooks& looks)
{
    // The kind test has to come before the static_cast below, which checks nothing itself.
    if (!(soldier.GetKind() & eEntity::KindHuman))
        return false;
    const Human::eBreed* breed = static_cast<const eHuman&>(soldier).GetBreed();
    if (!breed)
        return false;
    looks.breedName = breed->name.Str();
    looks.icon = breed->icon;
    looks.iconPriority = breed->iconPriority;
    looks.portrait = breed->portrait;
    looks.nationality = breed->nationality.Str();
    return true;
}

bool NoExperience(const eActor&, const eStuff&, int&, int&) { return false; }

eBreedLooksReader g_looks = &ReadBreed;
eExperienceReader g_experience = &NoExperience;

} // namespace

void SetBreedLooksReader(eBreedLooksReader reader) { g_looks = reader ? reader : &ReadBreed; }
void SetExperienceReader(eExperienceReader reader) { g_experience = reader ? reader : &NoExperience; }

bool GetBreedLooks(const eActor& soldier, eBreedLooks& looks)
{
    looks = eBreedLooks();
    return g_looks(soldier, looks);
}

bool GetExperience(const eActor& soldier, const eStuff& stuff, int& filled, int& total)
{
    filled = total = 0;
    return g_experience(soldier, stuff, filled, total);
}

} // namespace GameControl
