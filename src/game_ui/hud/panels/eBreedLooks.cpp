#include "game_ui/hud/panels/eBreedLooks.h"

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanBreeds.h"
#include "data/eDDAPack.h"
#include "data/eDDAPropertyPath.h"
#include "data/eDDAService.h"
#include "data/eDDAValue.h"

namespace GameControl {

namespace {

// A breed that does not declare the entry, or declares it of another type,
// leaves the default.
template <class T> void ReadEntry(Human::eBreed& breed, const char* name, T& out)
{
    DDA::eValue value;
    if (DDA::GetProperty(breed, DDA::ePropertyPath(name), value, DDA::TypeOf<T>()))
        DDA::Unpack(out, value);
}

bool ReadReflected(const eActor& soldier, eBreedLooks& looks)
{
    if (!(soldier.GetKind() & eEntity::KindHuman))
        return false;
    const auto& human = static_cast<const eHuman&>(soldier);
    auto* breed = const_cast<Human::eBreed*>(human.GetBreed());
    if (!breed)
        return false;
    looks.breedName = breed->name.Str();
    ReadEntry(*breed, "icon", looks.icon);
    ReadEntry(*breed, "icon_priority", looks.iconPriority);
    ReadEntry(*breed, "portrait", looks.portrait);
    ReadEntry(*breed, "nationality", looks.nationality);
    ReadEntry(*breed, "anonymous", looks.anonymous);
    return true;
}

bool NoExperience(const eActor&, const eStuff&, int&, int&) { return false; }

eBreedLooksReader g_looks = &ReadReflected;
eExperienceReader g_experience = &NoExperience;

} // namespace

void SetBreedLooksReader(eBreedLooksReader reader) { g_looks = reader ? reader : &ReadReflected; }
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
