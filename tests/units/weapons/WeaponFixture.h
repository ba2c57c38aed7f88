// Item kinds from a scratch tree, with the rifle's damage curve the weapon
// kinds name read beforehand.
#pragma once

#include "../StuffTestSupport.h"
#include "data/eSDLReader.h"
#include "units/weapons/eWeaponDamageCurve.h"
#include "RifleCurve.h"

namespace StuffTest {

class eWeaponFixture : public eStuffFixture
{
protected:
    void SetUp() override
    {
        eStuffFixture::SetUp();
        WeaponTest::LoadRifleCurve();
    }
    void TearDown() override
    {
        eWeaponDamageCurves::Clear();
        eStuffFixture::TearDown();
    }
};

} // namespace StuffTest
