// Gives a test's soldier abilities the way the game does: ability blocks go
// into the registry, a breed holding the perks into the breed list, and the
// soldier takes that breed's name.
#pragma once

#include "ai/humans/eHuman.h"
#include "ai/humans/eHumanAbilities.h"
#include "ai/humans/eHumanBreeds.h"
#include "data/eDDAService.h"
#include "data/eSDLReader.h"

#include <string>

namespace HumanTest {

inline void DefineAbilities(const std::string& text)
{
    Human::RegisterAbilityKinds();
    if (Human::AbilityCount() == 0)
        Human::LoadAbilities();
    eSDLReader reader(eSDLSource{text});
    Human::LoadAbilityBlocks(reader);
}

inline Human::eBreed& DefineBreed(const std::string& name, const std::string& body)
{
    auto* breed = new Human::eBreed();
    breed->name = eTag(name);
    Human::Breeds().Append(breed);
    eSDLReader reader(eSDLSource{body});
    DDA::Load(*breed, reader);
    Human::NoteBreedsChanged();
    return *breed;
}

// A breed of its own with just these perks; the soldier is named to it.
inline void GivePerks(eHuman& human, const std::string& abilities, const std::string& perks)
{
    static int serial = 0;
    DefineAbilities(abilities);
    const std::string name = "test_perks_" + std::to_string(++serial);
    DefineBreed(name, "{perks " + perks + "}");
    human.AssignBreedName(eTag(name));
}

} // namespace HumanTest
