// The rifle's damage curve that the test weapon kinds name, read as the
// ballistics file gives it.
#pragma once

#include "data/eSDLReader.h"
#include "units/weapons/eWeaponDamageCurve.h"

namespace WeaponTest {

inline void LoadRifleCurve()
{
    eSDLReader reader(eSDLSource{"{ballistics {curve \"rifle\" {0 1} {1 0.5} {2 0}}}"});
    reader.ReadBlockStart();
    reader.ReadIdentifier();
    eWeaponDamageCurves::LoadFrom(reader);
    reader.ReadBlockEnd();
}

} // namespace WeaponTest
