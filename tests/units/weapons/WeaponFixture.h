// Item kinds from a scratch tree, with the rifle's damage curve the weapon
// kinds name read beforehand.
#pragma once

#include "../StuffTestSupport.h"
#include "data/eSDLReader.h"
#include "units/weapons/eWeaponDamageCurve.h"

namespace StuffTest {

class eWeaponFixture : public eStuffFixture
{
protected:
    void SetUp() override
    {
        eStuffFixture::SetUp();
        eSDLReader reader(eSDLSource{"{ballistics {curve \"rifle\" {0 1} {1 0.5} {2 0}}}"});
        reader.ReadBlockStart();
        reader.ReadIdentifier();
        eWeaponDamageCurves::LoadFrom(reader);
        reader.ReadBlockEnd();
    }
    void TearDown() override
    {
        eWeaponDamageCurves::Clear();
        eStuffFixture::TearDown();
    }
};

} // namespace StuffTest
